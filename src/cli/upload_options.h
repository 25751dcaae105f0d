#pragma once
// The upload part of pictavo-cli: `build ... --upload` with the upload panel's
// fields as Upload.Host=..., Upload.UserId=..., Upload.Password=...,
// Upload.HtmlFolder=..., Upload.MediaFolder=..., Upload.PassiveMode=0|1 or
// Upload.Profile=NAME (a saved profile, the other Upload.* values applied on
// top of it), Upload.Connections=1..4 (connections for the media files; the
// INI's UploadConnections, else 2), Upload.OnlyChanged=0|1 (send only the
// files that changed since the last upload to the same target; the INI's
// UploadOnlyChanged, else 1), Upload.Fingerprint=SHA-256 (the certificate or SSH host key
// fingerprint to accept, see below), Upload.KeyFile=PATH (the private key
// an SFTP host is logged in with; else a profile's "KeyFile"), and
// `resume FILE.ftp`. Without Upload.* values the panel's
// values saved in the INI file are used. The environment variable
// PICTAVO_UPLOAD_PASSWORD, when set, gives the password unless
// Upload.Password names one. A local folder as host copies the
// album there (a relative folder is taken against the current folder). The
// progress log goes to standard output with every password hidden, and the
// album's address (or, for a local copy, the copied main page) is the last
// line printed. Ctrl+C (SIGINT) or SIGTERM stops the transfer at once, even
// in the middle of a file or while a server keeps it waiting.
//
// The host's scheme chooses the protocol: ftp:// or none (plain FTP),
// ftpes:// (FTP over explicit TLS), ftps:// (implicit TLS, port 990),
// sftp://[user@]host[:port][/folder] (SFTP: login with the key file, the SSH
// agent or the password; the host key is checked against ~/.ssh/known_hosts,
// a changed key is refused and an unlisted one is treated like an untrusted
// certificate below, by its SHA-256 fingerprint). An FTPS
// server whose certificate the system does not trust is never accepted
// silently: the upload stops before the login, and standard error names the
// certificate's SHA-256 fingerprint and the Upload.Fingerprint=... that
// accepts it once checked. A fingerprint kept in the saved profile of the
// host serves too; a certificate that differs from the given or kept
// fingerprint is refused.
//
// --dry-run lists what an upload would send ("Would send ...") and the files
// the last uploads put on the server that the album no longer has ("Not in
// the album any more: ..."), connecting to no server; --delete-orphans
// deletes those files after an upload that finished (never otherwise). A
// file cut part-way by a broken connection is continued where the server's
// copy ends, and checked by its size.
//
// Credentials never follow a template: Upload.Host (or the saved panel or
// profile) is where the album goes. A template whose album options name
// another FTP host (ftp_host) is reported and its host is not used unless
// --allow-template-hosts is given; that host then gets the login of a saved
// profile for it, or the template's own, never the password given for
// Upload.Host. Only files inside the album's own folders are published.
#include <string>
#include <vector>

namespace pictavo {
class TAlbumBuilder;
class TProgressLog;
class TRegOrIni;
class TUserInterface;
struct TWindowState;
}  // namespace pictavo

namespace pictavo {
class TUploadJob;
struct TCertificateInfo;
struct TTransferEntry;
}  // namespace pictavo

namespace pictavo::cli {

// While it lives, SIGINT and SIGTERM set the job's AbortRequested: the
// running store is aborted and the transfer stops before its next file.
class TUploadSignals {
 public:
  explicit TUploadSignals(TUploadJob& job);
  ~TUploadSignals();
  TUploadSignals(const TUploadSignals&) = delete;
  TUploadSignals& operator=(const TUploadSignals&) = delete;

 private:
  void (*old_int_)(int);
  void (*old_term_)(int);
};

// True when the argument has the form Upload.Key=Value (any case).
bool IsUploadArgument(const std::string& arg);

// Checks the Upload.* arguments; "" when they are fine, otherwise the reason
// (an unknown key, a PassiveMode that is not 0 or 1).
std::string CheckUploadArguments(const std::vector<std::string>& args);

// The command line's answer to an untrusted certificate with no fingerprint
// given or kept: refused, with the fingerprint and the argument that would
// accept it on standard error.
bool RefuseUnconfirmedCertificate(const std::string& command, const std::string& host,
                                  const TCertificateInfo& certificate);

// What `build --upload` takes besides the build.
struct TBuildUpload {
  std::vector<std::string> args;  // the Upload.* arguments
  bool allow_template_hosts = false;
  // The album's own folders: only files inside them are published.
  std::vector<std::string> own_folders;
  bool dry_run = false;         // --dry-run
  bool delete_orphans = false;  // --delete-orphans
};

// Deletes the orphans of list after an upload that finished (--delete-orphans):
// the files the publish manifest beside the album records for list's targets
// that list no longer sends. False (with a line on standard error) when one
// could not be deleted.
bool DeleteOrphansAfterUpload(const std::string& command, TUploadJob& job,
                              const std::vector<TTransferEntry>& list,
                              const std::string& manifest_path);

// Uploads (or copies) the album the builder has just built. The panel comes
// from the store's saved upload settings, then Upload.Profile, then
// PICTAVO_UPLOAD_PASSWORD, then the other Upload.* values. Returns the exit
// status: 0 success, 1 failure (for an FTP upload the resume log then lies
// beside the album's main page), 2 for bad usage (an unknown profile, no
// host). last_line gets the album's address (or the copied main page) to
// print after the log.
int RunBuildUpload(const TBuildUpload& upload, TAlbumBuilder& builder, TWindowState& window,
                   TRegOrIni& store, TProgressLog& log, TUserInterface& ui, std::string& last_line);

}  // namespace pictavo::cli
