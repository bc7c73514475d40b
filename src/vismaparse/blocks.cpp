#include "vismaparse/blocks.h"

#include <algorithm>
#include <string>

#include "vismaparse/cells.h"
#include "vismaparse/integer.h"

namespace vismaparse {
namespace {

// The read noted which lines have text in their first cell, the account
// cell: finding the blocks looks at no bytes.
bool isAccountLine(const Lines& lines, std::size_t i) {
  static_assert(ACCOUNT_INDEX == 0);
  return lines.firstCellHasText(i);
}

// Line positions fit int64_t: every line holds at least one byte of a
// buffer, and no buffer is larger than PTRDIFF_MAX.
int64_t position(std::size_t i) { return static_cast<int64_t>(i); }

}  // namespace

Lines trimHeaders(const Lines& input) {
  std::string scratch;
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input.cell(i, ACCOUNT_INDEX, scratch).find("Konto") != std::string_view::npos) {
      return input.from(i + 1);
    }
  }
  return input;
}

std::vector<accountRange> accountRanges(const Lines& input) {
  std::vector<accountRange> ranges;
  std::optional<std::size_t> low;  // account line of the open block
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (!isAccountLine(input, i)) continue;
    // The line directly before an account line closes the block and is
    // part of none; i >= 1 here, as position 0 never has an open block.
    if (low) ranges.push_back({position(i - 1), position(*low)});
    low = i;
  }
  // The last line of the body closes the last block the same way.
  if (low && *low + 1 < input.size()) {
    ranges.push_back({position(input.size() - 1), position(*low)});
  }
  return ranges;
}

SplitAccount splitAccountString(std::string_view account_cell) {
  const std::size_t space = account_cell.find(' ');
  if (space == std::string_view::npos) return {account_cell, {}};
  return {account_cell.substr(0, space), account_cell.substr(space + 1)};
}

base::Result<types::LedgerAccount> constructLedgerAccount(const Lines& input, Store& store,
                                                          std::optional<int64_t> only_account,
                                                          const RefusedRowSink& on_refused) {
  std::string scratch;
  const std::string_view account_cell =
      input.size() < 2 ? std::string_view() : input.cell(0, ACCOUNT_INDEX, scratch);
  if (account_cell.empty()) return {{}, base::Error{"invalid input table"}};
  const SplitAccount split = splitAccountString(account_cell);
  auto number = parseInteger(split.Number);
  if (!number.ok()) return {{}, std::move(number.Error)};

  types::LedgerAccount account;
  account.Name = input.quoted(0) ? store.Keep(split.Name) : split.Name;
  account.AccountNumber = number.Value;
  if (only_account && *only_account != number.Value) return {std::move(account), {}};

  // The account cell's views are used up: scratch serves the rows now.
  std::vector<std::string_view> cells;  // reused: no allocation per line
  cells.reserve(input.columns());
  // Nearly every line of a block is a row: room for them all at once
  // spares the moves of a growing vector. Up to a bound, so that a block of
  // refused lines reserves little, and what stays unused is given back.
  constexpr std::size_t kRowsAtOnce = std::size_t{1} << 16;
  account.Rows.reserve(std::min(input.size() - 2, kRowsAtOnce));
  RawArray<types::Verification> refs;  // the account's flat array
  for (std::size_t i = 2; i < input.size(); ++i) {
    input.cells(i, cells, scratch);
    types::LedgerAccountRow& row = account.Rows.emplace_back();
    if (auto err = readLedgerAccountRow(cells, row, refs)) {
      account.Rows.pop_back();
      if (on_refused && verificationIsRead(cells)) on_refused(i, *err);
      continue;
    }
    // Unquoted cells live in scratch until the next line: the kept ones
    // are copied to the store.
    if (input.quoted(i)) {
      row.Description = store.Keep(row.Description);
      row.Project = store.Keep(row.Project);
      row.OrganizationUnit = store.Keep(*row.OrganizationUnit);
    }
  }
  if (account.Rows.size() < account.Rows.capacity() / 2) account.Rows.shrink_to_fit();
  // The array may have moved while it grew: the rows' spans are set again,
  // each row's references following the previous row's.
  std::size_t at = 0;
  for (types::LedgerAccountRow& row : account.Rows) {
    const std::size_t n = row.LinkedVerifications.size();
    row.LinkedVerifications = {refs.data() + at, n};
    at += n;
  }
  store.Keep(std::move(refs));
  return {std::move(account), {}};
}

}  // namespace vismaparse
