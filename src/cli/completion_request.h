// The hidden command that shell-completion scripts call back:
// "<program> __complete WORD... CURRENT" prints one candidate per line and
// then ":<directive>".
#ifndef TALLYFOX_CLI_COMPLETION_REQUEST_H_
#define TALLYFOX_CLI_COMPLETION_REQUEST_H_

#include <string>
#include <string_view>

#include "base/error.h"
#include "cli/command.h"
#include "cli/directive.h"

namespace cli {

inline constexpr std::string_view kCompleteRequestName = "__complete";
// Called by this alias the command leaves out the descriptions.
inline constexpr std::string_view kCompleteRequestNoDescName = "__completeNoDesc";

// Attaches the request command to the root for the lookup of this run and
// takes it out again unless `args` invoke it.
void AttachCompletionRequest(Command& root, const Words& args);

struct CompletionAnswer {
  Completions Result;
  base::MaybeError Error;  // the line could not be read; Result then says so
};

// The candidates for the last of `words` (possibly empty), the words before
// it being those typed after the program name: subcommand names where one
// may stand, option names when the word starts with "-", and whatever the
// command found offers for its positional words.
CompletionAnswer CompleteWords(Command& root, const Words& words);

// The set bits of a directive by name, joined by ", "; "default" for none.
std::string DirectiveNames(unsigned directive);

}  // namespace cli

#endif  // TALLYFOX_CLI_COMPLETION_REQUEST_H_
