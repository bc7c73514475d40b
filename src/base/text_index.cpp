// The table holds, per place, a text's number and the top half of its
// hash, its tag; a text's places are its home (see homeOf), then 1, 3, 6,
// 10, ... places on, the triangular numbers, which in a table of a power
// of two places visit every place. It is kept at most half full, so
// a lookup mostly ends at its first or second place, and every text stands
// within kLongestProbe places of its home: a lookup that has looked at as
// many without finding it or a free place knows it is absent.
#include "base/text_index.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/siphash.h"

namespace base {
namespace {

constexpr std::size_t kFirstSlots = 16;

uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

// The home place: the hash with its halves swapped, so that in a table of
// up to 2^32 places the tag alone gives it, and a table grows without
// hashing its texts again.
std::size_t homeOf(uint64_t hash, std::size_t mask) {
  return static_cast<std::size_t>((hash >> 32 | hash << 32) & mask);
}

}  // namespace

uint64_t TextIndex::KeyedHash(std::string_view text) { return SipHash13(ProcessSipKey(), text); }

// A moved-from index is empty, its recent texts forgotten too.
TextIndex::TextIndex(TextIndex&& other) noexcept
    : hash_(other.hash_),
      texts_(std::move(other.texts_)),
      slots_(std::move(other.slots_)),
      ordered_(std::move(other.ordered_)),
      recent_(other.recent_) {
  other.clear();
}

TextIndex& TextIndex::operator=(TextIndex&& other) noexcept {
  if (this != &other) {
    hash_ = other.hash_;
    texts_ = std::move(other.texts_);
    slots_ = std::move(other.slots_);
    ordered_ = std::move(other.ordered_);
    recent_ = other.recent_;
    other.clear();
  }
  return *this;
}
TextIndex::~TextIndex() = default;

TextIndex::Spot TextIndex::seekHashed(std::string_view text, uint64_t hash) const {
  Spot spot;
  if (ordered_ != nullptr) {
    spot.Slot = kNoSlot;
    if (const auto found = ordered_->find(text); found != ordered_->end()) spot.Found = found->second;
    return spot;
  }
  spot.Hash = hash;
  if (slots_.empty()) {
    spot.Slot = kNoSlot;
    return spot;
  }
  const std::size_t mask = slots_.size() - 1;
  const uint32_t tag = tagOf(spot.Hash);
  std::size_t at = homeOf(spot.Hash, mask);
  for (std::size_t step = 1; step <= kLongestProbe; ++step) {
    const Slot& slot = slots_[at];
    if (slot.Number == kAbsent) {
      spot.Slot = at;
      return spot;
    }
    if (slot.Tag == tag && sameBytes(texts_[slot.Number], text)) {
      spot.Found = slot.Number;
      return spot;
    }
    at = (at + step) & mask;
  }
  spot.Slot = kNoSlot;
  return spot;
}

uint32_t TextIndex::add(const Spot& spot, std::string_view kept) {
  const auto number = static_cast<uint32_t>(texts_.size());
  texts_.push_back(kept);
  try {
    if (ordered_ != nullptr) {
      ordered_->emplace(kept, number);
    } else if (slots_.empty() || texts_.size() > slots_.size() / 2) {
      if (!grow(texts_.size()) || !place(slots_, spot.Hash, number)) becomeOrdered();
    } else if (spot.Slot == kNoSlot) {
      // No free place within reach of its home at most half full: the
      // texts collide.
      becomeOrdered();
    } else {
      slots_[spot.Slot] = {number, tagOf(spot.Hash)};
    }
  } catch (...) {
    texts_.pop_back();
    throw;
  }
  return number;
}

void TextIndex::InternEach(const std::vector<std::string_view>& texts, std::vector<uint32_t>& numbers) {
  // In runs: the run's hashes first and their homes fetched into the cache,
  // then each looked up and added, while the next homes arrive.
  constexpr std::size_t kRun = 16;
  uint64_t hashes[kRun] = {};
  for (std::size_t first = 0; first < texts.size(); first += kRun) {
    const std::size_t run = std::min(kRun, texts.size() - first);
    if (ordered_ == nullptr) {
      for (std::size_t i = 0; i < run; ++i) {
        hashes[i] = hash_(texts[first + i]);
        if (!slots_.empty()) __builtin_prefetch(&slots_[homeOf(hashes[i], slots_.size() - 1)]);
      }
    }
    for (std::size_t i = 0; i < run; ++i) {
      const std::string_view text = texts[first + i];
      // The index may have turned ordered within the run.
      const Spot spot = ordered_ == nullptr ? seekHashed(text, hashes[i]) : seek(text);
      if (spot.Found != kAbsent) {
        numbers.push_back(spot.Found);
        continue;
      }
      if (texts_.size() >= kAbsent) throw std::length_error("more than 2^32 - 1 distinct texts");
      numbers.push_back(add(spot, text));
    }
  }
}

bool TextIndex::place(std::vector<Slot>& slots, uint64_t hash, uint32_t number) {
  const std::size_t mask = slots.size() - 1;
  std::size_t at = homeOf(hash, mask);
  for (std::size_t step = 1; step <= kLongestProbe; ++step) {
    if (slots[at].Number == kAbsent) {
      slots[at] = {number, tagOf(hash)};
      return true;
    }
    at = (at + step) & mask;
  }
  return false;
}

void TextIndex::Reserve(std::size_t texts) {
  // At least doubling, so that reserving for each of many small additions
  // in turn costs what adding them does, not their number times the texts.
  if (texts > texts_.capacity()) texts_.reserve(std::max(texts, texts_.capacity() * 2));
  if (ordered_ == nullptr && texts > slots_.size() / 2 && !grow(texts)) becomeOrdered();
}

bool TextIndex::grow(std::size_t texts) {
  std::size_t size = slots_.empty() ? kFirstSlots : slots_.size();
  while (texts > size / 2) {
    if (size > SIZE_MAX / 2 / sizeof(Slot)) throw std::length_error("text index larger than memory");
    size *= 2;
  }
  std::vector<Slot> bigger(size);
  const bool by_tag = static_cast<uint64_t>(size - 1) <= UINT32_MAX;
  for (const Slot& old : slots_) {
    if (old.Number == kAbsent) continue;
    const uint64_t hash = by_tag ? uint64_t{old.Tag} << 32 : hash_(texts_[old.Number]);
    if (!place(bigger, hash, old.Number)) return false;
  }
  slots_.swap(bigger);
  return true;
}

void TextIndex::becomeOrdered() {
  auto ordered = std::make_unique<std::map<std::string_view, uint32_t>>();
  for (std::size_t n = 0; n < texts_.size(); ++n) ordered->emplace(texts_[n], static_cast<uint32_t>(n));
  ordered_ = std::move(ordered);
  std::vector<Slot>().swap(slots_);
}

void TextIndex::clear() noexcept {
  recent_ = filledRecent();
  std::vector<std::string_view>().swap(texts_);
  std::vector<Slot>().swap(slots_);
  ordered_.reset();
}

}  // namespace base
