/*
 * Provides the TCP layer under the FTP client: non-blocking POSIX sockets whose waits use poll
 * with a time-out and an optional cancel check. Each failure is thrown as an ESocketError whose
 * code is a negated socket error number, built by SocketErrorFromErrno or SocketErrorFromResolver
 * and worded by SocketErrorMessage. TSocket owns a descriptor and, after StartTls, a TTlsChannel;
 * sending, receiving, peeking and shutdown go through that channel while it exists, and the
 * channel is released before the descriptor is closed. ConnectTcp tries the resolved addresses in
 * turn; ListenTcp and AcceptTcp set up and accept a data connection. TLineReader keeps bytes read
 * past a line break for its next call.
 */
#include "publish/ftp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <fmt/format.h>

#include "publish/tls_channel.h"

namespace pictavo {

namespace {

// The cancel code serves both as the thrown code and in the message: "... was cancelled (socket
// error # 10004)".
[[noreturn]] void ThrowCancelled(const std::string& what) {
  throw ESocketError(SocketErrorMessage(what + " was cancelled", kSocketCancelled),
                     kSocketCancelled);
}

[[noreturn]] void ThrowErrno(const std::string& what, int err) {
  int code = SocketErrorFromErrno(err);
  throw ESocketError(SocketErrorMessage(what, code), code);
}

[[noreturn]] void ThrowTimeout(const std::string& what) {
  ThrowErrno(what + " timed out", ETIMEDOUT);
}

// If F_GETFL fails, the flags stay unchanged. Without O_NONBLOCK, send, recv and accept would
// block, and their EAGAIN branches, which apply the time-outs, would never run.
void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

bool WaitForSocket(int fd, short events, int timeout_ms, const TCancelCheck& cancel,
                   const char* what) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed once, so rounds repeated after EINTR or cancel slices wait only for the
  // time that is left.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (cancel && cancel()) ThrowCancelled(what);
    pollfd p{fd, events, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int ms = left.count() < 0 ? 0 : static_cast<int>(left.count());
    // With a cancel check, each poll lasts at most kCancelPollMs. A 350 ms time-out then polls for
    // 100, 100, 100 and 50 ms before returning false; without a check, it polls once for the whole
    // time.
    const bool sliced = cancel && ms > kCancelPollMs;
    int rc = ::poll(&p, 1, sliced ? kCancelPollMs : ms);
    if (rc > 0) return true;
    if (rc == 0) {
      if (sliced) continue;
      return false;
    }
    if (errno != EINTR) return true;  // let the following call report the error
  }
}

// EPIPE and ECONNRESET both give -10054. An errno without a case gives -(10000 + errno), so 12
// gives -10012; 0 or a negative value gives -10000.
int SocketErrorFromErrno(int err) {
  switch (err) {
    case EACCES:
      return -10013;
    case EFAULT:
      return -10014;
    case EINVAL:
      return -10022;
    case EDESTADDRREQ:
      return -10039;
    case EOPNOTSUPP:
      return -10045;
    case ENETDOWN:
      return -10050;
    case ENETUNREACH:
      return -10051;
    case ENETRESET:
      return -10052;
    case ECONNRESET:
      return -10054;
    case EPIPE:
      return -10054;  // the peer went away while we were sending
    case ENOTCONN:
      return -10057;
    case ETIMEDOUT:
      return -10060;
    case ECONNREFUSED:
      return -10061;
    case EHOSTDOWN:
      return -10064;
    case EHOSTUNREACH:
      return -10065;
    case EADDRINUSE:
      return -10048;
    case EADDRNOTAVAIL:
      return -10049;
    case ECONNABORTED:
      return -10053;
    case EMFILE:
      return -10024;
    default:
      return err > 0 ? -(10000 + err) : -10000;
  }
}

// EAI_SYSTEM has no case here; ConnectTcp maps it through errno instead.
int SocketErrorFromResolver(int gai_error) {
  switch (gai_error) {
    case EAI_AGAIN:
      return -11002;
    case EAI_FAIL:
      return -11003;
    default:
      return -11001;  // EAI_NONAME, EAI_NODATA, EAI_FAMILY ...
  }
}

// The code is negated back for display: -10061 gives "(socket error # 10061)".
std::string SocketErrorMessage(const std::string& text, int code) {
  return fmt::format("{} (socket error # {})", text, -code);
}

std::optional<THostPort> ParseHostPort(std::string_view text, int default_port) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  THostPort result;
  result.port = default_port;
  std::string_view port_text;
  bool has_port = false;
  // In the bracketed form, anything after "]" must be ":port": "[::1]:2121" gives ::1 and 2121,
  // while "[::1]x" and "[]" give nullopt.
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    result.host = std::string(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return std::nullopt;
      port_text = rest.substr(1);
      has_port = true;
    }
  } else {
    size_t first = text.find(':');
    size_t last = text.rfind(':');
    // Exactly one colon means name:port, as in "example.com:2121". Two or more colons mean a bare
    // IPv6 address, kept whole with the default port.
    if (first != std::string_view::npos && first == last) {
      result.host = std::string(text.substr(0, first));
      port_text = text.substr(first + 1);
      has_port = true;
    } else {
      result.host = std::string(text);  // a name, or a bare IPv6 address
    }
  }
  if (result.host.empty()) return std::nullopt;
  if (has_port) {
    // At most five digits are allowed, so the int cannot overflow. "host:" fails here, while
    // "99999" and "0" fail the range check below.
    if (port_text.empty() || port_text.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9') return std::nullopt;
      port = port * 10 + (c - '0');
    }
    result.port = port;
  }
  // This check also rejects a default_port outside 1..65535 when the text names no port.
  if (result.port < 1 || result.port > 65535) return std::nullopt;
  return result;
}

int TSockAddress::Port() const {
  if (storage.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  if (storage.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  return 0;
}

void TSockAddress::SetPort(int port) {
  if (storage.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&storage)->sin_port = htons(static_cast<uint16_t>(port));
  else if (storage.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port = htons(static_cast<uint16_t>(port));
}

// For an unknown family, the zeroed buffer makes the result "".
std::string TSockAddress::Host() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET)
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text,
                sizeof text);
  else if (storage.ss_family == AF_INET6)
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text,
                sizeof text);
  return text;
}

TSocket::TSocket() = default;

TSocket::TSocket(int fd) : fd_(fd) {}

TSocket::~TSocket() {
  Close();
}

// The moved-from socket is left with fd -1, so its destructor closes nothing.
TSocket::TSocket(TSocket&& other) noexcept : fd_(other.fd_), tls_(std::move(other.tls_)) {
  other.fd_ = -1;
}

TSocket& TSocket::operator=(TSocket&& other) noexcept {
  if (this != &other) {
    // The socket held before is closed first, with its TLS close notice, and only then is the
    // other one taken over.
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
    tls_ = std::move(other.tls_);
  }
  return *this;
}

// The channel is dropped without ShutdownNow, so no close notice goes out; the caller then owns
// the descriptor.
int TSocket::Release() {
  tls_.reset();
  int fd = fd_;
  fd_ = -1;
  return fd;
}

// The close notice is attempted while the descriptor is still open. Both members are reset, so a
// second call does nothing.
void TSocket::Close() noexcept {
  if (tls_) {
    tls_->ShutdownNow();
    tls_.reset();
  }
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

// Dropping tls_ first keeps Close from sending a close notice. A zero linger then makes close
// abort the connection and discard unsent data.
void TSocket::Reset() noexcept {
  tls_.reset();
  if (fd_ >= 0) {
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    Close();
  }
}

void TSocket::StartTls(TTlsContext& context, const std::string& host, int timeout_ms,
                       const TCancelCheck& cancel, const TSocket* resume) {
  if (fd_ < 0) ThrowErrno("TLS handshake failed", ENOTCONN);
  // Any earlier channel is destroyed before the new handshake. The session to resume comes from
  // the other socket's channel, and is null when that socket has no TLS.
  tls_.reset();
  const TTlsChannel* previous = resume != nullptr ? resume->tls_.get() : nullptr;
  tls_ = std::make_unique<TTlsChannel>(context, fd_, host, timeout_ms, cancel, previous);
}

int TSocket::PeekInput() {
  if (fd_ < 0) return -1;
  if (tls_) return tls_->PeekInput();
  // A zero-time poll and a one-byte MSG_PEEK consume nothing. recv returning 0 (end of stream) or
  // a hard error gives -1.
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  char c;
  const ssize_t n = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
  if (n > 0) return 1;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;
}

bool TSocket::WaitForInput(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  // A negative time-out counts as 0, which means a single PeekInput check.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // TLS records that carry no data (session tickets) wake the poll too.
    if (PeekInput() != 0) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    // On a plain socket, a poll time-out or poll error ends the wait. With TLS, the loop returns
    // to PeekInput, because fd readiness may come from a record that holds no data.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0 && !tls_) return false;
  }
}

void TSocket::SendAll(std::string_view data, int timeout_ms, const TCancelCheck& cancel) {
  if (fd_ < 0) ThrowErrno("Send failed", ENOTCONN);
  if (tls_) {
    tls_->SendAll(data, timeout_ms, cancel);
    return;
  }
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error (-10054) instead of a signal. A send
    // that returns 0 is also reported as EPIPE.
    ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Each stall gets the full timeout_ms again, so the limit applies per wait, not to the whole
      // send.
      if (!WaitForSocket(fd_, POLLOUT, timeout_ms, cancel, "Send")) ThrowTimeout("Send");
      continue;
    }
    ThrowErrno("Send failed", n < 0 ? errno : EPIPE);
  }
}

size_t TSocket::Receive(char* buffer, size_t size, int timeout_ms, const TCancelCheck& cancel) {
  if (fd_ < 0) ThrowErrno("Receive failed", ENOTCONN);
  if (tls_) return tls_->Receive(buffer, size, timeout_ms, cancel);
  for (;;) {
    ssize_t n = ::recv(fd_, buffer, size, 0);
    // Any bytes at all are returned at once, possibly fewer than size; 0 means the end of the
    // stream.
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitForSocket(fd_, POLLIN, timeout_ms, cancel, "Receive")) ThrowTimeout("Receive");
      continue;
    }
    ThrowErrno("Receive failed", errno);
  }
}

void TSocket::ShutdownSend(int timeout_ms, const TCancelCheck& cancel) {
  // The TLS close notice goes out before SHUT_WR. ENOTCONN is ignored because the peer may already
  // have closed.
  if (tls_ && fd_ >= 0) tls_->Shutdown(timeout_ms, cancel);
  if (fd_ >= 0 && ::shutdown(fd_, SHUT_WR) != 0 && errno != ENOTCONN)
    ThrowErrno("Shutdown failed", errno);
}

TSockAddress TSocket::LocalAddress() const {
  TSockAddress address;
  // The length is passed in as the full storage size, and the call replaces it with the real size.
  address.length = sizeof address.storage;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
    ThrowErrno("Cannot read the local address", errno);
  return address;
}

TSockAddress TSocket::PeerAddress() const {
  TSockAddress address;
  address.length = sizeof address.storage;
  if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address.storage), &address.length) != 0)
    ThrowErrno("Cannot read the peer address", errno);
  return address;
}

TSocket ConnectTcp(const TSockAddress& address, int timeout_ms, const TCancelCheck& cancel) {
  // On every throw below, the TSocket destructor closes the new descriptor.
  TSocket socket(::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) ThrowErrno("Cannot create a socket", errno);
  SetNonBlocking(socket.fd());
  std::string where = address.Family() == AF_INET6
                          ? fmt::format("[{}]:{}", address.Host(), address.Port())
                          : fmt::format("{}:{}", address.Host(), address.Port());
  int rc =
      ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length);
  // EINTR is handled like EINPROGRESS: the connection carries on in the background, and its result
  // is read after the wait.
  if (rc != 0 && errno != EINPROGRESS && errno != EINTR)
    ThrowErrno("Cannot connect to " + where, errno);
  if (rc != 0) {
    if (!WaitForSocket(socket.fd(), POLLOUT, timeout_ms, cancel, "Connecting"))
      ThrowErrno("Cannot connect to " + where, ETIMEDOUT);
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the outcome of the pending connect: a refusal gives ECONNREFUSED, which is
    // reported as -10061.
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) ThrowErrno("Cannot connect to " + where, err);
  }
  // This sends short command lines without delay; a failure here is ignored.
  int one = 1;
  ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return socket;
}

TSocket ConnectTcp(const std::string& host, int port, int timeout_ms, const TCancelCheck& cancel) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  // On every failure except EAI_SYSTEM, the lookup is repeated without AI_ADDRCONFIG.
  if (rc == EAI_ADDRFAMILY || (rc != 0 && rc != EAI_SYSTEM)) {
    // Loopback-only machines answer AI_ADDRCONFIG queries with nothing; ask again plainly.
    hints.ai_flags = 0;
    rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  }
  if (rc != 0) {
    int code = rc == EAI_SYSTEM ? SocketErrorFromErrno(errno) : SocketErrorFromResolver(rc);
    throw ESocketError(SocketErrorMessage("Cannot find the host \"" + host + "\"", code), code);
  }
  // The list is freed on every exit, including the return from inside the loop.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);
  std::optional<ESocketError> last;
  for (addrinfo* a = found; a; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    TSockAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = static_cast<socklen_t>(a->ai_addrlen);
    try {
      return ConnectTcp(address, timeout_ms, cancel);
    } catch (const ESocketError& e) {
      // A cancel ends the loop at once. Any other failure is remembered and the next address is
      // tried, so an unreachable IPv6 address can still be followed by a working IPv4 one.
      if (e.code() == kSocketCancelled) throw;
      last = e;
    }
  }
  // The error of the last address tried is thrown. When every entry was skipped, host-not-found
  // (-11001) is thrown instead.
  if (last) throw *last;
  int code = SocketErrorFromResolver(EAI_NONAME);
  throw ESocketError(SocketErrorMessage("Cannot find the host \"" + host + "\"", code), code);
}

TSocket ListenTcp(const TSockAddress& address, int backlog) {
  TSocket socket(::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.Valid()) ThrowErrno("Cannot create a socket", errno);
  int one = 1;
  ::setsockopt(socket.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) != 0)
    ThrowErrno("Cannot bind a listening socket", errno);
  if (::listen(socket.fd(), backlog) != 0) ThrowErrno("Cannot listen", errno);
  // Non-blocking mode makes accept return EAGAIN, so AcceptTcp can wait with its time-out and
  // cancel check.
  SetNonBlocking(socket.fd());
  return socket;
}

TSocket AcceptTcp(const TSocket& listener, int timeout_ms, const TCancelCheck& cancel) {
  for (;;) {
    int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) return TSocket(fd);
    // A connection aborted before it was accepted is skipped, and the next one is awaited.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitForSocket(listener.fd(), POLLIN, timeout_ms, cancel,
                         "Accepting the data connection"))
        ThrowTimeout("Accepting the data connection");
      continue;
    }
    ThrowErrno("Accepting the data connection failed", errno);
  }
}

std::optional<std::string> TLineReader::ReadLine(TSocket& socket, int timeout_ms,
                                                 const TCancelCheck& cancel) {
  using Clock = std::chrono::steady_clock;
  // A negative time-out counts as 0.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  overlong_ = false;
  bool overflow = false;
  std::string line;
  for (;;) {
    // A complete line already in the buffer is returned before any time check.
    size_t lf = buffer_.find('\n');
    if (lf != std::string::npos) {
      if (!overflow) {
        line = buffer_.substr(0, lf);
        // One trailing CR is removed: "220 ok\r\n" gives "220 ok".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > max_line_) {
          line.resize(max_line_);
          overlong_ = stop_at_overlong_;
        }
      }
      buffer_.erase(0, lf + 1);
      return line;
    }
    // Over max_line_ bytes with no break: the first max_line_ bytes are kept. With
    // stop_at_overlong they are returned at once; otherwise later bytes are discarded until the
    // break, and that kept start becomes the line (4096 bytes out of a 10000-byte line).
    if (buffer_.size() > max_line_) {
      // Keep the start of an overlong line and drop the rest of it.
      if (!overflow) line = buffer_.substr(0, max_line_);
      if (stop_at_overlong_) {
        overlong_ = true;
        buffer_.clear();
        return line;
      }
      overflow = true;
      buffer_.clear();
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time-out is thrown only when no complete line is buffered.
    if (left <= 0) ThrowTimeout("Receive");
    char chunk[4096];
    size_t n = socket.Receive(chunk, sizeof chunk, static_cast<int>(left), cancel);
    // At the end of the stream, a last line without a break is still returned; nullopt comes only
    // when nothing is pending.
    if (n == 0) {
      if (buffer_.empty() && !overflow) return std::nullopt;
      if (!overflow) line = buffer_;
      buffer_.clear();
      return line;
    }
    buffer_.append(chunk, n);
  }
}

}  // namespace pictavo
