// Placeholder until the report lands; replaced by the real report.
#include "cmd/report.h"

namespace cmd {

base::MaybeError RunOutlayReport(const std::string&, const std::vector<std::string>&, int64_t,
                                 std::ostream&) {
  return base::Fail("the outlay report is not built yet");
}

}  // namespace cmd
