#include "base/page_release.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace base {
namespace {

struct FreeBlock {
  void operator()(char* p) const { std::free(p); }
};

// A block that nothing reads any more has its whole pages given back, in
// several pieces where it is longer than one, and they read as zero; the
// bytes around them, at both ends of the block, are left as they were. A
// block too small to pay adds none.
TEST(PagesToRelease, GivesBackTheWholePagesInsideABlockOnly) {
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const std::size_t bytes : {PagesToRelease::kMinBlockBytes + 12345, 3 * PagesToRelease::kPieceBytes + 1}) {
    SCOPED_TRACE(bytes);
    // One byte in, so that neither end of the range lies on a page.
    std::unique_ptr<char, FreeBlock> block(static_cast<char*>(std::malloc(bytes + 2 * page)));
    ASSERT_NE(block, nullptr);
    char* const data = block.get() + page + 1;
    std::fill(block.get(), block.get() + bytes + 2 * page, 'x');

    PagesToRelease pages;
    pages.Add(data, bytes);
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    ASSERT_GT(pages.size(), 2u);
    pages.ReleaseAll(2);
    const auto at = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (at + page - 1) / page * page;
    const uintptr_t last = (at + bytes) / page * page;
    for (std::size_t i = 0; i < bytes; i += 4093) {
      const uintptr_t a = at + i;
      ASSERT_EQ(data[i], a >= first && a < last ? '\0' : 'x') << i;
    }
    EXPECT_EQ(data[first - at - 1], 'x');  // the byte before the first whole page
    EXPECT_EQ(data[last - at], 'x');       // the first one after the last
    EXPECT_EQ(data[bytes - 1], 'x');
    EXPECT_EQ(data[-1], 'x');
#else
    EXPECT_EQ(pages.size(), 0u);
#endif
  }
  PagesToRelease small;
  std::vector<char> few(PagesToRelease::kMinBlockBytes - 1, 'x');
  small.Add(few.data(), few.size());
  EXPECT_EQ(small.size(), 0u);
}

}  // namespace
}  // namespace base
