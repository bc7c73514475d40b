#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "kept.h"
#include "process/process.h"
#include "process/unit_key.h"

namespace {

struct LowerCase {
  const char* in;
  const char* want;
};

TEST(LowerCase, SimpleMappingAndWindows1252ForBytesThatStartNoCharacter) {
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
      // Windows-1252: Ö (0xD6) and ö (0xF6) meet, ö and å (0xE5) keep apart.
      {"L\xd6N", "l\xf6n"},
      {"l\xf6n", "l\xf6n"},
      {"L\xf6n", "l\xf6n"},
      {"L\xe5n", "l\xe5n"},
      {"LAGER \xd6ST", "lager \xf6st"},
      // The edges of the capital ranges: × (0xD7) and ß (0xDF) have no
      // small form; the small letters, € (0x80) and ÿ (0xFF) stay.
      {"\xc0\xd6\xd7\xd8\xde\xdf", "\xe0\xf6\xd7\xf8\xfe\xdf"},
      {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff"},    // Š Œ Ž Ÿ
      {"\x9a\x9c\x9e\xff\xe0\xfe\x80\x8b\x8d", "\x9a\x9c\x9e\xff\xe0\xfe\x80\x8b\x8d"},
      // Well-formed UTF-8 beside such bytes keeps the Unicode mapping: the
      // first Ö is C3 96, the second the single byte D6.
      {"\xc3\x96ST\xd6", "\xc3\xb6st\xf6"},
      {"\xc3\x8a", "\xc3\xaa"},          // Ê in UTF-8, not Ã and Š
      // Broken UTF-8 is read byte by byte.
      {"\xc3", "\xe3"},                    // truncated at the end
      {"\xc3Ä", "\xe3ä"},                  // truncated before a character
      {"\xe2\x82" "A", "\xe2\x82" "a"},    // truncated 3-byte form, then A
      {"\xc0\xaf" "B", "\xe0\xaf" "b"},    // overlong form
      {"\xed\xa0\x80" "C", "\xed\xa0\x80" "c"},  // surrogate
      {"\xf4\x90\x80\x80" "D", "\xf4\x90\x80\x80" "d"},  // past U+10FFFF
      {"\x80\xbf" "Ö", "\x80\xbf" "ö"},    // stray continuation bytes
      // A lowered byte can join the stray bytes after it into a character:
      // Á‚ and no-break space give U+10A0, a capital kept as formed, and
      // ð with Ž and two more give U+1E900.
      {"\xc1\x82\xa0", "\xe1\x82\xa0"},
      {"\xf0\x8e\xa4\x80", "\xf0\x9e\xa4\x80"},
  };
  for (const LowerCase& c : cases) {
    EXPECT_EQ(process::LowerCase(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

// Lower-casing a key again changes it only where a lowered byte formed a
// new character, and then once: the second pass lowers the character formed.
TEST(LowerCase, SecondPassOnlyWhereACharacterWasFormed) {
  const LowerCase cases[] = {
      {"L\xd6N \xc3\x96ST \x8a", "l\xf6n \xc3\xb6st \x9a"},  // no new character
      {"\xc1\x80\x80", "\xe1\x80\x80"},     // U+1000 has no small form
      {"\xc1\x82\xa0", "\xe2\xb4\x80"},     // U+10A0 becomes U+2D00
      {"\xf0\x8e\xa4\x80", "\xf0\x9e\xa4\xa2"},  // U+1E900 becomes U+1E922
  };
  for (const LowerCase& c : cases) {
    const std::string twice = process::LowerCase(process::LowerCase(c.in));
    EXPECT_EQ(twice, c.want) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(process::LowerCase(twice), twice) << testing::PrintToString(std::string(c.in));
  }
}

TEST(UnitKey, AbsentCountsAsEmpty) {
  EXPECT_EQ(process::UnitKey(std::nullopt), "");
  EXPECT_EQ(process::UnitKey(""), "");
  EXPECT_EQ(process::UnitKey("Lager "), "lager ");  // no trimming
}

types::LedgerAccountRow unitLine(int64_t number, std::optional<std::string> unit) {
  types::LedgerAccountRow r;
  r.Verification = {"A", number};
  r.OrganizationUnit = unit ? types::OptionalText(testing_kept::kept(*unit)) : types::OptionalText();
  r.Kredit = 100 * number;
  return r;
}

TEST(PerOrgUnit, GroupsByKeyInAccountOrder) {
  types::LedgerAccount acc{"Utlägg anställda", 2820, {}};
  acc.Rows = {
      unitLine(1, "Sales"), unitLine(2, "SALES"), unitLine(3, "Lager"), unitLine(4, "sales"),
      unitLine(5, ""),      unitLine(6, std::nullopt), unitLine(7, "Lager "), unitLine(8, "FÖRSÄLJNING"),
      unitLine(9, "försäljning"), unitLine(10, "L\xf6n"), unitLine(11, "L\xe5n"), unitLine(12, "lager"),
      unitLine(13, "L\xd6N"),
  };
  const types::LedgerAccount before = acc;
  const auto got = process::PerOrgUnit(acc);
  EXPECT_EQ(acc, before);

  const std::map<std::string, std::vector<int64_t>> want = {
      {"", {5, 6}},
      {"försäljning", {8, 9}},
      {"l\xe5n", {11}},
      {"l\xf6n", {10, 13}},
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
