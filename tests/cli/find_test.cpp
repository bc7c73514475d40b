/*
 * Checks how a command line is matched to a command, and what is suggested when no command
 * matches. Find walks from the root by candidate words and returns the command reached, the
 * remaining words and perhaps an error, whose text can end with a suggestion. The suggestion tests
 * call that part directly, and the edit distance it is based on has its own table.
 */
#include "cli/find.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/suggest.h"
#include "tree.h"

namespace cli {
namespace {

struct FindCase {
  Words Args;
  std::string Path;
  // The given words in their order, less those that named a command; on an error nothing has been
  // removed.
  Words Rest;
  std::string Error;  // empty: none
};

// Only the word that named the command may be dropped, not an equal one. In --count run run x the
// first run is the value of an option unknown to the root and the second names the command, which
// leaves --count run x.
TEST(Find, DescendsByTheFirstCandidateWord) {
  const FindCase cases[] = {
      {{}, "app", {}, ""},
      {{"run", "x"}, "app run", {"x"}, ""},
      {{"run"}, "app run", {}, ""},
      {{"serve", "web", "a"}, "app serve web", {"a"}, ""},
      {{"serve", "nosuch"}, "app serve", {"nosuch"}, ""},  // the default check only fails at the root
      {{"run", "run"}, "app run", {"run"}, ""},
      {{"", "run", "x"}, "app run", {"", "x"}, ""},
      {{"secret"}, "app secret", {}, ""},  // hidden commands can still be named
      {{"-t", "run", "x"}, "app run", {"-t", "x"}, ""},
      {{"--toggle", "run"}, "app run", {"--toggle"}, ""},
      {{"-t=false", "run"}, "app run", {"-t=false"}, ""},
      // Options the root does not know are taken to carry a value.
      {{"--count", "5", "run", "x"}, "app run", {"--count", "5", "x"}, ""},
      {{"--count=5", "run", "x"}, "app run", {"--count=5", "x"}, ""},
      {{"-c", "5", "run", "x"}, "app run", {"-c", "5", "x"}, ""},
      {{"-h", "run"}, "app", {"-h", "run"}, ""},
      {{"--help", "run"}, "app", {"--help", "run"}, ""},
      {{"--count", "run", "run", "x"}, "app run", {"--count", "run", "x"}, ""},
      {{"run", "--count", "run", "x"}, "app run", {"--count", "run", "x"}, ""},
      {{"-\xc3\xa9", "run"}, "app", {"-\xc3\xa9", "run"}, ""},  // a letter, not only ASCII ones
      // Longer option words, a dash and a non-letter, and "-" alone are
      // passed over without a value.
      {{"-xy", "run"}, "app run", {"-xy"}, ""},
      {{"-5", "run", "x"}, "app run", {"-5", "x"}, ""},
      {{"-_", "run"}, "app run", {"-_"}, ""},
      {{"-\xff", "run"}, "app run", {"-\xff"}, ""},
      {{"-", "run"}, "app run", {"-"}, ""},
      {{"--", "run"}, "app", {"--", "run"}, ""},
      {{"run", "--", "-weird.csv"}, "app run", {"--", "-weird.csv"}, ""},
      {{"x"}, "app", {"x"}, R"(unknown command "x" for "app")"},
      {{"-t", "x", "run"}, "app", {"-t", "x", "run"}, R"(unknown command "x" for "app")"},
      {{"RUN", "x"}, "app", {"RUN", "x"}, "unknown command \"RUN\" for \"app\"\n\nDid you mean this?\n\trun\n"},
      {{"ru\xff"}, "app", {"ru\xff"}, "unknown command \"ru\\xff\" for \"app\""},
  };
  for (const FindCase& c : cases) {
    // Has to outlive f, whose Cmd points into this tree.
    testing::Tree t;
    const Found f = Find(t.Root, c.Args);
    const std::string where = ::testing::PrintToString(c.Args);
    EXPECT_EQ(f.Cmd->CommandPath(), c.Path) << where;
    EXPECT_EQ(f.Args, c.Rest) << where;
    EXPECT_EQ(f.Error ? f.Error->Message : "", c.Error) << where;
  }
}

// ru is refused although run is the only command it could begin.
TEST(Find, MatchesAliasesButNeverAbbreviations) {
  testing::Tree t;
  t.Root.Commands()[0]->Aliases = {"go"};
  EXPECT_EQ(Find(t.Root, {"go", "x"}).Cmd->CommandPath(), "app run");
  EXPECT_TRUE(Find(t.Root, {"ru", "x"}).Error);
}

TEST(Find, RootWithoutSubcommandsTakesAnyWords) {
  Command root("solo");
  const Found f = Find(root, {"a", "b"});
  EXPECT_EQ(f.Cmd, &root);
  EXPECT_FALSE(f.Error);
}

// Distances count bytes, not characters: é is two bytes in UTF-8, so turning it into e takes one
// replacement and one deletion, 2 in all. Swapping the arguments must not change the result.
TEST(Levenshtein, CountsByteEdits) {
  struct Case {
    const char* A;
    const char* B;
    std::size_t D;
  };
  const Case cases[] = {
      {"", "", 0},
      {"a", "", 1},
      {"", "abc", 3},
      {"outlay", "outlays", 1},
      {"outlsy", "outlays", 2},
      {"kitten", "sitting", 3},
      {"outlays", "completion", 8},
      {"é", "e", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Levenshtein(c.A, c.B), c.D) << c.A << " " << c.B;
    EXPECT_EQ(Levenshtein(c.B, c.A), c.D) << c.B << " " << c.A;
  }
}

// A name is offered at distance 2 or less, or when the typed text is its prefix. Case is ignored:
// byte by byte RUN and run would be 3 apart. The prefix rule does not work in reverse, so SERVE-ME
// does not bring up serve.
TEST(SuggestionText, OffersCloseOrPrefixedAvailableCommands) {
  struct Case {
    const char* Typed;
    const char* Want;
  };
  const char* kRun = "\n\nDid you mean this?\n\trun\n";
  const Case cases[] = {
      {"RUN", kRun},
      {"rn", kRun},   // distance 1
      {"rxx", kRun},  // distance 2
      {"rxxx", ""},   // distance 3 and no prefix
      {"r", kRun},    // prefix
      {"serv", "\n\nDid you mean this?\n\tserve\n"},
      {"SERVE-ME", ""},
      {"hel", ""},     // the help command is never offered
      {"stu", ""},     // nor a command that can do nothing
      {"secret", ""},  // nor a hidden one
      {"x", ""},
  };
  for (const Case& c : cases) {
    testing::Tree t;
    auto help = std::make_unique<Command>("help [command]", "Help about any command");
    // This mark alone keeps help out: the command has a handler, and hel is both a prefix and at
    // distance 1.
    help->IsHelpCommand = true;
    help->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
    t.Root.AddCommand(std::move(help));
    EXPECT_EQ(SuggestionText(t.Root, c.Typed), c.Want) << c.Typed;
  }
}

TEST(SuggestionText, ListsSeveralInOrderOfAttachment) {
  Command root("app");
  for (const char* name : {"sort", "port", "part"}) {
    auto c = std::make_unique<Command>(name);
    c->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
    root.AddCommand(std::move(c));
  }
  // Attachment order wins over closeness: port is 1 edit from pot, sort and part are 2, yet sort
  // comes first.
  EXPECT_EQ(SuggestionText(root, "pot"), "\n\nDid you mean this?\n\tsort\n\tport\n\tpart\n");
}

}  // namespace
}  // namespace cli
