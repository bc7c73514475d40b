#include "process/verification_key.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace process {

KeyText::KeyText(const types::Verification& v) {
  const std::string_view series = v.Series;
  std::copy(series.begin(), series.end(), bytes_);
  const std::to_chars_result end =
      std::to_chars(bytes_ + series.size(), bytes_ + sizeof bytes_, v.Number);  // room for any int64_t
  size_ = static_cast<unsigned char>(end.ptr - bytes_);
}

std::optional<uint64_t> PackOtherText(const types::Verification& v) {
  const KeyText key(v);
  const std::string_view text = key.view();
  // One byte, then the one decimal form of a number: digits without a
  // leading zero (other than "0" itself), below 2^56 (17 digits at most).
  if (text.size() < 2 || text.size() > 18) return std::nullopt;
  if (text[1] == '0' && text.size() > 2) return std::nullopt;
  uint64_t number = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    number = number * 10 + static_cast<uint64_t>(text[i] - '0');
  }
  if (number >= static_cast<uint64_t>(kPackedNumbers)) return std::nullopt;
  return uint64_t{static_cast<unsigned char>(text[0])} << 56 | number;
}

KeyIndex::KeyIndex(const std::vector<uint64_t>& keys) {
  keys_.assign(keys.begin(), keys.end());
  build();
}

KeyIndex::KeyIndex(ScratchVector<uint64_t>&& keys) : keys_(std::move(keys)) { build(); }

void KeyIndex::build() {
  // A few keys are searched as they are: a directory would cost more to
  // make than it saves.
  if (keys_.size() < kFewKeys) return;
  series_.resize(256);
  constexpr uint64_t kNumber = static_cast<uint64_t>(kPackedNumbers) - 1;
  for (std::size_t first = 0; first < keys_.size();) {
    const uint64_t byte = keys_[first] >> 56;
    std::size_t end = first;
    while (end < keys_.size() && keys_[end] >> 56 == byte) ++end;
    Series& s = series_[byte];
    s.Present = true;
    s.Low = keys_[first] & kNumber;
    s.High = keys_[end - 1] & kNumber;
    // At most as many buckets as keys.
    const uint64_t count = end - first;
    while (((s.High - s.Low) >> s.Shift) >= count) ++s.Shift;
    const std::size_t buckets = static_cast<std::size_t>((s.High - s.Low) >> s.Shift) + 1;
    s.Dir = dir_.size();
    std::size_t at = first;
    for (std::size_t b = 0; b < buckets; ++b) {
      while (at < end && ((keys_[at] & kNumber) - s.Low) >> s.Shift < b) ++at;
      dir_.push_back(at);
    }
    dir_.push_back(end);
    first = end;
  }
}

std::size_t KeyIndex::find(uint64_t key) const {
  if (series_.empty()) {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
    return at != keys_.end() && *at == key ? static_cast<std::size_t>(at - keys_.begin()) : kNotFound;
  }
  const Series& s = series_[key >> 56];
  const uint64_t number = key & (static_cast<uint64_t>(kPackedNumbers) - 1);
  if (!s.Present || number < s.Low || number > s.High) return kNotFound;
  const std::size_t bucket = s.Dir + static_cast<std::size_t>((number - s.Low) >> s.Shift);
  const auto begin = keys_.begin() + static_cast<std::ptrdiff_t>(dir_[bucket]);
  const auto end = keys_.begin() + static_cast<std::ptrdiff_t>(dir_[bucket + 1]);
  const auto at = std::lower_bound(begin, end, key);
  return at != end && *at == key ? static_cast<std::size_t>(at - keys_.begin()) : kNotFound;
}

bool KeySlots::layOut(uint64_t limit) {
  uint64_t slots = 0;
  for (Range& r : ranges_) {
    if (r.Low > r.High) continue;
    r.First = slots;
    r.Span = r.High - r.Low + 1;  // at most 2^56
    if (__builtin_add_overflow(slots, r.Span, &slots) || slots > limit) {
      for (Range& clear : ranges_) clear.Span = 0;
      size_ = 0;
      return false;
    }
  }
  size_ = static_cast<std::size_t>(slots);
  return true;
}

SlotRanks::SlotRanks(std::size_t slots) : bits_(slots / 64 + 1, 0) {}

void SlotRanks::rank() {
  before_.resize(bits_.size());
  uint64_t count = 0;
  for (std::size_t w = 0; w < bits_.size(); ++w) {
    before_[w] = static_cast<uint32_t>(count);  // the slots set fit 32 bits
    count += countBits(bits_[w]);
  }
  count_ = static_cast<std::size_t>(count);
}

types::Verification Unpack(uint64_t key) {
  const char series = static_cast<char>(key >> 56);
  return {std::string_view(&series, 1), static_cast<int64_t>(key & (static_cast<uint64_t>(kPackedNumbers) - 1))};
}

// An LSD radix sort, a byte per pass, over the bytes in which the keys
// differ: stable, and an account's numbers vary in two or three bytes, so
// three passes stand in for the twenty-odd levels of a comparison sort.
// When every series byte's keys already ascend, the pass on that byte is
// the only one needed.
void SortByKey(std::vector<KeyedPosition>& items) {
  std::vector<KeyedPosition> buffer;
  SortByKey(items, buffer);
}

namespace {

constexpr std::size_t kFewItems = 256;

bool ascendingBySeries(const std::vector<KeyedPosition>& items) {
  uint64_t lastOfSeries[256] = {};
  for (const KeyedPosition& it : items) {
    uint64_t& before = lastOfSeries[it.Key >> 56];
    if (it.Key < before) return false;
    before = it.Key;
  }
  return true;
}

void sortByByte(std::vector<KeyedPosition>& items, std::vector<KeyedPosition>& out, int shift) {
  std::size_t count[257] = {};
  for (const KeyedPosition& it : items) ++count[((it.Key >> shift) & 0xff) + 1];
  for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
  for (const KeyedPosition& it : items) out[count[(it.Key >> shift) & 0xff]++] = it;
  items.swap(out);
}

}  // namespace

void SortByKey(std::vector<KeyedPosition>& items, std::vector<KeyedPosition>& out) {
  uint64_t all_or = 0;
  uint64_t all_and = ~uint64_t{0};
  bool ascending = true;
  uint64_t last = 0;
  for (const KeyedPosition& it : items) {
    all_or |= it.Key;
    all_and &= it.Key;
    ascending &= it.Key >= last;
    last = it.Key;
  }
  const uint64_t varying = all_or ^ all_and;
  if (varying == 0 || ascending) return;
  out.resize(items.size());
  // Only the top byte differs, or the keys ascend within each series
  // byte: one pass. (For a few keys the second check is left out: it
  // would cost about what it saves.)
  if ((varying << 8) == 0 || (items.size() >= kFewItems && ascendingBySeries(items))) {
    sortByByte(items, out, 56);
    return;
  }
  for (int shift = 0; shift < 64; shift += 8) {
    if (((varying >> shift) & 0xff) != 0) sortByByte(items, out, shift);
  }
}

}  // namespace process
