#include "cli/completion_command.h"

#include <memory>
#include <string>

#include "cli/args.h"
#include "cli/completion_request.h"
#include "cli/completion_scripts.h"

namespace cli {
namespace {

constexpr std::string_view kName = "completion";
constexpr std::string_view kNoDescriptions = "no-descriptions";

Completions noFileNames(Command&, const Words&, const std::string&) { return {{}, kDirectiveNoFileComp}; }

// How to load the script: into the running shell, then into every new one
// for all users or for one. "@" stands for the program's name. The places
// for all users are the local administrator's, never the package manager's
// (/usr/share): folders that the shell searches without any set-up.
// fish searches /usr/local/share/fish only when XDG_DATA_DIRS names
// /usr/local/share, so its place is /etc/fish/completions, which it always
// searches.
struct ShellEntry {
  cli::Shell Shell;
  const char* Name;
  const char* HowToLoad;
};

constexpr ShellEntry kShells[] = {
    {Shell::kBash, "bash",
     R"(Generate the autocompletion script for bash.

The script uses the bash-completion package when it is loaded (Debian:
apt-get install bash-completion) and works without it in a simpler way.

To load it into the running shell:

    source <(@ completion bash)

To load it into every new shell, for all users (as root):

    mkdir -p /usr/local/share/bash-completion/completions
    @ completion bash > /usr/local/share/bash-completion/completions/@

or for yourself only:

    mkdir -p ~/.local/share/bash-completion/completions
    @ completion bash > ~/.local/share/bash-completion/completions/@

Shells started afterwards find the script by themselves.)"},
    {Shell::kZsh, "zsh",
     R"(Generate the autocompletion script for zsh.

The completion system must be on in the shell; if it is not, put this in
~/.zshrc:

    autoload -U compinit; compinit

To load the script into the running shell:

    source <(@ completion zsh)

To load it into every new shell, for all users (as root):

    mkdir -p /usr/local/share/zsh/site-functions
    @ completion zsh > /usr/local/share/zsh/site-functions/_@

or for yourself only, in a folder that ~/.zshrc puts on fpath before it
calls compinit (for example fpath=(~/.zfunc $fpath)):

    mkdir -p ~/.zfunc
    @ completion zsh > ~/.zfunc/_@

Shells started afterwards load it; if one does not, remove ~/.zcompdump
and start it again.)"},
    {Shell::kFish, "fish",
     R"(Generate the autocompletion script for fish.

To load it into the running shell:

    @ completion fish | source

To load it into every new shell, for all users (as root):

    mkdir -p /etc/fish/completions
    @ completion fish > /etc/fish/completions/@.fish

or for yourself only:

    mkdir -p ~/.config/fish/completions
    @ completion fish > ~/.config/fish/completions/@.fish

Shells started afterwards find the script by themselves.)"},
    {Shell::kPowerShell, "powershell",
     R"(Generate the autocompletion script for PowerShell.

To load it into the running shell:

    @ completion powershell | Out-String | Invoke-Expression

To load it into every new shell, add that line to a profile script: for
yourself only to the file that $PROFILE names, or for all users to the one
that $PROFILE.AllUsersAllHosts names. Or save the script once and load the
saved file from the profile:

    @ completion powershell > @.ps1
    # in the profile:  . /path/to/@.ps1)"},
};

std::string withProgram(std::string_view text, std::string_view program) {
  std::string out;
  for (const char c : text) {
    if (c == '@') {
      out += program;
    } else {
      out += c;
    }
  }
  return out;
}

std::unique_ptr<Command> shellCommand(const ShellEntry& entry, const std::string& program) {
  auto c = std::make_unique<Command>(entry.Name, std::string("Generate the autocompletion script for ") + entry.Name,
                                     withProgram(entry.HowToLoad, program));
  c->Args = NoArgs();
  c->Complete = noFileNames;
  c->Flags().BoolP(std::string(kNoDescriptions), "", false, "disable completion descriptions");
  const Shell shell = entry.Shell;
  c->Run = [shell, program](Command& cmd, const Words&, const Streams& io) -> base::MaybeError {
    const base::Result<bool> no_descriptions = cmd.Flags().GetBool(kNoDescriptions);
    if (no_descriptions.Error) return no_descriptions.Error;
    io.Out << CompletionScript(shell, program, !no_descriptions.Value);
    return std::nullopt;
  };
  return c;
}

}  // namespace

void AttachCompletionCommand(Command& root, const Words& args) {
  bool others = false;
  for (const auto& sub : root.Commands()) {
    if (sub->Name() == kName || sub->HasAlias(kName)) return;
    if (!sub->IsHelpCommand && sub->Name() != kCompleteRequestName) others = true;
  }
  // A root without subcommands of its own takes words as its arguments; it
  // gets the completion command only when the words ask for it.
  if (!others && (args.empty() || args[0] != kName)) return;
  const std::string program = root.Name();
  const std::string long_desc = "Generate the autocompletion script for " + program +
                                " for the specified shell.\n"
                                "See each sub-command's help for details on how to use the generated script.";
  auto completion = std::make_unique<Command>(std::string(kName),
                                              "Generate the autocompletion script for the specified shell", long_desc);
  completion->Complete = noFileNames;
  for (const ShellEntry& entry : kShells) completion->AddCommand(shellCommand(entry, program));
  root.AddCommand(std::move(completion));
}

}  // namespace cli
