// Outlay netting: the lines of one account in processing order, three
// passes over them, and the verifications left unsettled.
//
// Processing order is the lines ascending by verification (series bytes,
// then number; lines of one verification in file order), the whole list
// then reversed. Every verification key gets an entry number, and the
// passes read the lines' fields from arrays laid out in that order.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "process/process.h"
#include "process/scratch.h"
#include "process/verification_key.h"

namespace process {

Contributors::Contributors(std::span<const ContributorRun> runs) : runs_(runs) {
  for (const ContributorRun& r : runs) size_ += r.Count;
}

bool operator==(const Contributors& a, const Contributors& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

namespace {

using types::LedgerAccountRow;
using types::Verification;

constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Tables index lines, entries and references by 32 bits; an account of
// four billion lines does not fit in memory anyway.
uint32_t index32(std::size_t n) {
  if (n >= kNone) throw std::bad_alloc();
  return static_cast<uint32_t>(n);
}

// `Count` references in a row to the key of entry `Entry` (kNone: a key
// that no line has), as a description names them.
struct RefRun {
  uint32_t Entry;
  uint32_t Count;
};

// The lines in processing order, the fields the passes read, one array
// per field. Like every temporary of a netting, the arrays reuse what the
// thread's last netting held (ScratchVector): a report nets many small
// units in a row.
struct Lines {
  ScratchVector<uint32_t> Own;  // the entry of the line's verification key
  ScratchVector<int64_t> Debet;
  ScratchVector<int64_t> Kredit;
  ScratchVector<uint32_t> RefsEnd;  // the line's references end here in Refs
  ScratchVector<RefRun> Refs;       // the line's references, in description order
  ScratchVector<uint32_t> Line;     // where the line stands in the account

  std::size_t size() const { return Own.size(); }
};

// The verification table, by entry number: the amounts of the entry and
// the line whose other fields it carries.
struct Table {
  ScratchVector<int64_t> Debet;
  ScratchVector<int64_t> Kredit;
  ScratchVector<uint32_t> Line;  // kNone until pass 1 gives the entry a line

  explicit Table(std::size_t entries) : Debet(entries), Kredit(entries), Line(entries, kNone) {}
  bool isZero(uint32_t e) const { return Debet[e] == 0 && Kredit[e] == 0; }
};

// Lines of entry `By` named entry `Named` `Count` times while netting,
// with no other naming of `Named` between them.
struct Naming {
  uint32_t Named;
  uint32_t By;
  uint64_t Count;
};

// The namings of netting order, each entry's runs of one naming verification
// held as one.
class Namings {
 public:
  explicit Namings(std::size_t entries) : last_(entries, kNone) {}

  void add(uint32_t named, uint32_t by, uint64_t count) {
    const uint32_t last = last_[named];
    if (last != kNone && all_[last].By == by) {
      all_[last].Count += count;
      return;
    }
    last_[named] = index32(all_.size());
    all_.push_back({named, by, count});
  }

  const std::vector<Naming>& all() const { return all_; }

 private:
  ScratchVector<Naming> all_;
  ScratchVector<uint32_t> last_;  // per entry, its last naming in all_
};

int64_t satAdd(int64_t a, int64_t b);
int64_t satSub(int64_t a, int64_t b);

// The netting step: takes the smaller of two amounts off both; the rest
// stays on the side that was larger. Both results come from the values
// before the step.
void net(int64_t& old, int64_t& adjustment) {
  const int64_t v = satSub(old, adjustment);
  if (v > 0) {
    old = v;
    adjustment = 0;
  } else {
    adjustment = satSub(adjustment, old);
    old = 0;
  }
}

// Pass 1, totals per verification: the first line of a verification in
// processing order gives the entry its fields; the amounts of all its
// lines are summed.
void totals(const Lines& lines, Table& table) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const uint32_t e = lines.Own[i];
    if (table.Line[e] == kNone) {
      table.Line[e] = lines.Line[i];
      table.Debet[e] = lines.Debet[i];
      table.Kredit[e] = lines.Kredit[i];
    } else {
      table.Debet[e] = satAdd(table.Debet[e], lines.Debet[i]);
      table.Kredit[e] = satAdd(table.Kredit[e], lines.Kredit[i]);
    }
  }
}

// Pass 2, netting: every line that names verifications nets its own
// amounts against theirs, and its remainder replaces its own entry. A
// named key without a line stands for the zero record, which settles
// nothing and is never reported, so nothing is kept for it.
void netting(const Lines& lines, Table& table, Namings& namings) {
  uint32_t refsBegin = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const uint32_t refsEnd = lines.RefsEnd[i];
    const uint32_t self = lines.Own[i];
    const uint32_t first = std::exchange(refsBegin, refsEnd);
    // The three tests, in this order: the line names nothing, its own
    // amounts are 0, its verification's entry stands at 0.
    if (first == refsEnd) continue;
    if (lines.Debet[i] == 0 && lines.Kredit[i] == 0) continue;
    if (table.isZero(self)) continue;
    int64_t debet = lines.Debet[i];
    int64_t kredit = lines.Kredit[i];
    for (uint32_t r = first; r < refsEnd; ++r) {
      const uint32_t named = lines.Refs[r].Entry;
      if (named == kNone) continue;
      // A netting step leaves one of its two amounts at 0, and the two
      // pairs share no amount, so a reference taken again after both
      // pairs had their chance changes nothing: a run nets at most twice.
      for (uint32_t k = 0; k < std::min<uint32_t>(lines.Refs[r].Count, 2); ++k) {
        if (table.Debet[named] != 0 && kredit != 0) {
          net(table.Debet[named], kredit);
        } else if (table.Kredit[named] != 0 && debet != 0) {
          net(table.Kredit[named], debet);
        }
      }
      namings.add(named, self, lines.Refs[r].Count);
    }
    table.Line[self] = lines.Line[i];
    table.Debet[self] = debet;
    table.Kredit[self] = kredit;
  }
}

// Pass 3, collecting the faults: every entry of `order` with an amount
// left, in that order, with the verifications (`verificationOf` an entry)
// whose lines named it, in netting order.
template <class VerificationOf>
Validation collect(std::span<const LedgerAccountRow> rows, const Table& table, const std::vector<Naming>& namings,
                   const std::vector<uint32_t>& order, VerificationOf verificationOf);

// The lines of an account, in processing order, read into Lines: their
// keys packed where every line's verification packs as it is, their text
// forms otherwise. `order` (the entries in verification order) and
// `verificationOf` are what pass 3 needs.
class PackedKeys;
class TextKeys;

template <class Keys>
Validation validate(std::span<const LedgerAccountRow> rows) {
  const Keys keys(rows);
  Table table(keys.entries());
  Namings namings(keys.entries());
  totals(keys.lines(), table);
  netting(keys.lines(), table, namings);
  return collect(rows, table, namings.all(), keys.verificationOrder(rows, table),
                 [&](uint32_t e) { return keys.verificationOf(e, rows, table); });
}

// ---------------------------------------------------------------------------
// The machinery behind the rules.

int64_t satAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t satSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

bool verificationLess(const Verification& a, const Verification& b) {
  if (a.Series != b.Series) return a.Series < b.Series;
  return a.Number < b.Number;
}

// Appends a line to `lines`: its entry, amounts and place, and its
// references resolved to entries by `entryOf`, a run of one entry as one.
template <class EntryOf>
void append(Lines& lines, uint32_t own, const LedgerAccountRow& row, uint32_t pos, EntryOf entryOf) {
  lines.Own.push_back(own);
  lines.Debet.push_back(row.Debet);
  lines.Kredit.push_back(row.Kredit);
  lines.Line.push_back(pos);
  const std::size_t first = lines.Refs.size();
  const Verification* last = nullptr;
  for (const Verification& ref : row.LinkedVerifications()) {
    // The same verification again is the same entry: no search.
    const uint32_t entry = last != nullptr && *last == ref ? lines.Refs.back().Entry : entryOf(ref);
    if (lines.Refs.size() > first && lines.Refs.back().Entry == entry && lines.Refs.back().Count != kNone) {
      ++lines.Refs.back().Count;
    } else {
      lines.Refs.push_back({entry, 1});
    }
    last = &ref;
  }
  lines.RefsEnd.push_back(index32(lines.Refs.size()));
}

// Room for the lines, and for as many reference runs as there are runs of
// one verification in the descriptions.
void reserve(Lines& lines, std::span<const LedgerAccountRow> rows) {
  std::size_t refs = 0;
  for (const LedgerAccountRow& row : rows) {
    const auto names = row.LinkedVerifications();
    for (std::size_t i = 0; i < names.size(); ++i) refs += i == 0 || !(names[i] == names[i - 1]) ? 1 : 0;
  }
  lines.Own.reserve(rows.size());
  lines.Debet.reserve(rows.size());
  lines.Kredit.reserve(rows.size());
  lines.Line.reserve(rows.size());
  lines.RefsEnd.reserve(rows.size());
  lines.Refs.reserve(refs);
}

// Lines are read in key order, which is not the account's: each line's
// row and texts lie somewhere else in memory. Asking for them some lines
// ahead lets those reads overlap instead of waiting one after another;
// the texts are asked for once the row is at hand.
constexpr std::size_t kAhead = 16;

void prefetch(const void* at) {
#if defined(__GNUC__)
  __builtin_prefetch(at);
#else
  static_cast<void>(at);
#endif
}

void prefetchRow(const LedgerAccountRow& row) { prefetch(&row); }

// A row's record ends where it points and holds its references and texts
// before that, so the cache line before it is wanted too. Only a hint: an
// address outside the record is never read.
void prefetchTexts(const LedgerAccountRow& row) {
  if (row.Texts == nullptr) return;
  const auto at = reinterpret_cast<std::uintptr_t>(row.Texts);
  prefetch(row.Texts);
  prefetch(reinterpret_cast<const void*>(at - 64));
}

// Every line's verification packs as it is. The lines sort by their
// packed key, so a verification's lines are neighbours; entries are
// numbered by key in ascending order, which is verification order, and a
// reference finds its entry by a search of the sorted keys.
class PackedKeys {
 public:
  static bool fit(std::span<const LedgerAccountRow> rows) {
    return std::all_of(rows.begin(), rows.end(), [](const LedgerAccountRow& r) { return PacksAsIs(r.Verification); });
  }

  explicit PackedKeys(std::span<const LedgerAccountRow> rows) : PackedKeys(rows, sortedKeys(rows)) {}

  const Lines& lines() const { return lines_; }
  std::size_t entries() const { return index_.keys().size(); }

  ScratchVector<uint32_t> verificationOrder(std::span<const LedgerAccountRow>, const Table&) const {
    ScratchVector<uint32_t> order(entries());
    std::iota(order.begin(), order.end(), 0);
    return order;
  }

  // The key is the verification, one to one.
  Verification verificationOf(uint32_t e, std::span<const LedgerAccountRow>, const Table&) const {
    return Unpack(index_.keys()[e]);
  }

 private:
  // The line positions ascending by key.
  static ScratchVector<KeyedPosition> sortedKeys(std::span<const LedgerAccountRow> rows) {
    ScratchVector<KeyedPosition> sorted;
    sorted.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) sorted.push_back({Pack(rows[i].Verification), index32(i)});
    ScratchVector<KeyedPosition> buffer;
    SortByKey(sorted, buffer);
    return sorted;
  }

  static ScratchVector<uint64_t> uniqueKeys(const std::vector<KeyedPosition>& sorted) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) count += i == 0 || sorted[i].Key != sorted[i - 1].Key ? 1 : 0;
    ScratchVector<uint64_t> keys;
    keys.reserve(count);
    for (const KeyedPosition& k : sorted) {
      if (keys.empty() || keys.back() != k.Key) keys.push_back(k.Key);
    }
    return keys;
  }

  PackedKeys(std::span<const LedgerAccountRow> rows, const std::vector<KeyedPosition>& sorted)
      : index_(uniqueKeys(sorted)) {
    reserve(lines_, rows);
    auto entry = static_cast<uint32_t>(entries());
    for (std::size_t i = sorted.size(); i-- > 0;) {
      if (i >= kAhead) prefetchRow(rows[sorted[i - kAhead].Pos]);
      if (i >= kAhead / 2) prefetchTexts(rows[sorted[i - kAhead / 2].Pos]);
      if (i + 1 == sorted.size() || sorted[i].Key != sorted[i + 1].Key) --entry;
      append(lines_, entry, rows[sorted[i].Pos], sorted[i].Pos, [this](const Verification& ref) { return find(ref); });
    }
  }

  uint32_t find(const Verification& ref) const {
    const std::optional<uint64_t> key = PackText(ref);
    if (!key) return kNone;  // no line's text has another shape
    const std::size_t at = index_.find(*key);
    return at == KeyIndex::kNotFound ? kNone : static_cast<uint32_t>(at);
  }

  KeyIndex index_;  // the keys ascending, one per entry
  Lines lines_;
};

// Any verification: keys are the text forms, numbered in ascending text
// order. Two verifications can share a text ("A1" with 23 and "A" with
// 123), so lines of one key need not be neighbours in processing order,
// and the faults are put in the order of the verifications their entries
// carry when netting has ended.
class TextKeys {
 public:
  explicit TextKeys(std::span<const LedgerAccountRow> rows) {
    std::vector<KeyText> texts;
    texts.reserve(rows.size());
    for (const LedgerAccountRow& row : rows) texts.emplace_back(row.Verification);
    keys_ = texts;
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());

    std::vector<uint32_t> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order[i] = index32(i);
    std::stable_sort(order.begin(), order.end(), [&rows](uint32_t a, uint32_t b) {
      return verificationLess(rows[a].Verification, rows[b].Verification);
    });
    reserve(lines_, rows);
    for (auto pos = order.rbegin(); pos != order.rend(); ++pos) {
      append(lines_, find(texts[*pos]), rows[*pos], *pos,
             [this](const Verification& ref) { return find(KeyText(ref)); });
    }
  }

  const Lines& lines() const { return lines_; }
  std::size_t entries() const { return keys_.size(); }

  // Two entries never carry the same verification: it has one text.
  ScratchVector<uint32_t> verificationOrder(std::span<const LedgerAccountRow> rows, const Table& table) const {
    ScratchVector<uint32_t> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return verificationLess(rows[table.Line[a]].Verification, rows[table.Line[b]].Verification);
    });
    return order;
  }

  Verification verificationOf(uint32_t e, std::span<const LedgerAccountRow> rows, const Table& table) const {
    return rows[table.Line[e]].Verification;
  }

 private:
  uint32_t find(const KeyText& text) const {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), text);
    return at != keys_.end() && *at == text ? static_cast<uint32_t>(at - keys_.begin()) : kNone;
  }

  std::vector<KeyText> keys_;  // ascending, one per entry
  Lines lines_;
};

template <class VerificationOf>
Validation collect(std::span<const LedgerAccountRow> rows, const Table& table, const std::vector<Naming>& namings,
                   const std::vector<uint32_t>& order, VerificationOf verificationOf) {
  // The faults in order, and each entry's fault number.
  ScratchVector<uint32_t> faults;
  ScratchVector<uint32_t> faultOf(table.Line.size(), kNone);
  for (const uint32_t e : order) {
    if (table.isZero(e)) continue;
    faultOf[e] = index32(faults.size());
    faults.push_back(e);
  }
  // The namings of faults, grouped by fault and in netting order within
  // each: counted, then placed.
  ScratchVector<std::size_t> start(faults.size() + 1);
  for (const Naming& n : namings) {
    if (faultOf[n.Named] != kNone) ++start[faultOf[n.Named] + 1];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  ScratchVector<const Naming*> by(start.back());
  {
    ScratchVector<std::size_t> next;
    next.assign(start.begin(), start.end() - 1);
    for (const Naming& n : namings) {
      if (faultOf[n.Named] != kNone) by[next[faultOf[n.Named]]++] = &n;
    }
  }

  Validation v;
  // Runs of one verification named several times in a row.
  ScratchVector<std::size_t> firstRun(faults.size() + 1);
  for (std::size_t f = 0; f < faults.size(); ++f) {
    firstRun[f] = v.Runs.size();
    for (std::size_t i = start[f]; i < start[f + 1]; ++i) {
      if (i > start[f] && by[i]->By == by[i - 1]->By) {
        v.Runs.back().Count += by[i]->Count;
      } else {
        v.Runs.push_back({verificationOf(by[i]->By), by[i]->Count});
      }
    }
  }
  firstRun[faults.size()] = v.Runs.size();
  v.Faults.reserve(faults.size());
  const std::span<const ContributorRun> runs(v.Runs);
  for (std::size_t f = 0; f < faults.size(); ++f) {
    const uint32_t e = faults[f];
    FaultyOutlay& fault = v.Faults.emplace_back();
    fault.Row = rows[table.Line[e]];
    fault.Row.Debet = table.Debet[e];
    fault.Row.Kredit = table.Kredit[e];
    fault.ContributingVerifications = Contributors(runs.subspan(firstRun[f], firstRun[f + 1] - firstRun[f]));
  }
  v.Ok = v.Faults.empty();
  return v;
}

}  // namespace

Validation ValidateOutlays(std::span<const LedgerAccountRow> rows) {
  if (PackedKeys::fit(rows)) return validate<PackedKeys>(rows);
  return validate<TextKeys>(rows);
}

Validation ValidateOutlays(const types::LedgerAccount& account) { return ValidateOutlays(account.Rows); }

}  // namespace process
