// The heading line, the account blocks and one account from its block.
#ifndef TALLYFOX_VISMAPARSE_BLOCKS_H_
#define TALLYFOX_VISMAPARSE_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sheet/dialect.h"
#include "types/types.h"
#include "vismaparse/cells.h"

namespace vismaparse {

// The lines after the first line whose first cell contains "Konto" (bytes
// compared exactly); all lines when there is none.
sheet::Lines trimHeaders(const sheet::Lines& input);

// Bounds of one account block within the body: lines [Low, High).
struct accountRange {  // NOLINT(readability-identifier-naming): a fixed name of the reader's
  int64_t High = 0;
  int64_t Low = 0;

  friend bool operator==(const accountRange&, const accountRange&) = default;
};

// The blocks of the body in file order. An account line (one with a
// non-empty first cell) opens a block, also at position 0; the block ends
// before the line directly before the next account line. After the last
// account line the block ends before the last line of the body; when the
// last account line is itself the last line, it is a footer and opens none.
std::vector<accountRange> accountRanges(const sheet::Lines& input);

// The account cell cut at its first space: number text and name (the rest,
// further spaces included; empty when there is no space).
struct SplitAccount {
  std::string_view Number;
  std::string_view Name;
};
SplitAccount splitAccountString(std::string_view account_cell);

// Told of a transaction line left out that refusalToTell tells of, with the
// line's position in the block and what it tells.
using RefusedRowSink = std::function<void(std::size_t line, const base::Error&)>;

// How a block's rows are built: by slices of at least `MinSliceLines`
// lines on up to `Threads` threads, or on the calling thread alone when
// the block is shorter than two slices. The rows, their references and the
// refused lines come out the same either way.
struct RowBuild {
  unsigned Threads = 1;
  std::size_t MinSliceLines = 1;
  // Where the cells of the rows stand.
  Columns Cols;
};

// Appends the rows of `input`, transaction lines of one block of which the
// first is line `first_line` of the block, to `account`, with their texts
// in its Texts, as constructLedgerAccount builds them; refused lines go to
// `on_refused` by their line in the block, in order.
void appendRows(const sheet::Lines& input, std::size_t first_line, types::LedgerAccount& account,
                const RefusedRowSink& on_refused, const RowBuild& build);

// Transaction lines of one block whose rows join `Account`.
struct RowStretch {
  sheet::Lines Input;
  std::size_t FirstLine = 0;  // the block line of Input's first line
  types::LedgerAccount* Account = nullptr;
  RefusedRowSink OnRefused;
};

// appendRows for each stretch in turn, the rows of all of them built at
// once, by slices on up to build.Threads threads.
void appendRowStretches(const std::vector<RowStretch>& stretches, const RowBuild& build);

// One block. Fails with "invalid input table" for fewer than two lines or
// an empty account cell, or with the integer rule's error for the account
// number. Rows come from the third line on; lines that fail are left out,
// and those refusalToTell tells of are handed to `on_refused` when it
// is set, in order. With `only_account` set and another account number,
// the account is checked the same way but its rows are not built. The
// account holds copies of every text and reference its rows need
// (LedgerAccount::Texts): nothing in it views the sheet.
base::Result<types::LedgerAccount> constructLedgerAccount(const sheet::Lines& input,
                                                          std::optional<int64_t> only_account = std::nullopt,
                                                          const RefusedRowSink& on_refused = {},
                                                          const RowBuild& build = {});

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_BLOCKS_H_
