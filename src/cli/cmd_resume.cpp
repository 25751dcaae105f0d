// pictavo-cli resume [--ini FILE] FILE.ftp [Upload.Fingerprint=SHA-256]
//                    [Upload.KeyFile=PATH]
// Resumes an upload from its resume log (the "FTP script" an upload that did
// not finish leaves beside the album's main page), as "&Resume Upload..."
// does: the lines not yet marked are sent in file order; the log gets the new
// marks when the transfer fails again and is deleted when it finishes. Only
// files inside the folder the log lies in (the album folder) and the
// templates and backgrounds folders are sent; a line naming any other file
// is skipped with a "! Not published" line. Ctrl+C stops it at once. The
// program options of the INI file ("LowercaseURLs", "UploadNewOnly") apply.
// The progress log goes to standard output with every password hidden.
// An FTPS host keeps its protocol (the log holds its scheme); its certificate
// is accepted as by `build --upload`: trusted by the system, or matching
// Upload.Fingerprint or the fingerprint a saved profile of the host keeps.
// An SFTP host's key is checked the same way (after ~/.ssh/known_hosts);
// Upload.KeyFile (else a saved profile's key file) logs in to it.
// The INI's UploadOnlyChanged and UploadConnections apply as to `build
// --upload`. --dry-run lists what would be sent and the files on the server
// the album no longer has, sending nothing; --delete-orphans deletes those
// files once the upload finished.
// Exit status: 0 finished, 1 failed (the resume log is kept), 2 bad usage
// (no such file).
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "builder/progress_log.h"
#include "cli/commands.h"
#include "cli/settings_paths.h"
#include "cli/upload_options.h"
#include "platform/case_fold.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/user_interface.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_reply.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/sftp_session.h"
#include "publish/tls_channel.h"
#include "publish/upload_job.h"
#include "settings/program_folders.h"
#include "settings/program_options.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"

namespace pictavo::cli {
namespace {

// The log printed as it grows; a line is printed once the next one starts
// (or the log ends), so a line replaced meanwhile is printed as it ends up.
class TStdoutProgressLog : public TMemoryProgressLog {
 public:
  ~TStdoutProgressLog() override { Flush(); }
  void Flush() {
    if (!pending_) return;
    std::cout << VisibleText(lines().back()) << "\n" << std::flush;
    pending_ = false;
  }

 protected:
  void DoAddLine(const std::string& text) override {
    Flush();
    TMemoryProgressLog::DoAddLine(text);
    pending_ = true;
  }
  void DoAppendToLast(const std::string& text) override {
    TMemoryProgressLog::DoAppendToLast(text);
    pending_ = true;
  }
  void DoClear() override {
    Flush();
    TMemoryProgressLog::DoClear();
  }

 private:
  bool pending_ = false;
};

// Errors and messages on standard error; questions take their default.
class TResumeUserInterface : public TSilentUserInterface {
 public:
  void ShowError(const std::string& message) override {
    std::cout.flush();
    std::cerr << "pictavo-cli: " << message << "\n";
  }
  void ShowMessage(const std::string& message) override {
    std::cout.flush();
    std::cerr << message << "\n";
  }
};

int RunResume(const std::string& ini_option, const std::string& file,
              const std::vector<std::string>& args, bool dry_run, bool delete_orphans) {
  std::string fingerprint;
  std::string key_file;
  for (const std::string& arg : args) {
    const size_t eq = arg.find('=');
    const std::string key = LowerAscii(arg.substr(0, eq));
    if (eq == std::string::npos || (key != "upload.fingerprint" && key != "upload.keyfile")) {
      std::cerr << "pictavo-cli resume: " << arg
                << ": only Upload.Fingerprint=... and Upload.KeyFile=... may follow the resume "
                   "log\n";
      return 2;
    }
    if (const std::string why = CheckUploadArguments({arg}); !why.empty()) {
      std::cerr << "pictavo-cli resume: " << why << "\n";
      return 2;
    }
    if (key == "upload.keyfile") {
      key_file = arg.size() > eq + 1 ? AbsolutePath(arg.substr(eq + 1)) : std::string();
    } else {
      fingerprint = NormalizeHostKeyFingerprint(arg.substr(eq + 1)).value_or("");
    }
  }
  const std::string path = AbsolutePath(file);
  if (!FileExists(path)) {
    std::cerr << "pictavo-cli resume: no such file: " << path << "\n";
    return 2;
  }
  TWindowState window;
  const std::string program_folder = FindProgramFolder();
  const std::string ini_path = IniPathOfOption(ini_option, program_folder);
  if (!ini_option.empty() && !FileExists(ini_path)) {
    std::cerr << "pictavo-cli resume: INI file not found: " << ini_path << "\n";
    return 2;
  }
  // Besides the album folder the log lies in, a resumed upload may send the
  // files of the templates and backgrounds folders.
  std::vector<std::string> resume_folders;
  std::unique_ptr<TRegOrIni> store;
  if (FileExists(ini_path)) {
    store = std::make_unique<TRegOrIni>(ini_path, program_folder);
    store->StoreWritable = false;  // a resume changes no option
    const TProgramFolders folders = ResolveProgramFolders(*store);
    LoadProgramOptions(*store, folders, window);
    LoadFtpProfiles(window, *store);
    for (const std::string& folder : {folders.TemplatesFolder, folders.BackgroundsFolder}) {
      if (!folder.empty()) resume_folders.push_back(ExcludeTrailingSlash(folder));
    }
  }

  TStdoutProgressLog log;
  TResumeUserInterface ui;
  TUploadJob job(log, ui);
  job.TakeOptions(window);
  job.DryRun = dry_run;
  job.ResumeFolders = resume_folders;
  // The album's whole list, for the orphans (the log is gone once it finished).
  std::string error;
  const std::optional<TTransferList> album_list = ReadResumeLog(path, error);
  // The fingerprint given serves every host of the log; otherwise a saved
  // profile's for the host.
  job.FingerprintFor = [&](const std::string& host) -> std::string {
    if (!fingerprint.empty()) return fingerprint;
    return store ? StoredFingerprintForHost(window, *store, host) : std::string();
  };
  job.ConfirmCertificate = [](const std::string& host, const TCertificateInfo& certificate) {
    return RefuseUnconfirmedCertificate("resume", host, certificate);
  };
  job.KeyFileFor = [&](const std::string& host) -> std::string {
    if (!key_file.empty()) return key_file;
    return store ? StoredKeyFileForHost(window, *store, host) : std::string();
  };
  bool ok = false;
  {
    TUploadSignals signals(job);
    ok = job.ResumeUpload(path);
  }
  if (ok && delete_orphans && !dry_run && album_list &&
      !DeleteOrphansAfterUpload("resume", job, *album_list, PublishManifestPath(path))) {
    ok = false;
  }
  log.Flush();
  if (!ok && FileExists(path)) {
    std::cerr << "pictavo-cli resume: the upload did not finish; the resume log \"" << path
              << "\" holds what is left\n";
  }
  return ok ? 0 : 1;
}

}  // namespace

void RegisterResumeCommand(CLI::App& app, int& exit_code) {
  auto ini = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  auto args = std::make_shared<std::vector<std::string>>();
  auto dry_run = std::make_shared<bool>(false);
  auto delete_orphans = std::make_shared<bool>(false);
  CLI::App* cmd = app.add_subcommand(
      "resume",
      "Resumes an upload from its resume log (FILE.ftp beside the album's main page): sends "
      "what is left; exit 0 when it finished, 1 when the log still holds files to send.");
  cmd->add_option("--ini", *ini, "INI file of the program options");
  cmd->add_option("file", *file, "resume log (.ftp)")->required();
  cmd->add_flag("--dry-run", *dry_run,
                "only list the files that would be sent and the files on the server the album "
                "no longer has; nothing is sent and the log stays as it is");
  cmd->add_flag("--delete-orphans", *delete_orphans,
                "after the upload finished, delete the files earlier uploads put on the server "
                "that the album no longer has");
  cmd->add_option("args", *args,
                  "Upload.Fingerprint=SHA-256: the certificate or SSH host key to accept; "
                  "Upload.KeyFile=PATH: the private key to log in to an SFTP host with");
  cmd->callback([=, &exit_code] {
    try {
      exit_code = RunResume(*ini, *file, *args, *dry_run, *delete_orphans);
    } catch (const std::exception& e) {
      std::cout.flush();
      std::cerr << "pictavo-cli resume: " << e.what() << "\n";
      exit_code = 1;
    }
  });
}

}  // namespace pictavo::cli
