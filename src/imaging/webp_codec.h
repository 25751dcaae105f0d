#pragma once
// WebP pictures through libwebp: the modern copies an album offers beside its
// JPEGs, and the reader that checks them.
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/raster.h"

namespace pictavo {

// The encoder's effort (libwebp's method, 0..6) for an album's copies: every
// photo gets several, and effort 0 makes them about five times faster than
// the library's default of 4, for files about a tenth larger at the same
// quality, still far smaller than the JPEGs beside them.
inline constexpr int kWebpEffort = 0;

// Encodes an opaque 8-bit RGB raster as lossy WebP (quality 1..100, effort
// 0..6, others clamped). Throws ECodec when the raster is empty, larger than
// WebP allows (16383 pixels a side) or the encoder fails.
std::vector<uint8_t> EncodeWebp(const TRaster& raster, int quality, int effort = kWebpEffort);

// Decodes a WebP picture to an opaque RGB raster (transparency composed
// onto white). Throws ECodec when the bytes are not a WebP picture.
TRaster DecodeWebp(std::span<const uint8_t> bytes);

}  // namespace pictavo
