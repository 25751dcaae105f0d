// PNG through libpng. Reading uses libpng's transforms to expand every
// colour type and depth (palette, grey, 16-bit, tRNS) to 8-bit RGBA, taking
// the samples as the sRGB values they are, as browsers and other viewers
// show them (16-bit samples are scaled, not treated as linear light); the
// alpha is then composed onto the background in sRGB, as browsers do.
// libpng reports fatal errors through a longjmp back into the one small
// guarded function that made the call (TPngReader::ReadInfo, ReadRows);
// those frames hold no objects with destructors. Writing uses libpng's
// simplified API.
#include <png.h>
#include <algorithm>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/codecs/byte_reader.h"
#include "imaging/codecs/formats.h"
#include "imaging/color_profile.h"

namespace pictavo::codecs {

namespace {

constexpr const char* kName = "PNG";
constexpr uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

bool MatchesPng(TBytes bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::optional<TImageHeader> ReadPngHeader(TBytes bytes) {
  if (!MatchesPng(bytes)) return std::nullopt;
  TByteReader r(bytes, 8);
  r.u32be();                                         // chunk length
  if (r.u32be() != 0x49484452) return std::nullopt;  // "IHDR"
  TImageHeader h;
  h.type = iftPng;
  const uint32_t w = r.u32be();
  const uint32_t hh = r.u32be();
  h.bits_per_sample = r.u8();
  const int colour_type = r.u8();
  if (!r.ok() || w == 0 || hh == 0 || w > 0x7FFFFFFF || hh > 0x7FFFFFFF) return std::nullopt;
  h.width = static_cast<int>(w);
  h.height = static_cast<int>(hh);
  switch (colour_type) {
    case 0:
    case 3:
      h.samples_per_pixel = 1;
      break;
    case 4:
      h.samples_per_pixel = 2;
      break;
    case 2:
      h.samples_per_pixel = 3;
      break;
    case 6:
      h.samples_per_pixel = 4;
      break;
    default:
      return std::nullopt;
  }
  return h;
}

struct TPngImage {
  png_image image{};
  TPngImage() { image.version = PNG_IMAGE_VERSION; }
  ~TPngImage() { png_image_free(&image); }
  TPngImage(const TPngImage&) = delete;
  TPngImage& operator=(const TPngImage&) = delete;
};

// Bytes fed to libpng, and the text of its last error.
struct TPngInput {
  TBytes bytes;
  size_t pos = 0;
  char message[200] = "";
};

void PngReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* in = static_cast<TPngInput*>(png_get_io_ptr(png));
  if (count > in->bytes.size() - in->pos) png_error(png, "premature end of data");
  std::memcpy(out, in->bytes.data() + in->pos, count);
  in->pos += count;
}

void PngError(png_structp png, png_const_charp message) {
  auto* in = static_cast<TPngInput*>(png_get_error_ptr(png));
  std::snprintf(in->message, sizeof in->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

class TPngReader {
 public:
  explicit TPngReader(TBytes bytes) {
    input_.bytes = bytes;
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input_, PngError, PngWarning);
    if (png_) info_ = png_create_info_struct(png_);
  }
  ~TPngReader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
  TPngReader(const TPngReader&) = delete;
  TPngReader& operator=(const TPngReader&) = delete;

  // Reads the header and sets the transforms to 8-bit RGBA. False with
  // message() on an error.
  bool ReadInfo(int max_side) {
    if (!png_ || !info_) {
      std::snprintf(input_.message, sizeof input_.message, "out of memory");
      return false;
    }
    if (setjmp(png_jmpbuf(png_))) return false;
    png_set_read_fn(png_, &input_, PngReadBytes);
    png_set_user_limits(png_, static_cast<png_uint_32>(max_side),
                        static_cast<png_uint_32>(max_side));
    png_read_info(png_, info_);
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_length = 0;
    if (png_get_iCCP(png_, info_, &name, &compression, &profile, &profile_length) && profile &&
        profile_length > 0) {
      icc_.assign(profile, profile + profile_length);
    }
    // A picture without an alpha channel or a transparent colour is read
    // straight into RGB: no RGBA buffer of four bytes a pixel beside it.
    opaque_ = (png_get_color_type(png_, info_) & PNG_COLOR_MASK_ALPHA) == 0 &&
              png_get_valid(png_, info_, PNG_INFO_tRNS) == 0;
    png_set_expand(png_);    // palette to RGB, small grey to 8 bits, tRNS to alpha
    png_set_scale_16(png_);  // 16-bit samples to 8 bits, rounded (0x4444 gives 0x44)
    png_set_gray_to_rgb(png_);
    if (!opaque_) png_set_add_alpha(png_, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png_);
    png_read_update_info(png_, info_);
    width_ = png_get_image_width(png_, info_);
    height_ = png_get_image_height(png_, info_);
    row_bytes_ = png_get_rowbytes(png_, info_);
    return true;
  }

  // Reads every row (rows point into a buffer of width x height RGBA
  // pixels). False with message() on an error.
  bool ReadRows(std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png_))) return false;
    png_read_image(png_, rows.data());
    png_read_end(png_, nullptr);
    return true;
  }

  png_uint_32 width() const { return width_; }
  png_uint_32 height() const { return height_; }
  // True when the rows are RGB (3 bytes a pixel), else RGBA.
  bool opaque() const { return opaque_; }
  size_t row_bytes() const { return row_bytes_; }
  const char* message() const { return input_.message; }
  // The embedded colour profile (iCCP), empty when there is none.
  const std::vector<uint8_t>& icc() const { return icc_; }

 private:
  TPngInput input_;
  std::vector<uint8_t> icc_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
  png_uint_32 width_ = 0, height_ = 0;
  size_t row_bytes_ = 0;
  bool opaque_ = false;
};

TRaster DecodePng(TBytes bytes, const TDecodeOptions& options, TImageHeader& header) {
  std::optional<TImageHeader> h = ReadPngHeader(bytes);
  if (!h) ThrowCodecError(options, kName, "no PNG signature or header");
  CheckPictureSize(options, kName, h->width, h->height);
  header = *h;
  TPngReader reader(bytes);
  if (!reader.ReadInfo(options.max_side)) ThrowCodecError(options, kName, reader.message());
  CheckPictureSize(options, kName, reader.width(), reader.height());
  if (reader.row_bytes() != static_cast<size_t>(reader.width()) * (reader.opaque() ? 3 : 4))
    ThrowCodecError(options, kName, "unexpected row layout");
  if (reader.opaque()) {
    TRaster raster(static_cast<int>(reader.width()), static_cast<int>(reader.height()));
    std::vector<png_bytep> rows(reader.height());
    for (png_uint_32 y = 0; y < reader.height(); ++y)
      rows[y] = raster.pixels.data() + static_cast<size_t>(y) * reader.row_bytes();
    if (!reader.ReadRows(rows)) ThrowCodecError(options, kName, reader.message());
    if (!reader.icc().empty()) {
      TColorTransform transform = TColorTransform::ToSrgb(reader.icc(), TPixelLayout::Rgb);
      transform.Apply(raster.pixels.data(), raster.pixels.data(),
                      static_cast<size_t>(raster.width) * static_cast<size_t>(raster.height));
    }
    return raster;
  }
  TRgbaBuffer rgba(static_cast<int>(reader.width()), static_cast<int>(reader.height()));
  std::vector<png_bytep> rows(reader.height());
  for (png_uint_32 y = 0; y < reader.height(); ++y) rows[y] = rgba.at(0, static_cast<int>(y));
  if (!reader.ReadRows(rows)) ThrowCodecError(options, kName, reader.message());
  // Colours described by an embedded profile are converted to sRGB, before
  // anything is composed onto the (sRGB) background.
  if (!reader.icc().empty()) {
    TColorTransform transform = TColorTransform::ToSrgb(reader.icc(), TPixelLayout::Rgba);
    transform.Apply(rgba.pixels.data(), rgba.pixels.data(),
                    static_cast<size_t>(rgba.width) * static_cast<size_t>(rgba.height));
  }
  if (options.keep_alpha) {
    const size_t count = static_cast<size_t>(rgba.width) * rgba.height;
    bool transparent = false;
    for (size_t i = 0; i < count && !transparent; ++i) transparent = rgba.pixels[i * 4 + 3] != 255;
    if (transparent) {
      TRaster raster(rgba.width, rgba.height);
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

std::vector<uint8_t> EncodePng(const TRaster& raster, const TEncodeOptions& options) {
  const size_t count = static_cast<size_t>(raster.width) * raster.height;
  const bool with_alpha = raster.alpha.size() == count && count > 0;
  const bool grey = options.samples_per_pixel == 1;
  const int channels = (grey ? 1 : 3) + (with_alpha ? 1 : 0);
  std::vector<uint8_t> packed;
  const void* buffer = raster.pixels.data();
  if (grey || with_alpha) {
    packed.resize(count * static_cast<size_t>(channels));
    const uint8_t* p = raster.pixels.data();
    uint8_t* out = packed.data();
    for (size_t i = 0; i < count; ++i, p += 3) {
      if (grey) {
        *out++ = static_cast<uint8_t>((p[0] * 77 + p[1] * 150 + p[2] * 29 + 128) >> 8);
      } else {
        *out++ = p[0];
        *out++ = p[1];
        *out++ = p[2];
      }
      if (with_alpha) *out++ = raster.alpha[i];
    }
    buffer = packed.data();
  }
  TPngImage png;
  png.image.width = static_cast<png_uint_32>(raster.width);
  png.image.height = static_cast<png_uint_32>(raster.height);
  png.image.format = grey ? (with_alpha ? PNG_FORMAT_GA : PNG_FORMAT_GRAY)
                          : (with_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB);
  const png_int_32 stride = static_cast<png_int_32>(raster.width * channels);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png.image, nullptr, &size, 0, buffer, stride, nullptr))
    throw ECodec(std::string("PNG: ") + png.image.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png.image, out.data(), &size, 0, buffer, stride, nullptr))
    throw ECodec(std::string("PNG: ") + png.image.message);
  out.resize(size);
  return out;
}

}  // namespace

const TCodecFormat& PngFormat() {
  static const TCodecFormat format{iftPng, kName, MatchesPng, ReadPngHeader, DecodePng, EncodePng};
  return format;
}

}  // namespace pictavo::codecs
