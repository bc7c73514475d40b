#include "vismaparse/heading.h"

#include <array>
#include <map>
#include <set>
#include <string>

namespace vismaparse {
namespace {

// The cells of a line as one text that tells the cells apart: each cell's
// length, then its bytes.
std::string encodeCells(std::span<const std::string_view> cells) {
  std::string out;
  for (const std::string_view c : cells) {
    out += std::to_string(c.size());
    out += ':';
    out += c;
  }
  return out;
}

// Where a heading's cells hold `names` (any of them counts), when exactly
// once.
std::optional<std::size_t> onlyPlace(std::span<const std::string_view> cells,
                                     std::initializer_list<std::string_view> names) {
  std::optional<std::size_t> at;
  std::size_t found = 0;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    for (const std::string_view name : names) {
      if (cells[i] == name) {
        at = i;
        ++found;
      }
    }
  }
  if (found != 1) return std::nullopt;
  return at;
}

}  // namespace

std::optional<std::size_t> findHeading(const sheet::Lines& lines) {
  std::string scratch;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines.cell(i, ACCOUNT_INDEX, scratch).find("Konto") != std::string_view::npos) return i;
  }
  return std::nullopt;
}

Heading readHeading(std::span<const std::string_view> cells) {
  struct Required {
    std::string_view Name;  // as told when it is missing
    std::initializer_list<std::string_view> Forms;
    std::size_t Columns::*Field;
  };
  // The unit column as a Windows-1252 export names it has one byte E4
  // for the letter ä.
  static constexpr std::string_view kUnitUtf8 = "Kostnadsst\xC3\xA4lle";
  static constexpr std::string_view kUnitCp1252 = "Kostnadsst\xE4lle";
  const std::array<Required, 6> required = {{
      {"Ver.nr", {"Ver.nr"}, &Columns::Verification},
      {"Datum", {"Datum"}, &Columns::Date},
      {"Text", {"Text"}, &Columns::Description},
      {kUnitUtf8, {kUnitUtf8, kUnitCp1252}, &Columns::Unit},
      {"Debet", {"Debet"}, &Columns::Debet},
      {"Kredit", {"Kredit"}, &Columns::Kredit},
  }};
  Heading h;
  Columns named;
  std::size_t highest = 0;
  for (const Required& r : required) {
    const std::optional<std::size_t> at = onlyPlace(cells, r.Forms);
    if (!at) {
      h.Missing.push_back(r.Name);
      continue;
    }
    named.*r.Field = *at;
    highest = std::max(highest, *at);
  }
  if (!h.Missing.empty()) return h;
  named.Project = onlyPlace(cells, {"Projekt"});
  if (named.Project) highest = std::max(highest, *named.Project);
  named.Cells = highest + 1;
  h.Cols = named;
  return h;
}

RepeatedTop::RepeatedTop(const sheet::Lines& lines, std::size_t heading) { addLines(lines, 0, heading + 1); }

void RepeatedTop::addLines(const sheet::Lines& lines, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to && i < lines.size(); ++i) {
    if (!lines.firstCellHasText(i)) continue;
    lines.cells(i, cells_, scratch_);
    top_[std::string(cells_[ACCOUNT_INDEX])].insert(encodeCells(cells_));
  }
}

bool RepeatedTop::repeats(const sheet::Lines& lines, std::size_t i) {
  // A body line is compared whole only when its first cell is that of a
  // line of the top.
  if (top_.empty() || !lines.firstCellHasText(i)) return false;
  const auto it = top_.find(lines.cell(i, ACCOUNT_INDEX, scratch_));
  if (it == top_.end()) return false;
  lines.cells(i, cells_, scratch_);
  return it->second.count(encodeCells(cells_)) != 0;
}

}  // namespace vismaparse
