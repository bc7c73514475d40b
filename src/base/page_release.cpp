#include "base/page_release.h"

#include <algorithm>
#include <cstdint>

#include "base/parallel.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#include <unistd.h>
#define TALLYFOX_PAGE_RELEASE 1
#endif

namespace base {

void PagesToRelease::Add(void* data, std::size_t bytes) {
#if defined(TALLYFOX_PAGE_RELEASE)
  if (data == nullptr || bytes < kMinBlockBytes) return;
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<uintptr_t>(page_size);
  const auto at = reinterpret_cast<uintptr_t>(data);
  // Whole pages only: the bytes around the block, the allocator's among
  // them, stay as they are.
  const uintptr_t first = (at + page - 1) / page * page;
  const uintptr_t last = (at + bytes) / page * page;
  char* const base = static_cast<char*>(data);
  for (uintptr_t p = first; p < last; p += kPieceBytes) {
    const uintptr_t end = std::min<uintptr_t>(last, p + kPieceBytes);
    pieces_.push_back({base + (p - at), static_cast<std::size_t>(end - p)});
  }
#else
  static_cast<void>(data);
  static_cast<void>(bytes);
#endif
}

void PagesToRelease::Release(std::size_t piece) const {
#if defined(TALLYFOX_PAGE_RELEASE)
  // The pages come back zero-filled if they are touched again; a refusal
  // leaves them to the free that follows.
  static_cast<void>(::madvise(pieces_[piece].Begin, pieces_[piece].Bytes, MADV_DONTNEED));
#else
  static_cast<void>(piece);
#endif
}

void PagesToRelease::ReleaseAll(unsigned threads) const {
  RunTasks(size(), threads, [this](std::size_t piece) { Release(piece); });
}

}  // namespace base
