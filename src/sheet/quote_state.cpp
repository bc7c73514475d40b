#include "sheet/quote_state.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace sheet::quotes {
namespace {

// The first '"' in b[p, end), or end.
std::size_t nextQuote(const char* b, std::size_t p, std::size_t end) {
  const void* hit = std::memchr(b + p, '"', end - p);
  return hit == nullptr ? end : static_cast<std::size_t>(static_cast<const char*>(hit) - b);
}

// The rule one byte at a time.
constexpr State stepOf(State s, char c) {
  switch (s) {
    case State::kLineStart:
    case State::kCellStart:
      // A quote opens a quoted cell only as the first byte of a cell.
      if (c == '"') return State::kQuoted;
      [[fallthrough]];
    case State::kPlain:
      if (c == ';') return State::kCellStart;
      if (c == '\n') return State::kLineStart;
      return State::kPlain;
    case State::kQuoted:
      return c == '"' ? State::kQuote : State::kQuoted;
    case State::kQuote:
      if (c == '"') return State::kQuoted;  // doubled: one quote of content
      if (c == ';') return State::kCellStart;
      if (c == '\n') return State::kLineStart;
      if (c == '\r') return State::kQuoteCr;  // closes only if a LF follows
      return State::kQuoted;                  // a lone quote is text
    case State::kQuoteCr:
      if (c == '\n') return State::kLineStart;
      // The quote and the CR were text; this byte is read as content.
      return c == '"' ? State::kQuote : State::kQuoted;
  }
  return s;
}

// The maps that runs of bytes give, numbered, with the map that each one
// becomes after one more byte of each kind: a slice's map is then one
// table step per byte, or per quote where runs without quotes are skipped.
// Few maps arise, as after a few bytes most states have run together.
class MapTable {
 public:
  static constexpr std::size_t kKinds = 5;   // other, '"', ';', LF, CR
  static constexpr std::size_t kRoom = 128;  // more than ever arise

  static constexpr std::size_t kind(char c) {
    switch (c) {
      case '"':
        return 1;
      case ';':
        return 2;
      case '\n':
        return 3;
      case '\r':
        return 4;
      default:
        return 0;
    }
  }

  constexpr MapTable() {
    constexpr char kSample[kKinds] = {'a', '"', ';', '\n', '\r'};
    for (std::size_t i = 0; i < kStates; ++i) maps_[0][i] = static_cast<State>(i);
    count_ = 1;
    for (std::size_t m = 0; m < count_; ++m) {
      for (std::size_t k = 0; k < kKinds; ++k) {
        std::array<State, kStates> after{};
        for (std::size_t i = 0; i < kStates; ++i) after[i] = stepOf(maps_[m][i], kSample[k]);
        std::size_t found = 0;
        while (found < count_ && maps_[found] != after) ++found;
        if (found == count_) {
          if (count_ == kRoom) {
            overflow_ = true;
            return;
          }
          maps_[count_++] = after;
        }
        next_[m][k] = static_cast<uint8_t>(found);
      }
      quiet_[m] = true;
      for (const State s : maps_[m]) {
        if (s == State::kQuote || s == State::kQuoteCr) quiet_[m] = false;
      }
    }
  }

  constexpr bool overflow() const { return overflow_; }
  std::size_t next(std::size_t map, std::size_t kind) const { return next_[map][kind]; }
  // Whether no state of `map` waits on a quote's role: then a run without
  // quotes does to it what its last byte does alone, as outside quoted
  // cells the states read every byte but '"' alike, and inside one such a
  // run changes nothing.
  bool quiet(std::size_t map) const { return quiet_[map]; }
  StateMap map(std::size_t map) const { return StateMap{maps_[map]}; }

 private:
  std::array<std::array<State, kStates>, kRoom> maps_{};
  std::array<std::array<uint8_t, kKinds>, kRoom> next_{};
  std::array<bool, kRoom> quiet_{};
  std::size_t count_ = 0;
  bool overflow_ = false;
};

constexpr MapTable kMaps;
static_assert(!kMaps.overflow());

}  // namespace

State step(State s, char c) { return stepOf(s, c); }

StateMap StateMap::identity() {
  StateMap m{};
  for (std::size_t i = 0; i < kStates; ++i) m.To[i] = static_cast<State>(i);
  return m;
}

StateMap StateMap::then(const StateMap& next) const {
  StateMap m{};
  for (std::size_t i = 0; i < kStates; ++i) m.To[i] = next(To[i]);
  return m;
}

// From quote to quote: a run without quotes is taken whole by its last
// byte, so a slice costs a memchr over its bytes and a few table steps per
// quote.
StateMap mapOf(const char* b, std::size_t begin, std::size_t end) {
  const MapTable& table = kMaps;
  std::size_t m = 0;  // the identity
  std::size_t p = begin;
  while (p < end) {
    if (!table.quiet(m)) {
      m = table.next(m, MapTable::kind(b[p++]));
      continue;
    }
    const std::size_t quote = nextQuote(b, p, end);
    if (quote > p) m = table.next(m, MapTable::kind(b[quote - 1]));
    if (quote == end) break;
    m = table.next(m, 1);
    p = quote + 1;
  }
  return table.map(m);
}

std::size_t nextLineStart(const char* b, std::size_t p, std::size_t end, State s) {
  while (s != State::kLineStart) {
    // Inside a quoted cell only a quote can lead out of it.
    if (s == State::kQuoted) p = nextQuote(b, p, end);
    if (p >= end) return end;
    s = step(s, b[p++]);
  }
  return p < end ? p : end;
}

}  // namespace sheet::quotes
