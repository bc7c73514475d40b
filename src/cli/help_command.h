// The built-in "help [command]" command.
#ifndef TALLYFOX_CLI_HELP_COMMAND_H_
#define TALLYFOX_CLI_HELP_COMMAND_H_

#include "cli/command.h"

namespace cli {

// Appends the help command to a root that has subcommands. Its handler looks
// the words up from the root and shows that command's help on standard
// output; when the lookup fails it writes "Unknown help topic [`w1` `w2`]"
// and the root's usage to standard error, and still succeeds.
void AttachHelpCommand(Command& root, const Words& args);

}  // namespace cli

#endif  // TALLYFOX_CLI_HELP_COMMAND_H_
