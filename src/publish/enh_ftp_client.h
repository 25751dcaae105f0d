#pragma once
// The FTP session of the upload job: one connection to one host at a time,
// opened with retries, walking to remote folders (creating the missing ones),
// asking whether a file exists, storing streams, files and texts, aborting
// and closing. Everything it does is reported through OnLog as lines with
// "> " (command sent), "< " (reply received) and "! " (failure) in front.
//
// The login folder is the root of every remote path: "/a/b" and "a/b" both
// name the folder a/b inside it. A path whose ".." names climb above the
// login folder is refused with the error "The folder "..." lies above the
// login folder" (the session could not know where the server would put the
// files, so nothing is sent). A file path without "/" names a file in the
// login folder, whatever folder the session was in before.
//
// Every wait (connect, reply, data) stops within a tenth of a second once the
// abort flag is set; a reply must arrive whole within the reply time-out, and
// text from the server is logged with its control characters made visible.
//
// A host written "sftp://..." is served by an SFTP session (sftp_session.h)
// with the same steps, folders and log; the abort flag breaks off its waits
// as well.
//
// Continuing cut files (ContinueCutFiles, off by default): a binary store
// that broke off part-way is taken up where the server's copy ends instead of
// being sent again from the start: REST and STOR (APPE when the server
// refuses REST) for FTP, a write at that offset for SFTP. The result is
// checked by its size on the server; a size that does not match, or a server
// that cannot tell it, makes the file go again whole. Text (ASCII) stores are
// always sent whole.
#include <atomic>
#include <functional>
#include <istream>
#include <memory>
#include <string>

#include "publish/ftp_client.h"
#include "publish/sftp_session.h"

namespace pictavo {

class TProgressLog;
class TUserInterface;

// The message of a failed connect as the session shows it: the first CR of a
// text becomes "." with a blank after it (a following LF becomes that blank);
// otherwise a known negative code appends ". " and its text ("Connection
// refused" for -10061 ...); otherwise the text stays as it is.
std::string FormatConnectError(const std::string& text, int code);

class TEnhFtpClient {
 public:
  // text, sent flag; an empty text stands for a blank separator line.
  using TLogEvent = std::function<void(const std::string& text, bool sent)>;

  // abort_requested is the process-wide abort flag of uploads, only read
  // here; ui (optional) processes pending events between steps and shows
  // "FTP error: " boxes when no OnLog handler is attached.
  explicit TEnhFtpClient(const std::atomic<bool>& abort_requested, TUserInterface* ui = nullptr);
  ~TEnhFtpClient();
  TEnhFtpClient(const TEnhFtpClient&) = delete;
  TEnhFtpClient& operator=(const TEnhFtpClient&) = delete;

  int MaxAttempts = 3;
  std::string RemoteDir;  // "" (login folder) or "/a/b" from the login folder
  bool Binary = false;
  bool Quiet = false;
  TLogEvent OnLog;
  TFtpTimeouts Timeouts;  // applied at every connect
  // FTP over TLS (see ftp_client.h): the fingerprint the user confirmed for
  // the host's certificate, and the question about an untrusted certificate
  // when none is kept; both are handed to the protocol client by OpenHost
  // (a certificate accepted then is kept for the reconnects to that host).
  std::string TrustedFingerprint;
  std::function<bool(const TCertificateInfo&)> OnUntrustedCertificate;
  // SFTP hosts ("sftp://..."): the private key file to log in with ("" for
  // none) and the known_hosts file the host key is checked against ("" for
  // the user's ~/.ssh/known_hosts). TrustedFingerprint and
  // OnUntrustedCertificate serve for a host key that file does not list.
  std::string KeyFile;
  std::string KnownHostsFile;
  // See "Continuing cut files" above.
  bool ContinueCutFiles = false;
  // Anonymous password when both user id and password are empty.
  static constexpr const char* kAnonymousPassword = "pictavo@example.com";

  // host may carry a scheme (ftp_protocol.h) and a port
  // ("ftp.example.com:2121", "[::1]:2121", "ftpes://ftp.example.com").
  bool OpenHost(const std::string& host, const std::string& user_id, bool passive,
                const std::string& password);
  bool Reopen();
  bool ChangeDir(const std::string& path, bool create, bool announce);
  bool FileExists(const std::string& path);
  bool PutStream(std::istream& stream, const std::string& remote_path, bool binary);
  // continue_cut: the remote file may hold the first part of this very file
  // from a store that broke off (the caller knows it from its manifest); with
  // ContinueCutFiles the store then continues it (see above).
  bool PutFile(const std::string& local_path, const std::string& remote_path, bool binary,
               bool continue_cut = false);
  // Deletes a remote file (path from the login folder); false, reported,
  // when the server refuses.
  bool DeleteRemoteFile(const std::string& remote_path);
  bool PutText(const std::string& text, const std::string& remote_path);
  void AbortTransfer() noexcept;
  void CloseHost() noexcept;
  void ForgetDir() { RemoteDir.clear(); }
  bool CheckAbort();
  void ReportError(const std::string& message);

  const std::string& LoginDir() const { return login_dir_; }
  bool Connected() const;
  // True while the session speaks SFTP (the last OpenHost named sftp://).
  bool IsSftp() const { return sftp_ != nullptr; }
  bool Failed() const { return failed_; }
  // The protocol client (null before the first OpenHost).
  TFtpClient* Client() { return client_.get(); }
  // The fingerprint of the certificate or host key accepted on this
  // session's host (kept or confirmed), "" when the system trusts it.
  std::string AcceptedFingerprint() const;
  // The user interface that processes events between steps (null: none,
  // as on a thread other than the user interface's); returns the old one.
  TUserInterface* ExchangeUserInterface(TUserInterface* ui);

 private:
  void Log(const std::string& text, bool sent = false);
  // Connected with a control connection that still stands, reopening it
  // when it was lost; false when it cannot be opened.
  bool EnsureConnected();
  // Logs the announcement and connects and logs in; false on failure.
  bool Connect(const std::string& announcement);
  void ConnectStep();
  void HookLine(const std::string& line, bool sent);
  bool OpenSftpHost(const std::string& host, const std::string& user_id,
                    const std::string& password);
  void SftpConnectStep();
  bool SftpChangeDir(const std::string& wanted, bool create);
  bool SftpPutStream(std::istream& stream, const std::string& folder, const std::string& name,
                     bool binary, bool continue_cut);
  enum class TContinued { Done, NotPossible };
  // Continues the remote file name (in the current folder) with the rest of
  // stream; NotPossible leaves the stream to be sent whole. Throws on a
  // failed transfer.
  TContinued ContinueStore(std::istream& stream, const std::string& folder,
                           const std::string& name);
  bool PutStreamImpl(std::istream& stream, const std::string& remote_path, bool binary,
                     bool continue_cut);

  const std::atomic<bool>& abort_requested_;
  TUserInterface* ui_;
  std::unique_ptr<TFtpClient> client_;
  std::unique_ptr<TSftpSession> sftp_;  // set while the host is an SFTP host
  TSftpSettings sftp_settings_;
  std::string login_dir_;
  bool failed_ = false;
};

// The upload job's log sink: every line goes to log.LogLine (an empty text
// as an empty line); a sent line that begins with "> pass " (any case) keeps
// those seven characters and shows "*" for each following character.
TEnhFtpClient::TLogEvent FtpProgressLogSink(TProgressLog& log);

}  // namespace pictavo
