#include "vismaparse/cells.h"

#include <string>

#include "text/quote.h"
#include "vismaparse/date.h"
#include "vismaparse/integer.h"
#include "vismaparse/pattern.h"

namespace vismaparse {
namespace {

std::string_view digitsOf(std::string_view text, const ReferenceMatch& m) {
  return text.substr(m.NumberBegin, m.NumberEnd - m.NumberBegin);
}

// The number of a reference's digits, which the match found to be digits
// only: false beyond the 64-bit range, where the integer rule fails too.
bool referenceNumber(std::string_view digits, int64_t& number) {
  int64_t v = 0;
  for (const char c : digits) {
    if (__builtin_mul_overflow(v, int64_t{10}, &v) || __builtin_add_overflow(v, int64_t{c - '0'}, &v)) return false;
  }
  number = v;
  return true;
}

// The reference a match found, or the integer rule's range error.
base::Result<types::Verification> referenceAt(std::string_view text, const ReferenceMatch& m) {
  int64_t number = 0;
  if (!referenceNumber(digitsOf(text, m), number)) return {{}, parseInteger(digitsOf(text, m)).Error};
  return {types::Verification{text.substr(m.Label, 1), number}, {}};
}

// The reasons a refused cell gives, in plain words about the cell.
constexpr const char* kNotAnAmount = "not an amount";
constexpr const char* kAmountRange = "amount out of range";

// A refused cell's error, named by the export's column heading and the
// cell's text: `Kredit "1 234,5 kr": not an amount`.
// Cold: only refused lines get here, and the common path stays lean.
[[nodiscard, gnu::cold]] base::Error cellError(const char* column, std::string_view cell, std::string_view reason) {
  std::string msg(column);
  msg += ' ';
  msg += text::Quote(cell);
  msg += ": ";
  msg += reason;
  return base::Error{std::move(msg)};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the digit-group separator at s[i], 0 for none: a space, a
// no-break space (UTF-8, or the one byte of Windows-1252) or a narrow
// no-break space.
std::size_t separatorAt(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == 0x20 || c == 0xA0) return 1;
  if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) return 2;
  if (c == 0xE2 && s.substr(i, 3) == "\xE2\x80\xAF") return 3;
  return 0;
}

enum class AmountFault { kNone, kForm, kRange };

// The whole units of an amount, sign included: digits alone, or 1-3 digits
// followed by groups of one separator and exactly three digits ("1 234",
// "-1 234 567"). The magnitude is gathered as a negative number, whose
// range is one larger.
AmountFault readWholeUnits(std::string_view s, int64_t& units) {
  std::size_t i = 0;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
  int64_t v = 0;
  bool range = false;
  const auto digit = [&](char c) {
    if (__builtin_mul_overflow(v, int64_t{10}, &v) || __builtin_sub_overflow(v, int64_t{c - '0'}, &v)) range = true;
  };
  const std::size_t first = i;
  while (i < s.size() && isDigit(s[i])) digit(s[i++]);
  const std::size_t lead = i - first;
  if (lead == 0) return AmountFault::kForm;
  if (i < s.size()) {
    // Digit groups: the form is judged whole before the range.
    if (lead > 3) return AmountFault::kForm;
    while (i < s.size()) {
      const std::size_t sep = separatorAt(s, i);
      if (sep == 0 || i + sep + 3 > s.size()) return AmountFault::kForm;
      i += sep;
      for (std::size_t k = 0; k < 3; ++k) {
        if (!isDigit(s[i])) return AmountFault::kForm;
        digit(s[i++]);
      }
    }
  }
  if (range || (!negative && __builtin_sub_overflow(int64_t{0}, v, &v))) return AmountFault::kRange;
  units = v;
  return AmountFault::kNone;
}

// The form almost every cell has, read in one pass: an optional minus,
// one to kPlainDigits digits and an optional fraction of one or two
// digits after a comma ("-1234,50", "870", "3,5"). Too few digits for any
// sum to overflow; false for every other text, which the full rule reads.
constexpr std::size_t kPlainDigits = 15;
bool readPlainAmount(std::string_view s, int64_t& amount) {
  const bool negative = s[0] == '-';
  std::size_t i = negative ? 1 : 0;
  const std::size_t first = i;
  int64_t units = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (i - first == kPlainDigits) return false;
    units = units * 10 + (s[i] - '0');
  }
  if (i == first) return false;
  int64_t cents = 0;
  if (i < s.size()) {
    const std::size_t fraction = s.size() - i - 1;
    if (s[i] != ',' || fraction == 0 || fraction > 2) return false;
    for (++i; i < s.size(); ++i) {
      if (!isDigit(s[i])) return false;
      cents = cents * 10 + (s[i] - '0');
    }
    if (fraction == 1) cents *= 10;  // tenths
  }
  amount = negative ? -(units * 100 + cents) : units * 100 + cents;
  return true;
}

// An amount in hundredths, or why it is none.
AmountFault readAmount(std::string_view text, int64_t& amount) {
  amount = 0;
  if (text.empty()) return AmountFault::kNone;
  if (readPlainAmount(text, amount)) return AmountFault::kNone;
  const std::size_t comma = text.find(',');
  const std::string_view whole = text.substr(0, comma);
  int64_t units = 0;
  if (const AmountFault f = readWholeUnits(whole, units); f != AmountFault::kNone) return f;
  int64_t cents = 0;
  if (comma != std::string_view::npos) {
    const std::string_view fraction = text.substr(comma + 1);
    if (fraction.empty() || fraction.size() > 2) return AmountFault::kForm;
    for (const char c : fraction) {
      if (!isDigit(c)) return AmountFault::kForm;
      cents = cents * 10 + (c - '0');
    }
    if (fraction.size() == 1) cents *= 10;  // tenths
  }
  // The sign belongs to the amount, so "-0,50" is -50 although its whole
  // units read as 0.
  const bool negative = whole[0] == '-';
  if (__builtin_mul_overflow(units, int64_t{100}, &amount) ||
      (negative ? __builtin_sub_overflow(amount, cents, &amount) : __builtin_add_overflow(amount, cents, &amount))) {
    amount = 0;
    return AmountFault::kRange;
  }
  return AmountFault::kNone;
}

const char* amountReason(AmountFault f) { return f == AmountFault::kRange ? kAmountRange : kNotAnAmount; }

}  // namespace

bool verificationIsRead(std::span<const std::string_view> cells, const Columns& cols) {
  return cells.size() >= cols.Cells && findReference(cells[cols.Verification]).has_value();
}

std::optional<base::Error> refusalToTell(std::span<const std::string_view> cells, const base::Error& err,
                                         const Columns& cols) {
  if (cells.size() < cols.Cells) return std::nullopt;
  if (findReference(cells[cols.Verification])) return err;
  if (!parseDate(cells[cols.Date]).ok()) return std::nullopt;
  return cellError("Ver.nr", cells[cols.Verification], "no verification number");
}

base::Result<types::Verification> parseVerification(std::string_view text) {
  const auto m = findReference(text);
  if (!m) return {{}, base::Error{"not enought matches"}};
  return referenceAt(text, *m);
}

base::MaybeError appendLinkedVerifications(std::string_view text, sheet::RawArray<types::Verification>& refs) {
  const std::size_t before = refs.size();
  std::size_t from = 0;
  while (const auto m = findReference(text, from)) {
    int64_t number = 0;
    if (!referenceNumber(digitsOf(text, *m), number)) {
      refs.Resize(before);
      return referenceAt(text, *m).Error;
    }
    refs.push_back(types::Verification{text.substr(m->Label, 1), number});
    from = m->NumberEnd;
  }
  return {};
}

base::Result<std::vector<types::Verification>> parseLinkedVerifications(std::string_view text) {
  sheet::RawArray<types::Verification> refs;
  if (auto err = appendLinkedVerifications(text, refs)) return {{}, std::move(err)};
  return {std::vector<types::Verification>(refs.data(), refs.data() + refs.size()), {}};
}

base::Result<int64_t> parseAmount(std::string_view text) {
  int64_t amount = 0;
  const AmountFault f = readAmount(text, amount);
  if (f != AmountFault::kNone) return {0, base::Error{amountReason(f)}};
  return {amount, {}};
}

base::MaybeError readLedgerAccountRow(std::span<const std::string_view> cells, RowCells& row,
                                      sheet::RawArray<types::Verification>& refs, const Columns& cols) {
  if (cells.size() < cols.Cells || cells[cols.Verification].empty()) {
    return base::Error{"invalid input row"};
  }
  const std::string_view verification = cells[cols.Verification];
  const std::optional<ReferenceMatch> reference = findReference(verification);
  if (!reference) return base::Error{"not enought matches"};
  int64_t number = 0;
  if (!referenceNumber(digitsOf(verification, *reference), number)) {
    return cellError("Ver.nr", verification, "verification number out of range");
  }
  int64_t debet = 0;
  if (const AmountFault f = readAmount(cells[cols.Debet], debet); f != AmountFault::kNone) {
    return cellError("Debet", cells[cols.Debet], amountReason(f));
  }
  int64_t kredit = 0;
  if (const AmountFault f = readAmount(cells[cols.Kredit], kredit); f != AmountFault::kNone) {
    return cellError("Kredit", cells[cols.Kredit], amountReason(f));
  }
  types::Date date;
  if (const char* reason = readDate(cells[cols.Date], date)) return cellError("Datum", cells[cols.Date], reason);
  const std::size_t first_ref = refs.size();
  if (appendLinkedVerifications(cells[cols.Description], refs)) {
    return cellError("Text", cells[cols.Description], "reference number out of range");
  }

  row.Verification = types::Verification{verification.substr(reference->Label, 1), number};
  row.Date = date;
  row.Description = cells[cols.Description];
  row.Project = cols.Project ? cells[*cols.Project] : std::string_view();
  row.OrganizationUnit = cells[cols.Unit];
  row.LinkedVerifications = {refs.data() + first_ref, refs.size() - first_ref};
  row.Debet = debet;
  row.Kredit = kredit;
  return {};
}

base::Result<RowCells> constructLedgerAccountRow(std::span<const std::string_view> cells,
                                                 sheet::RawArray<types::Verification>& refs, const Columns& cols) {
  RowCells row;
  if (auto err = readLedgerAccountRow(cells, row, refs, cols)) return {{}, std::move(*err)};
  return {row, {}};
}

}  // namespace vismaparse
