// Grouping an account's lines by unit into one array: the lines of each
// unit stand together, units ascending by key, lines in account order.
#ifndef TALLYFOX_PROCESS_GROUP_H_
#define TALLYFOX_PROCESS_GROUP_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/raw_array.h"
#include "types/types.h"

namespace process {

// The units of one account. Unit u's lines are Rows[Begin[u], Begin[u+1]),
// copies of the account's lines in account order; every unit holds at
// least one line. The rows' texts are those of the account (Texts).
// Keys are held end to end in one text, as an account may have as many
// units as lines. The rows are written once, each where it goes, so
// their array is not zeroed first; it moves, but does not copy.
struct UnitGroups {
  std::string KeyBytes;             // the keys, ascending by bytes, end to end
  std::vector<std::size_t> KeyEnd;  // where each unit's key ends in KeyBytes
  std::vector<std::size_t> Begin;   // size() + 1 offsets into Rows
  base::RawArray<types::LedgerAccountRow> Rows;

  std::size_t size() const { return KeyEnd.size(); }
  std::string_view key(std::size_t unit) const {
    const std::size_t first = unit == 0 ? 0 : KeyEnd[unit - 1];
    return std::string_view(KeyBytes).substr(first, KeyEnd[unit] - first);
  }
  std::span<const types::LedgerAccountRow> rows(std::size_t unit) const {
    return std::span<const types::LedgerAccountRow>(Rows.data() + Begin[unit], Begin[unit + 1] - Begin[unit]);
  }
};

// How a large account is grouped on threads: its lines are cut into
// slices of at least `MinSliceLines` lines each, at most `Threads` of
// them. The result is the same for every setting.
struct GroupThreads {
  unsigned Threads = 1;
  std::size_t MinSliceLines = std::size_t{1} << 16;
};

// Groups `account`'s lines by unit key (text::LowerCaseUtf8OrWindows1252
// of the unit text; an absent text counts as empty). Each distinct unit
// text is lower-cased once; the lines are then placed by a counting sort
// on their unit, stable in account order.
UnitGroups GroupByUnit(const types::LedgerAccount& account, const GroupThreads& threads = {});

}  // namespace process

#endif  // TALLYFOX_PROCESS_GROUP_H_
