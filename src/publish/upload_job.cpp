/*
 * Publishes a built album, either by copying its files into a local folder or by uploading them to
 * an FTP, FTPS or SFTP host. TransferAlbum merges the panel's settings with the template's host
 * records (MainRecord, ChainRecord) and turns each album file inside the album's own folders into
 * one entry of the Transfer list. That list then goes to CopyList, or to UploadList, which sends
 * pages before media, may spread the media over several connections (SendInParallel) and skips
 * files the publish manifest shows as unchanged. Each entry that is sent gets a leading ";", so
 * the resume log written after a failure holds only what is left, and ResumeMode makes the next
 * StartTransfer read that log. The manifest state is shared with the worker threads and guarded by
 * manifest_mutex_.
 */
#include "publish/upload_job.h"

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <thread>

#include "builder/progress_log.h"
#include "imaging/product_manifest.h"
#include "platform/case_fold.h"
#include "platform/confinement.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text_lines.h"
#include "platform/user_interface.h"
#include "publish/enh_ftp_client.h"
#include "publish/ftp_profiles.h"
#include "publish/ftp_protocol.h"
#include "publish/sftp_session.h"
#include "settings/window_state.h"
#include "template/html_links.h"
#include "template/web_file_type.h"

namespace pictavo {

namespace {

// Folder names of a path, empty names left out.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  // Every empty piece, from a doubled, leading or trailing "/", is dropped, so "/albums//trip/"
  // and "albums/trip" both give ["albums", "trip"], and MediaLinkPrefix can compare folders name
  // by name.
  for (std::string& name : SplitText(folder, '/')) {
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

// "\" is the separator of folder names written on other systems.
std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::string DropLeadingSlash(const std::string& folder) {
  // Only one "/" is removed: "//img" gives "/img", and "" stays "".
  return !folder.empty() && folder[0] == '/' ? folder.substr(1) : folder;
}

// "name:1234": a host with a port.
bool IsHostWithPort(const std::string& text) {
  // The last ":" is the one tested, and the text after it must be digits only: "name:1234" is
  // true, while "name:", ":21" and "name:ab" are false.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(colon) + 1, text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A folder joined to a base with exactly one "/" (an empty name gives the base).
std::string JoinFolder(const std::string& base, const std::string& name) {
  const std::string rest = DropLeadingSlash(name);
  // JoinPath gets the name without its leading "/". With base "/srv/www", the name "/img" gives
  // the join of "/srv/www" and "img", and a name of "/" or "" returns the base unchanged.
  return rest.empty() ? base : JoinPath(base, rest);
}

// An FTP host may carry a scheme and a path ("ftp://host/public_html"): the
// host is cut at the first "/" after the scheme, and the path (with a "/" at
// its end) put in front of both folders. A plain "ftp://" is dropped; the
// secure schemes stay, as they choose the protocol.
void SplitHostPath(TFtpInfoRec& record) {
  const TFtpHostScheme scheme = SplitHostScheme(record.Host);
  // Only a host written with "://" is replaced by the text SplitHostScheme leaves after the
  // scheme; a bare host keeps its own text here.
  if (record.Host.find("://") != std::string::npos) record.Host = scheme.rest;
  const size_t slash = record.Host.find('/');
  std::string path;
  if (slash != std::string::npos) {
    path = Trim(record.Host.substr(slash + 1));
    record.Host.erase(slash);
  }
  // The scheme found above goes back in front of the host once the path is cut off, so later steps
  // still see the protocol.
  record.Host = HostWithScheme(scheme.protocol, record.Host);
  if (path.empty()) return;
  if (path.back() != '/') path += '/';
  record.HtmlDir = path + DropLeadingSlash(Slashes(record.HtmlDir));
  record.ImageDir = path + DropLeadingSlash(Slashes(record.ImageDir));
}

// The file's last-write time given to another file.
void CopyFileTime(const std::string& from, const std::string& to) {
  const auto stat = StatPath(from);
  // A source that cannot be stat'ed leaves the target's times as they are.
  if (!stat) return;
  // utimensat takes the access time first and the modification time second; both get the source's
  // last-write time, nanoseconds included.
  timespec times[2];
  times[0].tv_sec = stat->mtime;
  times[0].tv_nsec = static_cast<long>(stat->mtime_nsec);
  times[1] = times[0];
  ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

// The path on the server of a path from the login folder. The session walks
// its paths from the login folder, but a listing takes its argument from the
// server's current folder; the full path asks the same place either way.
std::string ServerPath(const TEnhFtpClient& ftp, const std::string& path) {
  // Example: login folder "/home/u" with path "/img/a.jpg" gives "/home/u/" + "img/a.jpg". An
  // empty login folder gives "/img/a.jpg".
  const std::string base = ftp.LoginDir().empty() ? "/" : IncludeTrailingSlash(ftp.LoginDir());
  return base + DropLeadingSlash(path);
}

}  // namespace

std::string NotPublishedLine(const std::string& path) {
  // Logged when a file is left out by TransferAlbum, UploadList, ParallelMedia or PlanList, each
  // time with the file's local path.
  return "! Not published: \"" + path + "\" lies outside the album's folders";
}

bool IsLocalTarget(const std::string& host) {
  // The tests run in order. Any "://" means a remote host, and a leading "/" means a local folder.
  // Otherwise only the text before the first "/" is judged: a "host:port" there is remote, and a
  // ".." anywhere in it is local.
  if (host.empty()) return false;
  if (host.find("://") != std::string::npos) return false;
  if (host[0] == '/') return true;
  const std::string first = host.substr(0, host.find('/'));
  if (IsHostWithPort(first)) return false;
  if (first.find("..") != std::string::npos) return true;
  // Fewer than two dots counts as a local folder: "albums" or "site.old" are local, while
  // "ftp.host.net" is remote.
  return std::count(first.begin(), first.end(), '.') < 2;
}

std::string AlbumPagePath(const std::string& output_name, const std::string& output_dir,
                          const std::string& build_album_folder, const std::string& last_page_path,
                          const std::string& albums_folder) {
  std::string path;
  // With no output name the page of the last build is used. Otherwise the name is joined to the
  // output folder, or to the build's album folder when no output folder is set.
  if (output_name.empty()) {
    path = last_page_path;
  } else {
    path = JoinPath(output_dir.empty() ? build_album_folder : output_dir, output_name);
  }
  // An empty path stays empty rather than being resolved to the albums folder itself.
  if (path.empty()) return path;
  return AbsolutePath(path, albums_folder);
}

std::string RemoteAlbumAddress(const std::string& host, const std::string& html_folder,
                               const std::string& main_page, bool lowercase_urls) {
  // A host without a scheme is taken as a web address over http.
  std::string address = host.find("://") != std::string::npos ? host : "http://" + host;
  std::string path;
  const std::string folder = Slashes(html_folder);
  if (!folder.empty()) path = DropLeadingSlash(folder);
  const std::string name = NamePart(main_page);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  if (lowercase_urls) path = LowerAscii(path);
  if (!address.empty() && address.back() == '/') address.pop_back();
  address += '/';
  address += path;
  // Blanks become "_" everywhere in the address, the host part included, to match the names the
  // upload writes.
  std::replace(address.begin(), address.end(), ' ', '_');
  return address;
}

std::string MediaLinkPrefix(const std::string& html_folder, const std::string& media_folder) {
  const std::string html = Slashes(html_folder);
  const std::string media = Slashes(media_folder);
  // With the pages at the server's top folder, the media folder is named as given, including any
  // leading "/".
  if (html.empty() || html == "/") return media;
  const std::vector<std::string> from = FolderNames(html);
  const std::vector<std::string> to = FolderNames(media);
  // Folder names are compared without regard to case. Example: html "/albums/trip", media
  // "/albums/media": one name is shared, so the prefix is "../" + "media/" = "../media/". Equal
  // folders give "".
  size_t common = 0;
  while (common < from.size() && common < to.size() && EqualsNoCase(from[common], to[common])) {
    ++common;
  }
  std::string prefix;
  // One "../" climbs out of each html folder name below the shared part, then each remaining media
  // name is appended with a "/".
  for (size_t i = common; i < from.size(); ++i) prefix += "../";
  for (size_t i = common; i < to.size(); ++i) prefix += to[i] + "/";
  return prefix;
}

std::string RewritePageLinks(const std::string& text, const std::string& page_folder,
                             const std::string& media_folder, const std::string& html_folder,
                             bool lowercase_urls) {
  // An empty page is returned as it is, without a scan.
  if (text.empty()) return text;
  THtmlLinkInfo info;
  // The links are written relative and lower-cased when LowercaseURLs is set. Links to media take
  // the prefix from MediaLinkPrefix, so they lead from the page's remote folder to the remote
  // media folder.
  info.relative = true;
  info.publish = true;
  info.keep_folders = false;
  info.lower_case = lowercase_urls;
  info.template_folder = page_folder;
  info.media_folder = MediaLinkPrefix(html_folder, media_folder);
  return ScanHtmlLinks(text, info, false);
}

std::optional<std::string> NormalizeRemotePath(const std::string& path) {
  // Examples: "a/./b/../c/" gives "a/c/". "/x/../.." gives no result. "/" gives "/", and "" gives
  // "".
  const bool absolute = !path.empty() && path[0] == '/';
  const bool folder = !path.empty() && path.back() == '/';
  std::vector<std::string> names;
  for (const std::string& name : SplitText(path, '/')) {
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (names.empty()) return std::nullopt;  // above the login folder
      names.pop_back();
    } else {
      names.push_back(name);
    }
  }
  // The result keeps the input's leading "/" and its trailing "/", but a trailing "/" is added
  // only when at least one name is left.
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += '/';
    out += names[i];
  }
  if (folder && !names.empty()) out += '/';
  // Blanks become "_" only after the names are joined, as in RemoteAlbumAddress and the rewritten
  // links.
  std::replace(out.begin(), out.end(), ' ', '_');
  return out;
}

TUploadJob::TUploadJob(TProgressLog& log, TUserInterface& ui) : log_(log), ui_(ui) {}

TUploadJob::~TUploadJob() = default;

TEnhFtpClient& TUploadJob::Ftp() {
  // The client is made on first use, with AbortRequested and the job's UI, and its log lines go to
  // the progress log. Every later call returns the same client.
  if (!ftp_) {
    ftp_ = std::make_unique<TEnhFtpClient>(AbortRequested, &ui_);
    ftp_->OnLog = FtpProgressLogSink(log_);
  }
  return *ftp_;
}

void TUploadJob::LockFields(bool lock) {
  // The callback is optional; without it locking does nothing.
  if (OnLockFields) OnLockFields(lock);
}

TTransferResult TUploadJob::StartTransfer(const TUploadTarget* panel, const TUploadSource& source) {
  // The flags are reset before each run, so an abort requested during an earlier run does not stop
  // this one.
  TransferRunning = true;
  AbortRequested = false;
  // In ResumeMode the run resends the lines left from the failed upload instead of rebuilding the
  // list.
  const bool rebuild = !ResumeMode;
  RemoteAlbumUrl.clear();
  TTransferResult result = TransferAlbum(rebuild, panel, source);
  // A successful run leaves rebuild mode on. A failed remote rebuild switches to resume mode and
  // keeps the fields locked, so the panel cannot change settings the saved lines depend on. A
  // failed local copy or a failed resume leaves the mode as it was.
  if (DryRun) {
    // A dry run changes nothing, the button's mode included.
  } else if (result.success) {
    ResumeMode = false;
  } else if (!result.local && rebuild) {
    ResumeMode = true;
    LockFields(true);
  }
  TransferRunning = false;
  return result;
}

bool TUploadJob::Cancel() {
  // When nothing runs, Cancel only leaves resume mode, so the next start builds the list anew.
  if (!TransferRunning) {
    ResumeMode = false;
    return false;
  }
  // The user is asked first; anything but Yes keeps the transfer going.
  if (ui_.Ask(kAbortUploadQuestion, false) != TAnswer::Yes) return false;
  // The send loops test this flag and TransferRunning before each line, so the transfer stops at
  // the next file.
  AbortRequested = true;
  // While several connections run, the abort flag stops each of them (the
  // sessions belong to their threads then).
  if (ftp_ && !parallel_) ftp_->AbortTransfer();
  TransferRunning = false;
  return true;
}

std::string TUploadJob::LocalTransferLine(const std::string& path, const std::string& target,
                                          const std::string& folder, bool media) const {
  // The copy line reads "local path=target folder?flag", e.g. "/a/b.jpg=/srv/site/media?1".
  // CopyItem splits it at the first "=" and the last "?", which is why TransferAlbum refuses local
  // paths holding "=".
  return path + "=" + JoinFolder(target, Slashes(folder)) + "?" + (media ? "1" : "0");
}

void TUploadJob::ReportUnusedHost(const std::string& host, const std::string& used) {
  // Each host is reported at most once per transfer; the list is emptied in TransferAlbum, and
  // hosts are compared without regard to case.
  for (const std::string& h : reported_hosts_) {
    if (EqualsNoCase(h, host)) return;
  }
  reported_hosts_.push_back(host);
  log_.LogLine("! The template's upload host \"" + host + "\" is not used: it differs from \"" +
               used + "\"");
}

void TUploadJob::TemplateLogin(TFtpInfoRec& record, const std::string& panel_password) const {
  if (StoredLoginFor) {
    // A login stored for the template's host replaces the user ID and password written in the
    // template.
    if (const std::optional<TLogin> login = StoredLoginFor(Trim(record.Host))) {
      record.UserId = login->user_id;
      record.Password = login->password;
      return;
    }
  }
  // The template's own login; a password the user gave for the panel's host
  // that found its way into the record is not sent to this host.
  if (!panel_password.empty() && record.Password == panel_password) record.Password.clear();
}

TFtpInfoRec TUploadJob::MainRecord(const TUploadTarget* panel, const TFtpInfos& infos) {
  // Only the first template record shapes the main settings. The later records are chain records,
  // taken per file in TransferAlbum.
  const TFtpInfoRec first = infos.empty() ? TFtpInfoRec{} : infos[0].Info;
  const std::string panel_host = panel != nullptr ? Trim(panel->host) : std::string();
  if (!panel_host.empty()) {
    // The panel's host, user id and password win; the template may fill the
    // folders the panel leaves empty.
    TFtpInfoRec record;
    record.Host = panel_host;
    record.UserId = panel->user_id;
    record.Password = panel->password;
    record.PassiveMode = panel->passive;
    // Folders the panel leaves empty come from the template record.
    record.HtmlDir = panel->html_folder.empty() ? first.HtmlDir : panel->html_folder;
    record.ImageDir = panel->media_folder.empty() ? first.ImageDir : panel->media_folder;
    const std::string template_host = Trim(first.Host);
    // A template host other than the panel's is logged and ignored; the record keeps the panel's
    // login.
    if (!template_host.empty() && !EqualsNoCase(template_host, panel_host)) {
      ReportUnusedHost(template_host, panel_host);
    }
    return record;
  }
  // No host on the panel: the template's host only when template hosts are
  // allowed, with the login stored for it or the template's own.
  TFtpInfoRec record = first;
  // A panel without a host still supplies passive mode and any folder the template leaves empty.
  if (panel != nullptr) {
    record.PassiveMode = panel->passive;
    if (record.HtmlDir.empty()) record.HtmlDir = panel->html_folder;
    if (record.ImageDir.empty()) record.ImageDir = panel->media_folder;
  }
  // An empty host goes back as it is; TransferAlbum then reports that there is nothing to publish
  // to.
  if (Trim(record.Host).empty()) return record;
  // A template never chooses a local folder to copy into: that would let it
  // write anywhere the user may.
  if (!AllowTemplateHosts || IsLocalTarget(Trim(record.Host))) {
    // The host is cleared, so TransferAlbum stops with its "no host" error instead of uploading.
    log_.LogLine("! The template's upload host \"" + Trim(record.Host) +
                 "\" is not used: name the host to upload to");
    record.Host.clear();
    return record;
  }
  TemplateLogin(record, panel != nullptr ? panel->password : std::string());
  return record;
}

TFtpInfoRec TUploadJob::ChainRecord(const TFtpInfoRec& chain, const TFtpInfoRec& main,
                                    const std::string& panel_password) {
  // A chain record starts as the main record, so login and host carry over. Only the folders the
  // chain record names replace the main ones.
  TFtpInfoRec record = main;
  if (!chain.HtmlDir.empty()) record.HtmlDir = chain.HtmlDir;
  if (!chain.ImageDir.empty()) record.ImageDir = chain.ImageDir;
  const std::string host = Trim(chain.Host);
  // A chain record with no host, or with the main host, only switches folders.
  if (host.empty() || EqualsNoCase(host, Trim(main.Host))) return record;
  // A host of its own is refused when template hosts are off or when either side is a local
  // folder. The record then keeps the main host and login, and only the folders change.
  if (!AllowTemplateHosts || IsLocalTarget(host) || IsLocalTarget(Trim(main.Host))) {
    ReportUnusedHost(host, Trim(main.Host));
    return record;
  }
  // Once accepted, the whole chain record is used, passive mode included, with the login stored
  // for its host, or its own login without the panel's password.
  record = chain;
  TemplateLogin(record, panel_password);
  return record;
}

TTransferResult TUploadJob::TransferAlbum(bool rebuild, const TUploadTarget* panel,
                                          const TUploadSource& source) {
  TTransferResult result;
  // A null list of template records reads as no records.
  static const TFtpInfos kNoInfos;
  const TFtpInfos& infos = source.ftp_infos != nullptr ? *source.ftp_infos : kNoInfos;
  // Reported hosts and resume folders belong to one run and start empty each time.
  reported_hosts_.clear();
  resume_folders_.clear();
  const std::string panel_password = panel != nullptr ? panel->password : std::string();

  // The resume branch resends the Transfer list left from the failed run. Lines already sent carry
  // ";" and are skipped. result.local stays false here.
  if (!rebuild) {
    // "Resume": the lines of the failed FTP transfer, as they were made.
    const std::string log_path =
        source.album_page_path.empty() ? std::string() : ResumeLogPath(source.album_page_path);
    // Only a successful upload is followed by ForgetDir on the client.
    result.success = UploadList(Transfer, log_path);
    if (result.success) Ftp().ForgetDir();
    return result;
  }

  // The settings in force for the main album.
  const TFtpInfoRec main = MainRecord(panel, infos);
  TFtpInfoRec record = main;
  record.Host = Trim(record.Host);
  log_.AddPassword(record.Password);
  // Whether the album is copied or uploaded depends on the trimmed main host alone; the chain
  // records cannot change it.
  result.local = IsLocalTarget(record.Host);
  if (!result.local) {
    // A non-empty reason means the host cannot be used. The run ends with success false, before
    // any line is built.
    if (const std::string why = UnsupportedUploadHostReason(record.Host); !why.empty()) {
      log_.LogSeparator();
      log_.LogLine("Error: \"" + record.Host + "\": " + why);
      return result;
    }
    // Only remote hosts are split at "/", so a local folder path stays whole.
    SplitHostPath(record);
  }
  // MainRecord clears a template host it refuses, and that case ends here.
  if (record.Host.empty()) {
    log_.LogSeparator();
    log_.LogLine("Error: no host or folder to publish the album to");
    return result;
  }

  // A local host is resolved against the folder of the album's page. For example, "../site" points
  // beside the album folder.
  const std::string target =
      result.local ? AbsolutePath(record.Host, FolderPart(source.album_page_path)) : "";
  if (result.local) {
    for (const std::string* folder : {&record.HtmlDir, &record.ImageDir}) {
      // Adding "./" makes a folder like "/media" count as below the target, so a leading "/"
      // cannot name a place outside it. A folder that climbs out, like "../x", stops the run.
      if (!ConfinedPath(target, "./" + DropLeadingSlash(Slashes(*folder)))) {
        log_.LogSeparator();
        log_.LogLine("Error: the folder \"" + *folder + "\" lies outside the target folder \"" +
                     target + "\"");
        return result;
      }
    }
  }

  // The album's own folders: nothing else is published.
  std::vector<std::string> own = source.own_folders;
  // Without named folders, the folder of the album's page is the only one whose files are
  // published.
  if (own.empty() && !source.album_page_path.empty()) {
    own.push_back(ExcludeTrailingSlash(FolderPart(source.album_page_path)));
  }

  // The transfer lines of the build's files.
  {
    // The list is rebuilt from scratch, dropping any lines from an earlier run.
    Transfer.clear();
    // Destination k (its sign aside) selects template record k-1, i.e. infos[k-2]. Destinations 1
    // and 2 both mean the main settings, and without template records no record is switched to.
    size_t current = infos.empty() ? 1 : 2;
    if (source.album_files != nullptr) {
      for (const TAlbumFile& file : *source.album_files) {
        // A negative destination marks a media file; the absolute value is the record number.
        const size_t k = static_cast<size_t>(std::abs(file.destination));
        // Records only switch upward: once destination 3 is reached, a later file marked 2 keeps
        // record 3's settings. A number beyond the template records keeps the current record.
        if (k > current && k - 1 <= infos.size()) {
          current = k;
          record = ChainRecord(infos[k - 2].Info, main, panel_password);
          record.Host = Trim(record.Host);
          // Chain hosts are checked and split only for an upload. A local copy keeps its single
          // target, and only the folders may change.
          if (!result.local && !IsLocalTarget(record.Host)) {
            if (const std::string why = UnsupportedUploadHostReason(record.Host); !why.empty()) {
              log_.LogSeparator();
              log_.LogLine("Error: \"" + record.Host + "\": " + why);
              return result;
            }
            SplitHostPath(record);
          }
          log_.AddPassword(record.Password);
        }
        // Files outside the album's own folders are logged and left out, and the run goes on.
        if (!IsInsideAnyFolder(file.path, own)) {
          log_.LogLine(NotPublishedLine(file.path));
          continue;
        }
        const bool media = file.destination < 0;
        // "=" ends the local path in both kinds of transfer line, so such a path could not be read
        // back.
        if (file.path.find('=') != std::string::npos) {
          log_.LogSeparator();
          log_.LogLine("Error: the file name \"" + file.path +
                       "\" holds \"=\" and cannot be transferred");
          return result;
        }
        if (result.local) {
          // A local copy goes to one target; a template's record may change
          // only the folders below it.
          const std::string& folder = media ? record.ImageDir : record.HtmlDir;
          // The folders are checked again per file, since a chain record may name folders of its
          // own.
          if (!ConfinedPath(target, "./" + DropLeadingSlash(Slashes(folder)))) {
            log_.LogSeparator();
            log_.LogLine("Error: the folder \"" + folder + "\" lies outside the target folder \"" +
                         target + "\"");
            return result;
          }
          Transfer.push_back(
              {LocalTransferLine(file.path, target, folder, media), file.destination});
          continue;
        }
        TFtpTransferLine line;
        line.local_path = file.path;
        line.host = record.Host;
        line.user_id = record.UserId;
        // The password is written scrambled, since the line may be saved in the resume log.
        line.scrambled_password = ScramblePassword(record.Password);
        line.media = media;
        line.html_folder = record.HtmlDir;
        line.media_folder = record.ImageDir;
        line.passive = record.PassiveMode;
        // Formatting fails, as the message says, when a field holds ";", so no line is added and
        // the run stops.
        const std::optional<std::string> text = FormatFtpTransferLine(line);
        if (!text) {
          log_.LogSeparator();
          log_.LogLine("Error: the host, user ID or a folder of \"" + file.path +
                       "\" holds \";\" and cannot be written into a transfer line");
          return result;
        }
        Transfer.push_back({*text, file.destination});
        // The contents page, compared without regard to case, gives the album's web address. Only
        // a page from the pages pass qualifies, and a later chain record's page would overwrite
        // it.
        if (!media && EqualsNoCase(file.path, source.contents_page)) {
          // The web address of an FTPS host is its plain http:// address;
          // that of an SFTP host its host name alone (neither the login
          // name nor the SSH port belongs to the web address).
          const TFtpHostScheme scheme = SplitHostScheme(record.Host);
          std::string web_host = UsesTls(scheme.protocol) ? scheme.rest : record.Host;
          if (scheme.protocol == TFtpProtocol::Sftp) {
            const std::optional<TSftpAddress> address = ParseSftpAddress(scheme.rest);
            web_host = address ? address->host : scheme.rest;
          }
          RemoteAlbumUrl =
              RemoteAlbumAddress(web_host, record.HtmlDir, source.contents_page, LowercaseURLs);
          // UrlToCheck is set only when an address was built.
          UrlToCheck = !RemoteAlbumUrl.empty();
        }
      }
    }
  }

  // A local dry run only lists the local paths, taken before the "=" of each copy line. A remote
  // dry run is planned in UploadList instead.
  if (result.local && DryRun) {
    // Nothing is copied: the lines say what would be.
    LastPlan = {};
    log_.LogSeparator();
    for (const TTransferEntry& entry : Transfer) {
      const std::string local = entry.text.substr(0, entry.text.find('='));
      LastPlan.to_send.push_back(local);
      log_.LogLine("Would copy \"" + local + "\"");
    }
    result.success = true;
    return result;
  }
  if (result.local) {
    // The contents page is known to CopyItem only while CopyList runs, so CopiedContentsPage names
    // the copied file.
    copy_contents_page_ = source.contents_page;
    CopiedContentsPage.clear();
    result.success = CopyList(Transfer, target, record.ImageDir, record.HtmlDir);
    copy_contents_page_.clear();
  } else {
    // Without an album page there is no place for a resume log.
    const std::string log_path =
        source.album_page_path.empty() ? std::string() : ResumeLogPath(source.album_page_path);
    // A failed upload writes the remaining lines to this log path, and a later ResumeUpload or
    // resumed StartTransfer picks them up from there.
    result.success = UploadList(Transfer, log_path);
    if (result.success) Ftp().ForgetDir();
  }
  return result;
}

namespace {

// The local file of a transfer line (before its first "=") and its size.
int64_t LineFileSize(const std::string& line) {
  // A sent line starts with ";", so the path is taken from after it, up to the first "=". For
  // example, ";/a/b.jpg=..." gives "/a/b.jpg".
  const std::string local = line.substr(line[0] == ';' ? 1 : 0, line.find('=') - (line[0] == ';'));
  std::error_code ec;
  const auto size = std::filesystem::file_size(local, ec);
  // A file that cannot be measured counts as 0 bytes and does not stop the transfer.
  return ec ? 0 : static_cast<int64_t>(size);
}

}  // namespace

void TUploadJob::StartProgress(const TTransferList& list) {
  // Only lines not yet sent are counted, so after a resume the totals cover what is left.
  progress_ = {};
  for (const TTransferEntry& entry : list) {
    // Empty lines and lines marked with ";" are skipped, the same way the send loops skip them.
    if (entry.text.empty() || entry.text[0] == ';') continue;
    ++progress_.files_total;
    progress_.bytes_total += LineFileSize(entry.text);
  }
  if (OnProgress) OnProgress(progress_);
}

void TUploadJob::Advance(const std::string& line) {
  // Called only after a line was sent or copied; the bytes come from the local file again.
  ++progress_.files_done;
  progress_.bytes_done += LineFileSize(line);
  if (OnProgress) OnProgress(progress_);
}

bool TUploadJob::UploadList(TTransferList& list, const std::string& log_path) {
  // No connection is open at the start, so the first line always opens its host.
  current_host_.clear();
  LastPlan = {};
  unchanged_ = 0;
  {
    std::lock_guard lock(manifest_mutex_);
    const std::string path = log_path.empty() ? std::string() : PublishManifestPath(log_path);
    // The manifest is used only next to a resume log. It is used when changed-only sending or a
    // dry run needs it, or when a manifest file already exists, so an existing one keeps being
    // updated.
    manifest_path_ = !path.empty() && (OnlyChanged || DryRun || FileExists(path)) ? path : "";
    manifest_ = manifest_path_.empty() ? TPublishManifest{} : TPublishManifest::Load(path);
    manifest_dirty_ = false;
  }
  // A dry run only plans: it opens no connection, locks no fields and leaves the list unmarked.
  if (DryRun) return PlanList(list);
  TEnhFtpClient& ftp = Ftp();
  LockFields(true);
  log_.LogSeparator();
  StartProgress(list);

  bool ok = true;
  // Pass 0 sends pages and pass 1 sends media, so pages are sent before the files they link to. A
  // failed pass ends the loop.
  for (int pass = 0; pass < 2 && ok; ++pass) {
    // Several connections are used only for the media pass, and only when ParallelMedia finds them
    // usable. Otherwise the media go one by one below.
    if (pass == 1 && Connections > 1) {
      if (const std::optional<std::vector<size_t>> media = ParallelMedia(list)) {
        ok = SendInParallel(list, *media);
        continue;
      }
    }
    for (TTransferEntry& entry : list) {
      // IsMediaEntry decides the pass, so a picture listed with the pages may also go with the
      // media when several connections are set.
      if ((pass == 0) == IsMediaEntry(entry)) continue;
      // TransferRunning is cleared by Cancel; either flag ends the transfer before the next line.
      if (!TransferRunning || AbortRequested) {
        ok = false;
        break;
      }
      // Events are handled between files, so the user can press Cancel while the upload runs.
      ui_.ProcessEvents();
      if (entry.text.empty() || entry.text[0] == ';') continue;
      // During a resume, only lines whose local file lies in the allowed folders are sent.
      if (!resume_folders_.empty()) {
        const std::string local = entry.text.substr(0, entry.text.find('='));
        if (!IsInsideAnyFolder(local, resume_folders_)) {
          log_.LogLine(NotPublishedLine(local));
          continue;
        }
      }
      // UploadItem may run the event loop long enough for Cancel to clear TransferRunning, so that
      // is tested again here.
      if (!UploadItem(entry.text) || !TransferRunning) {
        TransferRunning = false;
        ok = false;
        break;
      }
      Advance(entry.text);
      // The ";" marks the line as done. WriteResumeLog and StartProgress then pass over it.
      entry.text.insert(0, ";");
    }
  }
  // The host stays open across lines with the same host and is closed once at the end.
  if (!current_host_.empty()) ftp.CloseHost();
  current_host_.clear();
  // Files skipped as unchanged are counted by ApplyOutcome and reported once.
  if (unchanged_ > 0) {
    log_.LogLine(std::to_string(unchanged_) +
                 (unchanged_ == 1 ? " unchanged file was" : " unchanged files were") +
                 " not sent again");
  }
  // The manifest is saved even after a failure, so files sent before it are not sent again.
  SaveManifest();
  LockFields(false);

  if (ok) {
    // After full success the resume log is deleted, so the next run builds the list again.
    if (!log_path.empty() && FileExists(log_path)) DeleteFile(log_path);
    return true;
  }
  // Without a log path there is nowhere to keep the remaining lines.
  if (log_path.empty()) return false;
  try {
    // A resume log that cannot be written is only logged; the transfer still counts as failed.
    WriteResumeLog(log_path, list);
  } catch (const std::exception& e) {
    log_.LogLine("! The FTP script \"" + log_path + "\" cannot be written: " + e.what());
  }
  return false;
}

void TUploadJob::SaveManifest() {
  std::lock_guard lock(manifest_mutex_);
  // Nothing is written without a manifest path or without new records.
  if (manifest_path_.empty() || !manifest_dirty_) return;
  try {
    manifest_.Save(manifest_path_);
    // The dirty flag is cleared only after a successful write, so a failed save is tried again at
    // the next call.
    manifest_dirty_ = false;
  } catch (const std::exception& e) {
    log_.LogLine("! The publish manifest \"" + manifest_path_ +
                 "\" cannot be written: " + e.what());
  }
}

void TUploadJob::ApplyOutcome(const TItemOutcome& outcome) {
  // The unchanged counter is touched only on the calling thread; SendInParallel applies workers'
  // outcomes on its own thread.
  if (outcome.unchanged) ++unchanged_;
  if (!outcome.record) return;
  std::lock_guard lock(manifest_mutex_);
  // Outcomes arriving without a manifest in use are not kept.
  if (manifest_path_.empty()) return;
  manifest_.Record(*outcome.record);
  manifest_dirty_ = true;
}

bool TUploadJob::UploadItem(const std::string& text) {
  // The serial path shares current_host_ with UploadList and may switch hosts; worker is false.
  const TItemOutcome outcome = SendItem(Ftp(), current_host_, text, false);
  ApplyOutcome(outcome);
  return outcome.ok;
}

bool TUploadJob::RemotePaths(const TFtpTransferLine& line, std::string& path, std::string& media,
                             std::string& html, std::string& written) const {
  const std::string html_folder = Slashes(Trim(line.html_folder));
  const std::string media_folder = Slashes(Trim(line.media_folder));
  // Pages go under the html folder and all media under the media folder, by the file's name alone.
  written = line.media ? media_folder : html_folder;
  if (!written.empty() && written.back() != '/') written += '/';
  written += NamePart(line.local_path);
  // Lower-casing covers the folder as well as the name. Example: media folder "\Media" and file
  // "Pic 1.JPG" give "/media/pic 1.jpg", normalized to "/media/pic_1.jpg". The media and html
  // folders returned below keep their case.
  if (LowercaseURLs) written = LowerAscii(written);
  const std::optional<std::string> remote_path = NormalizeRemotePath(written);
  const std::optional<std::string> remote_media = NormalizeRemotePath(media_folder);
  const std::optional<std::string> remote_html = NormalizeRemotePath(html_folder);
  // If any of the three paths climbs above the login folder, all outputs but written stay as they
  // were; written keeps the unnormalized path for error messages.
  if (!remote_path || !remote_media || !remote_html) return false;
  path = *remote_path;
  media = *remote_media;
  html = *remote_html;
  return true;
}

bool TUploadJob::OpenLineHost(TEnhFtpClient& ftp, std::string& current_host,
                              const TFtpTransferLine& line, const std::string& password) {
  // A line for the open host needs no new connection.
  if (line.host == current_host) return true;
  if (!current_host.empty()) ftp.CloseHost();
  // The new host is recorded before the open, so the caller sees it whether or not the open
  // succeeds.
  current_host = line.host;
  const std::string host = line.host;
  // The fingerprint, key file and known-hosts file are looked up per host, through optional
  // callbacks.
  ftp.TrustedFingerprint = FingerprintFor ? FingerprintFor(host) : std::string();
  ftp.KeyFile = KeyFileFor ? KeyFileFor(host) : std::string();
  ftp.KnownHostsFile = KnownHostsFile;
  // The host is captured by value, so a certificate question names the host it was opened for.
  ftp.OnUntrustedCertificate = [this, host](const TCertificateInfo& certificate) {
    return AcceptCertificate(host, certificate);
  };
  return ftp.OpenHost(line.host, line.user_id, line.passive, password);
}

TUploadJob::TItemOutcome TUploadJob::SendItem(TEnhFtpClient& ftp, std::string& current_host,
                                              const std::string& text, bool worker) {
  TItemOutcome outcome;
  // A line that does not parse fails, and only its local part appears in the error.
  const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(text);
  if (!line) {
    ftp.ReportError("Not a transfer line: " + text.substr(0, text.find('=')));
    return outcome;
  }
  const std::string password = UnscramblePassword(line->scrambled_password);
  // Workers leave the shared log alone; SendInParallel hands the password to the log once, on its
  // own thread.
  if (!worker) log_.AddPassword(password);
  std::string remote_path, remote_media, remote_html, remote;
  // Paths are worked out before the host is opened but judged after it, so the error goes through
  // an open connection.
  const bool paths = RemotePaths(*line, remote_path, remote_media, remote_html, remote);

  if (line->host != current_host) {
    // A worker's connection was opened for a single host in SendInParallel and cannot switch
    // hosts.
    if (worker) {
      ftp.ReportError("The connection serves another host than \"" + line->host + "\"");
      return outcome;
    }
    if (!OpenLineHost(ftp, current_host, *line, password)) return outcome;
  }
  if (!paths) {
    ftp.ReportError("The remote path \"" + remote + "\" lies above the login folder");
    return outcome;
  }
  // Workers ignore TransferRunning; they stop through the abort flag and the stop flag of
  // SendInParallel.
  const bool running = worker || TransferRunning;
  ftp.ContinueCutFiles = ContinueCutFiles;

  // The manifest's view of the file: what would be sent, and whether the
  // server has it already.
  const bool manifest = [this] {
    // Whether a manifest is in use is read once, under the lock, since workers call this too.
    std::lock_guard lock(manifest_mutex_);
    return !manifest_path_.empty();
  }();
  // Manifest records are keyed by this target together with the remote path.
  const std::string target = PublishTarget(line->host, line->user_id);
  // A file counts as unchanged only with OnlyChanged set and a manifest entry for the same target,
  // path, size and hash.
  const auto unchanged = [&](int64_t size, uint64_t hash) {
    std::lock_guard lock(manifest_mutex_);
    return OnlyChanged && manifest_.Unchanged(target, remote_path, size, hash);
  };
  // Filled by LocalHash for files sent as they are; pages keep 0, since their sent text is not the
  // local file.
  int64_t mtime_ns = 0;
  // The record is only prepared here. ApplyOutcome stores it, on the thread that called SendItem
  // or on the coordinating thread for workers.
  const auto record = [&](int64_t size, uint64_t hash, bool complete) {
    if (manifest) {
      outcome.record =
          TPublishedFile{target, remote_path, line->local_path, size, hash, complete, mtime_ns};
    }
  };

  // Web page types outside the media folder are rewritten and sent as text; every other file is
  // sent as it is.
  const bool text_type = IsWebFileType(FileExt(line->local_path));
  if (!line->media && text_type) {
    const std::optional<std::string> page = TryReadFileBytes(line->local_path);
    if (!page) {
      ftp.ReportError("Cannot read \"" + line->local_path + "\"");
      return outcome;
    }
    // Size and hash are taken from the rewritten page, so a change of folders or of case changes
    // the hash even when the local page is the same.
    const std::string rewritten = RewritePageLinks(*page, FolderPart(line->local_path),
                                                   remote_media, remote_html, LowercaseURLs);
    // A serial upload cancelled while the page was read or rewritten sends nothing.
    if (!(worker || TransferRunning)) return outcome;
    const int64_t size = static_cast<int64_t>(rewritten.size());
    const uint64_t hash = manifest ? HashBytes(rewritten) : 0;
    if (manifest && unchanged(size, hash)) {
      outcome.ok = outcome.unchanged = true;
      return outcome;
    }
    // complete follows the outcome, so a failed send is recorded as cut.
    outcome.ok = ftp.PutText(rewritten, remote_path);
    record(size, hash, outcome.ok);
    return outcome;
  }
  // A serial upload cancelled by now sends nothing, and the outcome stays failed.
  if (!running) return outcome;
  int64_t size = 0;
  std::optional<uint64_t> hash;
  bool continue_cut = false;
  if (manifest) {
    // A file that is not a regular file gets no hash. It is then sent without the unchanged test
    // and leaves no record.
    hash = LocalHash(line->local_path, target, remote_path, size, mtime_ns);
    if (hash && unchanged(size, *hash)) {
      outcome.ok = outcome.unchanged = true;
      return outcome;
    }
    std::lock_guard lock(manifest_mutex_);
    const TPublishedFile* known = manifest_.Find(target, remote_path);
    // A cut send is continued only when the manifest holds an incomplete send of this very size
    // and hash. Any other case starts the file again.
    continue_cut =
        hash && known != nullptr && !known->complete && known->size == size && known->hash == *hash;
  }
  // With UploadNewOnly, a file already on the server counts as sent and leaves no manifest record.
  if (UploadNewOnly && ftp.FileExists(ServerPath(ftp, remote_path))) {
    outcome.ok = true;
    return outcome;
  }
  outcome.ok = ftp.PutFile(line->local_path, remote_path, !text_type, continue_cut);
  // Without a hash, which is always the case without a manifest, nothing is recorded.
  if (hash) record(size, *hash, outcome.ok);
  return outcome;
}

std::optional<uint64_t> TUploadJob::LocalHash(const std::string& local_path,
                                              const std::string& target,
                                              const std::string& remote_path, int64_t& size,
                                              int64_t& mtime_ns) const {
  const std::optional<TFileStat> stat = StatPath(local_path);
  // Directories and missing files have no hash.
  if (!stat || !stat->is_regular) return std::nullopt;
  size = stat->size;
  // The time in nanoseconds: a last-write time of 12 s and 500 ns gives 12000000500.
  mtime_ns = static_cast<int64_t>(stat->mtime) * 1000000000 + stat->mtime_nsec;
  {
    std::lock_guard lock(manifest_mutex_);
    // The stored hash is reused only for the same local file with the same size and a non-zero
    // time that matches. Otherwise the file is read and hashed again.
    const TPublishedFile* known = manifest_.Find(target, remote_path);
    if (known != nullptr && known->local_path == local_path && known->size == size &&
        known->local_mtime_ns == mtime_ns && mtime_ns != 0) {
      return known->hash;
    }
  }
  return HashFile(local_path);
}

bool TUploadJob::IsMediaEntry(const TTransferEntry& entry) const {
  // Negative tags are always media. With one connection, only the tag decides.
  if (entry.tag < 0 || Connections <= 1) return entry.tag < 0;
  const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text);
  // With several connections, a file of a non-page type from the pages list also goes with the
  // media, so it can share their connections. A line that does not parse stays in the pages pass.
  return line && (line->media || !IsWebFileType(FileExt(line->local_path)));
}

std::optional<std::vector<size_t>> TUploadJob::ParallelMedia(const TTransferList& list) {
  // Entries are indexes into the list, in list order.
  std::vector<size_t> media;
  std::optional<TFtpTransferLine> first;
  for (size_t i = 0; i < list.size(); ++i) {
    const TTransferEntry& entry = list[i];
    if (!IsMediaEntry(entry) || entry.text.empty() || entry.text[0] == ';') continue;
    const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text);
    // One unreadable media line sends every media line down the serial path.
    if (!line) return std::nullopt;
    // All media lines must share host, user ID, password and passive mode, since every extra
    // connection logs in with the first line's values.
    if (!first) {
      first = line;
    } else if (line->host != first->host || line->user_id != first->user_id ||
               line->scrambled_password != first->scrambled_password ||
               line->passive != first->passive) {
      return std::nullopt;
    }
    media.push_back(i);
  }
  // One file gives no gain from more connections and goes the serial way.
  if (media.size() < 2) return std::nullopt;
  // Only now, as the lines go this way: files outside the allowed folders
  // are left out with their line.
  if (!resume_folders_.empty()) {
    // Lines left out here are logged once and never marked, so they stay in the list for the
    // resume log.
    std::vector<size_t> inside;
    for (size_t i : media) {
      const std::string local = list[i].text.substr(0, list[i].text.find('='));
      if (IsInsideAnyFolder(local, resume_folders_)) {
        inside.push_back(i);
      } else {
        log_.LogLine(NotPublishedLine(local));
      }
    }
    media = std::move(inside);
  }
  // An empty result after filtering is returned as is; SendInParallel then finds nothing to send
  // and succeeds.
  return media;
}

bool TUploadJob::SendInParallel(TTransferList& list, const std::vector<size_t>& media) {
  // A cancel or abort before the start ends the media pass as failed.
  if (!TransferRunning || AbortRequested) {
    TransferRunning = false;
    return false;
  }
  if (media.empty()) return true;
  TEnhFtpClient& main = Ftp();
  // ParallelMedia parsed each of these lines, and the list holds at least one index here.
  const std::optional<TFtpTransferLine> first = ParseFtpTransferLine(list[media[0]].text);
  const std::string password = UnscramblePassword(first->scrambled_password);
  log_.AddPassword(password);
  const auto fail = [this] {
    TransferRunning = false;
    return false;
  };
  // The main connection serves the first worker as well, so it is opened, or kept open, for the
  // media host.
  if (!OpenLineHost(main, current_host_, *first, password)) return fail();

  // The folders first: two connections making the same folder at once would
  // fail one of them.
  // Files the manifest shows on the server as they are now (same size and
  // time as when they were sent) need no connection: only as many further
  // connections are opened as there are other files.
  const bool manifest = [this] {
    // The count of unchanged files matters only when changed-only sending has a manifest.
    std::lock_guard lock(manifest_mutex_);
    return OnlyChanged && !manifest_path_.empty();
  }();
  // This test mirrors LocalHash's reuse of a stored hash without reading any file. It only sizes
  // the number of connections, and SendItem decides again for each file.
  const auto known_unchanged = [&](const TFtpTransferLine& line, const std::string& path) {
    if (!manifest) return false;
    const std::optional<TFileStat> stat = StatPath(line.local_path);
    if (!stat || !stat->is_regular) return false;
    const int64_t mtime_ns = static_cast<int64_t>(stat->mtime) * 1000000000 + stat->mtime_nsec;
    const std::string target = PublishTarget(line.host, line.user_id);
    std::lock_guard lock(manifest_mutex_);
    const TPublishedFile* known = manifest_.Find(target, path);
    return known != nullptr && known->local_path == line.local_path && mtime_ns != 0 &&
           known->local_mtime_ns == mtime_ns &&
           manifest_.Unchanged(target, path, stat->size, known->hash);
  };
  size_t to_send = 0;
  std::vector<std::string> texts;
  std::vector<std::string> folders;
  for (size_t i : media) {
    texts.push_back(list[i].text);
    const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(list[i].text);
    std::string path, media_folder, html, written;
    if (!RemotePaths(*line, path, media_folder, html, written)) {
      main.ReportError("The remote path \"" + written + "\" lies above the login folder");
      return fail();
    }
    // to_send counts the files that may need a connection.
    if (!known_unchanged(*line, path)) ++to_send;
    // The folder is the remote path before its last "/". A path without "/" gives "", the login
    // folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    // Each folder is made once, on the main connection, before any file is sent.
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
      // One folder that cannot be made ends the whole media pass.
      if (!main.ChangeDir(folder, true, false)) return fail();
    }
  }

  // The further connections, opened here so that any question about the
  // host's certificate is asked on this thread.
  const int wanted = static_cast<int>(std::min<size_t>(
      static_cast<size_t>(std::clamp(Connections, kMinUploadConnections, kMaxUploadConnections)),
      std::max<size_t>(to_send, 1)));
  // wanted is the clamped setting, but never more than the files to send. For example, four
  // connections with two files to send give two, and nothing to send gives one, the main
  // connection alone.
  std::vector<std::unique_ptr<TEnhFtpClient>> extra;
  const std::string host = first->host;
  // Connection 1 is the main one, so counting starts at the second. An abort or cancel stops
  // further opening.
  for (int n = 1; n < wanted && TransferRunning && !AbortRequested; ++n) {
    auto connection = std::make_unique<TEnhFtpClient>(AbortRequested, &ui_);
    connection->OnLog = FtpProgressLogSink(log_);
    connection->Timeouts = main.Timeouts;
    connection->MaxAttempts = main.MaxAttempts;
    connection->KeyFile = main.KeyFile;
    connection->KnownHostsFile = main.KnownHostsFile;
    // Each extra connection checks the host against the fingerprint the main connection accepted.
    connection->TrustedFingerprint = main.AcceptedFingerprint();
    connection->OnUntrustedCertificate = [this, host](const TCertificateInfo& certificate) {
      return AcceptCertificate(host, certificate);
    };
    // A connection that cannot be opened ends the opening, and the media go over the connections
    // opened so far.
    if (!connection->OpenHost(first->host, first->user_id, first->passive, password)) {
      log_.LogLine("! Connection " + std::to_string(n + 1) +
                   " could not be opened; the media files go over " + std::to_string(n) +
                   (n == 1 ? " connection" : " connections"));
      connection->CloseHost();
      break;
    }
    // A reconnect takes the same certificate only.
    connection->TrustedFingerprint = connection->AcceptedFingerprint();
    // Without a question handler, a reconnect is accepted only with the fingerprint stored above.
    connection->OnUntrustedCertificate = nullptr;
    extra.push_back(std::move(connection));
  }
  // connections[0] is the main client; each worker owns one connection.
  std::vector<TEnhFtpClient*> connections = {&main};
  for (const auto& connection : extra) connections.push_back(connection.get());

  // The workers: each takes the next file, sends it over its connection and
  // hands the outcome and its log lines back to this thread.
  using TLines = std::vector<std::pair<std::string, bool>>;
  // A finished file: its index into texts and media, its outcome, and the log lines its connection
  // wrote meanwhile.
  struct TDone {
    size_t index;
    TItemOutcome outcome;
    TLines lines;
  };
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<TDone> done;
  // next is the index of the next file to hand out; every worker takes it under mutex.
  size_t next = 0;
  // Set when a file fails or the user cancels; workers take no further file after it, while files
  // already started run to their end.
  bool stop = false;
  // The number of workers still running; the coordinating loop ends at 0.
  size_t running = connections.size();
  // Each connection logs into its own buffer, which only its own thread fills until the join.
  std::vector<TLines> buffers(connections.size());
  // The UI of each connection, kept so it can be given back after the join.
  std::vector<TUserInterface*> old_ui;
  const TEnhFtpClient::TLogEvent main_log = main.OnLog;
  // No question from another thread: a reconnect takes the accepted
  // certificate only.
  const auto main_question = main.OnUntrustedCertificate;
  // Only the coordinating thread may ask the user, so the main connection asks nothing while
  // workers use it.
  main.OnUntrustedCertificate = nullptr;
  for (size_t n = 0; n < connections.size(); ++n) {
    // Without a UI, a connection cannot show dialogs from a worker thread.
    old_ui.push_back(connections[n]->ExchangeUserInterface(nullptr));
    // Lines go to the buffer for connection n and are handed over with each finished file.
    connections[n]->OnLog = [&buffers, n](const std::string& text, bool sent) {
      buffers[n].emplace_back(text, sent);
    };
  }
  // While parallel_ is set, Cancel sets only the abort flag and leaves the main session to its
  // worker.
  parallel_ = true;
  std::vector<std::thread> threads;
  for (size_t n = 0; n < connections.size(); ++n) {
    threads.emplace_back([&, n] {
      // The worker's host starts as the connected one, so SendItem never tries to open another
      // host.
      std::string current = host;
      for (;;) {
        size_t k = 0;
        {
          std::lock_guard lock(mutex);
          // A worker ends when stopped, aborted, or when no file is left.
          if (stop || AbortRequested || next == texts.size()) break;
          k = next++;
        }
        // The send runs outside the lock, so the connections work at the same time.
        TItemOutcome outcome = SendItem(*connections[n], current, texts[k], true);
        std::lock_guard lock(mutex);
        // One failure stops every worker from taking a new file.
        if (!outcome.ok) stop = true;
        // The buffered lines are moved with the outcome and the buffer is emptied for the next
        // file.
        done.push_back({k, std::move(outcome), std::move(buffers[n])});
        buffers[n].clear();
        wake.notify_all();
      }
      std::lock_guard lock(mutex);
      // The last worker to end wakes the coordinating loop for good.
      --running;
      wake.notify_all();
    });
  }

  const TEnhFtpClient::TLogEvent sink = FtpProgressLogSink(log_);
  bool ok = true;
  // The coordinating loop handles outcomes on this thread. It writes the log, updates the manifest
  // and progress, and marks sent lines.
  for (;;) {
    std::vector<TDone> finished;
    bool all_done = false;
    {
      std::unique_lock lock(mutex);
      // The wait lasts at most 50 ms, so events are handled at least that often even while no file
      // finishes.
      wake.wait_for(lock, std::chrono::milliseconds(50),
                    [&] { return !done.empty() || running == 0; });
      // Finished items are taken out under the lock and handled outside it.
      finished.swap(done);
      all_done = running == 0;
    }
    for (TDone& item : finished) {
      for (const auto& [text, sent] : item.lines) sink(text, sent);
      ApplyOutcome(item.outcome);
      // A failed file is not marked and stays in the list for the resume log.
      if (!item.outcome.ok) {
        ok = false;
        continue;
      }
      // item.index points into texts, which follows the order of media, so media gives the list
      // entry.
      TTransferEntry& entry = list[media[item.index]];
      Advance(entry.text);
      entry.text.insert(0, ";");
    }
    if (all_done) break;
    ui_.ProcessEvents();
    // A Cancel during ProcessEvents clears TransferRunning, and the workers are stopped through
    // the shared flag.
    if (!TransferRunning) {
      std::lock_guard lock(mutex);
      stop = true;
    }
  }
  // Every worker ends before the connections and the shared locals go out of scope.
  for (std::thread& thread : threads) thread.join();
  parallel_ = false;
  // The main connection gets back its question handler, log handler and UI; the extra connections
  // log straight to the progress log from now on.
  main.OnUntrustedCertificate = main_question;
  for (size_t n = 0; n < connections.size(); ++n) {
    connections[n]->ExchangeUserInterface(old_ui[n]);
    connections[n]->OnLog = n == 0 ? main_log : sink;
    // Lines written after the last handover, such as those of a failed or cancelled file, are
    // logged now.
    for (const auto& [text, sent] : buffers[n]) sink(text, sent);
  }
  // Only the extra connections are closed; UploadList closes the main one.
  for (const auto& connection : extra) connection->CloseHost();
  // Success needs every file handed out and no failure, cancel or abort.
  ok = ok && next == texts.size() && TransferRunning && !AbortRequested;
  if (!ok) TransferRunning = false;
  return ok;
}

bool TUploadJob::PlanList(const TTransferList& list) {
  // The plan follows the same two passes and folder filter as UploadList, and opens no connection.
  log_.LogSeparator();
  for (int pass = 0; pass < 2; ++pass) {
    for (const TTransferEntry& entry : list) {
      if ((pass == 0) == IsMediaEntry(entry)) continue;
      if (entry.text.empty() || entry.text[0] == ';') continue;
      const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text);
      if (!line) continue;
      // Files outside the allowed resume folders are logged and left out, as in UploadList.
      if (!resume_folders_.empty() && !IsInsideAnyFolder(line->local_path, resume_folders_)) {
        log_.LogLine(NotPublishedLine(line->local_path));
        continue;
      }
      std::string path, media, html, written;
      if (!RemotePaths(*line, path, media, html, written)) {
        log_.LogLine("! The remote path \"" + written + "\" lies above the login folder");
        continue;
      }
      // A page that cannot be read keeps no hash and counts as a file to send.
      int64_t size = 0;
      std::optional<uint64_t> hash;
      // Pages are measured after rewriting, as SendItem sends them.
      if (!line->media && IsWebFileType(FileExt(line->local_path))) {
        if (const std::optional<std::string> page = TryReadFileBytes(line->local_path)) {
          const std::string text =
              RewritePageLinks(*page, FolderPart(line->local_path), media, html, LowercaseURLs);
          size = static_cast<int64_t>(text.size());
          hash = HashBytes(text);
        }
      }
      const std::string target = PublishTarget(line->host, line->user_id);
      // Files sent as they are reuse a stored hash when size and time match; otherwise the file is
      // hashed.
      if (line->media || !IsWebFileType(FileExt(line->local_path))) {
        int64_t mtime_ns = 0;
        hash = LocalHash(line->local_path, target, path, size, mtime_ns);
      }
      // Without OnlyChanged, every planned file counts as one to send.
      if (OnlyChanged && hash && manifest_.Unchanged(target, path, size, *hash)) {
        ++LastPlan.unchanged;
        continue;
      }
      LastPlan.to_send.push_back(path);
      log_.LogLine("Would send \"" + path + "\" to " + line->host);
    }
  }
  // Orphans are only listed here; nothing is deleted.
  LastPlan.orphans = ListOrphans(list, manifest_path_);
  for (const TPublishedFile& file : LastPlan.orphans) {
    // The host shown is the target text after its first "@".
    const std::string host = file.target.substr(file.target.find('@') + 1);
    log_.LogLine("Not in the album any more: \"" + file.remote_path + "\" on " + host);
  }
  log_.LogLine("Dry run: " + std::to_string(LastPlan.to_send.size()) + " to send, " +
               std::to_string(LastPlan.unchanged) + " unchanged, " +
               std::to_string(LastPlan.orphans.size()) + " no longer in the album");
  return true;
}

std::vector<TPublishedFile> TUploadJob::ListOrphans(const TTransferList& list,
                                                    const std::string& manifest_path) const {
  // Without a manifest no orphan can be known.
  if (manifest_path.empty()) return {};
  // The manifest is read anew from disk and is separate from the one this job keeps while it
  // uploads.
  const TPublishManifest manifest = TPublishManifest::Load(manifest_path);
  std::set<std::pair<std::string, std::string>> wanted;
  std::set<std::string> targets;
  for (const TTransferEntry& entry : list) {
    const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text);
    if (!line) continue;
    std::string path, media, html, written;
    const std::string target = PublishTarget(line->host, line->user_id);
    // Only targets that appear in the list are searched, so files of other hosts or users are
    // never orphans.
    targets.insert(target);
    // Every line counts, sent or not, as long as it parses, so files still in the album are never
    // orphans.
    if (RemotePaths(*line, path, media, html, written)) wanted.insert({target, path});
  }
  std::vector<TPublishedFile> orphans;
  // A record is an orphan when its target is among this album's targets but no current line names
  // its path.
  for (const TPublishedFile& file : manifest.Files()) {
    // Only paths as an upload writes them (a hand-made record that climbs
    // or names a folder is left alone).
    if (NormalizeRemotePath(file.remote_path) != file.remote_path ||
        file.remote_path.back() == '/') {
      continue;
    }
    if (targets.count(file.target) && !wanted.count({file.target, file.remote_path})) {
      orphans.push_back(file);
    }
  }
  return orphans;
}

bool TUploadJob::DeleteOrphans(const TTransferList& list, const std::string& manifest_path) {
  // Each orphan's target comes from a line that parsed, so a login for it is found below.
  const std::vector<TPublishedFile> orphans = ListOrphans(list, manifest_path);
  if (orphans.empty()) return true;
  // One login per target: emplace keeps the first line seen for each.
  std::map<std::string, TFtpTransferLine> logins;
  for (const TTransferEntry& entry : list) {
    if (const std::optional<TFtpTransferLine> line = ParseFtpTransferLine(entry.text)) {
      logins.emplace(PublishTarget(line->host, line->user_id), *line);
    }
  }
  // The removals are written to a fresh copy of the manifest read from disk.
  TPublishManifest manifest = TPublishManifest::Load(manifest_path);
  TEnhFtpClient& ftp = Ftp();
  log_.LogSeparator();
  std::string current;
  bool ok = true;
  // Whether the host now open could be reached. After a failed open, the orphans of that host are
  // skipped until the host changes.
  bool reachable = true;
  for (const TPublishedFile& file : orphans) {
    if (AbortRequested) {
      ok = false;
      break;
    }
    const TFtpTransferLine& line = logins.at(file.target);
    // The host changes only when the next orphan belongs to another host.
    if (line.host != current) {
      const std::string password = UnscramblePassword(line.scrambled_password);
      log_.AddPassword(password);
      reachable = OpenLineHost(ftp, current, line, password);
    }
    if (!reachable) {
      ok = false;
      continue;
    }
    // A file gone from the server counts as deleted, and it leaves the manifest. A file that
    // remains keeps its record and can be tried again.
    if (ftp.DeleteRemoteFile(file.remote_path) ||
        (ftp.Connected() && !ftp.FileExists(ServerPath(ftp, file.remote_path)))) {
      manifest.Remove(file.target, file.remote_path);
    } else {
      ok = false;
    }
  }
  // The connection is closed and the remembered folder dropped, whatever happened.
  if (!current.empty()) ftp.CloseHost();
  ftp.ForgetDir();
  // The manifest is saved even after failures, so every deletion that worked is kept.
  try {
    manifest.Save(manifest_path);
  } catch (const std::exception& e) {
    log_.LogLine("! The publish manifest \"" + manifest_path + "\" cannot be written: " + e.what());
    ok = false;
  }
  return ok;
}

void TUploadJob::TakeOptions(const TWindowState& window) {
  // The window's options are copied at the time of the call; later changes in the window count
  // only after another call.
  UploadNewOnly = window.cbxUploadNewOnly;
  LowercaseURLs = window.cbxLowercaseURLs;
  OnlyChanged = window.UploadOnlyChanged;
  Connections = std::clamp(window.UploadConnections, kMinUploadConnections, kMaxUploadConnections);
  // Continuing cut files is always on; SendItem still continues a file only when the manifest
  // shows an incomplete send of the same file.
  ContinueCutFiles = true;
}

bool TUploadJob::AcceptCertificate(const std::string& host, const TCertificateInfo& certificate) {
  bool accepted = false;
  // A callback, if set, answers in place of the built-in question.
  if (ConfirmCertificate) {
    accepted = ConfirmCertificate(host, certificate);
  } else {
    const std::string question =
        SplitHostScheme(host).protocol == TFtpProtocol::Sftp
            ? "The SSH server \"" + VisibleText(host) +
                  "\" is not listed in your known_hosts file.\n\nKey: " +
                  VisibleText(certificate.subject) + "\nSHA-256 fingerprint:\n" +
                  certificate.fingerprint +
                  "\n\nCompare the fingerprint with the one your provider gives you. Trust "
                  "this host key and upload?"
            : "The server \"" + VisibleText(host) +
                  "\" presents a certificate that is not trusted (" + certificate.problem +
                  ").\n\nSubject: " + VisibleText(certificate.subject) +
                  "\nIssuer: " + VisibleText(certificate.issuer) +
                  "\nValid until: " + certificate.valid_until + "\nSHA-256 fingerprint:\n" +
                  certificate.fingerprint +
                  "\n\nCompare the fingerprint with the one your provider gives you. Trust this "
                  "certificate for this host and upload?";
    // The question defaults to No, so closing it without an answer refuses the host.
    accepted = ui_.Ask(question, false) == TAnswer::Yes;
  }
  // Only an accepted key or certificate is logged and handed to OnFingerprintAccepted.
  if (accepted) {
    log_.LogLine((SplitHostScheme(host).protocol == TFtpProtocol::Sftp ? "Host key of \""
                                                                       : "Certificate of \"") +
                 host + "\" accepted: SHA-256 " + certificate.fingerprint);
    if (OnFingerprintAccepted) OnFingerprintAccepted(host, certificate.fingerprint);
  }
  return accepted;
}

std::string TUploadJob::LowerBelowTarget(const std::string& folder) const {
  // The folders below the target as the rewritten links name them: blanks
  // as "_", lower-cased with LowercaseURLs. The target folder stays as given.
  const std::string base = IncludeTrailingSlash(copy_target_);
  // Folders not below the target are returned unchanged, as is the target itself. The test uses
  // the target plus "/".
  if (folder.compare(0, base.size(), base) != 0) return folder;
  // Example: target "/srv/Site", folder "/srv/Site/My Media" gives "/srv/Site/my_media" with
  // LowercaseURLs, and "/srv/Site/My_Media" without it.
  std::string rest = folder.substr(base.size());
  std::replace(rest.begin(), rest.end(), ' ', '_');
  if (LowercaseURLs) rest = LowerAscii(rest);
  return base + rest;
}

bool TUploadJob::CopyList(TTransferList& list, const std::string& target,
                          const std::string& media_folder, const std::string& html_folder) {
  // These members tell CopyItem where the copy lines may write and how its pages are rewritten.
  copy_target_ = ExcludeTrailingSlash(target);
  copy_media_folder_ = media_folder;
  copy_html_folder_ = html_folder;
  LockFields(true);
  log_.LogSeparator();
  // Both folders are made up front, and only when they lie inside the target.
  for (const std::string* folder : {&html_folder, &media_folder}) {
    const std::string path = LowerBelowTarget(JoinFolder(copy_target_, Slashes(*folder)));
    if (IsInsideFolder(path, copy_target_)) ForceFolders(path);
  }

  // The lines are copied in list order in one pass; copying has no separate media pass.
  StartProgress(list);
  bool ok = true;
  // A failed copy ends the run without a resume log; the lines sent so far keep their ";" in the
  // list.
  for (TTransferEntry& entry : list) {
    if (!TransferRunning || AbortRequested) {
      ok = false;
      break;
    }
    ui_.ProcessEvents();
    if (entry.text.empty() || entry.text[0] == ';') continue;
    if (!CopyItem(entry.text)) {
      ok = false;
      break;
    }
    Advance(entry.text);
    entry.text.insert(0, ";");
  }
  LockFields(false);
  log_.LogLine(ok ? kTransferFinished : kTransferInterrupted);
  return ok;
}

bool TUploadJob::CopyItem(const std::string& line) {
  // The local path ends at the first "=". The flag follows the last "?", so a "?" in the folder
  // does no harm.
  const size_t eq = line.find('=');
  const size_t question = line.rfind('?');
  // A line with no local path, no "=", no "?", or its "?" before the "=" is refused.
  if (eq == std::string::npos || eq == 0 || question == std::string::npos || question < eq) {
    log_.LogLine("Error: not a copy line: " + line);
    return false;
  }
  const std::string local_path = line.substr(0, eq);
  // Any flag but "0" counts as media.
  const bool media = line.substr(question + 1) != "0";
  // The folder is resolved against the target and normalized as the links name it. It is then
  // checked against the target, so a line cannot write outside it.
  const std::string folder =
      LowerBelowTarget(AbsolutePath(line.substr(eq + 1, question - eq - 1), copy_target_));
  if (!IsInsideFolder(folder, copy_target_)) {
    log_.LogLine("Error: the folder \"" + folder + "\" lies outside the target folder \"" +
                 copy_target_ + "\"");
    return false;
  }
  // ForceFolders is called again per file, since each line may name its own folder.
  if (!ForceFolders(folder)) {
    // The folder of the file cannot be made: said once, clearly.
    log_.LogLine("Error: the folder \"" + folder + "\" cannot be created");
    return false;
  }
  // Blanks become "_" as in the rewritten links that name the file.
  std::string name = NamePart(local_path);
  // The file name follows the same rules as LowerBelowTarget, so the rewritten links find it.
  std::replace(name.begin(), name.end(), ' ', '_');
  if (LowercaseURLs) name = LowerAscii(name);
  const std::string target_file = JoinPath(folder, name);
  log_.LogLine("Copying " + target_file + "...");

  bool ok = false;
  try {
    // Only pages of a text type are rewritten; a picture that a page links
    // to (listed with the pages) is copied as it is, never scanned as text.
    if (media || !IsWebFileType(FileExt(local_path))) {
      // Media and non-page files are copied byte for byte.
      CopyFileAtomic(local_path, target_file);
      ok = true;
    } else if (const std::optional<std::string> page = TryReadFileBytes(local_path)) {
      // Pages get the same link rewriting as an upload, with the folders passed to CopyList.
      const std::string rewritten = RewritePageLinks(
          *page, FolderPart(local_path), copy_media_folder_, copy_html_folder_, LowercaseURLs);
      WriteGeneratedFile(target_file, rewritten);
      // The written page gets the source page's time.
      CopyFileTime(local_path, target_file);
      ok = true;
    }
  } catch (const std::exception& e) {
    // Any exception from reading or writing is shown to the user, and the item fails. A page that
    // cannot be read fails without a message.
    ui_.ShowError(e.what());
    ok = false;
  }
  // The "Copying ..." line is replaced by one with the result.
  if (!log_.Empty()) {
    log_.LogReplaceLast("Copying " + target_file + (ok ? " [OK]" : " [ERROR]"));
  }
  // The contents page is recognized by its exact local path.
  if (ok && !copy_contents_page_.empty() && local_path == copy_contents_page_) {
    CopiedContentsPage = target_file;
  }
  return ok;
}

bool TUploadJob::ResumeUpload(const std::string& log_path) {
  std::string error;
  // The list read back from the log keeps its ";" marks, so only unsent lines go again.
  std::optional<TTransferList> list = ReadResumeLog(log_path, error);
  // Resume mode ends here whatever the outcome. A failed resume rewrites the log, and a new start
  // then rebuilds the list.
  ResumeMode = false;
  if (!list) {
    log_.LogSeparator();
    log_.LogLine("! The FTP script \"" + log_path + "\" cannot be resumed: " + error);
    return false;
  }
  // The flags are set here, since this path does not go through StartTransfer.
  TransferRunning = true;
  AbortRequested = false;
  // The log lies beside the album's main page: it may name files of that
  // album folder (and of ResumeFolders), nothing else.
  resume_folders_ = ResumeFolders;
  // The log's own folder is always allowed, since the log lies beside the album's page; lines
  // naming files anywhere else are left out.
  resume_folders_.push_back(ExcludeTrailingSlash(FolderPart(AbsolutePath(log_path))));
  const bool ok = UploadList(*list, log_path);
  // The allowed folders hold only during this resume; TransferAlbum's own runs do not filter by
  // them.
  resume_folders_.clear();
  if (ok) Ftp().ForgetDir();
  TransferRunning = false;
  return ok;
}

}  // namespace pictavo
