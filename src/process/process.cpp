#include "process/process.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>
#include <type_traits>
#include <unordered_map>

#include "process/unit_key.h"

namespace process {

namespace {

using types::LedgerAccountRow;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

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

// One entry of the verification table. Instead of a copy of a line it points
// at the line whose fields it carries (nullptr for the zero record) and holds
// the amounts left, so netting tens of thousands of lines copies none.
// `namedBy` is the contribution list of this key: the entries of the lines
// that named it, in netting order. Entries never move while a call runs
// (see the tables below), so the pointers stay valid for the whole call.
struct Entry {
  const LedgerAccountRow* line = nullptr;
  int64_t Debet = 0;
  int64_t Kredit = 0;
  std::vector<const Entry*> namedBy;
};

bool verificationLess(const types::Verification& a, const types::Verification& b) {
  // One-letter series, as every export has them, compare as one byte each:
  // sorting the lines of a large account spent its time in string compares.
  if (a.Series.size() == 1 && b.Series.size() == 1) {
    const auto sa = static_cast<unsigned char>(a.Series[0]);
    const auto sb = static_cast<unsigned char>(b.Series[0]);
    if (sa != sb) return sa < sb;
    return a.Number < b.Number;
  }
  if (a.Series != b.Series) return a.Series < b.Series;  // bytes: char_traits<char> compares unsigned
  return a.Number < b.Number;
}

// The key of a verification is its text form, series then number. While
// every series is one byte, the pair (byte, number) stands for that text
// one to one (the text starts with the byte; the rest is the number's one
// decimal form), so the tables key by the pair and no text is formed per
// line. Other series take the text itself: "A1" with 23 and "A" with 123
// are both the key A123.
struct LetterKey {
  int64_t number;
  unsigned char series;

  friend bool operator==(const LetterKey&, const LetterKey&) = default;
};

struct LetterKeyHash {
  std::size_t operator()(const LetterKey& k) const {
    // splitmix64's finaliser over the number with the series byte mixed in.
    uint64_t x = static_cast<uint64_t>(k.number) ^ (uint64_t{k.series} << 56);
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
  }
};

// The verification table under one-letter keys: open addressing in one
// array of slots, the entries in a second array reserved for the most
// keys a call can meet, so they never move. Netting an account of tens of
// thousands of lines spent much of its time allocating and chasing the
// nodes of a node-based map.
class LetterTable {
 public:
  explicit LetterTable(std::size_t most) {
    entries_.reserve(most);
    std::size_t slots = 16;
    while (slots / 2 < most) slots *= 2;  // at most half full
    slots_.resize(slots);
    mask_ = slots - 1;
  }

  // The entry under `key`, and whether it was made now (a zero record).
  std::pair<Entry*, bool> tryEmplace(const LetterKey& key) {
    for (std::size_t i = LetterKeyHash{}(key) & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.entry == nullptr) {
        slot.key = key;
        slot.entry = &entries_.emplace_back();
        return {slot.entry, true};
      }
      if (slot.key == key) return {slot.entry, false};
    }
  }

  template <class F>
  void forEach(F f) const {
    for (const Entry& e : entries_) f(e);
  }

 private:
  struct Slot {
    LetterKey key{};
    Entry* entry = nullptr;
  };
  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
  std::size_t mask_ = 0;
};

// The table under text keys.
class TextTable {
 public:
  explicit TextTable(std::size_t most) { map_.reserve(most); }
  std::pair<Entry*, bool> tryEmplace(std::string key) {
    auto [it, inserted] = map_.try_emplace(std::move(key));
    return {&it->second, inserted};
  }
  template <class F>
  void forEach(F f) const {
    for (const auto& kv : map_) f(kv.second);
  }

 private:
  std::unordered_map<std::string, Entry> map_;  // nodes never move
};

struct LetterKeyOf {
  using Table = LetterTable;
  LetterKey operator()(const types::Verification& v) const {
    return {v.Number, static_cast<unsigned char>(v.Series[0])};
  }
};

// sortRows for lines whose series are all one byte: the same order, from
// keys taken out of the lines once, so the sort does not follow a pointer
// into a line at every comparison. The position breaks ties, as the
// stable sort keeps lines of one verification in file order.
std::vector<const LedgerAccountRow*> sortRowsByLetter(const std::vector<LedgerAccountRow>& rows) {
  struct Item {
    int64_t number;
    std::size_t pos;
    unsigned char series;
  };
  std::vector<Item> items;
  items.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    items.push_back({rows[i].Verification.Number, i, static_cast<unsigned char>(rows[i].Verification.Series[0])});
  }
  std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.series != b.series) return a.series < b.series;
    if (a.number != b.number) return a.number < b.number;
    return a.pos < b.pos;
  });
  std::vector<const LedgerAccountRow*> sorted;
  sorted.reserve(rows.size());
  for (const Item& item : items) sorted.push_back(&rows[item.pos]);
  return sorted;
}

struct TextKeyOf {
  using Table = TextTable;
  std::string operator()(const types::Verification& v) const { return v.String(); }
};

bool everySeriesOneByte(const types::LedgerAccount& account) {
  for (const LedgerAccountRow& row : account.Rows) {
    if (row.Verification.Series.size() != 1) return false;
    for (const types::Verification& ref : row.LinkedVerifications) {
      if (ref.Series.size() != 1) return false;
    }
  }
  return true;
}

// Orders the lines ascending by series bytes, then number; lines of one
// verification keep their file order.
std::vector<const LedgerAccountRow*> sortRows(const std::vector<LedgerAccountRow>& rows) {
  std::vector<const LedgerAccountRow*> sorted;
  sorted.reserve(rows.size());
  for (const LedgerAccountRow& r : rows) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const LedgerAccountRow* a, const LedgerAccountRow* b) {
    return verificationLess(a->Verification, b->Verification);
  });
  return sorted;
}

}  // namespace

namespace {

// Groups the lines of `account` by unit key; Account is a const or a
// movable LedgerAccount, whose lines are copied or moved.
template <class Account>
std::map<std::string, types::LedgerAccount> groupByUnit(Account& account) {
  std::map<std::string, types::LedgerAccount> out;
  // An account has few distinct unit texts but many lines, so each text is
  // lower-cased and looked up in `out` once; later lines with the same text
  // find their entry by one hash lookup, and a run of lines with the same
  // text by one comparison. Absent and empty texts share the key "".
  // Each line's unit is found and counted first, so that every unit's
  // lines get their room at once; then the lines go there, with no vector
  // growing.
  struct Unit {
    types::LedgerAccount* account;
    std::size_t lines;
  };
  std::vector<Unit> units;
  std::unordered_map<std::string, std::size_t> byText;  // index into units
  std::unordered_map<const types::LedgerAccount*, std::size_t> indexOf;
  std::vector<std::size_t> unitOf;                       // per line
  unitOf.reserve(account.Rows.size());
  const std::string* lastText = nullptr;
  std::size_t last = 0;
  static const std::string kNone;
  for (const LedgerAccountRow& row : account.Rows) {
    const std::string& text = row.OrganizationUnit ? *row.OrganizationUnit : kNone;
    if (lastText == nullptr || *lastText != text) {
      auto [cached, isNew] = byText.try_emplace(text, 0);
      if (isNew) {
        auto [it, inserted] = out.try_emplace(LowerCase(text));
        if (inserted) {
          it->second.Name = account.Name;
          it->second.AccountNumber = account.AccountNumber;
        }
        // Texts that lower-case alike share the unit, and its entry.
        auto [index, fresh] = indexOf.try_emplace(&it->second, units.size());
        if (fresh) units.push_back({&it->second, 0});
        cached->second = index->second;
      }
      last = cached->second;
      lastText = &cached->first;
    }
    unitOf.push_back(last);
    ++units[last].lines;
  }
  for (const Unit& u : units) u.account->Rows.reserve(u.lines);
  for (std::size_t i = 0; i < account.Rows.size(); ++i) {
    types::LedgerAccount& unit = *units[unitOf[i]].account;
    if constexpr (std::is_const_v<Account>) {
      unit.Rows.push_back(account.Rows[i]);
    } else {
      unit.Rows.push_back(std::move(account.Rows[i]));
    }
  }
  return out;
}

}  // namespace

std::map<std::string, types::LedgerAccount> PerOrgUnit(const types::LedgerAccount& account) {
  return groupByUnit(account);
}

std::map<std::string, types::LedgerAccount> PerOrgUnit(types::LedgerAccount&& account) {
  auto out = groupByUnit(account);
  // The moved-from lines' room goes back to the allocator, for the units'
  // tables to use, instead of waiting for the account's end.
  std::vector<LedgerAccountRow>().swap(account.Rows);
  return out;
}

namespace {

template <class KeyOf>
Validation validate(const types::LedgerAccount& account, KeyOf keyOf) {
  std::vector<const LedgerAccountRow*> rows =
      std::is_same_v<KeyOf, LetterKeyOf> ? sortRowsByLetter(account.Rows) : sortRows(account.Rows);
  std::reverse(rows.begin(), rows.end());

  // Every key is a line's own or one that a line names.
  std::size_t most = rows.size();
  for (const LedgerAccountRow* row : rows) {
    if (__builtin_add_overflow(most, row->LinkedVerifications.size(), &most)) throw std::bad_alloc();
  }
  typename KeyOf::Table table(most);
  // own[i] is the entry under the key of rows[i].
  std::vector<Entry*> own;
  own.reserve(rows.size());

  // Pass 1: the first line of a verification in processing order gives the
  // entry its fields; the amounts of all its lines are summed.
  for (const LedgerAccountRow* row : rows) {
    auto [entry, inserted] = table.tryEmplace(keyOf(row->Verification));
    Entry& e = *entry;
    if (inserted) {
      e.line = row;
      e.Debet = row->Debet;
      e.Kredit = row->Kredit;
    } else {
      e.Debet = satAdd(e.Debet, row->Debet);
      e.Kredit = satAdd(e.Kredit, row->Kredit);
    }
    own.push_back(&e);
  }

  // Pass 2: every line that names verifications nets its own amounts
  // against theirs.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const LedgerAccountRow& row = *rows[i];
    Entry& self = *own[i];
    if (row.LinkedVerifications.empty()) continue;
    if (row.Debet == 0 && row.Kredit == 0) continue;
    if (self.Debet == 0 && self.Kredit == 0) continue;
    int64_t debet = row.Debet;
    int64_t kredit = row.Kredit;
    for (const types::Verification& ref : row.LinkedVerifications) {
      Entry& linked = *table.tryEmplace(keyOf(ref)).first;  // zero record when new
      if (linked.Debet != 0 && kredit != 0) {
        net(linked.Debet, kredit);
      } else if (linked.Kredit != 0 && debet != 0) {
        net(linked.Kredit, debet);
      }
      linked.namedBy.push_back(&self);
    }
    // The line's own remainder replaces the entry, whatever stood there.
    self.line = &row;
    self.Debet = debet;
    self.Kredit = kredit;
  }

  // Pass 3: every entry with an amount left is a fault. The entries are
  // ordered by pointer first, so that sorting moves no FaultyOutlay.
  std::vector<const Entry*> left;
  table.forEach([&left](const Entry& e) {
    if (e.Debet != 0 || e.Kredit != 0) left.push_back(&e);
  });
  // Netting never gives a zero record an amount, so every entry left points
  // at a line; the empty verification stands in should one not.
  static const types::Verification kNoVerification;
  auto verificationOf = [](const Entry* e) -> const types::Verification& {
    return e->line != nullptr ? e->line->Verification : kNoVerification;
  };
  std::sort(left.begin(), left.end(), [&](const Entry* a, const Entry* b) {
    return verificationLess(verificationOf(a), verificationOf(b));
  });
  Validation v;
  v.faults.reserve(left.size());
  for (const Entry* e : left) {
    FaultyOutlay& f = v.faults.emplace_back();
    if (e->line != nullptr) f.Row = *e->line;
    f.Row.Debet = e->Debet;
    f.Row.Kredit = e->Kredit;
    f.ContributingVerifications.reserve(e->namedBy.size());
    for (const Entry* by : e->namedBy) f.ContributingVerifications.push_back(by->line->Verification);
  }
  v.ok = v.faults.empty();
  return v;
}

}  // namespace

Validation ValidateOutlays(const types::LedgerAccount& account) {
  if (everySeriesOneByte(account)) return validate(account, LetterKeyOf{});
  return validate(account, TextKeyOf{});
}

}  // namespace process
