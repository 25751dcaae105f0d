/*
 * Implements helpers shared by the tests: a temporary folder that removes itself, whole-file read
 * and write, seeded random bytes, shell command runners, a scripted user interface, and a launcher
 * that starts a server and waits for its port. The scripted interface pops one entry per call from
 * the front of each queue and records what it was asked. When a queue is empty it falls back to a
 * default, so a test lays out answers in the order the code under test asks for them.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace pictavo::test {

TTempDir::TTempDir() {
  // mkdtemp replaces the six X characters in the string's own buffer and creates the folder,
  // failing rather than reusing an existing name.
  std::string templ = (std::filesystem::temp_directory_path() / "pictavo-test-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TTempDir::~TTempDir() {
  // Every filesystem error goes into ec and is ignored, so the destructor never throws.
  std::error_code ec;
  // Give back write permission first so read-only test files go too.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::none, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Never follow a link: it may point at a file outside the folder.
    if (it->is_symlink(ec)) continue;
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TTempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::filesystem::path p(path);
  // Parent folders are created so a test can write a nested path in one call; trunc replaces any
  // old content.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // The whole file is read byte for byte, with no line-end translation.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string RandomBytes(size_t size, unsigned seed) {
  // The same seed and size always give the same bytes, so test data can be rebuilt exactly.
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
  return bytes;
}

int RunCommand(const std::string& command) {
  int status = std::system(command.c_str());
  // A command ended by a signal gives -1; otherwise the result is its exit code.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string TestDataDir() {
  return PICTAVO_TEST_DATA;
}

bool HaveProgram(const std::string& name) {
  // The name is single-quoted for the shell, and command -v exits with 0 only when the program is
  // found.
  return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0;
}

TAnswer TScriptedUserInterface::Ask(const std::string& question, bool) {
  questions.push_back(question);
  // The question is recorded even when the empty queue leaves only default_answer to return.
  if (answers.empty()) return default_answer;
  TAnswer a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> TScriptedUserInterface::InputText(const std::string&,
                                                             const std::string& prompt,
                                                             const std::string& initial) {
  input_prompts.push_back(prompt);
  // With no scripted input, the initial text comes back as if the user accepted it.
  if (inputs.empty()) return initial;
  auto v = inputs.front();
  inputs.pop_front();
  return v;
}

std::vector<std::string> TScriptedUserInterface::ChooseFiles(const TFileDialog& dialog) {
  // Queued lists are used first; after that the call falls back to ChooseFile, and an empty single
  // choice gives an empty list.
  if (!file_lists.empty()) {
    dialogs.push_back(dialog);
    auto list = file_lists.front();
    file_lists.pop_front();
    return list;
  }
  auto single = ChooseFile(dialog);
  if (!single) return {};
  return {*single};
}

bool TScriptedUserInterface::IsCtrlAltHeld() {
  ++ctrl_alt_calls;
  // ctrl_alt_after counts calls: with 2, the third and later calls report the keys held, and a
  // negative value never does.
  return ctrl_alt_after >= 0 && ctrl_alt_calls > ctrl_alt_after;
}

bool TScriptedUserInterface::AskWizard(std::vector<TWizardQuestion>& qs) {
  wizards.push_back(qs);
  if (wizard_answers.empty()) {
    for (auto& q : qs) q.answer = q.default_value;
    return true;
  }
  auto list = wizard_answers.front();
  wizard_answers.pop_front();
  // A null entry in the queue makes the wizard return false.
  if (!list) return false;
  for (size_t i = 0; i < qs.size(); ++i)
    qs[i].answer = i < list->size() ? (*list)[i] : qs[i].default_value;
  return true;
}

}  // namespace pictavo::test

namespace pictavo::test {

namespace {

bool AcceptsConnections(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  // Success means something accepts connections on the loopback port.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

int StartServerProcess(std::vector<std::string> args, int port, int tries) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // The child joins its own process group, and the parent sets the same group as well, so the
  // group exists whichever runs first and the kill below reaches the server and its children.
  if (pid == 0) {
    ::setpgid(0, 0);
    // The server goes when the test program goes, even when it is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  // Polls every 50 ms up to tries times, so 100 tries wait about five seconds; a child that has
  // already exited gives -1 at once.
  for (int i = 0; i < tries; ++i) {
    if (AcceptsConnections(port)) return pid;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(-pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  // A server that never opened its port has been killed and reaped by this point.
  return -1;
}

}  // namespace pictavo::test
