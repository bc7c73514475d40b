// The decimal integer rule: an optional '+' or '-' and ASCII digits only,
// within the signed 64-bit range.
#ifndef TALLYFOX_VISMAPARSE_INTEGER_H_
#define TALLYFOX_VISMAPARSE_INTEGER_H_

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace vismaparse {

// Leads the error texts: `parse integer: parsing "x": invalid syntax`.
inline constexpr std::string_view kParseIntegerOp = "parse integer";

// Errors: "parse integer: parsing \"TEXT\": invalid syntax" for a text of any
// other form (empty included), "...: value out of range" for a well-formed
// text outside the range. TEXT is quoted with escapes.
base::Result<int64_t> parseInteger(std::string_view text);

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_INTEGER_H_
