#pragma once
// Passwords of upload profiles in the desktop's secret service (the freedesktop
// Secret Service over the session bus, through libsecret).
//
// A password is kept under the attributes application = "pictavo", profile,
// host and user, in the collection the desktop names "default" (the login
// keyring). The store never asks the user anything: when there is no session
// bus, no service, no default collection, or the default collection is
// locked, it is unavailable and the caller keeps the password in the settings
// file instead (scrambled, see ftp_profiles.h). Programs built without
// libsecret (cmake -DPICTAVO_WITH_LIBSECRET=OFF, or libsecret-1 missing) get a
// store that is never available.
//
// The store uses the session bus named by DBUS_SESSION_BUS_ADDRESS when it
// first connects; without that variable it is unavailable (no bus is
// launched). Not thread-safe: one store belongs to one thread.
#include <memory>
#include <optional>
#include <string>

namespace pictavo {

// Which password: the profile's name ("" for the panel's defaults without a
// profile), its host and its user id.
struct TSecretKey {
  std::string profile;
  std::string host;
  std::string user;
};

class TSecretStore {
 public:
  TSecretStore();
  ~TSecretStore();
  TSecretStore(const TSecretStore&) = delete;
  TSecretStore& operator=(const TSecretStore&) = delete;

  // Whether this program was built with libsecret.
  static bool Built();

  // Whether passwords can be stored now: the service answers and its default
  // collection exists and is unlocked. Connects on the first call.
  bool Available();
  // Keeps the password for the key (replacing an earlier one). False when the
  // store is unavailable or the service refused; nothing is kept then.
  bool Store(const TSecretKey& key, const std::string& password);
  // The password kept for the key; nullopt when none is, or it is locked, or
  // the store is unavailable.
  std::optional<std::string> Lookup(const TSecretKey& key);
  // Removes the password kept for the key. True when none is kept afterwards
  // (also when there was none); false when unavailable or refused.
  bool Clear(const TSecretKey& key);

  // Why the store is unavailable (for logs and test skips); "" when it is
  // available or was not asked yet.
  const std::string& LastError() const { return last_error_; }

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
  std::string last_error_;
};

}  // namespace pictavo
