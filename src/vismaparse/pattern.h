// A hand-written matcher for the verification reference pattern
//   (?P<label>[a-zA-Z])\W*(?P<number>\d+)
// with byte semantics that equal the UTF-8 ones of the expression: \W is
// every byte that is not [0-9A-Za-z_], so every non-ASCII byte (valid
// UTF-8 or not) belongs to the run between label and number.
#ifndef TALLYFOX_VISMAPARSE_PATTERN_H_
#define TALLYFOX_VISMAPARSE_PATTERN_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace vismaparse {

struct ReferenceMatch {
  std::size_t Label;        // offset of the letter
  std::size_t NumberBegin;  // the whole run of digits after the \W* run
  std::size_t NumberEnd;    // end of the match
};

// The leftmost match that starts at or after `from`.
std::optional<ReferenceMatch> findReference(std::string_view text, std::size_t from = 0);

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_PATTERN_H_
