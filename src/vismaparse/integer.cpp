#include "vismaparse/integer.h"

#include <string>

#include "text/quote.h"

namespace vismaparse {
namespace {

base::Error integerError(std::string_view text, const char* what) {
  std::string msg(kParseIntegerOp);
  msg += ": parsing ";
  msg += text::Quote(text);
  msg += ": ";
  msg += what;
  return base::Error{std::move(msg)};
}

}  // namespace

base::Result<int64_t> parseInteger(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return {0, integerError(text, "invalid syntax")};
  // The form is checked whole before the range, so "99999999999999999999x"
  // is a syntax error, not a range error.
  for (std::size_t j = i; j < text.size(); ++j) {
    if (text[j] < '0' || text[j] > '9') return {0, integerError(text, "invalid syntax")};
  }
  // The magnitude is gathered as a negative number: the negative range is
  // one larger, so INT64_MIN reads without overflow.
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const int64_t digit = text[i] - '0';
    if (__builtin_mul_overflow(v, int64_t{10}, &v) || __builtin_sub_overflow(v, digit, &v)) {
      return {0, integerError(text, "value out of range")};
    }
  }
  if (!negative) {
    if (__builtin_sub_overflow(int64_t{0}, v, &v)) return {0, integerError(text, "value out of range")};
  }
  return {v, {}};
}

}  // namespace vismaparse
