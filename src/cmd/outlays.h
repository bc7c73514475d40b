// The outlays command: checks the outlay account of one export file.
#ifndef TALLYFOX_CMD_OUTLAYS_H_
#define TALLYFOX_CMD_OUTLAYS_H_

#include <memory>
#include <string_view>

#include "cli/command.h"

namespace cmd {

// The option names, used both to declare the options and to read them back.
inline constexpr std::string_view unitsFlagName = "unit";
inline constexpr std::string_view accountNumberFlagName = "account";

// A new "outlays [file]" command: exactly one argument, the options --unit
// (repeatable) and --account (default 2820), and the report as its action.
std::unique_ptr<cli::Command> OutlayCmd();

}  // namespace cmd

#endif  // TALLYFOX_CMD_OUTLAYS_H_
