#pragma once
// A real secret service for tests: a private D-Bus session bus (dbus-daemon)
// and a keyring daemon on it whose login collection is made and unlocked
// with a test password, both in a temporary folder (HOME, XDG_DATA_HOME and
// XDG_RUNTIME_DIR of their own). While it runs, the test program's
// DBUS_SESSION_BUS_ADDRESS names its bus.
//
// GLib keeps one session-bus connection for the whole process, so a test
// program has one service: SharedSecretService() starts it on first use and
// it runs until the program ends.
#include <string>

#include <sys/types.h>

#include "support/test_support.h"

namespace pictavo::test {

class TSecretServiceRunner {
 public:
  // Starts the bus and the keyring; on failure Unavailable() says why.
  TSecretServiceRunner();
  ~TSecretServiceRunner();
  TSecretServiceRunner(const TSecretServiceRunner&) = delete;
  TSecretServiceRunner& operator=(const TSecretServiceRunner&) = delete;

  // "" when the service runs; else why not (programs missing, daemon failed).
  const std::string& Unavailable() const { return unavailable_; }
  const std::string& BusAddress() const { return bus_address_; }

 private:
  void Start();

  TTempDir root_;
  std::string unavailable_;
  std::string bus_address_;
  std::string old_bus_address_;
  bool had_old_bus_address_ = false;
  pid_t bus_pid_ = -1;
  pid_t keyring_pid_ = -1;
};

// The service of this test program (started on the first call).
TSecretServiceRunner& SharedSecretService();

}  // namespace pictavo::test
