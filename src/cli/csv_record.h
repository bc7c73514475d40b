// One comma-separated record: the text form of a list-of-texts option.
#ifndef TALLYFOX_CLI_CSV_RECORD_H_
#define TALLYFOX_CLI_CSV_RECORD_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace cli {

// Joins the values with commas. A value is put in double quotes (with every
// double quote doubled) when it holds a comma, a double quote, a carriage
// return or a line feed, when it starts with a white-space character, or
// when it is exactly `\.`; other values, the empty one included, stand bare.
// No line end follows the record.
std::string WriteCsvRecord(const std::vector<std::string>& values);

// Reads the first record of `s` back into its values. Line ends are read as
// in a CSV file: a carriage return directly before a line feed is dropped,
// and so is a carriage return at the very end. Blank lines before the record
// are passed over; an empty or blank `s` holds no record and gives an error.
// A double quote inside a bare value, or a quoted value not closed or
// followed by something other than a comma or the end, is an error too.
base::Result<std::vector<std::string>> ReadCsvRecord(std::string_view s);

}  // namespace cli

#endif  // TALLYFOX_CLI_CSV_RECORD_H_
