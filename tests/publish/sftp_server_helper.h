#pragma once
// Test helpers of the SFTP tests: a real SSH server (sshd) with its file
// transfer subsystem on a free loopback port, its own host key and
// configuration in a temporary folder, logins by a client key made for it;
// and a TCP relay that can cut a connection after a number of bytes.
#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace pictavo::test {

class TSshTestServer {
 public:
  // Why the server cannot run here ("" when it can): sshd or ssh-keygen
  // missing, or not root (the server logs in the user running the tests,
  // and sshd needs root to do that).
  static std::string Unavailable();
  // Starts the server; throws std::runtime_error with the reason on failure.
  TSshTestServer();
  ~TSshTestServer();
  TSshTestServer(const TSshTestServer&) = delete;
  TSshTestServer& operator=(const TSshTestServer&) = delete;

  int port() const { return port_; }
  // "sftp://127.0.0.1:port"
  std::string url() const { return "sftp://127.0.0.1:" + std::to_string(port_); }
  // The login folder on disk (uploads land here).
  std::string home() const { return root_.path() + "/home"; }
  // The private key the server accepts (no passphrase).
  std::string ClientKeyFile() const { return root_.file("client_key"); }
  // A known_hosts line for the server's current host key.
  std::string KnownHostsLine() const;
  // The SHA-256 fingerprint of the host key, "AB:CD:..." and "SHA256:...".
  std::string Fingerprint() const;
  std::string FingerprintBase64() const;
  // Makes a new host key and restarts the server with it (same port).
  void RenewHostKey();
  // Stops the server and every session it runs; Start brings it back.
  void Stop();
  void Start();

 private:
  void MakeHostKey();

  TTempDir root_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Relays loopback TCP connections to a port. Once the client has sent
// cut_after bytes on a connection (while cuts_left > 0), both sides of that
// connection are reset; with cut_connection >= 0 only the connections
// accepted as that one (counted from 0) or later are cut. Once a client has sent more
// than stall_after bytes (>= 0), its connection is held open and nothing more
// is relayed.
class TCutRelay {
 public:
  explicit TCutRelay(int upstream_port);
  ~TCutRelay();
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::atomic<long> cut_after{0};
  std::atomic<int> cuts_left{0};
  std::atomic<int> cuts_done{0};
  std::atomic<int> cut_connection{-1};
  std::atomic<int> accepted{0};
  // Once a connection was cut, new ones are reset at once (the server seems
  // gone).
  std::atomic<bool> refuse_after_cut{false};
  std::atomic<long> stall_after{-1};
  std::atomic<bool> stalled{false};

 private:
  void Relay(int client, int index);
  // Takes one of cuts_left; false when none is left.
  bool TakeCut();

  int upstream_port_;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
  std::thread accept_thread_;
};

}  // namespace pictavo::test
