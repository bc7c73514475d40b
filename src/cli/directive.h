// What a completion request answers: candidates and a directive for the
// shell script that asked.
#ifndef TALLYFOX_CLI_DIRECTIVE_H_
#define TALLYFOX_CLI_DIRECTIVE_H_

#include <string>
#include <vector>

namespace cli {

// Bits of the directive line ":<number>" that tell a completion script
// what to do with the candidates.
enum Directive : unsigned {
  kDirectiveDefault = 0,
  kDirectiveError = 1,          // something went wrong: offer nothing
  kDirectiveNoSpace = 2,        // add no space after the completion
  kDirectiveNoFileComp = 4,     // offer no file names
  kDirectiveFilterFileExt = 8,  // the candidates are file extensions to complete
  kDirectiveFilterDirs = 16,    // complete directory names (in the one candidate, if given)
  kDirectiveKeepOrder = 32,     // keep the candidates in the order given
};

// Candidates are "<text>" or "<text>\t<description>".
struct Completions {
  std::vector<std::string> Candidates;
  unsigned Directive = kDirectiveDefault;
};

}  // namespace cli

#endif  // TALLYFOX_CLI_DIRECTIVE_H_
