#include "cmd/report.h"

#include <algorithm>

#include "cmd/print.h"
#include "log/log.h"
#include "process/process.h"
#include "vismaparse/vismaparse.h"

namespace cmd {

base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units,
                                 int64_t account, std::ostream& out) {
  // Only the selected account's lines are built; the other blocks are still
  // checked, so the load's diagnostics and errors are those of a full load.
  vismaparse::LoadOptions options;
  options.only_account = account;
  base::Result<types::Organization> sheet = vismaparse::LoadSheet(path, options);
  if (sheet.error) {
    diag::Error("load sheet failed", sheet.error->message);
    return sheet.error;
  }

  // One unit block is formed in `block` and handed to `out` in one write;
  // `out` is buffered by the caller, so a long report costs few system calls.
  std::string block;
  for (types::LedgerAccount& acc : sheet.value.Accounts) {
    if (acc.AccountNumber != account) continue;
    // Units come in ascending byte order of their key. The account is not
    // looked at again, so its lines move into the units instead of being
    // copied.
    for (const auto& [unit, perUnit] : process::PerOrgUnit(std::move(acc))) {
      if (!units.empty() && std::find(units.begin(), units.end(), unit) == units.end()) continue;
      const process::Validation v = process::ValidateOutlays(perUnit);
      if (v.ok) continue;
      block.clear();
      AppendUnitBlock(block, unit, v.faults);
      // A std::string never holds more than PTRDIFF_MAX bytes, so the size
      // fits std::streamsize. The write's result is not looked at.
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
  }
  return std::nullopt;
}

}  // namespace cmd
