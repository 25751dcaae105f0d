/*
 * Runs TLS client connections over a non-blocking socket that the caller owns, using OpenSSL. A
 * custom BIO feeds OpenSSL from the socket and turns "would block" into retry flags. Each time a
 * handshake or a read or write call asks to wait, the channel polls the socket through
 * WaitForSocket and then tries again. A TTlsContext holds the shared client settings and keeps the
 * newest session ticket through a new-session callback, so that later channels can offer it for
 * resumption. After the handshake, the constructor records the server certificate's fingerprint
 * and trust verdict in certificate_, and every failure is thrown as ESocketError.
 */
#include "publish/tls_channel.h"

#include <arpa/inet.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>

#include <fmt/format.h>

namespace pictavo {

namespace {

using Clock = std::chrono::steady_clock;

// The errno value is turned into the socket error code, which is used for both the message and the
// exception.
[[noreturn]] void ThrowErrno(const std::string& what, int err) {
  const int code = SocketErrorFromErrno(err);
  throw ESocketError(SocketErrorMessage(what, code), code);
}

// Only the first queued error is reported. The rest of the queue is cleared so that no stale entry
// is blamed on a later call. With an empty queue the message is just what.
[[noreturn]] void ThrowTls(const std::string& what) {
  // The reason of the first queued OpenSSL error, in OpenSSL's words.
  const unsigned long error = ERR_get_error();
  ERR_clear_error();
  std::string reason;
  if (error != 0) {
    const char* text = ERR_reason_error_string(error);
    reason = text != nullptr ? text : fmt::format("error {:#x}", error);
  }
  throw ESocketError(reason.empty() ? what : what + ": " + reason, kTlsFailure);
}

// Never negative: once the deadline has passed, the wait gets 0 ms.
int LeftMs(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The socket under OpenSSL: send() with MSG_NOSIGNAL, so that a peer that
// went away gives an error instead of SIGPIPE.
struct TBioState {
  // Not owned: BioDestroy frees only this state and never closes the socket.
  int fd = -1;
  // Set when recv returns 0 and reported through BIO_CTRL_EOF.
  bool eof = false;
};

// Returns send's result as it is. On EAGAIN or EINTR it sets the retry flag, so SSL_get_error
// reports WANT_WRITE and the caller waits. Any other error sets no flag, which gives
// SSL_ERROR_SYSCALL with errno still set.
int BioWrite(BIO* bio, const char* data, int size) {
  auto* state = static_cast<TBioState*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t n = ::send(state->fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    BIO_set_retry_write(bio);
  return static_cast<int>(n);
}

// Same scheme as BioWrite, with SSL_ERROR_WANT_READ on a would-block; a result of 0 also marks end
// of stream.
int BioRead(BIO* bio, char* data, int size) {
  auto* state = static_cast<TBioState*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  const ssize_t n = ::recv(state->fd, data, static_cast<size_t>(size), 0);
  if (n == 0) state->eof = true;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) BIO_set_retry_read(bio);
  return static_cast<int>(n);
}

// Only flush and EOF are answered. Flush succeeds at once because send writes straight to the
// socket with nothing buffered, and every other control gets 0.
long BioCtrl(BIO* bio, int command, long, void*) {
  auto* state = static_cast<TBioState*>(BIO_get_data(bio));
  switch (command) {
    case BIO_CTRL_FLUSH:
      return 1;
    case BIO_CTRL_EOF:
      return state != nullptr && state->eof ? 1 : 0;
    default:
      return 0;
  }
}

// Marks the BIO ready; its TBioState is attached afterwards by the TTlsChannel constructor.
int BioCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

// Called when SSL_free frees the BIO that SSL_set_bio handed over.
int BioDestroy(BIO* bio) {
  delete static_cast<TBioState*>(BIO_get_data(bio));
  BIO_set_data(bio, nullptr);
  return 1;
}

// Built once, on first use, as a function-local static; every channel shares it and it is never
// freed.
const BIO_METHOD* SocketBioMethod() {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "pictavo socket");
    BIO_meth_set_write(m, BioWrite);
    BIO_meth_set_read(m, BioRead);
    BIO_meth_set_ctrl(m, BioCtrl);
    BIO_meth_set_create(m, BioCreate);
    BIO_meth_set_destroy(m, BioDestroy);
    return m;
  }();
  return method;
}

bool IsIpAddress(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The memory BIO's data is not NUL-terminated, so it is copied by its size.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 && data != nullptr ? std::string(data, static_cast<size_t>(size)) : "";
}

std::string NameText(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || name == nullptr) return "";
  // RFC 2253 form, but with bytes above 0x7F left unescaped so that UTF-8 names stay readable.
  X509_NAME_print_ex(bio.get(), name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  return BioText(bio.get());
}

std::string TimeText(const ASN1_TIME* time) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio || time == nullptr) return "";
  ASN1_TIME_print(bio.get(), time);
  return BioText(bio.get());
}

// Two upper-case hex digits per byte, with colons between them: {0xAB, 0x0C} gives "AB:0C", and 32
// bytes give 95 characters.
std::string FingerprintText(const unsigned char* bytes, size_t size) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < size; ++i) {
    if (i > 0) text += ':';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
  }
  return text;
}

// The newest TLS session of a context's connections. TLS 1.3 servers may take
// a session ticket only once, so each new connection offers the newest one.
struct TSessionSlot {
  // One owned reference, freed when it is replaced and when the slot is destroyed.
  SSL_SESSION* session = nullptr;
  ~TSessionSlot() { SSL_SESSION_free(session); }
};

// Returning 1 tells OpenSSL that the callback took the session's reference. When the context has
// detached its slot, 0 leaves the session to OpenSSL.
int KeepNewSession(SSL* ssl, SSL_SESSION* session) {
  auto* slot = static_cast<TSessionSlot*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  if (slot == nullptr) return 0;
  SSL_SESSION_free(slot->session);
  slot->session = session;
  return 1;  // the slot keeps the reference
}

}  // namespace

// Skips ':', blanks and tabs wherever they stand, so "A:B" counts as "AB". Any other non-hex
// character rejects the whole text, and digits are upper-cased before they are regrouped in pairs.
std::optional<std::string> NormalizeFingerprint(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == ' ' || c == '\t') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // 64 hex digits are the 32 bytes of a SHA-256 digest.
  if (digits.size() != 64) return std::nullopt;
  std::string result;
  for (size_t i = 0; i < digits.size(); i += 2) {
    if (i > 0) result += ':';
    result += digits.substr(i, 2);
  }
  return result;
}

struct TTlsContext::TImpl {
  SSL_CTX* ctx = nullptr;
  TSessionSlot newest;
  ~TImpl() {
    // Connections that outlive the context keep its settings, not the slot.
    if (ctx != nullptr) SSL_CTX_set_app_data(ctx, nullptr);
    SSL_CTX_free(ctx);
  }
};

TTlsContext::TTlsContext() : impl_(std::make_unique<TImpl>()) {
  impl_->ctx = SSL_CTX_new(TLS_client_method());
  if (impl_->ctx == nullptr) ThrowTls("Cannot set up TLS");
  SSL_CTX_set_min_proto_version(impl_->ctx, TLS1_2_VERSION);
  // The certificate is judged after the handshake (see TTlsChannel), so the
  // handshake records the verdict instead of failing on it.
  SSL_CTX_set_verify(impl_->ctx, SSL_VERIFY_NONE, nullptr);
  // Loads the system trust store, which the verdict read after the handshake depends on.
  SSL_CTX_set_default_verify_paths(impl_->ctx);
  // Partial writes let SSL_write_ex report fewer bytes, which SendAll steps past. A moving buffer
  // allows a retry with a pointer that has moved on.
  SSL_CTX_set_mode(impl_->ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // Many FTP servers close data connections without the TLS close notice.
  SSL_CTX_set_options(impl_->ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Without an internal store, sessions reach only KeepNewSession, so newest is their one store.
  SSL_CTX_set_session_cache_mode(impl_->ctx,
                                 SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_set_app_data(impl_->ctx, &impl_->newest);
  SSL_CTX_sess_set_new_cb(impl_->ctx, KeepNewSession);
}

TTlsContext::~TTlsContext() = default;

struct TTlsChannel::TImpl {
  SSL* ssl = nullptr;
  int fd = -1;
  ~TImpl() { SSL_free(ssl); }

  // Waits as the last call asked (read or write); false on time-out.
  bool Wait(int error, int timeout_ms, const TCancelCheck& cancel, const char* what) const {
    const short events = error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    return WaitForSocket(fd, events, timeout_ms, cancel, what);
  }
};

TTlsChannel::TTlsChannel(TTlsContext& context, int fd, const std::string& host, int timeout_ms,
                         const TCancelCheck& cancel, const TTlsChannel* resume)
    : impl_(std::make_unique<TImpl>()) {
  ERR_clear_error();
  impl_->fd = fd;
  // From here on the SSL is freed by TImpl's destructor, even when the constructor throws later.
  impl_->ssl = SSL_new(context.impl_->ctx);
  if (impl_->ssl == nullptr) ThrowTls("Cannot set up TLS");
  BIO* bio = BIO_new(SocketBioMethod());
  if (bio == nullptr) ThrowTls("Cannot set up TLS");
  BIO_set_data(bio, new TBioState{fd, false});
  // One BIO for both directions; the SSL takes it over and frees it with itself.
  SSL_set_bio(impl_->ssl, bio, bio);
  // An IP address gets no SNI and is checked against the certificate's IP entries; a name is sent
  // as SNI and checked as the host name.
  if (IsIpAddress(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(impl_->ssl), host.c_str());
  } else {
    SSL_set_tlsext_host_name(impl_->ssl, host.c_str());
    SSL_set1_host(impl_->ssl, host.c_str());
  }
  // The context's newest session is offered when it can still be resumed, otherwise the session of
  // resume's connection. SSL_set_session takes its own reference, so the one from SSL_get1_session
  // is released.
  if (resume != nullptr) {
    SSL_SESSION* session = context.impl_->newest.session;
    if (session != nullptr && SSL_SESSION_is_resumable(session)) {
      SSL_set_session(impl_->ssl, session);
    } else if ((session = SSL_get1_session(resume->impl_->ssl)) != nullptr) {
      SSL_set_session(impl_->ssl, session);
      SSL_SESSION_free(session);
    }
  }
  // One deadline covers the whole handshake, so several rounds of waiting together stay within
  // timeout_ms.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_connect(impl_->ssl);
    if (rc == 1) break;
    const int error = SSL_get_error(impl_->ssl, rc);
    // errno is saved at once, before later calls can change it.
    const int saved_errno = errno;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!impl_->Wait(error, LeftMs(deadline), cancel, "The TLS handshake"))
        ThrowErrno("The TLS handshake with \"" + host + "\" timed out", ETIMEDOUT);
      continue;
    }
    // With no OpenSSL error queued the failure lies in the socket; an errno of 0 means the peer
    // closed it.
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      if (saved_errno != 0)
        ThrowErrno("The TLS handshake with \"" + host + "\" failed", saved_errno);
      throw ESocketError("The server closed the connection during the TLS handshake", kTlsFailure);
    }
    ThrowTls("The TLS handshake with \"" + host + "\" failed");
  }

  // With no certificate, trusted stays false and the fingerprint stays empty.
  std::unique_ptr<X509, decltype(&X509_free)> cert(SSL_get1_peer_certificate(impl_->ssl),
                                                   &X509_free);
  if (!cert) {
    certificate_.problem = "the server presented no certificate";
    return;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (X509_digest(cert.get(), EVP_sha256(), digest, &size) == 1)
    certificate_.fingerprint = FingerprintText(digest, size);
  certificate_.subject = NameText(X509_get_subject_name(cert.get()));
  certificate_.issuer = NameText(X509_get_issuer_name(cert.get()));
  certificate_.valid_until = TimeText(X509_get0_notAfter(cert.get()));
  // The handshake records this verdict even under SSL_VERIFY_NONE, and it includes the host or IP
  // check set up above.
  const long verdict = SSL_get_verify_result(impl_->ssl);
  certificate_.trusted = verdict == X509_V_OK && !certificate_.fingerprint.empty();
  // For example "self-signed certificate".
  if (!certificate_.trusted) certificate_.problem = X509_verify_cert_error_string(verdict);
}

TTlsChannel::~TTlsChannel() = default;

bool TTlsChannel::SessionReused() const {
  return SSL_session_reused(impl_->ssl) == 1;
}

// Each successful write drops the bytes it wrote. Every wait gets the full timeout_ms again, so
// the time-out limits one stall rather than the whole send.
void TTlsChannel::SendAll(std::string_view data, int timeout_ms, const TCancelCheck& cancel) {
  while (!data.empty()) {
    ERR_clear_error();
    size_t written = 0;
    const int rc = SSL_write_ex(impl_->ssl, data.data(), data.size(), &written);
    if (rc == 1) {
      data.remove_prefix(written);
      continue;
    }
    const int error = SSL_get_error(impl_->ssl, rc);
    const int saved_errno = errno;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!impl_->Wait(error, timeout_ms, cancel, "Send")) ThrowErrno("Send timed out", ETIMEDOUT);
      continue;
    }
    // A socket failure without an errno is reported as EPIPE.
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)
      ThrowErrno("Send failed", saved_errno != 0 ? saved_errno : EPIPE);
    ThrowTls("Send failed");
  }
}

size_t TTlsChannel::Receive(char* buffer, size_t size, int timeout_ms, const TCancelCheck& cancel) {
  // A record trickled in a byte at a time still has to arrive in time.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    ERR_clear_error();
    size_t got = 0;
    const int rc = SSL_read_ex(impl_->ssl, buffer, size, &got);
    if (rc == 1) return got;
    const int error = SSL_get_error(impl_->ssl, rc);
    const int saved_errno = errno;
    // An orderly close notice ends the stream with 0.
    if (error == SSL_ERROR_ZERO_RETURN) return 0;
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      if (!impl_->Wait(error, LeftMs(deadline), cancel, "Receive"))
        ThrowErrno("Receive timed out", ETIMEDOUT);
      continue;
    }
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
      // An end of file that shows up as a system-call failure with errno 0 also counts as the end
      // of the stream.
      if (saved_errno == 0) return 0;
      ThrowErrno("Receive failed", saved_errno);
    }
    ThrowTls("Receive failed");
  }
}

void TTlsChannel::Shutdown(int timeout_ms, const TCancelCheck& cancel) {
  for (;;) {
    ERR_clear_error();
    const int rc = SSL_shutdown(impl_->ssl);
    // Both 0 (our notice sent, the peer's not yet seen) and 1 return.
    if (rc >= 0) return;  // the notice is out
    const int error = SSL_get_error(impl_->ssl, rc);
    const int saved_errno = errno;
    if (error == SSL_ERROR_WANT_WRITE) {
      if (!impl_->Wait(error, timeout_ms, cancel, "Send")) ThrowErrno("Send timed out", ETIMEDOUT);
      continue;
    }
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && saved_errno != 0)
      ThrowErrno("Send failed", saved_errno);
    // Any other failure is dropped quietly after its queued errors are cleared.
    ERR_clear_error();
    return;
  }
}

// A single try whose result is ignored; the queue is cleared on both sides so later calls see no
// stale errors.
void TTlsChannel::ShutdownNow() noexcept {
  ERR_clear_error();
  SSL_shutdown(impl_->ssl);
  ERR_clear_error();
}

int TTlsChannel::PeekInput() {
  ERR_clear_error();
  char byte = 0;
  size_t got = 0;
  // Peeking leaves the byte unread, but it still processes records that carry no data, such as
  // tickets. The non-blocking BIO keeps it from waiting.
  const int rc = SSL_peek_ex(impl_->ssl, &byte, 1, &got);
  if (rc == 1) return 1;
  const int error = SSL_get_error(impl_->ssl, rc);
  ERR_clear_error();
  // Every other result, a close notice or a socket error alike, gives -1.
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return 0;
  return -1;
}

}  // namespace pictavo
