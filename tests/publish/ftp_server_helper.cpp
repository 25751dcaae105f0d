/*
 * Starts and stops loopback FTP endpoints for the FTP tests. These are an external FTP server with
 * its own password database, TLS servers that wrap it or run a Python script with a certificate
 * made on the spot, and a Python server with commands left out. It also provides a relay that
 * rewrites passive replies and can cut data streams, a listener that never answers, and a scripted
 * server. Process-backed servers probe a free port, start through StartServerProcess and try again
 * with a new port up to five times. Thread-backed helpers poll their listener every 50 ms, so a
 * stop flag set by the destructor ends the loop before the join.
 */
#include "publish/ftp_server_helper.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "platform/file_system.h"
#include "publish/ftp_reply.h"

namespace pictavo::test {

namespace {

TSockAddress Loopback(int port) {
  TSockAddress address;
  auto* in = reinterpret_cast<sockaddr_in*>(&address.storage);
  in->sin_family = AF_INET;
  in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  in->sin_port = htons(static_cast<uint16_t>(port));
  address.length = sizeof(sockaddr_in);
  return address;
}

// Wraps text in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's turns into 'it'\''s' and reaches the command as one argument.
std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// True only when poll reports an event on the descriptor within the timeout; a timeout or a poll
// error gives false, and the accept loops then go back to check their stop flags.
bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeout_ms) > 0;
}

}  // namespace

// Binds a listener to port 0 and reports the port the kernel chose; nothing holds the port
// afterwards, so callers retry with a new port when the start fails.
int FreeLoopbackPort() {
  TSocket socket = ListenTcp(Loopback(0));
  return socket.LocalAddress().Port();
}

// Looks in two fixed install locations for an executable first, then falls back to the bare name
// when HaveProgram finds it; the empty result is what Unavailable and the constructor treat as not
// installed.
std::string TFtpTestServer::ServerProgram() {
  for (const char* path : {"/usr/sbin/pure-ftpd", "/usr/local/sbin/pure-ftpd"})
    if (::access(path, X_OK) == 0) return path;
  return HaveProgram("pure-ftpd") ? "pure-ftpd" : "";
}

std::string TFtpTestServer::Unavailable() {
  if (ServerProgram().empty())
    return "pure-ftpd is not installed (scripts/install-deps.sh installs it)";
  // Checked after the program test, so a missing program is reported first even when not running
  // as root.
  if (::geteuid() != 0)
    return "pure-ftpd logs users in only when started as root (CI runs as root)";
  return "";
}

// Builds the user database before starting the process: home folder, owner ids, password hash,
// text password file, compiled database, then the start loop. Each step throws std::runtime_error
// with its reason, so no process is ever left running by a failed constructor.
TFtpTestServer::TFtpTestServer(const std::string& tls_certificate) {
  std::string program = ServerProgram();
  if (program.empty()) throw std::runtime_error("pure-ftpd is not installed");
  // The server's user must reach its home folder.
  ::chmod(root_.path().c_str(), 0755);
  std::filesystem::create_directories(home());
  bool root = ::geteuid() == 0;
  // The server refuses root as the owner of virtual users; nobody stands in.
  unsigned uid = root ? 65534 : ::geteuid();
  unsigned gid = root ? 65534 : ::getegid();
  // Only root can hand the folder to another user; otherwise it already belongs to the effective
  // user, who is also the one written into the password line.
  if (root && ::chown(home().c_str(), uid, gid) != 0)
    throw std::runtime_error("cannot chown the FTP home folder");
  // A SHA-512 crypt hash keeps logins fast (the default hash of pure-pw takes seconds).
  int status = 0;
  // The password goes to perl as a quoted argument, so quotes in it cannot break the command line;
  // a nonzero status, or output that does not start with the SHA-512 crypt prefix, throws.
  std::string hash = CommandOutput(
      "perl -e 'print crypt($ARGV[0], q($6$pictavotest$))' " + ShellQuote(kPassword), &status);
  if (status != 0 || hash.rfind("$6$", 0) != 0)
    throw std::runtime_error("cannot make a password hash with perl");
  std::string passwd = root_.file("pureftpd.passwd");
  std::string pdb = root_.file("pureftpd.pdb");
  // One colon-separated line: user, hash, the uid and gid chosen above, and the home folder path,
  // followed by empty fields.
  WriteFile(passwd, std::string(kUser) + ":" + hash + ":" + std::to_string(uid) + ":" +
                        std::to_string(gid) + "::" + home() + "/./::::::::::::\n");
  // Compiles the text file into the database the server reads through its puredb: login option;
  // the tool's output goes to stderr so it is kept apart from stdout.
  if (RunCommand("pure-pw mkdb " + ShellQuote(pdb) + " -f " + ShellQuote(passwd) + " >&2") != 0)
    throw std::runtime_error("pure-pw mkdb failed");

  // The bind and login strings are rebuilt on each attempt because every attempt probes a new
  // port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    std::string bind = "127.0.0.1," + std::to_string(port_);
    std::string login = "puredb:" + pdb;
    std::vector<std::string> args = {program, "-S", bind, "-l", login, "-E", "-H", "-4"};
    if (root) args.push_back("-A");  // chroot: the login folder is "/"
    // The TLS options and the certificate path are appended only when a certificate file was
    // given; without one the server speaks plain FTP.
    if (!tls_certificate.empty()) {
      for (const std::string& a :
           {std::string("-Y"), std::string("3"), std::string("-2"), tls_certificate})
        args.push_back(a);
    }
    // A positive pid means the server came up on port_; otherwise the loop tries again with
    // another port.
    pid_ = StartServerProcess(std::move(args), port_, 100);
    if (pid_ > 0) return;
  }
  throw std::runtime_error("pure-ftpd did not start");
}

// Only a started server is signalled. SIGTERM to the process group lets it exit in order, waitpid
// reaps the leader, and the final SIGKILL reaches any process of the group still alive.
TFtpTestServer::~TFtpTestServer() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::kill(-pid_, SIGKILL);  // any session process left in its group
  }
}

namespace {
// A fixed interpreter path; both Unavailable checks test this exact file rather than a search
// path.
constexpr const char* kPython = "/usr/bin/python3";

std::string ImplicitServerScript() {
  return TestDataDir() + "/publish/implicit_ftps_server.py";
}
}  // namespace

// openssl is needed in both modes for the certificate. Explicit mode then inherits the external
// server's checks, while implicit mode needs the interpreter and both Python modules importable.
std::string TFtpsTestServer::Unavailable(TMode mode) {
  if (!HaveProgram("openssl")) return "openssl is not installed";
  if (mode == TMode::Explicit) return TFtpTestServer::Unavailable();
  if (::access(kPython, X_OK) != 0 ||
      RunCommand(std::string(kPython) + " -c 'import pyftpdlib, OpenSSL' 2>/dev/null") != 0)
    return "python3-pyftpdlib or python3-openssl is not installed (scripts/install-deps.sh "
           "installs them)";
  return "";
}

// The certificate must exist before Start, because both modes pass its files to the server they
// launch.
TFtpsTestServer::TFtpsTestServer(TMode mode) : mode_(mode) {
  if (const std::string why = Unavailable(mode); !why.empty()) throw std::runtime_error(why);
  ::chmod(root_.path().c_str(), 0755);
  std::filesystem::create_directories(root_.file("home"));
  MakeCertificate();
  Start();
}

TFtpsTestServer::~TFtpsTestServer() {
  Stop();
}

// Explicit mode takes host and port from the wrapped server, whose port changes whenever Start
// builds a new one.
std::string TFtpsTestServer::url() const {
  if (mode_ == TMode::Explicit) return "ftpes://" + pure_->host();
  return "ftps://127.0.0.1:" + std::to_string(port_);
}

std::string TFtpsTestServer::home() const {
  return mode_ == TMode::Explicit ? pure_->home() : root_.file("home");
}

// Empty for explicit mode, and also when the implicit server has not written a log yet.
std::string TFtpsTestServer::ProtocolLog() const {
  const std::string log = root_.file("server.log");
  return mode_ == TMode::Implicit && FileExists(log) ? ReadFile(log) : "";
}

// Makes a self-signed EC certificate whose subject and subjectAltName are the loopback address,
// then a combined certificate-and-key file for the explicit server. It then reads the SHA-256
// fingerprint: openssl prints a label, '=' and the colon form, so the text after the first '='
// with trailing line breaks removed is what the client's fingerprint is compared with.
void TFtpsTestServer::MakeCertificate() {
  const std::string cert = CertificateFile();
  const std::string key = root_.file("key.pem");
  if (RunCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                 "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                 ShellQuote(key) + " -out " + ShellQuote(cert) + " 2>/dev/null") != 0)
    throw std::runtime_error("openssl cannot make a certificate");
  // The explicit server takes the certificate and key as one PEM file, so the two are concatenated
  // in that order; the file is then restricted to its owner.
  WriteFile(root_.file("both.pem"), ReadFile(cert) + ReadFile(key));
  ::chmod(root_.file("both.pem").c_str(), 0600);
  int status = 0;
  const std::string text =
      CommandOutput("openssl x509 -noout -fingerprint -sha256 -in " + ShellQuote(cert), &status);
  const size_t eq = text.find('=');
  if (status != 0 || eq == std::string::npos)
    throw std::runtime_error("openssl cannot read the certificate");
  fingerprint_ = text.substr(eq + 1);
  while (!fingerprint_.empty() && (fingerprint_.back() == '\n' || fingerprint_.back() == '\r'))
    fingerprint_.pop_back();
}

// Each call starts a fresh server. In explicit mode that is a new TFtpTestServer on a new port
// built from the current both.pem; in implicit mode it is the Python script, with retries like the
// other servers.
void TFtpsTestServer::Start() {
  if (mode_ == TMode::Explicit) {
    pure_ = std::make_unique<TFtpTestServer>(root_.file("both.pem"));
    return;
  }
  ::unlink(root_.file("server.log").c_str());  // a new server, a new log
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    std::vector<std::string> args = {kPython,
                                     ImplicitServerScript(),
                                     std::to_string(port_),
                                     root_.file("home"),
                                     CertificateFile(),
                                     root_.file("key.pem"),
                                     TFtpTestServer::kUser,
                                     TFtpTestServer::kPassword,
                                     root_.file("server.log")};
    pid_ = StartServerProcess(std::move(args), port_, 200);
    if (pid_ > 0) return;
  }
  throw std::runtime_error("the implicit TLS FTP server did not start");
}

// Resetting pure_ runs the explicit server's own shutdown. pid_ goes back to -1 so a second Stop,
// as when RenewCertificate is followed by the destructor, signals nothing.
void TFtpsTestServer::Stop() {
  pure_.reset();
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
  }
}

// The server is stopped before the files are replaced and started after, so it only ever serves a
// complete certificate and key pair; in explicit mode url() then names a new port.
void TFtpsTestServer::RenewCertificate() {
  Stop();
  MakeCertificate();
  Start();
}

// Only the pyftpdlib import is checked here; this server needs no TLS module.
std::string TLimitedFtpServer::Unavailable() {
  if (!FileExists(kPython) ||
      RunCommand(std::string(kPython) + " -c 'import pyftpdlib' 2>/dev/null") != 0)
    return "python3-pyftpdlib is not installed (scripts/install-deps.sh installs it)";
  return "";
}

// The names in missing_commands are appended after the fixed arguments, one argument each; an
// empty list starts a server that knows every command it supports.
TLimitedFtpServer::TLimitedFtpServer(const std::vector<std::string>& missing_commands) {
  if (const std::string why = Unavailable(); !why.empty()) throw std::runtime_error(why);
  std::filesystem::create_directories(home());
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    std::vector<std::string> args = {kPython,
                                     TestDataDir() + "/publish/limited_ftp_server.py",
                                     std::to_string(port_),
                                     home(),
                                     TFtpTestServer::kUser,
                                     TFtpTestServer::kPassword,
                                     root_.file("server.log")};
    args.insert(args.end(), missing_commands.begin(), missing_commands.end());
    pid_ = StartServerProcess(std::move(args), port_, 200);
    if (pid_ > 0) return;
  }
  throw std::runtime_error("the limited FTP server did not start");
}

TLimitedFtpServer::~TLimitedFtpServer() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    ::kill(-pid_, SIGKILL);
  }
}

// port_ is read from the bound listener before the accept thread starts, so host() is valid as
// soon as the constructor returns.
TFtpProxy::TFtpProxy(int upstream_port) : upstream_port_(upstream_port) {
  listener_ = ListenTcp(Loopback(0), 8);
  port_ = listener_.LocalAddress().Port();
  accept_thread_ = std::thread([this] { AcceptLoop(); });
}

// The accept thread is joined first, so no new control relay can be spawned while threads_ is
// walked. Relays see stop_ within one 50 ms poll and return.
TFtpProxy::~TFtpProxy() {
  stop_ = true;
  accept_thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& t : threads_) t.join();
}

// Both the accept thread and the control relays add threads, so the vector is guarded by mutex_.
void TFtpProxy::Spawn(std::thread thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  threads_.push_back(std::move(thread));
}

// A failed accept is swallowed and the loop polls again; only stop_ ends it.
void TFtpProxy::AcceptLoop() {
  while (!stop_) {
    if (!Readable(listener_.fd(), 50)) continue;
    try {
      TSocket client = AcceptTcp(listener_, 100);
      Spawn(std::thread([this, c = std::move(client)]() mutable { ControlRelay(std::move(c)); }));
    } catch (const ESocketError&) {
    }
  }
}

// Returns a copy taken under text_mutex_ while relays may still be appending.
std::string TFtpProxy::ClientText() {
  std::lock_guard<std::mutex> lock(text_mutex_);
  return client_text_;
}

// Relays one control connection line by line. Client text is recorded raw, then split at '\n'; a
// partial line waits in from_client for the rest. A refused EPSV is answered locally, so the
// server never sees it. Server replies go through the same splitting so passive replies can be
// rewritten. An upstream connect failure or end of stream on either side ends the relay.
void TFtpProxy::ControlRelay(TSocket client) {
  ++control_connections;
  TSocket server;
  try {
    server = ConnectTcp(Loopback(upstream_port_), 2000);
  } catch (const ESocketError&) {
    return;
  }
  std::string from_client, from_server;
  char buffer[4096];
  while (!stop_) {
    pollfd fds[2] = {{client.fd(), POLLIN, 0}, {server.fd(), POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) continue;
    try {
      if (fds[0].revents) {
        size_t n = client.Receive(buffer, sizeof buffer, 100);
        if (n == 0) return;
        from_client.append(buffer, n);
        {
          std::lock_guard<std::mutex> lock(text_mutex_);
          client_text_.append(buffer, n);
        }
        size_t lf;
        while ((lf = from_client.find('\n')) != std::string::npos) {
          std::string line = from_client.substr(0, lf + 1);
          from_client.erase(0, lf + 1);
          // The local 500 reply makes the client fall back to PASV, while the line is not
          // forwarded upstream.
          if (reject_epsv && line.rfind("EPSV", 0) == 0) {
            client.SendAll("500 Unknown command\r\n", 1000);
          } else {
            server.SendAll(line, 1000);
          }
        }
      }
      if (fds[1].revents) {
        size_t n = server.Receive(buffer, sizeof buffer, 100);
        if (n == 0) return;
        from_server.append(buffer, n);
        size_t lf;
        while ((lf = from_server.find('\n')) != std::string::npos) {
          std::string line = from_server.substr(0, lf + 1);
          from_server.erase(0, lf + 1);
          std::optional<int> upstream;
          // Both 229 and 227 replies yield the server's data port. For each one a data listener is
          // opened on a fresh loopback port, a DataRelay is spawned for it, and the reply is
          // rewritten to name the proxy's port. Example: proxy port 40001 becomes 127,0,0,1,156,65
          // in a 227 reply, since 156 * 256 + 65 = 40001.
          bool epsv = line.rfind("229 ", 0) == 0;
          if (epsv) upstream = ParseEpsvReply(line);
          if (line.rfind("227 ", 0) == 0) {
            if (auto pasv = ParsePasvReply(line)) upstream = pasv->port;
          }
          if (upstream) {
            TSocket data_listener = ListenTcp(Loopback(0), 1);
            int port = data_listener.LocalAddress().Port();
            int up = *upstream;
            Spawn(std::thread([this, up, l = std::move(data_listener)]() mutable {
              DataRelay(std::move(l), up);
            }));
            line = epsv
                       ? "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n"
                       : "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) +
                             "," + std::to_string(port % 256) + ")\r\n";
          }
          // Every other reply line, including each line of a multi-line reply, goes to the client
          // unchanged.
          client.SendAll(line, 1000);
        }
      }
    } catch (const ESocketError&) {
      return;
    }
  }
}

// Accepts one client within 5 s and closes the listener, so each rewritten passive reply serves
// exactly one connection. The count rises only once both ends are connected.
void TFtpProxy::DataRelay(TSocket listener, int upstream_data_port) {
  TSocket client;
  try {
    client = AcceptTcp(listener, 5000);
  } catch (const ESocketError&) {
    return;
  }
  listener.Close();
  TSocket server;
  try {
    server = ConnectTcp(Loopback(upstream_data_port), 2000);
  } catch (const ESocketError&) {
    return;
  }
  ++data_connections;
  // A connection is cut when it reaches the limit while cuts are left; only
  // a connection that is cut uses one up.
  bool cut = cuts_left.load() != 0;
  // Negative cuts_left means unlimited and is never decremented. A positive value is decremented
  // by compare-exchange, which reloads left on failure, so concurrent relays never claim more cuts
  // than were left. Zero returns false.
  const auto claim_cut = [this] {
    int left = cuts_left.load();
    while (left != 0) {
      if (left < 0 || cuts_left.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
  };
  // The limit is read once per connection; only bytes from client to server count towards it, and
  // the other direction is never cut.
  long limit = cut_after.load();
  long forwarded = 0;
  bool client_open = true, server_open = true;
  char buffer[16384];
  // A closed side gets fd -1, which poll ignores, so the other direction keeps flowing until it
  // ends too.
  while (!stop_ && (client_open || server_open)) {
    pollfd fds[2] = {{client_open ? client.fd() : -1, POLLIN, 0},
                     {server_open ? server.fd() : -1, POLLIN, 0}};
    if (::poll(fds, 2, 50) <= 0) continue;
    try {
      if (fds[0].revents) {
        size_t n = client.Receive(buffer, sizeof buffer, 100);
        // The client's end of data becomes a half close towards the server, so the server sees the
        // upload end while its replies can still come back.
        if (n == 0) {
          client_open = false;
          server.ShutdownSend();
        } else {
          size_t pass = n;
          // The cut is claimed only when this read would reach the limit. Example: limit 1000,
          // forwarded 900, read 300: a cut is claimed, pass becomes 100, forwarded reaches 1000
          // and the client side is reset. Without a claimable cut, cut turns false and all 300
          // bytes pass.
          if (cut && forwarded + static_cast<long>(n) >= limit) cut = claim_cut();
          if (cut && forwarded + static_cast<long>(n) >= limit)
            pass = static_cast<size_t>(limit - forwarded);
          if (pass) server.SendAll(std::string_view(buffer, pass), 2000);
          forwarded += static_cast<long>(pass);
          if (cut && forwarded >= limit) {
            client.Reset();
            if (reset_upstream) {
              server.Reset();
            } else {
              server.ShutdownSend();
              // Let the server finish reading before the socket goes.
              char sink[256];
              while (server.Receive(sink, sizeof sink, 2000) > 0) {
              }
            }
            return;
          }
        }
      }
      if (fds[1].revents) {
        size_t n = server.Receive(buffer, sizeof buffer, 100);
        if (n == 0) {
          server_open = false;
          client.ShutdownSend();
        } else {
          client.SendAll(std::string_view(buffer, n), 2000);
        }
      }
    } catch (const ESocketError&) {
      return;
    }
  }
}

// Accepted sockets are kept in held_, so the connections stay open and silent until the server is
// destroyed; accepted_ rises after the socket is stored.
TSilentServer::TSilentServer() {
  listener_ = ListenTcp(Loopback(0), 8);
  port_ = listener_.LocalAddress().Port();
  thread_ = std::thread([this] {
    while (!stop_) {
      if (!Readable(listener_.fd(), 50)) continue;
      try {
        held_.push_back(AcceptTcp(listener_, 100));
        ++accepted_;
      } catch (const ESocketError&) {
      }
    }
  });
}

TSilentServer::~TSilentServer() {
  stop_ = true;
  thread_.join();
}

}  // namespace pictavo::test

namespace pictavo::test {

// start_ is set first because Stopping measures kMaxLifeMs from it. Each accepted connection gets
// the next number from accepted_ (0, 1, ...) and its own thread. Exceptions from a script are
// swallowed, because one escaping a std::thread would call std::terminate.
THostileServer::THostileServer(TScript script) : script_(std::move(script)) {
  start_ = std::chrono::steady_clock::now();
  listener_ = ListenTcp(Loopback(0), 8);
  port_ = listener_.LocalAddress().Port();
  accept_thread_ = std::thread([this] {
    while (!Stopping()) {
      if (!Readable(listener_.fd(), 50)) continue;
      try {
        TSocket control = AcceptTcp(listener_, 100);
        const int number = accepted_++;
        std::lock_guard<std::mutex> lock(mutex_);
        threads_.emplace_back([this, number, c = std::move(control)]() mutable {
          try {
            script_(c, number, *this);
          } catch (const std::exception&) {
          }
        });
      } catch (const ESocketError&) {
      }
    }
  });
}

// Joins the accept thread before the script threads, so threads_ no longer grows while it is
// walked.
THostileServer::~THostileServer() {
  stop_ = true;
  accept_thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& t : threads_) t.join();
}

bool THostileServer::Stopping() const {
  return stop_ || std::chrono::steady_clock::now() - start_ > std::chrono::milliseconds(kMaxLifeMs);
}

// Reads one byte at a time, so nothing after the newline is taken from the socket. "USER ann\r\n"
// gives "USER ann". End of stream, a socket error, stopping and an empty line all give "".
std::string THostileServer::ReadCommand(TSocket& control) {
  std::string line;
  char c;
  while (!Stopping()) {
    if (!Readable(control.fd(), 50)) continue;
    try {
      if (control.Receive(&c, 1, 100) == 0) return "";
    } catch (const ESocketError&) {
      return "";
    }
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    line += c;
  }
  return "";
}

// Errors are dropped, so a script can keep going after the client has gone.
void THostileServer::Send(TSocket& control, const std::string& text) {
  try {
    control.SendAll(text, 2000);
  } catch (const ESocketError&) {
  }
}

// The verb is the text before the first space. "MKD photos" gives verb MKD and the reply 257
// "photos" created, using the text after the first four characters. Returns the first command it
// does not answer, or "" when ReadCommand ends.
std::string THostileServer::AnswerUntil(TSocket& control) {
  for (;;) {
    const std::string command = ReadCommand(control);
    if (command.empty()) return command;
    const std::string verb = command.substr(0, command.find(' '));
    if (verb == "USER") {
      Send(control, "331 Password please\r\n");
    } else if (verb == "PASS") {
      Send(control, "230 Welcome\r\n");
    } else if (verb == "PWD") {
      Send(control, "257 \"/\" is the current folder\r\n");
    } else if (verb == "TYPE" || verb == "CWD" || verb == "CDUP") {
      Send(control, "200 OK\r\n");
    } else if (verb == "MKD") {
      Send(control, "257 \"" + command.substr(4) + "\" created\r\n");
    } else {
      return command;
    }
  }
}

// The listener accepts a backlog of one and its kernel-chosen port is announced in the 229 reply.
void THostileServer::OpenPassive(TSocket& control, TSocket& listener) {
  listener = ListenTcp(Loopback(0), 1);
  Send(control, "229 Entering Extended Passive Mode (|||" +
                    std::to_string(listener.LocalAddress().Port()) + "|)\r\n");
}

TSocket THostileServer::AcceptData(TSocket& listener) {
  return AcceptTcp(listener, 5000);
}

// Reads until end of stream or stopping, adding each chunk to received, which is shared by every
// script of the server.
std::string THostileServer::ReadAll(TSocket& data) {
  std::string bytes;
  char buffer[4096];
  while (!Stopping()) {
    size_t n = data.Receive(buffer, sizeof buffer, 5000);
    if (n == 0) break;
    bytes.append(buffer, n);
    received += static_cast<long>(n);
  }
  return bytes;
}

}  // namespace pictavo::test
