#include "base/prefault.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "base/parallel.h"

namespace base {

void PrefaultPages(void* begin, std::size_t bytes, unsigned threads) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0 || bytes == 0) return;
  const auto page = static_cast<std::uintptr_t>(page_size);
  const auto at = reinterpret_cast<std::uintptr_t>(begin);
  std::uintptr_t end;
  if (__builtin_add_overflow(at, bytes, &end)) return;
  const std::uintptr_t lo = (at + page - 1) / page * page;
  const std::uintptr_t hi = end / page * page;
  if (hi <= lo) return;
  // Parts of a few megabytes: each is one request, and a thread's share of
  // a large range is still several of them.
  constexpr std::uintptr_t kPart = std::uintptr_t{4} << 20;
  const std::uintptr_t parts = (hi - lo + kPart - 1) / kPart;
  RunTasks(static_cast<std::size_t>(parts), threads, [&](std::size_t k) {
    const std::uintptr_t from = lo + k * kPart;
    const std::uintptr_t length = std::min(kPart, hi - from);
    // A refusal (an older kernel, no memory left now) leaves the faults to
    // the writes.
    static_cast<void>(::madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_WRITE));
  });
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
  static_cast<void>(threads);
#endif
}

}  // namespace base
