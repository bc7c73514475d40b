// Differential tests: ValidateOutlays and PerOrgUnit against the plain
// model in netting_model.h, over seeded random accounts built to hit the
// cases where a fast implementation can go wrong (repeated verifications,
// self references, keys that two verifications share, saturating amounts,
// unit texts with invalid UTF-8).
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "models/netting_model.h"
#include "process/process.h"
#include "process/unit_key.h"
#include "text/case.h"
#include "text/quote.h"

namespace {

using models::kMax;
using models::kMin;

// One line of a test account; the other fields follow from its position.
struct Line {
  std::string Series;
  int64_t Number;
  int64_t Debet;
  int64_t Kredit;
  std::vector<types::Verification> Names;  // LinkedVerifications
  std::optional<std::string> Unit;
};

// Every line gets its own date, description and project, so a result that
// carries the wrong line's fields shows.
types::LedgerAccount build(const std::vector<Line>& lines) {
  types::LedgerAccount acc{"Utlägg", 2820, {}, {}};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    types::LedgerAccountRow r;
    r.Verification = {l.Series, l.Number};
    r.Date = {2026, static_cast<int>(i % 12) + 1, static_cast<int>(i % 28) + 1};
    r.Debet = l.Debet;
    r.Kredit = l.Kredit;
    acc.AddRow(r, std::string("line ").append(std::to_string(i)), std::string("P").append(std::to_string(i)),
               l.Unit ? types::OptionalText(*l.Unit) : types::OptionalText(), l.Names);
  }
  return acc;
}

std::string show(int64_t v) {
  if (v == kMax) return "kMax";
  if (v == kMin) return "kMin";
  std::ostringstream os;
  if (v > kMax - 1000) {
    os << "kMax - " << kMax - v;
  } else if (v < kMin + 1000) {
    os << "kMin + " << v - kMin;
  } else {
    os << v;
  }
  return os.str();
}

std::string show(const types::Verification& v) {
  std::ostringstream os;
  os << "{" << text::Quote(v.Series) << ", " << show(v.Number) << "}";
  return os.str();
}

std::string show(const std::vector<types::Verification>& vs) {
  std::ostringstream os;
  os << "{";
  for (std::size_t i = 0; i < vs.size(); ++i) os << (i ? ", " : "") << show(vs[i]);
  os << "}";
  return os.str();
}

// The lines in the form of a Line table, ready to become a fixed case.
std::string show(const std::vector<Line>& lines) {
  std::ostringstream os;
  for (const Line& l : lines) {
    os << "    {" << text::Quote(l.Series) << ", " << show(l.Number) << ", " << show(l.Debet) << ", " << show(l.Kredit)
       << ", " << show(l.Names) << ", " << (l.Unit ? text::Quote(*l.Unit) : std::string("std::nullopt")) << "},\n";
  }
  return os.str();
}

std::string show(const process::Validation& v) {
  std::ostringstream os;
  os << "  ok=" << v.Ok << "\n";
  for (const process::FaultyOutlay& f : v.Faults) {
    os << "  " << show(f.Row.Verification) << " debet=" << show(f.Row.Debet) << " kredit=" << show(f.Row.Kredit)
       << " fields of " << text::Quote(f.Row.Description()) << " by " << show(f.ContributingVerifications.ToVector())
       << "\n";
  }
  return os.str();
}

// Generates small accounts whose lines often share verifications and name
// each other. Every choice comes from one seeded engine, so a seed
// reproduces its account on every platform.
class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  std::vector<Line> account() {
    std::vector<std::string> series = {"A"};
    if (chance(70)) series.push_back("B");
    if (chance(50)) series.push_back("a");
    if (chance(10)) series.push_back("AB");
    if (chance(10)) series.push_back("");
    const bool sharedKeys = chance(15);
    if (sharedKeys) series.push_back("A1");       // A1 with 2 and A with 12 share A12
    if (chance(5)) series.push_back("1");         // 1 with 2 and "" with 12 share 12
    if (chance(5)) series.push_back("-");         // - with 5 and "" with -5 share -5
    if (chance(5)) series.push_back("\xc3\x85");  // bytes above 0x7f sort after ASCII
    if (chance(5)) series.push_back("\xc5");
    const int64_t top = sharedKeys ? 15 : std::vector<int64_t>{3, 6, 15}[below(3)];
    // How the numbers lie: close together (their range is ranked), far
    // apart (the keys are sorted and searched), or growing through the
    // account as an export's do, by one, by up to 40 (a ranked range with
    // gaps, as a unit's numbers are among its account's), or far apart,
    // now and then one out of turn.
    const uint64_t layout = below(4);
    constexpr uint64_t kClose = 0;
    constexpr uint64_t kFar = 1;
    const int64_t step = chance(50) ? 1 : chance(50) ? 40 : int64_t{1} << 24;

    // Most faults show in a handful of lines; longer accounts come less
    // often, which keeps many seeds quick.
    std::vector<Line> lines(1 + below(layout > kFar ? 300 : chance(75) ? 12 : 40));
    std::vector<int64_t> last(series.size(), 0);
    for (Line& l : lines) {
      const std::size_t s = below(series.size());
      l.Series = series[s];
      if (layout == kClose) {
        l.Number = number(top);
      } else if (layout == kFar) {
        l.Number = number(top);
        if (l.Number >= 0 && l.Number <= top) l.Number *= int64_t{1} << 24;
      } else {
        // A verification's lines often come together.
        if (!chance(20)) last[s] += 1 + static_cast<int64_t>(below(static_cast<uint64_t>(step)));
        l.Number = last[s];
      }
      const uint64_t sides = below(10);
      if (sides < 4) {
        l.Debet = amount();
        l.Kredit = 0;
      } else if (sides < 8) {
        l.Debet = 0;
        l.Kredit = amount();
      } else if (sides < 9) {
        l.Debet = amount();
        l.Kredit = amount();
      } else {
        l.Debet = 0;
        l.Kredit = 0;
      }
      l.Unit = unit();
    }
    if (layout > kFar && chance(30)) {
      const std::size_t a = below(lines.size());
      const std::size_t b = below(lines.size());
      std::swap(lines[a].Number, lines[b].Number);
    }
    // References: to other lines, to the line itself, to keys without a
    // line; sometimes the same one twice.
    for (Line& l : lines) {
      if (chance(35)) continue;
      const uint64_t n = 1 + below(3);
      for (uint64_t k = 0; k < n; ++k) {
        const uint64_t kind = below(100);
        if (kind < 55) {
          const Line& other = lines[below(lines.size())];
          l.Names.push_back({other.Series, other.Number});
        } else if (kind < 70) {
          l.Names.push_back({l.Series, l.Number});
        } else if (kind < 80 && !l.Names.empty()) {
          l.Names.push_back(l.Names.back());
        } else {
          const std::vector<std::string> far = {"A", "B", "a", "t", "A1", ""};
          const std::string& farSeries = far[below(far.size())];
          int64_t n = number(top + 4);
          if (layout != kClose && chance(50) && n >= 0 && n <= top + 4) n *= step;
          l.Names.push_back({farSeries, n});
        }
      }
    }
    return lines;
  }

  std::optional<std::string> unit() {
    // Ⱥ (U+023A) lower-cases to three bytes, the Kelvin sign K to one.
    static const std::vector<std::string> named = {"",
                                                   "Lager",
                                                   "LAGER",
                                                   "lager",
                                                   "lager ",
                                                   "F\xc3\x96RS\xc3\x84LJNING",
                                                   "f\xc3\xb6rs\xc3\xa4ljning",
                                                   "\xce\xa3",
                                                   "\xc4\xb0",
                                                   "\xc8\xba",
                                                   "\xe2\x84\xaa",
                                                   "L\xf6n",
                                                   "L\xe5n",
                                                   "L\xef\xbf\xbdn",
                                                   "LÅN\xff"};
    // Bytes that form well-formed characters, overlong forms, surrogates,
    // stray continuation bytes and truncated sequences when strung together.
    static const std::vector<std::string> pieces = {
        "A",    "a",    "\xc3", "\x96", "\xb6", "\xed", "\xa0", "\x80", "\xf0", "\x9f", "\xc0", "\xaf", "\xf4",
        "\x90", "\xe2", "\x82", "\xac", "\xce", "\xa3", "Z",    " ",    "\xff", "\xc4", "\xb0", "\xe0"};
    const uint64_t kind = below(100);
    if (kind < 20) return std::nullopt;
    if (kind < 75) return named[below(named.size())];
    std::string s;
    for (uint64_t n = below(6); n > 0; --n) s += pieces[below(pieces.size())];
    return s;
  }

 private:
  uint64_t below(uint64_t n) { return rng_() % n; }
  bool chance(uint64_t percent) { return below(100) < percent; }

  int64_t number(int64_t top) {
    const uint64_t kind = below(100);
    if (kind < 3) return -static_cast<int64_t>(below(6));
    if (kind < 4) return std::vector<int64_t>{kMax, kMin, kMax - 1}[below(3)];
    return static_cast<int64_t>(below(static_cast<uint64_t>(top) + 1));
  }

  int64_t amount() {
    if (chance(8)) return std::vector<int64_t>{-50, -100, -300, 1, kMax, kMax - 50, kMin, kMin + 50}[below(8)];
    return std::vector<int64_t>{0, 50, 100, 150, 300}[below(5)];
  }

  std::mt19937_64 rng_;
};

// Enough accounts to reach the rare combinations many times over, while
// staying quick in a sanitizer build. TALLYFOX_MODEL_SEEDS asks for more,
// for a long run by hand.
uint64_t seeds() {
  const char* env = std::getenv("TALLYFOX_MODEL_SEEDS");
  if (env != nullptr && *env != '\0') return std::strtoull(env, nullptr, 10);
  return 1500;
}

TEST(NettingModelTest, RandomAccountsNetAsTheModel) {
  const uint64_t n = seeds();
  // Every account netted once more into one result that all of them
  // share, as the report's threads net unit after unit: what an account
  // leaves there must not reach the next.
  process::Validation reused;
  for (uint64_t seed = 1; seed <= n; ++seed) {
    const std::vector<Line> lines = Generator(seed).account();
    const types::LedgerAccount acc = build(lines);
    // A snapshot, to see that validation changed nothing it was given.
    const types::LedgerAccount before = acc;  // NOLINT(performance-unnecessary-copy-initialization)
    const process::Validation got = process::ValidateOutlays(acc);
    const process::Validation want = models::ValidateOutlays(acc);
    ASSERT_EQ(acc, before) << "seed " << seed << " changed the account:\n" << show(lines);
    ASSERT_TRUE(got.Faults == want.Faults && got.Ok == want.Ok) << "seed " << seed << ", lines:\n"
                                                                << show(lines) << "implementation:\n"
                                                                << show(got) << "model:\n"
                                                                << show(want);
    process::ValidateOutlays(acc.Rows, reused);
    ASSERT_TRUE(reused.Faults == want.Faults && reused.Ok == want.Ok)
        << "seed " << seed << " into a result used before, lines:\n"
        << show(lines) << "implementation:\n"
        << show(reused) << "model:\n"
        << show(want);
  }
}

// One expected fault: the line whose fields it carries, the amounts left
// and the contributors.
struct Fault {
  std::size_t From;
  int64_t Debet;
  int64_t Kredit;
  std::vector<types::Verification> By;
};

struct Case {
  const char* Name;
  std::vector<Line> Lines;
  std::vector<Fault> Want;  // in the order ValidateOutlays returns them
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

const Case kCases[] = {
    // A1 with 2 and A with 12 are both A12. A is the lower series, so A12
    // of A is taken last: pass 1 keeps the fields of A1 with 2 and sums
    // both lines; A with 12 nets and stores its own amounts over the sum.
    {"TwoVerificationsShareOneKey",
     {{"A1", 2, 0, 100, {}, "x"}, {"A", 12, 100, 0, {{"A", 5}}, "x"}},
     {{1, 100, 0, {}}}},
    // A1 with 2 names B1 and stores its remainder (its Kredit, so the entry
    // is not 0) under A12; A with 12 then stores over it. The contributor is whatever verification the entry of
    // A12 holds at the end, not the line that named B1.
    {"ContributorIsTheSharedKeysLastLine",
     {{"B", 1, 0, 500, {}, "x"}, {"A1", 2, 300, 100, {{"B", 1}}, "x"}, {"A", 12, 50, 0, {{"A", 9}}, "x"}},
     {{2, 50, 0, {}}, {0, 0, 200, {{"A", 12}}}}},
    // The empty series with 12 and series 1 with 2 both have the key 12;
    // a reference to either reaches the shared entry.
    {"EmptySeriesSharesKeyWithDigitSeries",
     {{"", 12, 0, 100, {}, std::nullopt}, {"1", 2, 0, 50, {}, std::nullopt}, {"B", 1, 150, 0, {{"1", 2}}, ""}},
     {}},
    // The worked example: the model itself must give its three faults.
    {"WorkedExample",
     {{"A", 10, 0, 45000, {}, ""},
      {"A", 11, 0, 90000, {}, ""},
      {"A", 12, 0, 30000, {}, ""},
      {"A", 20, 45000, 0, {{"A", 10}}, ""},
      {"A", 21, 50000, 0, {{"A", 11}}, ""},
      {"A", 22, 50000, 0, {{"A", 12}}, ""},
      {"A", 23, 8000, 0, {{"t", 471}}, ""}},
     {{1, 0, 40000, {{"A", 21}}}, {5, 20000, 0, {}}, {6, 8000, 0, {}}}},
    // B1 names A1 three times: the first takes A1's debit against its
    // credit, the second A1's credit against its debit, the third finds
    // nothing left to net on either side.
    {"ReferenceRepeatedNetsEachSideOnce",
     {{"A", 1, 30, 80, {}, ""}, {"B", 1, 100, 50, {{"A", 1}, {"A", 1}, {"A", 1}}, ""}},
     {{1, 20, 20, {}}}},
    // The largest number that packs beside a key, and the smallest that
    // does not: both settle as any other.
    {"LargestPackedNumber",
     {{"A", (int64_t{1} << 56) - 1, 0, 100, {}, ""}, {"B", 1, 100, 0, {{"A", (int64_t{1} << 56) - 1}}, ""}},
     {}},
    {"NumberTooLargeToPack",
     {{"A", int64_t{1} << 56, 0, 100, {}, ""},
      {"A", 7, 0, 40, {}, ""},
      {"B", 1, 100, 0, {{"A", int64_t{1} << 56}}, ""},
      {"B", 2, 10, 0, {{"A", 7}}, ""}},
     {{1, 0, 30, {{"B", 2}}}}},
    // Multi-byte series sort after one-byte ones with the same first byte.
    {"LongerSeriesSortsAfterItsPrefix",
     {{"A", 1, 0, 100, {}, ""}, {"AB", 1, 100, 0, {{"A", 1}}, ""}, {"A", 2, 100, 0, {{"A", 1}}, ""}},
     {{2, 100, 0, {}}}},
};

class FixedNettingTest : public testing::TestWithParam<Case> {};

TEST_P(FixedNettingTest, ModelAndImplementationGiveTheExpectedFaults) {
  const Case& c = GetParam();
  const types::LedgerAccount acc = build(c.Lines);
  std::vector<std::pair<types::LedgerAccountRow, std::vector<types::Verification>>> faults;
  for (const Fault& f : c.Want) {
    types::LedgerAccountRow row = acc.Rows[f.From];
    row.Debet = f.Debet;
    row.Kredit = f.Kredit;
    faults.push_back({row, f.By});
  }
  const process::Validation want = models::MakeValidation(faults);
  const process::Validation model = models::ValidateOutlays(acc);
  EXPECT_TRUE(model.Faults == want.Faults && model.Ok == want.Ok) << "model:\n"
                                                                  << show(model) << "expected:\n"
                                                                  << show(want);
  const process::Validation got = process::ValidateOutlays(acc);
  EXPECT_TRUE(got.Faults == want.Faults && got.Ok == want.Ok) << "implementation:\n"
                                                              << show(got) << "expected:\n"
                                                              << show(want);
}

INSTANTIATE_TEST_SUITE_P(Cases, FixedNettingTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.Name); });

// The line's position in the account it came from ("line 7" -> 7).
std::size_t positionOf(const types::LedgerAccountRow& row) {
  return std::stoul(std::string(row.Description().substr(5)));
}

TEST(NettingModelTest, RandomAccountsGroupAsTheModel) {
  const uint64_t n = seeds() / 8;
  for (uint64_t seed = 1; seed <= n; ++seed) {
    const types::LedgerAccount acc = build(Generator(seed).account());
    const types::LedgerAccount before = acc;
    const auto got = process::PerOrgUnit(acc);
    ASSERT_EQ(acc, before) << "seed " << seed;
    const auto want = models::PerOrgUnit(acc);
    std::ostringstream units;
    for (const types::LedgerAccountRow& r : acc.Rows) {
      units << (acc.Unit(r) ? text::Quote(*acc.Unit(r)) : "absent") << "\n";
    }
    ASSERT_EQ(got, want) << "seed " << seed << ", units:\n" << units.str();
    types::LedgerAccount moved = acc;
    ASSERT_EQ(process::PerOrgUnit(std::move(moved)), want) << "seed " << seed << ", units:\n" << units.str();

    // Independent of the model: every line in exactly one entry, under the
    // key of its own unit, in account order, with the account's name and
    // number.
    std::vector<int> seen(acc.Rows.size(), 0);
    for (const auto& [key, unit] : got) {
      ASSERT_FALSE(unit.Rows.empty());
      EXPECT_EQ(unit.Name, acc.Name);
      EXPECT_EQ(unit.AccountNumber, acc.AccountNumber);
      for (std::size_t i = 0; i < unit.Rows.size(); ++i) {
        const std::size_t pos = positionOf(unit.Rows[i]);
        ASSERT_LT(pos, acc.Rows.size());
        EXPECT_EQ(unit.Rows[i], acc.Rows[pos]);
        EXPECT_EQ(key, process::UnitKey(unit.Unit(unit.Rows[i])));
        if (i > 0) {
          EXPECT_LT(positionOf(unit.Rows[i - 1]), pos);
        }
        ++seen[pos];
      }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << "seed " << seed << " line " << i;
  }
}

// The model's lower-casing on the texts whose keys are known.
TEST(NettingModelTest, ModelLowerCasing) {
  const std::pair<std::string, std::string> cases[] = {
      {"SALES", "sales"},
      {"F\xc3\x96RS\xc3\x84LJNING", "f\xc3\xb6rs\xc3\xa4ljning"},
      {"\xce\xa3\xce\xa3", "\xcf\x83\xcf\x83"},
      {"\xc4\xb0", "i"},
      {"L\xf6n", "l\xf6n"},
      {"L\xf6N", "l\xf6n"},
      {"L\xd6N", "l\xf6n"},
      {"\xc3\x96\xd6 \x8a\xd7", "\xc3\xb6\xf6 \x9a\xd7"},  // UTF-8 Ö beside Windows-1252 Ö, Š, ×
      {"\xd6\x8a", "\xd6\x8a"},                            // but Ö Š together are U+058A in UTF-8
      {"\xed\xa0\x80X", "\xed\xa0\x80x"},                  // a surrogate is three stray bytes
      {"\xc0\xaf"
       "A",
       "\xe0\xaf"
       "a"},  // so is an overlong slash, its first byte read as À
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(models::LowerCase(in), want) << text::Quote(in);
    EXPECT_EQ(text::LowerCaseUtf8OrWindows1252(in), want) << text::Quote(in);
  }
}

}  // namespace
