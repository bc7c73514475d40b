// The dialect's lenient quote rule as a small automaton over the bytes of a
// text: where, between two bytes, the read stands (at a line start, at a
// cell start, in a plain cell, in a quoted cell, just after a quote in a
// quoted cell). A slice's effect on it is a function from the state before
// the slice to the state after, computed without knowing the state before;
// composing those functions in file order gives every slice its true start
// state, so slices can be read at once whatever the quoting.
#ifndef TALLYFOX_SHEET_QUOTE_STATE_H_
#define TALLYFOX_SHEET_QUOTE_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace sheet::quotes {

enum class State : uint8_t {
  kLineStart,  // a line starts at the next byte
  kCellStart,  // a cell other than the first starts at the next byte
  kPlain,      // inside a cell that does not open with '"'
  kQuoted,     // inside a quoted cell
  kQuote,      // just after a '"' inside a quoted cell: its role waits
  kQuoteCr,    // just after a '"' and a CR inside a quoted cell
};
inline constexpr std::size_t kStates = 6;

// The state after byte `c` read in state `s`: the rule one byte at a time.
State step(State s, char c);

// A function from states to states: what a run of bytes does to the state.
struct StateMap {
  std::array<State, kStates> To;

  static StateMap identity();
  State operator()(State s) const { return To[static_cast<std::size_t>(s)]; }
  // This map, then `next`.
  StateMap then(const StateMap& next) const;

  friend bool operator==(const StateMap&, const StateMap&) = default;
};

// What the bytes b[begin, end) do to the state, from every state at once.
StateMap mapOf(const char* b, std::size_t begin, std::size_t end);

// The first position in [p, end) where a line starts, the state at p being
// `s`; `end` when no line starts before it. A position where a line starts
// is one whose state is kLineStart.
std::size_t nextLineStart(const char* b, std::size_t p, std::size_t end, State s);

}  // namespace sheet::quotes

#endif  // TALLYFOX_SHEET_QUOTE_STATE_H_
