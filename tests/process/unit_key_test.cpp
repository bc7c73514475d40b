#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "process/process.h"
#include "process/unit_key.h"

namespace {

struct LowerCase {
  const char* in;
  const char* want;
};

TEST(LowerCase, SimpleMappingKeepingBytesThatStartNoCharacter) {
  const LowerCase cases[] = {
      {"", ""},
      {"sales-2 lager", "sales-2 lager"},  // ASCII without capitals: unchanged
      {"SALES", "sales"},
      {"Sales Q1 [X]", "sales q1 [x]"},    // only A-Z change in ASCII
      {"FÖRSÄLJNING", "försäljning"},
      {"ÅRE", "åre"},
      {"Σ", "σ"},
      {"ΟΔΟΣ", "οδοσ"},                    // no final-sigma rule at a word end
      {"ΟΔΟΣ ΚΑΙ", "οδοσ και"},
      {"İ", "i"},                          // simple mapping, no language rule
      {"İSTANBUL", "istanbul"},
      {"ÉÈ ÇA ÆØ", "éè ça æø"},
      {"Ünïcödé", "ünïcödé"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},    // a well-formed U+FFFD stays
      // Single-byte code page: ö (0xF6) and å (0xE5) are kept as bytes.
      {"L\xf6n", "l\xf6n"},
      {"L\xe5n", "l\xe5n"},
      {"LAGER \xd6ST", "lager \xd6st"},    // capitals still lower-cased
      {"\xc3", "\xc3"},                    // truncated at the end
      {"\xc3Ä", "\xc3ä"},                  // truncated before a character
      {"\xe2\x82" "A", "\xe2\x82" "a"},    // truncated 3-byte form, then A
      {"\xc0\xaf" "B", "\xc0\xaf" "b"},    // overlong form
      {"\xed\xa0\x80" "C", "\xed\xa0\x80" "c"},  // surrogate
      {"\xf4\x90\x80\x80" "D", "\xf4\x90\x80\x80" "d"},  // past U+10FFFF
      {"\x80\xbf" "Ö", "\x80\xbf" "ö"},    // stray continuation bytes
  };
  for (const LowerCase& c : cases) {
    EXPECT_EQ(process::LowerCase(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

TEST(UnitKey, AbsentCountsAsEmpty) {
  EXPECT_EQ(process::UnitKey(std::nullopt), "");
  EXPECT_EQ(process::UnitKey(std::string()), "");
  EXPECT_EQ(process::UnitKey(std::string("Lager ")), "lager ");  // no trimming
}

types::LedgerAccountRow unitLine(int64_t number, std::optional<std::string> unit) {
  types::LedgerAccountRow r;
  r.Verification = {"A", number};
  r.OrganizationUnit = std::move(unit);
  r.Kredit = 100 * number;
  return r;
}

TEST(PerOrgUnit, GroupsByKeyInAccountOrder) {
  types::LedgerAccount acc{"Utlägg anställda", 2820, {}};
  acc.Rows = {
      unitLine(1, "Sales"), unitLine(2, "SALES"), unitLine(3, "Lager"), unitLine(4, "sales"),
      unitLine(5, ""),      unitLine(6, std::nullopt), unitLine(7, "Lager "), unitLine(8, "FÖRSÄLJNING"),
      unitLine(9, "försäljning"), unitLine(10, "L\xf6n"), unitLine(11, "L\xe5n"), unitLine(12, "lager"),
  };
  const types::LedgerAccount before = acc;
  const auto got = process::PerOrgUnit(acc);
  EXPECT_EQ(acc, before);

  const std::map<std::string, std::vector<int64_t>> want = {
      {"", {5, 6}},
      {"försäljning", {8, 9}},
      {"l\xe5n", {11}},
      {"l\xf6n", {10}},
      {"lager", {3, 12}},
      {"lager ", {7}},
      {"sales", {1, 2, 4}},
  };
  std::map<std::string, std::vector<int64_t>> numbers;
  for (const auto& [key, unit] : got) {
    EXPECT_EQ(unit.Name, "Utlägg anställda");
    EXPECT_EQ(unit.AccountNumber, 2820);
    for (const auto& row : unit.Rows) {
      numbers[key].push_back(row.Verification.Number);
      // The line is a copy with every field as written, the unit text too.
      EXPECT_EQ(row, acc.Rows[static_cast<std::size_t>(row.Verification.Number - 1)]);
    }
  }
  EXPECT_EQ(numbers, want);
}

TEST(PerOrgUnit, AccountWithoutLinesGivesEmptyTable) {
  EXPECT_TRUE(process::PerOrgUnit(types::LedgerAccount{"Utlägg", 2820, {}}).empty());
}

}  // namespace
