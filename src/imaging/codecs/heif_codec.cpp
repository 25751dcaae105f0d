// HEIC/HEIF pictures (as phones take them) through libheif, read only. The
// primary picture is decoded to 8-bit RGB(A) with libheif's own transforms:
// its clean aperture, quarter turns and mirroring ("clap", "irot", "imir")
// are applied, so the raster is upright as it is shown. The EXIF
// orientation such files also carry describes that same turn and is not
// applied a second time. An embedded ICC profile converts the colours to
// sRGB; transparency is composed onto the background unless it is kept.
// Neither the EXIF block nor any other metadata comes along: nothing of it
// (location included) reaches the pictures made from the file.
#include <libheif/heif.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "imaging/codecs/formats.h"
#include "imaging/color_profile.h"
#include "pictures/heif_header.h"

namespace pictavo::codecs {

namespace {

constexpr const char* kName = "HEIF";

bool MatchesHeif(TBytes bytes) {
  return IsHeifFile(bytes);
}

std::optional<TImageHeader> ReadHeifHeader(TBytes bytes) {
  if (!MatchesHeif(bytes)) return std::nullopt;
  TMemoryByteSource source(bytes);
  std::optional<THeifSize> size = ReadHeifSize(source);
  if (!size) return std::nullopt;
  TImageHeader h;
  h.type = iftHeif;
  h.width = size->width;
  h.height = size->height;
  return h;
}

struct TContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct THandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct TImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using TContext = std::unique_ptr<heif_context, TContextDeleter>;
using THandle = std::unique_ptr<heif_image_handle, THandleDeleter>;
using TImage = std::unique_ptr<heif_image, TImageDeleter>;

void Check(const heif_error& error, const TDecodeOptions& options) {
  if (error.code == heif_error_Ok) return;
  ThrowCodecError(options, kName, error.message && *error.message ? error.message : "error");
}

// The embedded ICC profile ("prof" or "rICC"), empty when there is none or
// the colours are described otherwise.
std::vector<uint8_t> IccProfile(const heif_image_handle* handle) {
  std::vector<uint8_t> icc;
  heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return icc;
  icc.resize(heif_image_handle_get_raw_color_profile_size(handle));
  if (icc.empty() ||
      heif_image_handle_get_raw_color_profile(handle, icc.data()).code != heif_error_Ok)
    icc.clear();
  return icc;
}

TRaster DecodeHeif(TBytes bytes, const TDecodeOptions& options, TImageHeader& header) {
  if (!MatchesHeif(bytes)) ThrowCodecError(options, kName, "no HEIF file type box");
  TContext context(heif_context_alloc());
  if (!context) ThrowCodecError(options, kName, "out of memory");
  // libheif refuses sides from this limit on, for every item and tile.
  heif_context_set_maximum_image_size_limit(
      context.get(), options.max_side >= INT_MAX ? INT_MAX : std::max(options.max_side, 0) + 1);
  Check(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                   nullptr),
        options);
  heif_image_handle* raw_handle = nullptr;
  Check(heif_context_get_primary_image_handle(context.get(), &raw_handle), options);
  THandle handle(raw_handle);
  // Both the stored extent and the picture as shown must fit the limits
  // before any pixels are allocated.
  CheckPictureSize(options, kName, heif_image_handle_get_ispe_width(handle.get()),
                   heif_image_handle_get_ispe_height(handle.get()));
  const int shown_width = heif_image_handle_get_width(handle.get());
  const int shown_height = heif_image_handle_get_height(handle.get());
  CheckPictureSize(options, kName, shown_width, shown_height);
  const bool has_alpha = heif_image_handle_has_alpha_channel(handle.get()) != 0;
  const bool premultiplied = has_alpha && heif_image_handle_is_premultiplied_alpha(handle.get());

  heif_image* raw_image = nullptr;
  Check(heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                          has_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr),
        options);
  TImage image(raw_image);
  const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
  CheckPictureSize(options, kName, width, height);
  int stride = 0;
  const uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int channels = has_alpha ? 4 : 3;
  if (!plane || stride < width * channels) ThrowCodecError(options, kName, "no decoded pixels");

  header.type = iftHeif;
  header.width = width;
  header.height = height;
  header.bits_per_sample = 8;
  header.samples_per_pixel = channels;

  const std::vector<uint8_t> icc = IccProfile(handle.get());
  if (!has_alpha) {
    TRaster raster(width, height);
    for (int y = 0; y < height; ++y)
      std::memcpy(raster.row(y), plane + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(width) * 3);
    if (!icc.empty())
      ConvertRgbToSrgb(icc, raster.pixels.data(), static_cast<size_t>(width) * height);
    return raster;
  }

  TRgbaBuffer rgba(width, height);
  for (int y = 0; y < height; ++y)
    std::memcpy(rgba.at(0, y), plane + static_cast<size_t>(y) * stride,
                static_cast<size_t>(width) * 4);
  const size_t count = static_cast<size_t>(width) * height;
  if (premultiplied) {
    for (size_t i = 0; i < count; ++i) {
      uint8_t* p = &rgba.pixels[i * 4];
      if (p[3] == 0 || p[3] == 255) continue;
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::min(255, (p[c] * 255 + p[3] / 2) / p[3]));
    }
  }
  if (!icc.empty()) {
    TColorTransform transform = TColorTransform::ToSrgb(icc, TPixelLayout::Rgba);
    transform.Apply(rgba.pixels.data(), rgba.pixels.data(), count);
  }
  if (options.keep_alpha) {
    bool transparent = false;
    for (size_t i = 0; i < count && !transparent; ++i) transparent = rgba.pixels[i * 4 + 3] != 255;
    if (transparent) {
      TRaster raster(width, height);
      raster.alpha.resize(count);
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(&raster.pixels[i * 3], &rgba.pixels[i * 4], 3);
        raster.alpha[i] = rgba.pixels[i * 4 + 3];
      }
      return raster;
    }
  }
  return ComposeOnto(rgba, options.background, false);
}

}  // namespace

const TCodecFormat& HeifFormat() {
  static const TCodecFormat format{iftHeif,        kName,      MatchesHeif,
                                   ReadHeifHeader, DecodeHeif, nullptr};
  return format;
}

}  // namespace pictavo::codecs
