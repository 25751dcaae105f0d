#include "platform/allocator_tuning.h"

#include <malloc.h>

namespace pictavo {

void TuneAllocatorForPictures() {
  // Buffers up to 16 MiB come from the heap: files, a 12 megapixel JPEG
  // decoded at half size (9 MB), the resampler's rows. Larger ones (a whole
  // 12 megapixel picture is 36 MB) are mapped on their own and given back at
  // once, so a heap never keeps one. Free memory at the top of a heap is
  // given back beyond 64 MiB. Both fixed: the default thresholds move with
  // every freed buffer.
  mallopt(M_MMAP_THRESHOLD, 16 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace pictavo
