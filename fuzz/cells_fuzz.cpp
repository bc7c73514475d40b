// The line-cell reader on arbitrary cells, against a model of its rules
// written out again here: the verification pattern (itself checked against
// std::regex on short texts), the decimal integer rule, amounts, dates and
// the order in which a line's cells are tried.
//
// The input is split into cells at ';'; an input whose first byte is 0x01
// is split at NUL instead, so that cells can hold ';' too.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <regex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "types/types.h"
#include "vismaparse/cells.h"

namespace {

using types::Verification;

bool Letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool Word(char c) { return Letter(c) || Digit(c) || c == '_'; }

struct Match {
  std::size_t begin, digits, end;
};

// Leftmost match of ([a-zA-Z])\W*(\d+) at or after `from`, by trying every
// start in turn.
std::optional<Match> Find(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (!Letter(s[i])) continue;
    std::size_t j = i + 1;
    while (j < s.size() && !Word(s[j])) ++j;
    if (j == s.size() || !Digit(s[j])) continue;
    std::size_t k = j;
    while (k < s.size() && Digit(s[k])) ++k;
    return Match{i, j, k};
  }
  return std::nullopt;
}

// The same search by std::regex, for short texts (its matcher recurses per
// character).
void CrossCheck(std::string_view s) {
  if (s.size() > 200) return;
  static const std::regex re("([a-zA-Z])\\W*(\\d+)", std::regex::ECMAScript);
  const std::string str(s);
  std::size_t from = 0;
  auto it = std::sregex_iterator(str.begin(), str.end(), re);
  for (; it != std::sregex_iterator(); ++it) {
    const auto m = Find(s, from);
    FUZZ_CHECK(m.has_value());
    FUZZ_CHECK(static_cast<std::size_t>(it->position(0)) == m->begin);
    FUZZ_CHECK(static_cast<std::size_t>(it->length(0)) == m->end - m->begin);
    from = m->end;
  }
  FUZZ_CHECK(!Find(s, from).has_value());
}

// Optional sign, one or more digits, nothing else; within int64_t.
enum class Int { kOk, kSyntax, kRange };
Int ReadInt(std::string_view s, int64_t& out) {
  std::size_t i = 0;
  const bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) i = 1;
  if (i == s.size()) return Int::kSyntax;
  for (std::size_t j = i; j < s.size(); ++j) {
    if (!Digit(s[j])) return Int::kSyntax;
  }
  __int128 v = 0;
  for (; i < s.size(); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > (static_cast<__int128>(1) << 63)) return Int::kRange;
  }
  if (neg) v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return Int::kRange;
  out = static_cast<int64_t>(v);
  return Int::kOk;
}

// Not exactly one comma: 0. Otherwise an integer piece by the integer rule,
// whose sign counts for the whole amount, and one or two fraction digits
// (one meaning tenths); the result must fit int64_t.
std::optional<int64_t> ReadAmount(std::string_view s) {
  const std::size_t comma = s.find(',');
  if (comma == std::string_view::npos || s.find(',', comma + 1) != std::string_view::npos) return 0;
  int64_t whole = 0;
  if (ReadInt(s.substr(0, comma), whole) != Int::kOk) return std::nullopt;
  const std::string_view frac = s.substr(comma + 1);
  if (frac.empty() || frac.size() > 2 || !Digit(frac[0]) || (frac.size() == 2 && !Digit(frac[1]))) {
    return std::nullopt;
  }
  const int cents = frac.size() == 1 ? (frac[0] - '0') * 10 : (frac[0] - '0') * 10 + (frac[1] - '0');
  __int128 v = static_cast<__int128>(whole) * 100;
  v += s[0] == '-' ? -cents : cents;
  if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
  return static_cast<int64_t>(v);
}

// YYYY-MM-DD exactly, a day of the Gregorian calendar.
std::optional<types::Date> ReadDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!Digit(s[i])) return std::nullopt;
  }
  const int y = std::stoi(std::string(s.substr(0, 4)));
  const int m = std::stoi(std::string(s.substr(5, 2)));
  const int d = std::stoi(std::string(s.substr(8, 2)));
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1 || d > days[m - 1]) return std::nullopt;
  return types::Date{y, m, d};
}

std::optional<Verification> RefAt(std::string_view s, const Match& m) {
  int64_t n = 0;
  if (ReadInt(s.substr(m.digits, m.end - m.digits), n) != Int::kOk) return std::nullopt;
  return Verification{std::string(1, s[m.begin]), n};
}

// The integer rule's error for a reference number too large (digits only,
// so the quoted form needs no escapes).
std::string RangeError(std::string_view s, const Match& m) {
  return "parse integer: parsing \"" + std::string(s.substr(m.digits, m.end - m.digits)) +
         "\": value out of range";
}

// The row, or the error text where the model fixes it ("" for the errors
// whose wording is the reader's own).
struct Expected {
  std::optional<types::LedgerAccountRow> row;
  std::string error;
};

Expected Model(const std::vector<std::string_view>& c) {
  if (c.size() < 12 || c[1].empty()) return {std::nullopt, "invalid input row"};
  const auto vm = Find(c[1], 0);
  if (!vm) return {std::nullopt, "not enought matches"};
  const auto ver = RefAt(c[1], *vm);
  if (!ver) return {std::nullopt, RangeError(c[1], *vm)};
  const auto debet = ReadAmount(c[10]);
  if (!debet) return {};
  const auto kredit = ReadAmount(c[11]);
  if (!kredit) return {};
  const auto date = ReadDate(c[2]);
  if (!date) return {};
  std::vector<Verification> linked;
  for (auto m = Find(c[3], 0); m; m = Find(c[3], m->end)) {
    const auto ref = RefAt(c[3], *m);
    if (!ref) return {std::nullopt, RangeError(c[3], *m)};
    linked.push_back(*ref);
  }
  types::LedgerAccountRow r;
  r.Verification = *ver;
  r.Date = *date;
  r.Description = std::string(c[3]);
  r.Project = std::string(c[7]);
  r.OrganizationUnit = std::string(c[8]);
  r.LinkedVerifications = std::move(linked);
  r.Debet = *debet;
  r.Kredit = *kredit;
  return {std::move(r), ""};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  char sep = ';';
  if (!input.empty() && input[0] == '\x01') {
    sep = '\0';
    input.remove_prefix(1);
  }
  std::vector<std::string_view> cells;
  for (;;) {
    const std::size_t at = input.find(sep);
    cells.push_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + 1);
  }

  if (cells.size() > 1) CrossCheck(cells[1]);
  if (cells.size() > 3) CrossCheck(cells[3]);

  const auto got = vismaparse::constructLedgerAccountRow(std::span<const std::string_view>(cells));
  const Expected want = Model(cells);
  FUZZ_CHECK(got.ok() == want.row.has_value());
  if (want.row) {
    FUZZ_CHECK(got.value == *want.row);
  } else if (!want.error.empty()) {
    FUZZ_CHECK(got.error->message == want.error);
  }

  // The pieces on their own, on every cell.
  for (std::string_view c : cells) {
    const auto amount = vismaparse::parseAmount(c);
    const auto model = ReadAmount(c);
    FUZZ_CHECK(amount.ok() == model.has_value());
    if (model) FUZZ_CHECK(amount.value == *model);
    const auto v = vismaparse::parseVerification(c);
    const auto m = Find(c, 0);
    if (!m) {
      FUZZ_CHECK(!v.ok() && v.error->message == "not enought matches");
    } else if (const auto ref = RefAt(c, *m)) {
      FUZZ_CHECK(v.ok() && v.value == *ref);
    } else {
      FUZZ_CHECK(!v.ok() && v.error->message == RangeError(c, *m));
    }
  }
  return 0;
}
