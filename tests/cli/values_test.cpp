#include "cli/values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace cli {
namespace {

struct IntCase {
  std::string In;
  int64_t Want;
};

TEST(ParseInt64, AcceptsEveryPrefixSignAndSeparator) {
  const IntCase cases[] = {
      {"2820", 2820},
      {"+2820", 2820},
      {"-2820", -2820},
      {"2_820", 2820},
      {"0xB04", 2820},
      {"0XB04", 2820},
      {"0xb04", 2820},
      {"0o5404", 2820},
      {"0O5404", 2820},
      {"05404", 2820},
      {"0b101100000100", 2820},
      {"0B101100000100", 2820},
      {"0x_B04", 2820},  // underscore between prefix and digit
      {"0_5404", 2820},  // leading-zero octal takes underscores too
      {"0", 0},
      {"-0", 0},
      {"00", 0},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"0x7fffffffffffffff", std::numeric_limits<int64_t>::max()},
      {"-0x8000000000000000", std::numeric_limits<int64_t>::min()},
  };
  for (const IntCase& c : cases) {
    const base::Result<int64_t> r = ParseInt64(c.In);
    EXPECT_FALSE(r.Error) << c.In << ": " << r.Error->Message;
    EXPECT_EQ(r.Value, c.Want) << c.In;
  }
}

struct BadCase {
  std::string In;
  std::string Reason;
};

TEST(ParseInt64, RejectsBadSyntaxAndOutOfRangeWithTheValueQuoted) {
  const BadCase cases[] = {
      {"02820", R"(parsing "02820": invalid syntax)"},  // 8 is no octal digit
      {"_2820", R"(parsing "_2820": invalid syntax)"},
      {"2820_", R"(parsing "2820_": invalid syntax)"},
      {"28__20", R"(parsing "28__20": invalid syntax)"},
      {"0x_", R"(parsing "0x_": invalid syntax)"},
      {"0x", R"(parsing "0x": invalid syntax)"},
      {"0b2", R"(parsing "0b2": invalid syntax)"},
      {"0xG", R"(parsing "0xG": invalid syntax)"},
      {"", R"(parsing "": invalid syntax)"},
      {"+", R"(parsing "+": invalid syntax)"},
      {"-", R"(parsing "-": invalid syntax)"},
      {"+-1", R"(parsing "+-1": invalid syntax)"},
      {" 1", R"(parsing " 1": invalid syntax)"},
      {"1 ", R"(parsing "1 ": invalid syntax)"},
      {"12a", R"(parsing "12a": invalid syntax)"},
      {"1e3", R"(parsing "1e3": invalid syntax)"},
      {"abc", R"(parsing "abc": invalid syntax)"},
      {"-_1", R"(parsing "-_1": invalid syntax)"},
      {"\n", R"(parsing "\n": invalid syntax)"},
      {"9223372036854775808", R"(parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", R"(parsing "-9223372036854775809": value out of range)"},
      {"0x8000000000000000", R"(parsing "0x8000000000000000": value out of range)"},
      {"18446744073709551616", R"(parsing "18446744073709551616": value out of range)"},
      {"99999999999999999999x", R"(parsing "99999999999999999999x": value out of range)"},
  };
  for (const BadCase& c : cases) {
    const base::Result<int64_t> r = ParseInt64(c.In);
    ASSERT_TRUE(r.Error) << c.In;
    EXPECT_EQ(r.Error->Message, c.Reason);
    EXPECT_EQ(r.Value, 0) << c.In;
  }
}

TEST(ParseBool, ReadsExactlyTheTwelveWords) {
  for (const char* w : {"1", "t", "T", "TRUE", "true", "True"}) {
    const base::Result<bool> r = ParseBool(w);
    EXPECT_FALSE(r.Error) << w;
    EXPECT_TRUE(r.Value) << w;
  }
  for (const char* w : {"0", "f", "F", "FALSE", "false", "False"}) {
    const base::Result<bool> r = ParseBool(w);
    EXPECT_FALSE(r.Error) << w;
    EXPECT_FALSE(r.Value) << w;
  }
  for (const char* w : {"", "yes", "no", "tRUE", "on", "2", " true", "truee"}) {
    const base::Result<bool> r = ParseBool(w);
    ASSERT_TRUE(r.Error) << w;
    EXPECT_EQ(r.Error->Message, "parsing \"" + std::string(w) + "\": invalid syntax");
  }
}

}  // namespace
}  // namespace cli
