// The plain records that carry a ledger export through the program.
//
// An account owns the texts of its rows (AccountTexts); a row points at
// its own among them. Nothing here views the bytes of an export.
#ifndef TALLYFOX_TYPES_TYPES_H_
#define TALLYFOX_TYPES_TYPES_H_

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/raw_array.h"
#include "base/text_index.h"

namespace types {

// Text of at most kCapacity bytes held in place: a verification series,
// which the export writes as one letter, costs no pointer. Longer text is
// refused with std::length_error.
class ShortText {
 public:
  static constexpr std::size_t kCapacity = 7;

  constexpr ShortText() = default;
  ShortText(std::string_view text);                                          // NOLINT: text converts implicitly
  ShortText(const char* text) : ShortText(std::string_view(text)) {}         // NOLINT
  ShortText(const std::string& text) : ShortText(std::string_view(text)) {}  // NOLINT

  std::string_view view() const { return {bytes_, size_}; }
  operator std::string_view() const { return view(); }  // NOLINT
  const char* data() const { return bytes_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  char operator[](std::size_t i) const { return bytes_[i]; }

  // Byte order, bytes compared as unsigned, as std::string compares.
  friend bool operator==(const ShortText& a, const ShortText& b) { return a.view() == b.view(); }
  // (compare() rather than the views' <=>, which emscripten's standard
  // library lacks.)
  friend std::strong_ordering operator<=>(const ShortText& a, const ShortText& b) {
    return a.view().compare(b.view()) <=> 0;
  }

 private:
  char bytes_[kCapacity] = {};
  unsigned char size_ = 0;
};

// A reference to a verification (voucher), such as series A, number 12.
struct Verification {
  ShortText Series;
  int64_t Number = 0;

  // Series immediately followed by Number in decimal: "A12", "b3", "A-5".
  std::string String() const;
  // The same, appended to `out`.
  void AppendTo(std::string& out) const;

  friend bool operator==(const Verification&, const Verification&) = default;
};

// A reference to an invoice. Nothing in the program fills one.
struct Invoice {
  int64_t Number = 0;

  friend bool operator==(const Invoice&, const Invoice&) = default;
};

// The invoices a line names. The export names none and nothing reads
// them, so the list is always empty and takes no room in a row.
struct InvoiceList {
  const Invoice* begin() const { return nullptr; }
  const Invoice* end() const { return nullptr; }
  std::size_t size() const { return 0; }
  bool empty() const { return true; }

  friend bool operator==(const InvoiceList&, const InvoiceList&) = default;
};

// A calendar day, packed into four bytes (a four-digit year fits 16 bits).
struct Date {
  int Year : 16 = 0;
  int Month : 8 = 0;
  int Day : 8 = 0;

  friend bool operator==(const Date& a, const Date& b) {
    return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day;
  }
};

// A text that may be absent; absent and empty are different. Sixteen
// bytes: absent is a view without data. It views bytes it does not own
// (an account's unit texts), so it takes no std::string temporary.
class OptionalText {
 public:
  constexpr OptionalText() = default;
  constexpr OptionalText(std::nullopt_t) {}      // NOLINT
  constexpr OptionalText(std::string_view text)  // NOLINT
      : data_(text.data() != nullptr ? text.data() : ""), size_(text.size()) {}
  constexpr OptionalText(const char* text) : OptionalText(std::string_view(text)) {}  // NOLINT
  OptionalText(const std::string& text) : OptionalText(std::string_view(text)) {}     // NOLINT
  OptionalText(const std::string&&) = delete;
  OptionalText(const std::optional<std::string>& text)  // NOLINT
      : OptionalText(text ? OptionalText(std::string_view(*text)) : OptionalText()) {}
  OptionalText(const std::optional<std::string>&&) = delete;

  bool has_value() const { return data_ != nullptr; }
  explicit operator bool() const { return has_value(); }
  // The text; empty when absent.
  std::string_view operator*() const { return {data_ != nullptr ? data_ : "", size_}; }

  friend bool operator==(const OptionalText& a, const OptionalText& b) {
    return a.has_value() == b.has_value() && *a == *b;
  }

 private:
  const char* data_ = nullptr;
  std::size_t size_ = 0;
};

class AccountTexts;

// One transaction line of an account. Amounts are hundredths of the
// currency unit.
//
// A row is a small, trivially copyable value (48 bytes), so grouping and
// netting copy rows without allocating and nothing walks them to free
// them. Its texts and references are held once, in the AccountTexts of
// the account it was added to: `Texts` points at them there, and
// `OrganizationUnit` is the index of its unit text among that account's
// units (LedgerAccount::Unit gives the text). A copied account shares its
// AccountTexts, so its rows stay valid for as long as any account that
// holds them lives. A default row has no texts: its description and
// project are empty, it names no verification and has no unit.
struct LedgerAccountRow {
  // The unit index of a row without a unit.
  static constexpr uint32_t kNoUnit = UINT32_MAX;

  types::Verification Verification;
  types::Date Date;
  uint32_t OrganizationUnit = kNoUnit;
  // The row's description, project and references, or null for none.
  const std::byte* Texts = nullptr;
  int64_t Debet = 0;
  int64_t Kredit = 0;

  std::string_view Description() const;
  std::string_view Project() const;
  std::span<const types::Verification> LinkedVerifications() const;
  [[nodiscard]] InvoiceList LinkedInvoices() const { return {}; }

  // Field by field; the texts and references by value, not by where they
  // are held. The unit by index: compare rows of one account, or the
  // accounts.
  friend bool operator==(const LedgerAccountRow& a, const LedgerAccountRow& b);
};

// Asks the processor for the record of `row`'s texts before it is read:
// its end, where the row points and the sizes are, and the bytes before,
// where its references and description most often are. Only a hint, which
// reads nothing: it helps a reader that goes through rows whose records
// lie apart.
inline void PrefetchTexts(const LedgerAccountRow& row) {
#if defined(__GNUC__)
  if (row.Texts == nullptr) return;
  __builtin_prefetch(row.Texts);
  // An address, not a pointer into the record: asking for bytes that are
  // not there costs nothing.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(row.Texts) - 64));
#else
  static_cast<void>(row);
#endif
}

// The rows of one account, in order, in one array that owns them: a copy
// copies every row, a move moves the array. It is a std::vector of rows in
// what it offers, with two differences that a loader of millions of rows
// needs. The array is kept with realloc, so a large one grows by having
// its pages mapped further rather than copied into fresh memory. And it
// can be sized for rows about to be written (ResizeForOverwrite) without
// writing them all first, so that the threads that build the rows are the
// first to touch their memory.
class LedgerAccountRows {
 public:
  using value_type = LedgerAccountRow;

  LedgerAccountRows() = default;
  LedgerAccountRows(std::initializer_list<LedgerAccountRow> rows);
  LedgerAccountRows(const LedgerAccountRows& other);
  LedgerAccountRows& operator=(const LedgerAccountRows& other);
  LedgerAccountRows(LedgerAccountRows&&) noexcept = default;
  LedgerAccountRows& operator=(LedgerAccountRows&&) noexcept = default;
  ~LedgerAccountRows() = default;

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  std::size_t capacity() const { return rows_.capacity(); }
  LedgerAccountRow* data() { return rows_.data(); }
  const LedgerAccountRow* data() const { return rows_.data(); }
  LedgerAccountRow* begin() { return rows_.begin(); }
  LedgerAccountRow* end() { return rows_.end(); }
  const LedgerAccountRow* begin() const { return rows_.begin(); }
  const LedgerAccountRow* end() const { return rows_.end(); }
  LedgerAccountRow& operator[](std::size_t i) { return rows_[i]; }
  const LedgerAccountRow& operator[](std::size_t i) const { return rows_[i]; }
  LedgerAccountRow& front() { return rows_[0]; }
  const LedgerAccountRow& front() const { return rows_[0]; }
  LedgerAccountRow& back() { return rows_[size() - 1]; }
  const LedgerAccountRow& back() const { return rows_[size() - 1]; }

  // The containers' operations; they throw std::bad_alloc when memory is
  // short, leaving the rows as they were.
  void reserve(std::size_t capacity);
  // New rows are default rows.
  void resize(std::size_t n);
  // New rows hold no value until written: the caller writes every one of
  // them before it is read, or cuts them off again with resize.
  void ResizeForOverwrite(std::size_t n);
  void push_back(const LedgerAccountRow& row) { emplace_back(row); }
  LedgerAccountRow& emplace_back(const LedgerAccountRow& row);
  // Appends the rows [first, last), which lie elsewhere.
  void append(const LedgerAccountRow* first, const LedgerAccountRow* last);
  template <class It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  void clear() { rows_.Resize(0); }
  // Lets go of the room past size(); none is left when it is empty.
  void shrink_to_fit();
  void swap(LedgerAccountRows& other) noexcept { std::swap(rows_, other.rows_); }

  // Row by row.
  friend bool operator==(const LedgerAccountRows& a, const LedgerAccountRows& b);

 private:
  base::RawArray<LedgerAccountRow> rows_;
};

// The texts of one account's rows: each row's description, project and
// references in one record, and each distinct unit text once. Texts only
// grow, in blocks that never move, so what a row points at stays where it
// is for as long as the AccountTexts lives. Not safe to add to from two
// threads at once.
class AccountTexts {
 public:
  AccountTexts();
  ~AccountTexts();
  AccountTexts(const AccountTexts&) = delete;
  AccountTexts& operator=(const AccountTexts&) = delete;

  // A record of the texts and references of one row, for its `Texts`.
  const std::byte* Add(std::string_view description, std::string_view project,
                       std::span<const types::Verification> links);
  // The same for `links` references that stand at the start of
  // `links_block`, a block from malloc, which this takes over (freeing it
  // if it throws): a row of very many references is not copied.
  const std::byte* AddTaking(void* links_block, std::size_t links, std::string_view description,
                             std::string_view project);
  // The index of `unit`; a text added before gets the index it got then.
  uint32_t Unit(std::string_view unit);
  std::string_view UnitText(uint32_t unit) const { return units_.Text(unit); }

  // About how many bytes the records still to come take: a block made
  // from now on is no larger than that, so that little of the last one is
  // left unused. Only a hint; a record always fits.
  void Expect(std::size_t bytes) { expect_ = bytes; }
  // The bytes taken out of blocks so far.
  std::size_t Bytes() const { return bytes_; }
  std::size_t UnitCount() const { return units_.size(); }

  // Takes the blocks of `other`, so that rows pointing into them may be
  // kept here, and returns the index here of each of its units, by its
  // index there.
  std::vector<uint32_t> Adopt(AccountTexts&& other);

 private:
  char* room(std::size_t bytes);
  // The same, starting on a boundary for types::Verification.
  char* alignedRoom(std::size_t bytes);

  struct Free {
    void operator()(char* block) const;
  };
  std::vector<std::unique_ptr<char, Free>> blocks_;
  char* free_ = nullptr;
  std::size_t left_ = 0;
  std::size_t expect_ = SIZE_MAX;
  std::size_t bytes_ = 0;
  base::TextIndex units_;  // the unit texts, held in blocks_, by index
};

// One account block of the export with its lines in file order.
struct LedgerAccount {
  std::string Name;
  int64_t AccountNumber = 0;
  LedgerAccountRows Rows;
  // What the rows' texts and units are held in; shared by copies of the
  // account and by the accounts that grouping makes of its rows.
  std::shared_ptr<AccountTexts> Texts;

  // The unit text of `row`, one of this account's rows; absent when the
  // row has none.
  OptionalText Unit(const LedgerAccountRow& row) const {
    if (row.OrganizationUnit == LedgerAccountRow::kNoUnit) return std::nullopt;
    return Texts->UnitText(row.OrganizationUnit);
  }

  // Appends `row` with copies of the texts and references given, held in
  // Texts (made when there is none yet). Its own `Texts` and unit are
  // replaced. Returns the row as added.
  LedgerAccountRow& AddRow(LedgerAccountRow row, std::string_view description, std::string_view project,
                           OptionalText unit, std::span<const types::Verification> links = {});

  // Name, number and rows, the units by text.
  friend bool operator==(const LedgerAccount& a, const LedgerAccount& b);
};

// The whole export: accounts in the order of their blocks. Two accounts may
// carry the same number; nothing merges them. Every account holds its own
// texts, so an Organization and its accounts are copied and kept freely.
struct Organization {
  std::vector<LedgerAccount> Accounts;

  friend bool operator==(const Organization&, const Organization&) = default;
};

}  // namespace types

#endif  // TALLYFOX_TYPES_TYPES_H_
