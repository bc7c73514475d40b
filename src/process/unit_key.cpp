#include "process/unit_key.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace process {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool allAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string LowerCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Unit cells are nearly always ASCII; those skip decoding altogether.
  if (allAscii(s)) {
    for (char c : s) out += asciiLower(c);
    return out;
  }
  std::size_t pos = 0;
  while (pos < s.size()) {
    const text::Rune r = text::DecodeRune(s, pos);
    const auto width = static_cast<std::size_t>(r.width);
    if (!r.valid || r.rune < 0x80) {
      // An ASCII byte, or a byte that starts no character: kept (ASCII
      // capitals lower-cased).
      out += asciiLower(s[pos]);
    } else {
      const auto lower = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r.rune)));
      if (lower == r.rune) {
        out.append(s.substr(pos, width));
      } else {
        text::AppendRune(out, lower);
      }
    }
    pos += width;
  }
  return out;
}

std::string UnitKey(const std::optional<std::string>& unit) {
  return unit ? LowerCase(*unit) : std::string();
}

}  // namespace process
