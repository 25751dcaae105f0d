// Path confinement of names a template, a setting or a resume log gives: a
// name that ConfinedPath accepts must resolve below the folder, and so must
// every path it returns, however the name mixes "..", ".", "/", NUL bytes and
// symbolic links of the folder it is taken against.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/confinement.h"
#include "platform/paths.h"

namespace {

constexpr size_t kMaxInput = 4096;

void Check(bool condition) {
  if (!condition) std::abort();
}

// A small album folder with a link out of it, made once per process.
const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/pictavo-confine-XXXXXX";
    std::string base = mkdtemp(pattern);
    std::string album = base + "/album";
    mkdir(album.c_str(), 0755);
    mkdir((album + "/sub").c_str(), 0755);
    symlink("/", (album + "/root").c_str());
    symlink("..", (album + "/sub/up").c_str());
    return album;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const std::string& folder = Folder();
  if (auto confined = pictavo::ConfinedPath(folder, name)) {
    Check(pictavo::IsAbsolutePath(*confined));
    Check(pictavo::IsInsideFolder(*confined, folder));
    const std::string real = pictavo::RealPathOf(*confined);
    Check(real.compare(0, folder.size(), folder) == 0);
  }
  pictavo::IsSafeNameSegment(name);
  return 0;
}
