// A check that stops the fuzzer with a message when a property fails.
#ifndef TALLYFOX_FUZZ_CHECK_H_
#define TALLYFOX_FUZZ_CHECK_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// A copy of standard error taken before libFuzzer's -close_fd_mask=2 sends
// fd 2 to /dev/null (the targets under test log there), so that property
// failures still show.
inline const int kReportFd = dup(2);

}  // namespace fuzzing

// Unlike assert, it stays on in every build type.
#define FUZZ_CHECK(cond)                                                                                            \
  do {                                                                                                              \
    if (!(cond)) {                                                                                                  \
      dprintf(fuzzing::kReportFd >= 0 ? fuzzing::kReportFd : 2, "%s:%d: property failed: %s\n", __FILE__, __LINE__, \
              #cond);                                                                                               \
      std::abort();                                                                                                 \
    }                                                                                                               \
  } while (0)

#endif  // TALLYFOX_FUZZ_CHECK_H_
