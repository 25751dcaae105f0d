/*
 * Decides how a page, file or mail address is opened. BrowserLaunch sorts the target with
 * IsMailAddress and then IsWebAddress, turns an existing file into a URL, and splits the browser
 * option with SplitCommand into a program and its arguments. ProgramLaunch does the same for an
 * editor command with a file. Each result is a TLaunch that either names a program with a separate
 * argument list or hands an address to the opener.
 */
#include "app/launch.h"

#include <algorithm>

#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "template/template_fields.h"
#include "template/url_path.h"

namespace pictavo {

namespace {

// IsMailAddress passes UrlScheme's result here, so "" matches none of these.
bool IsKnownScheme(const std::string& scheme) {
  static const char* const kKnown[] = {"http", "https",  "ftp",  "file",  "mailto",
                                       "news", "gopher", "nntp", "telnet"};
  return std::any_of(std::begin(kKnown), std::end(kKnown),
                     [&](const char* k) { return scheme == k; });
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The switch that opens a page in a new window, for browsers that have one.
const char* NewWindowSwitch(const std::string& program) {
  // Only the name part of the program counts, so a full path to a listed browser still gets its
  // switch.
  const std::string name = FoldCase(NamePart(program));
  static const char* const kBrowsers[] = {"firefox",       "firefox-esr",
                                          "chromium",      "chromium-browser",
                                          "google-chrome", "google-chrome-stable",
                                          "brave-browser", "microsoft-edge",
                                          "vivaldi",       "opera"};
  for (const char* b : kBrowsers)
    if (name == b) return "--new-window";
  return nullptr;
}

}  // namespace

std::string UrlScheme(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 3) return {};
  const std::string part = text.substr(0, colon);
  if (part.find_first_of("%./?@") != std::string::npos) return {};
  return FoldCase(part);
}

bool IsWebAddress(const std::string& target) {
  const size_t sep = target.find("://");
  if (sep != std::string::npos && sep >= 4) return true;
  if (FoldCase(target.substr(0, 4)) == "www.") return true;
  return !UrlScheme(target).empty();
}

bool IsMailAddress(const std::string& target) {
  // An absolute path is a file, whatever its names hold ("/media/ann@x.org/a.html").
  if (IsAbsolutePath(target)) return false;
  const std::string scheme = UrlScheme(target);
  if (scheme == "mailto") return true;
  if (IsKnownScheme(scheme)) return false;
  const size_t at = target.find('@');
  const size_t dot = target.rfind('.');
  return at != std::string::npos && dot != std::string::npos && at < dot;
}

std::vector<std::string> SplitCommand(const std::string& command) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false, any = false;
  for (char c : command) {
    // A quote toggles grouping and marks the word present, so an empty pair of quotes gives an
    // empty argument, and an unclosed quote keeps the rest of the command in one word. Example:
    // prog "a b" "" gives prog, a b and an empty word.
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) words.push_back(word);
      word.clear();
      any = false;
    } else {
      word += c;
      any = true;
    }
  }
  if (any) words.push_back(word);
  return words;
}

TLaunch BrowserLaunch(const std::string& target, const std::string& browser_option,
                      bool new_window) {
  TLaunch launch;
  if (target.empty()) return launch;
  // Mail is tested first because a "mailto:" text also has a scheme and would pass IsWebAddress.
  if (IsMailAddress(target)) {
    launch.kind = TLaunch::TKind::Opener;
    launch.address = UrlScheme(target) == "mailto" ? target : "mailto:" + target;
    return launch;
  }
  if (IsWebAddress(target)) {
    launch.address = target;
  } else {
    // The path is made absolute before the existence check, and address then holds the URL rather
    // than the path.
    const std::string path = AbsolutePath(target);
    if (!FileExists(path)) return launch;
    launch.address = PathToUrl(path);
  }
  std::string option = Trim(browser_option);
  if (!option.empty() && option[0] == '+') option = Trim(option.substr(1));
  if (option.empty()) {
    launch.kind = TLaunch::TKind::Opener;
    return launch;
  }
  // A program path with blanks may be given without quotes.
  std::vector<std::string> words =
      FileExists(option) ? std::vector<std::string>{option} : SplitCommand(option);
  if (words.empty()) {
    launch.kind = TLaunch::TKind::Opener;
    return launch;
  }
  launch.kind = TLaunch::TKind::Program;
  launch.program = words[0];
  bool placed = false;
  // Only the first "%1" of each argument is replaced. Any replacement at all means the address is
  // not appended again.
  for (size_t i = 1; i < words.size(); ++i) {
    std::string arg = words[i];
    const size_t at = arg.find("%1");
    if (at != std::string::npos) {
      arg.replace(at, 2, launch.address);
      placed = true;
    }
    launch.args.push_back(arg);
  }
  if (!placed) {
    // The switch goes only to a bare program: option "firefox" gives the arguments "--new-window"
    // and the address, while "firefox -P work" gives -P, work and the address.
    if (new_window && words.size() == 1) {
      if (const char* flag = NewWindowSwitch(launch.program)) launch.args.push_back(flag);
    }
    launch.args.push_back(launch.address);
  }
  return launch;
}

// The file is not checked for existence, and an empty file adds no argument. An empty command
// leaves kind None.
TLaunch ProgramLaunch(const std::string& command, const std::string& file) {
  TLaunch launch;
  const std::string text = Trim(command);
  std::vector<std::string> words =
      FileExists(text) ? std::vector<std::string>{text} : SplitCommand(text);
  if (words.empty()) return launch;
  launch.kind = TLaunch::TKind::Program;
  launch.program = words[0];
  launch.args.assign(words.begin() + 1, words.end());
  if (!file.empty()) launch.args.push_back(file);
  launch.address = file;
  return launch;
}

std::string BackgroundPageText(const std::string& picture_path, uint32_t background_color) {
  std::string attribute;
  if (!picture_path.empty()) attribute = " background=\"" + PathToUrl(picture_path) + "\"";
  return "<html><body" + attribute + " bgcolor=\"" + ColorToHtml(background_color) +
         "\"></body></html>";
}

}  // namespace pictavo
