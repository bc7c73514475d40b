#include "cli/suggest.h"

#include <algorithm>
#include <vector>

#include "text/case.h"

namespace cli {

std::size_t Levenshtein(std::string_view a, std::string_view b) {
  // One row of the distance table at a time.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string SuggestionText(const Command& cmd, std::string_view typed) {
  constexpr std::size_t kMaxDistance = 2;
  const std::string word = text::LowerCaseUtf8(typed);
  std::string names;
  for (const auto& sub : cmd.Commands()) {
    if (!sub->IsAvailable()) continue;
    const std::string name = text::LowerCaseUtf8(sub->Name());
    if (Levenshtein(word, name) <= kMaxDistance || name.starts_with(word)) {
      names += '\t';
      names += sub->Name();
      names += '\n';
    }
  }
  if (names.empty()) return {};
  return "\n\nDid you mean this?\n" + names;
}

}  // namespace cli
