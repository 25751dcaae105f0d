/*
 * Wraps libwebp's encode and decode calls for TRaster, a packed 8-bit RGB buffer of width*height*3
 * bytes, and turns every library failure into ECodec. EncodeWebp imports the raster into a
 * WebPPicture, encodes it into an in-memory writer and copies the bytes out. DecodeWebp reads the
 * header's size first, decodes to RGBA and composes the alpha onto white.
 */
#include "imaging/webp_codec.h"

#include <webp/decode.h>
#include <webp/encode.h>

#include <algorithm>
#include <memory>

#include "imaging/codecs/codec.h"

namespace pictavo {

namespace {

constexpr int kMaxWebpSide = WEBP_MAX_DIMENSION;

// Buffers from WebPDecodeRGBA have to be released with WebPFree, so the unique_ptr uses this
// deleter.
struct TWebpFree {
  void operator()(uint8_t* p) const { WebPFree(p); }
};
using TWebpBuffer = std::unique_ptr<uint8_t, TWebpFree>;

}  // namespace

std::vector<uint8_t> EncodeWebp(const TRaster& raster, int quality, int effort) {
  // The size is multiplied in size_t so a large width*height cannot overflow int before the
  // comparison.
  if (raster.empty() ||
      raster.pixels.size() < static_cast<size_t>(raster.width) * raster.height * 3)
    throw ECodec("WebP: empty picture");
  if (raster.width > kMaxWebpSide || raster.height > kMaxWebpSide)
    throw ECodec("WebP: picture too large for the format");
  WebPConfig config;
  if (!WebPConfigInit(&config)) throw ECodec("WebP: the encoder library does not match");
  // Out-of-range values are clamped: quality 0 becomes 1 and 150 becomes 100; effort 9 becomes 6.
  config.quality = static_cast<float>(std::clamp(quality, 1, 100));
  config.method = std::clamp(effort, 0, 6);
  WebPPicture picture;
  if (!WebPPictureInit(&picture)) throw ECodec("WebP: the encoder library does not match");
  picture.width = raster.width;
  picture.height = raster.height;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  // The destructor frees the picture and the writer on every throw and on the return; the return
  // copies writer.mem before the destructor runs.
  struct TOwned {
    WebPPicture* picture;
    WebPMemoryWriter* writer;
    ~TOwned() {
      WebPPictureFree(picture);
      WebPMemoryWriterClear(writer);
    }
  } owned{&picture, &writer};
  // The stride is width*3 because the raster's rows are packed with no padding.
  if (!WebPPictureImportRGB(&picture, raster.pixels.data(), raster.width * 3) ||
      !WebPEncode(&config, &picture) || writer.size == 0)
    throw ECodec("WebP: the encoder failed");
  return {writer.mem, writer.mem + writer.size};
}

TRaster DecodeWebp(std::span<const uint8_t> bytes) {
  WebPBitstreamFeatures features;
  // WebPGetFeatures reads only the header, so a picture with a bad size is rejected before any
  // pixel memory is allocated.
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    throw ECodec("WebP: not a WebP picture");
  if (features.width <= 0 || features.height <= 0 || features.width > kMaxWebpSide ||
      features.height > kMaxWebpSide)
    throw ECodec("WebP: bad picture size");
  int width = 0, height = 0;
  TWebpBuffer rgba(WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height));
  if (!rgba || width != features.width || height != features.height)
    throw ECodec("WebP: damaged picture");
  TRaster raster(width, height);
  const size_t count = static_cast<size_t>(width) * height;
  const uint8_t* in = rgba.get();
  uint8_t* px = raster.pixels.data();
  for (size_t i = 0; i < count; ++i, in += 4, px += 3) {
    const int a = in[3];
    for (int c = 0; c < 3; ++c)
      px[c] = static_cast<uint8_t>((in[c] * a + 255 * (255 - a) + 127) / 255);
  }
  return raster;
}

}  // namespace pictavo
