/*
 * Implements the FTP protocol client declared in ftp_client.h on top of TSocket connections.
 * Connect opens the control socket, starts TLS and checks the certificate when the scheme asks for
 * it, reads the greeting and logs in. Every later command goes through SendCommand, which checks
 * the line, sends it with SendLine and reads the whole reply with ReadReply against a list of
 * accepted codes. Transfers (Nlst, Stor, Appe) go through StartTransfer, which opens the data
 * connection and encrypts it after the server's preliminary reply. Failures are thrown as
 * EFtpError by Fail, and a broken control connection goes through ConnectionLost; Store and Abort
 * share abort_pending_, transferring_ and data_ so a running store can be cut.
 */
#include "publish/ftp_client.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <fmt/format.h>

#include "platform/case_fold.h"
#include "platform/text_lines.h"

namespace pictavo {

namespace {

// Store reads the local stream and sends it in pieces of this size, from one heap buffer per
// store.
constexpr size_t kChunk = 64 * 1024;
// Nlst counts each line plus one byte for its line end against this limit.
constexpr size_t kMaxListing = 16 * 1024 * 1024;  // bytes of one NLST listing
// DrainAbortReplies waits this long for the first reply and kAbortMoreMs for each later one, so
// the last reply costs at most a short extra pause.
constexpr int kAbortReplyMs = 3000;               // waiting for the first reply after ABOR
constexpr int kAbortMoreMs = 300;                 // waiting for each further one

// The text of a refusing reply for an error message: its first line, and its
// last one after a CR LF when it has several.
std::string ReplyMessage(const TFtpReply& reply) {
  // An empty reply still gives a message with its code, such as "500 (empty reply)".
  if (reply.lines.empty()) return fmt::format("{} (empty reply)", reply.code);
  std::string text = VisibleText(reply.lines.front());
  // A three-line reply shows its first and third lines joined by CR LF; the middle line is left
  // out.
  if (reply.lines.size() > 1) text += "\r\n" + VisibleText(reply.lines.back());
  return text;
}

}  // namespace

TFtpClient::~TFtpClient() {
  // Clearing the hook first keeps the closing Disconnect from reporting a state change during
  // destruction.
  OnStateChange = nullptr;
  Disconnect();
}

void TFtpClient::Log(const std::string& line, bool sent) {
  // Control characters in server text are made visible before the hook sees them, so a reply
  // cannot break or forge log lines.
  if (OnLog) OnLog(VisibleText(line), sent);
}

void TFtpClient::CheckArgument(std::string_view text) const {
  // A line break inside an argument would smuggle a second command onto the line.
  if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
    throw EFtpError("Invalid character (line break) in an FTP command argument", 0);
}

void TFtpClient::ConnectionLost() noexcept {
  // Returns at once when already closed, so OnStateChange hears of each loss only once; type_ = 0
  // makes the next SetBinary send TYPE again.
  if (!control_.Valid()) return;
  control_.Close();
  reader_.Clear();
  type_ = 0;
  if (OnStateChange) OnStateChange(false);
}

void TFtpClient::Fail(const std::string& message, int reply_code, int socket_error) {
  // Fail always throws, so callers treat the code after it as unreachable.
  throw EFtpError(message, reply_code, socket_error);
}

void TFtpClient::SendLine(const std::string& line) {
  if (!control_.Valid()) Fail(SocketErrorMessage("Not connected", -10057), 0, -10057);
  // The password never reaches the log: one "*" per character stands for it.
  if (StartsWithNoCase(line, "PASS ")) {
    // For example "PASS abc" is logged as "PASS ***".
    Log(line.substr(0, 5) + std::string(line.size() - 5, '*'), true);
  } else {
    Log(line, true);
  }
  try {
    // A failed send leaves the control connection unusable, so it is dropped before the error is
    // thrown.
    control_.SendAll(line + "\r\n", Timeouts.reply_ms, IsCancelled);
  } catch (const ESocketError& e) {
    ConnectionLost();
    Fail(e.what(), 0, e.code());
  }
}

bool TFtpClient::IsAccepted(int code, const std::vector<int>& accepted) const {
  // An empty list accepts 100 to 399, so any 4xx or 5xx refuses; a non-empty list accepts only its
  // own codes, so {230, 331} refuses 200.
  if (accepted.empty()) return code >= 100 && code < 400;
  return std::find(accepted.begin(), accepted.end(), code) != accepted.end();
}

TFtpReply TFtpClient::ReadReply(const std::vector<int>& accepted) {
  using Clock = std::chrono::steady_clock;
  // One deadline covers every line of the reply, so a server that trickles lines cannot stretch
  // the wait.
  const auto deadline = Clock::now() + std::chrono::milliseconds(Timeouts.reply_ms);
  TFtpReplyParser parser;
  bool first = true;
  bool bad = false;
  size_t count = 0;
  for (;;) {
    std::optional<std::string> line;
    try {
      // Every line of the reply shares the reply's time.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A deadline already past is passed as a zero wait rather than a negative one.
      line = reader_.ReadLine(control_, left < 0 ? 0 : static_cast<int>(left), IsCancelled);
    } catch (const ESocketError& e) {
      ConnectionLost();
      Fail(e.what(), 0, e.code());
    }
    // No line means the server closed the stream.
    if (!line) {
      ConnectionLost();
      Fail(SocketErrorMessage("Connection closed by the server", -10054), 0, -10054);
    }
    if (reader_.Overlong()) {
      // The cut line is logged as a failure; the connection is dropped because the rest of that
      // line would be read as a new reply.
      Log("! " + *line, false);
      ConnectionLost();
      Fail(fmt::format("The server sent a reply line longer than {} bytes",
                       TFtpReplyParser::kMaxLineLength),
           0);
    }
    if (++count > TFtpReplyParser::kMaxLines) {
      ConnectionLost();
      Fail(fmt::format("The server's reply has more than {} lines", TFtpReplyParser::kMaxLines), 0);
    }
    bool done = parser.AddLine(*line);
    // Only the first line decides acceptance; a line beginning "-ERR" counts as refused even when
    // its code would be accepted.
    if (first) {
      int code = parser.reply().code;
      bad = !IsAccepted(code, accepted) || StartsWithNoCase(*line, "-ERR");
      Log(bad ? "! " + *line : *line, false);
      first = false;
    } else {
      Log(*line, false);
    }
    if (done) break;
  }
  // The reply is kept even when refused, so LastReplyCode and the IPv6 messages in OpenPassiveData
  // and OpenActiveListener see its code.
  last_reply_ = parser.reply();
  // 421: the server is closing the control connection.
  if (last_reply_.code == 421) ConnectionLost();
  if (bad) Fail(ReplyMessage(last_reply_), last_reply_.code);
  return last_reply_;
}

bool TFtpClient::CheckAlive() {
  if (!control_.Valid()) return false;
  // An empty reader and a zero peek mean nothing arrived since the last reply.
  if (!reader_.HasBufferedData() && control_.PeekInput() == 0) {
    return true;  // nothing came: the connection stands
  }
  // Something came unasked: the end of the stream, or a reply such as
  // "421 Timeout" before the server closes.
  try {
    // Errors are swallowed: a 421 or a closed stream has already dropped the connection inside
    // ReadReply, and only the check below decides the result.
    ReadReply({});
  } catch (const EFtpError&) {
  }
  // A negative peek with nothing buffered after the unasked reply is taken as the server's closed
  // side.
  if (control_.Valid() && !reader_.HasBufferedData() && control_.PeekInput() < 0) ConnectionLost();
  return control_.Valid();
}

TFtpReply TFtpClient::SendCommand(const std::string& line, const std::vector<int>& accepted) {
  // The whole line is checked, so no command built from an argument with a line break ever leaves
  // the client.
  CheckArgument(line);
  SendLine(line);
  return ReadReply(accepted);
}

void TFtpClient::Connect() {
  connect_error_code_ = 0;
  // Any previous connection is dropped first, so every Connect starts with an empty reader and an
  // unknown type.
  Disconnect();
  // A host that UnsupportedHostReason rejects fails with code 0 before any socket opens.
  if (const std::string why = UnsupportedHostReason(Host); !why.empty()) Fail(why, 0);
  const TFtpHostScheme scheme = SplitHostScheme(Host);
  protocol_ = scheme.protocol;
  auto target = ParseHostPort(scheme.rest, DefaultPort(protocol_));
  if (!target) {
    connect_error_code_ = -11001;
    Fail(SocketErrorMessage("Invalid host \"" + Host + "\"", -11001), 0, -11001);
  }
  // EPSV and EPRT knowledge survives reconnects to the same host (compared without case) and is
  // forgotten when the host changes.
  if (!EqualsNoCase(Host, epsv_host_)) {
    epsv_host_ = Host;
    epsv_state_ = TEpsvState::Unknown;
    eprt_state_ = TEpsvState::Unknown;
  }
  // Username and Password are checked before connecting, so a line break in them fails without
  // touching the network.
  CheckArgument(Username);
  CheckArgument(Password);
  try {
    control_ = ConnectTcp(target->host, target->port, Timeouts.connect_ms, IsCancelled);
  } catch (const ESocketError& e) {
    connect_error_code_ = e.code();
    Fail(e.what(), 0, e.code());
  }
  reader_.Clear();
  type_ = 0;
  // tls_host_ is the host without scheme or port; the certificate checks and their messages use
  // it.
  tls_host_ = target->host;
  if (OnStateChange) OnStateChange(true);
  // Implicit TLS starts before the greeting; explicit TLS starts after AUTH TLS below.
  if (protocol_ == TFtpProtocol::ImplicitTls) StartControlTls();
  // The greeting: 120 (ready in a moment) may come before 220.
  try {
    TFtpReply greeting = ReadReply({120, 220});
    if (greeting.code == 120) ReadReply({220});
  } catch (const EFtpError& e) {
    // The socket error wins over the reply code; a refusing 421 greeting, for example, leaves 421.
    connect_error_code_ = e.socket_error() ? e.socket_error() : e.reply_code();
    ConnectionLost();
    throw;
  }
  if (protocol_ == TFtpProtocol::ExplicitTls) {
    try {
      SendCommand("AUTH TLS", {234});
    } catch (const EFtpError& e) {
      ConnectionLost();
      // Code 0 is a socket failure and is rethrown as it is; a refusing reply becomes the message
      // about AUTH TLS, with the connection already closed.
      if (e.reply_code() == 0) throw;
      Fail("The server does not offer FTP over TLS (AUTH TLS was refused: " +
               std::string(e.what()) + "); nothing else was sent",
           e.reply_code());
    }
    StartControlTls();
  }
  // A refused login is no connect failure: its code stays 0.
  TFtpReply user = SendCommand("USER " + Username, {230, 331});
  // PASS goes only after 331; a 230 to USER means the login needs no password.
  if (user.code == 331) SendCommand("PASS " + Password, {230, 202});
  if (UsesTls(protocol_)) {
    // Every data connection is encrypted too; a server that will not protect
    // them gets no file.
    try {
      // A refusal of either command drops the connection, so no transfer can run unprotected.
      SendCommand("PBSZ 0", {200});
      SendCommand("PROT P", {200});
    } catch (const EFtpError&) {
      ConnectionLost();
      throw;
    }
  }
}

const TCertificateInfo* TFtpClient::Certificate() const {
  return control_.Tls() != nullptr ? &control_.Tls()->Certificate() : nullptr;
}

void TFtpClient::StartControlTls() {
  try {
    // A new context for each connect; StartDataTls hands the same context to every data
    // connection.
    tls_context_ = std::make_unique<TTlsContext>();
    control_.StartTls(*tls_context_, tls_host_, Timeouts.connect_ms, IsCancelled);
  } catch (const ESocketError& e) {
    connect_error_code_ = e.code();
    ConnectionLost();
    Fail(e.what(), 0, e.code());
  }
  try {
    // The certificate is judged right after the handshake, so no command, not even USER, is sent
    // before it is accepted.
    CheckCertificate(control_.Tls()->Certificate());
  } catch (const EFtpError&) {
    ConnectionLost();
    throw;
  }
}

void TFtpClient::CheckCertificate(const TCertificateInfo& certificate) {
  std::string kept;
  // A fingerprint of blanks only counts as none kept.
  if (!Trim(TrustedFingerprint).empty()) {
    const std::optional<std::string> normal = NormalizeFingerprint(TrustedFingerprint);
    if (!normal)
      Fail("The kept certificate fingerprint \"" + TrustedFingerprint +
               "\" is not a SHA-256 fingerprint (32 bytes in hexadecimal)",
           0);
    kept = *normal;
  }
  // A matching kept fingerprint accepts even a certificate the trust store rejects.
  if (!kept.empty() && kept == certificate.fingerprint) return;
  // A certificate the trust store vouches for stays accepted when the server
  // renews it.
  if (certificate.trusted) return;
  const std::string problem = certificate.problem.empty() ? "not trusted" : certificate.problem;
  // With a fingerprint kept, a different untrusted certificate is refused without asking
  // OnUntrustedCertificate.
  if (!kept.empty()) {
    Fail(fmt::format("The certificate of \"{}\" has changed: its SHA-256 fingerprint is {}, but "
                     "the fingerprint confirmed for this host is {} ({}). The connection was "
                     "refused; nothing was sent",
                     tls_host_, certificate.fingerprint, kept, problem),
         0);
  }
  if (OnUntrustedCertificate && !certificate.fingerprint.empty() &&
      OnUntrustedCertificate(certificate)) {
    // The accepted fingerprint is stored, so later connects to this host accept the certificate
    // without asking again.
    TrustedFingerprint = certificate.fingerprint;
    return;
  }
  Fail(fmt::format("The certificate of \"{}\" is not trusted ({}); its SHA-256 fingerprint {} "
                   "was not confirmed, so the connection was refused and nothing was sent",
                   tls_host_, problem, certificate.fingerprint),
       0);
}

void TFtpClient::StartDataTls(TSocket& data) {
  // Plain FTP, or no context yet, leaves the data connection unencrypted.
  if (!UsesTls(protocol_) || !tls_context_) return;
  try {
    // control_ is passed so the data connection can take up the control connection's TLS session.
    data.StartTls(*tls_context_, tls_host_, Timeouts.connect_ms, IsCancelled, &control_);
  } catch (const ESocketError& e) {
    data.Reset();
    // A cancelled handshake drops the control connection and fails with 426, as an aborted store
    // does.
    if (e.code() == kSocketCancelled) {
      ConnectionLost();
      Fail("Transfer aborted", 426);
    }
    // The server ends the transfer with its own reply.
    try {
      ReadReply({});
    } catch (const EFtpError&) {
    }
    Fail("Data connection: " + std::string(e.what()), 0, e.code());
  }
  const TCertificateInfo* control = Certificate();
  // The data connection must show the same certificate as the control connection; without a
  // control certificate it is refused.
  if (control == nullptr || data.Tls()->Certificate().fingerprint != control->fingerprint) {
    data.Reset();
    try {
      ReadReply({});
    } catch (const EFtpError&) {
    }
    Fail("The data connection presented another certificate than the control connection", 0);
  }
}

void TFtpClient::Disconnect() noexcept {
  // A leftover abort request must not cut the first transfer after the next Connect.
  abort_pending_ = false;
  ConnectionLost();
}

void TFtpClient::Quit() noexcept {
  // QUIT only while connected; its failure is ignored and Disconnect runs in every case.
  if (!Connected()) return;
  try {
    SendCommand("QUIT", {221});
  } catch (const EPictavo&) {
  }
  Disconnect();
}

TFtpReply TFtpClient::Pwd() {
  return SendCommand("PWD", {257});
}

void TFtpClient::Cwd(const std::string& folder) {
  SendCommand("CWD " + folder, {200, 250});
}

void TFtpClient::Cdup() {
  SendCommand("CDUP", {200, 250});
}

TFtpReply TFtpClient::Mkd(const std::string& folder) {
  return SendCommand("MKD " + folder, {250, 257});
}

void TFtpClient::SetBinary(bool binary) {
  char want = binary ? 'I' : 'A';
  if (type_ == want) return;
  SendCommand(binary ? "TYPE I" : "TYPE A", {200});
  type_ = want;
}

TSocket TFtpClient::OpenPassiveData() {
  TSockAddress peer = control_.PeerAddress();
  // The data connection always goes to the host of the control connection:
  // an address that a PASV reply names is not trusted (it may be a private
  // address behind NAT, or a third host).
  if (epsv_state_ != TEpsvState::Refused) {
    std::optional<int> port;
    try {
      TFtpReply reply = SendCommand("EPSV", {229});
      port = ParseEpsvReply(reply.Text());
    } catch (const EFtpError& e) {
      // Only a 5xx refusal marks EPSV refused; a 4xx, or a socket failure (code 0), is rethrown
      // and the state stays.
      if (e.reply_code() < 500 || e.reply_code() > 599) throw;
    }
    // An accepted EPSV whose reply gives no port also ends as Refused and falls back to PASV.
    if (port) {
      epsv_state_ = TEpsvState::Works;
      TSockAddress address = peer;
      address.SetPort(*port);
      try {
        return ConnectTcp(address, Timeouts.connect_ms, IsCancelled);
      } catch (const ESocketError& e) {
        Fail(e.what(), 0, e.code());
      }
    }
    epsv_state_ = TEpsvState::Refused;
  }
  // PASV names only IPv4 ports, so without EPSV an IPv6 control connection cannot transfer.
  if (peer.Family() != AF_INET)
    Fail("The server refuses EPSV, and PASV cannot reach it over IPv6", last_reply_.code);
  TFtpReply reply = SendCommand("PASV", {227});
  auto pasv = ParsePasvReply(reply.Text());
  if (!pasv) Fail("Malformed passive mode reply: " + ReplyMessage(reply), reply.code);
  TSockAddress address = peer;
  address.SetPort(pasv->port);
  try {
    return ConnectTcp(address, Timeouts.connect_ms, IsCancelled);
  } catch (const ESocketError& e) {
    Fail(e.what(), 0, e.code());
  }
  // Not reached: Fail throws in each path above.
  return {};
}

TSocket TFtpClient::OpenActiveListener() {
  TSockAddress local = control_.LocalAddress();
  // Port 0 lets the system pick a free port, read back from the listener; the backlog of 1 admits
  // one data connection.
  local.SetPort(0);
  TSocket listener;
  try {
    listener = ListenTcp(local, 1);
    local = listener.LocalAddress();
  } catch (const ESocketError& e) {
    Fail(e.what(), 0, e.code());
  }
  int port = local.Port();
  if (eprt_state_ != TEpsvState::Refused) {
    try {
      SendCommand(
          fmt::format("EPRT |{}|{}|{}|", local.Family() == AF_INET6 ? 2 : 1, local.Host(), port),
          {200});
      eprt_state_ = TEpsvState::Works;
      return listener;
    } catch (const EFtpError& e) {
      if (e.reply_code() < 500 || e.reply_code() > 599) throw;
      eprt_state_ = TEpsvState::Refused;
    }
  }
  if (local.Family() != AF_INET)
    Fail("The server refuses EPRT, and PORT cannot name an IPv6 address", last_reply_.code);
  std::string host = local.Host();
  std::replace(host.begin(), host.end(), '.', ',');
  SendCommand(fmt::format("PORT {},{},{}", host, port / 256, port % 256), {200});
  return listener;
}

TSocket TFtpClient::StartTransfer(const std::string& command, TSocket& listener) {
  CheckArgument(command);
  TSocket data;
  if (Passive) {
    // In passive mode the data connection stands before the command is sent; TLS starts only after
    // the 125 or 150.
    data = OpenPassiveData();
    SendCommand(command, {125, 150});
    StartDataTls(data);
  } else {
    listener = OpenActiveListener();
    SendCommand(command, {125, 150});
    try {
      // In active mode the server connects only after accepting the command, so the accept follows
      // the reply.
      data = AcceptTcp(listener, Timeouts.connect_ms, IsCancelled);
      // Only the server of the control connection may connect.
      if (data.PeerAddress().Host() != control_.PeerAddress().Host())
        Fail("The data connection came from a foreign host", 0);
    } catch (const ESocketError& e) {
      Fail(e.what(), 0, e.code());
    }
    // The listener is closed once the one data connection is accepted.
    listener.Close();
    StartDataTls(data);
  }
  return data;
}

std::vector<std::string> TFtpClient::Nlst(const std::string& path) {
  TSocket listener;
  TSocket data = StartTransfer(path.empty() ? "NLST" : "NLST " + path, listener);
  std::vector<std::string> lines;
  TLineReader reader(4096);
  size_t total = 0;
  try {
    while (auto line = reader.ReadLine(data, Timeouts.data_ms, IsCancelled)) {
      // For example, a 10-byte name costs 11 bytes of the limit.
      total += line->size() + 1;
      if (total > kMaxListing) Fail("The listing is too long", 0);
      // Empty lines are skipped, so an empty listing gives an empty vector.
      if (!line->empty()) lines.push_back(std::move(*line));
      if (OnWork && OnWork()) {
        // The abort is only marked here; ABOR is sent after the data socket is closed.
        abort_pending_ = true;
        break;
      }
    }
  } catch (const ESocketError& e) {
    data.Reset();
    if (e.code() == kSocketCancelled) {
      ConnectionLost();
      Fail("Transfer aborted", 426);
    }
    // The server's reply to the broken listing is read first; a refusal there throws instead of
    // the socket error.
    ReadReply({226, 250});
    Fail(e.what(), 0, e.code());
  }
  data.Close();
  // An abort request from OnWork sends ABOR and fails with 426 even though the listing was read.
  if (abort_pending_) {
    abort_pending_ = false;
    Abort();
    Fail("Transfer aborted", 426);
  }
  ReadReply({226, 250});
  return lines;
}

uint64_t TFtpClient::Stor(const std::string& name, std::istream& stream) {
  // Stor and Appe share Store and differ only in the command.
  return Store("STOR " + name, stream);
}

void TFtpClient::Rest(uint64_t offset) {
  SendCommand(fmt::format("REST {}", offset), {350});
}

uint64_t TFtpClient::Appe(const std::string& name, std::istream& stream) {
  return Store("APPE " + name, stream);
}

std::optional<uint64_t> TFtpClient::Size(const std::string& name) {
  CheckArgument(name);
  TFtpReply reply;
  try {
    reply = SendCommand("SIZE " + name, {213});
  } catch (const EFtpError& e) {
    // A socket failure (code 0) propagates; any refusing reply means the size is unknown.
    if (e.reply_code() == 0) throw;
    return std::nullopt;
  }
  if (reply.lines.empty()) return std::nullopt;
  const std::string& line = reply.lines.front();
  // The number follows the first blank: "213 1048576" gives 1048576, and reading stops at the
  // first non-digit.
  const size_t start = line.find(' ');
  if (start == std::string::npos) return std::nullopt;
  uint64_t value = 0;
  size_t digits = 0;
  for (size_t i = start + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i, ++digits) {
    // At most 18 digits are taken, so the value cannot overflow uint64_t.
    if (digits >= 18) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(line[i] - '0');
  }
  // A reply without digits after the blank, such as "213 unknown", gives nullopt.
  if (digits == 0) return std::nullopt;
  return value;
}

void TFtpClient::Dele(const std::string& name) {
  CheckArgument(name);
  SendCommand("DELE " + name, {250});
}

uint64_t TFtpClient::Store(const std::string& command, std::istream& stream) {
  TSocket listener;
  TSocket data = StartTransfer(command, listener);
  // abort_pending_ is cleared once the data connection stands; transferring_ and data_ let Abort,
  // called from the work hook, reset this socket instead of sending ABOR itself.
  abort_pending_ = false;
  transferring_ = true;
  data_ = &data;
  uint64_t sent = 0;
  bool broken = false;
  bool read_failed = false;
  std::string failure;
  auto buffer = std::make_unique<char[]>(kChunk);
  try {
    for (;;) {
      stream.read(buffer.get(), kChunk);
      // gcount gives the size of the last, shorter piece, which is still sent before eof ends the
      // loop.
      std::streamsize n = stream.gcount();
      if (n > 0) {
        data.SendAll(std::string_view(buffer.get(), static_cast<size_t>(n)), Timeouts.data_ms,
                     IsCancelled);
        sent += static_cast<uint64_t>(n);
      }
      // OnWork is asked after each piece, so an abort takes effect within one chunk.
      if (OnWork && OnWork()) abort_pending_ = true;
      if (abort_pending_) break;
      // bad() marks a failed read, unlike eof, which is the normal end.
      if (stream.bad()) {
        read_failed = true;
        break;
      }
      if (n <= 0 || stream.eof()) break;
    }
    if (!abort_pending_ && !read_failed) {
      // End the stream and wait until the server has read it and closed its
      // side: a reset here means bytes were lost on the way.
      data.ShutdownSend(Timeouts.data_ms, IsCancelled);
      char sink[512];
      // Receive returns 0 once the server has closed its side, which ends the loop.
      while (data.Receive(sink, sizeof sink, Timeouts.data_ms, IsCancelled) > 0) {
      }
    }
  } catch (const ESocketError& e) {
    // A cancelled wait counts as an abort, and socket errors after an abort (caused by Abort's
    // Reset) are not reported as a broken transfer.
    if (e.code() == kSocketCancelled) abort_pending_ = true;
    if (!abort_pending_) {
      broken = true;
      failure = e.what();
    }
  }
  // data_ is cleared before the local socket goes out of scope, so Abort never touches a dead
  // socket.
  data_ = nullptr;
  transferring_ = false;
  if (abort_pending_ || read_failed) {
    // A reset instead of an orderly close keeps the server from seeing a normal end of a cut file.
    data.Reset();
  } else {
    data.Close();
  }

  if (abort_pending_) {
    abort_pending_ = false;
    try {
      SendLine("ABOR");
      // A stop request does not wait for the server's replies: the
      // connection is dropped instead.
      if (Cancelled()) {
        ConnectionLost();
      } else {
        DrainAbortReplies(true);
      }
    } catch (const EFtpError&) {
    }
    // The store fails with 426 whether or not ABOR and its replies went through.
    Fail("Transfer aborted", 426);
  }
  if (read_failed) {
    try {
      // The server's reply to the cut store is read and ignored before the local read error is
      // reported.
      ReadReply({226, 250});
    } catch (const EFtpError&) {
    }
    Fail("Cannot read the local file", 0);
  }
  // The completion reply is read even after a broken connection; a refusing reply throws its own
  // error first.
  ReadReply({226, 250});
  if (broken) {
    // The server saw the end of a shorter file and accepted it; it is not
    // stored as it should be.
    std::string message = fmt::format(
        "Data connection broken after {} bytes; the file was not stored completely ({})", sent,
        failure);
    Log("! " + message, false);
    Fail(message, 426);
  }
  return sent;
}

void TFtpClient::Abort() noexcept {
  if (transferring_) {
    // During a transfer Abort only marks and resets the data socket; Store's send then fails and
    // Store sends ABOR itself.
    abort_pending_ = true;
    if (data_) data_->Reset();
    return;
  }
  if (!Connected()) return;
  try {
    SendLine("ABOR");
    // With a stop request the connection is dropped instead of waiting up to kAbortReplyMs.
    if (Cancelled()) {
      ConnectionLost();
    } else {
      DrainAbortReplies(false);
    }
  } catch (...) {
  }
}

bool TFtpClient::ReplyPending(int timeout_ms) {
  if (!control_.Valid()) return false;
  // Buffered reply text counts as pending without waiting on the socket.
  if (reader_.HasBufferedData()) return true;
  return control_.WaitForInput(timeout_ms);
}

void TFtpClient::DrainAbortReplies(bool transfer) noexcept {
  // Idle, ABOR gets one reply. During a transfer the transfer's own reply
  // comes as well (some servers send a third); reading stops at a 225 or 226
  // that follows another reply, or when nothing more comes for a moment.
  int wait = kAbortReplyMs;
  int replies = 0;
  while (ReplyPending(wait)) {
    int code = 0;
    try {
      code = ReadReply({225, 226}).code;
    } catch (const EFtpError& e) {
      // A failure that dropped the connection ends the draining; a refusing reply such as 426 is
      // counted with its code.
      if (!Connected()) return;
      code = e.reply_code();
    } catch (...) {
      return;
    }
    ++replies;
    bool done = code == 225 || code == 226;
    if (done && (!transfer || replies >= 2)) return;
    wait = kAbortMoreMs;
  }
}

}  // namespace pictavo
