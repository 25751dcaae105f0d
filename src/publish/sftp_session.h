#pragma once
// One connection to an SSH server's file transfer subsystem, as the upload
// job uses it: connect and check the host key, log in, make folders, ask
// whether a file exists, store a stream. Failures throw EFtpError (reply
// code 0) with a message for the progress log.
//
// Host keys: the key the server shows is checked against the user's
// known_hosts file (~/.ssh/known_hosts, $HOME first). A key that differs
// from the one stored there is refused, never asked about. A host that is
// not listed is used only when its key's SHA-256 fingerprint equals the one
// the user confirmed before (TSftpSettings::trusted_fingerprint), or when
// on_unknown_key accepts it; a kept fingerprint that no longer matches is
// refused. known_hosts is only read, never changed.
//
// Login: with the key file when one is given (the password then also serves
// as its passphrase), then through the SSH agent ($SSH_AUTH_SOCK), then by
// password when one is given.
//
// Paths: the login folder (the server's "." at login) is the root of every
// path; a folder after the host ("sftp://host/www") is a folder inside it
// that becomes the root.
#include <atomic>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "publish/tls_channel.h"

namespace pictavo {

// "user@host:port/path" after "sftp://": user "" when none is written, port
// 22 by default, path "" or the folder without its leading "/". nullopt for
// an empty host or a bad port.
struct TSftpAddress {
  std::string user;
  std::string host;
  int port = 22;
  std::string path;
};
std::optional<TSftpAddress> ParseSftpAddress(std::string_view rest);

// A host key fingerprint in the one form profiles keep ("AB:CD:...", the
// SHA-256 of the key as 32 bytes in hex): accepts that form (see
// NormalizeFingerprint) and the "SHA256:base64" form ssh-keygen -l prints.
// nullopt for anything else.
std::optional<std::string> NormalizeHostKeyFingerprint(std::string_view text);

struct TSftpSettings {
  std::string host;  // the text after "sftp://"
  std::string user_id;
  std::string password;
  std::string key_file;          // "" for none
  std::string known_hosts_file;  // "" for ~/.ssh/known_hosts
  std::string trusted_fingerprint;
  // Asked about a key known_hosts does not list (fingerprint, subject with
  // the key type and the "SHA256:" form); true accepts it.
  std::function<bool(const TCertificateInfo&)> on_unknown_key;
  int timeout_ms = 30000;
};

// The known_hosts file of the user: $HOME/.ssh/known_hosts, or the home
// folder of the password database when HOME is not set.
std::string DefaultKnownHostsFile();

class TSftpSession {
 public:
  using TLog = std::function<void(const std::string& line)>;
  // Asked between blocks of data: true stops the store.
  using TCancel = std::function<bool()>;

  TSftpSession();
  ~TSftpSession();
  TSftpSession(const TSftpSession&) = delete;
  TSftpSession& operator=(const TSftpSession&) = delete;

  TLog OnLog;
  // While set, every network wait of Connect and Put ends within a tenth of
  // a second once the flag turns true (the connection is then broken off):
  // a server that stalls never holds up a stop request. Only read.
  const std::atomic<bool>* StopFlag = nullptr;

  // Connects, checks the host key and logs in; throws EFtpError.
  void Connect(const TSftpSettings& settings);
  bool Connected() const;
  // The root of all paths (absolute, without a trailing "/" unless it is "/").
  const std::string& Root() const { return root_; }
  // The key the server showed at the last connect (fingerprint filled).
  const TCertificateInfo& HostKey() const { return host_key_; }

  // Paths are taken from the root ("a/b" and "/a/b" alike), except that a
  // path that begins with the root itself is taken as it is.
  void MakeFolders(const std::string& folder);
  bool Exists(const std::string& path);
  // Writes the stream to path (replacing a file there); a cancel stops it
  // with an EFtpError.
  void Put(std::istream& stream, const std::string& path, const TCancel& cancel);
  // Writes the stream's bytes from its current position into path from
  // offset on, keeping the file's first offset bytes (a store continued).
  void PutAt(std::istream& stream, const std::string& path, uint64_t offset, const TCancel& cancel);
  // The size of a remote file; nullopt when there is none (or not a file).
  std::optional<uint64_t> Size(const std::string& path);
  // Deletes a remote file; throws EFtpError.
  void Remove(const std::string& path);

  // Breaks the connection at once (usable while another call waits).
  void Abort() noexcept;
  void Close() noexcept;

 private:
  std::string Full(const std::string& path) const;
  [[noreturn]] void Fail(const std::string& message);
  void Log(const std::string& line) const;
  void CheckHostKey(const TSftpSettings& settings, const std::string& name);
  void Login(const TSftpSettings& settings, const std::string& user);
  class TStopWatch;

  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  std::string root_;
  TCertificateInfo host_key_;
};

}  // namespace pictavo
