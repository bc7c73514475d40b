// The shell-completion scripts, embedded at build time from the files in
// src/cli/completion/.
#ifndef TALLYFOX_CLI_COMPLETION_SCRIPTS_H_
#define TALLYFOX_CLI_COMPLETION_SCRIPTS_H_

#include <string>
#include <string_view>

namespace cli {

enum class Shell { kBash, kZsh, kFish, kPowerShell };

// The script file as it stands in the source tree. It holds the
// placeholders @NAME@ (the program's name), @FUNC@ (the same, made fit for
// function names) and @REQUEST@ (the request command to call back).
std::string_view CompletionScriptTemplate(Shell shell);

// The script for `program`, calling back "__complete", or
// "__completeNoDesc" when `descriptions` is false.
std::string CompletionScript(Shell shell, std::string_view program, bool descriptions);

}  // namespace cli

#endif  // TALLYFOX_CLI_COMPLETION_SCRIPTS_H_
