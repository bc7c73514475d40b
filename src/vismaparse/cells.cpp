#include "vismaparse/cells.h"

#include <string>

#include "text/quote.h"
#include "vismaparse/date.h"
#include "vismaparse/integer.h"
#include "vismaparse/pattern.h"

namespace vismaparse {
namespace {

base::Result<types::Verification> referenceAt(std::string_view text, const ReferenceMatch& m) {
  auto number = parseInteger(text.substr(m.NumberBegin, m.NumberEnd - m.NumberBegin));
  if (!number.ok()) return {{}, std::move(number.Error)};
  return {types::Verification{text.substr(m.Label, 1), number.Value}, {}};
}

base::Error amountError(std::string_view text, const char* what) {
  return base::Error{"parse amount: parsing " + text::Quote(text) + ": " + what};
}

// A refused cell's error, named by the export's column heading and the
// cell's text: `Kredit "1 234,50": parse integer: ...`.
// Cold: only refused lines get here, and the common path stays lean.
[[nodiscard, gnu::cold]] base::MaybeError cellError(const char* column, std::string_view cell, const base::Error& err) {
  return base::Error{std::string(column) + " " + text::Quote(cell) + ": " + err.Message};
}

// A whole number of units, as spreadsheet programs write whole amounts.
base::Result<int64_t> wholeUnits(std::string_view text) {
  auto units = parseInteger(text);
  if (!units.ok()) return {0, std::move(units.Error)};
  int64_t amount;
  if (__builtin_mul_overflow(units.Value, int64_t{100}, &amount)) {
    return {0, amountError(text, "value out of range")};
  }
  return {amount, {}};
}

}  // namespace

bool verificationIsRead(std::span<const std::string_view> cells) {
  return cells.size() >= kRowCells && findReference(cells[VERIFICATION_INDEX]).has_value();
}

base::Result<types::Verification> parseVerification(std::string_view text) {
  const auto m = findReference(text);
  if (!m) return {{}, base::Error{"not enought matches"}};
  return referenceAt(text, *m);
}

base::MaybeError appendLinkedVerifications(std::string_view text, RawArray<types::Verification>& refs) {
  const std::size_t before = refs.size();
  std::size_t from = 0;
  while (const auto m = findReference(text, from)) {
    auto ref = referenceAt(text, *m);
    if (!ref.ok()) {
      refs.Resize(before);
      return std::move(ref.Error);
    }
    refs.push_back(ref.Value);
    from = m->NumberEnd;
  }
  return {};
}

base::Result<std::vector<types::Verification>> parseLinkedVerifications(std::string_view text) {
  RawArray<types::Verification> refs;
  if (auto err = appendLinkedVerifications(text, refs)) return {{}, std::move(err)};
  return {std::vector<types::Verification>(refs.data(), refs.data() + refs.size()), {}};
}

base::Result<int64_t> parseAmount(std::string_view text) {
  if (text.empty()) return {0, {}};
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return wholeUnits(text);
  if (text.find(',', comma + 1) != std::string_view::npos) {
    return {0, amountError(text, "more than one comma")};
  }
  const std::string_view whole = text.substr(0, comma);
  const std::string_view fraction = text.substr(comma + 1);
  auto integer = parseInteger(whole);
  if (!integer.ok()) return {0, std::move(integer.Error)};

  if (fraction.empty() || fraction.size() > 2) return {0, amountError(text, "want one or two fraction digits")};
  int64_t cents = 0;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return {0, amountError(text, "want one or two fraction digits")};
    cents = cents * 10 + (c - '0');
  }
  if (fraction.size() == 1) cents *= 10;  // tenths

  // The sign belongs to the amount, so "-0,50" is -50 although its integer
  // piece reads as 0.
  const bool negative = whole[0] == '-';
  int64_t amount;
  if (__builtin_mul_overflow(integer.Value, int64_t{100}, &amount) ||
      (negative ? __builtin_sub_overflow(amount, cents, &amount) : __builtin_add_overflow(amount, cents, &amount))) {
    return {0, amountError(text, "value out of range")};
  }
  return {amount, {}};
}

base::MaybeError readLedgerAccountRow(std::span<const std::string_view> cells, types::LedgerAccountRow& row,
                                      RawArray<types::Verification>& refs) {
  if (cells.size() < kRowCells || cells[VERIFICATION_INDEX].empty()) {
    return base::Error{"invalid input row"};
  }
  auto verification = parseVerification(cells[VERIFICATION_INDEX]);
  if (!verification.ok()) {
    if (!findReference(cells[VERIFICATION_INDEX])) return std::move(verification.Error);
    return cellError("Ver.nr", cells[VERIFICATION_INDEX], *verification.Error);
  }
  auto debet = parseAmount(cells[DEBET_INDEX]);
  if (!debet.ok()) return cellError("Debet", cells[DEBET_INDEX], *debet.Error);
  auto kredit = parseAmount(cells[KREDIT_INDEX]);
  if (!kredit.ok()) return cellError("Kredit", cells[KREDIT_INDEX], *kredit.Error);
  auto date = parseDate(cells[DATE_INDEX]);
  if (!date.ok()) return cellError("Datum", cells[DATE_INDEX], *date.Error);
  const std::size_t first_ref = refs.size();
  if (auto err = appendLinkedVerifications(cells[DESCRIPTION_INDEX], refs)) {
    return cellError("Text", cells[DESCRIPTION_INDEX], *err);
  }

  row.Verification = verification.Value;
  row.Date = date.Value;
  row.Description = cells[DESCRIPTION_INDEX];
  row.Project = cells[PROJECT_INDEX];
  row.OrganizationUnit = cells[KOSTNADSSTALLE_INDEX];
  row.LinkedVerifications = {refs.data() + first_ref, refs.size() - first_ref};
  row.Debet = debet.Value;
  row.Kredit = kredit.Value;
  return {};
}

base::Result<types::LedgerAccountRow> constructLedgerAccountRow(std::span<const std::string_view> cells,
                                                                RawArray<types::Verification>& refs) {
  types::LedgerAccountRow row;
  if (auto err = readLedgerAccountRow(cells, row, refs)) return {{}, std::move(*err)};
  return {row, {}};
}

}  // namespace vismaparse
