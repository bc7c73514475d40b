#include "cmd/root.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ostream>

#include "cli/execute.h"
#include "cli/fd_output.h"
#include "cmd/outlays.h"

namespace cmd {

cli::Command rootCmd("tallyfox", "A book keeping helper to validate certain accounts",
                     "tallyfox is a CLI library that validates book keeping accounts.\n"
                     "It lists the outlays that no verification has settled, unit by unit.");

namespace {

// The value of --toggle. The option is shown and accepted; nothing reads it.
bool toggle = false;

// The start-up step: the root's own option and the outlays command.
//
// It runs from Execute, before anything else there, rather than from a
// static initialiser. A static initialiser in a static library runs only if
// the linker happens to keep its object file, and in no defined order with
// those of other files; called from Execute it runs exactly once, after
// rootCmd exists and before the tree is executed, which is all it needs.
void startUp() {
  rootCmd.Flags().BoolVarP(&toggle, "toggle", "t", false, "Help message for toggle");
  rootCmd.AddCommand(OutlayCmd());
}

constexpr std::size_t kStdoutBuffer = std::size_t{1} << 16;

}  // namespace

void Execute(int argc, char** argv) {
  static const bool started = (startUp(), true);
  (void)started;

  // Writes to standard output are not looked at, so a reader that goes away
  // (`tallyfox outlays FILE | head`) must show only as failed writes, not
  // end the process by SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);

  cli::Words args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);

  // Standard output collects in one large buffer. Standard error is written
  // per message: the tree flushes it after each one, and the diagnostic
  // logger writes its lines to the same file directly.
  cli::FdOutput out_buffer(STDOUT_FILENO, kStdoutBuffer);
  cli::FdOutput err_buffer(STDERR_FILENO, kStdoutBuffer);
  std::ostream out(&out_buffer);
  std::ostream err(&err_buffer);

  const base::MaybeError failure = cli::Execute(rootCmd, args, {out, err});
  out.flush();
  err.flush();
  if (failure) std::exit(1);  // std::exit skips the buffers' destructors: both are flushed above
}

}  // namespace cmd
