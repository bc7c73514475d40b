// The outlay report: load, group, net and print.
#ifndef TALLYFOX_CMD_REPORT_H_
#define TALLYFOX_CMD_REPORT_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"

namespace cmd {

// How the report spreads its work over threads. Nothing it prints depends
// on these values.
struct Parallelism {
  unsigned Threads = 1;
  // A block's rows are built by slices of at least this many lines.
  std::size_t MinSliceLines = 1;
  // Units are netted on several threads once the selected accounts hold
  // at least this many lines.
  std::size_t MinParallelLines = 1;
};

// The threads of TALLYFOX_THREADS, or every processor this process may run
// on when it is unset, with the sizes below which threads do not pay. An
// invalid TALLYFOX_THREADS is an error.
[[nodiscard]] base::Result<Parallelism> DefaultParallelism();

// Prints the unsettled verifications of every account numbered `account` in
// the export at `path`, unit by unit, on `out`. An empty `units` means every
// unit. Returns the error of an invalid TALLYFOX_THREADS, before anything
// is read, or the load error, after logging it.
[[nodiscard]] base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units,
                                               int64_t account, std::ostream& out);
// The same with the work spread as `parallelism` says.
[[nodiscard]] base::MaybeError RunOutlayReport(const std::string& path, const std::vector<std::string>& units,
                                               int64_t account, std::ostream& out, const Parallelism& parallelism);

}  // namespace cmd

#endif  // TALLYFOX_CMD_REPORT_H_
