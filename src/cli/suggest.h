// "Did you mean this?" for a word that names no command.
#ifndef TALLYFOX_CLI_SUGGEST_H_
#define TALLYFOX_CLI_SUGGEST_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "cli/command.h"

namespace cli {

// The edit distance between two texts, counted in bytes.
std::size_t Levenshtein(std::string_view a, std::string_view b);

// "\n\nDid you mean this?\n" and a line "\t<name>\n" for each available
// subcommand of `cmd`, in order of attachment, whose name lies within edit
// distance 2 of `typed` or starts with it, both lower-cased by
// text::LowerCaseUtf8; empty when there is none.
std::string SuggestionText(const Command& cmd, std::string_view typed);

}  // namespace cli

#endif  // TALLYFOX_CLI_SUGGEST_H_
