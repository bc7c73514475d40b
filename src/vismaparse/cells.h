// The cells of one transaction line: the column constants, the line's row,
// verification references, amounts.
#ifndef TALLYFOX_VISMAPARSE_CELLS_H_
#define TALLYFOX_VISMAPARSE_CELLS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sheet/buffer.h"
#include "types/types.h"

namespace vismaparse {

inline constexpr std::size_t ACCOUNT_INDEX = 0;
inline constexpr std::size_t VERIFICATION_INDEX = 1;
inline constexpr std::size_t DATE_INDEX = 2;
inline constexpr std::size_t DESCRIPTION_INDEX = 3;
inline constexpr std::size_t PROJECT_INDEX = 7;
inline constexpr std::size_t KOSTNADSSTALLE_INDEX = 8;
inline constexpr std::size_t DEBET_INDEX = 10;
inline constexpr std::size_t KREDIT_INDEX = 11;
// A transaction line needs cells up to KREDIT_INDEX.
inline constexpr std::size_t kRowCells = KREDIT_INDEX + 1;

// Where the cells of a transaction line stand: the fixed positions above,
// or those that the heading line names. The account is always cell 0.
struct Columns {
  std::size_t Verification = VERIFICATION_INDEX;
  std::size_t Date = DATE_INDEX;
  std::size_t Description = DESCRIPTION_INDEX;
  std::optional<std::size_t> Project = PROJECT_INDEX;  // none: every project is empty
  std::size_t Unit = KOSTNADSSTALLE_INDEX;
  std::size_t Debet = DEBET_INDEX;
  std::size_t Kredit = KREDIT_INDEX;
  std::size_t Cells = kRowCells;  // the fewest cells a transaction line has

  friend bool operator==(const Columns&, const Columns&) = default;
};

// What one transaction line gives, its texts viewing the line's cells and
// its references the caller's array, before the row's texts are copied to
// the account that keeps it.
struct RowCells {
  types::Verification Verification;
  types::Date Date;
  std::string_view Description;
  std::string_view Project;
  // Lines read from an export always carry the cell's text, possibly empty.
  types::OptionalText OrganizationUnit;
  std::span<const types::Verification> LinkedVerifications;
  int64_t Debet = 0;
  int64_t Kredit = 0;
};

// One transaction line, its cells where `cols` puts them. Fails with
// "invalid input row" for fewer than `cols.Cells` cells or an empty
// verification cell, "not enought matches" for a
// verification cell without a reference, else with the first failing
// cell's error in the order verification, debit, credit, date,
// description: the cell's column heading, its quoted text and why, in
// plain words: `Kredit "1 234,5 kr": not an amount`.
// The row's texts view `cells`; its references are appended to `refs`
// (the account's flat array), and its LinkedVerifications views them
// there: it holds until `refs` grows. On an error `refs` is as before.
// The array grows by realloc, so a line of a million references never
// holds an old and a new copy of them at once.
base::Result<RowCells> constructLedgerAccountRow(std::span<const std::string_view> cells,
                                                 sheet::RawArray<types::Verification>& refs, const Columns& cols = {});

// The same into `row`, for building rows where they are kept; on an error
// `row` holds what was set before it.
[[nodiscard]] base::MaybeError readLedgerAccountRow(std::span<const std::string_view> cells, RowCells& row,
                                                    sheet::RawArray<types::Verification>& refs,
                                                    const Columns& cols = {});

// Whether a line's verification is read: at least `cols.Cells` cells and
// a verification cell that holds a reference.
bool verificationIsRead(std::span<const std::string_view> cells, const Columns& cols = {});

// What is told of a line refused with `err`: `err` when its verification
// was read; `Ver.nr "CELL": no verification number` when it was not but
// the date cell holds a date (a booking that lost its verification); nothing
// for other lines (opening balances and sums carry no date).
std::optional<base::Error> refusalToTell(std::span<const std::string_view> cells, const base::Error& err,
                                         const Columns& cols = {});

// The leftmost reference; "not enought matches" without one.
base::Result<types::Verification> parseVerification(std::string_view text);

// Every non-overlapping reference from left to right; a number beyond the
// 64-bit range fails the whole text.
base::Result<std::vector<types::Verification>> parseLinkedVerifications(std::string_view text);
// The same appended to `refs`; on an error `refs` is as before.
[[nodiscard]] base::MaybeError appendLinkedVerifications(std::string_view text,
                                                         sheet::RawArray<types::Verification>& refs);

// Hundredths: "3,50" is 350, "3,5" is 350, "-3,50" is -350 (the sign counts
// for the whole amount); without a comma a whole number of units, "1200" is
// 120000 and "-7" is -700; an empty cell is 0. The whole units may be
// grouped by threes, after one to three digits, with a space, a no-break
// space (UTF-8 or the Windows-1252 byte A0) or a narrow no-break space:
// "1 234,50" is 123450. Fails with "not an amount" on any other form
// ("12 34", "1 234 ", "12 kr", two commas, a fraction that is not one or
// two digits) and "amount out of range" beyond 64 bits.
base::Result<int64_t> parseAmount(std::string_view text);

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_CELLS_H_
