/*
 * Checks how the text cells of a ledger line become typed values: integers, verification
 * references (a label and a number), amounts in hundredths, and dates. Each parser is tried alone
 * first, mostly with a table of input and wanted result. The row tests then feed twelve cells
 * through constructLedgerAccountRow, which reports the parsers' refusals in its own wording. The
 * last test covers refusalToTell, which decides whether a refused line yields a message. Error
 * texts are compared character for character, so rewording one in the parsers means changing it
 * here too.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vismaparse/cells.h"
#include "vismaparse/date.h"
#include "vismaparse/integer.h"

namespace vismaparse {
namespace {

using types::Verification;

// Leading zeros don't count towards the range: 27 digits ending in 9 still give 9, so overflow
// can't be judged by length. INT64_MIN has a magnitude one larger than INT64_MAX, so reading the
// digits as a positive int64_t and negating afterwards would lose that case.
TEST(ParseInteger, AcceptsSignAndDigitsInRange) {
  const struct {
    std::string_view In;
    int64_t Want;
  } cases[] = {
      {"0", 0},
      {"2820", 2820},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"000000000000000000000000009", 9},
  };
  for (const auto& c : cases) {
    const auto got = parseInteger(c.In);
    EXPECT_TRUE(got.ok()) << c.In;
    EXPECT_EQ(got.Value, c.Want) << c.In;
  }
}

// The refused input is quoted inside the message with escapes: a quote becomes \", a tab \t, and
// the lone byte F6 becomes \xf6 in lower case. Spaces, underscores and a hex prefix are not
// skipped or interpreted; they make the whole input a syntax error.
TEST(ParseInteger, ErrorTexts) {
  const struct {
    std::string_view In;
    std::string Want;
  } cases[] = {
      {"", R"(parse integer: parsing "": invalid syntax)"},
      {"+", R"(parse integer: parsing "+": invalid syntax)"},
      {"Konto", R"(parse integer: parsing "Konto": invalid syntax)"},
      {" 12", R"(parse integer: parsing " 12": invalid syntax)"},
      {"1 000", R"(parse integer: parsing "1 000": invalid syntax)"},
      {"1_000", R"(parse integer: parsing "1_000": invalid syntax)"},
      {"0x10", R"(parse integer: parsing "0x10": invalid syntax)"},
      {"+-1", R"(parse integer: parsing "+-1": invalid syntax)"},
      {"\"12\"", R"(parse integer: parsing "\"12\"": invalid syntax)"},
      {"L\xF6n\t", R"(parse integer: parsing "L\xf6n\t": invalid syntax)"},
      {"9223372036854775808", R"(parse integer: parsing "9223372036854775808": value out of range)"},
      {"-9223372036854775809", R"(parse integer: parsing "-9223372036854775809": value out of range)"},
      // The form is judged before the range.
      {"99999999999999999999x", R"(parse integer: parsing "99999999999999999999x": invalid syntax)"},
  };
  for (const auto& c : cases) {
    const auto got = parseInteger(c.In);
    // ASSERT rather than EXPECT, because the next line dereferences Error and must not run when
    // there is none.
    ASSERT_FALSE(got.ok()) << c.In;
    EXPECT_EQ(got.Error->Message, c.Want);
    EXPECT_EQ(got.Value, 0);
  }
}

// A match is one ASCII letter, then any run of bytes that are not ASCII letters, digits or
// underscores, then digits. So "AB12" yields B, the letter nearest the digits, and "12A34" passes
// over its leading digits. An underscore breaks the run: in "A_1 B2" the A can't reach the 1, and
// B2 is found instead. Bytes outside ASCII count as separators whether or not they form valid
// UTF-8.
TEST(ParseVerification, LeftmostMatch) {
  const struct {
    std::string_view In;
    Verification Want;
  } cases[] = {
      {"A12", {"A", 12}},
      {"A 12", {"A", 12}},
      {"A-12", {"A", 12}},
      {"A. 12", {"A", 12}},
      {"a12", {"a", 12}},
      {"AB12", {"B", 12}},
      {"12A34", {"A", 34}},
      {"A007", {"A", 7}},
      {"A12/B7", {"A", 12}},
      {"  A12  ", {"A", 12}},
      {"A\xC3\xA5"
       "12",
       {"A", 12}},                  // å between letter and digits
      {"A\xFF\xFE 12", {"A", 12}},  // invalid UTF-8 between them
      {"A\xC3"
       "12",
       {"A", 12}},  // a cut sequence
      {"\xC3\x85"
       "B3",
       {"B", 3}},  // Å is no label
      {"A_1 B2", {"B", 2}},
      {"Z9223372036854775807", {"Z", INT64_MAX}},
  };
  for (const auto& c : cases) {
    const auto got = parseVerification(c.In);
    // The streamed text is evaluated only if the assertion fails, so Error is not dereferenced on
    // a successful result.
    ASSERT_TRUE(got.ok()) << c.In << ": " << got.Error->Message;
    EXPECT_EQ(got.Value, c.Want) << c.In;
  }
}

// Each input lacks one part of the pattern: the letter ("12", "-12"), the digits ("A", "AB"), or
// an unbroken way between them ("A_12"). In Å12 the letter lies outside ASCII, so it can't serve
// as the label.
TEST(ParseVerification, NoMatch) {
  // "\303\20512" is Å12: octal escapes end after three digits, where a hex
  // escape would swallow the digits that follow.
  for (std::string_view in : {"12", "A", "A_12", "   ", "AB", "\303\20512", "A\xC3\xA5", "-12"}) {
    const auto got = parseVerification(in);
    ASSERT_FALSE(got.ok()) << in;
    EXPECT_EQ(got.Error->Message, "not enought matches");
  }
}

// The pattern matches here and the conversion of its digits fails, so the message is
// parseInteger's own and quotes the digits without the label.
TEST(ParseVerification, NumberBeyondRange) {
  const auto got = parseVerification("A99999999999999999999");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, R"(parse integer: parsing "99999999999999999999": value out of range)");
}

// The search resumes after each match, so "A12A12" gives the same reference twice and duplicates
// are kept. Finding nothing is a success with an empty list, unlike parseVerification. Any letter
// will do, even the end of a word: "Receipt 512" yields t 512. In "Refund:9" the digit is the
// eighth byte, in "Invoice 7" the ninth. The slashes and colon are the ASCII neighbours of '0' and
// '9', which catches a digit test that is off by one.
TEST(ParseLinkedVerifications, AllMatchesInOrder) {
  const struct {
    std::string_view In;
    std::vector<Verification> Want;
  } cases[] = {
      {"", {}},
      {"Lunch with the team", {}},
      {"Receipt 512", {{"t", 512}}},
      {"Refund of A12 and B7", {{"A", 12}, {"B", 7}}},
      {"A12A12", {{"A", 12}, {"A", 12}}},
      {"A1B2C3", {{"A", 1}, {"B", 2}, {"C", 3}}},
      {"x12y", {{"x", 12}}},
      {"A12 12 B", {{"A", 12}}},
      {"Settles A12,A13", {{"A", 12}, {"A", 13}}},
      {"\xC3\xA5terbetalning V\xC3\xA4"
       "5",
       {{"V", 5}}},
      // Digits first met at either end of the eight bytes the search
      // skips at a time, and past several such runs.
      {"Refund:9", {{"d", 9}}},
      {"Invoice 7", {{"e", 7}}},
      {"abcdefghijklmnop7", {{"p", 7}}},
      {"Utl\xC3\xA4gg hotell tv\xC3\xA5 n\xC3\xA4tter", {}},
      {"\xC3\x85terbetalt utl\xC3\xA4gg A622933 och B12", {{"A", 622933}, {"B", 12}}},
      {"//////////////:", {}},
  };
  for (const auto& c : cases) {
    const auto got = parseLinkedVerifications(c.In);
    ASSERT_TRUE(got.ok()) << c.In;
    EXPECT_EQ(got.Value, c.Want) << c.In;
  }
}

TEST(ParseLinkedVerifications, OneNumberBeyondRangeFailsAll) {
  const auto got = parseLinkedVerifications("A1 and B99999999999999999999");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, R"(parse integer: parsing "99999999999999999999": value out of range)");
  // A1 was readable, yet it is not handed back: a failure returns no partial list.
  EXPECT_TRUE(got.Value.empty());
}

// Results are in hundredths, so a single decimal means tenths: "3,5" is 3 * 100 + 50 = 350. An
// empty cell is a valid zero. "-0,50" must give -50, so the sign can't be taken from the whole
// part, which is 0 either way. At the limits, 92233720368547758 * 100 + 7 is INT64_MAX, and the
// negative side reaches one hundredth further.
TEST(ParseAmount, Values) {
  const struct {
    std::string_view In;
    int64_t Want;
  } cases[] = {
      {"3,50", 350},
      {"0,05", 5},
      {"7,00", 700},
      {"3,5", 350},
      {"+3,50", 350},
      {"-3,50", -350},
      {"-0,50", -50},
      {"0012,34", 1234},
      {"", 0},
      // Without a comma, whole units.
      {"1200", 120000},
      {"-7", -700},
      {"+7", 700},
      {"0", 0},
      {"-0", 0},
      {"92233720368547758", 9223372036854775800},
      {"-92233720368547758", -9223372036854775800},
      {"92233720368547758,07", INT64_MAX},
      {"-92233720368547758,08", INT64_MIN},
      // Fifteen whole digits and one more, on either side of the short
      // reading that needs no range check.
      {"999999999999999,99", 99999999999999999},
      {"-999999999999999,9", -99999999999999990},
      {"9999999999999999,99", 999999999999999999},
      {"-9999999999999999", -999999999999999900},
      // Whole units grouped by threes: a space, a no-break space in UTF-8
      // and in Windows-1252, a narrow no-break space.
      {"1 234,50", 123450},
      {"1\xC2\xA0"
       "234,50",
       123450},
      {"1\xA0"
       "234,50",
       123450},
      {"1\xE2\x80\xAF"
       "234,50",
       123450},
      {"-1 234 567", -123456700},
      {"2 500", 250000},
      {"+999 999,9", 99999990},
      {"12 345 678,00", 1234567800},
      {"92 233 720 368 547 758,07", INT64_MAX},
      {"-92 233 720 368 547 758,08", INT64_MIN},
  };
  for (const auto& c : cases) {
    const auto got = parseAmount(c.In);
    EXPECT_TRUE(got.ok()) << c.In;
    EXPECT_EQ(got.Value, c.Want) << c.In;
  }
}

// Form covers the entire text: at most one comma, with digits before it and one or two after it.
// "1234567890123456," is long but still refused for its missing decimals. A lone C2, or E2 80
// without its third byte, is a cut no-break space and does not separate groups. Range applies to
// the value after scaling, so 92233720368547759 fits an int64_t as whole units but not as
// hundredths.
TEST(ParseAmount, Refused) {
  constexpr std::string_view kForm = "not an amount";
  constexpr std::string_view kRange = "amount out of range";
  const struct {
    std::string_view In;
    std::string_view Want;
  } cases[] = {
      {",50", kForm},
      {"3,", kForm},
      {"a,00", kForm},
      {"3,500", kForm},
      {"3,-5", kForm},
      {"3,+5", kForm},
      {"3, 5", kForm},
      {"3,5x", kForm},
      {"-,5", kForm},
      {"3,5,", kForm},
      {"1234567890123456,", kForm},
      {"92233720368547758,08", kRange},
      {"-92233720368547758,09", kRange},
      {"999999999999999999,00", kRange},
      // Two or more commas.
      {"1,2,3", kForm},
      {",,", kForm},
      // Digit groups other than 1-3 digits and groups of one separator and
      // three digits.
      {"12 34,50", kForm},
      {"1  234", kForm},
      {"1 2345", kForm},
      {" 1 234", kForm},
      {"1 234 ", kForm},
      {"1234 567", kForm},
      {"1 23", kForm},
      {"- 1 234", kForm},
      {"1\t234", kForm},
      {"1\xC2"
       "234",
       kForm},
      {"1\xE2\x80"
       "234",
       kForm},
      {"1 234,5 kr", kForm},
      {"99 999 999 999 999 999 999", kRange},
      // Without a comma: the form, then the range of hundredths.
      {"12 kr", kForm},
      {" 7", kForm},
      {"-", kForm},
      {"abc", kForm},
      {"92233720368547759", kRange},
      {"-92233720368547759", kRange},
      {"99999999999999999999", kRange},
      // The form is judged whole before the range.
      {"99999999999999999999x", kForm},
  };
  for (const auto& c : cases) {
    const auto got = parseAmount(c.In);
    ASSERT_FALSE(got.ok()) << c.In;
    EXPECT_EQ(got.Value, 0) << c.In;
    EXPECT_EQ(got.Error->Message, c.Want) << c.In;
  }
}

// Both leap-year rules that allow 29 February appear: 2024 is divisible by 4, and 2000 by 400.
// Year 0 is accepted.
TEST(ParseDate, Accepted) {
  const struct {
    std::string_view In;
    types::Date Want;
  } cases[] = {
      {"2026-01-05", {2026, 1, 5}},   {"2024-02-29", {2024, 2, 29}}, {"2000-02-29", {2000, 2, 29}},
      {"2026-12-31", {2026, 12, 31}}, {"2026-04-30", {2026, 4, 30}}, {"0000-01-01", {0, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto got = parseDate(c.In);
    ASSERT_TRUE(got.ok()) << c.In;
    EXPECT_EQ(got.Value, c.Want) << c.In;
  }
}

// Checks run in the order layout, month, day, so "2026-13-32" is reported for its month.
// "2026-01-0-" and "+026-01-05" have the right length and dashes, so every other position must
// also be tested for being a digit. 1900 is divisible by 100 but not by 400, hence no 29 February.
TEST(ParseDate, Refused) {
  constexpr std::string_view kLayout = "not a date (YYYY-MM-DD)";
  constexpr std::string_view kMonth = "no such month";
  constexpr std::string_view kDay = "no such day in that month";
  const struct {
    std::string_view In;
    std::string_view Want;
  } cases[] = {
      {"", kLayout},
      {"2026-1-05", kLayout},
      {"2026-01-5", kLayout},
      {"2026/01/05", kLayout},
      {"2026-01-05 12:00", kLayout},
      {" 2026-01-05", kLayout},
      {"2026-01-05 ", kLayout},
      {"+026-01-05", kLayout},
      {"20260105", kLayout},
      {"2026-0a-05", kLayout},
      {"2026-01-0-", kLayout},
      {"2026-01--5", kLayout},
      {"2026-13-01", kMonth},
      {"2026-00-10", kMonth},
      {"2026-13-32", kMonth},
      {"2025-02-29", kDay},
      {"1900-02-29", kDay},
      {"2026-04-31", kDay},
      {"2026-01-00", kDay},
      {"2026-01-32", kDay},
  };
  for (const auto& c : cases) {
    const auto got = parseDate(c.In);
    ASSERT_FALSE(got.ok()) << c.In;
    EXPECT_EQ(got.Error->Message, c.Want) << c.In;
  }
}

// Cells of a transaction line, changed in one place per case.
std::vector<std::string_view> line() {
  // The views point at string literals, which live as long as the program, so a copied or changed
  // vector leaves no view dangling. Twelve cells is the smallest count a row accepts, with the
  // credit amount last.
  return {"", "A12", "2026-01-05", "Refund of B7", "", "", "", "P1", "Ekonomi", "", "3,50", "0,05"};
}

// The pointer comparisons show that the row copies neither the description text nor the
// references. The cell text and refs must therefore outlive the row.
TEST(ConstructLedgerAccountRow, FillsEveryField) {
  const auto cells = line();
  sheet::RawArray<types::Verification> refs;
  const auto got = constructLedgerAccountRow(cells, refs);
  ASSERT_TRUE(got.ok()) << got.Error->Message;
  // The row views the cells, and its references in the account's array.
  EXPECT_EQ(got.Value.Description.data(), cells[DESCRIPTION_INDEX].data());
  ASSERT_EQ(refs.size(), 1u);
  EXPECT_EQ(got.Value.LinkedVerifications.data(), refs.data());
  const RowCells& row = got.Value;
  // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ(row.Verification, (types::Verification{"A", 12}));
  EXPECT_EQ(row.Date, (types::Date{2026, 1, 5}));
  EXPECT_EQ(row.Description, "Refund of B7");
  EXPECT_EQ(row.Project, "P1");
  EXPECT_EQ(row.OrganizationUnit, "Ekonomi");
  EXPECT_EQ(refs[0], (types::Verification{"B", 7}));
  EXPECT_EQ(row.Debet, 350);
  EXPECT_EQ(row.Kredit, 5);
}

// An empty cell gives a present but empty OrganizationUnit, not an absent one. The thirteenth cell
// shows that extra cells don't cause a refusal.
TEST(ConstructLedgerAccountRow, EmptyUnitStaysPresentAndLaterCellsAreIgnored) {
  auto cells = line();
  cells[KOSTNADSSTALLE_INDEX] = "";
  cells.push_back("ignored");
  sheet::RawArray<types::Verification> refs;
  const auto got = constructLedgerAccountRow(cells, refs);
  ASSERT_TRUE(got.ok());
  ASSERT_TRUE(got.Value.OrganizationUnit.has_value());
  EXPECT_EQ(*got.Value.OrganizationUnit, "");
}

// Cells are judged in the order verification, debit, credit, date, description; cases that break
// two cells expect the error of the earlier one. An empty verification gives the general row
// error, while one of spaces reaches the search and gets its bare message. Later refusals carry
// the column's heading and the quoted cell.
TEST(ConstructLedgerAccountRow, FirstFailingRuleWins) {
  const struct {
    const char* Name;
    std::vector<std::pair<std::size_t, std::string_view>> Changes;
    std::string Want;
  } cases[] = {
      {"empty verification", {{VERIFICATION_INDEX, ""}, {DEBET_INDEX, "x,00"}}, "invalid input row"},
      {"spaces verification", {{VERIFICATION_INDEX, "  "}, {DEBET_INDEX, "x,00"}}, "not enought matches"},
      // A read verification's refusals name the cell's column and text,
      // and say why in plain words.
      {"verification number",
       {{VERIFICATION_INDEX, "A99999999999999999999"}, {DEBET_INDEX, "x,00"}},
       R"(Ver.nr "A99999999999999999999": verification number out of range)"},
      {"debit before credit", {{DEBET_INDEX, "x,00"}, {KREDIT_INDEX, "y,00"}}, R"(Debet "x,00": not an amount)"},
      {"credit before date",
       {{KREDIT_INDEX, "1 234,5 kr"}, {DATE_INDEX, "bad"}},
       R"(Kredit "1 234,5 kr": not an amount)"},
      {"amount range",
       {{KREDIT_INDEX, "99999999999999999999"}},
       R"(Kredit "99999999999999999999": amount out of range)"},
      {"date layout", {{DATE_INDEX, "2026-1-05"}}, R"(Datum "2026-1-05": not a date (YYYY-MM-DD))"},
      {"month", {{DATE_INDEX, "2026-13-01"}}, R"(Datum "2026-13-01": no such month)"},
      {"date before description",
       {{DATE_INDEX, "2025-02-29"}, {DESCRIPTION_INDEX, "A99999999999999999999"}},
       R"(Datum "2025-02-29": no such day in that month)"},
      {"description",
       {{DESCRIPTION_INDEX, "see A99999999999999999999"}},
       R"(Text "see A99999999999999999999": reference number out of range)"},
      // The cell's text is quoted with escapes, once.
      {"escaped cell",
       {{KREDIT_INDEX,
         "1\xC2\xA0"
         "234,5\""}},
       R"(Kredit "1\u00a0234,5\"": not an amount)"},
  };
  for (const auto& c : cases) {
    auto cells = line();
    for (const auto& [i, v] : c.Changes) cells[i] = v;
    // A refused line leaves the array as it was.
    sheet::RawArray<types::Verification> refs;
    // Starting with one entry lets the size check catch a refused line that empties the array as
    // well as one that leaves its own references behind.
    refs.push_back({"C", 1});
    const auto got = constructLedgerAccountRow(cells, refs);
    ASSERT_FALSE(got.ok()) << c.Name;
    EXPECT_EQ(refs.size(), 1u) << c.Name;
    EXPECT_EQ(got.Error->Message, c.Want) << c.Name;
  }
}

// A short line gets the same message as an empty verification cell.
TEST(ConstructLedgerAccountRow, ElevenCellsAreTooFew) {
  auto cells = line();
  cells.pop_back();
  sheet::RawArray<types::Verification> refs;
  const auto got = constructLedgerAccountRow(cells, refs);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, "invalid input row");
}

// Which refused lines are told, and what: those whose verification was
// read, and those without one that carry a date; balance and sum lines
// carry neither.
TEST(RefusalToTell, ReadVerificationOrDate) {
  // An invented text, so getting it back shows that the caller's error is passed on unchanged when
  // the verification can be read. Without a readable verification, the message is a new one
  // quoting that cell.
  const base::Error err{"the line's own error"};
  const struct {
    const char* Name;
    std::vector<std::pair<std::size_t, std::string_view>> Changes;
    // No value means that no message is expected. The date has to be valid, not merely present:
    // 2026-02-30 counts as none.
    std::optional<std::string> Want;
  } cases[] = {
      {"read verification", {}, "the line's own error"},
      {"empty verification, a date", {{VERIFICATION_INDEX, ""}}, R"(Ver.nr "": no verification number)"},
      {"no reference, a date", {{VERIFICATION_INDEX, "12"}}, R"(Ver.nr "12": no verification number)"},
      {"empty verification, no date", {{VERIFICATION_INDEX, ""}, {DATE_INDEX, ""}}, std::nullopt},
      {"no reference, a bad date", {{VERIFICATION_INDEX, "12"}, {DATE_INDEX, "2026-02-30"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto cells = line();
    for (const auto& [i, v] : c.Changes) cells[i] = v;
    const auto got = refusalToTell(cells, err);
    // Requiring equal presence first makes it safe to dereference Want inside the branch below.
    ASSERT_EQ(got.has_value(), c.Want.has_value()) << c.Name;
    if (got) {
      EXPECT_EQ(got->Message, *c.Want) << c.Name;
    }
  }
  // Too few cells: nothing is read, nothing told.
  auto cells = line();
  // The remaining eleven cells still hold a readable verification and date, so the missing message
  // can come only from the cell count.
  cells.pop_back();
  EXPECT_FALSE(refusalToTell(cells, err).has_value());
}

}  // namespace
}  // namespace vismaparse
