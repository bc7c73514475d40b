// Every scan path on each input: a fuzz target that reads through the
// scans runs its check once per path this build holds and the processor
// runs, so that a fault of one instruction set shows on the machine that
// has it, not only on the path chosen at start.
#ifndef TALLYFOX_FUZZ_PATHS_H_
#define TALLYFOX_FUZZ_PATHS_H_

#include "check.h"
#include "sheet/scan.h"

namespace fuzzing {

// Calls check(path) with each path in use, slowest first, and leaves the
// fastest in use, as at start.
template <class Check>
void ForEveryPath(Check&& check) {
  for (const sheet::scan::Path path : sheet::scan::availablePaths()) {
    FUZZ_CHECK(sheet::scan::usePath(path));
    check(path);
  }
  FUZZ_CHECK(sheet::scan::usePath(sheet::scan::availablePaths().back()));
}

}  // namespace fuzzing

#endif  // TALLYFOX_FUZZ_PATHS_H_
