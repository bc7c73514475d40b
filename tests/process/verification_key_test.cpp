// Packed verification keys: which texts pack, the search among sorted
// keys, and the stable sort by key.
#include "process/verification_key.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using process::KeyIndex;

constexpr uint64_t key(char series, uint64_t number) {
  return uint64_t{static_cast<unsigned char>(series)} << 56 | number;
}

TEST(PackText, PacksTheTextFormWhateverTheSeries) {
  constexpr int64_t kTop = (int64_t{1} << 56) - 1;
  const struct Case {
    types::Verification V;
    std::optional<uint64_t> Want;
  } cases[] = {
      {{"A", 123}, key('A', 123)},     {{"A", 0}, key('A', 0)},   {{"A", kTop}, key('A', kTop)},
      {{"\xc5", 3}, key('\xc5', 3)},   {{"", 123}, key('1', 23)},  // "123"
      {{"A1", 23}, key('A', 123)},                                 // "A123"
      {{"1", 0}, key('1', 0)},                                     // "10"
      {{"", 10}, key('1', 0)},                                     // "10" too
      {{"A", kTop + 1}, std::nullopt}, {{"A", -5}, std::nullopt},  // "A-5"
      {{"A0", 5}, std::nullopt},                                   // "A05": no number has a leading zero
      {{"AB", 1}, std::nullopt},       {{"", 5}, std::nullopt},    // "5": no number after the first byte
      {{"", -5}, key('-', 5)},                                     // "-5", as the series "-" with 5
      {{"A1", kTop}, std::nullopt},                                // too many digits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.V.String());
    EXPECT_EQ(process::PackText(c.V), c.Want);
    if (process::PacksAsIs(c.V)) {
      EXPECT_EQ(process::Unpack(process::Pack(c.V)), c.V);
    }
  }
}

// Every key of the set is found at its place, and keys next to them, below
// and above a series and of other series are not found.
void checkIndex(const std::vector<uint64_t>& keys) {
  const KeyIndex index(keys);
  for (std::size_t i = 0; i < keys.size(); ++i) ASSERT_EQ(index.find(keys[i]), i) << std::hex << keys[i];
  std::vector<uint64_t> probes = {0, key('A', 0), key('Z', 5), ~uint64_t{0} >> 8, key('\xff', (uint64_t{1} << 56) - 1)};
  for (const uint64_t k : keys) {
    probes.push_back(k + 1);
    probes.push_back(k - 1);
  }
  for (const uint64_t p : probes) {
    if (!std::binary_search(keys.begin(), keys.end(), p)) {
      ASSERT_EQ(index.find(p), KeyIndex::kNotFound) << std::hex << p;
    }
  }
}

TEST(KeyIndex, FindsEveryKeyAndNoOther) {
  std::mt19937_64 rng(7);
  std::vector<std::vector<uint64_t>> sets = {
      {},
      {key('A', 5)},
      {key('A', 0), key('A', 1), key('A', 2)},
      // Crowded into one bucket behind one far key.
      {key('A', 1), key('A', 2), key('A', 3), key('A', 4), key('A', (uint64_t{1} << 56) - 1)},
      {key('A', 10), key('B', 10), key('a', 10), key('\xc5', 10)},
  };
  for (int round = 0; round < 50; ++round) {
    std::vector<uint64_t> keys;
    const uint64_t spread = uint64_t{1} << (rng() % 50);
    for (int n = static_cast<int>(rng() % 2000); n > 0; --n) {
      keys.push_back(key("ABL"[rng() % 3], rng() % spread));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    sets.push_back(keys);
  }
  for (const auto& keys : sets) checkIndex(keys);
}

// Shapes the sort takes apart: keys all equal, keys already ascending,
// keys ascending within each series byte but series interleaved (one pass
// on the series byte), and keys in no order, each with repeats.
TEST(SortByKey, AscendingAndStable) {
  std::mt19937_64 rng(3);
  enum Shape { kRandom, kAscending, kAscendingBySeries, kAscendingButOne };
  for (const Shape shape : {kRandom, kAscending, kAscendingBySeries, kAscendingButOne}) {
    for (const uint64_t spread : {uint64_t{1}, uint64_t{7}, uint64_t{1000}, uint64_t{1} << 40}) {
      std::vector<process::KeyedPosition> items;
      uint64_t next[2] = {0, 0};
      for (uint32_t i = 0; i < 5000; ++i) {
        const uint32_t series = static_cast<uint32_t>(rng() % 2);
        uint64_t number = rng() % spread;
        if (shape != kRandom) {
          next[series] += rng() % 3 == 0 ? 0 : 1 + rng() % spread;  // repeats too
          number = next[series];
        }
        const char byte = shape == kAscending ? 'A' : "AB"[series];
        items.push_back({key(byte, number), i});
      }
      // One key out of its series' order spoils the shortcut.
      if (shape == kAscendingButOne) std::swap(items[10].Key, items[4000].Key);
      std::vector<process::KeyedPosition> want = items;
      std::stable_sort(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.Key < b.Key; });
      process::SortByKey(items);
      ASSERT_TRUE(std::equal(items.begin(), items.end(), want.begin(), want.end(),
                             [](const auto& a, const auto& b) { return a.Key == b.Key && a.Pos == b.Pos; }))
          << "shape " << shape << ", spread " << spread;
    }
  }
}

// Slots follow the keys' order, one per number of each series' range; a
// key outside the ranges has none, and ranges beyond the limit give no
// slots at all.
TEST(KeySlots, OnePerNumberOfEachRangeInKeyOrder) {
  constexpr uint64_t kTop = (uint64_t{1} << 56) - 1;
  process::KeySlots slots;
  EXPECT_EQ(slots.slot(key('A', 0)), process::KeySlots::kNoSlot);  // nothing laid out yet
  for (const uint64_t k : {key('B', 7), key('A', 10), key('B', 5), key('A', 12), key('\xff', kTop)}) slots.add(k);
  ASSERT_TRUE(slots.layOut(7));
  EXPECT_EQ(slots.size(), 7u);
  const struct {
    uint64_t Key;
    std::size_t Want;
  } cases[] = {
      {key('A', 10), 0},
      {key('A', 11), 1},  // inside the range, though no key was added
      {key('A', 12), 2},
      {key('B', 5), 3},
      {key('B', 7), 5},
      {key('\xff', kTop), 6},
      {key('A', 9), process::KeySlots::kNoSlot},  // below the range
      {key('A', 13), process::KeySlots::kNoSlot},
      {key('B', 0), process::KeySlots::kNoSlot},
      {key('C', 6), process::KeySlots::kNoSlot},  // a series without keys
      {key('\xff', 0), process::KeySlots::kNoSlot},
  };
  for (const auto& c : cases) EXPECT_EQ(slots.slot(c.Key), c.Want) << std::hex << c.Key;

  // Every series byte with every number: 2^64 slots, which no count holds.
  process::KeySlots wide;
  for (int byte = 0; byte < 256; ++byte) {
    wide.add(key(static_cast<char>(byte), 0));
    wide.add(key(static_cast<char>(byte), kTop));
  }
  EXPECT_FALSE(wide.layOut(~uint64_t{0}));
  EXPECT_EQ(wide.size(), 0u);
  EXPECT_EQ(wide.slot(key('A', 0)), process::KeySlots::kNoSlot);
  process::KeySlots tight;
  tight.add(key('A', 3));
  tight.add(key('A', 5));
  EXPECT_FALSE(tight.layOut(2));
  EXPECT_EQ(tight.slot(key('A', 3)), process::KeySlots::kNoSlot);
}

}  // namespace
