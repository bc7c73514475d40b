// The line-cell reader on arbitrary cells, against the model of its rules
// in reference_row.h, whose verification pattern is itself checked against
// std::regex on short texts.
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
#include "models/reference_row.h"
#include "types/types.h"
#include "vismaparse/cells.h"

namespace {

using models::Find;

// The same search by std::regex, for short texts (its matcher recurses per
// character).
void crossCheck(std::string_view s) {
  if (s.size() > 200) return;
  static const std::regex re("([a-zA-Z])\\W*(\\d+)", std::regex::ECMAScript);
  const std::string str(s);
  std::size_t from = 0;
  auto it = std::sregex_iterator(str.begin(), str.end(), re);
  for (; it != std::sregex_iterator(); ++it) {
    const auto m = Find(s, from);
    FUZZ_CHECK(m.has_value());
    FUZZ_CHECK(static_cast<std::size_t>(it->position(0)) == m->Begin);
    FUZZ_CHECK(static_cast<std::size_t>(it->length(0)) == m->End - m->Begin);
    from = m->End;
  }
  FUZZ_CHECK(!Find(s, from).has_value());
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

  if (cells.size() > 1) crossCheck(cells[1]);
  if (cells.size() > 3) crossCheck(cells[3]);

  sheet::RawArray<types::Verification> refs;
  const auto got = vismaparse::constructLedgerAccountRow(std::span<const std::string_view>(cells), refs);
  const models::Expected want = models::Model(cells);
  FUZZ_CHECK(got.ok() == want.Row.has_value());
  if (want.Row) {
    const models::ModelRow& w = *want.Row;
    FUZZ_CHECK(got.Value.Verification == w.Fields.Verification && got.Value.Date == w.Fields.Date);
    FUZZ_CHECK(got.Value.Debet == w.Fields.Debet && got.Value.Kredit == w.Fields.Kredit);
    FUZZ_CHECK(got.Value.Description == w.Description && got.Value.Project == w.Project);
    FUZZ_CHECK(got.Value.OrganizationUnit == types::OptionalText(w.Unit));
    FUZZ_CHECK(std::ranges::equal(got.Value.LinkedVerifications, w.Links));
  } else {
    if (!want.Error.empty()) FUZZ_CHECK(got.Error->Message == want.Error);
    const auto told = vismaparse::refusalToTell(cells, *got.Error);
    FUZZ_CHECK(told.has_value() == want.Told);
    if (told) FUZZ_CHECK(told->Message.rfind(want.Prefix, 0) == 0);
  }

  // The pieces on their own, on every cell.
  for (std::string_view c : cells) {
    const auto amount = vismaparse::parseAmount(c);
    const auto model = models::ReadAmount(c);
    FUZZ_CHECK(amount.ok() == model.has_value());
    if (model) FUZZ_CHECK(amount.Value == *model);
    const auto v = vismaparse::parseVerification(c);
    const auto m = Find(c, 0);
    if (!m) {
      FUZZ_CHECK(!v.ok() && v.Error->Message == "not enought matches");
    } else if (const auto ref = models::RefAt(c, *m)) {
      FUZZ_CHECK(v.ok() && v.Value == *ref);
    } else {
      FUZZ_CHECK(!v.ok() && v.Error->Message == models::RangeError(c, *m));
    }
  }
  return 0;
}
