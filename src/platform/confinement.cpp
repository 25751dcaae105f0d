#include "platform/confinement.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/paths.h"

namespace pictavo {

namespace {

// realpath(3) of an existing path, or nullopt.
std::optional<std::string> ResolveExisting(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

}  // namespace

std::string RealPathOf(std::string_view path) {
  std::string_view raw = path.substr(0, path.find('\0'));
  // The path as the kernel will walk it: ".." after a symbolic link climbs
  // from the link's target, so nothing is resolved lexically before the
  // existing part has been resolved.
  std::string full = IsAbsolutePath(raw) ? std::string(raw) : JoinPath(AbsolutePath("."), raw);
  // Walk back from the full path until a leading part exists, resolve that
  // part, and put the missing rest back on it.
  std::string head = full;
  std::string rest;
  while (true) {
    if (auto real = ResolveExisting(head)) {
      return rest.empty() ? *real : AbsolutePath(JoinPath(*real, rest));
    }
    size_t slash = head.rfind('/');
    if (slash == std::string::npos || head == "/") return AbsolutePath(full);
    std::string name = head.substr(slash + 1);
    rest = rest.empty() ? name : JoinPath(name, rest);
    head = slash == 0 ? std::string("/") : head.substr(0, slash);
  }
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
  if (folder.empty() || path.empty()) return false;
  std::string real_folder = IncludeTrailingSlash(RealPathOf(folder));
  std::string real_path = RealPathOf(path);
  if (IncludeTrailingSlash(real_path) == real_folder) return true;
  return real_path.compare(0, real_folder.size(), real_folder) == 0;
}

bool IsInsideAnyFolder(std::string_view path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) {
    if (IsInsideFolder(path, folder)) return true;
  }
  return false;
}

std::optional<std::string> ConfinedPath(std::string_view folder, std::string_view name) {
  if (folder.empty() || name.empty() || name.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  // Both readings must stay inside: the lexical one that is returned and the
  // one the kernel would walk, where ".." after a link climbs from its target.
  std::string raw = IsAbsolutePath(name) ? std::string(name) : JoinPath(folder, name);
  std::string full = AbsolutePath(raw);
  if (!IsInsideFolder(full, folder) || !IsInsideFolder(raw, folder)) return std::nullopt;
  return full;
}

bool IsSafeNameSegment(std::string_view segment) {
  return !segment.empty() && segment != "." && segment != ".." &&
         segment.find('/') == std::string_view::npos && segment.find('\0') == std::string_view::npos;
}

}  // namespace pictavo
