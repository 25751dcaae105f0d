// A product manifest from bytes, read as a build reads the manifest of an
// image folder. Every record it accepts names a plain file in the folder and
// a full source path, and the records write back to a text that reads as
// the same records (and writes as the same text again). The files a record
// names are never touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "imaging/product_manifest.h"
#include "platform/confinement.h"

namespace {

constexpr size_t kMaxInput = 256 * 1024;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto records = pictavo::ParseProductManifest(bytes);
  for (const pictavo::TProductRecord& r : records) {
    Check(pictavo::IsSafeNameSegment(r.product));
    Check(r.product != pictavo::kProductManifestName);
    Check(!r.source.empty() && r.source[0] == '/');
    Check(r.product_size >= 0 && r.source_size >= 0);
    Check(r.product_mtime_nsec < 1'000'000'000 && r.source_mtime_nsec < 1'000'000'000);
  }
  const std::string text = pictavo::FormatProductManifest(records);
  const auto again = pictavo::ParseProductManifest(text);
  Check(again.size() == records.size());
  Check(pictavo::FormatProductManifest(again) == text);
  pictavo::HashBytes(bytes);
  return 0;
}
