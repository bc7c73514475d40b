#include "process/unit_key.h"

#include <utf8proc.h>

#include "text/utf8.h"

namespace process {

namespace {

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The Windows-1252 lower-case form of a byte that is no UTF-8 character:
// the capitals À-Ö and Ø-Þ gain 0x20, Š Œ Ž Ÿ take their small letters, and
// every other byte stays as it is.
char cp1252Lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= 0xC0 && b <= 0xD6) || (b >= 0xD8 && b <= 0xDE)) return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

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
    if (!r.valid) {
      // A byte that starts no character is read as Windows-1252, the code
      // page that exports not written in UTF-8 use.
      out += cp1252Lower(s[pos]);
    } else if (r.rune < 0x80) {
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

std::string UnitKey(const types::OptionalText& unit) { return LowerCase(*unit); }

}  // namespace process
