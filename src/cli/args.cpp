#include "cli/args.h"

#include <string>

#include "text/quote.h"

namespace cli {

ArgCheck ExactArgs(std::size_t n) {
  return [n](const Command&, const Words& args) -> base::MaybeError {
    if (args.size() == n) return std::nullopt;
    return base::Fail("accepts " + std::to_string(n) + " arg(s), received " + std::to_string(args.size()));
  };
}

ArgCheck MinimumNArgs(std::size_t n) {
  return [n](const Command&, const Words& args) -> base::MaybeError {
    if (args.size() >= n) return std::nullopt;
    return base::Fail("requires at least " + std::to_string(n) + " arg(s), only received " +
                      std::to_string(args.size()));
  };
}

ArgCheck NoArgs() {
  return [](const Command& cmd, const Words& args) -> base::MaybeError {
    if (args.empty()) return std::nullopt;
    return base::Fail("unknown command " + text::Quote(args[0]) + " for " + text::Quote(cmd.CommandPath()));
  };
}

}  // namespace cli
