#pragma once
// The upload job: publishes the album of the last build, either to an FTP
// server through TEnhFtpClient or by copying it into a local folder. Pages go
// to the HTML folder, media files (pictures, thumbnails, other linked files)
// to the media folder, and pages are rewritten on the way so that their links
// reach the media folder. An FTP transfer that fails leaves a resume log (the
// "FTP script", see resume_log.h) beside the album's main page; ResumeUpload
// sends what is left.
//
// Remote folders: the login folder is the root of every remote path, as the
// FTP session walks it. "www" and "/www" both name the folder www inside the
// login folder, whatever folder the server reports at login. Inside a path,
// "name/.." pairs are removed before anything is sent; a path that would still
// climb above the login folder fails its line (nothing is sent for it).
//
// Only what belongs to the album is published: a file of the build's list
// that lies, after resolving symbolic links, outside the album's own folders
// is left out with the line "! Not published: "<path>" lies outside the
// album's folders". A resume log may name only files inside the folder it
// lies in (the album folder, where the upload wrote it) and ResumeFolders.
//
// Credentials never follow a template: the panel's host, user id and
// password (window fields, the CLI's Upload.* values, a profile) win over a
// template's ftp_* records. A template record that names another host is
// used only with AllowTemplateHosts, and then with the login the user stored
// for that host (StoredLoginFor) or the template's own; the password given
// for one host is never sent to another. A template never names the local
// folder a copy goes to.
//
// Protocols: the host's scheme chooses plain FTP, FTP over TLS (ftpes://
// explicit, ftps:// implicit) or SFTP (sftp://[user@]host[:port][/folder]);
// a secure scheme stays in the transfer lines, so a resumed upload is
// encrypted too. An SFTP host's key is checked against ~/.ssh/known_hosts: a
// key that differs from the stored one is refused, a key the file does not
// list is treated like an untrusted certificate (below), by its SHA-256
// fingerprint. An FTPS host whose certificate the
// system does not trust is used only once the user accepts its SHA-256
// fingerprint (ConfirmCertificate, by default a question through the user
// interface); the fingerprint is then kept (OnFingerprintAccepted) and
// offered again (FingerprintFor), and a certificate that no longer matches
// it is refused.
//
// Only what changed (OnlyChanged): every file sent to a server is recorded
// in the album's publish manifest (publish_manifest.h, beside the resume
// log), and a later upload to the same target skips a file whose record
// says the same bytes went to the same remote path (pages compare their
// rewritten text). The first upload to a target sends everything; files the
// server holds for other reasons are not looked at, and a file changed on
// the server behind the program's back is not noticed. The manifest is kept
// while OnlyChanged is on or once it exists. "Upload new media files only"
// keeps its meaning on top of it: an existing media file is not replaced.
// Orphans are the files the manifest records for a target of the album that
// the album no longer has; they are listed (ListOrphans, the dry run) and
// deleted only on request (DeleteOrphans), never as part of an upload.
//
// Several connections (Connections, 1..4): the pages (files of a text type
// that are not media files) still go first, over the one connection, in list
// order; every other file (the media files and the pictures the pages link
// to), when all of them go to one host with one login and passive mode, is
// then shared out among that connection and up to three more, each with its
// own data channel, after their folders have been made; with OnlyChanged no
// more connections are opened than there are files to go (files the manifest
// shows on the server with the same size and time do not count). A
// connection that fails stops the others
// from taking further files; each file still marks its line only once it was
// stored whole, so the resume log names exactly what is left. Their log
// lines appear file by file, each file's lines together. Media files of
// several hosts go over one connection, in the order of one connection. A
// resumed upload (whose lines carry no page or media tag) is ordered the same
// way by its lines' media flag and file type.
//
// Local targets: a relative folder name is taken against the folder of the
// album's main page ("copy" copies the album into <album folder>/copy). The
// HTML and media folders must stay inside the target folder.
// With "LowercaseURLs" on, the folders below the target folder and the file
// names are lower-cased, never the target folder itself (Linux file names
// are case-sensitive).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "builder/build_album.h"
#include "publish/password_hiding_log.h"
#include "publish/publish_manifest.h"
#include "publish/resume_log.h"
#include "publish/tls_channel.h"
#include "template/ftp_info.h"

namespace pictavo {

class TEnhFtpClient;
class TProgressLog;
class TUserInterface;
struct TFtpTransferLine;
struct TWindowState;

// The texts of the job.
inline constexpr char kTransferFinished[] = "Finished transfering album";
inline constexpr char kTransferInterrupted[] = "Album transfer interrupted!";
inline constexpr char kAbortUploadQuestion[] =
    "Are you sure you want to abort the uploading of your album?";

// The upload panel's fields (edtHostName, edtUserId, edtPassword,
// edtHtmlFolder, edtMediaFolder, cbxPassiveMode), or the CLI's Upload.* values.
struct TUploadTarget {
  std::string host;  // FTP host (host or host:port, optionally with a path) or local folder
  std::string user_id;
  std::string password;
  std::string html_folder;
  std::string media_folder;
  bool passive = false;
};

// What a transfer takes from the last build.
struct TUploadSource {
  const std::vector<TAlbumFile>* album_files = nullptr;  // AlbumFiles
  const TFtpInfos* ftp_infos = nullptr;                  // FtpInfos
  std::string contents_page;                             // ContentsPage
  std::string album_page_path;                           // see AlbumPagePath
  // The album's own folders (album folder, template folders, backgrounds
  // folder, picture folders, image folder): only files inside them are
  // published. Empty: the folder of album_page_path alone.
  std::vector<std::string> own_folders;
};

// The line that says a file is left out of the published album.
std::string NotPublishedLine(const std::string& path);

struct TTransferResult {
  bool success = false;
  bool local = false;  // the target was a local folder
};

// True when the host text names a local folder: it begins with "/", or the
// part before its first "/" holds ".." or fewer than two "." (a plain name
// such as album, "./copy", "../copy"). A name with two or more dots (a host
// name, an IP address), a text with "://" and a name:port are hosts; an
// empty text is not local.
bool IsLocalTarget(const std::string& host);

// The album page path of a transfer: the album file name joined to the album
// folder (the build's album folder when that field is empty), or, with an
// empty name, the page path the last build recorded; made absolute against
// the albums folder.
std::string AlbumPagePath(const std::string& output_name, const std::string& output_dir,
                          const std::string& build_album_folder, const std::string& last_page_path,
                          const std::string& albums_folder);

// The web address of the album's main page: "http://" + host (nothing in
// front when the host holds "://"), "/" + HTML folder when it is not empty,
// "/" + file name of the main page, no doubled "/", blanks turned into "_";
// the path lower-cased with lowercase_urls (as the files were sent).
std::string RemoteAlbumAddress(const std::string& host, const std::string& html_folder,
                               const std::string& main_page, bool lowercase_urls);

// The link prefix that leads from pages in html_folder to files in
// media_folder: media_folder itself when html_folder is empty or "/",
// otherwise the relative path ("www" -> "www/img" gives "img/", "www" ->
// "media" gives "../media/", equal folders give "").
std::string MediaLinkPrefix(const std::string& html_folder, const std::string& media_folder);

// The page text with its links pointed into the destination folders: links
// to media files get the media prefix, other local links the plain file name
// (blanks turned into "_", lower-cased with lowercase_urls).
std::string RewritePageLinks(const std::string& text, const std::string& page_folder,
                             const std::string& media_folder, const std::string& html_folder,
                             bool lowercase_urls);

// A remote path with "name/.." pairs removed and blanks turned into "_";
// nullopt when it climbs above the login folder.
std::optional<std::string> NormalizeRemotePath(const std::string& path);

// How far a transfer has come: files and bytes of the lines it sends (lines
// sent by an earlier attempt do not count).
// The lowest and highest number of connections of an upload.
inline constexpr int kMinUploadConnections = 1;
inline constexpr int kMaxUploadConnections = 4;

// What an upload would do (the dry run), or did.
struct TUploadPlan {
  std::vector<std::string> to_send;  // remote paths of the files to send
  int unchanged = 0;                 // files skipped: the server has them
  std::vector<TPublishedFile> orphans;
};

struct TTransferProgress {
  int files_done = 0;
  int files_total = 0;
  int64_t bytes_done = 0;
  int64_t bytes_total = 0;
};

class TUploadJob {
 public:
  // Everything the job reports goes to log, through a filter that hides
  // every password the job has seen.
  TUploadJob(TProgressLog& log, TUserInterface& ui);
  ~TUploadJob();
  TUploadJob(const TUploadJob&) = delete;
  TUploadJob& operator=(const TUploadJob&) = delete;

  // ---- state of the main window for the job
  // Reaches the FTP layer (the running store is aborted) and stops the loops
  // before their next file; set by Cancel and by the CLI's signal handler.
  std::atomic<bool> AbortRequested{false};
  bool TransferRunning = false;  // clearing it stops the transfer before its next file
  bool ResumeMode = false;       // the upload button reads "Resume" (tag 1)
  std::string RemoteAlbumUrl;
  bool UrlToCheck = false;
  // After a local copy: the copy of the album's main page.
  std::string CopiedContentsPage;
  bool UploadNewOnly = false;  // "Upload new &media files only" (cbxUploadNewOnly)
  bool LowercaseURLs = true;   // cbxLowercaseURLs
  // The transfer list of the last TransferAlbum with rebuild; "Resume" sends
  // what is left of it.
  TTransferList Transfer;
  // LockUploadFields of the panel (optional).
  std::function<void(bool lock)> OnLockFields;
  // A template record naming a host other than the panel's (or a host when
  // the panel names none) is used only when this is set; otherwise its files
  // go to the panel's host and a line says so.
  bool AllowTemplateHosts = false;
  // The user id and password the user stored for a host (a profile of that
  // host, compared without regard to case); nullopt when there is none.
  struct TLogin {
    std::string user_id;
    std::string password;
  };
  std::function<std::optional<TLogin>(const std::string& host)> StoredLoginFor;
  // Folders a resumed upload may publish from besides the resume log's own
  // folder (for example the templates and backgrounds folders).
  std::vector<std::string> ResumeFolders;
  // FTP over TLS: the fingerprint the user confirmed for a host's
  // certificate (a profile's "Fingerprint"); "" when there is none. The host
  // comes as the transfer line holds it (scheme, name, port).
  std::function<std::string(const std::string& host)> FingerprintFor;
  // Decides on an untrusted certificate with no fingerprint kept; unset: the
  // user interface asks (Yes accepts). The CLI refuses here.
  std::function<bool(const std::string& host, const TCertificateInfo& certificate)>
      ConfirmCertificate;
  // Called once the user accepted a certificate: keep the fingerprint for
  // the host (the profile's "Fingerprint").
  std::function<void(const std::string& host, const std::string& fingerprint)>
      OnFingerprintAccepted;
  // SFTP: the private key file to log in with for a host ("" for none; the
  // password then serves only for a password login or as the key's
  // passphrase), and the known_hosts file ("" for ~/.ssh/known_hosts).
  std::function<std::string(const std::string& host)> KeyFileFor;
  std::string KnownHostsFile;
  // Called when a transfer starts and after every file it sent or copied.
  std::function<void(const TTransferProgress&)> OnProgress;
  // Send only new and changed files (see "Only what changed" above).
  bool OnlyChanged = false;
  // Connections for the media files (see "Several connections" above);
  // values outside 1..4 are taken as the nearest.
  int Connections = 1;
  // A binary file whose store broke off is continued where the server's
  // copy ends (TEnhFtpClient::ContinueCutFiles), also by a later upload.
  bool ContinueCutFiles = false;
  // A transfer only lists what it would send and the orphans (lines "Would
  // send ...", "Not in the album any more: ..."; a local copy "Would copy
  // ..."), connecting to no server and changing no file, the resume log and
  // the button's mode included; LastPlan holds the result.
  bool DryRun = false;
  TUploadPlan LastPlan;

  // The program options of uploads: UploadNewOnly, LowercaseURLs,
  // OnlyChanged, Connections; cut files are continued.
  void TakeOptions(const TWindowState& window);

  // The button "Upload" or "Resume": TransferAlbum (rebuild unless in resume
  // mode); success leaves resume mode, a failed FTP upload enters it.
  TTransferResult StartTransfer(const TUploadTarget* panel, const TUploadSource& source);
  // Cancel during a transfer: asks kAbortUploadQuestion; Yes aborts the
  // running store and stops the loop before its next line. Without a running
  // transfer: leaves resume mode. True when a transfer was aborted.
  bool Cancel();

  // The transfer: works out the settings in force (the first FtpInfos
  // record, the panel filling its empty fields, the panel's passive mode),
  // with rebuild turns the build's files into transfer lines, and copies
  // (local target) or uploads (FTP). panel may be null.
  TTransferResult TransferAlbum(bool rebuild, const TUploadTarget* panel,
                                const TUploadSource& source);
  // Sends the FTP-form lines not yet marked, pages first and media files
  // second, marking each line sent with ";". Failure writes the list to
  // log_path (the resume log); success deletes it.
  bool UploadList(TTransferList& list, const std::string& log_path);
  bool UploadItem(const std::string& line);
  // Copies the local-form lines in list order into target.
  bool CopyList(TTransferList& list, const std::string& target, const std::string& media_folder,
                const std::string& html_folder);
  bool CopyItem(const std::string& line);
  // Sends what a resume log lists; the log gets the new marks on failure
  // and is deleted on success. A log that cannot be read or holds a line
  // that is not a transfer line is reported and kept; the answer is false.
  bool ResumeUpload(const std::string& log_path);

  // The files the publish manifest at manifest_path (see
  // PublishManifestPath) records for the targets of list's lines that no
  // line of list sends any more.
  std::vector<TPublishedFile> ListOrphans(const TTransferList& list,
                                          const std::string& manifest_path) const;
  // Deletes those files on their servers (a line per file) and drops them
  // from the manifest; a file already gone is dropped too. False when one
  // could not be deleted or a server could not be reached. Call it only once
  // the user agreed.
  bool DeleteOrphans(const TTransferList& list, const std::string& manifest_path);

  // The FTP session (created on first use).
  TEnhFtpClient& Ftp();
  TPasswordHidingLog& Log() { return log_; }

 private:
  void LockFields(bool lock);
  // Counts the lines still to send of list and reports the start.
  void StartProgress(const TTransferList& list);
  // One line of the list was sent.
  void Advance(const std::string& line);
  std::string LocalTransferLine(const std::string& path, const std::string& target,
                                const std::string& folder, bool media) const;
  std::string LowerBelowTarget(const std::string& folder) const;
  // The settings in force for the main album and for a later template's
  // record (see the credentials rule above).
  TFtpInfoRec MainRecord(const TUploadTarget* panel, const TFtpInfos& infos);
  TFtpInfoRec ChainRecord(const TFtpInfoRec& chain, const TFtpInfoRec& main,
                          const std::string& panel_password);
  // The login for a template's host: the stored one, else the template's
  // own (never a password the user gave for another host).
  void TemplateLogin(TFtpInfoRec& record, const std::string& panel_password) const;
  void ReportUnusedHost(const std::string& host, const std::string& used);
  // What became of one line.
  struct TItemOutcome {
    bool ok = false;
    bool unchanged = false;  // not sent: the manifest says the server has it
    std::optional<TPublishedFile> record;
  };
  // Sends one line over ftp (connected to current_host). A worker runs on
  // a thread of its own: it neither opens another host nor touches the
  // job's log or the user interface.
  TItemOutcome SendItem(TEnhFtpClient& ftp, std::string& current_host, const std::string& text,
                        bool worker);
  // The manifest takes an outcome in (on the user interface thread).
  void ApplyOutcome(const TItemOutcome& outcome);
  bool OpenLineHost(TEnhFtpClient& ftp, std::string& current_host, const TFtpTransferLine& line,
                    const std::string& password);
  // The remote path of a line's file and its target folders, normalized;
  // false when a path climbs above the login folder.
  bool RemotePaths(const TFtpTransferLine& line, std::string& path, std::string& media,
                   std::string& html, std::string& written) const;
  // The hash of a local file, and its size and last-write time: the
  // manifest's hash when its record of the same file has the same size and
  // time, otherwise read; nullopt when the file cannot be read.
  std::optional<uint64_t> LocalHash(const std::string& local_path, const std::string& target,
                                    const std::string& remote_path, int64_t& size,
                                    int64_t& mtime_ns) const;
  // Whether an entry goes with the media files: a negative tag; with several
  // connections every file that is not a page of a text type (the pictures
  // the pages link to, the lines of a resume log with the media flag), so
  // that the pages go first and every other file is shared out.
  bool IsMediaEntry(const TTransferEntry& entry) const;
  // The media lines of list the connections may share (indices; files
  // outside the allowed folders left out with their line); nullopt when they
  // go over one connection.
  std::optional<std::vector<size_t>> ParallelMedia(const TTransferList& list);
  bool SendInParallel(TTransferList& list, const std::vector<size_t>& media);
  // The dry run of UploadList.
  bool PlanList(const TTransferList& list);
  void SaveManifest();
  // ConfirmCertificate, or the question through the user interface.
  bool AcceptCertificate(const std::string& host, const TCertificateInfo& certificate);

  TPasswordHidingLog log_;
  TUserInterface& ui_;
  std::unique_ptr<TEnhFtpClient> ftp_;
  // UploadList/UploadItem
  std::string current_host_;
  // CopyList/CopyItem
  std::string copy_target_;
  std::string copy_media_folder_;
  std::string copy_html_folder_;
  std::string copy_contents_page_;
  std::vector<std::string> reported_hosts_;
  TTransferProgress progress_;
  // Folders the lines of a resumed upload may name (empty: no check).
  std::vector<std::string> resume_folders_;
  // The publish manifest of the running UploadList ("" path: none kept).
  std::string manifest_path_;
  TPublishManifest manifest_;
  bool manifest_dirty_ = false;
  mutable std::mutex manifest_mutex_;
  int unchanged_ = 0;
  // Set while several connections share the media files: Cancel then
  // leaves the stopping to the abort flag.
  std::atomic<bool> parallel_{false};
};

}  // namespace pictavo
