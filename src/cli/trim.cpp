#include "cli/trim.h"

#include "text/utf8.h"

namespace cli {

std::string_view TrimRightSpace(std::string_view s) {
  // Walk forward, remembering where the last non-space character ends, so
  // that multi-byte spaces are recognised.
  std::size_t keep = 0;
  for (std::size_t i = 0; i < s.size();) {
    const text::Rune r = text::DecodeRune(s, i);
    i += static_cast<std::size_t>(r.Width);
    if (!r.Valid || !text::IsSpace(r.CodePoint)) keep = i;
  }
  return s.substr(0, keep);
}

std::string_view TrimSpace(std::string_view s) {
  std::size_t start = 0;
  while (start < s.size()) {
    const text::Rune r = text::DecodeRune(s, start);
    if (!r.Valid || !text::IsSpace(r.CodePoint)) break;
    start += static_cast<std::size_t>(r.Width);
  }
  return TrimRightSpace(s.substr(start));
}

}  // namespace cli
