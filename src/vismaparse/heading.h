// The top of an export: the heading line, the columns it names, and the
// body lines that repeat it (page breaks) or a title line above it.
#ifndef TALLYFOX_VISMAPARSE_HEADING_H_
#define TALLYFOX_VISMAPARSE_HEADING_H_

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/dialect.h"
#include "vismaparse/cells.h"

namespace vismaparse {

// The position of the heading line: the first line whose first cell
// contains "Konto" (bytes compared exactly). None when no line has one.
std::optional<std::size_t> findHeading(const sheet::Lines& lines);

// The columns a heading line gives.
struct Heading {
  Columns Cols;  // the named positions, or the fixed ones
  // The names of the required columns that the line does not hold exactly
  // once, in the order Ver.nr, Datum, Text, Kostnadsställe, Debet, Kredit;
  // empty when the positions are the named ones.
  std::vector<std::string_view> Missing;
};

// The columns named by the cells of the heading line. When it holds each
// of Ver.nr, Datum, Text, Kostnadsställe (UTF-8 or Windows-1252), Debet
// and Kredit exactly once, those are their positions, and Projekt's when
// it too stands once (else the project is empty); otherwise the fixed
// positions stand and Missing names what was not found once.
Heading readHeading(std::span<const std::string_view> cells);

// The top of an export, the heading line and the lines above it, to tell
// the body lines that repeat one of them: a first cell with text, and
// cells equal byte for byte to those of a line of the top.
class RepeatedTop {
 public:
  RepeatedTop() = default;
  // The top of `lines` up to line `heading`, the heading line.
  RepeatedTop(const sheet::Lines& lines, std::size_t heading);
  // Adds lines [from, to) of `lines` to the top.
  void addLines(const sheet::Lines& lines, std::size_t from, std::size_t to);
  bool repeats(const sheet::Lines& lines, std::size_t i);

 private:
  // The lines of the top with text in their first cell, by that cell.
  std::map<std::string, std::set<std::string>, std::less<>> top_;
  std::string scratch_;
  std::vector<std::string_view> cells_;
};

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_HEADING_H_
