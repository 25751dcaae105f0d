/*
 * Runs a private D-Bus session bus and a keyring daemon for the tests, each in a temporary home,
 * and points the program's DBUS_SESSION_BUS_ADDRESS at that bus while the runner lives. Spawn
 * forks each daemon into its own process group. WaitForFile polls for a file the daemon creates,
 * which shows it is ready. Stop signals the group and reaps the process. The constructor saves the
 * old bus address, runs Start, and stops whatever already started if Start recorded a reason in
 * unavailable_. The destructor stops both daemons and restores the saved address.
 */
#include "publish/secret_service_helper.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pictavo::test {

namespace {

// Starts a program in a process group of its own that goes when the test
// program goes, with extra environment variables and, when stdin_text is
// given, that text on its standard input. Returns its process id.
pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& environment,
            const std::string* stdin_text) {
  // The pipe is made only when there is text to feed; otherwise fds stays {-1, -1} and is never
  // used.
  int fds[2] = {-1, -1};
  if (stdin_text != nullptr && ::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  // Child side. Both child and parent call setpgid, so the new group exists whichever runs first;
  // Stop relies on it to signal the daemon and its children through -pid. PR_SET_PDEATHSIG makes
  // the kernel send SIGTERM when the test program dies.
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (stdin_text != nullptr) {
      ::dup2(fds[0], 0);
      ::close(fds[0]);
      ::close(fds[1]);
    }
    // Each entry is split at its first '=' and overwrites any inherited value, so "HOME=/tmp/x"
    // replaces the caller's HOME in the child only.
    for (const std::string& entry : environment) {
      const size_t eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  if (stdin_text != nullptr) {
    ::close(fds[0]);
    // write may accept only part of the text, so it loops until all is written or write fails.
    // Closing the write end afterwards gives the daemon end of file.
    size_t done = 0;
    while (done < stdin_text->size()) {
      const ssize_t n = ::write(fds[1], stdin_text->data() + done, stdin_text->size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fds[1]);
  }
  return pid;
}

// SIGTERM goes to the whole group, then the process is polled 40 times at 50 ms (2 s) before
// SIGKILL and a blocking wait. Setting pid to -1 makes a second call return at once.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  for (int i = 0; i < 40; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

// Waits up to 10 s for a file to appear while the process runs.
bool WaitForFile(const std::string& path, pid_t pid) {
  // 200 polls × 50 ms allow up to 10 s; the wait gives up early with false if the process has
  // already exited.
  for (int i = 0; i < 200; ++i) {
    if (std::filesystem::exists(path)) return true;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

TSecretServiceRunner::TSecretServiceRunner() {
  // Remembered so the destructor can put back the caller's bus, or unset it if there was none.
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_old_bus_address_ = true;
    old_bus_address_ = old;
  }
  Start();
  // Start can fail after the bus is up; Stop returns at once for a pid still at -1.
  if (!unavailable_.empty()) {
    Stop(keyring_pid_);
    Stop(bus_pid_);
  }
}

void TSecretServiceRunner::Start() {
  if (!HaveProgram("dbus-daemon")) {
    unavailable_ = "dbus-daemon is not installed";
    return;
  }
  if (!HaveProgram("gnome-keyring-daemon")) {
    unavailable_ = "gnome-keyring-daemon is not installed";
    return;
  }
  const std::string home = root_.path();
  std::filesystem::create_directories(home + "/data");
  std::filesystem::create_directories(home + "/run");
  // The runtime folder is made owner-only (0700), replacing any other mode bits.
  std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::vector<std::string> environment = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/data",
                                                "XDG_RUNTIME_DIR=" + home + "/run",
                                                "XDG_CONFIG_HOME=" + home + "/config"};

  const std::string socket = home + "/bus";
  bus_address_ = "unix:path=" + socket;
  bus_pid_ =
      Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_address_},
            environment, nullptr);
  if (bus_pid_ < 0 || !WaitForFile(socket, bus_pid_)) {
    unavailable_ = "dbus-daemon did not start";
    return;
  }

  // The keyring makes its login collection with the password it reads on
  // standard input and leaves it unlocked (an empty password makes none).
  std::vector<std::string> keyring_environment = environment;
  // Only the keyring gets the bus address here; the test program's own variable is set at the end,
  // once both daemons are up.
  keyring_environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  const std::string password = "pictavo-test";
  keyring_pid_ = Spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                       keyring_environment, &password);
  // The login keyring file appears under XDG_DATA_HOME once the collection has been created from
  // the password on standard input.
  if (keyring_pid_ < 0 || !WaitForFile(home + "/data/keyrings/login.keyring", keyring_pid_)) {
    unavailable_ = "gnome-keyring-daemon did not make its login collection";
    return;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_address_.c_str(), 1);
}

TSecretServiceRunner::~TSecretServiceRunner() {
  // The keyring is stopped before the bus it is connected to.
  Stop(keyring_pid_);
  Stop(bus_pid_);
  if (had_old_bus_address_) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", old_bus_address_.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
}

// Function-local static: built once on the first call, with thread-safe initialization, and
// destroyed at program exit.
TSecretServiceRunner& SharedSecretService() {
  static TSecretServiceRunner runner;
  return runner;
}

}  // namespace pictavo::test
