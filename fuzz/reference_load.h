// The load after the dialect, written out again from its description: the
// heading line, the account blocks (an account line at position 0 opens a
// block; the last block ends before the last line of the body, and a last
// account line that is the last line is a footer), and one account per
// block, its rows by the model of reference_row.h.
#ifndef TALLYFOX_FUZZ_REFERENCE_LOAD_H_
#define TALLYFOX_FUZZ_REFERENCE_LOAD_H_

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reference_dialect.h"
#include "reference_row.h"
#include "text/quote.h"
#include "types/types.h"

namespace fuzzing {

struct ReferenceLoad {
  types::Organization org;
  std::string error;                      // the dialect's, empty on success
  std::vector<std::string> block_errors;  // one per block skipped, in order
  // Per told refused line of an account read, in order.
  struct Refused {
    uint64_t line;       // the physical line it begins on
    int64_t account;     // the number of its account
    std::string prefix;  // how its error starts
  };
  std::vector<Refused> refused;
};

// The decimal integer rule's error for the account number text.
inline std::string IntegerError(std::string_view text, Int kind) {
  return "parse integer: parsing " + text::Quote(text) + ": " +
         (kind == Int::kRange ? "value out of range" : "invalid syntax");
}

inline ReferenceLoad ReferenceLoadBytes(std::string_view bytes) {
  ReferenceLoad out;
  auto kept = std::make_shared<Kept>();
  out.org.Storage = kept;
  const ReferenceSheet sheet = ReferenceRead(bytes);
  if (!sheet.error.empty()) {
    out.error = sheet.error;
    return out;
  }
  const Table& all = sheet.lines;
  std::size_t first = 0;  // the body starts after the heading line, if any
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i][0].find("Konto") != std::string::npos) {
      first = i + 1;
      break;
    }
  }
  const std::vector<std::vector<std::string>> body(all.begin() + static_cast<std::ptrdiff_t>(first),
                                                   all.end());

  struct Range {
    std::size_t low, high;  // lines [low, high)
  };
  std::vector<Range> ranges;
  std::optional<std::size_t> low;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i][0].empty()) continue;
    if (low) ranges.push_back({*low, i - 1});
    low = i;
  }
  if (low && *low + 1 < body.size()) ranges.push_back({*low, body.size() - 1});

  for (const Range& r : ranges) {
    if (r.high < r.low + 2) {
      out.block_errors.push_back("invalid input table");
      continue;
    }
    const std::string& cell = body[r.low][0];
    const std::size_t space = cell.find(' ');
    const std::string number = cell.substr(0, space);
    types::LedgerAccount account;
    if (space != std::string::npos) account.Name = kept->Text(cell.substr(space + 1));
    const Int kind = ReadInt(number, account.AccountNumber);
    if (kind != Int::kOk) {
      out.block_errors.push_back(IntegerError(number, kind));
      continue;
    }
    for (std::size_t i = r.low + 2; i < r.high; ++i) {
      const std::vector<std::string_view> cells(body[i].begin(), body[i].end());
      Expected row = Model(cells, *kept);
      if (row.row) account.Rows.push_back(*row.row);
      if (row.told) out.refused.push_back({sheet.begins_on[first + i], account.AccountNumber, row.prefix});
    }
    out.org.Accounts.push_back(std::move(account));
  }
  return out;
}

}  // namespace fuzzing

#endif  // TALLYFOX_FUZZ_REFERENCE_LOAD_H_
