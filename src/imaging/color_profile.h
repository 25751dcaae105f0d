#pragma once
// True colours: decoded pictures are sRGB, the colour space browsers assume
// for pictures without a profile. A picture that carries an ICC profile of
// another space (Adobe RGB, Display P3, ProPhoto, a CMYK press profile) has
// its pixels converted to sRGB through lcms2 as it is decoded; a picture
// without a profile is taken as sRGB already.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pictavo {

// The kinds of 8-bit pixels a profile may describe.
enum class TPixelLayout {
  Rgb,           // R G B
  Rgba,          // R G B A; the alpha is copied
  Cmyk,          // C M Y K, 255 = full ink
  CmykInverted,  // as Adobe writes CMYK JPEGs: 0 = full ink
};

// A conversion from a profile's colour space to sRGB (perceptual intent).
class TColorTransform {
 public:
  TColorTransform() = default;
  ~TColorTransform();
  TColorTransform(TColorTransform&& other) noexcept;
  TColorTransform& operator=(TColorTransform&& other) noexcept;
  TColorTransform(const TColorTransform&) = delete;
  TColorTransform& operator=(const TColorTransform&) = delete;

  // The conversion of pixels of that layout described by the ICC profile;
  // an empty one (nothing to do) for an sRGB profile, and for a profile that
  // cannot be read or does not describe such pixels (a grey profile on a
  // colour picture): the pixels are then taken as they are.
  static TColorTransform ToSrgb(std::span<const uint8_t> icc, TPixelLayout layout);

  explicit operator bool() const { return handle_ != nullptr; }
  // Converts count pixels of the source layout to 8-bit RGB (RGBA for RGBA
  // pixels; in and out may be the same memory for RGB and RGBA).
  void Apply(const uint8_t* in, uint8_t* out, size_t count) const;

 private:
  void* handle_ = nullptr;
  size_t in_bytes_ = 3, out_bytes_ = 3;
};

// Converts 8-bit RGB pixels described by the profile to sRGB in place; false
// when nothing was done (no usable profile, or sRGB already).
bool ConvertRgbToSrgb(std::span<const uint8_t> icc, uint8_t* pixels, size_t count);

// True when the profile describes sRGB (by its description, as cameras and
// editors write it).
bool IsSrgbProfile(std::span<const uint8_t> icc);

// The ICC profile a JPEG carries in its APP2 "ICC_PROFILE" segments, put
// together in their sequence order; "" when there is none or the chunks are
// inconsistent.
std::string ReadJpegIccProfile(std::span<const uint8_t> jpeg);

}  // namespace pictavo
