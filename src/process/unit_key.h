// The unit key: the text that groups an account's lines by organisation unit.
#ifndef TALLYFOX_PROCESS_UNIT_KEY_H_
#define TALLYFOX_PROCESS_UNIT_KEY_H_

#include <string>

#include "types/types.h"

namespace process {

// The key of a line's unit: its text lower-cased by
// text::LowerCaseUtf8OrWindows1252; an absent unit counts as empty text.
std::string UnitKey(const types::OptionalText& unit);
// The same, appended to `out`.
void AppendUnitKey(const types::OptionalText& unit, std::string& out);

}  // namespace process

#endif  // TALLYFOX_PROCESS_UNIT_KEY_H_
