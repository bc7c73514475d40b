// The outlay report: load, group, net and print.
#ifndef TALLYFOX_CMD_REPORT_H_
#define TALLYFOX_CMD_REPORT_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace cmd {

// Prints the unsettled verifications of every account numbered `account` in
// the export at `path`, unit by unit, on `out`. An empty `units` means every
// unit. Returns the load error, after logging it.
[[nodiscard]] base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units,
                                 int64_t account, std::ostream& out);

}  // namespace cmd

#endif  // TALLYFOX_CMD_REPORT_H_
