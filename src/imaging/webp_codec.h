#pragma once
// WebP pictures through libwebp: the modern copies an album offers beside its
// JPEGs, and the reader that checks them.
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/raster.h"

namespace pictavo {

// Encodes an opaque 8-bit RGB raster as lossy WebP (quality 1..100, others
// clamped). Throws ECodec when the raster is empty, larger than WebP allows
// (16383 pixels a side) or the encoder fails.
std::vector<uint8_t> EncodeWebp(const TRaster& raster, int quality);

// Decodes a WebP picture to an opaque RGB raster (transparency composed
// onto white). Throws ECodec when the bytes are not a WebP picture.
TRaster DecodeWebp(std::span<const uint8_t> bytes);

}  // namespace pictavo
