// Grouping an account by organisation unit, and netting its outlays.
#ifndef TALLYFOX_PROCESS_PROCESS_H_
#define TALLYFOX_PROCESS_PROCESS_H_

#include <map>
#include <string>
#include <vector>

#include "types/types.h"

namespace process {

// One verification left unsettled, with the verifications whose lines named
// it, in netting order.
struct FaultyOutlay {
  types::LedgerAccountRow Row;
  std::vector<types::Verification> ContributingVerifications;

  friend bool operator==(const FaultyOutlay&, const FaultyOutlay&) = default;
};

struct Validation {
  std::vector<FaultyOutlay> faults;  // ascending by (Series bytes, Number)
  bool ok = true;                    // faults.empty()
};

// Splits the account by unit key (the lower-cased unit text). The map is
// ordered by key bytes; every entry holds at least one line.
std::map<std::string, types::LedgerAccount> PerOrgUnit(const types::LedgerAccount& account);
// The same, moving the lines out of `account` instead of copying them.
std::map<std::string, types::LedgerAccount> PerOrgUnit(types::LedgerAccount&& account);

// Nets every line that names verifications against them and returns what is
// left unsettled. The account is not changed.
Validation ValidateOutlays(const types::LedgerAccount& account);

}  // namespace process

#endif  // TALLYFOX_PROCESS_PROCESS_H_
