// The date cell: YYYY-MM-DD exactly, a real day of the Gregorian calendar.
#ifndef TALLYFOX_VISMAPARSE_DATE_H_
#define TALLYFOX_VISMAPARSE_DATE_H_

#include <string_view>

#include "base/error.h"
#include "types/types.h"

namespace vismaparse {

// Fails on any other layout (one-digit month or day, another separator,
// spaces, a time of day) with "not a date (YYYY-MM-DD)", on a month past
// 12 with "no such month" and on days the month does not have with "no
// such day in that month".
base::Result<types::Date> parseDate(std::string_view text);

// The same rule for building rows: the reason `text` is no date, or null
// with the day in `date`.
const char* readDate(std::string_view text, types::Date& date);

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_DATE_H_
