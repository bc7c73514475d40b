// The byte scans under the dialect, one byte per step, to hold every
// instruction set's scans to. Each function reads b[p, n) of `b` and
// answers as the table of sheet/scan.h says. ScanModel and ScanWith
// gather the answers of all of them on one range, from the model and from
// one path's table, in a form that compares.
#ifndef TALLYFOX_TESTS_MODELS_REFERENCE_SCAN_H_
#define TALLYFOX_TESTS_MODELS_REFERENCE_SCAN_H_

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "sheet/scan.h"

namespace models {

// The first position in b[p, n) holding c1 or c2, or n.
inline std::size_t ScanToEither(std::string_view b, std::size_t p, std::size_t n, char c1, char c2) {
  for (; p < n; ++p) {
    if (b[p] == c1 || b[p] == c2) return p;
  }
  return n;
}

// The first '\n' or '"' from p, or n, and the ';' before it.
inline std::pair<std::size_t, std::size_t> ScanToLineEndOrQuote(std::string_view b, std::size_t p, std::size_t n) {
  std::size_t separators = 0;
  for (; p < n && b[p] != '\n' && b[p] != '"'; ++p) {
    if (b[p] == ';') ++separators;
  }
  return {p, separators};
}

// The LF and separator count of each whole line from p, up to `room` of
// them, until a line that holds a '"' or has no LF before n.
inline std::vector<std::pair<std::size_t, std::size_t>> ScanPlainLineEnds(std::string_view b, std::size_t p,
                                                                          std::size_t n, std::size_t room) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  while (out.size() < room) {
    const auto [stop, separators] = ScanToLineEndOrQuote(b, p, n);
    if (stop == n || b[stop] != '\n') break;
    out.emplace_back(stop, separators);
    p = stop + 1;
  }
  return out;
}

// The cells of b[p, n) up to its first '\n', cut at every ';', as
// (start, length) pairs, and that LF's position, or n.
inline std::pair<std::vector<std::pair<std::size_t, std::size_t>>, std::size_t> ScanPlainCells(std::string_view b,
                                                                                               std::size_t p,
                                                                                               std::size_t n) {
  std::vector<std::pair<std::size_t, std::size_t>> cells;
  std::size_t start = p;
  for (; p < n; ++p) {
    if (b[p] == ';' || b[p] == '\n') {
      cells.emplace_back(start, p - start);
      if (b[p] == '\n') return {cells, p};
      start = p + 1;
    }
  }
  cells.emplace_back(start, n - start);
  return {cells, n};
}

using ScanSpans = std::vector<std::pair<std::size_t, std::size_t>>;

// What every scan answers on one range, positions counted from the
// range's start, so that ranges at different places of different buffers
// compare.
struct ScanAnswers {
  std::pair<std::size_t, std::size_t> LineEndOrQuote;  // stop, separators added
  std::size_t QuoteOrLineEnd = 0;
  std::size_t SeparatorOrLineEnd = 0;
  std::vector<ScanSpans> LineEnds;  // one list per room of kScanRooms
  ScanSpans Cells;                  // start and length of each cell
  std::size_t CellsEnd = 0;

  bool operator==(const ScanAnswers&) const = default;
};

// Rooms for the bulk line ends: one line, a few, and a whole batch.
constexpr std::size_t kScanRooms[] = {1, 3, 64};

inline ScanAnswers ScanModel(std::string_view b, std::size_t p, std::size_t n) {
  ScanAnswers a;
  const auto [stop, separators] = ScanToLineEndOrQuote(b, p, n);
  a.LineEndOrQuote = {stop - p, separators};
  a.QuoteOrLineEnd = ScanToEither(b, p, n, '"', '\n') - p;
  a.SeparatorOrLineEnd = ScanToEither(b, p, n, ';', '\n') - p;
  for (const std::size_t room : kScanRooms) {
    ScanSpans& out = a.LineEnds.emplace_back();
    for (const auto& [lf, seps] : ScanPlainLineEnds(b, p, n, room)) out.emplace_back(lf - p, seps);
  }
  auto [cells, end] = ScanPlainCells(b, p, n);
  for (const auto& [from, len] : cells) a.Cells.emplace_back(from - p, len);
  a.CellsEnd = end - p;
  return a;
}

inline ScanAnswers ScanWith(const sheet::scan::Kernels& k, const char* b, std::size_t p, std::size_t n) {
  ScanAnswers a;
  std::size_t separators = 7;  // the scan adds to what the caller counted
  const std::size_t stop = k.ToLineEndOrQuote(b, p, n, separators);
  a.LineEndOrQuote = {stop - p, separators - 7};
  a.QuoteOrLineEnd = k.ToQuoteOrLineEnd(b, p, n) - p;
  a.SeparatorOrLineEnd = k.ToSeparatorOrLineEnd(b, p, n) - p;
  for (const std::size_t room : kScanRooms) {
    std::vector<sheet::scan::LineEnd> ends(room);
    const std::size_t got = k.PlainLineEnds(b, p, n, ends.data(), room);
    ScanSpans& out = a.LineEnds.emplace_back();
    for (std::size_t i = 0; i < got; ++i) out.emplace_back(ends[i].Lf - p, ends[i].Separators);
  }
  std::vector<std::string_view> cells;
  a.CellsEnd = k.PlainCells(b, p, n, cells) - p;
  for (const std::string_view c : cells) a.Cells.emplace_back(static_cast<std::size_t>(c.data() - b) - p, c.size());
  return a;
}

}  // namespace models

#endif  // TALLYFOX_TESTS_MODELS_REFERENCE_SCAN_H_
