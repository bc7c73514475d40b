#include "vismaparse/date.h"

#include <string>

#include "text/quote.h"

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

base::Error dateError(std::string_view text, const char* what) {
  return base::Error{"parse date: parsing " + text::Quote(text) + ": " + what};
}

}  // namespace

base::Result<types::Date> parseDate(std::string_view text) {
  static constexpr std::string_view kLayout = "dddd-dd-dd";
  if (text.size() != kLayout.size()) return {{}, dateError(text, "not in the layout YYYY-MM-DD")};
  for (std::size_t i = 0; i < kLayout.size(); ++i) {
    const bool ok = kLayout[i] == 'd' ? isDigit(text[i]) : text[i] == kLayout[i];
    if (!ok) return {{}, dateError(text, "not in the layout YYYY-MM-DD")};
  }
  types::Date d{digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2)};
  if (d.Month < 1 || d.Month > 12) return {{}, dateError(text, "month out of range")};
  if (d.Day < 1 || d.Day > daysIn(d.Year, d.Month)) return {{}, dateError(text, "day out of range")};
  return {d, {}};
}

}  // namespace vismaparse
