// pictavo-cli thumbs [--ini FILE] FOLDER [FILE...] [Thumbnails.Key=Value...]
// [--yes]: the thumbnail generator's batch without its dialog. The settings
// are those of section "Thumbnails" of the INI file (the desktop program's
// last ones), and keys given on the command line win; the status texts and the result go
// to standard output, errors to standard error. Exit status: 0 when at least
// one thumbnail was created, 1 otherwise, 2 for bad usage.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/thumbnail_settings.h"
#include "cli/commands.h"
#include "cli/settings_paths.h"
#include "imaging/thumbnails.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "settings/program_folders.h"
#include "settings/reg_or_ini.h"

namespace pictavo::cli {
namespace {

// ShowStatus compares each status text with this exact string and drops it, so the idle status
// line never reaches standard output.
constexpr char kReadyText[] = "Ready (press F1 for Help)";

// Answers the overwrite question from --yes or from the terminal; without
// either the answer is No, so no original picture is replaced unasked.
class TThumbsUserInterface : public TSilentUserInterface {
 public:
  // yes_ holds the --yes flag; when it is set, Ask answers every question with Yes without reading
  // input.
  explicit TThumbsUserInterface(bool yes) : yes_(yes) {}
  // Standard output is flushed first, so an error appears after the status lines already printed
  // when both streams go to the same terminal.
  void ShowError(const std::string& message) override {
    std::cout.flush();
    std::cerr << message << "\n";
  }
  void ShowMessage(const std::string& message) override { std::cout << message << "\n"; }
  void ShowStatus(const std::string& text) override {
    if (text != kReadyText) std::cout << text << "\n";
  }
  // The answer is chosen in this order: --yes gives Yes; with no terminal on standard input it is
  // No, noted on standard error; otherwise the user is prompted. The bool parameter is ignored.
  TAnswer Ask(const std::string& question, bool) override {
    if (yes_) {
      std::cout << question << " Yes\n";
      return TAnswer::Yes;
    }
    if (!isatty(STDIN_FILENO)) {
      std::cout.flush();
      std::cerr << "pictavo-cli: " << question << " No (no terminal to ask; --yes answers Yes)\n";
      return TAnswer::No;
    }
    std::cout << question << " [y/N] " << std::flush;
    std::string line;
    // If input ends before a line arrives (for example, standard input was closed), the answer is
    // No.
    if (!std::getline(std::cin, line)) return TAnswer::No;
    std::string answer = LowerAscii(line);
    // Only "y" or "yes" in any ASCII case gives Yes; anything else, including an empty line, gives
    // No.
    return answer == "y" || answer == "yes" ? TAnswer::Yes : TAnswer::No;
  }

 private:
  bool yes_;
};

// The whole text must be a base-10 integer within ±1,000,000. "200" gives 200, while "200px" and
// "2e3" give nullopt because end stops before the string's end. The range keeps the cast to int
// exact.
std::optional<int> ToInt(const std::string& text) {
  // The empty case is checked here because strtol on "" returns 0 with end already at the
  // terminator, which would pass the check below.
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < -1000000 || value > 1000000) return std::nullopt;
  return static_cast<int>(value);
}

// The whole text must parse as a double, so "90.5" gives 90.5 and "90deg" gives nullopt. As in
// ToInt, the empty check stops "" from reading as 0.
std::optional<double> ToReal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (*end != '\0') return std::nullopt;
  return value;
}

// Matching ignores ASCII case, so "TRUE", "Yes" and "on" give true; any other spelling gives
// nullopt.
std::optional<bool> ToBool(const std::string& text) {
  std::string t = LowerAscii(text);
  if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
  if (t == "0" || t == "false" || t == "no" || t == "off") return false;
  return std::nullopt;
}

// Applies one "Thumbnails.Key=Value"; false for an unknown key or a bad value.
bool ApplySetting(const std::string& key, const std::string& value, TThumbnailSettings& s) {
  // The field changes only when the value parses, and the return value reports whether it did.
  auto number = [&](int& field) {
    std::optional<int> v = ToInt(value);
    if (v) field = *v;
    return v.has_value();
  };
  // Keys are compared in lower case, so "MaxWidth" and "maxwidth" name the same setting.
  std::string k = LowerAscii(key);
  if (k == "maxwidth") return number(s.MaxWidth);
  if (k == "maxheight") return number(s.MaxHeight);
  // The parsed value is stored before the range check, so "Resize=7" leaves 7 in the field but
  // returns false. The caller then stops with status 2, so the value is never used.
  if (k == "resize") return number(s.Resize) && s.Resize >= 0 && s.Resize <= 4;
  if (k == "resizealgorithm") {
    return number(s.ResizeAlgorithm) && s.ResizeAlgorithm >= -1 && s.ResizeAlgorithm <= 12;
  }
  // These numeric fields take any integer ToInt accepts; this function checks no narrower range
  // for them.
  if (k == "jpgquality") return number(s.JpgQuality);
  if (k == "brightness") return number(s.Brightness);
  if (k == "contrast") return number(s.Contrast);
  if (k == "sharpness") return number(s.Sharpness);
  if (k == "filterindex") return number(s.FilterIndex);
  if (k == "appendtoname")
    return number(s.AppendToName) && s.AppendToName >= 0 && s.AppendToName <= 4;
  if (k == "rotate") {
    std::optional<double> v = ToReal(value);
    if (v) s.Rotate = *v;
    return v.has_value();
  }
  // String settings are taken verbatim, including an empty value.
  if (k == "thumbprefix") {
    s.ThumbPrefix = value;
    return true;
  }
  if (k == "savefolder") {
    s.SaveFolder = value;
    return true;
  }
  if (k == "convertpngtojpeg") {
    std::optional<bool> v = ToBool(value);
    if (v) s.ConvertPngToJpeg = *v;
    return v.has_value();
  }
  return false;
}

}  // namespace

// The option targets live in shared_ptrs, so the objects CLI11 writes into while parsing stay
// alive for the callback that runs later. exit_code is captured by reference and must outlive
// app.parse.
void RegisterThumbsCommand(CLI::App& app, int& exit_code) {
  auto args = std::make_shared<std::vector<std::string>>();
  auto yes = std::make_shared<bool>(false);
  auto ini = std::make_shared<std::string>();
  CLI::App* cmd = app.add_subcommand(
      "thumbs",
      "Makes thumbnails of the listed files of FOLDER (all files of the file type choice when "
      "none is named), with settings given as Thumbnails.Key=Value.");
  // Every positional goes into args, the Thumbnails.* settings included; the callback sorts them
  // out.
  cmd->add_option("args", *args, "FOLDER [FILE...] [Thumbnails.Key=Value...]")->required();
  cmd->add_flag("--yes,-y", *yes, "Answer Yes to the question about overwriting originals");
  cmd->add_option("--ini", *ini,
                  "INI file of the program options; its section \"Thumbnails\" gives the "
                  "settings (default: the per-user INI file when it exists)");
  cmd->callback([args, yes, ini, &exit_code] {
    TThumbnailSettings settings;
    // The settings the desktop program left; the command line's keys win.
    const std::string program_folder = FindProgramFolder();
    const std::string ini_path = IniPathOfOption(*ini, program_folder);
    // A missing file is an error only when --ini was given; without it, the settings keep their
    // defaults.
    if (!ini->empty() && !FileExists(ini_path)) {
      std::cerr << "pictavo-cli thumbs: INI file not found: " << ini_path << "\n";
      exit_code = 2;
      return;
    }
    if (FileExists(ini_path)) {
      TRegOrIni store(ini_path, program_folder);
      store.StoreWritable = false;  // the batch changes no setting
      ReadThumbnailSettings(store, settings);
    }
    std::string folder;
    std::vector<std::string> files;
    // An argument containing '=' that starts with "Thumbnails." (any case) is a setting; the first
    // other argument is the folder and the rest are files. "Trip Thumbnails.MaxWidth=200 a.jpg"
    // gives folder Trip, MaxWidth 200 and files [a.jpg].
    for (const std::string& arg : *args) {
      size_t eq = arg.find('=');
      if (eq != std::string::npos && StartsWithNoCase(arg, "Thumbnails.")) {
        // 11 is the length of "Thumbnails.". The prefix has no '=', so eq is at least 11:
        // "Thumbnails.MaxWidth=200" gives key substr(11, 8) = "MaxWidth" and value "200".
        std::string key = arg.substr(11, eq - 11);
        if (!ApplySetting(key, arg.substr(eq + 1), settings)) {
          std::cerr << "pictavo-cli thumbs: unknown setting or bad value: " << arg << "\n";
          exit_code = 2;
          return;
        }
      } else if (folder.empty()) {
        folder = arg;
      } else {
        files.push_back(arg);
      }
    }
    // This happens when every argument was a setting.
    if (folder.empty()) {
      std::cerr << "pictavo-cli thumbs: FOLDER is required\n";
      exit_code = 2;
      return;
    }
    folder = ExcludeTrailingSlash(AbsolutePath(folder));
    if (!FolderExists(folder)) {
      std::cerr << "pictavo-cli thumbs: " << folder << ": folder not found\n";
      // A missing folder is a failure (1), not a usage error (2).
      exit_code = 1;
      return;
    }
    std::vector<std::string> names;
    for (const std::string& file : files) {
      // Absolute file names are made relative to the folder. A missing file is only reported; its
      // name is still passed on to MakeThumbnails.
      std::string name = IsAbsolutePath(file) ? RelativePath(folder, file) : file;
      if (!FileExists(JoinPath(folder, name))) {
        std::cerr << "pictavo-cli thumbs: " << JoinPath(folder, name) << ": file not found\n";
      }
      names.push_back(name);
    }
    // When no file is named, the folder's files are listed through the file type choice in
    // FilterIndex.
    if (files.empty()) names = ListThumbnailFiles(folder, settings.FilterIndex);

    TJwImageConv converter;
    InitThumbnailConverter(converter);
    // The converter takes the merged settings: the INI file's values, overwritten by the command
    // line's keys.
    ApplyThumbnailSettings(settings, converter);
    TThumbsUserInterface ui(*yes);
    TThumbnailBatchResult result = MakeThumbnails(converter, folder, names, ui);
    std::cout.flush();
    // A run that creates nothing, for example because every overwrite question was answered No,
    // exits with 1.
    exit_code = result.created > 0 ? 0 : 1;
  });
}

}  // namespace pictavo::cli
