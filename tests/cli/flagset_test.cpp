/*
 * Checks how options are declared, parsed and read back by name. Most tests build the same small
 * option set, parse a list of words and then look at the positional words, the option values or
 * the error message. Values are reached in two ways: through a bound variable, or through typed
 * getters that fail on a wrong name or kind. Parsing errors are returned in the result, while a
 * clash between declarations throws.
 */
#include "cli/flagset.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cli {
namespace {

using List = std::vector<std::string>;

// The options of a small command: two flags with shorthands, an integer
// with and one without a shorthand, and a list of texts.
struct Options {
  // Bound by address in the constructor, so parsing --toggle writes straight into this field.
  bool Toggle = false;
  FlagSet Flags;

  Options() {
    Flags.BoolVarP(&Toggle, "toggle", "t", false, "Help message for toggle");
    Flags.BoolP("verbose", "v", false, "talk");
    Flags.Int("account", 2820, "The account number");
    // No test reads this value back. The option is there for its shorthand, which takes a value
    // and so can end a group such as -vn3.
    Flags.Add("number", "n", NewIntValue(0), "a count");
    // A list holding one empty text has the text form [], so without --unit it reads back as an
    // empty list.
    Flags.StringArray("unit", {""}, "units");
  }
};

struct ParseCase {
  List Args;
  List Positional;
  bool Toggle;
  bool Verbose;
  int64_t Account;
};

// In a group each flag consumes one letter, and an option that needs a value takes the rest: -vn3
// turns on verbose and gives 3 to number. A flag accepts a value only after =, which is why false
// in --toggle false stays a positional word. Integers may be written with underscores or in
// hexadecimal: 0xB04 is 11 * 256 + 4 = 2820.
TEST(FlagSetParse, ReadsLongShortAndGroupedOptionsMixedWithWords) {
  const ParseCase cases[] = {
      {{}, {}, false, false, 2820},
      {{"a", "b"}, {"a", "b"}, false, false, 2820},
      {{"--toggle"}, {}, true, false, 2820},
      {{"--toggle=false"}, {}, false, false, 2820},
      {{"--toggle", "false"}, {"false"}, true, false, 2820},  // a flag takes no next word
      {{"-t"}, {}, true, false, 2820},
      {{"-t=false"}, {}, false, false, 2820},
      {{"-t=0", "-v=T"}, {}, false, true, 2820},
      {{"-tv"}, {}, true, true, 2820},
      {{"-vt", "x"}, {"x"}, true, true, 2820},
      {{"--account", "5"}, {}, false, false, 5},
      {{"--account=5"}, {}, false, false, 5},
      {{"--account", "-5"}, {}, false, false, -5},  // the value may start with "-"
      {{"--account=2_820", "f"}, {"f"}, false, false, 2820},
      {{"--account", "1", "--account", "2"}, {}, false, false, 2},
      {{"x", "--account", "0xB04", "y"}, {"x", "y"}, false, false, 2820},
      {{"-n", "3"}, {}, false, false, 2820},
      {{"-n3"}, {}, false, false, 2820},
      {{"-n=3"}, {}, false, false, 2820},
      {{"-vn3"}, {}, false, true, 2820},
      {{"--", "-t", "--account"}, {"-t", "--account"}, false, false, 2820},
      {{"a", "--", "--"}, {"a", "--"}, false, false, 2820},
      {{"-"}, {"-"}, false, false, 2820},
      {{""}, {""}, false, false, 2820},
  };
  for (const ParseCase& c : cases) {
    Options o;
    const base::Result<Words> r = o.Flags.Parse(c.Args);
    // The message is streamed only when the assertion fails, so Error is not dereferenced while it
    // is empty.
    ASSERT_FALSE(r.Error) << ::testing::PrintToString(c.Args) << ": " << r.Error->Message;
    EXPECT_EQ(r.Value, c.Positional) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(o.Toggle, c.Toggle) << ::testing::PrintToString(c.Args);
    // verbose was declared without a variable, so the getter is the way to its value.
    EXPECT_EQ(o.Flags.GetBool("verbose").Value, c.Verbose) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(o.Flags.GetInt("account").Value, c.Account) << ::testing::PrintToString(c.Args);
  }
}

// Changed records that an option was given, not that its value differs: 2820 is also the default
// of account.
TEST(FlagSetParse, MarksOnlyTheOptionsGiven) {
  Options o;
  ASSERT_FALSE(o.Flags.Parse({"--account", "2820"}).Error);
  EXPECT_TRUE(o.Flags.Lookup("account")->Changed);
  EXPECT_FALSE(o.Flags.Lookup("toggle")->Changed);
}

struct ErrorCase {
  List Args;
  std::string Message;
};

// Parsing stops at the first bad word. Within a group the message quotes only what is still
// unread: -tx has used up t and reports 'x' in -x, while -xt fails at once and reports -xt. A
// missing value differs from an empty one: -n needs an argument, -n= has the invalid value "", and
// -n== has the value "=" because one sign is removed. 9223372036854775808 is one more than int64_t
// can hold.
TEST(FlagSetParse, ReportsTheFirstBadWord) {
  const ErrorCase cases[] = {
      {{"--nosuch"}, "unknown flag: --nosuch"},
      {{"--nosuch=1"}, "unknown flag: --nosuch"},
      {{"x", "--Toggle"}, "unknown flag: --Toggle"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-tx"}, "unknown shorthand flag: 'x' in -x"},
      {{"-xt"}, "unknown shorthand flag: 'x' in -xt"},
      {{"-t5"}, "unknown shorthand flag: '5' in -5"},
      {{"-t="}, R"(invalid argument "" for "-t, --toggle" flag: parsing "": invalid syntax)"},
      {{"-vt="}, R"(invalid argument "" for "-t, --toggle" flag: parsing "": invalid syntax)"},
      {{"-\xc3\xa9"}, "unknown shorthand flag: '\xc3\xa9' in -\xc3\xa9"},
      {{"-\xff"}, "unknown shorthand flag: '\\xff' in -\xff"},
      {{"-'"}, "unknown shorthand flag: '\\'' in -'"},
      {{"--account"}, "flag needs an argument: --account"},
      {{"--unit"}, "flag needs an argument: --unit"},
      {{"-n"}, "flag needs an argument: 'n' in -n"},
      {{"-vn"}, "flag needs an argument: 'n' in -n"},
      {{"---toggle"}, "bad flag syntax: ---toggle"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"---"}, "bad flag syntax: ---"},
      {{"--account", "02820"}, R"(invalid argument "02820" for "--account" flag: parsing "02820": invalid syntax)"},
      {{"--account=9223372036854775808"},
       R"(invalid argument "9223372036854775808" for "--account" flag: parsing "9223372036854775808": value out of range)"},
      {{"--account="}, R"(invalid argument "" for "--account" flag: parsing "": invalid syntax)"},
      {{"-n="}, R"(invalid argument "" for "-n, --number" flag: parsing "": invalid syntax)"},
      {{"-n=="}, R"(invalid argument "=" for "-n, --number" flag: parsing "=": invalid syntax)"},
      {{"-t=yes"}, R"(invalid argument "yes" for "-t, --toggle" flag: parsing "yes": invalid syntax)"},
      {{"--toggle=\t"}, R"(invalid argument "\t" for "-t, --toggle" flag: parsing "\t": invalid syntax)"},
      {{"--nosuch", "--account"}, "unknown flag: --nosuch"},
  };
  for (const ErrorCase& c : cases) {
    Options o;
    const base::Result<Words> r = o.Flags.Parse(c.Args);
    ASSERT_TRUE(r.Error) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.Error->Message, c.Message);
  }
}

// Before the double dash, ---bad would be a syntax error and --nosuch an unknown flag.
TEST(FlagSetParse, WordsAfterDoubleDashAreNeverOptions) {
  Options o;
  const base::Result<Words> r = o.Flags.Parse({"--", "---bad", "--nosuch"});
  ASSERT_FALSE(r.Error);
  EXPECT_EQ(r.Value, (List{"---bad", "--nosuch"}));
}

struct ListCase {
  List Args;
  List Back;
};

// The list is read back through its text form "[a,b]", which loses two
// things: a lone empty value, and a carriage return before a line feed.
TEST(FlagSetGetStringArray, ReadsBackThroughTheTextForm) {
  // A lone empty value has the same text as no values at all, so it is lost; two empty values
  // still have a comma between them and survive. A comma inside a value does not split it: a,b
  // comes back as one element.
  const ListCase cases[] = {
      {{}, {}},
      {{"--unit", ""}, {}},
      {{"--unit="}, {}},
      {{"--unit", "a", "--unit", "b"}, {"a", "b"}},
      {{"--unit", "b", "--unit", "a"}, {"b", "a"}},
      {{"--unit", "a,b"}, {"a,b"}},
      {{"--unit", "a b"}, {"a b"}},
      {{"--unit", "", "--unit", ""}, {"", ""}},
      {{"--unit", "a", "--unit", ""}, {"a", ""}},
      {{"--unit", "", "--unit", "a"}, {"", "a"}},
      {{"--unit", "\"quoted\""}, {"\"quoted\""}},
      {{"--unit", " sales"}, {" sales"}},
      {{"--unit", "a\r\nb"}, {"a\nb"}},
      {{"--unit", "a\rb"}, {"a\rb"}},
      {{"--unit", "a\nb", "--unit", "c"}, {"a\nb", "c"}},
      {{"--unit", "[]"}, {"[]"}},
      {{"--unit=x=y"}, {"x=y"}},
  };
  for (const ListCase& c : cases) {
    Options o;
    ASSERT_FALSE(o.Flags.Parse(c.Args).Error);
    const base::Result<List> r = o.Flags.GetStringArray("unit");
    EXPECT_FALSE(r.Error) << ::testing::PrintToString(c.Args);
    EXPECT_EQ(r.Value, c.Back) << ::testing::PrintToString(c.Args);
  }
}

// A failed getter returns an empty or zero value along with its error. Both options are given real
// values first, so the empty list and the 0 cannot be mistaken for what was stored.
TEST(FlagSetGet, FailsForAnUndeclaredNameOrAnotherKind) {
  Options o;
  ASSERT_FALSE(o.Flags.Parse({"--unit", "a", "--account", "7"}).Error);

  const base::Result<List> missing = o.Flags.GetStringArray("units");
  ASSERT_TRUE(missing.Error);
  EXPECT_EQ(missing.Error->Message, "flag accessed but not defined: units");
  EXPECT_TRUE(missing.Value.empty());

  const base::Result<List> not_list = o.Flags.GetStringArray("account");
  ASSERT_TRUE(not_list.Error);
  EXPECT_EQ(not_list.Error->Message, "trying to get stringArray value of flag of type int");
  EXPECT_TRUE(not_list.Value.empty());

  const base::Result<int64_t> not_int = o.Flags.GetInt("unit");
  ASSERT_TRUE(not_int.Error);
  EXPECT_EQ(not_int.Error->Message, "trying to get int value of flag of type stringArray");
  EXPECT_EQ(not_int.Value, 0);

  const base::Result<int64_t> no_int = o.Flags.GetInt("acount");
  ASSERT_TRUE(no_int.Error);
  EXPECT_EQ(no_int.Error->Message, "flag accessed but not defined: acount");
  EXPECT_EQ(no_int.Value, 0);

  EXPECT_EQ(o.Flags.GetBool("account").Error->Message, "trying to get bool value of flag of type int");
}

// The default's text is fixed when the option is declared, so parsing --account 1 changes the
// value but leaves DefValue at 2820.
TEST(FlagSetDeclare, TakesTheDefaultsTextFormAtDeclaration) {
  Options o;
  EXPECT_EQ(o.Flags.Lookup("unit")->DefValue, "[]");
  EXPECT_EQ(o.Flags.Lookup("account")->DefValue, "2820");
  EXPECT_EQ(o.Flags.Lookup("toggle")->DefValue, "false");
  ASSERT_FALSE(o.Flags.Parse({"--account", "1"}).Error);
  EXPECT_EQ(o.Flags.Lookup("account")->DefValue, "2820");
}

// Each line has one clash only: the first repeats a name without a shorthand, the second pairs a
// new name with the taken shorthand t.
TEST(FlagSetDeclare, RefusesANameOrShorthandTwice) {
  Options o;
  EXPECT_THROW(o.Flags.BoolP("toggle", "", false, ""), std::logic_error);
  EXPECT_THROW(o.Flags.BoolP("other", "t", false, ""), std::logic_error);
}

}  // namespace
}  // namespace cli
