// The plain records that carry a ledger export through the program.
// All are value types with public fields; every list is owned by its record.
#ifndef TALLYFOX_TYPES_TYPES_H_
#define TALLYFOX_TYPES_TYPES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace types {

// A reference to a verification (voucher), such as series A, number 12.
struct Verification {
  std::string Series;
  int64_t Number = 0;

  // Series immediately followed by Number in decimal: "A12", "b3", "A-5".
  std::string String() const;

  friend bool operator==(const Verification&, const Verification&) = default;
};

// A reference to an invoice. Nothing in the program fills one.
struct Invoice {
  int64_t Number = 0;

  friend bool operator==(const Invoice&, const Invoice&) = default;
};

// A calendar day.
struct Date {
  int Year = 0;
  int Month = 0;
  int Day = 0;

  friend bool operator==(const Date&, const Date&) = default;
};

// One transaction line of an account. Amounts are hundredths of the
// currency unit.
struct LedgerAccountRow {
  types::Verification Verification;
  types::Date Date;
  std::string Description;
  std::string Project;
  // Absent and empty are different: lines read from an export always carry
  // the cell's text, possibly empty.
  std::optional<std::string> OrganizationUnit;
  std::vector<types::Verification> LinkedVerifications;
  std::vector<Invoice> LinkedInvoices;
  int64_t Debet = 0;
  int64_t Kredit = 0;

  friend bool operator==(const LedgerAccountRow&, const LedgerAccountRow&) = default;
};

// One account block of the export with its lines in file order.
struct LedgerAccount {
  std::string Name;
  int64_t AccountNumber = 0;
  std::vector<LedgerAccountRow> Rows;

  friend bool operator==(const LedgerAccount&, const LedgerAccount&) = default;
};

// The whole export: accounts in the order of their blocks. Two accounts may
// carry the same number; nothing merges them.
struct Organization {
  std::vector<LedgerAccount> Accounts;

  friend bool operator==(const Organization&, const Organization&) = default;
};

}  // namespace types

#endif  // TALLYFOX_TYPES_TYPES_H_
