#include "vismaparse/pattern.h"

namespace vismaparse {
namespace {

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isWord(unsigned char c) { return isLetter(c) || isDigit(c) || c == '_'; }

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
