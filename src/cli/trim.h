// Trimming white space (the Unicode White_Space characters) off texts.
#ifndef TALLYFOX_CLI_TRIM_H_
#define TALLYFOX_CLI_TRIM_H_

#include <string_view>

namespace cli {

std::string_view TrimRightSpace(std::string_view s);
std::string_view TrimSpace(std::string_view s);

}  // namespace cli

#endif  // TALLYFOX_CLI_TRIM_H_
