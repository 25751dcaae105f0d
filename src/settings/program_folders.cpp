/*
 * Works out where the program's data and the user's files live on a Unix-like system.
 * ResolveProgramFolders takes the main directory from the store, then picks a base folder from the
 * "BaseFolder" option or the XDG data folder. It creates the settings, albums, backgrounds and
 * templates folders beneath that base folder or the documents folder. Folders that are newly
 * created are filled with copies of the program folder's files, and a folder field is "" when its
 * folder cannot be created.
 */
#include "settings/program_folders.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/confinement.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "platform/text_lines.h"
#include "settings/reg_or_ini.h"

namespace pictavo {

namespace {

// Reads at most 64 KiB of the user-dirs file under $XDG_CONFIG_HOME, used only when absolute, else
// ~/.config. The first variable=value line whose value, unquoted and with $HOME expanded, is
// absolute wins; e.g. XDG_PICTURES_DIR="$HOME/Photos" gives home + "/Photos". Otherwise the result
// is home + "/" + fallback_name.
std::string XdgFolder(const char* variable, const char* fallback_name) {
  std::string home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string file =
      (config && *config == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  if (auto bytes = ReadFileHead(file, 1 << 16)) {
    std::string prefix = std::string(variable) + "=";
    for (const auto& raw : SplitLines(*bytes)) {
      std::string line = Trim(raw);
      if (line.rfind(prefix, 0) != 0) continue;
      std::string value = line.substr(prefix.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      value = ReplaceAll(value, "$HOME", home);
      if (IsAbsolutePath(value)) return ExcludeTrailingSlash(value);
    }
  }
  return home + "/" + fallback_name;
}

// Copies the files of from into to (a folder just created), keeping what
// is there.
void SeedFolder(const std::string& from, const std::string& to) {
  for (const auto& e : ReadFolder(from)) {
    // Subfolders and hidden files are not copied.
    if (e.is_dir || e.is_hidden) continue;
    std::string target = JoinPath(to, e.name);
    if (FileExists(target)) continue;
    try {
      CopyFileAtomic(JoinPath(from, e.name), target);
    } catch (const std::exception&) {
      // A file that cannot be copied is simply not offered.
    }
  }
}

// EnsureFolder, seeding a newly created folder from the program folder.
std::string EnsureSeededFolder(const std::string& folder, const std::string& seed_from) {
  // Whether the folder existed must be checked before EnsureFolder creates it; seeding only new
  // folders means files the user deletes later are not brought back on the next start.
  bool existed = FolderExists(folder);
  std::string result = EnsureFolder(folder);
  if (!result.empty() && !existed && FolderExists(seed_from)) SeedFolder(seed_from, result);
  return result;
}

}  // namespace

// An empty name gives "" without touching the file system; otherwise missing levels are created
// through ForceFolders.
std::string EnsureFolder(const std::string& folder) {
  if (folder.empty()) return "";
  return ForceFolders(folder) ? folder : "";
}

std::string UserDocumentsFolder() {
  return XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
}

std::string UserPicturesFolder() {
  return XdgFolder("XDG_PICTURES_DIR", "Pictures");
}

std::string ProgramFolderOf(const std::string& executable) {
#ifdef PICTAVO_DATA_FROM_BIN
  const char* from_bin = PICTAVO_DATA_FROM_BIN;
#else
  const char* from_bin = "../share/pictavo";
#endif
  const std::string exe_dir = FolderPart(executable);
  // from_bin is resolved against the executable's folder, so "../share/pictavo" next to /usr/bin
  // gives /usr/share/pictavo.
  const std::string installed = AbsolutePath(from_bin, exe_dir);
  if (FolderExists(installed)) return installed;
#if defined(PICTAVO_SOURCE_DATA_DIR) && defined(PICTAVO_BUILD_DIR)
  if (IsInsideFolder(exe_dir, PICTAVO_BUILD_DIR)) return PICTAVO_SOURCE_DATA_DIR;
#endif
  return installed;
}

std::string FindProgramFolder() {
  char buffer[4096];
  // readlink adds no terminating NUL, so the string is built from the returned length; on failure
  // the compiled-in installed data folder is used.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return ProgramFolderOf(std::string(buffer, static_cast<size_t>(n)));
#ifdef PICTAVO_INSTALLED_DATA_DIR
  return PICTAVO_INSTALLED_DATA_DIR;
#else
  return "/usr/share/pictavo";
#endif
}

// Order matters: the base folder may be relative to the main directory, and the settings,
// backgrounds and templates folders are built on BaseFolder, which always ends in "/".
TProgramFolders ResolveProgramFolders(TRegOrIni& store) {
  TProgramFolders f;
  f.MainDirectory = GetMainDirectory(store);

  std::string option = store.ReadString("Options", "BaseFolder", "");
  bool configured = false;
  if (!option.empty()) {
    std::string base = AbsolutePath(option, f.MainDirectory);
    if (FolderExists(base)) {
      f.BaseFolder = IncludeTrailingSlash(base);
      configured = true;
    }
  }
  // Without a usable option the per-user data folder is created; if that fails the main directory
  // serves as base.
  if (!configured) {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string root =
        data && *data == '/' ? ExcludeTrailingSlash(data) : HomeFolder() + "/.local/share";
    std::string base = EnsureFolder(root + "/pictavo");
    f.BaseFolder = IncludeTrailingSlash(base.empty() ? f.MainDirectory : base);
  }

  f.UserDataFolder = IncludeTrailingSlash(UserDocumentsFolder() + "/Pictavo");
  // The settings folder starts with the program's sample album settings.
  f.SettingsFolder =
      EnsureSeededFolder(f.BaseFolder + "Settings", JoinPath(f.MainDirectory, "Settings"));
  // A configured base folder also holds the albums; otherwise albums go to the documents folder's
  // "Pictavo" folder, falling back to the base folder.
  if (configured) {
    f.AlbumsFolder = EnsureFolder(f.BaseFolder + "Albums");
  } else {
    f.AlbumsFolder = EnsureFolder(f.UserDataFolder + "Albums");
    if (f.AlbumsFolder.empty()) f.AlbumsFolder = EnsureFolder(f.BaseFolder + "Albums");
  }
  // UserDataFolder follows the albums folder's parent, so with a configured base it becomes the
  // base folder itself.
  if (!f.AlbumsFolder.empty()) f.UserDataFolder = IncludeTrailingSlash(FolderPart(f.AlbumsFolder));

  f.BackgroundsFolder =
      EnsureSeededFolder(f.BaseFolder + "Backgrounds", JoinPath(f.MainDirectory, "Backgrounds"));
  f.TemplatesFolder =
      EnsureSeededFolder(f.BaseFolder + "Templates", JoinPath(f.MainDirectory, "Templates"));
  // Samples are only looked up in the program folder, never copied.
  f.SamplesFolder = EnsureFolder(JoinPath(f.MainDirectory, "Samples"));
  return f;
}

}  // namespace pictavo
