// Grouping an account's lines by organisation unit: every line goes, in
// account order, to the unit of its unit key (the unit text lower-cased;
// an absent text counts as empty), and every unit carries the account's
// name and number.
//
// A line carries the index of its unit text among the account's texts, so
// each distinct text is lower-cased once and the lines are placed by a
// counting sort on their unit: counted, the counts summed into where each
// unit's lines start, then every line copied to its place. A large account
// is counted and placed in slices on threads; each slice places its lines
// after those of the slices before it, so the order is the account's.
#include "process/group.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/parallel.h"
#include "process/process.h"
#include "process/unit_key.h"

namespace process {
namespace {

using types::LedgerAccountRow;

// Where a line's unit text stands among the texts that the account's
// lines use: a slot. The unit texts that the lines use are each one slot;
// an absent text is a slot of its own.
class Slots {
 public:
  explicit Slots(const types::LedgerAccount& account) : account_(account) {
    const std::vector<LedgerAccountRow>& rows = account.Rows;
    const std::size_t texts = account.Texts ? account.Texts->UnitCount() : 0;
    if (texts <= rows.size()) {
      // Each text its own slot, found by its index: the common case.
      texts_ = texts;
      return;
    }
    // The account's texts are shared with a larger account (a unit of a
    // grouping, say): only the indices its lines use are slots, found by
    // a search, so the cost follows the lines.
    sparse_ = true;
    used_.reserve(rows.size());
    for (const LedgerAccountRow& row : rows) used_.push_back(row.OrganizationUnit);
    std::sort(used_.begin(), used_.end());
    used_.erase(std::unique(used_.begin(), used_.end()), used_.end());
    used_.shrink_to_fit();
  }

  std::size_t size() const { return sparse_ ? used_.size() : texts_ + 1; }

  std::size_t of(const LedgerAccountRow& row) const {
    const uint32_t unit = row.OrganizationUnit;
    if (sparse_) return static_cast<std::size_t>(std::lower_bound(used_.begin(), used_.end(), unit) - used_.begin());
    return unit == LedgerAccountRow::kNoUnit ? texts_ : unit;
  }

  // The unit text of a slot; absent is empty.
  std::string_view text(std::size_t slot) const {
    const uint32_t unit = sparse_          ? used_[slot]
                          : slot == texts_ ? LedgerAccountRow::kNoUnit
                                           : static_cast<uint32_t>(slot);
    if (unit == LedgerAccountRow::kNoUnit) return {};
    return account_.Texts->UnitText(unit);
  }

 private:
  const types::LedgerAccount& account_;
  bool sparse_ = false;
  std::size_t texts_ = 0;
  std::vector<uint32_t> used_;  // sparse: the unit indices the lines use, ascending
};

// The slices the lines are counted and placed in. Every slice keeps a
// count for every slot, so there are no more slices than leave that at
// one count per line.
std::vector<base::Slice> slicesOf(std::size_t lines, std::size_t slots, const GroupThreads& threads) {
  const std::size_t most = std::max<std::size_t>(lines / std::max<std::size_t>(slots, 1), 1);
  const auto count = static_cast<unsigned>(std::min<std::size_t>(threads.Threads, most));
  return base::SplitRange(lines, count, threads.MinSliceLines);
}

static_assert(std::is_trivially_copyable_v<LedgerAccountRow> && std::is_trivially_destructible_v<LedgerAccountRow>,
              "lines are copied as bytes");

}  // namespace

UnitGroups GroupByUnit(const types::LedgerAccount& account, const GroupThreads& threads) {
  const std::vector<LedgerAccountRow>& rows = account.Rows;
  UnitGroups out;
  if (rows.empty()) return out;
  const Slots slots(account);
  const std::vector<base::Slice> slices = slicesOf(rows.size(), slots.size(), threads);
  const auto run = [&](const std::function<void(std::size_t)>& task) {
    base::RunTasks(slices.size(), threads.Threads, task);
  };

  // The lines of each slot, slice by slice (count[s][slot]).
  std::vector<std::vector<std::size_t>> count(slices.size());
  run([&](std::size_t s) {
    std::vector<std::size_t>& mine = count[s];
    mine.assign(slots.size(), 0);
    for (std::size_t i = slices[s].Begin; i < slices[s].End; ++i) ++mine[slots.of(rows[i])];
  });

  // The slots that lines use, by key: texts that lower-case alike are one
  // unit, numbered in ascending key order.
  std::vector<std::size_t> used;
  std::vector<std::string> keys(slots.size());
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const bool any = std::any_of(count.begin(), count.end(), [slot](const auto& c) { return c[slot] != 0; });
    if (!any) continue;
    used.push_back(slot);
    keys[slot] = UnitKey(slots.text(slot));
  }
  std::sort(used.begin(), used.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<uint32_t> unitOf(slots.size(), std::numeric_limits<uint32_t>::max());
  for (std::size_t i = 0; i < used.size(); ++i) {
    const std::string& key = keys[used[i]];
    if (i == 0 || key != keys[used[i - 1]]) {
      out.KeyBytes += key;
      out.KeyEnd.push_back(out.KeyBytes.size());
    }
    unitOf[used[i]] = static_cast<uint32_t>(out.KeyEnd.size() - 1);
  }
  std::vector<std::string>().swap(keys);
  std::vector<std::size_t>().swap(used);
  const std::size_t units = out.KeyEnd.size();

  // Where each slice places its first line of each unit: the unit's start,
  // after the unit's lines of the slices before it. The counts turn into
  // those places in turn, one per unit.
  std::vector<std::vector<std::size_t>> next(slices.size(), std::vector<std::size_t>(units, 0));
  for (std::size_t s = 0; s < slices.size(); ++s) {
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
      if (count[s][slot] != 0) next[s][unitOf[slot]] += count[s][slot];
    }
    std::vector<std::size_t>().swap(count[s]);
  }
  out.Begin.assign(units + 1, 0);
  std::size_t at = 0;
  for (std::size_t u = 0; u < units; ++u) {
    out.Begin[u] = at;
    for (std::size_t s = 0; s < slices.size(); ++s) at += std::exchange(next[s][u], at);
  }
  out.Begin[units] = at;

  out.Rows.resize(rows.size());
  run([&](std::size_t s) {
    std::vector<std::size_t>& place = next[s];
    for (std::size_t i = slices[s].Begin; i < slices[s].End; ++i)
      out.Rows[place[unitOf[slots.of(rows[i])]]++] = rows[i];
  });
  return out;
}

std::map<std::string, types::LedgerAccount> PerOrgUnit(const types::LedgerAccount& account) {
  const UnitGroups groups = GroupByUnit(account);
  std::map<std::string, types::LedgerAccount> out;
  for (std::size_t u = 0; u < groups.size(); ++u) {
    types::LedgerAccount& unit = out.emplace_hint(out.end(), groups.key(u), types::LedgerAccount())->second;
    unit.Name = account.Name;
    unit.AccountNumber = account.AccountNumber;
    unit.Texts = account.Texts;
    const auto lines = groups.rows(u);
    unit.Rows.assign(lines.begin(), lines.end());
  }
  return out;
}

std::map<std::string, types::LedgerAccount> PerOrgUnit(types::LedgerAccount&& account) {
  auto out = PerOrgUnit(static_cast<const types::LedgerAccount&>(account));
  std::vector<LedgerAccountRow>().swap(account.Rows);
  return out;
}

}  // namespace process
