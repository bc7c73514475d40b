#include "cli/values.h"

#include <string>

#include "text/case.h"
#include "text/quote.h"

namespace cli {
namespace {

base::Error syntaxError(std::string_view s) { return {"parsing " + text::Quote(s) + ": invalid syntax"}; }

base::Error rangeError(std::string_view s) { return {"parsing " + text::Quote(s) + ": value out of range"}; }

// Whether the underscores of an unsigned number (sign already taken off) are
// placed well: each between two digits, or between the base prefix and a
// digit. The prefix counts as a digit for this purpose.
bool underscoresOk(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! other
  std::size_t i = 0;
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' &&
      (text::AsciiLower(s[1]) == 'b' || text::AsciiLower(s[1]) == 'o' || text::AsciiLower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = text::AsciiLower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    const char c = text::AsciiLower(s[i]);
    if ((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f')) {
      saw = '0';
    } else if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
    } else {
      if (saw == '_') return false;
      saw = '!';
    }
  }
  return saw != '_';
}

// Reads the magnitude; `whole` is the full text for the error message.
// Digits are taken left to right, so a number too large for 64 bits is
// reported as out of range even when a bad character follows it.
base::Result<uint64_t> parseMagnitude(std::string_view s, std::string_view whole) {
  if (s.empty()) return {0, syntaxError(whole)};
  unsigned base = 10;
  std::string_view digits = s;
  if (s[0] == '0') {
    if (s.size() >= 3 && text::AsciiLower(s[1]) == 'b') {
      base = 2;
      digits = s.substr(2);
    } else if (s.size() >= 3 && text::AsciiLower(s[1]) == 'o') {
      base = 8;
      digits = s.substr(2);
    } else if (s.size() >= 3 && text::AsciiLower(s[1]) == 'x') {
      base = 16;
      digits = s.substr(2);
    } else {
      base = 8;
      digits = s.substr(1);
    }
  }
  bool underscores = false;
  uint64_t n = 0;
  for (const char raw : digits) {
    const char c = text::AsciiLower(raw);
    unsigned d = 0;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      d = static_cast<unsigned>(c - 'a') + 10;
    } else {
      return {0, syntaxError(whole)};
    }
    if (d >= base) return {0, syntaxError(whole)};
    if (__builtin_mul_overflow(n, uint64_t{base}, &n) || __builtin_add_overflow(n, uint64_t{d}, &n)) {
      return {0, rangeError(whole)};
    }
  }
  if (underscores && !underscoresOk(s)) return {0, syntaxError(whole)};
  return {n, std::nullopt};
}

}  // namespace

base::Result<int64_t> ParseInt64(std::string_view s) {
  if (s.empty()) return {0, syntaxError(s)};
  std::string_view rest = s;
  bool negative = false;
  if (rest[0] == '+') {
    rest.remove_prefix(1);
  } else if (rest[0] == '-') {
    negative = true;
    rest.remove_prefix(1);
  }
  const base::Result<uint64_t> magnitude = parseMagnitude(rest, s);
  if (magnitude.Error) return {0, magnitude.Error};
  constexpr uint64_t kLimit = uint64_t{1} << 63;  // |INT64_MIN|
  const uint64_t m = magnitude.Value;
  if (!negative && m >= kLimit) return {0, rangeError(s)};
  if (negative && m > kLimit) return {0, rangeError(s)};
  if (negative) {
    // -m fits: 0 <= m <= 2^63. Negate in unsigned arithmetic, then convert,
    // which is exact for every value in range.
    return {static_cast<int64_t>(0 - m), std::nullopt};
  }
  return {static_cast<int64_t>(m), std::nullopt};
}

base::Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return {true, std::nullopt};
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False") return {false, std::nullopt};
  return {false, syntaxError(s)};
}

}  // namespace cli
