// The unit key: the text that groups an account's lines by organisation unit.
#ifndef TALLYFOX_PROCESS_UNIT_KEY_H_
#define TALLYFOX_PROCESS_UNIT_KEY_H_

#include <optional>
#include <string>
#include <string_view>

namespace process {

// Lower-cases text by the Unicode simple lower-case mapping, one character
// for one character. Pure ASCII text only has A-Z changed. A byte where no
// well-formed UTF-8 character starts is kept as it is, so units of an export
// in a single-byte code page (Lön, Lån) keep apart.
std::string LowerCase(std::string_view s);

// The key of a line's unit: an absent unit counts as empty text.
std::string UnitKey(const std::optional<std::string>& unit);

}  // namespace process

#endif  // TALLYFOX_PROCESS_UNIT_KEY_H_
