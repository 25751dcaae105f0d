// The format table and the format-independent parts of codec.h: type
// detection, size limits, dispatch and the file helpers.
#include "imaging/codecs/codec.h"

#include <fmt/format.h>
#include <algorithm>

#include <array>

#include "imaging/codecs/codec_format.h"
#include "imaging/codecs/formats.h"
#include "platform/file_system.h"

namespace pictavo {
namespace codecs {

namespace {

// Detection order: formats with strong magic bytes first; TGA, whose header
// has no signature, is never detected from content.
const std::array<const TCodecFormat*, 16>& Formats() {
  // The array holds 16 formats. FindFormat takes the first entry of the asked type, and
  // DetectFormat takes the first whose matcher accepts the bytes.
  static const std::array<const TCodecFormat*, 16> formats = {
      &JpegFormat(), &PngFormat(), &GifFormat(),  &Jp2Format(), &J2kFormat(), &HeifFormat(),
      &TiffFormat(), &BmpFormat(), &IcoFormat(),  &CurFormat(), &PcxFormat(), &PnmFormat(),
      &WmfFormat(),  &EmfFormat(), &WbmpFormat(), &TgaFormat()};
  return formats;
}

}  // namespace

// This returns null for a type that is not in the table.
const TCodecFormat* FindFormat(TImageFileType type) {
  for (const TCodecFormat* f : Formats())
    if (f->type == type) return f;
  return nullptr;
}

const TCodecFormat* DetectFormat(TBytes bytes) {
  for (const TCodecFormat* f : Formats())
    if (f->type != iftTga && f->matches && f->matches(bytes)) return f;
  return nullptr;
}

void ThrowCodecError(const TDecodeOptions& options, const char* format, const std::string& detail) {
  // The message reads "FILE: FORMAT: detail", or "FORMAT: detail" when no file name is known.
  if (options.file_name.empty()) throw ECodec(fmt::format("{}: {}", format, detail));
  throw ECodec(fmt::format("{}: {}: {}", options.file_name, format, detail));
}

bool FitsSizeLimit(const TDecodeOptions& options, int64_t width, int64_t height) {
  // Both sides are int64_t, so the product cannot overflow for sizes within int range. For
  // example, 30000 x 20000 gives 600,000,000 pixels, which is compared with max_pixels after each
  // side is checked against max_side.
  return width <= options.max_side && height <= options.max_side &&
         width * height <= options.max_pixels;
}

void CheckPictureSize(const TDecodeOptions& options, const char* format, int64_t width,
                      int64_t height) {
  // Zero or negative sizes are checked first, so they raise ECodec rather than EPictureTooLarge.
  if (width <= 0 || height <= 0)
    ThrowCodecError(options, format, fmt::format("invalid picture size {} x {}", width, height));
  if (!FitsSizeLimit(options, width, height)) {
    std::string detail =
        fmt::format("picture too large ({} x {} pixels; the limit is {} pixels, {} a side)", width,
                    height, options.max_pixels, options.max_side);
    // The exception carries the width and height, so callers can read the size without parsing the
    // message.
    throw EPictureTooLarge(options.file_name.empty()
                               ? fmt::format("{}: {}", format, detail)
                               : fmt::format("{}: {}: {}", options.file_name, format, detail),
                           width, height);
  }
}

TRaster ComposeOnto(const TRgbaBuffer& rgba, TRgb background, bool ignore_zero_alpha) {
  TRaster raster(rgba.width, rgba.height);
  // The count is computed in size_t so the product of width and height is not limited to int.
  const size_t count = static_cast<size_t>(rgba.width) * rgba.height;
  const uint8_t* in = rgba.pixels.data();
  uint8_t* out = raster.pixels.data();
  bool opaque = false;
  // When zero alpha may be ignored and every pixel has alpha 0, the picture is taken as opaque and
  // its colours are copied unchanged. A single pixel with any other alpha turns normal blending
  // back on for all pixels.
  if (ignore_zero_alpha) {
    opaque = true;
    for (size_t i = 0; i < count; ++i)
      if (in[i * 4 + 3] != 0) {
        opaque = false;
        break;
      }
  }
  for (size_t i = 0; i < count; ++i, in += 4, out += 3) {
    const int a = opaque ? 255 : in[3];
    // Fully opaque pixels are copied; every other alpha is blended with the background through
    // Compose.
    if (a == 255) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
    } else {
      out[0] = Compose(in[0], a, background.r);
      out[1] = Compose(in[1], a, background.g);
      out[2] = Compose(in[2], a, background.b);
    }
  }
  return raster;
}

}  // namespace codecs

using codecs::TCodecFormat;

bool CanDecode(TImageFileType type) {
  const TCodecFormat* f = codecs::FindFormat(type);
  return f && f->decode;
}

bool CanEncode(TImageFileType type) {
  const TCodecFormat* f = codecs::FindFormat(type);
  return f && f->encode;
}

TImageFileType DetectImageType(std::span<const uint8_t> bytes) {
  const TCodecFormat* f = codecs::DetectFormat(bytes);
  return f ? f->type : iftUnknown;
}

std::optional<TImageHeader> ReadImageHeader(std::span<const uint8_t> bytes, TImageFileType type) {
  // An unknown type is found from the content; any other type is looked up directly.
  const TCodecFormat* f =
      type == iftUnknown ? codecs::DetectFormat(bytes) : codecs::FindFormat(type);
  if (!f || !f->read_header) return std::nullopt;
  // A header that claims a zero or negative size is not a usable header.
  std::optional<TImageHeader> header = f->read_header(bytes);
  // A header that reports a zero or negative size gives nullopt.
  if (header && (header->width <= 0 || header->height <= 0)) return std::nullopt;
  return header;
}

TRaster DecodeImage(std::span<const uint8_t> bytes, TImageFileType type,
                    const TDecodeOptions& options, TImageHeader* header) {
  const TCodecFormat* f = codecs::FindFormat(type);
  // A picture whose content plainly is another format (a PNG named ".jpg")
  // is decoded as what it is. TGA has no signature, so a TGA stays a TGA.
  if (!f || !f->matches || !f->matches(bytes)) {
    const TCodecFormat* detected = codecs::DetectFormat(bytes);
    if (detected && detected->decode) f = detected;
  }
  if (!f || !f->decode)
    codecs::ThrowCodecError(options, f ? f->name : "image", "format not supported");
  TImageHeader h;
  h.type = f->type;
  TRaster raster = f->decode(bytes, options, h);
  // The type is set again after decoding, so the header reports the format actually used whatever
  // the decoder wrote.
  h.type = f->type;
  if (header) *header = h;
  return raster;
}

std::vector<uint8_t> EncodeImage(const TRaster& raster, TImageFileType type,
                                 const TEncodeOptions& options) {
  const TCodecFormat* f = codecs::FindFormat(type);
  if (!f || !f->encode)
    throw ECodec(fmt::format("{}: no encoder for this format", f ? f->name : "image"));
  // The pixels must hold exactly width x height x 3 bytes of RGB.
  if (raster.empty() ||
      raster.pixels.size() != static_cast<size_t>(raster.width) * raster.height * 3)
    throw ECodec(fmt::format("{}: empty or inconsistent picture", f->name));
  return f->encode(raster, options);
}

TRaster LoadImageFile(const std::string& path, TImageFileType type, TDecodeOptions options,
                      TImageHeader* header) {
  // options is a copy, so filling in the file name for messages leaves the caller's options
  // unchanged.
  if (options.file_name.empty()) options.file_name = path;
  std::string why;
  // Files larger than kMaxPictureBytes, or that cannot be read, end here with the reason in why.
  std::optional<std::string> bytes = ReadRegularFile(path, kMaxPictureBytes, why);
  if (!bytes) throw ECodec(fmt::format("{}: cannot be read: {}", options.file_name, why));
  return DecodeImage(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()),
                     type, options, header);
}

void SaveImageFile(const std::string& path, const TRaster& raster, TImageFileType type,
                   const TEncodeOptions& options) {
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodeImage(raster, type, options);
  } catch (const ECodec& e) {
    // Encoder errors get the path as a prefix; errors from WriteFileAtomic lie outside the try and
    // pass through unchanged.
    throw ECodec(fmt::format("{}: {}", path, e.what()));
  }
  WriteFileAtomic(path,
                  std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace pictavo
