#include "base/arenas.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace base {

void BoundAllocatorArenas() {
#if defined(__GLIBC__)
  // One arena for every thread: with two or more, a run under a limit
  // that fits on most runs still failed on some in the measurements.
  static_cast<void>(mallopt(M_ARENA_MAX, 1));  // a refusal leaves the allocator as it was
  // The one arena's heap grows by at least kHeapStep at a time. Growing
  // it stalls the threads that fault in pages of it, and the threads
  // that build rows take their texts from it in blocks of 64 KB, so
  // growing by a block at a time stalled them thousands of times. Setting
  // a pad turns off the allocator's own rising of the size from which it
  // maps a block on its own, so that size is set: past it (the reader's
  // buffers, the rows) a block is mapped and unmapped on its own, as
  // before. The heap is given back only in steps larger than it grows.
  constexpr int kHeapStep = 4 << 20;
  static_cast<void>(mallopt(M_TOP_PAD, kHeapStep));
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, 1 << 20));
  static_cast<void>(mallopt(M_TRIM_THRESHOLD, 4 * kHeapStep));
#endif
}

}  // namespace base
