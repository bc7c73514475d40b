// The readers of option values: integers with base prefixes, and flag words.
#ifndef TALLYFOX_CLI_VALUES_H_
#define TALLYFOX_CLI_VALUES_H_

#include <cstdint>
#include <string_view>

#include "base/error.h"

namespace cli {

// Reads a signed 64-bit integer: an optional "+" or "-", then digits whose
// base a prefix sets ("0x"/"0X" 16, "0o"/"0O" 8, "0b"/"0B" 2, a lone leading
// "0" 8, otherwise 10). An underscore may stand only between two digits or
// between the prefix and a digit. The error reads
// `parsing "<text>": invalid syntax` or `parsing "<text>": value out of range`.
base::Result<int64_t> ParseInt64(std::string_view s);

// Reads 1 t T TRUE true True as true and 0 f F FALSE false False as false;
// anything else fails with `parsing "<text>": invalid syntax`.
base::Result<bool> ParseBool(std::string_view s);

}  // namespace cli

#endif  // TALLYFOX_CLI_VALUES_H_
