// EXIF blocks and the JPEG segments and HEIF items that carry them: parsing through libexif
// (orientation, dates and the capture data: texts, rationals, counts),
// the texts the album makes of them, and setting the orientation in place.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "imaging/exif.h"

namespace {

// Every text made of the capture data; each must stay short.
void UseCaptureTexts(const pictavo::TExifInfo& info) {
  const std::string texts[] = {pictavo::ExifCameraText(info),     pictavo::ExifLensText(info),
                               pictavo::ExifExposureText(info),   pictavo::ExifShutterText(info),
                               pictavo::ExifApertureText(info),   pictavo::ExifIsoText(info),
                               pictavo::ExifFocalLengthText(info)};
  for (const std::string& text : texts) {
    if (text.size() > 1024) __builtin_trap();
  }
  std::tm tm{};
  pictavo::ExifDateToTm(info.date_time_original, tm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 256 * 1024) return 0;
  std::span<const uint8_t> bytes(data, size);
  // As a bare APP1 payload.
  pictavo::TExifInfo info = pictavo::ParseExif(bytes);
  UseCaptureTexts(info);
  std::string block(reinterpret_cast<const char*>(data), size);
  pictavo::SetExifOrientation(block, 1);
  // As a JPEG file.
  pictavo::TExifInfo jpeg_info = pictavo::ReadJpegExifInfo(bytes);
  UseCaptureTexts(jpeg_info);
  // As a HEIF file.
  UseCaptureTexts(pictavo::ReadHeifExifInfo(bytes));
  std::vector<uint8_t> jpeg(data, data + size);
  pictavo::SetJpegExifOrientation(jpeg, 1);
  std::time_t t;
  pictavo::ExifDateToTime(block, t);
  std::tm tm{};
  pictavo::ExifDateToTm(block, tm);
  return 0;
}
