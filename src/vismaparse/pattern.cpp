#include "vismaparse/pattern.h"

#include <cstdint>
#include <cstring>

namespace vismaparse {
namespace {

// The class of every byte, looked up once per byte of a description.
enum : unsigned char { kOther = 0, kLetter = 1, kDigit = 2, kUnderscore = 4 };
constexpr auto kClass = [] {
  struct Table {
    unsigned char Of[256] = {};
  } t;
  for (int c = 'a'; c <= 'z'; ++c) t.Of[c] = kLetter;
  for (int c = 'A'; c <= 'Z'; ++c) t.Of[c] = kLetter;
  for (int c = '0'; c <= '9'; ++c) t.Of[c] = kDigit;
  t.Of[static_cast<unsigned char>('_')] = kUnderscore;
  return t;
}();

bool isLetter(unsigned char c) { return kClass.Of[c] == kLetter; }
bool isDigit(unsigned char c) { return kClass.Of[c] == kDigit; }
bool isWord(unsigned char c) { return kClass.Of[c] != kOther; }

// Whether a byte of `w` is an ASCII digit: xor'ed with '0', the digits are
// exactly the bytes below 10, which the borrow of a subtraction marks.
bool hasDigit(uint64_t w) {
  constexpr uint64_t kEach = 0x0101010101010101;
  const uint64_t x = w ^ (kEach * '0');
  return ((x - kEach * 10) & ~x & (kEach * 0x80)) != 0;
}

// The first digit at or after `d`, or the text's end; eight bytes at a
// time while none of them is one.
std::size_t firstDigit(std::string_view text, std::size_t d) {
  const std::size_t n = text.size();
  for (; d + 8 <= n; d += 8) {
    uint64_t w = 0;
    std::memcpy(&w, text.data() + d, 8);
    if (hasDigit(w)) break;
  }
  while (d < n && !isDigit(static_cast<unsigned char>(text[d]))) ++d;
  return d;
}

}  // namespace

std::optional<ReferenceMatch> findReference(std::string_view text, std::size_t from) {
  // A match ends its \W* run at a digit, so it is looked for from the
  // digits, which most descriptions have few of: the leftmost match is that
  // of the first digit whose \W run before it, within the text from
  // `from`, follows a letter. A letter further left with a match of its own
  // would end its run at an earlier digit.
  const std::size_t n = text.size();
  std::size_t d = from;
  for (;;) {
    d = firstDigit(text, d);
    if (d == n) return std::nullopt;
    std::size_t i = d;
    while (i > from && !isWord(static_cast<unsigned char>(text[i - 1]))) --i;
    std::size_t k = d + 1;
    while (k < n && isDigit(static_cast<unsigned char>(text[k]))) ++k;
    if (i > from && isLetter(static_cast<unsigned char>(text[i - 1]))) return ReferenceMatch{i - 1, d, k};
    // The other digits of the run follow a digit, not a \W run.
    d = k;
  }
}

}  // namespace vismaparse
