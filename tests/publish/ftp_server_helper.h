#pragma once
// Test helpers of the FTP tests: a real FTP server (pure-ftpd) started on a
// free loopback port with its own user database and a home folder in a
// temporary folder, and a fault-injecting TCP proxy between client and server.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "publish/ftp_socket.h"
#include "support/test_support.h"

namespace pictavo::test {

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort();

class TFtpTestServer {
 public:
  static constexpr const char* kUser = "alice";
  static constexpr const char* kPassword = "Pw-s3cr3t-xyz";

  // The server program, or "" when it is not installed.
  static std::string ServerProgram();
  // Why the server cannot run here ("" when it can): not installed, or not
  // root (the Debian build switches to its FTP user with setgroups, which
  // needs root; CI runs as root).
  static std::string Unavailable();
  // Starts the server; throws std::runtime_error with the reason on failure.
  // With a certificate file (certificate and key in one PEM file), TLS is
  // required on the control and the data connections.
  explicit TFtpTestServer(const std::string& tls_certificate = "");
  ~TFtpTestServer();

  int port() const { return port_; }
  // "127.0.0.1:port"
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  // The user's home folder (the login folder "/") on disk.
  std::string home() const { return root_.path() + "/home"; }
  std::string DiskPath(const std::string& remote) const { return home() + remote; }

 private:
  TTempDir root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A real FTP server that requires TLS, on a free loopback port, with a
// self-signed certificate made for it (openssl, subject and address
// 127.0.0.1). Explicit TLS (AUTH TLS) is pure-ftpd with TLS required on the
// control and the data connections; implicit TLS is a pyftpdlib server
// (tests/publish/implicit_ftps_server.py) that also requires every data
// connection to take up the control connection's TLS session. The user is
// TFtpTestServer's; uploads land in home().
class TFtpsTestServer {
 public:
  enum class TMode { Explicit, Implicit };

  // Why the server of the mode cannot run here ("" when it can).
  static std::string Unavailable(TMode mode);
  // Starts the server; throws std::runtime_error with the reason on failure.
  explicit TFtpsTestServer(TMode mode);
  ~TFtpsTestServer();

  // "ftpes://127.0.0.1:port" or "ftps://127.0.0.1:port".
  std::string url() const;
  // The port the server listens on.
  int pure_port() const { return pure_ ? pure_->port() : port_; }
  std::string home() const;
  // The certificate file (PEM) and its SHA-256 fingerprint ("AB:CD:...").
  std::string CertificateFile() const { return root_.file("cert.pem"); }
  const std::string& fingerprint() const { return fingerprint_; }
  // Makes a new certificate (a new key) and restarts the server with it.
  void RenewCertificate();
  // The implicit TLS server's log of commands since it last started ("" for
  // explicit TLS).
  std::string ProtocolLog() const;

 private:
  void MakeCertificate();
  void Start();
  void Stop();

  TMode mode_;
  TTempDir root_;
  std::unique_ptr<TFtpTestServer> pure_;  // explicit TLS
  int port_ = 0;                          // implicit TLS
  pid_t pid_ = -1;
  std::string fingerprint_;
};

// A plain FTP server (pyftpdlib, tests/publish/limited_ftp_server.py) that
// does not know the commands it is started without (for example "REST" or
// "SIZE"), on a free loopback port. The user is TFtpTestServer's; uploads
// land in home().
class TLimitedFtpServer {
 public:
  // Why the server cannot run here ("" when it can).
  static std::string Unavailable();
  // Starts the server; throws std::runtime_error with the reason on failure.
  explicit TLimitedFtpServer(const std::vector<std::string>& missing_commands);
  ~TLimitedFtpServer();
  TLimitedFtpServer(const TLimitedFtpServer&) = delete;
  TLimitedFtpServer& operator=(const TLimitedFtpServer&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string home() const { return root_.file("home"); }
  std::string DiskPath(const std::string& remote) const { return home() + remote; }

 private:
  TTempDir root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Forwards loopback FTP connections to a server. It rewrites the passive
// replies so that data connections run through it too, can refuse EPSV (to
// show the PASV fall-back) and can cut data connections after a number of
// bytes sent by the client.
class TFtpProxy {
 public:
  explicit TFtpProxy(int upstream_port);
  ~TFtpProxy();
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  std::atomic<bool> reject_epsv{false};
  // Cut the next cuts_left data connections (-1: all) that reach cut_after
  // bytes sent by the client (a shorter one uses up no cut): the client side is reset, the server
  // side closed in order (the server then sees a shorter, complete-looking file) or, with
  // reset_upstream, reset too.
  std::atomic<long> cut_after{0};
  std::atomic<int> cuts_left{0};
  std::atomic<bool> reset_upstream{false};
  std::atomic<int> data_connections{0};
  std::atomic<int> control_connections{0};
  // Everything clients sent on their control connections so far.
  std::string ClientText();

 private:
  void AcceptLoop();
  void ControlRelay(TSocket client);
  void DataRelay(TSocket listener, int upstream_data_port);
  void Spawn(std::thread thread);

  int upstream_port_;
  int port_ = 0;
  TSocket listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
  std::mutex text_mutex_;
  std::string client_text_;
};

// A loopback listener that accepts connections and never says a word (so a
// client's greeting read times out); counts the connections.
class TSilentServer {
 public:
  TSilentServer();
  ~TSilentServer();
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_.load(); }

 private:
  TSocket listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::vector<TSocket> held_;
  std::thread thread_;
};

// A hostile server of our own on a loopback port: every connection it
// accepts runs a script (on its own thread) that talks to the client as it
// likes: stalls, streams without end, sends control characters. Scripts get
// the connection's number (from 0) and should return once Stopping() is true;
// the server also stops them after kMaxLifeMs, so a client that never gives
// up cannot hang a test for ever.
class THostileServer {
 public:
  using TScript = std::function<void(TSocket& control, int connection, THostileServer& server)>;
  static constexpr int kMaxLifeMs = 30000;

  explicit THostileServer(TScript script);
  ~THostileServer();
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  int accepted() const { return accepted_.load(); }
  bool Stopping() const;

  // Helpers for scripts: one command line from the client (without its line
  // break; "" at the end of the stream or when stopping), and a reply sent
  // whole (errors ignored).
  std::string ReadCommand(TSocket& control);
  void Send(TSocket& control, const std::string& text);
  // Answers the login and the usual set-up commands (USER, PASS, PWD, TYPE,
  // CWD, MKD) until a command it does not know; returns that command.
  std::string AnswerUntil(TSocket& control);
  // For an EPSV command: a data listener and the 229 reply; the data
  // connection is accepted by AcceptData.
  void OpenPassive(TSocket& control, TSocket& listener);
  TSocket AcceptData(TSocket& listener);
  // Reads a data connection to its end; the bytes.
  std::string ReadAll(TSocket& data);

  std::atomic<bool> stalled{false};  // set by a script when it starts to stall
  std::atomic<long> received{0};     // data bytes scripts counted

 private:
  TScript script_;
  TSocket listener_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::chrono::steady_clock::time_point start_;
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace pictavo::test
