#include <cstdint>
#include <limits>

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
  types::LedgerAccountRow absent, empty;
  empty.OrganizationUnit = "";
  EXPECT_FALSE(absent == empty);
  EXPECT_TRUE(absent.LinkedInvoices.empty());
}

}  // namespace
