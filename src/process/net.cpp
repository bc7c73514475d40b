// Outlay netting: the lines of one account in processing order, three
// passes over them, and the verifications left unsettled.
//
// Processing order is the lines ascending by verification (series bytes,
// then number; lines of one verification in file order), the whole list
// then reversed. Every verification key gets an entry number, and the
// passes read each line's entry, amounts and references from a record laid
// out in that order. The records are made in one read of the account in
// its own order, so that rows and the records holding their references
// are read one after another as they lie in memory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A line as the passes read it: what they need of its row, in processing
// order, so that they read it in sequence.
struct LineFields {
  int64_t Debet;
  int64_t Kredit;
  uint32_t Own;        // the entry of the line's verification key
  uint32_t Pos;        // where the line stands in the account
  uint32_t RefsBegin;  // the line's references are Refs[RefsBegin, RefsEnd),
  uint32_t RefsEnd;    // in description order
};

// The lines in processing order, and their references. Like every
// temporary of a netting, the arrays reuse what the thread's last netting
// held (ScratchVector): a report nets many small units in a row.
struct Lines {
  ScratchVector<LineFields> All;
  ScratchVector<RefRun> Refs;

  std::size_t size() const { return All.size(); }
  const LineFields& operator[](std::size_t i) const { return All[i]; }
};

// An entry's two amounts, side by side: netting reads both.
struct Amounts {
  int64_t Debet = 0;
  int64_t Kredit = 0;

  bool isZero() const { return Debet == 0 && Kredit == 0; }
};

// The verification table, by entry number: the amounts of the entry and
// the line whose other fields it carries.
struct Table {
  ScratchVector<Amounts> Amount;
  ScratchVector<uint32_t> Line;  // kNone until pass 1 gives the entry a line

  explicit Table(std::size_t entries) : Amount(entries), Line(entries, kNone) {}
  bool isZero(uint32_t e) const { return Amount[e].isZero(); }
};

// The lines that netted in pass 2, by place in processing order, in
// netting order: their references are the namings pass 3 reports.
using Netted = ScratchVector<uint32_t>;

int64_t satAdd(int64_t a, int64_t b);
int64_t satSub(int64_t a, int64_t b);
void prefetchTextsAhead(std::span<const LedgerAccountRow> rows, std::size_t i);
void prefetchAhead(const Lines& lines, std::size_t i, const Table& table);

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
    const LineFields& line = lines[i];
    Amounts& entry = table.Amount[line.Own];
    if (table.Line[line.Own] == kNone) {
      table.Line[line.Own] = line.Pos;
      entry = {line.Debet, line.Kredit};
    } else {
      entry.Debet = satAdd(entry.Debet, line.Debet);
      entry.Kredit = satAdd(entry.Kredit, line.Kredit);
    }
  }
}

// Pass 2, netting: every line that names verifications nets its own
// amounts against theirs, and its remainder replaces its own entry. A
// named key without a line stands for the zero record, which settles
// nothing and is never reported, so nothing is kept for it. The lines
// that net are kept, in order, for pass 3.
void netting(const Lines& lines, Table& table, Netted& netted) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    prefetchAhead(lines, i, table);
    const LineFields& line = lines[i];
    const uint32_t self = line.Own;
    // The three tests, in this order: the line names nothing, its own
    // amounts are 0, its verification's entry stands at 0.
    if (line.RefsBegin == line.RefsEnd) continue;
    if (line.Debet == 0 && line.Kredit == 0) continue;
    if (table.isZero(self)) continue;
    netted.push_back(static_cast<uint32_t>(i));
    int64_t debet = line.Debet;
    int64_t kredit = line.Kredit;
    for (uint32_t r = line.RefsBegin; r < line.RefsEnd; ++r) {
      const uint32_t named = lines.Refs[r].Entry;
      if (named == kNone) continue;
      Amounts& other = table.Amount[named];
      // A netting step leaves one of its two amounts at 0, and the two
      // pairs share no amount, so a reference taken again after both
      // pairs had their chance changes nothing: a run nets at most twice.
      for (uint32_t k = 0; k < std::min<uint32_t>(lines.Refs[r].Count, 2); ++k) {
        if (other.Debet != 0 && kredit != 0) {
          net(other.Debet, kredit);
        } else if (other.Kredit != 0 && debet != 0) {
          net(other.Kredit, debet);
        }
      }
    }
    table.Line[self] = line.Pos;
    table.Amount[self] = {debet, kredit};
  }
}

// Pass 3, collecting the faults: every entry of `order` with an amount
// left, in that order, with the verifications whose netted lines named it
// (a named key without a line aside), in netting order, runs of one
// verification held as one. An entry's verification is that of the line
// it carries. They replace what `v` held, in the memory it holds.
template <class Order>
void collect(std::span<const LedgerAccountRow> rows, const Table& table, const Lines& lines, const Netted& netted,
             const Order& order, Validation& v);

// The lines of an account, in processing order, read into Lines, by one
// of three numberings of the keys. Where every line's verification packs
// as it is: the ranks of the numbers among a range of them when they lie
// close together (DenseKeys), else a sort and a search of the packed keys
// (SparseKeys). Otherwise the keys are the text forms (TextKeys).
// verificationOrder() gives the entries in verification order, which
// pass 3 needs.
template <class SlotEntries>
class DenseKeys;
class SparseKeys;
class TextKeys;

template <class Keys, class... Survey>
void validate(Validation& v, std::span<const LedgerAccountRow> rows, const Survey&... survey) {
  const Keys keys(rows, survey...);
  Table table(keys.entries());
  Netted netted;
  netted.reserve(keys.lines().size());
  totals(keys.lines(), table);
  netting(keys.lines(), table, netted);
  collect(rows, table, keys.lines(), netted, keys.verificationOrder(rows, table), v);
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

// A line's entry, and its place in processing order.
struct Place {
  uint32_t Entry;
  uint32_t At;
};

// Appends a row's references to `refs`, resolved to entries by `entryOf`,
// a run of one entry as one.
template <class EntryOf>
void appendRefs(ScratchVector<RefRun>& refs, const LedgerAccountRow& row, EntryOf entryOf) {
  const std::size_t first = refs.size();
  const Verification* last = nullptr;
  for (const Verification& ref : row.LinkedVerifications()) {
    // The same verification again is the same entry: no search.
    const uint32_t entry = last != nullptr && *last == ref ? refs.back().Entry : entryOf(ref);
    if (refs.size() > first && refs.back().Entry == entry && refs.back().Count != kNone) {
      ++refs.back().Count;
    } else {
      refs.push_back({entry, 1});
    }
    last = &ref;
  }
}

// Reads the rows into `lines` in account order: line i goes to the entry
// and place that `placeOf(i)` gives, its references are resolved by
// `entryOf`. The rows, and the records their references are kept in, are
// read one after another as they lie in memory; what is scattered is the
// writing of one small record per line.
template <class PlaceOf, class EntryOf>
void gather(std::span<const LedgerAccountRow> rows, Lines& lines, PlaceOf placeOf, EntryOf entryOf) {
  const std::size_t n = index32(rows.size());
  lines.All.resize(n);
  // Most lines name one verification or none; more grow the array.
  lines.Refs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    prefetchTextsAhead(rows, i);
    const LedgerAccountRow& row = rows[i];
    const Place p = placeOf(i);
    const auto refsBegin = static_cast<uint32_t>(lines.Refs.size());
    appendRefs(lines.Refs, row, entryOf);
    lines.All[p.At] = {row.Debet, row.Kredit, p.Entry, static_cast<uint32_t>(i), refsBegin, index32(lines.Refs.size())};
  }
}

// How far ahead a read is asked for, in lines or faults.
constexpr std::size_t kAhead = 16;

void prefetch(const void* at) {
#if defined(__GNUC__)
  __builtin_prefetch(at);
#else
  static_cast<void>(at);
#endif
}

// The records of a unit's references lie apart, among those of the
// account's other units: the record of a line some lines ahead is asked
// for.
void prefetchTextsAhead(std::span<const LedgerAccountRow> rows, std::size_t i) {
  if (i + kAhead < rows.size()) types::PrefetchTexts(rows[i + kAhead]);
}

// For netting, the entry that a line some lines ahead names first is
// asked for: entries named by lines near each other in processing order
// lie near each other, though too irregularly for the processor to see
// it.
void prefetchAhead(const Lines& lines, std::size_t i, const Table& table) {
  if (i + kAhead >= lines.size()) return;
  const LineFields& ahead = lines[i + kAhead];
  if (ahead.RefsBegin == ahead.RefsEnd) return;
  const uint32_t named = lines.Refs[ahead.RefsBegin].Entry;
  if (named != kNone) prefetch(&table.Amount[named]);
}

// The entries 0, 1, ... in a range-for: the verification order of
// numberings whose entries ascend by key.
class Ascending {
 public:
  class iterator {
   public:
    explicit iterator(uint32_t e) : e_(e) {}
    uint32_t operator*() const { return e_; }
    iterator& operator++() {
      ++e_;
      return *this;
    }
    bool operator!=(const iterator& other) const { return e_ != other.e_; }

   private:
    uint32_t e_;
  };

  explicit Ascending(std::size_t entries) : end_(static_cast<uint32_t>(entries)) {}
  iterator begin() const { return iterator(0); }
  iterator end() const { return iterator(end_); }

 private:
  uint32_t end_;
};

// The entry of a reference whose key is packed, `entryOfKey` giving that
// of a packed key. A text without the packed shape is no line's key: no
// line's text has another shape.
template <class EntryOfKey>
uint32_t entryOfPacked(const Verification& ref, EntryOfKey entryOfKey) {
  if (PacksAsIs(ref)) return entryOfKey(Pack(ref));
  const std::optional<uint64_t> key = PackOtherText(ref);
  return key ? entryOfKey(*key) : kNone;
}

// Whether every line's verification packs as it is; if so, `slots` has
// the range of their numbers for each series byte.
bool survey(std::span<const LedgerAccountRow> rows, KeySlots& slots) {
  for (const LedgerAccountRow& row : rows) {
    if (!PacksAsIs(row.Verification)) return false;
    slots.add(Pack(row.Verification));
  }
  return true;
}

// The ranks of the slots take at most this many slots per line (and a
// few for a short account), a bit and a half each, so that their memory
// stays a small part of a line's; a table of 32 bits a slot, at most
// kTableSlotsPerLine.
constexpr uint64_t kSlotsPerLine = 64;
constexpr uint64_t kTableSlotsPerLine = 4;
constexpr uint64_t kFewSlots = 64;
// Below this many lines, ranking the slots costs more than a sort of the
// few keys and a search among them: a report nets many small units.
constexpr std::size_t kFewLines = 16;

// Lays out `slots` for the lines of `rows` if their numbers lie close
// enough together for DenseKeys.
bool layOutDense(std::span<const LedgerAccountRow> rows, KeySlots& slots) {
  const uint64_t lines = rows.size();
  const uint64_t limit = lines > (std::numeric_limits<uint64_t>::max() - kFewSlots) / kSlotsPerLine
                             ? std::numeric_limits<uint64_t>::max()
                             : lines * kSlotsPerLine + kFewSlots;
  return slots.layOut(std::min<uint64_t>(limit, std::numeric_limits<std::size_t>::max() - 64));
}

// Every line's verification packs as it is, and their numbers lie close
// together: entries are numbered by slot (KeySlots), in ascending order,
// which is verification order, and the ranks of the slots that lines
// have (SlotRanks, or SlotTable where they lie closest) give a key's
// entry. The lines of each entry are counted first, so each line's place
// in processing order follows from the counts (a counting sort).
template <class SlotEntries>
class DenseKeys {
 public:
  // The tables by slot and by entry last only while the lines are read:
  // what they free, the tables of the passes can take.
  DenseKeys(std::span<const LedgerAccountRow> rows, const KeySlots& slots) {
    index32(rows.size());  // the counts below fit
    const auto slotOf = [&slots](const Verification& v) { return slots.slot(Pack(v)); };
    SlotEntries entryOf(slots.size());
    for (const LedgerAccountRow& row : rows) entryOf.set(slotOf(row.Verification));
    entryOf.rank();
    entries_ = entryOf.count();
    // By entry, its lines, then how many lines of lower keys there are,
    // then, as lines are placed, how many lines of lower keys or of this
    // key are placed.
    ScratchVector<uint32_t> placed(entries_, 0);
    for (const LedgerAccountRow& row : rows) ++placed[entryOf.of(slotOf(row.Verification))];
    uint32_t lower = 0;
    for (uint32_t& count : placed) lower += std::exchange(count, lower);  // at most the lines
    gather(
        rows, lines_,
        [&](std::size_t i) {
          const uint32_t e = entryOf.of(slotOf(rows[i].Verification));
          return Place{e, static_cast<uint32_t>(rows.size() - 1 - placed[e]++)};
        },
        [&](const Verification& ref) {
          return entryOfPacked(ref, [&](uint64_t key) {
            const std::size_t slot = slots.slot(key);
            return slot == KeySlots::kNoSlot ? kNone : entryOf.of(slot);
          });
        });
  }

  const Lines& lines() const { return lines_; }
  std::size_t entries() const { return entries_; }
  Ascending verificationOrder(std::span<const LedgerAccountRow>, const Table&) const { return Ascending(entries_); }

 private:
  std::size_t entries_ = 0;
  Lines lines_;
};

// Every line's verification packs as it is, their numbers far apart. The
// lines sort by their packed key, so a verification's lines are
// neighbours; entries are numbered by key in ascending order, which is
// verification order, and a reference finds its entry by a search of the
// sorted keys.
class SparseKeys {
 public:
  explicit SparseKeys(std::span<const LedgerAccountRow> rows) : SparseKeys(rows, sortedKeys(rows)) {}

  const Lines& lines() const { return lines_; }
  std::size_t entries() const { return index_.keys().size(); }
  Ascending verificationOrder(std::span<const LedgerAccountRow>, const Table&) const { return Ascending(entries()); }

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

  SparseKeys(std::span<const LedgerAccountRow> rows, const std::vector<KeyedPosition>& sorted)
      : index_(uniqueKeys(sorted)) {
    // Each line's entry and place, by where it stands in the account.
    ScratchVector<Place> places(sorted.size());
    uint32_t entry = 0;
    for (std::size_t k = 0; k < sorted.size(); ++k) {
      if (k > 0 && sorted[k].Key != sorted[k - 1].Key) ++entry;
      places[sorted[k].Pos] = {entry, static_cast<uint32_t>(sorted.size() - 1 - k)};
    }
    gather(
        rows, lines_, [&](std::size_t i) { return places[i]; }, [this](const Verification& ref) { return find(ref); });
  }

  uint32_t find(const Verification& ref) const {
    return entryOfPacked(ref, [this](uint64_t key) {
      const std::size_t at = index_.find(key);
      return at == KeyIndex::kNotFound ? kNone : static_cast<uint32_t>(at);
    });
  }

  KeyIndex index_;  // the keys ascending, one per entry
  Lines lines_;
};

// A verification's text form as four words that compare as the text
// does: its bytes big-endian, zeros after them (a zero byte sorts first)
// and its length in the last byte. The text path sorts and searches these
// in place of the bytes.
struct TextWords {
  static constexpr std::size_t kBytes = 32;
  static_assert(sizeof(KeyText) < kBytes, "a text form and its length fit the words");
  std::array<uint64_t, kBytes / 8> W{};

  TextWords() = default;
  explicit TextWords(const Verification& v) {
    const KeyText text(v);
    const std::string_view bytes = text.view();
    std::array<unsigned char, kBytes> b{};
    std::copy(bytes.begin(), bytes.end(), b.begin());
    b[kBytes - 1] = static_cast<unsigned char>(bytes.size());
    for (std::size_t w = 0; w < W.size(); ++w) {
      for (std::size_t k = 0; k < 8; ++k) W[w] = (W[w] << 8) | b[w * 8 + k];
    }
  }
  friend bool operator==(const TextWords& a, const TextWords& b) { return a.W == b.W; }
  friend bool operator<(const TextWords& a, const TextWords& b) {
    return std::lexicographical_compare(a.W.begin(), a.W.end(), b.W.begin(), b.W.end());
  }
};

// A verification in verification order (its series as text, then its
// number) as two words: the series' bytes big-endian with its length in
// the low byte, then the number; `At` (a line or an entry) breaks ties,
// which keeps the order of equal verifications as they came.
struct NumericAt {
  uint64_t Series = 0;
  int64_t Number = 0;
  uint32_t At = 0;

  NumericAt(const Verification& v, uint32_t at) : Number(v.Number), At(at) {
    static_assert(types::ShortText::kCapacity < 8, "a series and its length fit a word");
    const std::string_view series = v.Series.view();
    for (std::size_t k = 0; k + 1 < 8; ++k) {
      Series = (Series << 8) | (k < series.size() ? static_cast<unsigned char>(series[k]) : 0U);
    }
    Series = (Series << 8) | series.size();
  }
  friend bool operator<(const NumericAt& a, const NumericAt& b) {
    if (a.Series != b.Series) return a.Series < b.Series;
    if (a.Number != b.Number) return a.Number < b.Number;
    return a.At < b.At;
  }
};

// Any verification: keys are the text forms, numbered in ascending text
// order. Two verifications can share a text ("A1" with 23 and "A" with
// 123), so lines of one key need not be neighbours in processing order,
// and the faults are put in the order of the verifications their entries
// carry when netting has ended.
class TextKeys {
 public:
  explicit TextKeys(std::span<const LedgerAccountRow> rows) {
    const std::size_t n = rows.size();
    ScratchVector<uint32_t> entryOf(n);
    {
      // The lines by their text: each run of one text is an entry.
      struct TextAt {
        TextWords Text;
        uint32_t Line;
      };
      ScratchVector<TextAt> byText;
      byText.reserve(n);
      for (std::size_t i = 0; i < n; ++i) byText.push_back({TextWords(rows[i].Verification), index32(i)});
      std::sort(byText.begin(), byText.end(), [](const TextAt& a, const TextAt& b) { return a.Text < b.Text; });
      for (const TextAt& t : byText) {
        if (keys_.empty() || !(keys_.back() == t.Text)) keys_.push_back(t.Text);
        entryOf[t.Line] = index32(keys_.size() - 1);
      }
    }
    // Processing order: by verification, lines of one verification in
    // account order, then read from the back.
    ScratchVector<NumericAt> byNumber;
    byNumber.reserve(n);
    for (std::size_t i = 0; i < n; ++i) byNumber.emplace_back(rows[i].Verification, index32(i));
    std::sort(byNumber.begin(), byNumber.end());
    ScratchVector<Place> places(n);
    for (std::size_t k = 0; k < n; ++k) {
      const uint32_t line = byNumber[k].At;
      places[line] = {entryOf[line], static_cast<uint32_t>(n - 1 - k)};
    }
    gather(
        rows, lines_, [&](std::size_t i) { return places[i]; },
        [this](const Verification& ref) { return find(TextWords(ref)); });
  }

  const Lines& lines() const { return lines_; }
  std::size_t entries() const { return keys_.size(); }

  // Two entries never carry the same verification: it has one text.
  ScratchVector<uint32_t> verificationOrder(std::span<const LedgerAccountRow> rows, const Table& table) const {
    ScratchVector<NumericAt> byNumber;
    byNumber.reserve(keys_.size());
    for (std::size_t e = 0; e < keys_.size(); ++e) byNumber.emplace_back(rows[table.Line[e]].Verification, index32(e));
    std::sort(byNumber.begin(), byNumber.end());
    ScratchVector<uint32_t> order;
    order.reserve(byNumber.size());
    for (const NumericAt& k : byNumber) order.push_back(k.At);
    return order;
  }

 private:
  uint32_t find(const TextWords& text) const {
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), text);
    return at != keys_.end() && *at == text ? static_cast<uint32_t>(at - keys_.begin()) : kNone;
  }

  std::vector<TextWords> keys_;  // ascending, one per entry
  Lines lines_;
};

// Calls `f(named, by, count)` for every reference of the netted lines
// to a key with a line, in netting order: the lines of entry `by` named
// entry `named` `count` times.
template <class F>
void forEachNaming(const Lines& lines, const Netted& netted, F f) {
  for (const uint32_t i : netted) {
    const LineFields& line = lines[i];
    for (uint32_t r = line.RefsBegin; r < line.RefsEnd; ++r) {
      if (lines.Refs[r].Entry != kNone) f(lines.Refs[r].Entry, line.Own, lines.Refs[r].Count);
    }
  }
}

// Lines of entry `By` named a fault `Count` times.
struct Naming {
  uint32_t By;
  uint32_t Count;
};

template <class Order>
void collect(std::span<const LedgerAccountRow> rows, const Table& table, const Lines& lines, const Netted& netted,
             const Order& order, Validation& v) {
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
  forEachNaming(lines, netted, [&](uint32_t named, uint32_t, uint32_t) {
    if (faultOf[named] != kNone) ++start[faultOf[named] + 1];
  });
  std::partial_sum(start.begin(), start.end(), start.begin());
  ScratchVector<Naming> by(start.back());
  {
    ScratchVector<std::size_t> next;
    next.assign(start.begin(), start.end() - 1);
    forEachNaming(lines, netted, [&](uint32_t named, uint32_t self, uint32_t count) {
      if (faultOf[named] != kNone) by[next[faultOf[named]]++] = {self, count};
    });
  }

  v.Faults.clear();
  v.Runs.clear();
  // Runs of one verification named several times in a row.
  ScratchVector<std::size_t> firstRun(faults.size() + 1);
  for (std::size_t f = 0; f < faults.size(); ++f) {
    firstRun[f] = v.Runs.size();
    for (std::size_t i = start[f]; i < start[f + 1]; ++i) {
      if (i > start[f] && by[i].By == by[i - 1].By) {
        v.Runs.back().Count += by[i].Count;
      } else {
        v.Runs.push_back({rows[table.Line[by[i].By]].Verification, by[i].Count});
      }
    }
  }
  firstRun[faults.size()] = v.Runs.size();
  v.Faults.reserve(faults.size());
  const std::span<const ContributorRun> runs(v.Runs);
  for (std::size_t f = 0; f < faults.size(); ++f) {
    // The faults' rows lie apart in the account: asking for one some
    // faults ahead lets the reads overlap.
    if (f + kAhead < faults.size()) prefetch(&rows[table.Line[faults[f + kAhead]]]);
    const uint32_t e = faults[f];
    FaultyOutlay& fault = v.Faults.emplace_back();
    fault.Row = rows[table.Line[e]];
    fault.Row.Debet = table.Amount[e].Debet;
    fault.Row.Kredit = table.Amount[e].Kredit;
    fault.ContributingVerifications = Contributors(runs.subspan(firstRun[f], firstRun[f + 1] - firstRun[f]));
  }
  v.Ok = v.Faults.empty();
}

}  // namespace

void ValidateOutlays(std::span<const LedgerAccountRow> rows, Validation& result) {
  if (rows.size() < kFewLines) {
    const bool packs = std::all_of(rows.begin(), rows.end(), [](const auto& r) { return PacksAsIs(r.Verification); });
    if (packs) {
      validate<SparseKeys>(result, rows);
    } else {
      validate<TextKeys>(result, rows);
    }
    return;
  }
  KeySlots slots;
  if (!survey(rows, slots)) {
    validate<TextKeys>(result, rows);
  } else if (!layOutDense(rows, slots)) {
    validate<SparseKeys>(result, rows);
  } else if (slots.size() <= rows.size() * kTableSlotsPerLine + kFewSlots) {
    validate<DenseKeys<SlotTable>>(result, rows, slots);
  } else {
    validate<DenseKeys<SlotRanks>>(result, rows, slots);
  }
}

Validation ValidateOutlays(std::span<const LedgerAccountRow> rows) {
  Validation v;
  ValidateOutlays(rows, v);
  return v;
}

Validation ValidateOutlays(const types::LedgerAccount& account) { return ValidateOutlays(account.Rows); }

KeepNettingMemory::KeepNettingMemory(std::size_t lines) {
  std::size_t bytes;
  if (__builtin_mul_overflow(lines, kNettingBytesPerLine, &bytes)) bytes = SIZE_MAX;
  keep_ = std::make_unique<ScratchKeep>(bytes);
}

KeepNettingMemory::~KeepNettingMemory() = default;

}  // namespace process
