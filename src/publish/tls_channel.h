#pragma once
// TLS for the FTP client's sockets (FTP over TLS). A TTlsContext holds the
// client settings (TLS 1.2 or newer, the system's trust store); a
// TTlsChannel runs one TLS connection over a connected, non-blocking socket.
// The channel waits like the plain socket does: every wait asks the cancel
// check at least every kCancelPollMs and gives up after its time-out.
//
// Certificates are checked against the trust store and the host name (or IP
// address) the user gave; the handshake itself never refuses a certificate,
// so that the caller can compare an untrusted one with a fingerprint the user
// confirmed before a single command is sent.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "publish/ftp_socket.h"

namespace pictavo {

// The negated error number of a failed TLS handshake or TLS record
// ("TLS failure"), outside the socket error numbers.
inline constexpr int kTlsFailure = -12001;

// The certificate a server presented.
struct TCertificateInfo {
  std::string fingerprint;  // SHA-256 of its DER form: "AB:CD:..." (32 bytes)
  std::string subject;      // one line, "CN=ftp.example.com, O=..."
  std::string issuer;
  std::string valid_until;  // "Dec 31 23:59:59 2027 GMT"
  bool trusted = false;     // the trust store vouches for it and it names the host
  std::string problem;      // why it is not trusted ("self-signed certificate" ...)
};

// A fingerprint in its one written form ("AB:CD:...", upper case): hex digits
// with or without ":" or blanks between the bytes, in any case. nullopt
// unless it gives exactly 32 bytes.
std::optional<std::string> NormalizeFingerprint(std::string_view text);

class TTlsChannel;

// Client settings shared by the control connection and its data
// connections.
class TTlsContext {
 public:
  TTlsContext();
  ~TTlsContext();
  TTlsContext(const TTlsContext&) = delete;
  TTlsContext& operator=(const TTlsContext&) = delete;

 private:
  friend class TTlsChannel;
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// One TLS connection. The socket stays owned by the caller (TSocket) and must
// outlive the channel.
class TTlsChannel {
 public:
  // Runs the handshake on fd as a client for host (a name or an IP address:
  // sent as server name and checked against the certificate). resume, when
  // given, offers a TLS session of that connection again: the newest one of
  // the context, as a TLS 1.3 server may take each session ticket only once
  // (servers may require the data connections to reuse the control
  // connection's session). Throws
  // ESocketError (kTlsFailure, or a socket error, time-out or cancel).
  TTlsChannel(TTlsContext& context, int fd, const std::string& host, int timeout_ms,
              const TCancelCheck& cancel, const TTlsChannel* resume = nullptr);
  ~TTlsChannel();
  TTlsChannel(const TTlsChannel&) = delete;
  TTlsChannel& operator=(const TTlsChannel&) = delete;

  // The server's certificate and whether it is trusted.
  const TCertificateInfo& Certificate() const { return certificate_; }
  // True when the handshake took up the offered session again.
  bool SessionReused() const;

  // As TSocket::SendAll and TSocket::Receive; Receive gives 0 at the end of
  // the TLS stream (an orderly close, or the peer closing the socket).
  void SendAll(std::string_view data, int timeout_ms, const TCancelCheck& cancel);
  size_t Receive(char* buffer, size_t size, int timeout_ms, const TCancelCheck& cancel);
  // Sends the TLS close notice (waiting at most timeout_ms to send it).
  void Shutdown(int timeout_ms, const TCancelCheck& cancel);
  // Sends the close notice when that is possible without waiting.
  void ShutdownNow() noexcept;
  // Without waiting: 1 when application data is ready, -1 when the stream
  // has ended (or failed), 0 when nothing is ready (records such as session
  // tickets are taken up on the way).
  int PeekInput();

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  TCertificateInfo certificate_;
};

}  // namespace pictavo
