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
    const types::LedgerAccountRows& rows = account.Rows;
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

// A used slot's key: where its bytes stand in the text of all keys, its
// place among the used slots, and eight bytes of it from where the sort
// has reached as one number, the first byte highest and bytes past the
// end zero; `Rest`, how many of its bytes are left from there, 9 for more
// than eight.
struct ByKey {
  uint64_t Chunk = 0;
  std::size_t Begin = 0;
  std::size_t End = 0;
  uint32_t Used = 0;
  uint32_t Rest = 0;
};

// Sorts `order` ascending by key bytes (`keys`[Begin, End)), eight bytes
// at a time: a range is sorted by its keys' eight bytes from `Depth` * 8
// on as numbers, then each run that agrees in them and goes on past them
// by the next eight. Keys are compared a whole chunk per step and only as
// far as they agree, so keys that share long beginnings cost their length
// once, not at every comparison. Equal keys end up side by side, in no
// particular order.
void sortByKey(std::vector<ByKey>& order, std::string_view keys) {
  struct Range {
    std::size_t Begin = 0, End = 0, Depth = 0;
  };
  // How far ahead a key's bytes are asked for while the range is read:
  // after a level's sort its keys lie scattered in `keys`.
  constexpr std::size_t kAhead = 16;
  std::vector<Range> todo;
  if (order.size() > 1) todo.push_back({0, order.size(), 0});
  const auto less = [](const ByKey& a, const ByKey& b) {
    return a.Chunk != b.Chunk ? a.Chunk < b.Chunk : a.Rest < b.Rest;
  };
  while (!todo.empty()) {
    const Range r = todo.back();
    todo.pop_back();
    // A key that reaches this depth has more than Depth * 8 bytes.
    const std::size_t from = r.Depth * 8;
    for (std::size_t i = r.Begin; i < r.End; ++i) {
      if (i + kAhead < r.End) __builtin_prefetch(keys.data() + order[i + kAhead].Begin + from);
      ByKey& k = order[i];
      const std::string_view key = keys.substr(k.Begin + from, k.End - k.Begin - from);
      uint64_t chunk = 0;
      for (std::size_t b = 0; b < 8; ++b) {
        chunk <<= 8;
        if (b < key.size()) chunk |= static_cast<unsigned char>(key[b]);
      }
      k.Chunk = chunk;
      k.Rest = static_cast<uint32_t>(std::min<std::size_t>(key.size(), 9));
    }
    const auto first = order.begin() + static_cast<std::ptrdiff_t>(r.Begin);
    std::sort(first, first + static_cast<std::ptrdiff_t>(r.End - r.Begin), less);
    for (std::size_t i = r.Begin; i < r.End;) {
      std::size_t j = i + 1;
      while (j < r.End && order[j].Chunk == order[i].Chunk && order[j].Rest == order[i].Rest) ++j;
      if (order[i].Rest > 8 && j - i > 1) todo.push_back({i, j, r.Depth + 1});
      i = j;
    }
  }
}

static_assert(std::is_trivially_copyable_v<LedgerAccountRow> && std::is_trivially_destructible_v<LedgerAccountRow>,
              "lines are copied as bytes");

}  // namespace

UnitGroups GroupByUnit(const types::LedgerAccount& account, const GroupThreads& threads) {
  const types::LedgerAccountRows& rows = account.Rows;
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
  // unit, numbered in ascending key order. Each used slot's key is made
  // once, into one text, and the keys are sorted eight bytes at a time.
  std::vector<std::size_t> used;
  std::string keyBytes;
  std::vector<ByKey> order;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const bool any = std::any_of(count.begin(), count.end(), [slot](const auto& c) { return c[slot] != 0; });
    if (!any) continue;
    ByKey& k = order.emplace_back();
    // As many used slots as unit texts and one, which fit 32 bits.
    k.Used = static_cast<uint32_t>(used.size());
    used.push_back(slot);
    k.Begin = keyBytes.size();
    AppendUnitKey(slots.text(slot), keyBytes);
    k.End = keyBytes.size();
  }
  sortByKey(order, keyBytes);
  const auto keyOf = [&keyBytes](const ByKey& k) {
    return std::string_view(keyBytes).substr(k.Begin, k.End - k.Begin);
  };
  std::vector<uint32_t> unitOf(slots.size(), std::numeric_limits<uint32_t>::max());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const std::string_view key = keyOf(order[i]);
    if (i == 0 || key != keyOf(order[i - 1])) {
      out.KeyBytes += key;
      out.KeyEnd.push_back(out.KeyBytes.size());
    }
    unitOf[used[order[i].Used]] = static_cast<uint32_t>(out.KeyEnd.size() - 1);
  }
  std::vector<ByKey>().swap(order);
  std::string().swap(keyBytes);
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

  if (!out.Rows.Reserve(rows.size())) throw std::bad_alloc();
  out.Rows.Resize(rows.size());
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
  types::LedgerAccountRows().swap(account.Rows);
  return out;
}

}  // namespace process
