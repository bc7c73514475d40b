// A small generic command tree for the framework's tests.
#ifndef TALLYFOX_TESTS_CLI_TREE_H_
#define TALLYFOX_TESTS_CLI_TREE_H_

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/command.h"
#include "cli/execute.h"

namespace cli::testing {

// What the handler of "run" saw.
struct RunCall {
  bool Called = false;
  Words Args;
  std::vector<std::string> Units;
  int64_t Count = 0;
};

// app                 root, --toggle/-t, no handler
// ├── run [file]      exactly one argument, --unit (list), --count (int, 3)
// ├── serve           no handler; one subcommand "web"
// │   └── web         handler
// ├── stub            neither handler nor subcommands: never available
// └── secret          hidden, handler
struct Tree {
  bool Toggle = false;
  RunCall Call;
  Command Root{"app", "An app", "App does things.\nSecond line.  \n"};

  Tree() {
    Root.Flags().BoolVarP(&Toggle, "toggle", "t", false, "Help message for toggle");

    auto run = std::make_unique<Command>("run [file]", "Run a file");
    run->Args = ExactArgs(1);
    run->Flags().StringArray("unit", {""}, "Units to keep");
    run->Flags().Int("count", 3, "How many");
    run->Run = [this](Command& cmd, const Words& args, const Streams& io) -> base::MaybeError {
      Call.Called = true;
      Call.Args = args;
      Call.Units = cmd.Flags().GetStringArray("unit").Value;
      Call.Count = cmd.Flags().GetInt("count").Value;
      io.Out << "ran " << args.at(0) << "\n";
      if (args.at(0) == "fail") return base::Fail("it failed");
      return std::nullopt;
    };
    Root.AddCommand(std::move(run));

    auto serve = std::make_unique<Command>("serve", "Serve things");
    auto web = std::make_unique<Command>("web", "Serve the web");
    web->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
    serve->AddCommand(std::move(web));
    Root.AddCommand(std::move(serve));

    Root.AddCommand(std::make_unique<Command>("stub", "Does nothing"));

    auto secret = std::make_unique<Command>("secret", "Hidden one");
    secret->Hidden = true;
    secret->Run = [](Command&, const Words&, const Streams&) -> base::MaybeError { return std::nullopt; };
    Root.AddCommand(std::move(secret));
  }
};

// What one execution wrote, and whether it ended with an error.
struct Outcome {
  std::string Out;
  std::string Err;
  bool Failed;
};

inline Outcome ExecuteCapturing(Command& root, const Words& args) {
  std::ostringstream out;
  std::ostringstream err;
  const base::MaybeError e = Execute(root, args, {out, err});
  return {out.str(), err.str(), e.has_value()};
}

}  // namespace cli::testing

#endif  // TALLYFOX_TESTS_CLI_TREE_H_
