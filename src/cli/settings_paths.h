#pragma once
// The files pictavo-cli's --ini and --album options name. A path that exists
// relative to the current folder is that file; otherwise the program's own
// rules find it (a bare INI name in the program folder, a bare settings name
// in the settings folder, with the default extension).
#include <memory>
#include <string>

namespace pictavo::cli {

// The INI file of an --ini value ("" gives the per-user default).
std::string IniPathOfOption(const std::string& option, const std::string& program_folder);

// The album settings file of an --album value.
std::string AlbumPathOfOption(const std::string& option, const std::string& settings_folder);

// A private folder for the run (mkdtemp, so no other user can have made or
// linked it beforehand), removed with its contents when the object goes
// away; made on first use.
class TPrivateFolder {
 public:
  TPrivateFolder() = default;
  ~TPrivateFolder();
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  const std::string& Path();
  bool Made() const { return !path_.empty(); }

 private:
  std::string path_;
};

}  // namespace pictavo::cli
