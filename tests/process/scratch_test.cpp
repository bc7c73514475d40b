// Scratch vectors: capacity handed from one to the next on a thread,
// always empty when taken, and no more kept than the bound allows. Each
// case runs on a fresh thread, whose pools start empty.
#include "process/scratch.h"

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using process::kScratchKeepBytes;
using process::ScratchVector;

template <class Body>
void onFreshThread(Body body) {
  std::thread t(body);
  t.join();
}

TEST(ScratchVector, ReusesCapacityEmptiedAndInitialised) {
  onFreshThread([] {
    const uint32_t* data = nullptr;
    {
      ScratchVector<uint32_t> v(1000, 7);
      data = v.data();
    }
    ScratchVector<uint32_t> again;
    EXPECT_TRUE(again.empty());
    EXPECT_GE(again.capacity(), 1000u);
    EXPECT_EQ(again.data(), data);
    // Taken with a size and value: every element has that value, not what
    // the last user left.
    ScratchVector<uint32_t> other(10);
    for (const uint32_t x : other) EXPECT_EQ(x, 0u);
  });
}

TEST(ScratchVector, HeldAtOnceTakeDistinctArrays) {
  onFreshThread([] {
    { ScratchVector<int64_t> a(100), b(100); }
    ScratchVector<int64_t> a(100, 1);
    ScratchVector<int64_t> b(100, 2);
    EXPECT_NE(a.data(), b.data());
    for (const int64_t x : a) EXPECT_EQ(x, 1);
  });
}

TEST(ScratchVector, KeepsNoMoreThanTheBound) {
  onFreshThread([] {
    constexpr std::size_t kHalf = kScratchKeepBytes / 2 / sizeof(uint64_t);
    // Too large to keep: freed, the next one starts with nothing.
    { ScratchVector<uint64_t> big(kScratchKeepBytes / sizeof(uint64_t) + 1); }
    EXPECT_EQ(ScratchVector<uint64_t>().capacity(), 0u);
    // Two halves fit, a third is freed whatever its type.
    {
      ScratchVector<char> c(kScratchKeepBytes / 4);  // given back last
      ScratchVector<uint64_t> a(kHalf);
      ScratchVector<uint64_t> b(kHalf);
    }
    ScratchVector<char> c;
    ScratchVector<uint64_t> a;
    ScratchVector<uint64_t> b;
    EXPECT_EQ(a.capacity() * sizeof(uint64_t) + b.capacity() * sizeof(uint64_t) + c.capacity(),
              kHalf * 2 * sizeof(uint64_t));
  });
}

// A ScratchKeep lets a thread keep what a large call took for the next
// one, and lets it go when it ends, whatever the types; a guard that asks
// for less than the bound changes nothing.
TEST(ScratchKeep, KeepsLargeCapacityWhileItLives) {
  onFreshThread([] {
    constexpr std::size_t kTwice = 2 * kScratchKeepBytes / sizeof(uint64_t);
    {
      const process::ScratchKeep keep(4 * kScratchKeepBytes);
      const uint64_t* data = nullptr;
      {
        ScratchVector<uint64_t> big(kTwice);
        data = big.data();
        ScratchVector<char> other(kScratchKeepBytes);
      }
      ScratchVector<uint64_t> again;
      EXPECT_EQ(again.data(), data);
      EXPECT_GE(again.capacity(), kTwice);
      EXPECT_GE(ScratchVector<char>().capacity(), kScratchKeepBytes);
    }
    EXPECT_EQ(ScratchVector<uint64_t>().capacity(), 0u);
    EXPECT_EQ(ScratchVector<char>().capacity(), 0u);
    {
      const process::ScratchKeep keep(1);
      { ScratchVector<uint64_t> big(kTwice); }
      EXPECT_EQ(ScratchVector<uint64_t>().capacity(), 0u);
      { ScratchVector<uint32_t> small(100); }
    }
    EXPECT_GE(ScratchVector<uint32_t>().capacity(), 100u);
  });
}

TEST(ScratchVector, MovedFromGivesNothingBack) {
  onFreshThread([] {
    {
      ScratchVector<uint32_t> v(50);
      const ScratchVector<uint32_t> moved(std::move(v));
      EXPECT_EQ(moved.size(), 50u);
    }
    ScratchVector<uint32_t> a;
    ScratchVector<uint32_t> b;
    // One array came back, not two.
    EXPECT_TRUE(a.capacity() == 0 || b.capacity() == 0);
    EXPECT_GE(a.capacity() + b.capacity(), 50u);
  });
}

}  // namespace
