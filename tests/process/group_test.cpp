// GroupByUnit: the counting sort by unit index against the plain model of
// grouping, on one thread and in slices on several.
#include "process/group.h"

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/netting_model.h"
#include "process/process.h"

namespace {

using types::LedgerAccount;
using types::LedgerAccountRow;

// A line of verification A<number> in `unit` (absent for nullopt).
void addLine(LedgerAccount& acc, int64_t number, const std::optional<std::string>& unit) {
  LedgerAccountRow r;
  r.Verification = {"A", number};
  r.Debet = number;
  acc.AddRow(r, "line", "", unit ? types::OptionalText(*unit) : types::OptionalText());
}

// The groups as a table of key to verification numbers, in group order.
std::vector<std::pair<std::string, std::vector<int64_t>>> numbersOf(const process::UnitGroups& g) {
  std::vector<std::pair<std::string, std::vector<int64_t>>> out;
  for (std::size_t u = 0; u < g.size(); ++u) {
    auto& [key, numbers] = out.emplace_back(std::string(g.key(u)), std::vector<int64_t>());
    for (const LedgerAccountRow& r : g.rows(u)) numbers.push_back(r.Verification.Number);
  }
  return out;
}

// The model's table in the same form: its map is ordered by key bytes.
std::vector<std::pair<std::string, std::vector<int64_t>>> modelNumbers(const LedgerAccount& acc) {
  std::vector<std::pair<std::string, std::vector<int64_t>>> out;
  for (const auto& [key, unit] : models::PerOrgUnit(acc)) {
    auto& [k, numbers] = out.emplace_back(key, std::vector<int64_t>());
    for (const LedgerAccountRow& r : unit.Rows) numbers.push_back(r.Verification.Number);
  }
  return out;
}

// Every row of the groups is the account's row of its number, unit text
// included.
void expectCopies(const process::UnitGroups& g, const LedgerAccount& acc) {
  ASSERT_EQ(g.Begin.size(), g.size() + 1);
  ASSERT_EQ(g.Begin.back(), acc.Rows.size());
  for (const LedgerAccountRow& r : g.Rows) {
    const LedgerAccountRow& was = acc.Rows[static_cast<std::size_t>(r.Verification.Number - 1)];
    EXPECT_EQ(r, was);
    EXPECT_EQ(acc.Unit(r), acc.Unit(was));
  }
}

// prefix followed by n in decimal.
std::string named(const char* prefix, std::size_t n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

struct Shape {
  const char* Name;
  std::vector<std::optional<std::string>> Units;  // line i+1's unit
};

// Units interleaved, so that a unit's lines are not neighbours in the
// account and a sort that is not stable shows.
const Shape kShapes[] = {
    {"interleaved", {"Sales", "Lager", "Sales", "Lager", "Sales", "IT", "Lager", "IT", "Sales"}},
    {"lowerCaseAlike", {"Sales", "SALES", "sales", "SaLeS", "FÖRSÄLJNING", "försäljning", "L\xf6n", "L\xe5n"}},
    {"absentAndEmpty", {std::nullopt, "", "x", std::nullopt, "", "X"}},
    {"spacesKept", {"Lager", "Lager ", " Lager", "lager"}},
    // Keys that agree in their first eight bytes or are shorter; NUL and
    // bytes from 0x80 up, which sort after ASCII.
    {"sharedPrefixes",
     {"Avdelning 10", "AVDELNING 9", "avdelning", "Avdelnin", "Avdelning 10 Syd", "avdelning 10", "Avdelning\x80",
      std::string("a\0", 2), "a", std::string("a\0b", 3), "\xff", "\x80x", "A", "Avdelnin\xc3\x85"}},
    {"oneUnit", {"Ekonomi", "Ekonomi", "Ekonomi"}},
    {"oneLine", {"Ekonomi"}},
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.Name; }

class GroupShapes : public testing::TestWithParam<Shape> {};

TEST_P(GroupShapes, GroupsAsTheModelOnAnyThreads) {
  LedgerAccount acc{"Utlägg", 2820, {}, {}};
  int64_t number = 0;
  for (const auto& unit : GetParam().Units) addLine(acc, ++number, unit);
  const auto want = modelNumbers(acc);
  for (const unsigned threads : {1u, 2u, 3u, 7u}) {
    for (const std::size_t minSlice : {std::size_t{1}, std::size_t{2}, std::size_t{1} << 16}) {
      const process::UnitGroups got = process::GroupByUnit(acc, {threads, minSlice});
      EXPECT_EQ(numbersOf(got), want) << threads << " threads, slices of " << minSlice;
      expectCopies(got, acc);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GroupShapes, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.Name); });

TEST(GroupByUnit, KeysOfTheExamples) {
  LedgerAccount acc{"Utlägg", 2820, {}, {}};
  int64_t number = 0;
  for (const char* unit : {"Sales", "SALES", "", "Lager ", "L\xf6n", "L\xe5n", "ÅRE"}) addLine(acc, ++number, unit);
  addLine(acc, ++number, std::nullopt);
  const auto got = numbersOf(process::GroupByUnit(acc));
  const std::vector<std::pair<std::string, std::vector<int64_t>>> want = {
      {"", {3, 8}}, {"lager ", {4}}, {"l\xe5n", {6}}, {"l\xf6n", {5}}, {"sales", {1, 2}}, {"åre", {7}}};
  EXPECT_EQ(got, want);
}

TEST(GroupByUnit, AccountWithoutLines) {
  const process::UnitGroups got = process::GroupByUnit(LedgerAccount{"Utlägg", 2820, {}, {}}, {4, 1});
  EXPECT_EQ(got.size(), 0u);
  EXPECT_TRUE(got.Rows.empty());
}

// Rows put into the account directly, without texts: all of them absent.
TEST(GroupByUnit, RowsWithoutTexts) {
  LedgerAccount acc{"Utlägg", 2820, {}, {}};
  for (int64_t n = 1; n <= 5; ++n) acc.Rows.push_back(LedgerAccountRow{{"A", n}, {}, LedgerAccountRow::kNoUnit});
  const auto got = numbersOf(process::GroupByUnit(acc, {3, 1}));
  const std::vector<std::pair<std::string, std::vector<int64_t>>> want = {{"", {1, 2, 3, 4, 5}}};
  EXPECT_EQ(got, want);
}

// Many units, few lines each, in random order: the slices must hand every
// line to its unit after those of earlier slices, however many units a
// slice counts. Texts that lower-case alike and absent units are mixed in;
// the texts of one run share a beginning, short or longer than several
// steps of the key sort.
TEST(GroupByUnit, ManyUnitsAsTheModelOnAnyThreads) {
  std::mt19937_64 rng(7);
  const std::pair<const char*, const char*> prefixes[] = {{"Unit", "UNIT"},
                                                          {"Avdelning Norra 12-", "AVDELNING NORRA 12-"}};
  for (const auto& [prefix, upper] : prefixes) {
    for (const std::size_t units : {std::size_t{3}, std::size_t{200}, std::size_t{5000}}) {
      LedgerAccount acc{"Utlägg", 2820, {}, {}};
      const std::size_t lines = units * 3;
      for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t u = rng() % units;
        std::optional<std::string> text = named(prefix, u);
        if (u % 7 == 1) text = named(upper, u);  // the key of unit<u>
        if (u % 11 == 0) text = rng() % 2 == 0 ? std::optional<std::string>() : std::optional<std::string>("");
        addLine(acc, static_cast<int64_t>(i + 1), text);
      }
      const auto want = modelNumbers(acc);
      for (const unsigned threads : {1u, 2u, 7u, 16u}) {
        for (const std::size_t minSlice : {std::size_t{1}, std::size_t{100}}) {
          const process::UnitGroups got = process::GroupByUnit(acc, {threads, minSlice});
          ASSERT_EQ(numbersOf(got), want)
              << prefix << ", " << units << " units, " << threads << " threads, slices of " << minSlice;
          expectCopies(got, acc);
        }
      }
    }
  }
}

// A unit's account shares the texts of the whole account, which has more
// unit texts than the unit has lines: grouping it again gives the unit.
TEST(GroupByUnit, AccountSharingMoreTextsThanLines) {
  LedgerAccount acc{"Utlägg", 2820, {}, {}};
  for (int64_t n = 1; n <= 50; ++n) addLine(acc, n, named("U", static_cast<std::size_t>(n % 25)));
  addLine(acc, 51, std::nullopt);
  const auto units = process::PerOrgUnit(acc);
  for (const auto& [key, unit] : units) {
    const auto again = process::PerOrgUnit(unit);
    ASSERT_EQ(again.size(), 1u) << key;
    EXPECT_EQ(again.begin()->first, key);
    EXPECT_EQ(again.begin()->second, unit);
    EXPECT_EQ(numbersOf(process::GroupByUnit(unit, {3, 1})), modelNumbers(unit)) << key;
  }
}

}  // namespace
