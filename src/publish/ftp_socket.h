#pragma once
// TCP sockets for the FTP client: RAII handles, connecting with a time-out,
// reading and writing with time-outs, host:port parsing, and the socket error
// numbers the FTP session reports (errno values mapped onto the classic
// socket error numbers, negated: ECONNREFUSED gives -10061). A socket may
// carry TLS (StartTls, see tls_channel.h): reading and writing then go
// through it with the same time-outs and cancel checks.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace pictavo {

// A socket failure: the message names the operation and the socket error
// number ("... (socket error # 10061)"), code() is that number negated.
class ESocketError : public EPictavo {
 public:
  ESocketError(const std::string& message, int code) : EPictavo(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// Asked while a socket operation waits (at least every kCancelPollMs): true
// stops the wait at once with an ESocketError of code kSocketCancelled. An
// empty check never cancels.
using TCancelCheck = std::function<bool()>;
inline constexpr int kCancelPollMs = 100;
// The code of a wait stopped by its cancel check ("Interrupted function call").
inline constexpr int kSocketCancelled = -10004;

// Waits for the events on fd; false on time-out. Restarts after signals with
// the time that is left, and asks cancel at least every kCancelPollMs (a
// cancel throws ESocketError kSocketCancelled naming what).
bool WaitForSocket(int fd, short events, int timeout_ms, const TCancelCheck& cancel,
                   const char* what);

// The negated socket error number of an errno value (ETIMEDOUT -10060,
// ECONNREFUSED -10061, EHOSTDOWN -10064, ENOTCONN -10057, ECONNRESET -10054,
// ENETUNREACH -10051, EHOSTUNREACH -10065, ENETDOWN -10050 ...); errno values
// without a counterpart give -(10000 + errno)... never 0 for a real error.
int SocketErrorFromErrno(int err);
// The negated number of a getaddrinfo failure (host not found -11001, try
// again -11002, non-recoverable -11003).
int SocketErrorFromResolver(int gai_error);
// "text (socket error # 10061)".
std::string SocketErrorMessage(const std::string& text, int code);

// Host and port of a host text: "name", "name:port", "1.2.3.4:port",
// "[::1]:port" or a bare IPv6 address (more than one ":"). Blanks around the
// text are ignored. nullopt for an empty host or a port that is not 1..65535.
struct THostPort {
  std::string host;
  int port = 0;
};
std::optional<THostPort> ParseHostPort(std::string_view text, int default_port);

// A socket address of either family.
struct TSockAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;
  int Family() const { return storage.ss_family; }
  int Port() const;
  // The numeric host ("127.0.0.1", "::1").
  std::string Host() const;
  void SetPort(int port);
};

class TTlsChannel;
class TTlsContext;

// An owned socket; closed when the object goes away.
class TSocket {
 public:
  TSocket();
  explicit TSocket(int fd);
  ~TSocket();
  TSocket(TSocket&& other) noexcept;
  TSocket& operator=(TSocket&& other) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  int fd() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives up the descriptor (and drops TLS without a close notice).
  int Release();
  // Closes (after the TLS close notice, when it can go out at once).
  void Close() noexcept;
  // Closes with a reset instead of an orderly close (nothing unsent is kept).
  void Reset() noexcept;

  // Runs a TLS handshake as a client for host on the connected socket;
  // from then on every read and write is encrypted. resume offers the TLS
  // session of that (TLS) socket again. Throws ESocketError.
  void StartTls(TTlsContext& context, const std::string& host, int timeout_ms,
                const TCancelCheck& cancel = {}, const TSocket* resume = nullptr);
  // The TLS channel (null on a plain socket).
  const TTlsChannel* Tls() const { return tls_.get(); }
  // Without waiting: 1 when data is ready to read, -1 when the stream has
  // ended (or failed), 0 when nothing is ready.
  int PeekInput();
  // True when data or the end of the stream is ready within timeout_ms.
  bool WaitForInput(int timeout_ms);

  // Sends every byte; throws ESocketError on failure, when no progress is
  // possible for timeout_ms, or when cancel answers true while it waits.
  void SendAll(std::string_view data, int timeout_ms, const TCancelCheck& cancel = {});
  // Receives up to size bytes; 0 at the end of the stream; throws on failure,
  // on time-out and when cancelled.
  size_t Receive(char* buffer, size_t size, int timeout_ms, const TCancelCheck& cancel = {});
  // Ends the sending side (the peer reads the end of the stream; on TLS the
  // close notice goes first, within timeout_ms).
  void ShutdownSend(int timeout_ms = 15000, const TCancelCheck& cancel = {});
  TSockAddress LocalAddress() const;
  TSockAddress PeerAddress() const;

 private:
  int fd_ = -1;
  std::unique_ptr<TTlsChannel> tls_;
};

// Connects to host:port, trying every address the name resolves to, each
// with the time-out; throws ESocketError (-11001 when the name is unknown,
// -10061 when refused, -10060 on time-out ...).
TSocket ConnectTcp(const std::string& host, int port, int timeout_ms,
                   const TCancelCheck& cancel = {});
// Connects to one address.
TSocket ConnectTcp(const TSockAddress& address, int timeout_ms, const TCancelCheck& cancel = {});
// A listening socket on the given address (port 0: any free port).
TSocket ListenTcp(const TSockAddress& address, int backlog = 1);
// Accepts one connection within timeout_ms; throws on failure, time-out or
// cancel.
TSocket AcceptTcp(const TSocket& listener, int timeout_ms, const TCancelCheck& cancel = {});

// Reads CR LF (or LF) terminated lines from a socket. Lines longer than
// max_line bytes are cut: the reader either drops the rest of such a line or,
// with stop_at_overlong, returns the cut line at once and sets Overlong()
// (the stream is then out of step and should be closed).
class TLineReader {
 public:
  explicit TLineReader(size_t max_line = 4096, bool stop_at_overlong = false)
      : max_line_(max_line), stop_at_overlong_(stop_at_overlong) {}
  // The next line without its break; nullopt at the end of the stream. The
  // whole line must arrive within timeout_ms (a line already buffered is
  // returned even when no time is left). Throws ESocketError on failure,
  // time-out or cancel.
  std::optional<std::string> ReadLine(TSocket& socket, int timeout_ms,
                                      const TCancelCheck& cancel = {});
  void Clear() {
    buffer_.clear();
    overlong_ = false;
  }
  bool HasBufferedData() const { return !buffer_.empty(); }
  // The last line returned was cut at max_line bytes (stop_at_overlong only).
  bool Overlong() const { return overlong_; }

 private:
  std::string buffer_;
  size_t max_line_;
  bool stop_at_overlong_;
  bool overlong_ = false;
};

}  // namespace pictavo
