// Lower-casing: of one ASCII letter, of texts for the two places that
// compare them regardless of case, and of the system's error texts.
#ifndef TALLYFOX_TEXT_CASE_H_
#define TALLYFOX_TEXT_CASE_H_

#include <string>
#include <string_view>

namespace text {

// A-Z become a-z; every other byte is kept.
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower-cases UTF-8 text by the Unicode simple lower-case mapping; a byte
// that starts no valid UTF-8 character becomes U+FFFD. What command names
// and typed words are compared in.
std::string LowerCaseUtf8(std::string_view s);

// Lower-cases text by the Unicode simple lower-case mapping, one character
// for one character. Pure ASCII text only has A-Z changed. A byte where no
// well-formed UTF-8 character starts is lower-cased as a Windows-1252
// character (0xC0-0xD6 and 0xD8-0xDE gain 0x20; 0x8A, 0x8C, 0x8E and 0x9F
// become 0x9A, 0x9C, 0x9E and 0xFF; any other byte is kept), so in an export
// in that code page LÖN and lön compare equal while Lön and Lån keep apart.
//
// Such a lowered byte can join the stray bytes after it into a well-formed
// character (0xC1 0x82 0xA0 becomes 0xE1 0x82 0xA0, U+10A0). The result
// keeps it as formed, so lower-casing it again can change it; two passes
// always reach a text that lower-cases to itself.
std::string LowerCaseUtf8OrWindows1252(std::string_view s);
// The same, appended to `out`.
void AppendLowerCaseUtf8OrWindows1252(std::string_view s, std::string& out);

// The system's text for errno `err` with its first letter lower-cased, as
// the program's error texts quote it: "no such file or directory".
std::string SystemReason(int err);

}  // namespace text

#endif  // TALLYFOX_TEXT_CASE_H_
