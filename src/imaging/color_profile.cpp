/*
 * Builds lcms2 transforms that convert RGB or CMYK pixels carrying an embedded ICC profile to
 * sRGB, and rebuilds a profile split across JPEG APP2 markers. ToSrgb opens the profile and checks
 * its colour space, device class and description. When any check fails, it returns a transform
 * with no handle, and Apply then leaves the pixels untouched. TColorTransform owns its lcms2
 * handle and hands it over on a move.
 */
#include "imaging/color_profile.h"

#include <lcms2.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "imaging/codecs/codec.h"

namespace pictavo {
namespace {

// Profiles larger than this are not read (a JPEG holds at most 255 chunks of
// 65519 bytes; real profiles are well under 1 MB).
constexpr size_t kMaxProfileBytes = 16 * 1024 * 1024;

// An lcms2 profile handle that closes itself.
struct TProfile {
  cmsHPROFILE h = nullptr;
  explicit TProfile(cmsHPROFILE handle) : h(handle) {}
  ~TProfile() {
    if (h) cmsCloseProfile(h);
  }
  TProfile(const TProfile&) = delete;
  TProfile& operator=(const TProfile&) = delete;
};

cmsHPROFILE OpenProfile(std::span<const uint8_t> icc) {
  // 132 bytes covers the 128-byte ICC header plus its tag count. Shorter or oversized data yields
  // null.
  if (icc.size() < 132 || icc.size() > kMaxProfileBytes) return nullptr;
  return cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
}

// Matches sRGB anywhere in the English description. A profile with no readable description leaves
// text empty and does not match.
bool DescribesSrgb(cmsHPROFILE profile) {
  char text[256] = "";
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return std::strstr(text, "sRGB") != nullptr;
}

}  // namespace

TColorTransform::~TColorTransform() {
  if (handle_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_));
}

// The source loses its handle, so only one destructor deletes it.
TColorTransform::TColorTransform(TColorTransform&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      in_bytes_(other.in_bytes_),
      out_bytes_(other.out_bytes_) {}

TColorTransform& TColorTransform::operator=(TColorTransform&& other) noexcept {
  if (this != &other) {
    if (handle_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_));
    handle_ = std::exchange(other.handle_, nullptr);
    in_bytes_ = other.in_bytes_;
    out_bytes_ = other.out_bytes_;
  }
  return *this;
}

TColorTransform TColorTransform::ToSrgb(std::span<const uint8_t> icc, TPixelLayout layout) {
  TColorTransform result;
  // Each early return gives a transform with no handle.
  TProfile source(OpenProfile(icc));
  if (!source.h) return result;
  const cmsColorSpaceSignature space = cmsGetColorSpace(source.h);
  const bool cmyk = layout == TPixelLayout::Cmyk || layout == TPixelLayout::CmykInverted;
  if (cmyk ? space != cmsSigCmykData : space != cmsSigRgbData) return result;
  switch (cmsGetDeviceClass(source.h)) {
    case cmsSigInputClass:
    case cmsSigDisplayClass:
    case cmsSigOutputClass:
    case cmsSigColorSpaceClass:
      break;
    default:
      return result;  // links and abstract profiles do not describe pixels
  }
  // An RGB profile that names itself sRGB needs no conversion.
  if (!cmyk && DescribesSrgb(source.h)) return result;
  TProfile srgb(cmsCreate_sRGBProfile());
  if (!srgb.h) return result;
  cmsUInt32Number in_format = TYPE_RGB_8, out_format = TYPE_RGB_8;
  // Press profiles map their black to the screen's black.
  cmsUInt32Number flags = cmyk ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
  // Rgb keeps the default byte counts. CMYK input takes four bytes while the output stays RGB.
  // Rgba carries alpha through unchanged.
  switch (layout) {
    case TPixelLayout::Rgb:
      break;
    case TPixelLayout::Rgba:
      in_format = out_format = TYPE_RGBA_8;
      flags |= cmsFLAGS_COPY_ALPHA;
      result.in_bytes_ = result.out_bytes_ = 4;
      break;
    case TPixelLayout::Cmyk:
      in_format = TYPE_CMYK_8;
      result.in_bytes_ = 4;
      break;
    case TPixelLayout::CmykInverted:
      in_format = TYPE_CMYK_8_REV;
      result.in_bytes_ = 4;
      break;
  }
  result.handle_ =
      cmsCreateTransform(source.h, in_format, srgb.h, out_format, INTENT_PERCEPTUAL, flags);
  return result;
}

void TColorTransform::Apply(const uint8_t* in, uint8_t* out, size_t count) const {
  if (!handle_) return;
  // lcms2 takes a 32-bit pixel count: large pictures go in parts.
  constexpr size_t kPart = size_t{1} << 24;
  while (count > 0) {
    const size_t n = count < kPart ? count : kPart;
    cmsDoTransform(static_cast<cmsHTRANSFORM>(handle_), in, out, static_cast<cmsUInt32Number>(n));
    in += n * in_bytes_;
    out += n * out_bytes_;
    count -= n;
  }
}

// Returns true only after converting in place. It returns false for an empty profile, no pixels,
// or a transform that tests false.
bool ConvertRgbToSrgb(std::span<const uint8_t> icc, uint8_t* pixels, size_t count) {
  if (icc.empty() || count == 0) return false;
  TColorTransform transform = TColorTransform::ToSrgb(icc, TPixelLayout::Rgb);
  if (!transform) return false;
  transform.Apply(pixels, pixels, count);
  return true;
}

bool IsSrgbProfile(std::span<const uint8_t> icc) {
  TProfile profile(OpenProfile(icc));
  return profile.h && DescribesSrgb(profile.h);
}

// Chunks sit in APP2 markers tagged ICC_PROFILE\0, with a 1-based sequence number at byte 12 and
// the chunk count at byte 13. A zero or out-of-range number, disagreeing counts or a repeated
// number gives an empty result.
std::string ReadJpegIccProfile(std::span<const uint8_t> jpeg) {
  std::map<int, std::string> chunks;
  int total = 0;
  for (const TJpegMarker& m : ReadJpegMarkers(jpeg)) {
    if (m.code != 0xE2 || m.data.size() < 14 || std::memcmp(m.data.data(), "ICC_PROFILE\0", 12))
      continue;
    const int seq = static_cast<uint8_t>(m.data[12]);
    const int count = static_cast<uint8_t>(m.data[13]);
    if (seq == 0 || count == 0 || seq > count || (total && count != total)) return {};
    total = count;
    if (!chunks.emplace(seq, m.data.substr(14)).second) return {};
  }
  // A missing chunk leaves fewer entries than the count: a count of 3 with sequences 1 and 3 gives
  // 2, and an empty result. The map keeps chunks in sequence order for joining.
  if (total == 0 || static_cast<int>(chunks.size()) != total) return {};
  std::string profile;
  for (auto& [seq, data] : chunks) {
    if (profile.size() + data.size() > kMaxProfileBytes) return {};
    profile += data;
  }
  return profile;
}

}  // namespace pictavo
