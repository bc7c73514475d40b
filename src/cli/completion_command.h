// The built-in "completion" command and its four shell subcommands, which
// print the shell-completion scripts.
#ifndef TALLYFOX_CLI_COMPLETION_COMMAND_H_
#define TALLYFOX_CLI_COMPLETION_COMMAND_H_

#include "cli/command.h"

namespace cli {

// Appends "completion" with "bash", "zsh", "fish" and "powershell" under it,
// unless the root already has a subcommand named or aliased "completion".
// A root with no other subcommands than the built-in ones gets it only when
// the first word is "completion".
void AttachCompletionCommand(Command& root, const Words& args);

}  // namespace cli

#endif  // TALLYFOX_CLI_COMPLETION_COMMAND_H_
