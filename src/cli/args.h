// Ready-made argument checks for commands.
#ifndef TALLYFOX_CLI_ARGS_H_
#define TALLYFOX_CLI_ARGS_H_

#include <cstddef>

#include "cli/command.h"

namespace cli {

// Exactly n words, else "accepts <n> arg(s), received <count>".
ArgCheck ExactArgs(std::size_t n);
// At least n words, else "requires at least <n> arg(s), only received <count>".
ArgCheck MinimumNArgs(std::size_t n);
// No words, else "unknown command <first word> for <command path>", quoted.
ArgCheck NoArgs();

}  // namespace cli

#endif  // TALLYFOX_CLI_ARGS_H_
