/*
 * Turns the --ini and --album values into file paths and gives a run its own temporary folder,
 * created on the first Path call and deleted with everything in it by the destructor.
 */
#include "cli/settings_paths.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/case_fold.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "settings/album_settings_file.h"
#include "settings/reg_or_ini.h"

namespace pictavo::cli {

std::string IniPathOfOption(const std::string& option, const std::string& program_folder) {
  // An existing file wins; an empty option goes straight to the program's default INI rules.
  if (!option.empty() && FileExists(AbsolutePath(option))) return AbsolutePath(option);
  return ResolveIniFileName(option, program_folder);
}

std::string AlbumPathOfOption(const std::string& option, const std::string& settings_folder) {
  if (FileExists(AbsolutePath(option))) return AbsolutePath(option);
  // "Trip" with no extension also tries "Trip.alb" relative to the current folder.
  if (FileExt(option).empty() && FileExists(AbsolutePath(option + ".alb"))) {
    return AbsolutePath(option + ".alb");
  }
  return ResolveSettingsPath(option, ExcludeTrailingSlash(settings_folder), "alb", true);
}

TPrivateFolder::~TPrivateFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ec);
}

const std::string& TPrivateFolder::Path() {
  if (path_.empty()) {
    std::string pattern = JoinPath(TempFolder(), "pictavo-cli-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw EPictavo("Cannot create a private temporary folder in " + TempFolder());
    }
    // path_ is set only after mkdtemp succeeds, so a failed call leaves it empty and a later call
    // tries again.
    path_ = pattern;
  }
  return path_;
}

}  // namespace pictavo::cli
