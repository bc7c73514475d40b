#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "types/types.h"

namespace {

struct Case {
  const char* Series;
  int64_t Number;
  const char* Want;
};

TEST(VerificationString, SeriesThenDecimalNumber) {
  const Case cases[] = {
      {"A", 12, "A12"},
      {"b", 3, "b3"},
      {"a", 12, "a12"},
      {"A", 7, "A7"},  // a reference written A007 is read as number 7
      {"", 0, "0"},
      {"A", -5, "A-5"},
      {"Z", std::numeric_limits<int64_t>::max(), "Z9223372036854775807"},
      {"Z", std::numeric_limits<int64_t>::min(), "Z-9223372036854775808"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ((types::Verification{c.Series, c.Number}.String()), c.Want);
  }
}

TEST(LedgerAccountRow, AbsentUnitDiffersFromEmpty) {
  types::LedgerAccount acc;
  acc.AddRow({}, "", "", std::nullopt);
  acc.AddRow({}, "", "", "");
  EXPECT_FALSE(acc.Unit(acc.Rows[0]).has_value());
  ASSERT_TRUE(acc.Unit(acc.Rows[1]).has_value());
  EXPECT_EQ(*acc.Unit(acc.Rows[1]), "");
  EXPECT_FALSE(acc.Rows[0] == acc.Rows[1]);
  EXPECT_TRUE(acc.Rows[0].LinkedInvoices().empty());
}

// A row's texts come back as they were added, whichever of them are empty,
// a text of any bytes (NUL, a whole block's worth) included, and on both
// sides of the sizes that a record's short header holds; units are held
// once per text.
TEST(LedgerAccount, RowsKeepTheirTexts) {
  const std::string big(std::size_t{1} << 20, '\0');
  const std::vector<types::Verification> links = {{"A", 1}, {"b", -2}, {"", 0}};
  const std::string shortEdge(UINT16_MAX - 1, 'p');
  const std::string pastShort(UINT16_MAX, 'p');
  const std::vector<types::Verification> linksEdge(UINT16_MAX - 1, types::Verification{"A", 7});
  const std::vector<types::Verification> linksPast(UINT16_MAX, types::Verification{"B", 8});
  struct Case {
    std::string_view Description, Project;
    types::OptionalText Unit;
    std::vector<types::Verification> Links;
  } cases[] = {
      {"", "", std::nullopt, {}},
      {"Resa A1", "", "Lager", {links[0]}},
      {"", "P7", "", {}},
      {"", "", "Lager", links},
      {big, "P", "lager", links},
      {"x", big, std::nullopt, {}},
      {std::string_view("a\0b", 3), "", "Lager", {}},
      {"d", shortEdge, "Lager", linksEdge},
      {"d", pastShort, "Lager", {}},
      {"", "P", std::nullopt, linksPast},
      {big, pastShort, "Lager", linksPast},
  };
  types::LedgerAccount acc;
  for (const Case& c : cases) acc.AddRow({}, c.Description, c.Project, c.Unit, c.Links);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const types::LedgerAccountRow& r = acc.Rows[i];
    EXPECT_EQ(r.Description(), cases[i].Description);
    EXPECT_EQ(r.Project(), cases[i].Project);
    EXPECT_EQ(acc.Unit(r), cases[i].Unit);
    EXPECT_TRUE(std::ranges::equal(r.LinkedVerifications(), cases[i].Links));
  }
  EXPECT_EQ(acc.Texts->UnitCount(), 3u);  // "Lager", "", "lager"
  EXPECT_EQ(acc.Rows[1].OrganizationUnit, acc.Rows[3].OrganizationUnit);
}

// Records of every length lie end to end, so a record's references may
// follow texts of any size: they still start aligned and every record
// reads back, whatever the store was told to expect (a hint that is too
// small, nothing, or a record larger than a block).
TEST(AccountTexts, RecordsOfAnySizeReadBackUnderAnyExpectation) {
  const std::string large(std::size_t{40} << 10, 'L');
  for (const std::size_t expect : {SIZE_MAX, std::size_t{0}, std::size_t{100}, std::size_t{5000}}) {
    SCOPED_TRACE(expect);
    types::AccountTexts texts;
    texts.Expect(expect);
    struct Added {
      const std::byte* Record;
      std::string Description, Project;
      std::vector<types::Verification> Links;
    };
    std::vector<Added> added;
    for (std::size_t i = 0; i < 600; ++i) {
      Added a;
      a.Description = i % 97 == 0 ? large : std::string(i % 23, static_cast<char>('a' + i % 26));
      a.Project = std::string(i % 5, 'p');
      for (std::size_t k = 0; k < i % 4; ++k) a.Links.push_back({"A", static_cast<int64_t>(i * 10 + k)});
      a.Record = texts.Add(a.Description, a.Project, a.Links);
      if (i % 50 == 0) texts.Unit("Unit " + std::string(i % 7, 'u'));
      added.push_back(std::move(a));
    }
    for (const Added& a : added) {
      types::LedgerAccountRow row;
      row.Texts = a.Record;
      ASSERT_EQ(row.Description(), a.Description);
      ASSERT_EQ(row.Project(), a.Project);
      const auto links = row.LinkedVerifications();
      ASSERT_TRUE(std::ranges::equal(links, a.Links));
      if (!links.empty()) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(links.data()) % alignof(types::Verification), 0u);
      }
    }
  }
}

// A copy of an account holds its texts: it outlives the original, which may
// go on growing.
TEST(LedgerAccount, CopyOutlivesTheOriginal) {
  auto original = std::make_unique<types::LedgerAccount>();
  original->Name = "Utlägg";
  original->AddRow({}, "Resa A1", "P", "Lager", std::vector<types::Verification>{{"A", 1}});
  const types::LedgerAccount copy = *original;
  original->AddRow({}, "more", "", "Ekonomi");
  original.reset();
  ASSERT_EQ(copy.Rows.size(), 1u);
  EXPECT_EQ(copy.Name, "Utlägg");
  EXPECT_EQ(copy.Rows[0].Description(), "Resa A1");
  EXPECT_EQ(*copy.Unit(copy.Rows[0]), "Lager");
  EXPECT_EQ(copy.Rows[0].LinkedVerifications()[0], (types::Verification{"A", 1}));
}

// An account's rows are its own: a copy keeps them when the original grows
// (into a larger array, past a large one's first mapping) or is cut, and
// rows made room for without values take theirs from the caller alone.
TEST(LedgerAccountRows, CopiesAreDeepAndGrowthKeepsRows) {
  const auto row = [](int64_t n) {
    types::LedgerAccountRow r;
    r.Verification = {"A", n};
    r.Debet = n * 100;
    return r;
  };
  types::LedgerAccountRows rows = {row(1), row(2)};
  const types::LedgerAccountRows copy = rows;
  // Far past a first block, so that a large array grows in place of a small one.
  constexpr std::size_t kMany = std::size_t{1} << 17;
  rows.reserve(kMany);
  for (std::size_t i = 2; i < kMany; ++i) rows.push_back(row(static_cast<int64_t>(i + 1)));
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[1], row(2));
  for (std::size_t i = 0; i < kMany; i += 4099) ASSERT_EQ(rows[i], row(static_cast<int64_t>(i + 1)));
  EXPECT_EQ(rows.back(), row(static_cast<int64_t>(kMany)));

  // Room made without values, written by the caller, then cut back.
  rows.ResizeForOverwrite(kMany + 3);
  for (std::size_t i = kMany; i < kMany + 3; ++i) rows[i] = row(-1);
  rows.resize(3);
  rows.shrink_to_fit();
  EXPECT_EQ(rows.capacity(), 3u);
  EXPECT_EQ(rows, (types::LedgerAccountRows{row(1), row(2), row(3)}));
  // Grown by resize, the new rows are default rows.
  rows.resize(5);
  EXPECT_EQ(rows[4], types::LedgerAccountRow{});
  EXPECT_FALSE(rows == copy);

  types::LedgerAccountRows appended = copy;
  appended.append(rows.begin() + 2, rows.begin() + 3);
  EXPECT_EQ(appended, (types::LedgerAccountRows{row(1), row(2), row(3)}));
  types::LedgerAccountRows().swap(appended);
  EXPECT_TRUE(appended.empty());
}

// Rows of the array itself added to it, where there is no room left, so
// that the array moves while they are copied, as a std::vector allows.
TEST(LedgerAccountRows, AddsItsOwnRowsWhileGrowing) {
  types::LedgerAccountRows rows;
  types::LedgerAccountRow first;
  first.Verification = {"A", 1};
  rows.push_back(first);
  for (int64_t n = 2; rows.size() < 4096; ++n) {
    if (rows.size() == rows.capacity()) {
      rows.push_back(rows[0]);
      ASSERT_EQ(rows.back(), first);
    } else {
      types::LedgerAccountRow r;
      r.Verification = {"A", n};
      rows.push_back(r);
    }
  }
  rows.shrink_to_fit();
  const types::LedgerAccountRows before = rows;
  rows.append(rows.begin(), rows.end());
  ASSERT_EQ(rows.size(), 2 * before.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], before[i % before.size()]) << i;
}

// Texts joined from another store keep their bytes, and its units are
// numbered here: one already known keeps its number, a new one gets the next.
TEST(AccountTexts, AdoptRenumbersUnits) {
  types::AccountTexts here;
  EXPECT_EQ(here.Unit("Lager"), 0u);
  types::AccountTexts other;
  const std::byte* record = other.Add("Resa", "", {});
  EXPECT_EQ(other.Unit("Ekonomi"), 0u);
  EXPECT_EQ(other.Unit("Lager"), 1u);
  const std::vector<uint32_t> map = here.Adopt(std::move(other));
  EXPECT_EQ(map, (std::vector<uint32_t>{1, 0}));
  EXPECT_EQ(here.UnitText(1), "Ekonomi");
  types::LedgerAccountRow r;
  r.Texts = record;
  EXPECT_EQ(r.Description(), "Resa");
}

// Many units joined from stores that are then gone: the texts stay
// readable here, each known text keeps its number, each new one gets the
// next, and a text looked up again afterwards finds its number.
TEST(AccountTexts, AdoptManyUnitsOutlivingTheirStore) {
  types::AccountTexts here;
  std::vector<std::string> want;  // by number here
  const auto text_of = [](std::size_t n) { return n == 1500 ? std::string() : "Unit " + std::to_string(n); };
  for (std::size_t n = 0; n < 3000; n += 2) {
    ASSERT_EQ(here.Unit(text_of(n)), want.size());
    want.push_back(text_of(n));
  }
  for (const std::size_t first : {std::size_t{1000}, std::size_t{4000}}) {
    std::vector<uint32_t> got;
    std::vector<uint32_t> expected;
    {
      types::AccountTexts other;
      for (std::size_t n = first; n < first + 3000; ++n) {
        const std::string text = text_of(n);
        EXPECT_EQ(other.Unit(text), n - first);
        const auto known = std::find(want.begin(), want.end(), text);
        expected.push_back(static_cast<uint32_t>(known - want.begin()));
        if (known == want.end()) want.push_back(text);
      }
      got = here.Adopt(std::move(other));
    }
    EXPECT_EQ(got, expected);
  }
  ASSERT_EQ(here.UnitCount(), want.size());
  for (std::size_t u = 0; u < want.size(); ++u) {
    EXPECT_EQ(here.UnitText(static_cast<uint32_t>(u)), want[u]);
    EXPECT_EQ(here.Unit(want[u]), u);
  }
}

}  // namespace
