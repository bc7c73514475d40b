// Distinct texts, numbered 0, 1, 2, ... in the order they were added, and
// found by their bytes.
#ifndef TALLYFOX_BASE_TEXT_INDEX_H_
#define TALLYFOX_BASE_TEXT_INDEX_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace base {

// The texts are looked up in an open-addressing table hashed by SipHash
// under the process's random key (ProcessSipKey), so a file cannot choose
// texts that collide. Should a lookup still walk more than kLongestProbe
// places, the index turns into an ordered map of the texts for good: no
// set of texts makes it slower than that. The index holds views: the bytes
// a text was added with must stay for as long as the index is used.
//
// Lookups may run on several threads at once; adding may not.
class TextIndex {
 public:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  static constexpr std::size_t kLongestProbe = 64;

  // The hash of a text; the default is SipHash-1-3 under ProcessSipKey.
  using Hash = uint64_t (*)(std::string_view);
  static uint64_t KeyedHash(std::string_view text);

  explicit TextIndex(Hash hash = KeyedHash) : hash_(hash) {}
  TextIndex(TextIndex&& other) noexcept;
  TextIndex& operator=(TextIndex&& other) noexcept;
  TextIndex(const TextIndex&) = delete;
  TextIndex& operator=(const TextIndex&) = delete;
  ~TextIndex();

  // The number of `text`, or kAbsent when it was never added.
  uint32_t Find(std::string_view text) const { return seek(text).Found; }

  // The number of `text`: the one it got when it was added before, or else
  // the next one, and then `keep(text)` is what the index holds for it, a
  // view of the same bytes that stays valid. Throws std::length_error
  // rather than give a text the number kAbsent.
  template <class Keep>
  uint32_t Intern(std::string_view text, Keep&& keep) {
    uint32_t& recent = recent_[recentPlace(text)];
    if (recent != kAbsent && sameBytes(texts_[recent], text)) return recent;
    const Spot spot = seek(text);
    if (spot.Found != kAbsent) return recent = spot.Found;
    if (texts_.size() >= kAbsent) throw std::length_error("more than 2^32 - 1 distinct texts");
    return recent = add(spot, keep(text));
  }

  // Intern for each of `texts`, in order, each held as it stands; their
  // numbers are appended to `numbers`. Faster than one by one: the table
  // is read ahead.
  void InternEach(const std::vector<std::string_view>& texts, std::vector<uint32_t>& numbers);

  std::string_view Text(uint32_t number) const { return texts_[number]; }
  const std::vector<std::string_view>& Texts() const { return texts_; }
  std::size_t size() const { return texts_.size(); }

  // Makes room for `texts` texts in all, so that adding up to that many
  // moves nothing.
  void Reserve(std::size_t texts);

  // Forgets every text; the hash table's room is given back.
  void clear() noexcept;

  // Whether colliding texts have turned the index into an ordered map.
  bool Ordered() const { return ordered_ != nullptr; }

 private:
  // A place of the table: a text's number and the top half of its hash,
  // which spares comparing the bytes of most texts that share the place.
  struct Slot {
    uint32_t Number = kAbsent;
    uint32_t Tag = 0;
  };
  // Where a lookup ended: the text's number, or else the free place of the
  // table (kNoSlot when ordered) and the text's hash that adding takes.
  struct Spot {
    uint32_t Found = kAbsent;
    std::size_t Slot = 0;
    uint64_t Hash = 0;
  };
  static constexpr std::size_t kNoSlot = SIZE_MAX;

  // Texts interned lately, by a quick unkeyed hash of their ends and
  // length: one place each, so that the few texts of a common file are
  // found without the keyed hash. Texts that share a place only push each
  // other out, which costs the keyed lookup again and nothing more.
  static constexpr std::size_t kRecent = 256;
  static std::size_t recentPlace(std::string_view text) {
    const std::size_t n = text.size();
    uint64_t head = 0;
    uint64_t tail = 0;
    if (n >= 8) {
      std::memcpy(&head, text.data(), 8);
      std::memcpy(&tail, text.data() + n - 8, 8);
    } else if (n >= 4) {
      uint32_t first = 0;
      uint32_t last = 0;
      std::memcpy(&first, text.data(), 4);
      std::memcpy(&last, text.data() + n - 4, 4);
      head = first;
      tail = last;
    } else {
      for (std::size_t i = 0; i < n; ++i) head = head << 8 | static_cast<unsigned char>(text[i]);
    }
    const uint64_t mixed = (head * 0x9e3779b97f4a7c15ULL) ^ ((tail + n) * 0xc2b2ae3d27d4eb4fULL);
    static_assert(kRecent == std::size_t{1} << 8, "the top 8 bits are the place");
    return static_cast<std::size_t>(mixed >> 56);
  }
  static bool sameBytes(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
  }

  Spot seek(std::string_view text) const { return seekHashed(text, ordered_ != nullptr ? 0 : hash_(text)); }
  Spot seekHashed(std::string_view text, uint64_t hash) const;
  uint32_t add(const Spot& spot, std::string_view kept);
  // Places `number` of hash `hash` into `slots` at its first free place;
  // false when that lies beyond kLongestProbe.
  static bool place(std::vector<Slot>& slots, uint64_t hash, uint32_t number);
  // Makes the table large enough for `texts` texts and places those it
  // holds anew; false when one lies beyond kLongestProbe.
  bool grow(std::size_t texts);
  void becomeOrdered();

  Hash hash_;
  std::vector<std::string_view> texts_;
  std::vector<Slot> slots_;  // a power of two of them, or none
  std::unique_ptr<std::map<std::string_view, uint32_t>> ordered_;
  std::array<uint32_t, kRecent> recent_ = filledRecent();

  static constexpr std::array<uint32_t, kRecent> filledRecent() {
    std::array<uint32_t, kRecent> none{};
    for (uint32_t& n : none) n = kAbsent;
    return none;
  }
};

}  // namespace base

#endif  // TALLYFOX_BASE_TEXT_INDEX_H_
