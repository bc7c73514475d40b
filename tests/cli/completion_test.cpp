/*
 * Sends shell completion requests through the command tree and checks both output streams, then
 * checks the directive names and the shell scripts that make such requests. A request is
 * `__complete` or `__completeNoDesc` followed by the words typed so far, the last of which is the
 * one being completed. Standard output carries the candidates and then a colon and the directive
 * number, while the error stream spells that number out in words. Running a command can change its
 * tree, so unrelated requests get a `testing::Tree` of their own.
 */
#include "cli/completion_request.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/completion_scripts.h"
#include "cli/execute.h"
#include "tree.h"

namespace cli {
namespace {

using Reply = testing::Outcome;

Reply ask(testing::Tree& t, const Words& args) { return testing::ExecuteCapturing(t.Root, args); }

// `DirectiveNames` is the wording expected on the error stream for the number that ends `Out`, so
// the two must agree: `:4` goes with "no file names" and `:0` with "default".
struct Case {
  Words Args;
  std::string Out;
  std::string DirectiveNames;
};

// Holds just the names that begin with two dashes, in the order they are offered. The case for a
// single "-" cannot reuse it, because there `-h` comes between `--help` and `--unit`.
const char* kRunOptions = "--count\tHow many\n--help\thelp for run\n--unit\tUnits to keep\n";

TEST(CompletionRequest, OffersCommandsOptionsOrLeavesFilesToTheShell) {
  // The empty last word matters: `{"run", ""}` completes an argument of `run`, whereas `{"s"}`
  // completes the command name itself. Words before the last one are read as already given, which
  // is why `--count 1` takes `--count` out of the offer.
  const Case cases[] = {
      {{"__complete", ""},
       "completion\tGenerate the autocompletion script for the specified shell\nhelp\tHelp about any command\n"
       "run\tRun a file\nserve\tServe things\n:4\n",
       "no file names"},
      {{"__complete", "s"}, "serve\tServe things\n:4\n", "no file names"},
      {{"__completeNoDesc", "s"}, "serve\n:4\n", "no file names"},
      {{"__complete", "x"}, ":4\n", "no file names"},
      {{"__complete", "serve", ""}, "web\tServe the web\n:4\n", "no file names"},
      {{"__complete", "run", "--"}, std::string(kRunOptions) + ":4\n", "no file names"},
      {{"__complete", "run", "-"},
       "--count\tHow many\n--help\thelp for run\n-h\thelp for run\n--unit\tUnits to keep\n:4\n",
       "no file names"},
      {{"__completeNoDesc", "run", "--u"}, "--unit\n:4\n", "no file names"},
      // Given options are not offered again, unless they take several values.
      {{"__complete", "run", "--count", "1", "--unit", "a", "--"},
       "--help\thelp for run\n--unit\tUnits to keep\n:4\n",
       "no file names"},
      // The file argument, also after "--", where no option names are offered.
      {{"__complete", "run", ""}, ":0\n", "default"},
      {{"__complete", "run", "ex"}, ":0\n", "default"},
      {{"__complete", "run", "--", "-"}, ":0\n", "default"},
      // An option's value is no file name here.
      {{"__complete", "run", "--count", ""}, ":4\n", "no file names"},
      {{"__complete", "run", "--count="}, ":4\n", "no file names"},
      {{"__complete", "run", "--unit", "sa"}, ":4\n", "no file names"},
      // A flag's value after "=" is one of the two flag words.
      {{"__complete", "-t="}, "true\nfalse\n:4\n", "no file names"},
      {{"__complete", "--toggle=f"}, "false\n:4\n", "no file names"},
      {{"__complete", "run", "-h=T"}, ":4\n", "no file names"},
      // A flag takes no value: the word after it is positional.
      {{"__complete", "run", "-h", ""}, ":4\n", "no file names"},
      {{"__complete", "-t", "s"}, ":0\n", "default"},  // the root's options would not reach a subcommand
      {{"__complete", "help", "s"}, "serve\tServe things\n:4\n", "no file names"},
      {{"__complete", "help", "serve", ""}, "web\tServe the web\n:4\n", "no file names"},
      {{"__complete", "completion", ""},
       "bash\tGenerate the autocompletion script for bash\nfish\tGenerate the autocompletion script for fish\n"
       "powershell\tGenerate the autocompletion script for powershell\nzsh\tGenerate the autocompletion script for "
       "zsh\n"
       ":4\n",
       "no file names"},
      {{"__complete", "completion", "zsh", ""}, ":4\n", "no file names"},
  };
  for (const Case& c : cases) {
    // A new tree for each case keeps option values read from one line from counting as given in
    // the next.
    testing::Tree t;
    const Reply r = ask(t, c.Args);
    const std::string where = ::testing::PrintToString(c.Args);
    EXPECT_FALSE(r.Failed) << where;
    EXPECT_EQ(r.Out, c.Out) << where;
    // The error stream is not empty even on success, so it is compared whole; any stray message
    // would show up here.
    EXPECT_EQ(r.Err, "Completion ended with directive: " + c.DirectiveNames + "\n") << where;
    // Completing a line such as `run ex` must not run the command it names.
    EXPECT_FALSE(t.Call.Called) << where;
  }
}

// A line that cannot be read still counts as a successful request: the reason goes to the error
// stream and standard output holds only `:1`, with no candidates. In each case the faulty word
// stands before the empty last word, since a word still being typed is not judged this way;
// `--count x` fails only because `x` is already complete.
TEST(CompletionRequest, ReportsLinesItCannotReadWithTheErrorBit) {
  const std::pair<Words, std::string> cases[] = {
      {{"__complete", "nosuch", ""}, "unknown command \"nosuch\" for \"app\""},
      {{"__complete", "run", "--nosuch", ""}, "unknown flag: --nosuch"},
      {{"__complete", "run", "-x", ""}, "unknown shorthand flag: 'x' in -x"},
      {{"__complete", "run", "--count", "x", ""},
       "invalid argument \"x\" for \"--count\" flag: parsing \"x\": invalid syntax"},
  };
  for (const auto& [args, message] : cases) {
    testing::Tree t;
    const Reply r = ask(t, args);
    EXPECT_FALSE(r.Failed);
    EXPECT_EQ(r.Out, ":1\n");
    EXPECT_EQ(r.Err, "Error: " + message + "\nCompletion ended with directive: error\n");
  }
}

TEST(CompletionRequest, CutsCandidatesAtTheFirstLineBreakAndTrimsThem) {
  testing::Tree t;
  // The spaces before "First line" survive in the expected output because they follow the name and
  // the tab, so they are inside the candidate when its ends are trimmed. Those after it are at the
  // end once the second line is cut, and go.
  auto odd = std::make_unique<Command>("odd", "  First line  \nsecond line");
  odd->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
  odd->Complete = [](Command&, const Words&, const std::string&) -> Completions {
    // The two directive bits are 2 and 32, hence `:34` below. Trimming removes the tab that ends "
    // spaced", but the tabs inside the third candidate stay.
    return {{" spaced\t", "two\nlines", "x\ty\tz"}, kDirectiveNoSpace | kDirectiveKeepOrder};
  };
  // The move leaves `odd` null, so its handlers have to be set before this call.
  t.Root.AddCommand(std::move(odd));
  EXPECT_EQ(ask(t, {"__complete", "o"}).Out, "odd\t  First line\n:4\n");
  const Reply r = ask(t, {"__complete", "odd", ""});
  EXPECT_EQ(r.Out, "spaced\ntwo\nx\ty\tz\n:34\n");
  EXPECT_EQ(r.Err, "Completion ended with directive: no space, keep order\n");
  testing::Tree t2;
  t2.Root.AddCommand(std::make_unique<Command>("odd"));
  // The command was handed over without a handle kept, so it is reached as the last one in the
  // tree, which holds only while nothing is added after it.
  t2.Root.Commands().back()->Complete = [](Command&, const Words&, const std::string&) -> Completions {
    return {{"x\ty"}, kDirectiveDefault};
  };
  t2.Root.Commands().back()->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError {
    return std::nullopt;
  };
  // Without descriptions a candidate ends at its first tab, even one that came from the command's
  // own handler: "x\ty" becomes "x".
  EXPECT_EQ(ask(t2, {"__completeNoDesc", "odd", ""}).Out, "x\n:0\n");
}

TEST(CompletionRequest, IsOnlyInTheTreeWhileInvoked) {
  testing::Tree t;
  ask(t, {"run", "x"});
  EXPECT_EQ(t.Root.FindNext("__complete"), nullptr);
  EXPECT_EQ(t.Root.FindNext("__completeNoDesc"), nullptr);
  // One letter short of the request's name, so comparing the whole message also shows that the
  // hidden name is not suggested.
  const Reply r = ask(t, {"__complet"});
  EXPECT_EQ(r.Err, "Error: unknown command \"__complet\" for \"app\"\nRun 'app --help' for usage.\n");
}

TEST(CompletionRequest, NeedsAWordAndParsesNoOptions) {
  testing::Tree t;
  // A request without any word fails outright and prints usage, unlike an unreadable line, which
  // succeeds with directive 1.
  const Reply none = ask(t, {"__complete"});
  EXPECT_TRUE(none.Failed);
  EXPECT_EQ(none.Err,
            "Error: requires at least 1 arg(s), only received 0\nUsage:\n  app __complete [command-line] [flags]\n\n"
            "Aliases:\n  __complete, __completeNoDesc\n\nFlags:\n  -h, --help   help for __complete\n\n");
  testing::Tree t2;
  // `--help` after the request is the word to complete, not an option of the request, so the
  // answer offers the root's `--help` and shows no help text.
  EXPECT_EQ(ask(t2, {"__complete", "--help"}).Out, "--help\thelp for app\n:4\n");
}

// The request must not make a root without subcommands look as if it had some: "a" would then be
// an unknown command and the answer `:1`. It stays a positional word, and no `completion` command
// is left behind either.
TEST(CompletionRequest, RootWhoseOnlyCommandIsTheRequestTakesWords) {
  Command solo("solo");
  solo.Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
  const Reply r = testing::ExecuteCapturing(solo, {"__complete", "a", ""});
  EXPECT_FALSE(r.Failed);
  EXPECT_EQ(r.Out, ":0\n");
  EXPECT_EQ(solo.FindNext("completion"), nullptr);
}

// Names are listed from the lowest bit up: 6 is 2 + 4, and 63 is all six known bits from 1 to 32.
// The next bit, 64, has no name and is reported by its number.
TEST(DirectiveNames, NamesEverySetBit) {
  EXPECT_EQ(DirectiveNames(0), "default");
  EXPECT_EQ(DirectiveNames(1), "error");
  EXPECT_EQ(DirectiveNames(6), "no space, no file names");
  EXPECT_EQ(DirectiveNames(63), "error, no space, no file names, file extensions, directories, keep order");
  EXPECT_EQ(DirectiveNames(64), "unexpected directive 64");
}

TEST(CompletionScript, FillsInTheProgramAndTheRequest) {
  for (const Shell shell : {Shell::kBash, Shell::kZsh, Shell::kFish, Shell::kPowerShell}) {
    const std::string with = CompletionScript(shell, "my-app", true);
    const std::string without = CompletionScript(shell, "my-app", false);
    EXPECT_FALSE(CompletionScriptTemplate(shell).empty());
    for (const std::string* s : {&with, &without}) {
      EXPECT_EQ(s->find('@' + std::string("NAME@")), std::string::npos);
      EXPECT_EQ(s->find("@FUNC@"), std::string::npos);
      EXPECT_EQ(s->find("@REQUEST@"), std::string::npos);
      EXPECT_NE(s->find("my-app"), std::string::npos);
      // The PowerShell script defines no function of its own.
      if (shell != Shell::kPowerShell) {
        // A dash in the program's name becomes an underscore where the name forms part of a
        // function name.
        EXPECT_NE(s->find("my_app"), std::string::npos);
      }
    }
    // The spaces on both sides keep this search from matching the start of `__completeNoDesc`, so
    // it really tells the two requests apart.
    EXPECT_NE(with.find(" __complete "), std::string::npos);
    EXPECT_EQ(with.find("__completeNoDesc"), std::string::npos);
    EXPECT_NE(without.find(" __completeNoDesc "), std::string::npos);
  }
}

}  // namespace
}  // namespace cli
