#include "text/case.h"

#include <utf8proc.h>

#include <cstring>

#include "text/utf8.h"

namespace text {
namespace {

char32_t simpleLower(char32_t r) { return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r))); }

// The Windows-1252 lower-case form of a byte that is no UTF-8 character:
// the capitals À-Ö and Ø-Þ gain 0x20, Š Œ Ž Ÿ take their small letters, and
// every other byte stays as it is.
char windows1252Lower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= 0xC0 && b <= 0xD6) || (b >= 0xD8 && b <= 0xDE)) return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A:
      return static_cast<char>(0x9A);
    case 0x8C:
      return static_cast<char>(0x9C);
    case 0x8E:
      return static_cast<char>(0x9E);
    case 0x9F:
      return static_cast<char>(0xFF);
    default:
      return c;
  }
}

bool allAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string LowerCaseUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    AppendRune(out, r.Valid ? simpleLower(r.CodePoint) : char32_t{0xFFFD});
    i += static_cast<std::size_t>(r.Width);
  }
  return out;
}

std::string LowerCaseUtf8OrWindows1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  AppendLowerCaseUtf8OrWindows1252(s, out);
  return out;
}

void AppendLowerCaseUtf8OrWindows1252(std::string_view s, std::string& out) {
  // Unit cells are nearly always ASCII; those skip decoding altogether.
  if (allAscii(s)) {
    const std::size_t first = out.size();
    out.append(s);
    for (std::size_t i = first; i < out.size(); ++i) out[i] = AsciiLower(out[i]);
    return;
  }
  std::size_t pos = 0;
  while (pos < s.size()) {
    const Rune r = DecodeRune(s, pos);
    const auto width = static_cast<std::size_t>(r.Width);
    if (!r.Valid) {
      // A byte that starts no character is read as Windows-1252, the code
      // page that exports not written in UTF-8 use.
      out += windows1252Lower(s[pos]);
    } else if (r.CodePoint < 0x80) {
      out += AsciiLower(s[pos]);
    } else {
      const char32_t lower = simpleLower(r.CodePoint);
      if (lower == r.CodePoint) {
        out.append(s.substr(pos, width));
      } else {
        AppendRune(out, lower);
      }
    }
    pos += width;
  }
}

std::string SystemReason(int err) {
  std::string reason = std::strerror(err);
  if (!reason.empty()) reason[0] = AsciiLower(reason[0]);
  return reason;
}

}  // namespace text
