// A verification key packed into 64 bits, and the sort of lines by it.
//
// The key of a verification is its text form, series then number. A text
// of one byte followed by the decimal form of a number below 2^56 packs
// into one 64-bit word, the byte on top and the number below: equal texts
// give equal words, and the words order as the verifications do (series
// byte, then number). Exports write one-letter series and small numbers,
// so every key they hold packs.
#ifndef TALLYFOX_PROCESS_VERIFICATION_KEY_H_
#define TALLYFOX_PROCESS_VERIFICATION_KEY_H_

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "process/scratch.h"
#include "types/types.h"

namespace process {

constexpr int64_t kPackedNumbers = int64_t{1} << 56;

// Whether `v` itself has the packed shape: a one-byte series and a number
// in [0, 2^56). Unpack then gives `v` back.
inline bool PacksAsIs(const types::Verification& v) {
  return v.Series.size() == 1 && v.Number >= 0 && v.Number < kPackedNumbers;
}

// The packed key of a verification for which PacksAsIs holds.
inline uint64_t Pack(const types::Verification& v) {
  return uint64_t{static_cast<unsigned char>(v.Series[0])} << 56 | static_cast<uint64_t>(v.Number);
}

// The text form of a verification, held in place: a series of up to 7
// bytes, a sign and 19 digits. Compared as text, byte by byte.
class KeyText {
 public:
  explicit KeyText(const types::Verification& v);

  std::string_view view() const { return {bytes_, size_}; }
  friend bool operator==(const KeyText& a, const KeyText& b) { return a.view() == b.view(); }
  // (compare() rather than the views' <=>, which emscripten's standard
  // library lacks.)
  friend std::strong_ordering operator<=>(const KeyText& a, const KeyText& b) {
    return a.view().compare(b.view()) <=> 0;
  }

 private:
  char bytes_[types::ShortText::kCapacity + 20];
  unsigned char size_ = 0;
};

// The packed key of `v`'s text form, whatever its series: the empty series
// with 123 and the series "1" with 23 both give the key of "1" with 23.
// Empty when the text has another shape (a longer series before a letter,
// a sign, a leading zero, a number of 2^56 or more).
std::optional<uint64_t> PackOtherText(const types::Verification& v);
inline std::optional<uint64_t> PackText(const types::Verification& v) {
  if (PacksAsIs(v)) return Pack(v);
  return PackOtherText(v);
}

// Finds packed keys among a sorted set of them. Each series byte's
// numbers are cut into as many equal buckets as the series has keys, and
// a directory holds where each bucket's keys begin: a search reads the
// directory once and the few keys of one bucket. Numbers that crowd into
// one bucket are found by a binary search within it. An index is made
// for every account netted, so its arrays are scratch of the thread.
class KeyIndex {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  // `keys` ascending, without repeats.
  explicit KeyIndex(const std::vector<uint64_t>& keys);
  // The same, taking over the keys' array.
  explicit KeyIndex(ScratchVector<uint64_t>&& keys);

  // The place of `key` in the keys, or kNotFound.
  std::size_t find(uint64_t key) const;
  const std::vector<uint64_t>& keys() const { return keys_; }

 private:
  static constexpr std::size_t kFewKeys = 64;

  struct Series {
    uint64_t Low = 0;      // the lowest number of the series
    uint64_t High = 0;     // the highest
    int Shift = 0;         // a number's bucket is (number - Low) >> Shift
    std::size_t Dir = 0;   // where its buckets start in dir_
    bool Present = false;  // whether any key has this series byte
  };

  void build();

  ScratchVector<uint64_t> keys_;
  ScratchVector<Series> series_;    // by series byte; empty for a few keys
  ScratchVector<std::size_t> dir_;  // per bucket, the first key in it; one more per series for its end
};

// Slots for packed keys whose numbers lie close together: every series
// byte that occurs gets one slot for each number from its lowest to its
// highest, the series in byte order, so slots order as their keys do. An
// array by slot then stands in for both the sort of the keys (a counting
// sort) and the search among them.
class KeySlots {
 public:
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  // Widens the range of `key`'s series byte to take its number in.
  void add(uint64_t key) {
    Range& r = ranges_[key >> 56];
    const uint64_t number = key & kNumberBits;
    if (number < r.Low) r.Low = number;
    if (number > r.High) r.High = number;
  }
  // Lays out the slots of the ranges added. When they would be more than
  // `limit` (at most what a size_t holds), there are none and false is
  // returned.
  bool layOut(uint64_t limit);

  std::size_t size() const { return size_; }
  // The slot of `key`, or kNoSlot when its number lies outside the range
  // of its series byte (or the slots are not laid out).
  std::size_t slot(uint64_t key) const {
    const Range& r = ranges_[key >> 56];
    const uint64_t offset = (key & kNumberBits) - r.Low;  // wraps for a number below Low
    return offset < r.Span ? static_cast<std::size_t>(r.First + offset) : kNoSlot;
  }

 private:
  static constexpr uint64_t kNumberBits = static_cast<uint64_t>(kPackedNumbers) - 1;

  struct Range {
    uint64_t Low = kNumberBits + 1;  // above High: no key yet
    uint64_t High = 0;
    uint64_t Span = 0;   // slots, once laid out
    uint64_t First = 0;  // the slot of Low
  };

  std::array<Range, 256> ranges_{};  // by series byte
  std::size_t size_ = 0;
};

// Which slots (KeySlots) hold the key of a line, a bit each, and the
// number of each such slot among them in slot order, its rank: a number
// by slot in a bit and a half a slot, where a table of numbers takes 32
// bits. The slots are set first, then ranked once.
class SlotRanks {
 public:
  static constexpr uint32_t kNoRank = std::numeric_limits<uint32_t>::max();

  // Slots 0 .. slots-1, none set; at most 2^32 - 1 of them are set.
  explicit SlotRanks(std::size_t slots);

  void set(std::size_t slot) { bits_[slot >> 6] |= uint64_t{1} << (slot & 63); }
  // Numbers the slots set, in slot order. Call once, after every set().
  void rank();
  // How many slots are set.
  std::size_t count() const { return count_; }
  // The rank of `slot`, or kNoRank when it is not set.
  uint32_t of(std::size_t slot) const {
    const uint64_t word = bits_[slot >> 6];
    const uint64_t bit = uint64_t{1} << (slot & 63);
    if ((word & bit) == 0) return kNoRank;
    return before_[slot >> 6] + countBits(word & (bit - 1));
  }

 private:
  // The bits set in `x`, counted in its own bytes and then summed: where
  // the processor has no instruction for it, std::popcount is a call.
  static uint32_t countBits(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
    return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
  }

  ScratchVector<uint64_t> bits_;    // by slot, 64 a word
  ScratchVector<uint32_t> before_;  // by word, the slots set in the words before it
  std::size_t count_ = 0;
};

// The same numbering as SlotRanks, held as a number per slot: one read
// to find a number, for numbers that lie closest together, where 32 bits
// a slot is little beside a line.
class SlotTable {
 public:
  static constexpr uint32_t kNoRank = SlotRanks::kNoRank;

  explicit SlotTable(std::size_t slots) : rank_(slots, 0) {}

  void set(std::size_t slot) { rank_[slot] = 1; }
  void rank() {
    uint32_t count = 0;  // the slots set fit 32 bits
    for (uint32_t& r : rank_) r = r != 0 ? count++ : kNoRank;
    count_ = count;
  }
  std::size_t count() const { return count_; }
  uint32_t of(std::size_t slot) const { return rank_[slot]; }

 private:
  ScratchVector<uint32_t> rank_;  // by slot: 1 when set, then its rank
  std::size_t count_ = 0;
};

// The verification of one-byte series whose packed key `key` is.
types::Verification Unpack(uint64_t key);

// A key and the position of the line it came from.
struct KeyedPosition {
  uint64_t Key;
  uint32_t Pos;
};

// Ascending by key; equal keys keep the order they came in. Items that
// already ascend are left as they are, and items that ascend within each
// series byte (an export's numbers grow with its dates) are sorted by
// that byte alone.
void SortByKey(std::vector<KeyedPosition>& items);
// The same, with `out` for the sort's second array; it is left with
// some capacity and unspecified content.
void SortByKey(std::vector<KeyedPosition>& items, std::vector<KeyedPosition>& out);

}  // namespace process

#endif  // TALLYFOX_PROCESS_VERIFICATION_KEY_H_
