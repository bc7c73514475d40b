#include "base/prefault.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Fresh anonymous memory of `pages` pages, unmapped at the end.
class FreshPages {
 public:
  explicit FreshPages(std::size_t pages) : size_(pages * pageSize()) {
    void* at = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    data_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
  }
  ~FreshPages() {
    if (data_ != nullptr) ::munmap(data_, size_);
  }
  FreshPages(const FreshPages&) = delete;
  FreshPages& operator=(const FreshPages&) = delete;

  static std::size_t pageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }
  char* data() const { return data_; }
  std::size_t size() const { return size_; }

  // Which pages are backed by memory now.
  std::vector<bool> resident() const {
    std::vector<unsigned char> in(size_ / pageSize());
    EXPECT_EQ(::mincore(data_, size_, in.data()), 0);
    std::vector<bool> out(in.size());
    for (std::size_t p = 0; p < in.size(); ++p) out[p] = (in[p] & 1) != 0;
    return out;
  }

 private:
  std::size_t size_;
  char* data_;
};

// Whether this system backs pages on request at all (an emulator may take
// the request and do nothing).
bool backsOnRequest() {
#if defined(MADV_POPULATE_WRITE)
  FreshPages probe(4);
  if (probe.data() == nullptr || ::madvise(probe.data(), probe.size(), MADV_POPULATE_WRITE) != 0) return false;
  for (const bool in : probe.resident()) {
    if (!in) return false;
  }
  return true;
#else
  return false;
#endif
}

// The whole pages inside the range are backed, on one thread or several,
// and none outside it; the bytes keep what they held.
TEST(PrefaultPages, BacksTheWholePagesInsideTheRange) {
  if (!backsOnRequest()) GTEST_SKIP() << "no page backing on request here";
  const std::size_t page = FreshPages::pageSize();
  const struct {
    std::size_t From;  // bytes from the region's start
    std::size_t Bytes;
    unsigned Threads;
  } cases[] = {
      {0, 2048 * page, 1}, {0, 2048 * page, 4},  {page / 2, 10 * page, 3},
      {page, page - 1, 2}, {3 * page + 1, 0, 2}, {page / 2, page, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("from=" + std::to_string(c.From) + " bytes=" + std::to_string(c.Bytes) +
                 " threads=" + std::to_string(c.Threads));
    FreshPages region(2 * 2048 + 8);
    ASSERT_NE(region.data(), nullptr);
    // One byte written at the very start: its page is backed, with a
    // value that must stay.
    region.data()[0] = 'x';
    base::PrefaultPages(region.data() + c.From, c.Bytes, c.Threads);
    const std::vector<bool> in = region.resident();
    for (std::size_t p = 0; p < in.size(); ++p) {
      const bool inside = p * page >= c.From && (p + 1) * page <= c.From + c.Bytes;
      EXPECT_EQ(in[p], inside || p == 0) << "page " << p;
    }
    EXPECT_EQ(region.data()[0], 'x');
  }
}

}  // namespace
