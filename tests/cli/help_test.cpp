/*
 * Compares generated help, usage lines and option tables with their exact text, spacing included.
 * HelpText puts the trimmed description before UsageText, which in turn assembles the use line,
 * aliases, subcommands and options that a command has. These functions are called without Execute,
 * so no --help option or completion command shows up in the expected texts.
 */
#include "cli/help.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tree.h"

namespace cli {
namespace {

// Indexes follow the order of attachment in the tree: 0 is run, 1 serve, 2 stub, 3 secret. An
// index out of range throws.
Command& sub(Command& parent, std::size_t i) { return *parent.Commands().at(i); }

// What the root's usage lists is checked by the UsageText tests below and,
// once Execute has added help and completion, in execute_test.cpp.
TEST(HelpText, RootShowsItsDescriptionTrimmedThenItsUsage) {
  testing::Tree t;
  EXPECT_EQ(HelpText(t.Root), "App does things.\nSecond line.\n\n" + UsageText(t.Root));
}

// With no long description the short one is shown. [flags] is added because run has visible
// options.
TEST(HelpText, RunnableCommandShowsItsFullUseLine) {
  testing::Tree t;
  EXPECT_EQ(HelpText(sub(t.Root, 0)),
            "Run a file\n"
            "\n"
            "Usage:\n"
            "  app run [file] [flags]\n"
            "\n"
            "Flags:\n"
            "      --count int          How many (default 3)\n"
            "      --unit stringArray   Units to keep\n");
}

TEST(HelpText, GroupWithoutHandlerOrFlags) {
  testing::Tree t;
  EXPECT_EQ(HelpText(sub(t.Root, 1)),
            "Serve things\n"
            "\n"
            "Usage:\n"
            "  app serve [command]\n"
            "\n"
            "Available Commands:\n"
            "  web         Serve the web\n"
            "\n"
            "Use \"app serve [command] --help\" for more information about a command.\n");
  // web has a handler but no options yet, so both [flags] and the Flags section are left out.
  EXPECT_EQ(HelpText(sub(sub(t.Root, 1), 0)), "Serve the web\n\nUsage:\n  app serve web\n");
}

// A description is followed by a blank line even when no usage comes after it. One made only of
// whitespace is trimmed to nothing, and then the blank line goes too.
TEST(HelpText, CommandThatCanDoNothingShowsItsDescriptionOnly) {
  testing::Tree t;
  EXPECT_EQ(HelpText(sub(t.Root, 2)), "Does nothing\n\n");
  Command bare("bare");
  EXPECT_EQ(HelpText(bare), "");
  bare.Long = " \n\t ";
  EXPECT_EQ(HelpText(bare), "");
}

// The hidden name sets the column: 17 characters and one space put descriptions 18 after the start
// of a name, where short names alone give 12. Listing is by name, so help comes first although it
// was attached last.
TEST(UsageText, PadsNamesToTheLongestSubcommandHiddenOnesIncluded) {
  testing::Tree t;
  sub(t.Root, 3).Use = "secret-and-hidden";  // 17 characters, never listed
  auto help = std::make_unique<Command>("help [command]", "Help about any command");
  help->IsHelpCommand = true;
  help->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
  t.Root.AddCommand(std::move(help));
  EXPECT_EQ(UsageText(t.Root),
            "Usage:\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  help              Help about any command\n"
            "  run               Run a file\n"
            "  serve             Serve things\n"
            "\n"
            "Flags:\n"
            "  -t, --toggle   Help message for toggle\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
}

TEST(UsageText, RunnableGroupShowsBothLinesAndAliases) {
  Command root("app");
  auto group = std::make_unique<Command>("group <x>", "A group");
  group->Aliases = {"g", "grp"};
  group->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
  auto leaf = std::make_unique<Command>("leaf", "A leaf");
  // Copies the handler while group still owns the command; after the move below, group is null.
  leaf->Run = group->Run;
  group->AddCommand(std::move(leaf));
  Command& g = root.AddCommand(std::move(group));
  EXPECT_EQ(UsageText(g),
            "Usage:\n"
            "  app group <x>\n"
            "  app group [command]\n"
            "\n"
            "Aliases:\n"
            "  group, g, grp\n"
            "\n"
            "Available Commands:\n"
            "  leaf        A leaf\n"
            "\n"
            "Use \"app group [command] --help\" for more information about a command.\n");
}

// The steps change one command in turn. A hidden option does not bring in [flags], a visible one
// does, and DisableFlagsInUseLine suppresses it again.
TEST(UseLine, AddsFlagsOnceAndOnlyForVisibleOptions) {
  Command root("app");
  auto c = std::make_unique<Command>("do [flags] <x>");
  Command& d = root.AddCommand(std::move(c));
  EXPECT_EQ(UseLine(d), "app do [flags] <x>");
  d.Use = "do <x>";
  EXPECT_EQ(UseLine(d), "app do <x>");
  d.Flags().BoolP("quiet", "q", false, "").Hidden = true;
  EXPECT_EQ(UseLine(d), "app do <x>");
  d.Flags().BoolP("loud", "", false, "");
  EXPECT_EQ(UseLine(d), "app do <x> [flags]");
  d.DisableFlagsInUseLine = true;
  EXPECT_EQ(UseLine(d), "app do <x>");
  EXPECT_EQ(UseLine(root), "app");
}

// Rows are sorted by name. The longest visible row is 25 characters wide, so descriptions start
// after 28, as does the second line of limit. Unlike a hidden subcommand, a hidden option does not
// widen the column. Defaults of 0 and an empty list are left out, but -1 and true are shown.
TEST(FlagUsages, AlignsDescriptionsAndShowsOnlyNonEmptyDefaults) {
  FlagSet flags;
  flags.BoolP("zeta", "z", true, "on by default");
  flags.Int("a", 0, "zero is not shown");
  flags.Int("limit", -1, "first line\nsecond line");
  flags.StringArray("names", {"x", "y z"}, "a list");
  flags.StringArray("empty", {}, "an empty list");
  flags.BoolP("hidden-but-very-long-name", "", false, "never shown").Hidden = true;
  EXPECT_EQ(FlagUsages(flags),
            "      --a int               zero is not shown\n"
            "      --empty stringArray   an empty list\n"
            "      --limit int           first line\n"
            "                            second line (default -1)\n"
            "      --names stringArray   a list (default [x,y z])\n"
            "  -z, --zeta                on by default (default true)\n");
}

}  // namespace
}  // namespace cli
