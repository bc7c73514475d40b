#include "vismaparse/date.h"

namespace vismaparse {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digits(std::string_view s, std::size_t from, std::size_t n) {
  int v = 0;
  for (std::size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// The reasons are plain words about the cell, which a refused line's
// message names beside them.
constexpr const char* kNotADate = "not a date (YYYY-MM-DD)";

}  // namespace

const char* readDate(std::string_view text, types::Date& date) {
  // YYYY-MM-DD: the dashes, then the digits around them.
  static constexpr std::size_t kDigitsAt[] = {0, 1, 2, 3, 5, 6, 8, 9};
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return kNotADate;
  for (const std::size_t i : kDigitsAt) {
    if (!isDigit(text[i])) return kNotADate;
  }
  const types::Date d{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)};
  if (d.Month < 1 || d.Month > 12) return "no such month";
  if (d.Day < 1 || d.Day > daysIn(d.Year, d.Month)) return "no such day in that month";
  date = d;
  return nullptr;
}

base::Result<types::Date> parseDate(std::string_view text) {
  types::Date d;
  if (const char* reason = readDate(text, d)) return {{}, base::Error{reason}};
  return {d, {}};
}

}  // namespace vismaparse
