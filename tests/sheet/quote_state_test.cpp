#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "sheet/dialect.h"
#include "sheet/quote_state.h"

namespace sheet::quotes {
namespace {

using namespace std::string_view_literals;

constexpr State kAll[] = {State::kLineStart, State::kCellStart, State::kPlain,
                          State::kQuoted,    State::kQuote,     State::kQuoteCr};

State walk(State s, std::string_view bytes) {
  for (const char c : bytes) s = step(s, c);
  return s;
}

// Random texts of the bytes that matter to the rule, and some that do not.
std::vector<std::string> randomTexts(uint32_t seed, int count, int max_length) {
  std::mt19937 rng(seed);
  const std::string_view alphabets[] = {"a;\"\n\r"sv, "\"\"\";\n"sv, "aaaa\"\r\n;"sv, "ab;\n"sv};
  std::uniform_int_distribution<int> length(0, max_length);
  std::vector<std::string> texts;
  for (int round = 0; round < count; ++round) {
    const std::string_view alphabet = alphabets[static_cast<std::size_t>(round) % std::size(alphabets)];
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s;
    const int len = length(rng);
    for (int i = 0; i < len; ++i) s += alphabet[pick(rng)];
    texts.push_back(std::move(s));
  }
  return texts;
}

// The map of a text, from every state at once, is the byte-at-a-time walk
// from each state; and the maps of two pieces, composed, are the map of
// the whole, wherever the cut falls.
TEST(QuoteState, MapsAgreeWithTheWalkAndCompose) {
  for (const std::string& s : randomTexts(20261225, 1500, 120)) {
    const StateMap whole = mapOf(s.data(), 0, s.size());
    for (const State from : kAll) ASSERT_EQ(whole(from), walk(from, s)) << testing::PrintToString(s);
    for (std::size_t cut = 0; cut <= s.size(); ++cut) {
      const StateMap composed = mapOf(s.data(), 0, cut).then(mapOf(s.data(), cut, s.size()));
      ASSERT_EQ(composed, whole) << testing::PrintToString(s) << " cut " << cut;
    }
  }
}

// Runs that settle a quote's role only bytes after it: a quote before a CR
// that a LF may or may not follow, doubled quotes, a quote at a cell start
// after a run without quotes.
TEST(QuoteState, QuoteRolesAcrossRuns) {
  struct Case {
    std::string_view Text;
    State From;
    State Want;
  };
  const Case cases[] = {
      {"\"\r\nx", State::kQuoted, State::kPlain},      // closed by CR LF, then a new line
      {"\"\rx\nx", State::kQuoted, State::kQuoted},    // a quote and a CR as text
      {"\"\r\"", State::kQuoted, State::kQuote},       // the CR's next quote waits again
      {"\"\"\n", State::kQuoted, State::kQuoted},      // doubled, then a LF of content
      {"abc;\"x", State::kPlain, State::kQuoted},      // opens after a separator
      {"abc\"x\n", State::kPlain, State::kLineStart},  // a quote inside a plain cell
      {"x\";y\n", State::kQuoted, State::kLineStart},  // closed by ';'
      {"x\"y;z\n", State::kQuoted, State::kQuoted},    // a lone quote, then content
      {"\n\n\"", State::kQuote, State::kQuoted},       // closed by the LF; the next line opens
      {"", State::kQuoteCr, State::kQuoteCr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapOf(c.Text.data(), 0, c.Text.size())(c.From), c.Want) << testing::PrintToString(c.Text);
    EXPECT_EQ(walk(c.From, c.Text), c.Want) << testing::PrintToString(c.Text);
  }
}

// The first line start from a state is the first position where the walk
// from that state stands at a line start.
TEST(QuoteState, NextLineStartIsTheWalksFirstLineStart) {
  for (const std::string& s : randomTexts(20261226, 1500, 80)) {
    for (const State from : kAll) {
      for (std::size_t p = 0; p <= s.size(); ++p) {
        std::size_t want = s.size();
        State at = from;
        for (std::size_t q = p; q < s.size(); ++q) {
          if (at == State::kLineStart) {
            want = q;
            break;
          }
          at = step(at, s[q]);
        }
        ASSERT_EQ(nextLineStart(s.data(), p, s.size(), from), want)
            << testing::PrintToString(s) << " from " << p << " state " << static_cast<int>(from);
      }
    }
  }
}

// The automaton is the read's quote rule: walked from the file's start, it
// stands at a line start exactly where the read starts a line with text
// or passes an empty one. The read goes line by line here, each line's
// cell count fixed afresh, so that any text is read to its end.
TEST(QuoteState, LineStartsAreThoseOfTheRead) {
  for (const std::string& text : randomTexts(20261227, 3000, 150)) {
    const std::size_t n = !text.empty() && text.back() == '\r' ? text.size() - 1 : text.size();
    LineIndex index;
    for (ScanPoint at; at.At < n;) at = scanSlice(text.data(), n, at, at.At + 1, 0, index).Next;
    std::vector<std::size_t> want;
    for (std::size_t i = 0; i < index.Lines.size(); ++i) want.push_back(index.start(i));
    std::vector<std::size_t> got;
    State at = State::kLineStart;
    for (std::size_t p = 0; p < n; ++p) {
      const bool empty = text[p] == '\n' || (text[p] == '\r' && p + 1 < n && text[p + 1] == '\n');
      if (at == State::kLineStart && !empty) got.push_back(p);
      at = step(at, text[p]);
    }
    ASSERT_EQ(got, want) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace sheet::quotes
