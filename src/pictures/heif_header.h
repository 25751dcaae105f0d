#pragma once
// HEIC/HEIF pictures (as phones take them) read from their ISO base media
// file boxes alone: whether a file is one, and the size of its primary
// picture as it is shown, without decoding anything.
#include <cstdint>
#include <optional>
#include <span>

#include "pictures/byte_source.h"

namespace pictavo {

// True when the bytes begin with a "ftyp" box whose brands name a HEIF still
// picture or sequence: "heic", "heix", "hevc", "heim", "heis", or the
// general "mif1" / "msf1" in a file that is not an AVIF ("avif", "avis").
bool IsHeifFile(std::span<const uint8_t> head);

struct THeifSize {
  int32_t width = 0;  // both positive
  int32_t height = 0;
};

// The primary picture's size as it is shown: its "ispe" extent, cut to its
// clean aperture ("clap") and with the sides swapped for a quarter turn
// ("irot"), taken in the order the item's properties are listed. nullopt
// when the bytes are not HEIF or the boxes that lead there are missing or
// damaged. Reads only box headers and the few properties on the way; the
// number of boxes and properties looked at is bounded.
std::optional<THeifSize> ReadHeifSize(TByteSource& source);

}  // namespace pictavo
