/*
 * Lower-cases a line's unit text into its grouping key; both forms must yield the same bytes, or
 * one unit would split.
 */
#include "process/unit_key.h"

#include "text/case.h"

namespace process {

std::string UnitKey(const types::OptionalText& unit) { return text::LowerCaseUtf8OrWindows1252(*unit); }

void AppendUnitKey(const types::OptionalText& unit, std::string& out) {
  text::AppendLowerCaseUtf8OrWindows1252(*unit, out);
}

}  // namespace process
