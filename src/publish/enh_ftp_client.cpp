/*
 * Wraps one remote connection, either plain or TLS FTP through TFtpClient or SFTP through
 * TSftpSession, chosen by the host's scheme in OpenHost; whenever sftp_ exists, every operation
 * goes to it. Connect runs ConnectStep, which retries transient failures, records the login folder
 * and then walks back into the RemoteDir the session was last in. Uploads go from PutFile or
 * PutText through PutStreamImpl, which reconnects a dropped session once, moves into the target
 * folder with ChangeDir and can resume a cut file with ContinueStore. RemoteDir, failed_, Binary
 * and Quiet are shared by all these steps, and all messages pass through Log or ReportError.
 */
#include "publish/enh_ftp_client.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "builder/progress_log.h"
#include "platform/case_fold.h"
#include "platform/user_interface.h"
#include "publish/ftp_protocol.h"

namespace pictavo {

namespace {

// Maps a negative connect error code to a fixed description, or nullptr when the code has none, in
// which case FormatConnectError appends nothing.
const char* ConnectErrorText(int code) {
  switch (code) {
    case -11003:
      return "Non-recoverable error";
    case -11002:
      return "Non-authoritative host not found";
    case -11001:
      return "Host not found";
    case -10091:
      return "Network subsystem is unavailable";
    case -10065:
      return "No route to host";
    case -10064:
      return "Host is down";
    case -10061:
      return "Connection refused";
    case -10060:
      return "Connection timed out";
    case -10057:
      return "Socket is not connected";
    case -10054:
      return "Connection reset by peer";
    case -10052:
      return "Network dropped connection on reset";
    case -10051:
      return "Network is unreachable";
    case -10050:
      return "Network is down";
    case -10045:
      return "Operation not supported";
    case -10039:
      return "Destination address required";
    case -10022:
      return "Invalid argument";
    case -10014:
      return "Bad address";
    case -10013:
      return "Permission denied";
    case -93:
      return "Request rejected because the client program and identd report different user-ids";
    case -92:
      return "Request rejected because SOCKS server cannot connect to identd on the client";
    case -91:
      return "Request rejected or failed";
    default:
      return nullptr;
  }
}

// Transient socket failures worth another connect attempt.
bool IsRetryable(int code) {
  // These are the codes that ConnectErrorText calls host down, timed out, not connected, reset by
  // peer and network unreachable; ConnectStep rethrows every other code at once.
  return code == -10064 || code == -10060 || code == -10057 || code == -10054 || code == -10051;
}

// Splits on "/" and skips empty names, so "/a//b/" gives {"a","b"} and "" gives an empty list; the
// loop runs once past the last slash to pick up the trailing name.
std::vector<std::string> SplitNames(const std::string& path) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    if (slash > pos) names.push_back(path.substr(pos, slash - pos));
    pos = slash + 1;
  }
  return names;
}

}  // namespace

// Only the first CR is handled: "Timeout\r\nmore" becomes "Timeout. more", and a CR without LF
// gets a space inserted after the dot. Text containing a CR never gets the code's description
// appended.
std::string FormatConnectError(const std::string& text, int code) {
  size_t cr = text.find('\r');
  if (cr != std::string::npos) {
    std::string result = text;
    result[cr] = '.';
    if (cr + 1 < result.size() && result[cr + 1] == '\n') {
      result[cr + 1] = ' ';
    } else {
      result.insert(cr + 1, " ");
    }
    return result;
  }
  if (code < 0) {
    // For example, "Cannot connect" with a code whose description is "Connection refused" becomes
    // "Cannot connect. Connection refused".
    if (const char* extra = ConnectErrorText(code)) return text + ". " + extra;
  }
  return text;
}

TEnhFtpClient::TEnhFtpClient(const std::atomic<bool>& abort_requested, TUserInterface* ui)
    : abort_requested_(abort_requested), ui_(ui) {}

TEnhFtpClient::~TEnhFtpClient() {
  // The calls block, so no transfer runs here: dropping the connection is enough.
  if (sftp_) {
    // The handlers capture this, so they are cleared before Close or Disconnect could call back
    // into an object that is being destroyed.
    sftp_->OnLog = nullptr;
    sftp_->Close();
  }
  if (client_) {
    client_->OnLog = nullptr;
    client_->OnWork = nullptr;
    client_->Disconnect();
  }
}

void TEnhFtpClient::Log(const std::string& text, bool sent) {
  if (Quiet || !OnLog) return;
  // Text that came from a server or a template is never shown raw.
  OnLog(VisibleText(text), sent);
}

// Sent lines are logged with "> " and received lines with "< "; lines already starting with "! "
// are error notes from the client and pass through unchanged.
void TEnhFtpClient::HookLine(const std::string& line, bool sent) {
  if (sent) {
    Log("> " + line, true);
  } else if (line.rfind("! ", 0) == 0) {
    Log(line, false);
  } else {
    Log("< " + line, false);
  }
}

// Quiet suppresses the report entirely. With a log sink the message becomes a "! " log line;
// otherwise it goes to an error box. With neither a sink nor a UI, it is dropped.
void TEnhFtpClient::ReportError(const std::string& message) {
  if (Quiet) return;
  if (OnLog) {
    Log("! " + message);
  } else if (ui_) {
    ui_->ShowError("FTP error: " + VisibleText(message));
  }
}

// Used as the work and progress callback, so returning true stops the running transfer. The abort
// flag is checked before events are pumped, so an abort requested through the UI takes effect at
// the next call.
bool TEnhFtpClient::CheckAbort() {
  if (abort_requested_.load()) {
    AbortTransfer();
    return true;
  }
  if (ui_) ui_->ProcessEvents();
  return false;
}

bool TEnhFtpClient::Connected() const {
  if (sftp_) return sftp_->Connected();
  return client_ && client_->Connected();
}

bool TEnhFtpClient::OpenHost(const std::string& host, const std::string& user_id, bool passive,
                             const std::string& password) {
  // An empty host returns false without touching an existing connection.
  if (host.empty()) return false;
  if (Connected()) CloseHost();
  if (SplitHostScheme(host).protocol == TFtpProtocol::Sftp)
    return OpenSftpHost(host, user_id, password);
  // Dropping the SFTP session makes every later dispatch use the FTP client.
  sftp_.reset();
  if (client_) {
    // A reused client is disconnected before its host and login change; its handlers were
    // installed when it was created and still apply.
    CloseHost();
  } else {
    client_ = std::make_unique<TFtpClient>();
    client_->OnLog = [this](const std::string& line, bool sent) { HookLine(line, sent); };
    client_->OnWork = [this] { return CheckAbort(); };
    client_->IsCancelled = [this] { return abort_requested_.load(); };
  }
  client_->Host = host;
  // A password without a user ID logs in as "Anonymous" with that password. Only when both are
  // empty is kAnonymousPassword used.
  if (!user_id.empty() || !password.empty()) {
    client_->Username = user_id.empty() ? "Anonymous" : user_id;
    client_->Password = password;
  } else {
    client_->Username = "Anonymous";
    client_->Password = kAnonymousPassword;
  }
  client_->Passive = passive;
  client_->TrustedFingerprint = TrustedFingerprint;
  // Reinstalled on each open. Without an OnUntrustedCertificate handler the lambda returns false,
  // so an untrusted certificate is refused.
  client_->OnUntrustedCertificate = [this](const TCertificateInfo& certificate) {
    return OnUntrustedCertificate && OnUntrustedCertificate(certificate);
  };
  return Connect("Opening FTP connection to host...");
}

bool TEnhFtpClient::OpenSftpHost(const std::string& host, const std::string& user_id,
                                 const std::string& password) {
  // The session and its stop flag are made once and reused by later opens and reconnects.
  if (!sftp_) {
    sftp_ = std::make_unique<TSftpSession>();
    sftp_->OnLog = [this](const std::string& line) { Log(line); };
    sftp_->StopFlag = &abort_requested_;
  }
  // Settings are rebuilt on each open so nothing from an earlier host remains; the host is stored
  // without its scheme.
  sftp_settings_ = TSftpSettings{};
  sftp_settings_.host = SplitHostScheme(host).rest;
  sftp_settings_.user_id = user_id;
  sftp_settings_.password = password;
  sftp_settings_.key_file = KeyFile;
  sftp_settings_.known_hosts_file = KnownHostsFile;
  return Connect("Opening SFTP connection to host...");
}

void TEnhFtpClient::SftpConnectStep() {
  failed_ = false;
  login_dir_.clear();
  // Copied on every connect, so a key accepted during an earlier attempt is already trusted when
  // Reopen reconnects.
  sftp_settings_.trusted_fingerprint = TrustedFingerprint;
  sftp_settings_.on_unknown_key = [this](const TCertificateInfo& key) {
    // A key accepted once is kept for the reconnects to that host.
    if (!OnUntrustedCertificate || !OnUntrustedCertificate(key)) return false;
    TrustedFingerprint = key.fingerprint;
    return true;
  };
  // The larger of the two timeouts is used, since the session takes a single value.
  sftp_settings_.timeout_ms = std::max(Timeouts.connect_ms, Timeouts.data_ms);
  int attempts = 0;
  for (;;) {
    try {
      sftp_->Connect(sftp_settings_);
      break;
    } catch (const EFtpError& e) {
      // Only a connection that could not be made is tried again; a refused
      // host key or login is final.
      const std::string message = e.what();
      // Only a message starting "Cannot connect to " is retried. With MaxAttempts 3, the first two
      // failures are logged as attempts #1 and #2 and the third is rethrown; an abort rethrows at
      // once.
      const bool retry = message.rfind("Cannot connect to ", 0) == 0;
      ++attempts;
      if (retry && attempts < MaxAttempts && !CheckAbort()) {
        Log("! Attempt #" + std::to_string(attempts) + "; " + message);
        continue;
      }
      Log("! " + message);
      throw;
    }
  }
  login_dir_ = sftp_->Root();
  Log("Encrypted connection (SSH); login folder \"" + login_dir_ + "\"");
  if (!RemoteDir.empty()) {
    // RemoteDir is cleared before the walk so ChangeDir does not take the old folder as the
    // current one. A failed walk sets failed_, which makes Connect return false and blocks later
    // uploads.
    std::string kept = RemoteDir;
    RemoteDir.clear();
    failed_ = !ChangeDir(kept, true, true);
  }
}

bool TEnhFtpClient::SftpChangeDir(const std::string& wanted, bool create) {
  try {
    // MakeFolders creates the whole path. Without create, an empty path (the login folder) is
    // accepted without an existence check.
    if (create) {
      sftp_->MakeFolders(wanted);
    } else if (!wanted.empty() && !sftp_->Exists(wanted)) {
      ReportError("The folder \"" + wanted + "\" does not exist");
      return false;
    }
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
  // RemoteDir changes only after success, so on failure it still names the folder the session was
  // in.
  RemoteDir = wanted;
  return true;
}

bool TEnhFtpClient::SftpPutStream(std::istream& stream, const std::string& folder,
                                  const std::string& name, bool binary, bool continue_cut) {
  const std::string path = folder.empty() ? name : folder + "/" + name;
  // Resuming is only attempted for binary uploads, since the byte counts compared by ContinueStore
  // match the local stream only then.
  const bool may_continue = ContinueCutFiles && binary;
  // One store; a connection lost before any data was sent is opened again
  // once, and so is one lost part-way when cut files are continued.
  for (int attempt = 0;; ++attempt) {
    if (!ChangeDir(folder, true, false)) {
      if (attempt == 0 && !Connected() && !CheckAbort() && Reopen()) continue;
      failed_ = true;
      return false;
    }
    try {
      // On a retry, resuming is tried even when the caller did not ask for it, so a file cut
      // part-way continues from the server's copy. When ContinueStore returns NotPossible, the
      // stream is left at its start for the full Put.
      if (may_continue && (continue_cut || attempt > 0) &&
          ContinueStore(stream, folder, name) == TContinued::Done)
        return true;
      sftp_->Put(stream, path, [this] { return CheckAbort(); });
      return true;
    } catch (const std::exception& e) {
      // A read position still at zero means no data has been taken from the stream, so a complete
      // resend is correct.
      const bool before_data = stream.tellg() == std::streampos(0);
      if (attempt == 0 && before_data && !Connected() && !CheckAbort() && Reopen()) continue;
      // Only one extra attempt is made. A failure on that attempt is reported, not retried.
      if (attempt == 0 && may_continue && !before_data && !CheckAbort() &&
          (Connected() || Reopen())) {
        Log("! " + std::string(e.what()));
        continue;
      }
      ReportError(e.what());
      return false;
    }
  }
}

// The local length comes from seeking to the end of the stream. A remote size that is missing,
// zero or larger than the local file returns NotPossible, which leads to a full resend. An equal
// size sends nothing and only verifies.
TEnhFtpClient::TContinued TEnhFtpClient::ContinueStore(std::istream& stream,
                                                       const std::string& folder,
                                                       const std::string& name) {
  const std::string path = folder.empty() ? name : folder + "/" + name;
  const auto rewind = [&stream] {
    stream.clear();
    stream.seekg(0);
  };
  stream.clear();
  stream.seekg(0, std::ios::end);
  const std::streamoff end = stream.tellg();
  rewind();
  if (!stream || end <= 0) {
    rewind();
    return TContinued::NotPossible;
  }
  const uint64_t total = static_cast<uint64_t>(end);
  const auto remote_size = [&]() -> std::optional<uint64_t> {
    // SFTP takes the full path, while FTP takes the bare name relative to the folder ChangeDir has
    // already entered.
    return sftp_ ? sftp_->Size(path) : client_->Size(name);
  };
  const std::optional<uint64_t> held = remote_size();
  if (!held || *held == 0 || *held > total) return TContinued::NotPossible;
  // Example: a local file of 1000 bytes with 600 on the server logs "at byte 600 of 1000" and
  // sends the last 400 bytes.
  if (*held < total) {
    Log("");
    Log("Continuing \"" + name + "\" at byte " + std::to_string(*held) + " of " +
        std::to_string(total) + "...");
    stream.seekg(static_cast<std::streamoff>(*held));
    if (!stream) {
      rewind();
      return TContinued::NotPossible;
    }
    if (sftp_) {
      sftp_->PutAt(stream, path, *held, [this] { return CheckAbort(); });
    } else {
      // When REST gets a refusing reply, APPE appends the rest instead. A failure with no reply
      // (code 0) is a broken connection and is rethrown.
      bool rest = true;
      try {
        client_->Rest(*held);
      } catch (const EFtpError& e) {
        if (e.reply_code() == 0) throw;
        rest = false;
      }
      if (rest) {
        client_->Stor(name, stream);
      } else {
        client_->Appe(name, stream);
      }
    }
  }
  // The server's size is checked after sending. Any mismatch rewinds the stream and returns
  // NotPossible, so the caller sends the file again whole.
  const std::optional<uint64_t> now = remote_size();
  if (now == total) return TContinued::Done;
  Log("! The server holds " + (now ? std::to_string(*now) : std::string("an unknown number of")) +
      " bytes of \"" + name + "\" instead of " + std::to_string(total) +
      "; it is sent again whole");
  rewind();
  return TContinued::NotPossible;
}

std::string TEnhFtpClient::AcceptedFingerprint() const {
  // For FTP, the client holds the fingerprint the user confirmed during the TLS handshake.
  if (!sftp_ && client_) return client_->TrustedFingerprint;
  return TrustedFingerprint;
}

// Returns the previous interface so the caller can put it back after a temporary swap.
TUserInterface* TEnhFtpClient::ExchangeUserInterface(TUserInterface* ui) {
  TUserInterface* old = ui_;
  ui_ = ui;
  return old;
}

bool TEnhFtpClient::DeleteRemoteFile(const std::string& remote_path) {
  if (remote_path.empty() || !EnsureConnected()) return false;
  const size_t slash = remote_path.rfind('/');
  const std::string name = slash == std::string::npos ? remote_path : remote_path.substr(slash + 1);
  const std::string folder =
      slash == std::string::npos ? std::string() : remote_path.substr(0, slash);
  Log("");
  Log("Deleting \"" + name + "\" from \"" + folder + "/\"...");
  // SFTP deletes by full path without changing folder. FTP first moves into the folder, without
  // creating it, and deletes by name.
  if (sftp_) {
    try {
      sftp_->Remove(folder.empty() ? name : folder + "/" + name);
      return true;
    } catch (const std::exception& e) {
      ReportError(e.what());
      return false;
    }
  }
  if (!ChangeDir(folder, false, false)) return false;
  try {
    client_->Dele(name);
    return true;
  } catch (const EFtpError& e) {
    // A refusing reply has been logged with "! " already.
    if (e.reply_code() == 0) ReportError(e.what());
    return false;
  }
}

bool TEnhFtpClient::EnsureConnected() {
  if (sftp_) return Connected() || Reopen();
  // A connection the server dropped between two steps is noticed here, so
  // the next step reconnects at once instead of waiting for a reply.
  if (client_ && client_->Connected() && !client_->CheckAlive()) {
    Log("");
    Log("! The server closed the FTP connection");
  }
  return Connected() || Reopen();
}

bool TEnhFtpClient::Reopen() {
  // Returns false when the session is still connected, since there is nothing to reopen. Callers
  // therefore write Connected() || Reopen().
  if (sftp_) return !sftp_->Connected() && Connect("Reopening SFTP connection to host...");
  if (!client_ || client_->Connected()) return false;
  return Connect("Reopening FTP connection to host...");
}

// Returns false both when ConnectStep throws and when it connects but fails to restore RemoteDir.
bool TEnhFtpClient::Connect(const std::string& announcement) {
  Log("");
  Log(announcement);
  try {
    ConnectStep();
    return !failed_;
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
}

void TEnhFtpClient::ConnectStep() {
  if (sftp_) {
    SftpConnectStep();
    return;
  }
  failed_ = false;
  login_dir_.clear();
  // Timeouts are copied on each connect so changes made between connects apply.
  client_->Timeouts = Timeouts;
  int attempts = 0;
  for (;;) {
    try {
      client_->Connect();
      break;
    } catch (const EFtpError& e) {
      int code = client_->ConnectErrorCode();
      // The message gets the code's description, or has its CR turned into a dot, before it is
      // logged.
      std::string message = FormatConnectError(e.what(), code);
      if (!IsRetryable(code)) {
        Log("! " + message);
        throw;
      }
      ++attempts;
      if (attempts < MaxAttempts && !CheckAbort()) {
        Log("! Attempt #" + std::to_string(attempts) + "; " + message);
        continue;
      }
      Log("! " + message);
      throw;
    }
  }
  if (const TCertificateInfo* certificate = client_->Certificate()) {
    Log("Encrypted connection (TLS); server certificate SHA-256 " + certificate->fingerprint +
        (certificate->trusted ? " (trusted)" : " (confirmed fingerprint)"));
  }
  try {
    TFtpReply pwd = client_->Pwd();
    // No quoted path in the reply leaves the login folder empty, and an empty quoted path counts
    // as "/". A failing PWD is only reported and does not end the connect.
    auto folder = ParseQuotedPath(pwd.lines.empty() ? std::string() : pwd.lines.front());
    login_dir_ = !folder ? "" : folder->empty() ? "/" : *folder;
  } catch (const EFtpError& e) {
    ReportError(e.what());
  }
  // This restores the transfer type last set by PutStreamImpl on the new connection.
  client_->SetBinary(Binary);
  if (!RemoteDir.empty()) {
    std::string kept = RemoteDir;
    RemoteDir.clear();
    failed_ = !ChangeDir(kept, true, true);
  } else {
    failed_ = false;
  }
}

bool TEnhFtpClient::ChangeDir(const std::string& path, bool create, bool announce) {
  // The target as names from the login folder; "." names are dropped and
  // ".." names go back one name, never above the login folder.
  std::vector<std::string> target;
  for (const std::string& name : SplitNames(path)) {
    if (name == ".") continue;
    if (name == "..") {
      if (target.empty()) {
        ReportError("The folder \"" + path + "\" lies above the login folder");
        return false;
      }
      target.pop_back();
      continue;
    }
    target.push_back(name);
  }
  std::string wanted;
  // Example: "a/./b/../c" gives {"a","c"} and wanted "/a/c", relative to the login folder. "../x"
  // is refused.
  for (const std::string& name : target) wanted += "/" + name;
  if (sftp_) {
    if (wanted == RemoteDir && Connected()) return true;
    if (!EnsureConnected()) return false;
    // Checked again after a reconnect, because ConnectStep may already have walked back into
    // RemoteDir.
    if (wanted == RemoteDir) return true;
    return SftpChangeDir(wanted, create);
  }
  // FTP folder names compare without case. CheckAlive makes sure a stale connection is not taken
  // as already being in the right folder.
  if (EqualsNoCase(wanted, RemoteDir) && (!client_ || client_->CheckAlive())) return true;
  if (!EnsureConnected()) return false;
  if (EqualsNoCase(wanted, RemoteDir)) return true;
  if (announce) {
    Log("");
    Log("Changing remote directory...");
  }
  std::vector<std::string> current = SplitNames(RemoteDir);
  size_t common = 0;
  // Example: current "/A/b/c" and target {"a","d"} share one name, so this sends two CDUPs and one
  // CWD "d".
  while (common < current.size() && common < target.size() &&
         EqualsNoCase(current[common], target[common]))
    ++common;
  try {
    for (size_t i = current.size(); i > common; --i) {
      client_->Cdup();
      size_t slash = RemoteDir.rfind('/');
      // RemoteDir is trimmed after each CDUP, so it matches the server if a later step throws.
      RemoteDir.erase(slash == std::string::npos ? 0 : slash);
    }
    for (size_t i = common; i < target.size(); ++i) {
      const std::string& name = target[i];
      try {
        client_->Cwd(name);
      } catch (const EFtpError& e) {
        // Only a 550 refusal with create set makes the folder. The server's quoted path from MKD
        // is preferred for entering it.
        if (e.reply_code() != 550 || !create) throw;
        TFtpReply made = client_->Mkd(name);
        auto quoted = ParseQuotedPath(made.lines.empty() ? std::string() : made.lines.front());
        client_->Cwd(quoted && !quoted->empty() ? *quoted : name);
      }
      RemoteDir += "/" + name;
    }
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
  return true;
}

bool TEnhFtpClient::FileExists(const std::string& path) {
  if (!EnsureConnected()) return false;
  if (sftp_) return sftp_->Exists(path);
  // Quiet hides the error reports of NLST attempts that fail, and its old value is restored before
  // returning.
  bool quiet = Quiet;
  Quiet = true;
  auto listed = [&](const std::string& what, const std::string& name) {
    try {
      for (const std::string& line : client_->Nlst(what))
        if (EqualsNoCase(line, path) || (!name.empty() && EqualsNoCase(line, name))) return true;
    } catch (const std::exception&) {
    }
    return false;
  };
  // Some servers list only folders; then the file's folder is listed (lines
  // are the path, or the bare name on servers that list names only).
  bool found = listed(path, "");
  size_t slash = path.rfind('/');
  // The folder listing is tried only for a path that has a slash and does not end in one; "/x"
  // lists "/".
  if (!found && Connected() && slash != std::string::npos && slash + 1 < path.size()) {
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    found = listed(folder, path.substr(slash + 1));
  }
  Quiet = quiet;
  return found;
}

bool TEnhFtpClient::PutStream(std::istream& stream, const std::string& remote_path, bool binary) {
  return PutStreamImpl(stream, remote_path, binary, false);
}

bool TEnhFtpClient::PutStreamImpl(std::istream& stream, const std::string& remote_path, bool binary,
                                  bool continue_cut) {
  if (remote_path.empty()) return false;
  if (!EnsureConnected()) return false;
  // failed_ stays set after a connect or folder change that failed, so every upload returns false
  // until a later connect clears it.
  if (failed_) return false;
  size_t slash = remote_path.rfind('/');
  std::string name = slash == std::string::npos ? remote_path : remote_path.substr(slash + 1);
  // The folder from the login folder; a path without "/" names a file in the
  // login folder itself, never in whatever folder the session is in.
  const std::string folder =
      slash == std::string::npos ? std::string() : remote_path.substr(0, slash);
  Log("");
  if (slash == std::string::npos) {
    Log("Uploading \"" + name + "\"...");
  } else {
    Log("Uploading \"" + name + "\" to \"" + remote_path.substr(0, slash + 1) + "\"...");
  }
  if (sftp_) return SftpPutStream(stream, folder, name, binary, continue_cut);
  const bool may_continue = ContinueCutFiles && binary;
  // One store; a connection that the server dropped before the store began
  // is opened again once.
  for (int attempt = 0;; ++attempt) {
    // A loss counts as retryable only on the first attempt, when the connection is gone and no
    // abort was requested.
    const auto lost = [&] { return attempt == 0 && !Connected() && !CheckAbort(); };
    try {
      if (binary != Binary && Connected()) client_->SetBinary(binary);
      // Binary is recorded even when TYPE fails, so the next ConnectStep applies the requested
      // mode.
      Binary = binary;
    } catch (const EFtpError& e) {
      Binary = binary;
      if (lost() && Reopen()) continue;
      if (e.reply_code() == 0) ReportError(e.what());
      return false;
    }
    if (!ChangeDir(folder, true, false)) {
      if (lost() && Reopen()) continue;
      failed_ = true;
      return false;
    }
    try {
      // Unlike SFTP, FTP resumes here only on the first attempt and only when the caller asked for
      // it. Other cut files are retried through the 426 path below.
      if (may_continue && continue_cut && attempt == 0 &&
          ContinueStore(stream, folder, name) == TContinued::Done)
        return true;
      client_->Stor(name, stream);
      return true;
    } catch (const EFtpError& e) {
      if (e.reply_code() != 426) {
        // The store is retried after a reconnect only for a failure with no server reply and an
        // untouched stream.
        const bool before_data = e.reply_code() == 0 && stream.tellg() == std::streampos(0);
        if (before_data && lost() && Reopen()) continue;
        // A refusing reply has been logged with "! " already; a socket failure has not.
        if (e.reply_code() == 0) ReportError(e.what());
        return false;
      }
    } catch (const std::exception& e) {
      ReportError(e.what());
      return false;
    }
    // Only a 426 reply reaches this point; every other outcome has already returned.
    break;
  }
  // 426: the connection was closed and the transfer aborted; once more from
  // the start, or from where the server's copy ends when cut files are
  // continued.
  if (CheckAbort()) return false;
  if (!Connected() && !Reopen()) return false;
  try {
    if (!ChangeDir(folder, true, false)) return false;
    if (may_continue && ContinueStore(stream, folder, name) == TContinued::Done) return true;
    stream.clear();
    stream.seekg(0);
    // The exception is caught below and reported like any other upload failure.
    if (!stream) throw EPictavo("Cannot rewind the data to send");
    client_->Stor(name, stream);
    return true;
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
}

bool TEnhFtpClient::PutFile(const std::string& local_path, const std::string& remote_path,
                            bool binary, bool continue_cut) {
  // The file is opened in binary mode whatever the transfer type, so the byte counts in
  // ContinueStore match the file on disk.
  std::ifstream file(local_path, std::ios::binary);
  if (!file) {
    ReportError("Cannot open file \"" + local_path + "\". " + std::strerror(errno));
    return false;
  }
  return PutStreamImpl(file, remote_path, binary, continue_cut);
}

bool TEnhFtpClient::PutText(const std::string& text, const std::string& remote_path) {
  std::istringstream stream(text);
  // Text uploads never resume, since PutStream passes continue_cut as false.
  return PutStream(stream, remote_path, false);
}

// noexcept and a no-op without a connection, so CheckAbort can call it at any point.
void TEnhFtpClient::AbortTransfer() noexcept {
  if (!Connected()) return;
  Log("");
  if (sftp_) {
    Log("Aborting SFTP connection to host.");
    sftp_->Abort();
    return;
  }
  Log("Aborting FTP connection to host.");
  client_->Abort();
}

void TEnhFtpClient::CloseHost() noexcept {
  if (!Connected()) return;
  Log("");
  if (sftp_) {
    Log("Closing SFTP connection to host.");
    sftp_->Close();
    return;
  }
  Log("Closing FTP connection to host.");
  client_->Disconnect();
}

TEnhFtpClient::TLogEvent FtpProgressLogSink(TProgressLog& log) {
  // The log is captured by reference and must outlive the returned function. Example: "> PASS abc"
  // is logged as "> PASS ***"; the first seven characters keep their case and the rest become
  // asterisks.
  return [&log](const std::string& text, bool sent) {
    if (sent && text.size() >= 7 && StartsWithNoCase(text, "> pass ")) {
      log.LogLine(text.substr(0, 7) + std::string(text.size() - 7, '*'));
    } else {
      log.LogLine(text);
    }
  };
}

}  // namespace pictavo
