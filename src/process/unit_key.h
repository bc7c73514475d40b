// The unit key: the text that groups an account's lines by organisation unit.
#ifndef TALLYFOX_PROCESS_UNIT_KEY_H_
#define TALLYFOX_PROCESS_UNIT_KEY_H_

#include <string>
#include <string_view>

#include "types/types.h"

namespace process {

// Lower-cases text by the Unicode simple lower-case mapping, one character
// for one character. Pure ASCII text only has A-Z changed. A byte where no
// well-formed UTF-8 character starts is lower-cased as a Windows-1252
// character (0xC0-0xD6 and 0xD8-0xDE gain 0x20; 0x8A, 0x8C, 0x8E and 0x9F
// become 0x9A, 0x9C, 0x9E and 0xFF; any other byte is kept), so in an export
// in that code page LÖN and lön share a key while Lön and Lån keep apart.
//
// Such a lowered byte can join the stray bytes after it into a well-formed
// character (0xC1 0x82 0xA0 becomes 0xE1 0x82 0xA0, U+10A0). The key keeps
// it as formed, so lower-casing a key again can change it; two passes
// always reach a text that lower-cases to itself.
std::string LowerCase(std::string_view s);

// The key of a line's unit: an absent unit counts as empty text.
std::string UnitKey(const types::OptionalText& unit);

}  // namespace process

#endif  // TALLYFOX_PROCESS_UNIT_KEY_H_
