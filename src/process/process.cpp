#include "process/process.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "process/keyed_hash.h"
#include "process/unit_key.h"
#include "text/case.h"

namespace process {

Contributors::Contributors(std::span<const ContributorRun> runs) : runs_(runs) {
  for (const ContributorRun& r : runs) size_ += r.Count;
}

bool operator==(const Contributors& a, const Contributors& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

namespace {

using types::LedgerAccountRow;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Tables index lines and entries by 32 bits; an account of four billion
// lines does not fit in memory anyway.
uint32_t index32(std::size_t n) {
  if (n >= kNone) throw std::bad_alloc();
  return static_cast<uint32_t>(n);
}

int64_t satAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? kMax : kMin;
  return r;
}

int64_t satSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) return b < 0 ? kMax : kMin;
  return r;
}

// Takes the smaller of two amounts off both; the rest stays on the side that
// was larger. Both results are computed from the values before the step.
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

// The key of a verification is its text form, series then number. While
// every series is one byte, the pair (byte, number) stands for that text
// one to one (the text starts with the byte; the rest is the number's one
// decimal form), so no text is formed per line. Other series take the
// text itself: "A1" with 23 and "A" with 123 are both the key A123.
struct LetterKey {
  int64_t Number;
  unsigned char Series;

  static LetterKey of(const types::Verification& v) { return {v.Number, static_cast<unsigned char>(v.Series[0])}; }
  uint64_t hash() const { return KeyedHash(static_cast<uint64_t>(Number), Series); }
  friend bool operator==(const LetterKey&, const LetterKey&) = default;
};

struct TextKey {
  // A series of up to 7 bytes, a sign and 19 digits.
  unsigned char Size = 0;
  char Bytes[31] = {};

  static TextKey of(const types::Verification& v) {
    std::string text;
    v.AppendTo(text);
    TextKey k;
    k.Size = static_cast<unsigned char>(text.size());
    std::memcpy(k.Bytes, text.data(), text.size());
    return k;
  }
  std::string_view view() const { return {Bytes, Size}; }
  uint64_t hash() const { return KeyedHash(view()); }
  friend bool operator==(const TextKey& a, const TextKey& b) { return a.view() == b.view(); }
};

// The verification table's index: open addressing with linear probing
// over a keyed hash, at most half full. It hands out entry numbers, never
// pointers, so growing (which moves only slots and keys) invalidates
// nothing that a caller holds across an insert.
template <class Key>
class KeyTable {
 public:
  explicit KeyTable(std::size_t expected) {
    std::size_t slots = 16;
    while (slots / 2 < expected) slots *= 2;
    resize(slots);
    keys_.reserve(expected);
  }

  // The entry number of `key`, and whether it was made now: new keys get
  // the numbers 0, 1, 2, ... in the order they come.
  std::pair<uint32_t, bool> insert(const Key& key) {
    if ((keys_.size() + 1) * 2 > slots_.size()) resize(slots_.size() * 2);
    const uint64_t h = key.hash();
    const auto tag = static_cast<uint32_t>(h);
    for (std::size_t i = h >> shift_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.Entry == kNone) {
        s = {index32(keys_.size()), tag};
        keys_.push_back(key);
        return {s.Entry, true};
      }
      if (s.Tag == tag && keys_[s.Entry] == key) return {s.Entry, false};
    }
  }

 private:
  struct Slot {
    uint32_t Entry = kNone;
    uint32_t Tag = 0;  // low bits of the hash, to skip most key compares
  };

  void resize(std::size_t slots) {
    slots_.assign(slots, Slot{});
    mask_ = slots - 1;
    shift_ = 64 - __builtin_ctzll(slots);
    for (std::size_t e = 0; e < keys_.size(); ++e) {
      const uint64_t h = keys_[e].hash();
      std::size_t i = h >> shift_;
      while (slots_[i].Entry != kNone) i = (i + 1) & mask_;
      slots_[i] = {static_cast<uint32_t>(e), static_cast<uint32_t>(h)};
    }
  }

  std::vector<Slot> slots_;
  std::vector<Key> keys_;  // by entry number
  std::size_t mask_ = 0;
  int shift_ = 64;
};

// One entry of the verification table: the line whose fields it carries
// (kNone for the zero record) and the amounts left. `first` and `last`
// chain its contribution list through the runs of the netting.
struct Entry {
  int64_t Debet = 0;
  int64_t Kredit = 0;
  uint32_t Line = kNone;
  uint32_t First = kNone;
  uint32_t Last = kNone;
};

// `count` lines in a row of entry `by` named the entry whose list this is.
struct Run {
  uint32_t By;
  uint32_t Count;
  uint32_t Next;
};

void addContributor(Entry& named, uint32_t by, std::vector<Run>& runs) {
  if (named.Last != kNone && runs[named.Last].By == by && runs[named.Last].Count != kNone) {
    ++runs[named.Last].Count;
    return;
  }
  const uint32_t r = index32(runs.size());
  runs.push_back({by, 1, kNone});
  (named.Last == kNone ? named.First : runs[named.Last].Next) = r;
  named.Last = r;
}

bool verificationLess(const types::Verification& a, const types::Verification& b) {
  if (a.Series != b.Series) return a.Series < b.Series;
  return a.Number < b.Number;
}

bool everySeriesOneByte(const types::LedgerAccount& account) {
  for (const LedgerAccountRow& row : account.Rows) {
    if (row.Verification.Series.size() != 1) return false;
    for (const types::Verification& ref : row.LinkedVerifications) {
      if (ref.Series.size() != 1) return false;
    }
  }
  return true;
}

// An LSD radix sort of (key, position) pairs by key, a byte per pass,
// over the bytes in which the keys differ: stable, so equal keys keep the
// order of their positions. Verification numbers of an account take two
// or three bytes, so three passes replace the twenty-odd levels of a
// comparison sort.
struct KeyedPosition {
  uint64_t Key;
  uint32_t Pos;
};

void radixSort(std::vector<KeyedPosition>& items) {
  uint64_t all_or = 0;
  uint64_t all_and = ~uint64_t{0};
  for (const KeyedPosition& it : items) {
    all_or |= it.Key;
    all_and &= it.Key;
  }
  const uint64_t varying = all_or ^ all_and;
  std::vector<KeyedPosition> out(items.size());
  for (int shift = 0; shift < 64; shift += 8) {
    if (((varying >> shift) & 0xff) == 0) continue;
    std::size_t count[257] = {};
    for (const KeyedPosition& it : items) ++count[((it.Key >> shift) & 0xff) + 1];
    for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
    for (const KeyedPosition& it : items) out[count[(it.Key >> shift) & 0xff]++] = it;
    items.swap(out);
  }
}

// sortRows: the positions of the lines ascending by series bytes, then
// number; lines of one verification keep their file order. One-byte
// series with numbers below 2^56, as exports have them, sort as one
// 64-bit key each (series byte on top), taken out of the lines once.
std::vector<uint32_t> sortRows(const std::vector<LedgerAccountRow>& rows, bool one_byte) {
  std::vector<uint32_t> order;
  order.reserve(rows.size());
  constexpr int64_t kKeyNumbers = int64_t{1} << 56;
  const bool keyed = one_byte && std::all_of(rows.begin(), rows.end(), [](const LedgerAccountRow& r) {
                       return r.Verification.Number >= 0 && r.Verification.Number < kKeyNumbers;
                     });
  if (keyed) {
    std::vector<KeyedPosition> items;
    items.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const types::Verification& v = rows[i].Verification;
      items.push_back(
          {uint64_t{static_cast<unsigned char>(v.Series[0])} << 56 | static_cast<uint64_t>(v.Number), index32(i)});
    }
    radixSort(items);
    for (const KeyedPosition& item : items) order.push_back(item.Pos);
    return order;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) order.push_back(index32(i));
  std::stable_sort(order.begin(), order.end(), [&rows](uint32_t a, uint32_t b) {
    return verificationLess(rows[a].Verification, rows[b].Verification);
  });
  return order;
}

template <class Key>
Validation validate(const types::LedgerAccount& account) {
  const std::vector<LedgerAccountRow>& lines = account.Rows;
  std::vector<uint32_t> rows = sortRows(lines, std::is_same_v<Key, LetterKey>);
  std::reverse(rows.begin(), rows.end());

  KeyTable<Key> table(rows.size());
  std::vector<Entry> entries;  // by entry number
  entries.reserve(rows.size());
  std::vector<uint32_t> own(rows.size());  // own[i]: the entry of rows[i]
  std::vector<Run> runs;

  // Pass 1: the first line of a verification in processing order gives the
  // entry its fields; the amounts of all its lines are summed.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LedgerAccountRow& row = lines[rows[i]];
    const auto [e, inserted] = table.insert(Key::of(row.Verification));
    if (inserted) {
      entries.push_back({row.Debet, row.Kredit, rows[i], kNone, kNone});
    } else {
      entries[e].Debet = satAdd(entries[e].Debet, row.Debet);
      entries[e].Kredit = satAdd(entries[e].Kredit, row.Kredit);
    }
    own[i] = e;
  }

  // Pass 2: every line that names verifications nets its own amounts
  // against theirs. Entries are reached by number: a new entry may move
  // them all.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LedgerAccountRow& row = lines[rows[i]];
    const uint32_t self = own[i];
    if (row.LinkedVerifications.empty()) continue;
    if (row.Debet == 0 && row.Kredit == 0) continue;
    if (entries[self].Debet == 0 && entries[self].Kredit == 0) continue;
    int64_t debet = row.Debet;
    int64_t kredit = row.Kredit;
    for (const types::Verification& ref : row.LinkedVerifications) {
      const auto [l, inserted] = table.insert(Key::of(ref));
      if (inserted) entries.emplace_back();  // the zero record
      Entry& linked = entries[l];
      if (linked.Debet != 0 && kredit != 0) {
        net(linked.Debet, kredit);
      } else if (linked.Kredit != 0 && debet != 0) {
        net(linked.Kredit, debet);
      }
      addContributor(linked, self, runs);
    }
    // The line's own remainder replaces the entry, whatever stood there.
    entries[self].Line = rows[i];
    entries[self].Debet = debet;
    entries[self].Kredit = kredit;
  }

  // Pass 3: every entry with an amount left is a fault, in ascending
  // order of its verification. Netting never gives a zero record an
  // amount, so every entry left carries a line.
  std::vector<uint32_t> left;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if ((entries[e].Debet != 0 || entries[e].Kredit != 0) && entries[e].Line != kNone) {
      left.push_back(static_cast<uint32_t>(e));
    }
  }
  auto verificationOf = [&](uint32_t e) -> const types::Verification& { return lines[entries[e].Line].Verification; };
  std::sort(left.begin(), left.end(),
            [&](uint32_t a, uint32_t b) { return verificationLess(verificationOf(a), verificationOf(b)); });
  Validation v;
  std::vector<std::size_t> firstRun;  // per fault, into v.Runs
  firstRun.reserve(left.size());
  for (const uint32_t e : left) {
    firstRun.push_back(v.Runs.size());
    for (uint32_t r = entries[e].First; r != kNone; r = runs[r].Next) {
      v.Runs.push_back({verificationOf(runs[r].By), runs[r].Count});
    }
  }
  v.Faults.reserve(left.size());
  for (std::size_t f = 0; f < left.size(); ++f) {
    const Entry& e = entries[left[f]];
    FaultyOutlay& fault = v.Faults.emplace_back();
    fault.Row = lines[e.Line];
    fault.Row.Debet = e.Debet;
    fault.Row.Kredit = e.Kredit;
    const std::size_t end = f + 1 < left.size() ? firstRun[f + 1] : v.Runs.size();
    fault.ContributingVerifications =
        Contributors(std::span<const ContributorRun>(v.Runs).subspan(firstRun[f], end - firstRun[f]));
  }
  v.Ok = v.Faults.empty();
  return v;
}

// Lets the system take back the whole pages of [from, to), which hold
// lines already copied elsewhere and never read again. The memory stays
// allocated (it reads as zeros), so freeing it later is as usual.
void releasePages(const void* from, const void* to) {
  static const long page_size = ::sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return;
  const auto page = static_cast<uintptr_t>(page_size);
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(from) + page - 1) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(to) & ~(page - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

// The addresses from the first to the end of the last of the texts added,
// empty texts left out; handed on and emptied by handTo.
class TextSpan {
 public:
  void add(std::string_view text) {
    if (text.empty()) return;
    lo_ = std::min(lo_, reinterpret_cast<uintptr_t>(text.data()));
    hi_ = std::max(hi_, reinterpret_cast<uintptr_t>(text.data() + text.size()));
  }
  void handTo(const std::function<void(const char*, const char*)>& to) {
    if (lo_ < hi_) to(reinterpret_cast<const char*>(lo_), reinterpret_cast<const char*>(hi_));
    lo_ = UINTPTR_MAX;
    hi_ = 0;
  }

 private:
  uintptr_t lo_ = UINTPTR_MAX;
  uintptr_t hi_ = 0;
};

// Groups the lines of `account` by unit key in one walk that finds each
// line's unit, then one that copies the lines there, every unit's room
// reserved at once. An account has few distinct unit texts but many lines,
// so each text is lower-cased and looked up by key once; later lines with
// the same text find their unit by one keyed-hash lookup, and a run of
// lines with the same text by one comparison. Absent and empty texts share
// the key "". With `release`, the account's lines are let go of behind
// the copy.
std::map<std::string, types::LedgerAccount> groupByUnit(const types::LedgerAccount& account, bool release,
                                                        const std::function<void(const char*, const char*)>& read) {
  const std::vector<LedgerAccountRow>& rows = account.Rows;
  constexpr std::size_t kReleaseLines = std::size_t{1} << 14;
  TextSpan seen;                          // the unit texts read since `read` was last called
  std::map<std::string, uint32_t> byKey;  // unit key to unit number
  std::unordered_map<std::string_view, uint32_t, KeyedTextHash> byText;
  std::vector<std::size_t> counts;  // lines per unit
  std::vector<uint32_t> unitOf;     // per line
  unitOf.reserve(rows.size());
  std::string_view lastText;
  uint32_t last = kNone;
  for (const LedgerAccountRow& row : rows) {
    const std::string_view text = *row.OrganizationUnit;
    if (read) {
      seen.add(text);
      if (unitOf.size() % kReleaseLines == kReleaseLines - 1) seen.handTo(read);
    }
    if (last == kNone || lastText != text) {
      auto [cached, isNew] = byText.try_emplace(text, 0);
      if (isNew) {
        // Texts that lower-case alike share the unit.
        const auto [unit, fresh] = byKey.try_emplace(text::LowerCaseUtf8OrWindows1252(text), index32(counts.size()));
        if (fresh) counts.push_back(0);
        cached->second = unit->second;
      }
      last = cached->second;
      lastText = text;
    }
    unitOf.push_back(last);
    ++counts[last];
  }
  if (read) seen.handTo(read);

  std::map<std::string, types::LedgerAccount> out;
  std::vector<types::LedgerAccount*> units(counts.size());
  for (const auto& [key, unit] : byKey) {
    types::LedgerAccount& acc = out[key];
    acc.Name = account.Name;
    acc.AccountNumber = account.AccountNumber;
    acc.Rows.reserve(counts[unit]);
    units[unit] = &acc;
  }
  std::size_t released = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    units[unitOf[i]]->Rows.push_back(rows[i]);
    if (release && i + 1 - released >= kReleaseLines) {
      releasePages(rows.data() + released, rows.data() + i + 1);
      released = i + 1;
    }
  }
  // The rest too: freed room need not go back to the system, and the
  // caller may group every account before it nets any.
  if (release) releasePages(rows.data() + released, rows.data() + rows.size());
  return out;
}

static_assert(std::is_trivially_copyable_v<LedgerAccountRow> && std::is_trivially_destructible_v<LedgerAccountRow>,
              "lines are copied as bytes and their room let go of without destroying them");

}  // namespace

std::map<std::string, types::LedgerAccount> PerOrgUnit(const types::LedgerAccount& account) {
  return groupByUnit(account, false, {});
}

std::map<std::string, types::LedgerAccount> PerOrgUnit(types::LedgerAccount&& account,
                                                       const std::function<void(const char*, const char*)>& read) {
  auto out = groupByUnit(account, true, read);
  std::vector<LedgerAccountRow>().swap(account.Rows);
  return out;
}

Validation ValidateOutlays(const types::LedgerAccount& account) {
  if (everySeriesOneByte(account)) return validate<LetterKey>(account);
  return validate<TextKey>(account);
}

}  // namespace process
