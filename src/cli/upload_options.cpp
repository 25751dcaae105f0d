/*
 * Validates the Upload.* arguments of `build --upload` and runs the upload through a TUploadJob.
 * RunBuildUpload checks the arguments, collects them into a key map and builds the target from the
 * saved panel, a named profile, the environment password and the command line, in that order. It
 * then sets the job's callbacks for fingerprints, key files, stored logins and certificate
 * refusal. While the transfer runs, TUploadSignals routes SIGINT and SIGTERM to the job's abort
 * flag through a single file-level pointer. DeleteOrphansAfterUpload runs only after a finished
 * upload when orphans are to be deleted.
 */
#include "cli/upload_options.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <map>

#include "builder/build_album.h"
#include "builder/progress_log.h"
#include "platform/case_fold.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "platform/user_interface.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_protocol.h"
#include "publish/ftp_reply.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/sftp_session.h"
#include "publish/tls_channel.h"
#include "publish/upload_job.h"
#include "settings/reg_or_ini.h"
#include "settings/window_state.h"

namespace pictavo::cli {

namespace {

// The keys are in lower case because SplitUploadArgument lower-cases the key before it is compared
// with this list.
const char* const kUploadKeys[] = {"host",        "userid",      "password",    "htmlfolder",
                                   "mediafolder", "profile",     "passivemode", "fingerprint",
                                   "keyfile",     "connections", "onlychanged"};

// Splits "Upload.Key=Value" into the lower-cased key and the value.
bool SplitUploadArgument(const std::string& arg, std::string& key, std::string& value) {
  // 7 is the length of "Upload."; the key lies between the prefix and the first '='.
  // "UPLOAD.Host=a=b" gives key "host" and value "a=b", and "Upload.=x" is rejected because its
  // key is empty.
  const size_t eq = arg.find('=');
  if (eq == std::string::npos || arg.size() < 7 || !EqualsNoCase(arg.substr(0, 7), "Upload.")) {
    return false;
  }
  key = LowerAscii(arg.substr(7, eq - 7));
  value = arg.substr(eq + 1);
  return !key.empty();
}

// This pointer is set only while a TUploadSignals object lives, and it is null otherwise.
std::atomic<bool>* g_abort_flag = nullptr;

extern "C" void OnUploadSignal(int) {
  // The handler does nothing but set the atomic flag; the transfer checks that flag itself.
  if (g_abort_flag != nullptr) g_abort_flag->store(true);
}

}  // namespace

// The previous handlers are kept so the destructor can put them back.
TUploadSignals::TUploadSignals(TUploadJob& job) {
  g_abort_flag = &job.AbortRequested;
  old_int_ = std::signal(SIGINT, OnUploadSignal);
  old_term_ = std::signal(SIGTERM, OnUploadSignal);
}

TUploadSignals::~TUploadSignals() {
  std::signal(SIGINT, old_int_);
  std::signal(SIGTERM, old_term_);
  // The pointer is cleared after the handlers are restored, so no signal that arrives later sees a
  // stale job.
  g_abort_flag = nullptr;
}

bool IsUploadArgument(const std::string& arg) {
  std::string key, value;
  return SplitUploadArgument(arg, key, value);
}

std::string CheckUploadArguments(const std::vector<std::string>& args) {
  // The reason for the first bad argument is returned, and the arguments after it are not checked.
  for (const std::string& arg : args) {
    std::string key, value;
    if (!SplitUploadArgument(arg, key, value)) return arg + ": not an Upload.Key=Value argument";
    bool known = false;
    for (const char* k : kUploadKeys) known = known || key == k;
    if (!known) {
      return arg +
             ": unknown upload field (Host, UserId, Password, HtmlFolder, MediaFolder, "
             "PassiveMode, Profile, Fingerprint, KeyFile, Connections, OnlyChanged)";
    }
    // Only the exact texts "0" and "1" are accepted; "true" or "01" are rejected.
    if ((key == "passivemode" || key == "onlychanged") && value != "0" && value != "1") {
      return arg + ": the value must be 0 or 1";
    }
    // The value must be one digit between '0' + kMinUploadConnections and '0' +
    // kMaxUploadConnections, so "3" passes and "10" fails on its size. This is what lets
    // RunBuildUpload subtract '0' later.
    if (key == "connections" && (value.size() != 1 || value[0] < '0' + kMinUploadConnections ||
                                 value[0] > '0' + kMaxUploadConnections)) {
      return arg + ": the number of connections must be 1 to 4";
    }
    if (key == "fingerprint" && !NormalizeHostKeyFingerprint(value)) {
      return arg +
             ": not a SHA-256 fingerprint (32 bytes in hexadecimal, as \"AB:CD:...\", or "
             "\"SHA256:...\" as ssh-keygen -l shows an SSH host key)";
    }
    // Host support is checked only for targets that are not local folders.
    if (key == "host" && !IsLocalTarget(Trim(value))) {
      if (const std::string why = UnsupportedUploadHostReason(value); !why.empty()) {
        return arg + ": " + why;
      }
    }
  }
  return {};
}

bool RefuseUnconfirmedCertificate(const std::string& command, const std::string& host,
                                  const TCertificateInfo& certificate) {
  // Standard output is flushed first, so the refusal follows the progress lines already printed.
  std::cout.flush();
  // An SFTP host gets the SSH host key wording and any other host the TLS certificate wording;
  // both return false, so the certificate is always refused.
  if (SplitHostScheme(host).protocol == TFtpProtocol::Sftp) {
    std::cerr << "pictavo-cli " << command << ": the SSH host key of \"" << VisibleText(host)
              << "\" is not in known_hosts; it was refused and nothing was sent.\n"
              << "  Key: " << VisibleText(certificate.subject) << "\n"
              << "  SHA-256 fingerprint: " << certificate.fingerprint << "\n"
              << "  Check the fingerprint with the server's provider; to trust this key, "
                 "give Upload.Fingerprint="
              << certificate.fingerprint << "\n";
    return false;
  }
  std::cerr << "pictavo-cli " << command << ": the certificate of \"" << VisibleText(host)
            << "\" is not trusted (" << certificate.problem
            << "); it was refused and nothing was sent.\n"
            << "  Subject: " << VisibleText(certificate.subject) << "\n"
            << "  Issuer: " << VisibleText(certificate.issuer) << "\n"
            << "  SHA-256 fingerprint: " << certificate.fingerprint << "\n"
            << "  Check the fingerprint with the server's provider; to trust this certificate, "
               "give Upload.Fingerprint="
            << certificate.fingerprint << "\n";
  return false;
}

int RunBuildUpload(const TBuildUpload& upload, TAlbumBuilder& builder, TWindowState& window,
                   TRegOrIni& store, TProgressLog& log, TUserInterface& ui,
                   std::string& last_line) {
  const std::vector<std::string>& args = upload.args;
  // Validating first lets the code below assume well-formed values, such as the single digit of
  // connections.
  if (std::string why = CheckUploadArguments(args); !why.empty()) {
    std::cerr << "pictavo-cli build: " << why << "\n";
    return 2;
  }
  std::map<std::string, std::string> fields;
  for (const std::string& arg : args) {
    std::string key, value;
    SplitUploadArgument(arg, key, value);
    // A repeated key keeps its last value: "Upload.Host=a Upload.Host=b" gives b.
    fields[key] = value;
  }

  // The panel: saved values, a profile, the command line's values.
  LoadFtpProfiles(window, store);
  if (auto it = fields.find("profile"); it != fields.end()) {
    window.cmbProfileName = it->second;
    window.cmbProfileNameIndex = -1;
    for (size_t i = 0; i < window.cmbProfileNameItems.size(); ++i) {
      // Profile names are compared without case; if several match, the last index wins, and -1
      // means none matched.
      if (EqualsNoCase(window.cmbProfileNameItems[i], it->second)) {
        window.cmbProfileNameIndex = static_cast<int>(i);
      }
    }
    if (window.cmbProfileNameIndex < 0) {
      std::cerr << "pictavo-cli build: no upload profile named \"" << it->second << "\"\n";
      return 2;
    }
    LoadProfile(window, store);
  }
  TUploadTarget panel;
  panel.host = window.edtHostName;
  panel.user_id = window.edtUserId;
  panel.password = window.edtPassword;
  // A password given on the command line is visible to every user in the
  // process list; the environment is not.
  if (const char* password = std::getenv("PICTAVO_UPLOAD_PASSWORD")) panel.password = password;
  panel.html_folder = window.edtHtmlFolder;
  panel.media_folder = window.edtMediaFolder;
  panel.passive = window.cbxPassiveMode;
  // The map holds each key once, so the order of these tests does not matter.
  for (const auto& [key, value] : fields) {
    if (key == "host") panel.host = value;
    if (key == "userid") panel.user_id = value;
    if (key == "password") panel.password = value;
    if (key == "htmlfolder") panel.html_folder = value;
    if (key == "mediafolder") panel.media_folder = value;
    if (key == "passivemode") panel.passive = value == "1";
  }
  // A template's own host is reported, and used only when allowed.
  std::vector<std::string> template_hosts;
  // This collects the distinct template hosts, trimmed and compared without case, that differ from
  // the panel's host; they are used only for reporting and the checks below.
  for (const TFtpInfoObj& info : builder.Options.FtpInfos) {
    const std::string host = Trim(info.Info.Host);
    if (host.empty() || EqualsNoCase(host, Trim(panel.host))) continue;
    bool seen = false;
    for (const std::string& h : template_hosts) seen = seen || EqualsNoCase(h, host);
    if (!seen) template_hosts.push_back(host);
  }
  for (const std::string& host : template_hosts) {
    std::cerr << "pictavo-cli build: the template names the upload host \"" << host << "\""
              << (upload.allow_template_hosts ? "; it is used (--allow-template-hosts)"
                                              : "; it is not used without --allow-template-hosts")
              << "\n";
  }
  // With no host of its own, the upload goes on only when template hosts exist and
  // --allow-template-hosts was given.
  if (Trim(panel.host).empty() && (template_hosts.empty() || !upload.allow_template_hosts)) {
    std::cerr << "pictavo-cli build: --upload needs a host or local folder (Upload.Host=...)\n";
    return 2;
  }
  if ((upload.dry_run || upload.delete_orphans) && IsLocalTarget(Trim(panel.host))) {
    std::cerr << "pictavo-cli build: --dry-run and --delete-orphans serve uploads to a server, "
                 "not a copy into a local folder\n";
    return 2;
  }
  // On the command line a relative folder is taken against the current folder.
  if (IsLocalTarget(panel.host) && !IsAbsolutePath(panel.host)) {
    // A relative local folder such as "out" becomes the current folder's "out".
    panel.host = AbsolutePath(panel.host);
  }

  // The certificate fingerprint given on the command line serves the host
  // it names; other hosts (and this one, without it) take the profile's.
  std::string fingerprint;
  if (auto it = fields.find("fingerprint"); it != fields.end()) {
    // The value was already checked above; value_or leaves the fingerprint empty if normalising
    // gives nothing.
    fingerprint = NormalizeHostKeyFingerprint(it->second).value_or("");
  }
  // The key file given serves the host it names; other hosts take the
  // profile's. A relative path is taken against the current folder.
  std::string key_file;
  if (auto it = fields.find("keyfile"); it != fields.end() && !it->second.empty()) {
    key_file = AbsolutePath(it->second);
  }

  TUploadJob job(log, ui);
  // The password is registered with the log so that the log hides it.
  job.Log().AddPassword(panel.password);
  // These callbacks capture locals by reference, which holds because the job is used only within
  // this function. The given fingerprint and key file apply only to the host whose HostKey equals
  // the panel host's.
  job.FingerprintFor = [&](const std::string& host) -> std::string {
    if (!fingerprint.empty() && HostKey(host) == HostKey(panel.host)) return fingerprint;
    return StoredFingerprintForHost(window, store, host);
  };
  job.ConfirmCertificate = [](const std::string& host, const TCertificateInfo& certificate) {
    return RefuseUnconfirmedCertificate("build", host, certificate);
  };
  job.KeyFileFor = [&](const std::string& host) -> std::string {
    if (!key_file.empty() && HostKey(host) == HostKey(panel.host)) return key_file;
    return StoredKeyFileForHost(window, store, host);
  };
  // The job first takes the window's options; Connections and OnlyChanged from the command line
  // then override them.
  job.TakeOptions(window);
  if (auto it = fields.find("connections"); it != fields.end()) {
    // Validation ensured one digit in range, so "3" gives 3 connections.
    job.Connections = it->second[0] - '0';
  }
  if (auto it = fields.find("onlychanged"); it != fields.end()) {
    job.OnlyChanged = it->second == "1";
  }
  job.DryRun = upload.dry_run;
  job.AllowTemplateHosts = upload.allow_template_hosts;
  job.StoredLoginFor = [&](const std::string& host) -> std::optional<TUploadJob::TLogin> {
    if (auto login = StoredLoginForHost(window, store, host)) {
      return TUploadJob::TLogin{login->user_id, login->password};
    }
    return std::nullopt;
  };
  TUploadSource source{&builder.AlbumFiles, &builder.Options.FtpInfos, builder.ContentsPage,
                       builder.ContentsPage, upload.own_folders};
  TTransferResult result;
  {
    TUploadSignals signals(job);
    // The signal handlers are installed only for StartTransfer; they are restored when this block
    // ends, before orphan deletion.
    result = job.StartTransfer(&panel, source);
  }
  // A failed local copy leaves no resume log, so the resume hint is printed only for uploads to a
  // server.
  if (!result.success && !result.local) {
    std::cerr << "pictavo-cli build: the upload did not finish; resume it with: pictavo-cli "
                 "resume \""
              << ResumeLogPath(builder.ContentsPage) << "\"\n";
  }
  // A dry run returns before deleting orphans or setting last_line.
  if (upload.dry_run) return result.success ? 0 : 1;
  if (result.success && upload.delete_orphans &&
      !DeleteOrphansAfterUpload("build", job, job.Transfer,
                                PublishManifestPath(builder.ContentsPage))) {
    return 1;
  }
  if (result.success) {
    // The last line is the copied main page for a local target and the album's remote address
    // otherwise.
    last_line = result.local ? job.CopiedContentsPage : job.RemoteAlbumUrl;
  }
  return result.success ? 0 : 1;
}

bool DeleteOrphansAfterUpload(const std::string& command, TUploadJob& job,
                              const std::vector<TTransferEntry>& list,
                              const std::string& manifest_path) {
  // This returns true as soon as the job deletes every orphan; otherwise it reports the problem on
  // standard error and returns false.
  if (job.DeleteOrphans(list, manifest_path)) return true;
  std::cout.flush();
  std::cerr << "pictavo-cli " << command
            << ": some files that the album no longer has could not be deleted from the "
               "server (see the log); they stay listed in \""
            << manifest_path << "\"\n";
  return false;
}

}  // namespace pictavo::cli
