// The HEIC/HEIF box reader on arbitrary bytes: the brand test and the shown
// size of the primary picture, which must be positive when given and the
// same through the image header reader.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "pictures/heif_header.h"
#include "pictures/image_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pictavo;
  if (size > (1u << 20)) return 0;
  std::span<const uint8_t> bytes(data, size);
  (void)IsHeifFile(bytes);
  TMemoryByteSource source(bytes);
  std::optional<THeifSize> heif = ReadHeifSize(source);
  if (heif && (heif->width <= 0 || heif->height <= 0)) __builtin_trap();
  // The header reader goes by the content: bytes of another format may be a
  // valid picture of that format. A size the box reader gives, the header
  // reader must give too.
  TImageInfo info;
  GetImageInfoFromBytes(bytes, iftHeif, info);
  if (heif && size >= 10 &&
      (!info.valid || info.width != heif->width || info.height != heif->height))
    __builtin_trap();
  return 0;
}
