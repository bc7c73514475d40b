#include "cli/find.h"

#include "cli/suggest.h"
#include "text/quote.h"
#include "text/utf8.h"

namespace cli {
namespace {

// Whether the word is an option that takes the next word as its value, as
// far as the scan for command words can tell.
bool takesNextWord(const std::string& word, const FlagSet& flags) {
  if (word.find('=') != std::string::npos) return false;
  if (word.starts_with("--")) {
    const Flag* f = flags.Lookup(std::string_view(word).substr(2));
    return f == nullptr || f->Value->NoValueDefault().empty();
  }
  // A dash and exactly one letter; "-5" or "-_" stand alone.
  if (word.size() < 2 || word[0] != '-') return false;
  const text::Rune letter = text::DecodeRune(word, 1);
  if (1 + static_cast<std::size_t>(letter.Width) != word.size() || !letter.Valid || !text::IsLetter(letter.CodePoint)) {
    return false;
  }
  const Flag* f = flags.LookupShorthand(std::string_view(word).substr(1));
  return f == nullptr || f->Value->NoValueDefault().empty();
}

// `args` without the first occurrence of the command word `name` that does
// not stand where an option value may stand.
Words withoutCommandWord(const Command& cmd, const Words& args, const std::string& name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (takesNextWord(word, cmd.Flags())) {
      ++i;
    } else if (word == name) {
      Words out = args;
      out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
      return out;
    }
  }
  return args;
}

}  // namespace

Words CandidateWords(const Command& cmd, const Words& args) {
  Words out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--") break;
    if (takesNextWord(word, cmd.Flags())) {
      ++i;
    } else if (!word.empty() && word[0] != '-') {
      out.push_back(word);
    }
  }
  return out;
}

Found Find(Command& root, const Words& args) {
  Found found{&root, args, {}, std::nullopt};
  for (;;) {
    const Words candidates = CandidateWords(*found.Cmd, found.Args);
    if (candidates.empty()) break;
    Command* next = found.Cmd->FindNext(candidates[0]);
    if (next == nullptr) break;
    found.Args = withoutCommandWord(*found.Cmd, found.Args, candidates[0]);
    found.Cmd = next;
    found.CalledAs = candidates[0];
  }
  const Command& c = *found.Cmd;
  if (!c.Args && c.HasSubCommands() && c.Parent() == nullptr) {
    const Words candidates = CandidateWords(c, found.Args);
    if (!candidates.empty()) {
      found.Error = base::Fail("unknown command " + text::Quote(candidates[0]) + " for " +
                               text::Quote(c.CommandPath()) + SuggestionText(c, candidates[0]));
    }
  }
  return found;
}

}  // namespace cli
