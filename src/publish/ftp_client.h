#pragma once
// The FTP protocol client: one control connection with its replies, login,
// the commands publishing needs, and data connections in passive mode (EPSV
// first, PASV when the server refuses it; the client remembers which works)
// or active mode (EPRT, PORT when refused). Every command line and reply line
// goes to a log hook; the password never does (PASS is passed on with one "*"
// per character).
//
// FTP over TLS is chosen by the host's scheme (ftp_protocol.h): "ftpes://"
// asks for TLS with AUTH TLS right after the greeting, "ftps://" speaks TLS
// from the first byte; both log in only over TLS, then send PBSZ 0 and PROT P
// so that every data connection is encrypted too, each one taking up the
// control connection's TLS session again. A server that refuses AUTH TLS is
// left at once: nothing falls back to plain FTP.
//
// The server's certificate is accepted when the system's trust store vouches
// for it and it names the host; otherwise only when its SHA-256 fingerprint
// equals TrustedFingerprint, or, with no fingerprint kept, when
// OnUntrustedCertificate accepts it. A certificate whose fingerprint differs
// from the kept one is refused. Either way nothing (not even the user name)
// is sent before the certificate is accepted.
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "publish/ftp_protocol.h"
#include "publish/ftp_reply.h"
#include "publish/ftp_socket.h"
#include "publish/tls_channel.h"

namespace pictavo {

// A failed FTP operation. reply_code() is the code of the reply that refused
// it (0 when none did); socket_error() the negated socket error number of a
// socket failure (0 otherwise).
class EFtpError : public EPictavo {
 public:
  EFtpError(const std::string& message, int reply_code, int socket_error = 0)
      : EPictavo(message), reply_code_(reply_code), socket_error_(socket_error) {}
  int reply_code() const { return reply_code_; }
  int socket_error() const { return socket_error_; }

 private:
  int reply_code_;
  int socket_error_;
};

// Time-outs in milliseconds.
struct TFtpTimeouts {
  int connect_ms = 15000;  // the socket connect of the control and data connections
  int reply_ms = 60000;    // waiting for a reply line
  int data_ms = 60000;     // no progress on a data connection
};

class TFtpClient {
 public:
  // Every command line sent (sent = true) and reply line received; the first
  // line of a reply that the command does not accept, or that begins with
  // "-ERR", comes with "! " in front.
  using TLogHook = std::function<void(const std::string& line, bool sent)>;
  // Called repeatedly while data moves; an answer of true aborts the transfer.
  using TWorkHook = std::function<bool()>;
  using TStateHook = std::function<void(bool connected)>;

  TFtpClient() = default;
  ~TFtpClient();
  TFtpClient(const TFtpClient&) = delete;
  TFtpClient& operator=(const TFtpClient&) = delete;

  // Settings of the next Connect. Host may carry a scheme and a port:
  // "name:2121", "[::1]:2121", "ftpes://name", "ftps://name:9990".
  std::string Host;
  std::string Username;
  std::string Password;
  bool Passive = true;
  TFtpTimeouts Timeouts;
  TLogHook OnLog;
  TWorkHook OnWork;
  TStateHook OnStateChange;
  // Asked while any socket operation waits (at least every 100 ms): true
  // stops the wait at once; a running transfer is aborted and the control
  // connection dropped, so a stop request never waits for a time-out.
  TCancelCheck IsCancelled;
  // FTP over TLS: the fingerprint ("AB:CD:...", see NormalizeFingerprint) of
  // a certificate the user confirmed for this host; an accepted untrusted
  // certificate puts its fingerprint here.
  std::string TrustedFingerprint;
  // Asked about a certificate that is not trusted when no fingerprint is
  // kept: true accepts it. Unset: refused.
  std::function<bool(const TCertificateInfo&)> OnUntrustedCertificate;

  // Connects, reads the greeting and logs in with USER and PASS. Throws
  // EFtpError; ConnectErrorCode() then tells what failed.
  void Connect();
  // Closes the control connection without QUIT.
  void Disconnect() noexcept;
  // Sends QUIT (errors ignored) and closes.
  void Quit() noexcept;
  bool Connected() const { return control_.Valid(); }
  // Notices, without waiting, a control connection that the server closed
  // (or announced closing with 421) since the last reply, and drops it.
  // True while the connection stands.
  bool CheckAlive();
  // After a failed Connect: the code of a refusing greeting, the negated
  // socket error number of a failed socket connect (host not found, refused,
  // timed out ...), or 0 (for example a refused login).
  int ConnectErrorCode() const { return connect_error_code_; }
  int LastReplyCode() const { return last_reply_.code; }
  const TFtpReply& LastReply() const { return last_reply_; }
  // The protocol of the last Connect.
  TFtpProtocol Protocol() const { return protocol_; }
  // The certificate of the TLS control connection (null without TLS).
  const TCertificateInfo* Certificate() const;

  // Sends one command line and reads its reply; throws EFtpError when the
  // reply code is not among accepted (an empty list accepts 1xx-3xx). The
  // whole reply must arrive within the reply time-out, with at most
  // TFtpReplyParser::kMaxLines lines of at most kMaxLineLength bytes; a
  // server that stalls, streams without end or sends an overlong line fails
  // the command and the control connection is dropped. Reply lines reach the
  // log hook with their control characters made visible (VisibleText).
  TFtpReply SendCommand(const std::string& line, const std::vector<int>& accepted);
  // PWD: the reply's text (257 "folder" ...).
  TFtpReply Pwd();
  void Cwd(const std::string& folder);
  void Cdup();
  TFtpReply Mkd(const std::string& folder);
  // TYPE I or TYPE A, sent only when it differs from the current type.
  void SetBinary(bool binary);
  // NLST path: the lines of the listing (an empty listing gives none).
  std::vector<std::string> Nlst(const std::string& path);
  // STOR name with the stream's bytes from its current position to its end.
  // A data connection that breaks before every byte reached the server is a
  // failure even when the server then reports success. Returns the number of
  // bytes sent.
  uint64_t Stor(const std::string& name, std::istream& data);
  // REST offset: the next STOR writes from offset on. Throws EFtpError with
  // the refusing code when the server does not take it.
  void Rest(uint64_t offset);
  // APPE name: the stream's bytes from its current position added to the
  // end of the remote file.
  uint64_t Appe(const std::string& name, std::istream& data);
  // SIZE name (in binary mode): the size of a remote file; nullopt when the
  // server refuses (no such file, command unknown). Socket failures throw.
  std::optional<uint64_t> Size(const std::string& name);
  // DELE name.
  void Dele(const std::string& name);
  // ABOR: stops the running transfer (from the work hook) or asks the
  // server to abort; errors are ignored.
  void Abort() noexcept;

  // Whether EPSV worked on this host: unknown until the first passive transfer.
  enum class TEpsvState { Unknown, Works, Refused };
  TEpsvState EpsvState() const { return epsv_state_; }
  // Whether the server accepted EPRT in active mode.
  TEpsvState EprtState() const { return eprt_state_; }

 private:
  void Log(const std::string& line, bool sent);
  void SendLine(const std::string& line);
  TFtpReply ReadReply(const std::vector<int>& accepted);
  bool IsAccepted(int code, const std::vector<int>& accepted) const;
  void Fail(const std::string& message, int reply_code, int socket_error = 0);
  void ConnectionLost() noexcept;
  // Opens the data connection before the transfer command; active mode
  // returns the listener in listener (connected later by Accept).
  TSocket OpenPassiveData();
  TSocket OpenActiveListener();
  TSocket StartTransfer(const std::string& command, TSocket& listener);
  uint64_t Store(const std::string& command, std::istream& data);
  void CheckArgument(std::string_view text) const;
  // True when reply text arrives within timeout_ms (or is buffered already).
  bool ReplyPending(int timeout_ms);
  // After ABOR: reads the replies that follow (the one ending the transfer
  // and the one to ABOR; some servers send a third) until none comes.
  void DrainAbortReplies(bool transfer) noexcept;
  bool Cancelled() const { return IsCancelled && IsCancelled(); }
  // TLS on the control connection, and the verdict on its certificate.
  void StartControlTls();
  void CheckCertificate(const TCertificateInfo& certificate);
  // TLS on a data connection, once the server has answered the transfer
  // command.
  void StartDataTls(TSocket& data);

  TSocket control_;
  TFtpProtocol protocol_ = TFtpProtocol::Plain;
  std::string tls_host_;  // the host name or address the certificate must name
  std::unique_ptr<TTlsContext> tls_context_;
  TLineReader reader_{TFtpReplyParser::kMaxLineLength, true};
  TFtpReply last_reply_;
  int connect_error_code_ = 0;
  char type_ = 0;  // 'A', 'I' or 0 when unknown
  std::string epsv_host_;
  TEpsvState epsv_state_ = TEpsvState::Unknown;
  TEpsvState eprt_state_ = TEpsvState::Unknown;
  bool abort_pending_ = false;
  bool transferring_ = false;
  TSocket* data_ = nullptr;  // the running transfer's data connection
};

}  // namespace pictavo
