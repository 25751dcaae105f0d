/*
 * Runs sshd as an SFTP server for tests and provides a relay that can break connections.
 * TSshTestServer makes a client key and a host key with ssh-keygen, writes an sshd_config for a
 * loopback port, and starts sshd through StartServerProcess. Its fingerprint and known_hosts
 * helpers read the host key's public file or shell out to ssh-keygen and openssl. TCutRelay
 * listens on a kernel-chosen loopback port. An accept thread starts one Relay thread per
 * connection, and each Relay forwards bytes both ways. The public atomics, which a test may change
 * while traffic flows, decide when a connection is reset or stalled.
 */
#include "publish/sftp_server_helper.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace pictavo::test {

namespace {

constexpr const char* kSshd = "/usr/sbin/sshd";

// Wraps the text in single quotes for the shell; each embedded quote becomes '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Binding to port 0 lets the kernel choose a port; getsockname reads it back before the socket is
// closed. Start takes another port if the server fails to come up on it.
int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

int ConnectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// SO_LINGER on with a zero timeout makes close send a reset instead of an orderly shutdown, so the
// peer sees the connection reset.
void Reset(int fd) {
  linger hard{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
  ::close(fd);
}

}  // namespace

std::string TSshTestServer::Unavailable() {
  if (::access(kSshd, X_OK) != 0) return "sshd is not installed (openssh-server)";
  if (!HaveProgram("ssh-keygen")) return "ssh-keygen is not installed";
  if (::geteuid() != 0) return "sshd logs users in only when it runs as root";
  return "";
}

TSshTestServer::TSshTestServer() {
  // Any non-empty reason from Unavailable becomes the exception message.
  if (const std::string why = Unavailable(); !why.empty()) throw std::runtime_error(why);
  std::filesystem::create_directories(home());
  std::filesystem::create_directories("/run/sshd");  // sshd's privilege separation folder
  // -N '' gives the key no passphrase; >&2 sends the tool's output to standard error.
  if (RunCommand("ssh-keygen -q -t ed25519 -N '' -C pictavo-test -f " + Quote(ClientKeyFile()) +
                 " >&2") != 0)
    throw std::runtime_error("ssh-keygen cannot make the client key");
  // The client's public key becomes the authorized_keys file named in the server configuration.
  std::filesystem::copy_file(ClientKeyFile() + ".pub", root_.file("authorized_keys"));
  MakeHostKey();
  port_ = FreePort();
  Start();
}

TSshTestServer::~TSshTestServer() {
  Stop();
}

void TSshTestServer::MakeHostKey() {
  // The old files are removed so ssh-keygen writes new ones without asking about overwriting.
  std::filesystem::remove(root_.file("host_key"));
  std::filesystem::remove(root_.file("host_key.pub"));
  if (RunCommand("ssh-keygen -q -t ed25519 -N '' -C pictavo-host -f " +
                 Quote(root_.file("host_key")) + " >&2") != 0)
    throw std::runtime_error("ssh-keygen cannot make the host key");
}

void TSshTestServer::Start() {
  const std::string config = root_.file("sshd_config");
  // The configuration listens only on loopback and accepts only public-key logins. StrictModes no
  // skips sshd's ownership and mode checks on the temporary files. internal-sftp -d starts each
  // session in home().
  WriteFile(config,
            "ListenAddress 127.0.0.1\n"
            "Port " +
                std::to_string(port_) +
                "\n"
                "HostKey " +
                root_.file("host_key") +
                "\n"
                "PidFile none\n"
                "PermitRootLogin yes\n"
                "StrictModes no\n"
                "UsePAM no\n"
                "PasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\n"
                "AuthorizedKeysFile " +
                root_.file("authorized_keys") +
                "\n"
                "Subsystem sftp internal-sftp -d " +
                home() + "\n");
  // Up to three attempts, each after the first on a newly chosen port; pid_ > 0 means the server
  // came up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    pid_ = StartServerProcess({kSshd, "-D", "-e", "-f", config, "-E", root_.file("sshd.log")},
                              port_, 100);
    if (pid_ > 0) return;
    port_ = FreePort();
  }
  // When all attempts fail, the exception carries sshd's log.
  throw std::runtime_error("sshd did not start: " + ReadFile(root_.file("sshd.log")));
}

void TSshTestServer::Stop() {
  // SIGKILL goes to the whole group, so sessions die with the server, and waitpid reaps it.
  if (pid_ <= 0) return;
  // The sessions run in the server's process group.
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// port_ is kept, so clients reconnect to the same address unless Start has to pick a new port.
void TSshTestServer::RenewHostKey() {
  Stop();
  MakeHostKey();
  Start();
}

std::string TSshTestServer::KnownHostsLine() const {
  std::string key = ReadFile(root_.file("host_key.pub"));
  key = key.substr(0, key.rfind(' '));  // without the comment
  return "[127.0.0.1]:" + std::to_string(port_) + " " + key + "\n";
}

std::string TSshTestServer::FingerprintBase64() const {
  // "256 SHA256:xxxx comment (ED25519)"
  const std::string line =
      CommandOutput("ssh-keygen -l -E sha256 -f " + Quote(root_.file("host_key.pub")));
  const size_t start = line.find("SHA256:");
  if (start == std::string::npos) return "";
  // Returns from "SHA256:" up to the next space, or "" when the output has no such field.
  return line.substr(start, line.find(' ', start) - start);
}

std::string TSshTestServer::Fingerprint() const {
  // The same hash in hex: the key's blob hashed by openssl.
  std::string key = ReadFile(root_.file("host_key.pub"));
  // The blob is the second space-separated field. It is base64-decoded and hashed. -c prints
  // colon-separated byte pairs, and sed keeps what follows "= ". Trailing newline and spaces are
  // trimmed and letters uppercased, so "ab:cd" becomes "AB:CD".
  const size_t first = key.find(' ');
  const std::string blob = key.substr(first + 1, key.find(' ', first + 1) - first - 1);
  std::string hex = CommandOutput("printf %s " + Quote(blob) +
                                  " | base64 -d | openssl dgst -sha256 -c -hex | sed 's/.*= //'");
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

TCutRelay::TCutRelay(int upstream_port) : upstream_port_(upstream_port) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("the relay cannot listen");
  port_ = ntohs(address.sin_port);
  // The 100 ms poll timeout lets the accept thread see stop_ within about 100 ms even when no
  // client connects.
  accept_thread_ = std::thread([this] {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (::poll(&waiting, 1, 100) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      // After the first cut, every later client is reset at once without reaching the server.
      if (refuse_after_cut && cuts_done > 0) {
        Reset(client);
        continue;
      }
      // Connections are numbered from 0 in accept order; this index is compared with
      // cut_connection.
      const int index = accepted++;
      // threads_ is guarded because the destructor joins it from another thread.
      std::lock_guard<std::mutex> lock(mutex_);
      threads_.emplace_back([this, client, index] { Relay(client, index); });
    }
  });
}

TCutRelay::~TCutRelay() {
  // stop_ is set first so the accept loop and each relay loop leave within one poll interval
  // before they are joined.
  stop_ = true;
  accept_thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::thread& thread : threads_) thread.join();
  ::close(listener_);
}

// The compare-exchange loop decrements only while the count is positive; on failure it reloads
// left. With cuts_left 1 and two relays racing, one takes 1 to 0 and returns true, and the other
// sees 0 and returns false.
bool TCutRelay::TakeCut() {
  int left = cuts_left.load();
  while (left > 0 && !cuts_left.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

void TCutRelay::Relay(int client, int index) {
  // When the upstream port refuses, the client is reset rather than closed normally.
  const int server = ConnectLoopback(upstream_port_);
  if (server < 0) {
    Reset(client);
    return;
  }
  // sent counts only bytes from the client to the server.
  long sent = 0;
  char buffer[16384];
  while (!stop_) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, 100) <= 0) continue;
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      // Hang-up and error also trigger a read, so recv returns 0 or fails and ends the relay.
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const int from = fds[i].fd;
      const int to = i == 0 ? server : client;
      ssize_t count = ::recv(from, buffer, sizeof(buffer), 0);
      if (count <= 0) {
        done = true;
        break;
      }
      // The cut happens before the chunk that crosses cut_after is forwarded. With cut_after 1000,
      // sent 900 and a 200-byte chunk, 1100 > 1000, so the server has received only 900 bytes when
      // both sides are reset.
      if (i == 0 && sent + count > cut_after && (cut_connection < 0 || index >= cut_connection) &&
          TakeCut()) {
        ++cuts_done;
        Reset(client);
        Reset(server);
        return;
      }
      if (i == 0) sent += count;
      // The chunk that crosses stall_after is not forwarded; the thread then waits until the
      // destructor sets stop_ and closes both sockets.
      if (i == 0 && stall_after >= 0 && sent > stall_after) {
        stalled = true;
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        done = true;
        break;
      }
      // A short or failed send ends the relay, and both sockets are closed.
      if (::send(to, buffer, static_cast<size_t>(count), MSG_NOSIGNAL) != count) done = true;
    }
    if (done) break;
  }
  ::close(client);
  ::close(server);
}

}  // namespace pictavo::test
