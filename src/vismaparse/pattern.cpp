#include "vismaparse/pattern.h"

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

}  // namespace

std::optional<ReferenceMatch> findReference(std::string_view text, std::size_t from) {
  const std::size_t n = text.size();
  for (std::size_t i = from; i < n; ++i) {
    if (!isLetter(static_cast<unsigned char>(text[i]))) continue;
    // \W* cannot give back anything that \d+ could use, since no \W byte is
    // a digit: the match exists iff the longest \W run ends at a digit.
    std::size_t j = i + 1;
    while (j < n && !isWord(static_cast<unsigned char>(text[j]))) ++j;
    if (j == n || !isDigit(static_cast<unsigned char>(text[j]))) {
      // Bytes up to j hold no letter (they are \W), so the next candidate
      // is at j at the earliest.
      if (j > i + 1) i = j - 1;
      continue;
    }
    std::size_t k = j + 1;
    while (k < n && isDigit(static_cast<unsigned char>(text[k]))) ++k;
    return ReferenceMatch{i, j, k};
  }
  return std::nullopt;
}

}  // namespace vismaparse
