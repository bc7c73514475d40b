/*
 * Runs whole command lines against a command tree and checks both output streams, the returned
 * error and what the handler received. Expected help and usage texts are constants that the case
 * tables join with error lines. In the table tests each case builds a tree, executes its words
 * through a capturing helper and then reads the record that the handler of run left in that tree.
 * Some later tests attach handlers of their own, which store the words they get.
 */
#include "cli/execute.h"

#include <gtest/gtest.h>

#include <string>

#include "tree.h"

namespace cli {
namespace {

const std::string kRootHelp =
    "App does things.\n"
    "Second line.\n"
    "\n"
    "Usage:\n"
    "  app [command]\n"
    "\n"
    "Available Commands:\n"
    "  completion  Generate the autocompletion script for the specified shell\n"
    "  help        Help about any command\n"
    "  run         Run a file\n"
    "  serve       Serve things\n"
    "\n"
    "Flags:\n"
    "  -h, --help     help for app\n"
    "  -t, --toggle   Help message for toggle\n"
    "\n"
    "Use \"app [command] --help\" for more information about a command.\n";

// The usage part of the root's help, which an error report ends with.
const std::string kRootUsage = kRootHelp.substr(kRootHelp.find("Usage:"));

// The root's usage before anything gave it a help option: the same without
// the line of --help.
const std::string kRootUsageNoHelpFlag = [] {
  // Has to match the line in kRootHelp byte for byte, newline included. If find returned npos,
  // erase would throw std::out_of_range while the constants are initialized, before a test could
  // run.
  const std::string help_line = "  -h, --help     help for app\n";
  std::string usage = kRootUsage;
  return usage.erase(usage.find(help_line), help_line.size());
}();

const std::string kRunUsage =
    "Usage:\n"
    "  app run [file] [flags]\n"
    "\n"
    "Flags:\n"
    "      --count int          How many (default 3)\n"
    "  -h, --help               help for run\n"
    "      --unit stringArray   Units to keep\n";

const std::string kRunHelp = "Run a file\n\n" + kRunUsage;

using testing::Outcome;

Outcome run(testing::Tree& t, const Words& args) { return testing::ExecuteCapturing(t.Root, args); }

struct Case {
  Words Args;
  std::string Out;
  std::string Err;
  // Whether Execute returned an error. This is separate from text in Err: an unknown help topic
  // writes there and still succeeds.
  bool Failed;
  bool HandlerCalled;
};

// The command is found before its options are parsed. For -t run f the search passes over -t,
// settles on run and hands it -t and f; run does not know its parent's option, so the report ends
// with run's usage. Argument counts are also checked before the handler runs, so only run fail
// writes to both streams.
TEST(Execute, HelpUsageAndErrorReports) {
  const Case cases[] = {
      {{}, kRootHelp, "", false, false},
      {{"-t"}, kRootHelp, "", false, false},
      {{"--toggle", "-t=false"}, kRootHelp, "", false, false},
      {{"--help"}, kRootHelp, "", false, false},
      {{"-h", "run"}, kRootHelp, "", false, false},
      // "run" counts as the value of --help, an option the root does not know yet.
      {{"--help", "run", "x"},
       "",
       "Error: unknown command \"x\" for \"app\"\nRun 'app --help' for usage.\n",
       true,
       false},
      {{"help"}, kRootHelp, "", false, false},
      {{"run", "--help"}, kRunHelp, "", false, false},
      {{"run", "-h", "a", "b", "c"}, kRunHelp, "", false, false},
      {{"run", "a", "--help=false", "b"}, "", "Error: accepts 1 arg(s), received 2\n" + kRunUsage + "\n", true, false},
      {{"help", "run", "extra"}, kRunHelp, "", false, false},
      {{"run"}, "", "Error: accepts 1 arg(s), received 0\n" + kRunUsage + "\n", true, false},
      {{"run", "a", "b"}, "", "Error: accepts 1 arg(s), received 2\n" + kRunUsage + "\n", true, false},
      {{"run", "f", "--toggle"}, "", "Error: unknown flag: --toggle\n" + kRunUsage + "\n", true, false},
      {{"-t", "run", "f"}, "", "Error: unknown shorthand flag: 't' in -t\n" + kRunUsage + "\n", true, false},
      {{"run", "f", "--count"}, "", "Error: flag needs an argument: --count\n" + kRunUsage + "\n", true, false},
      {{"run", "f", "---x"}, "", "Error: bad flag syntax: ---x\n" + kRunUsage + "\n", true, false},
      {{"run", "fail"}, "ran fail\n", "Error: it failed\n" + kRunUsage + "\n", true, true},
      {{"--toggle=maybe"},
       "",
       "Error: invalid argument \"maybe\" for \"-t, --toggle\" flag: parsing \"maybe\": invalid syntax\n" + kRootUsage +
           "\n",
       true,
       false},
      {{"x"}, "", "Error: unknown command \"x\" for \"app\"\nRun 'app --help' for usage.\n", true, false},
      {{"rn", "f"},
       "",
       "Error: unknown command \"rn\" for \"app\"\n\nDid you mean this?\n\trun\n\nRun 'app --help' for usage.\n",
       true,
       false},
      {{"help", "nosuch"}, "", "Unknown help topic [`nosuch`]\n" + kRootUsageNoHelpFlag, false, false},
      {{"help", "a`b", "c\td"}, "", "Unknown help topic [\"a`b\" `c\td`]\n" + kRootUsageNoHelpFlag, false, false},
      {{"help", "--nosuch"},
       "",
       "Error: unknown flag: --nosuch\nUsage:\n  app help [command] [flags]\n\nFlags:\n  -h, --help   help for "
       "help\n\n",
       true,
       false},
      {{"serve", "anything", "--help=0"},
       "Serve things\n\nUsage:\n  app serve [command]\n\nAvailable Commands:\n  web         Serve the web\n\nFlags:\n"
       "  -h, --help   help for serve\n\nUse \"app serve [command] --help\" for more information about a command.\n",
       "",
       false,
       false},
  };
  for (const Case& c : cases) {
    // Execute adds commands and options to the tree, and parsing changes option values, so a
    // reused tree would give the next case a different start.
    testing::Tree t;
    const Outcome o = run(t, c.Args);
    // The leading :: is needed because inside cli the plain name testing means cli::testing.
    const std::string where = ::testing::PrintToString(c.Args);
    EXPECT_EQ(o.Out, c.Out) << where;
    EXPECT_EQ(o.Err, c.Err) << where;
    EXPECT_EQ(o.Failed, c.Failed) << where;
    EXPECT_EQ(t.Call.Called, c.HandlerCalled) << where;
  }
}

struct CallCase {
  Words Args;
  Words Positional;
  std::vector<std::string> Units;
  int64_t Count;
};

// Options may stand before or after the command word, and the last value wins: --count=0x10 is
// read first, then -2 replaces it. A lone empty --unit comes back as no units, while a and an
// empty one come back as two.
TEST(Execute, HandlerReadsTheParsedOptions) {
  const CallCase cases[] = {
      {{"run", "f"}, {"f"}, {}, 3},
      {{"run", "--unit", "", "f"}, {"f"}, {}, 3},
      {{"--count", "5", "run", "--unit", "a", "--unit", "", "f"}, {"f"}, {"a", ""}, 5},
      {{"run", "--count=0x10", "f", "--count", "-2"}, {"f"}, {}, -2},
      {{"run", "--unit=a,b", "f"}, {"f"}, {"a,b"}, 3},
      {{"run", "--", "-weird.csv"}, {"-weird.csv"}, {}, 3},
  };
  for (const CallCase& c : cases) {
    testing::Tree t;
    const Outcome o = run(t, c.Args);
    const std::string where = ::testing::PrintToString(c.Args);
    EXPECT_FALSE(o.Failed) << where << o.Err;
    ASSERT_TRUE(t.Call.Called) << where;
    EXPECT_EQ(t.Call.Args, c.Positional) << where;
    EXPECT_EQ(t.Call.Units, c.Units) << where;
    EXPECT_EQ(t.Call.Count, c.Count) << where;
    EXPECT_EQ(o.Out, "ran " + c.Positional[0] + "\n") << where;
  }
}

// Without subcommands the root gets no help command, so help is an ordinary word that reaches the
// handler along with x, and no help text is written.
TEST(Execute, AttachesTheHelpCommandOnlyToARootWithSubcommands) {
  Command solo("solo");
  Words seen;
  solo.Run = [&seen](Command&, const Words& args, const Streams&) -> base::MaybeError {
    seen = args;
    return std::nullopt;
  };
  const Outcome o = testing::ExecuteCapturing(solo, {"help", "x"});
  EXPECT_FALSE(o.Failed);
  EXPECT_EQ(seen, (Words{"help", "x"}));
  EXPECT_EQ(o.Out, "");
}

// --count belongs to run alone. The usage line ends in [flags] because Execute has given web a
// visible --help option.
TEST(Execute, TheFlagsOfAnotherCommandAreUnknown) {
  testing::Tree t;
  const Outcome o = run(t, {"serve", "web", "--count", "1"});
  EXPECT_TRUE(o.Failed);
  EXPECT_EQ(o.Err,
            "Error: unknown flag: --count\nUsage:\n  app serve web [flags]\n\nFlags:\n  -h, --help   help for web\n\n");
}

// With parsing off, --help prints nothing and -- is kept, whereas a parsed command would drop it.
// The handler gets the words as typed after the command name.
TEST(Execute, CommandWithoutFlagParsingGetsEveryWord) {
  testing::Tree t;
  auto raw = std::make_unique<Command>("raw");
  Words seen;
  raw->DisableFlagParsing = true;
  raw->Run = [&seen](Command&, const Words& args, const Streams&) -> base::MaybeError {
    seen = args;
    return std::nullopt;
  };
  t.Root.AddCommand(std::move(raw));
  const Outcome o = run(t, {"raw", "--help", "-x", "--", "a"});
  EXPECT_FALSE(o.Failed);
  EXPECT_EQ(seen, (Words{"--help", "-x", "--", "a"}));
}

}  // namespace
}  // namespace cli
