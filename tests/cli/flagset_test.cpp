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
  bool toggle = false;
  FlagSet flags;

  Options() {
    flags.BoolVarP(&toggle, "toggle", "t", false, "Help message for toggle");
    flags.BoolP("verbose", "v", false, "talk");
    flags.Int("account", 2820, "The account number");
    flags.Add("number", "n", NewIntValue(0), "a count");
    flags.StringArray("unit", {""}, "units");
  }
};

struct ParseCase {
  List args;
  List positional;
  bool toggle;
  bool verbose;
  int64_t account;
};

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
    const base::Result<Words> r = o.flags.Parse(c.args);
    ASSERT_FALSE(r.error) << ::testing::PrintToString(c.args) << ": " << r.error->message;
    EXPECT_EQ(r.value, c.positional) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.toggle, c.toggle) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.flags.GetBool("verbose").value, c.verbose) << ::testing::PrintToString(c.args);
    EXPECT_EQ(o.flags.GetInt("account").value, c.account) << ::testing::PrintToString(c.args);
  }
}

TEST(FlagSetParse, MarksOnlyTheOptionsGiven) {
  Options o;
  ASSERT_FALSE(o.flags.Parse({"--account", "2820"}).error);
  EXPECT_TRUE(o.flags.Lookup("account")->Changed);
  EXPECT_FALSE(o.flags.Lookup("toggle")->Changed);
}

struct ErrorCase {
  List args;
  std::string message;
};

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
    const base::Result<Words> r = o.flags.Parse(c.args);
    ASSERT_TRUE(r.error) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.error->message, c.message);
  }
}

TEST(FlagSetParse, WordsAfterDoubleDashAreNeverOptions) {
  Options o;
  const base::Result<Words> r = o.flags.Parse({"--", "---bad", "--nosuch"});
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.value, (List{"---bad", "--nosuch"}));
}

struct ListCase {
  List args;
  List back;
};

// The list is read back through its text form "[a,b]", which loses two
// things: a lone empty value, and a carriage return before a line feed.
TEST(FlagSetGetStringArray, ReadsBackThroughTheTextForm) {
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
    ASSERT_FALSE(o.flags.Parse(c.args).error);
    const base::Result<List> r = o.flags.GetStringArray("unit");
    EXPECT_FALSE(r.error) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.value, c.back) << ::testing::PrintToString(c.args);
  }
}

TEST(FlagSetGet, FailsForAnUndeclaredNameOrAnotherKind) {
  Options o;
  ASSERT_FALSE(o.flags.Parse({"--unit", "a", "--account", "7"}).error);

  const base::Result<List> missing = o.flags.GetStringArray("units");
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->message, "flag accessed but not defined: units");
  EXPECT_TRUE(missing.value.empty());

  const base::Result<List> not_list = o.flags.GetStringArray("account");
  ASSERT_TRUE(not_list.error);
  EXPECT_EQ(not_list.error->message, "trying to get stringArray value of flag of type int");
  EXPECT_TRUE(not_list.value.empty());

  const base::Result<int64_t> not_int = o.flags.GetInt("unit");
  ASSERT_TRUE(not_int.error);
  EXPECT_EQ(not_int.error->message, "trying to get int value of flag of type stringArray");
  EXPECT_EQ(not_int.value, 0);

  const base::Result<int64_t> no_int = o.flags.GetInt("acount");
  ASSERT_TRUE(no_int.error);
  EXPECT_EQ(no_int.error->message, "flag accessed but not defined: acount");
  EXPECT_EQ(no_int.value, 0);

  EXPECT_EQ(o.flags.GetBool("account").error->message, "trying to get bool value of flag of type int");
}

TEST(FlagSetDeclare, TakesTheDefaultsTextFormAtDeclaration) {
  Options o;
  EXPECT_EQ(o.flags.Lookup("unit")->DefValue, "[]");
  EXPECT_EQ(o.flags.Lookup("account")->DefValue, "2820");
  EXPECT_EQ(o.flags.Lookup("toggle")->DefValue, "false");
  ASSERT_FALSE(o.flags.Parse({"--account", "1"}).error);
  EXPECT_EQ(o.flags.Lookup("account")->DefValue, "2820");
}

TEST(FlagSetDeclare, RefusesANameOrShorthandTwice) {
  Options o;
  EXPECT_THROW(o.flags.BoolP("toggle", "", false, ""), std::logic_error);
  EXPECT_THROW(o.flags.BoolP("other", "t", false, ""), std::logic_error);
}

}  // namespace
}  // namespace cli
