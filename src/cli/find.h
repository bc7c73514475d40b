// Finding the command that the words of a command line name.
#ifndef TALLYFOX_CLI_FIND_H_
#define TALLYFOX_CLI_FIND_H_

#include "base/error.h"
#include "cli/command.h"

namespace cli {

struct Found {
  Command* Cmd = nullptr;  // the command the words name; never null
  Words Args;              // its argument list, options included
  std::string CalledAs;    // the word that named it; empty for the root
  base::MaybeError Error;  // the default argument check's verdict
};

// The words of `args` that may name a subcommand of `cmd`, read from the
// left with `cmd`'s options: "--" ends the scan; "--name" without "=" that
// is no flag of `cmd` (an option needing a value, or an unknown one) and
// "-x" (a dash and one letter) whose letter is no flag shorthand of `cmd`
// are taken to be followed
// by their value, which is passed over; other words starting with "-" and
// the empty word are passed over.
Words CandidateWords(const Command& cmd, const Words& args);

// Descends from `root` while the first candidate word names a subcommand
// (by name or alias), taking that word out of the argument list each time.
// A command found without an argument check of its own gets the default
// one: the root, when it has subcommands and a candidate word is left,
// fails with "unknown command <word> for <path>" and the suggestion text.
Found Find(Command& root, const Words& args);

}  // namespace cli

#endif  // TALLYFOX_CLI_FIND_H_
