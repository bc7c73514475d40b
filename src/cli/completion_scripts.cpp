#include "cli/completion_scripts.h"

#include "cli/completion_request.h"

namespace cli {
namespace {

void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
}

// Letters, digits and underscores only, so that the name can be part of a
// shell function's or variable's name.
std::string identifier(std::string_view program) {
  std::string out;
  for (const char c : program) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += keep ? c : '_';
  }
  return out;
}

}  // namespace

std::string CompletionScript(Shell shell, std::string_view program, bool descriptions) {
  std::string script(CompletionScriptTemplate(shell));
  replaceAll(script, "@REQUEST@", descriptions ? kCompleteRequestName : kCompleteRequestNoDescName);
  replaceAll(script, "@FUNC@", identifier(program));
  replaceAll(script, "@NAME@", program);
  return script;
}

}  // namespace cli
