// The marker-level JPEG rewriter that removes location data and serial
// numbers, its EXIF and IPTC cleaners, and the colour profile reader, on
// arbitrary bytes. A cleaned file is clean: cleaning it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "imaging/color_profile.h"
#include "imaging/metadata_privacy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512 * 1024) return 0;
  std::span<const uint8_t> bytes(data, size);
  std::optional<std::vector<uint8_t>> clean = pictavo::StripJpegLocation(bytes);
  if (clean) {
    std::optional<std::vector<uint8_t>> again = pictavo::StripJpegLocation(*clean);
    if (!again || *again != *clean) std::abort();
  }
  std::string block(reinterpret_cast<const char*>(data), size);
  pictavo::StripExifLocation(block);
  (void)pictavo::StripIptcLocation(std::string(reinterpret_cast<const char*>(data), size));
  (void)pictavo::XmpHasLocation(block);
  // The bytes as a JPEG's profile and as a profile of their own.
  const std::string icc = pictavo::ReadJpegIccProfile(bytes);
  uint8_t pixels[12] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 12, 200, 99};
  pictavo::ConvertRgbToSrgb(std::span(reinterpret_cast<const uint8_t*>(icc.data()), icc.size()),
                            pixels, 4);
  pictavo::ConvertRgbToSrgb(bytes, pixels, 4);
  return 0;
}
