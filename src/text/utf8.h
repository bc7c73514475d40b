// UTF-8 decoding and the character classes that messages need.
#ifndef TALLYFOX_TEXT_UTF8_H_
#define TALLYFOX_TEXT_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// One decoded character. For a byte where no well-formed UTF-8 character
// starts (overlong forms, surrogates, values past U+10FFFF, stray
// continuation bytes, truncated sequences), `Valid` is false, `Width` is 1
// and `CodePoint` is U+FFFD.
struct Rune {
  char32_t CodePoint;
  int Width;
  bool Valid;
};

// Decodes the character starting at s[pos]; pos must be < s.size().
Rune DecodeRune(std::string_view s, std::size_t pos);

// Appends the UTF-8 encoding of a valid code point.
void AppendRune(std::string& out, char32_t r);

// Letters, marks, numbers, punctuation, symbols and the ASCII space.
bool IsPrint(char32_t r);

// The Unicode letters (general categories Lu, Ll, Lt, Lm and Lo).
bool IsLetter(char32_t r);

// The Unicode White_Space characters.
bool IsSpace(char32_t r);

}  // namespace text

#endif  // TALLYFOX_TEXT_UTF8_H_
