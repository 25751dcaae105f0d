/*
 * Uploads files over SFTP with libssh. Connect parses the address and sets every session option
 * explicitly. It then connects, checks the host key (known_hosts first, then a confirmed
 * fingerprint, then a callback) and logs in (key file, agent, then password). Finally it opens
 * SFTP and sets root_ to the login folder joined with the address path, creating the folders that
 * path needs. The other methods take paths relative to root_ through Full. A TStopWatch runs
 * during Connect and each upload and shuts the socket once StopFlag is set; TImpl's mutex keeps
 * that from overlapping Free. Errors throw EFtpError through Fail, usually after Close.
 */
#include "publish/sftp_session.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/text_lines.h"
#include "publish/ftp_client.h"
#include "publish/ftp_socket.h"

namespace pictavo {

namespace {

// Each sftp_write sends at most this many bytes, and the stop and cancel checks run between
// blocks.
constexpr size_t kBlockSize = 32 * 1024;

// For example, bytes 0xAB 0x01 give "AB:01": uppercase digit pairs joined by colons.
std::string HexFingerprint(const unsigned char* bytes, size_t length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    if (i) text += ':';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// Decoding stops at the first '=', and any character outside the alphabet rejects the whole text.
// Bits left over after the last whole byte are dropped: an unpadded SHA-256 fingerprint has 43
// characters, which is 258 bits, giving 32 bytes with 2 bits dropped. Tracing "QQ": 16, then
// 16<<6|16 = 1040 with 12 bits, and 1040>>4 = 65 gives "A".
std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string bytes;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    int digit;
    if (c >= 'A' && c <= 'Z') {
      digit = c - 'A';
    } else if (c >= 'a' && c <= 'z') {
      digit = c - 'a' + 26;
    } else if (c >= '0' && c <= '9') {
      digit = c - '0' + 52;
    } else if (c == '+') {
      digit = 62;
    } else if (c == '/') {
      digit = 63;
    } else if (c == '=') {
      break;
    } else {
      return std::nullopt;
    }
    value = (value << 6) | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return bytes;
}

// Frees the key when it leaves scope, including when Fail throws.
struct TKey {
  ssh_key key = nullptr;
  ~TKey() {
    if (key) ssh_key_free(key);
  }
};

// Frees the hash bytes with libssh's matching call on scope exit.
struct THash {
  unsigned char* bytes = nullptr;
  size_t length = 0;
  ~THash() {
    if (bytes) ssh_clean_pubkey_hash(&bytes);
  }
};

// Frees the libssh string on scope exit; text may stay null.
struct TCString {
  char* text = nullptr;
  ~TCString() {
    if (text) ssh_string_free_char(text);
  }
};

// For example, ("/", "a") gives "/a" and ("/home/u", "a") gives "/home/u/a"; an empty rest returns
// base unchanged. Full strips leading slashes from rest first.
std::string JoinPath(const std::string& base, const std::string& rest) {
  if (rest.empty()) return base;
  return base == "/" ? "/" + rest : base + "/" + rest;
}

}  // namespace

std::optional<TSftpAddress> ParseSftpAddress(std::string_view rest) {
  std::string text = Trim(rest);
  TSftpAddress address;
  const size_t slash = text.find('/');
  if (slash != std::string::npos) {
    address.path = text.substr(slash + 1);
    text.erase(slash);
    while (!address.path.empty() && address.path.back() == '/') address.path.pop_back();
  }
  const size_t at = text.rfind('@');
  if (at != std::string::npos) {
    address.user = text.substr(0, at);
    text.erase(0, at + 1);
  }
  const std::optional<THostPort> target = ParseHostPort(text, 22);
  if (!target) return std::nullopt;
  address.host = target->host;
  address.port = target->port;
  return address;
}

std::optional<std::string> NormalizeHostKeyFingerprint(std::string_view text) {
  const std::string trimmed = Trim(text);
  // The "SHA256:" form is decoded and must hold exactly 32 bytes, and it is then written the way
  // HexFingerprint writes the live key. A bare "SHA256:" of seven characters falls through to
  // NormalizeFingerprint.
  if (trimmed.size() > 7 && (trimmed.compare(0, 7, "SHA256:") == 0)) {
    const std::optional<std::string> bytes = DecodeBase64(std::string_view(trimmed).substr(7));
    if (!bytes || bytes->size() != 32) return std::nullopt;
    return HexFingerprint(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  }
  return NormalizeFingerprint(trimmed);
}

std::string DefaultKnownHostsFile() {
  std::string home;
  // HOME wins when it is set and non-empty; otherwise the passwd entry of the real user id is
  // used.
  if (const char* env = std::getenv("HOME"); env && *env) {
    home = env;
  } else if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
    home = entry->pw_dir;
  }
  return home + "/.ssh/known_hosts";
}

struct TSftpSession::TImpl {
  ssh_session session = nullptr;
  sftp_session sftp = nullptr;
  // Set by Break, so Connected reports false after a stop even while libssh still counts the
  // session as connected.
  std::atomic<bool> broken{false};
  std::mutex mutex;  // between Free and a Break from the stop watch

  ~TImpl() { Free(); }
  // shutdown rather than close: the descriptor stays owned by libssh, while any read or write
  // blocked on it returns. This does nothing when there is no session.
  void Break() noexcept {
    std::lock_guard<std::mutex> lock(mutex);
    if (!session) return;
    broken = true;
    const socket_t fd = ssh_get_fd(session);
    if (fd != SSH_INVALID_SOCKET) ::shutdown(fd, SHUT_RDWR);
  }
  // Resets broken too, so the next Connect starts without the earlier stop. A second call finds
  // nothing to free.
  void Free() noexcept {
    std::lock_guard<std::mutex> lock(mutex);
    if (sftp) sftp_free(sftp);
    sftp = nullptr;
    if (session) {
      if (ssh_is_connected(session)) ssh_disconnect(session);
      ssh_free(session);
    }
    session = nullptr;
    broken = false;
  }
};

// While it lives, a thread watches the stop flag and breaks the connection
// off once it is set, so that a call blocked in the library returns.
class TSftpSession::TStopWatch {
 public:
  TStopWatch(TImpl& impl, const std::atomic<bool>* flag) : impl_(impl), flag_(flag) {
    // With no flag, no thread is started and the destructor has nothing to join.
    if (!flag_) return;
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!done_) {
        // The flag is polled every 50 ms; after one Break the thread exits.
        if (flag_->load()) {
          impl_.Break();
          return;
        }
        // wait_for releases mutex_ while waiting, so the destructor can set done_, and its notify
        // ends the wait early.
        wake_.wait_for(lock, std::chrono::milliseconds(50));
      }
    });
  }
  // Joining here means the thread never touches impl_ after the call that made the watch has
  // returned.
  ~TStopWatch() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  TStopWatch(const TStopWatch&) = delete;
  TStopWatch& operator=(const TStopWatch&) = delete;

 private:
  TImpl& impl_;
  const std::atomic<bool>* flag_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

TSftpSession::TSftpSession() : impl_(std::make_unique<TImpl>()) {}

TSftpSession::~TSftpSession() = default;

void TSftpSession::Log(const std::string& line) const {
  if (OnLog) OnLog(line);
}

// Never returns, so any code after a Fail call runs only when Fail was not reached.
void TSftpSession::Fail(const std::string& message) {
  throw EFtpError(message, 0);
}

bool TSftpSession::Connected() const {
  return impl_->session && impl_->sftp && !impl_->broken && ssh_is_connected(impl_->session);
}

void TSftpSession::Connect(const TSftpSettings& settings) {
  // Closing first drops an earlier session and its broken flag before a new one is built.
  Close();
  const std::optional<TSftpAddress> address = ParseSftpAddress(settings.host);
  if (!address) Fail("Invalid host \"sftp://" + settings.host + "\"");
  // A user written in the address wins over settings.user_id.
  const std::string user = !address->user.empty() ? address->user : settings.user_id;

  impl_->session = ssh_new();
  if (!impl_->session) Fail("Cannot start an SSH session");
  ssh_session session = impl_->session;
  const std::string known_hosts =
      settings.known_hosts_file.empty() ? DefaultKnownHostsFile() : settings.known_hosts_file;
  // The user's ssh configuration is not read: the host, port and login are
  // exactly the ones the upload names.
  bool no = false;
  // Whole seconds, at least 1: 2500 ms gives 2 s and 500 ms gives 1 s.
  long seconds = std::max(1, settings.timeout_ms / 1000);
  const unsigned port = static_cast<unsigned>(address->port);
  ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
  ssh_options_set(session, SSH_OPTIONS_HOST, address->host.c_str());
  ssh_options_set(session, SSH_OPTIONS_PORT, &port);
  ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &seconds);
  ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, known_hosts.c_str());
  if (!user.empty() && ssh_options_set(session, SSH_OPTIONS_USER, user.c_str()) != SSH_OK)
    Fail("Invalid user name \"" + user + "\"");

  // The watch lives to the end of Connect, so a stop breaks the connect, the host key check, the
  // login, the SFTP start and the folder creation alike.
  TStopWatch watch(*impl_, StopFlag);
  if (ssh_connect(session) != SSH_OK) {
    // The error text is copied before Close frees the session that owns it.
    const std::string why = ssh_get_error(session);
    Close();
    Fail("Cannot connect to " + address->host + ":" + std::to_string(address->port) + ": " + why);
  }
  CheckHostKey(settings, address->host);
  Login(settings, user);

  impl_->sftp = sftp_new(session);
  if (!impl_->sftp || sftp_init(impl_->sftp) != SSH_OK) {
    const std::string why = ssh_get_error(session);
    Close();
    Fail("The server offers no SFTP: " + why);
  }
  // "." resolved on the server gives the login folder as an absolute path, with "/" as the
  // fallback.
  char* home = sftp_canonicalize_path(impl_->sftp, ".");
  root_ = home ? home : "/";
  if (home) ssh_string_free_char(home);
  // Folders are made while root_ is still the login folder, and only then is the address path
  // joined onto it.
  if (!address->path.empty()) {
    MakeFolders(address->path);
    root_ = JoinPath(root_, address->path);
  }
}

void TSftpSession::CheckHostKey(const TSftpSettings& settings, const std::string& name) {
  ssh_session session = impl_->session;
  TKey key;
  if (ssh_get_server_publickey(session, &key.key) != SSH_OK) {
    const std::string why = ssh_get_error(session);
    Close();
    Fail("The server shows no host key: " + why);
  }
  THash hash;
  if (ssh_get_publickey_hash(key.key, SSH_PUBLICKEY_HASH_SHA256, &hash.bytes, &hash.length) != 0) {
    Close();
    Fail("Cannot compute the fingerprint of the host key");
  }
  // The base64 form of the same hash; it may be null, in which case "" is shown.
  TCString base64{ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash.bytes, hash.length)};
  host_key_ = TCertificateInfo{};
  host_key_.fingerprint = HexFingerprint(hash.bytes, hash.length);
  host_key_.subject = std::string(ssh_key_type_to_char(ssh_key_type(key.key))) + " host key of " +
                      name + ", " + (base64.text ? base64.text : "");
  host_key_.issuer = "SSH host key";

  // Checked against the known_hosts file set in the session options above.
  const ssh_known_hosts_e state = ssh_session_is_known_server(session);
  const std::string shown = host_key_.fingerprint + " (" + (base64.text ? base64.text : "") + ")";
  switch (state) {
    case SSH_KNOWN_HOSTS_OK:
      host_key_.trusted = true;
      Log("Host key of " + name + " matches known_hosts: SHA-256 " + shown);
      return;
    // A changed key, or a known key of another type, is refused outright: neither a confirmed
    // fingerprint nor the callback can override it.
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      Close();
      Fail("The host key of " + name +
           " has CHANGED since it was stored in known_hosts (now SHA-256 " + shown +
           "). The upload is refused: someone may be intercepting the connection. If the server's "
           "key was really replaced, remove its old line from known_hosts (ssh-keygen -R " +
           name + ") and confirm the new key.");
    // An unknown host or a missing file falls through to the confirmed fingerprint and then to the
    // callback.
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:
      break;
    default: {
      const std::string why = ssh_get_error(session);
      Close();
      Fail("The host key of " + name + " cannot be checked: " + why);
    }
  }
  // Set before the callback runs, so on_unknown_key sees why it is being asked.
  host_key_.problem = "the host key is not listed in known_hosts";
  // A confirmed fingerprint that does not match, or that fails to normalize, refuses the upload
  // without asking the callback.
  if (!settings.trusted_fingerprint.empty()) {
    const std::optional<std::string> kept =
        NormalizeHostKeyFingerprint(settings.trusted_fingerprint);
    if (kept && *kept == host_key_.fingerprint) {
      Log("Host key of " + name + " matches the confirmed fingerprint: SHA-256 " + shown);
      return;
    }
    Close();
    Fail("The host key of " + name + " does not match the fingerprint confirmed for it (" +
         settings.trusted_fingerprint + "); it is now SHA-256 " + shown +
         ". The upload is refused.");
  }
  // The callback is the last way in. Nothing in this method writes to known_hosts.
  if (settings.on_unknown_key && settings.on_unknown_key(host_key_)) {
    Log("Host key of " + name + " confirmed: SHA-256 " + shown);
    return;
  }
  Close();
  Fail("The host key of " + name + " is not known (SHA-256 " + shown +
       ") and was not confirmed; the upload is refused");
}

void TSftpSession::Login(const TSftpSettings& settings, const std::string& user) {
  ssh_session session = impl_->session;
  std::vector<std::string> tried;
  // The password doubles as the key's passphrase. An unreadable key file fails at once without
  // trying the agent or the password, while a key the server refuses falls through to them.
  if (!settings.key_file.empty()) {
    tried.push_back("key file");
    TKey key;
    const char* passphrase = settings.password.empty() ? nullptr : settings.password.c_str();
    if (ssh_pki_import_privkey_file(settings.key_file.c_str(), passphrase, nullptr, nullptr,
                                    &key.key) != SSH_OK) {
      Close();
      Fail("Cannot read the key file \"" + settings.key_file + "\"");
    }
    if (ssh_userauth_publickey(session, nullptr, key.key) == SSH_AUTH_SUCCESS) {
      Log("Logged in with the key file");
      return;
    }
  }
  // The agent is tried only when SSH_AUTH_SOCK is set and non-empty.
  if (const char* agent = std::getenv("SSH_AUTH_SOCK"); agent && *agent) {
    tried.push_back("SSH agent");
    if (ssh_userauth_agent(session, nullptr) == SSH_AUTH_SUCCESS) {
      Log("Logged in through the SSH agent");
      return;
    }
  }
  if (!settings.password.empty()) {
    tried.push_back("password");
    if (ssh_userauth_password(session, nullptr, settings.password.c_str()) == SSH_AUTH_SUCCESS) {
      Log("Logged in with the password");
      return;
    }
  }
  std::string methods;
  // For example, trying the key file and the password gives " (tried: key file, password)".
  for (const std::string& method : tried) methods += (methods.empty() ? "" : ", ") + method;
  Close();
  Fail("Login refused for user \"" + user + "\"" +
       (methods.empty() ? std::string(": no key file, SSH agent or password to log in with")
                        : " (tried: " + methods + ")"));
}

std::string TSftpSession::Full(const std::string& path) const {
  // A path already inside root_ is returned unchanged; any other has its leading slashes removed
  // and is joined onto root_. With root_ "/home/u": "/home/u/a" stays, "/a" becomes "/home/u/a"
  // and "/home/ux" becomes "/home/u/home/ux". With root_ "/", every absolute path stays as it is.
  if (path == root_ || (path.size() > root_.size() && path.compare(0, root_.size(), root_) == 0 &&
                        (root_ == "/" || path[root_.size()] == '/')))
    return path;
  size_t start = 0;
  while (start < path.size() && path[start] == '/') ++start;
  return JoinPath(root_, path.substr(start));
}

void TSftpSession::MakeFolders(const std::string& folder) {
  if (!Connected()) Fail("Not connected");
  std::string path = root_;
  size_t pos = 0;
  // What follows root_ starts with a slash or is empty; empty segments, from doubled slashes, are
  // skipped by the slash > pos test.
  const std::string rest = Full(folder).substr(root_.size());
  while (pos < rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > pos) {
      path = JoinPath(path, rest.substr(pos, slash - pos));
      sftp_attributes attributes = sftp_stat(impl_->sftp, path.c_str());
      // A name that exists as anything other than a folder stops the walk. Any failed stat counts
      // as missing and leads to an mkdir with mode 0755.
      if (attributes) {
        const bool folder_there = attributes->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(attributes);
        if (!folder_there) Fail("\"" + path + "\" exists and is not a folder");
      } else {
        Log("Creating folder \"" + path + "\"");
        if (sftp_mkdir(impl_->sftp, path.c_str(), 0755) != SSH_OK)
          Fail("Cannot create the folder \"" + path + "\": " + ssh_get_error(impl_->session));
      }
    }
    pos = slash + 1;
  }
}

bool TSftpSession::Exists(const std::string& path) {
  // Unlike the other calls, this gives false instead of throwing when there is no connection.
  if (!Connected()) return false;
  sftp_attributes attributes = sftp_stat(impl_->sftp, Full(path).c_str());
  if (!attributes) return false;
  sftp_attributes_free(attributes);
  return true;
}

std::optional<uint64_t> TSftpSession::Size(const std::string& path) {
  if (!Connected()) Fail("Not connected");
  sftp_attributes attributes = sftp_stat(impl_->sftp, Full(path).c_str());
  // nullopt both for a missing path and for one that is not a regular file.
  if (!attributes) return std::nullopt;
  std::optional<uint64_t> size;
  if (attributes->type == SSH_FILEXFER_TYPE_REGULAR) size = attributes->size;
  sftp_attributes_free(attributes);
  return size;
}

void TSftpSession::Remove(const std::string& path) {
  if (!Connected()) Fail("Not connected");
  const std::string full = Full(path);
  if (sftp_unlink(impl_->sftp, full.c_str()) != SSH_OK)
    Fail("Cannot delete \"" + full + "\": " + ssh_get_error(impl_->session));
}

void TSftpSession::Put(std::istream& stream, const std::string& path, const TCancel& cancel) {
  PutAt(stream, path, 0, cancel);
}

void TSftpSession::PutAt(std::istream& stream, const std::string& path, uint64_t offset,
                         const TCancel& cancel) {
  if (!Connected()) Fail("Not connected");
  const std::string full = Full(path);
  TStopWatch watch(*impl_, StopFlag);
  // Offset 0 truncates the file; a larger offset keeps the existing bytes and seeks. The stream is
  // not moved here, so its position must already match offset.
  sftp_file file =
      sftp_open(impl_->sftp, full.c_str(), O_WRONLY | O_CREAT | (offset == 0 ? O_TRUNC : 0), 0644);
  if (!file) Fail("Cannot create \"" + full + "\": " + ssh_get_error(impl_->session));
  // Closes the remote file on every path that throws.
  struct TFile {
    sftp_file file;
    ~TFile() {
      if (file) sftp_close(file);
    }
  } guard{file};
  if (offset > 0 && sftp_seek64(file, offset) != 0)
    Fail("Cannot continue \"" + full + "\": " + ssh_get_error(impl_->session));
  std::vector<char> block(kBlockSize);
  for (;;) {
    // Cancel is checked before each block, so an abort takes effect between blocks.
    if (cancel && cancel()) Fail("The transfer of \"" + full + "\" was aborted");
    stream.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize count = stream.gcount();
    // A count of 0 ends the loop, whether at end of data or on a read error, and stream.bad below
    // tells the two apart.
    if (count <= 0) break;
    const ssize_t written = sftp_write(file, block.data(), static_cast<size_t>(count));
    // A short write after StopFlag was set came from the watch's Break, so it is reported as an
    // abort. Otherwise the session is broken off, so later calls see it as not connected.
    if (written != count) {
      if (StopFlag && StopFlag->load()) Fail("The transfer of \"" + full + "\" was aborted");
      const std::string why = ssh_get_error(impl_->session);
      Abort();
      Fail("Writing \"" + full + "\" failed: " + why);
    }
  }
  if (stream.bad()) Fail("Cannot read the data to send to \"" + full + "\"");
  // The guard is disarmed, so the result of the final close is checked and a failure is reported.
  guard.file = nullptr;
  if (sftp_close(file) != SSH_NO_ERROR)
    Fail("Closing \"" + full + "\" failed: " + ssh_get_error(impl_->session));
}

void TSftpSession::Abort() noexcept {
  // Shutting the socket down makes every wait of the session end at once;
  // the session is then freed by Close.
  impl_->Break();
}

// Frees the SFTP channel and the session, disconnecting first when connected.
void TSftpSession::Close() noexcept {
  impl_->Free();
}

}  // namespace pictavo
