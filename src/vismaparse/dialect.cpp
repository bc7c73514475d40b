#include "vismaparse/dialect.h"

#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vismaparse {
namespace {

// Returns the position of the first '\n' or '"' in b[p, n), or n, and adds
// the ';' before it to `semis`. On a line without quoted cells the number
// of cells is one more than its ';', so plain lines are counted without
// looking at them cell by cell.
std::size_t scanPlain(const char* b, std::size_t p, std::size_t n, std::size_t& semis) {
#if defined(__SSE2__)
  // 16 bytes per step: ';' are counted with popcount, '\n' and '"' stop the
  // scan. Exports run at about one ';' per 6 bytes, so visiting separators
  // one by one would cost more than the whole rest of the load.
  const __m128i semi = _mm_set1_epi8(';');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  while (n - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    const auto semis_here = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, semi)));
    const auto stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, quote))));
    if (stops == 0) {
      semis += static_cast<std::size_t>(__builtin_popcount(semis_here));
      p += 16;
      continue;
    }
    const int k = __builtin_ctz(stops);
    semis += static_cast<std::size_t>(__builtin_popcount(semis_here & ((1u << k) - 1)));
    return p + static_cast<std::size_t>(k);
  }
#endif
  for (; p < n; ++p) {
    const char c = b[p];
    if (c == ';') {
      ++semis;
    } else if (c == '\n' || c == '"') {
      return p;
    }
  }
  return n;
}

struct QuotedLine {
  std::size_t next;   // where the next line starts
  uint64_t newlines;  // line ends consumed, the line's own included
  std::size_t cells;
};

// Reads the line at b[start] cell by cell, for lines where a cell opens with
// '"'. Quoted content is unescaped in place: it is never longer than its
// source, so the write position w stays behind the read position r.
QuotedLine readQuotedLine(char* b, std::size_t start, std::size_t n,
                          std::vector<std::string_view>& out) {
  std::size_t p = start;
  uint64_t newlines = 0;
  std::size_t cells = 0;
  for (;;) {
    ++cells;
    if (p < n && b[p] == '"') {
      std::size_t w = p;
      std::size_t r = p + 1;
      for (;;) {
        if (r == n) {  // never closed: the cell runs to the end of the file
          out.emplace_back(b + p, w - p);
          return {n, newlines, cells};
        }
        const char c = b[r];
        if (c == '"') {
          const std::size_t next = r + 1;
          if (next < n && b[next] == '"') {  // doubled: one quote of content
            b[w++] = '"';
            r += 2;
            continue;
          }
          if (next < n && b[next] == ';') {  // closes the cell
            out.emplace_back(b + p, w - p);
            p = next + 1;
            break;
          }
          if (next == n) {  // closes the cell, the line and the file
            out.emplace_back(b + p, w - p);
            return {n, newlines, cells};
          }
          if (b[next] == '\n') {  // closes the cell and the line
            out.emplace_back(b + p, w - p);
            return {next + 1, newlines + 1, cells};
          }
          if (b[next] == '\r' && next + 1 < n && b[next + 1] == '\n') {
            out.emplace_back(b + p, w - p);
            return {next + 2, newlines + 1, cells};
          }
          b[w++] = '"';  // a lone quote inside the content is text
          ++r;
          continue;
        }
        if (c == '\n') {
          // The line end stays in the content as one LF; a CR copied just
          // before it is taken back.
          ++newlines;
          if (w > p && b[w - 1] == '\r') --w;
          b[w++] = '\n';
          ++r;
          continue;
        }
        b[w++] = c;
        ++r;
      }
      continue;
    }
    // A plain cell: up to ';', the line end or the end of the file.
    std::size_t e = p;
    while (e < n && b[e] != ';' && b[e] != '\n') ++e;
    if (e < n && b[e] == ';') {
      out.emplace_back(b + p, e - p);
      p = e + 1;
      continue;
    }
    if (e == n) {
      out.emplace_back(b + p, e - p);
      return {n, newlines, cells};
    }
    std::size_t end = e;
    if (end > p && b[end - 1] == '\r') --end;
    out.emplace_back(b + p, end - p);
    return {e + 1, newlines + 1, cells};
  }
}

}  // namespace

base::Result<Sheet> readSheet(Buffer bytes) {
  Sheet sheet;
  sheet.bytes = std::move(bytes);
  char* const b = sheet.bytes.data();
  std::size_t n = sheet.bytes.size();
  // A last line without LF drops one CR at its very end.
  if (n > 0 && b[n - 1] == '\r') --n;

  uint64_t physical = 1;  // the physical line the next line begins on
  std::size_t pos = 0;
  while (pos < n) {
    const std::size_t start = pos;
    const uint64_t line_number = physical;
    std::size_t semis = 0;
    std::size_t p = pos;
    bool quoted = false;
    for (;;) {
      p = scanPlain(b, p, n, semis);
      if (p == n || b[p] == '\n') break;
      // A quote opens a quoted cell only as the first byte of a cell;
      // anywhere else it is text.
      if (p == start || b[p - 1] == ';') {
        quoted = true;
        break;
      }
      ++p;
    }

    std::size_t cells;
    Sheet::LineRef ref;
    if (quoted) {
      const std::size_t first = sheet.quoted_cells.size();
      const QuotedLine q = readQuotedLine(b, start, n, sheet.quoted_cells);
      physical += q.newlines;
      pos = q.next;
      cells = q.cells;
      ref = {first, Sheet::kQuoted};
    } else {
      std::size_t end = p;
      if (p < n) {
        if (end > start && b[end - 1] == '\r') --end;
        ++physical;
        pos = p + 1;
      } else {
        pos = n;
      }
      if (end == start) continue;  // an empty line takes no position
      cells = semis + 1;
      ref = {start, end};
    }

    if (sheet.lines.empty()) {
      sheet.columns = cells;
    } else if (cells != sheet.columns) {
      return {Sheet(), base::Error{"record on line " + std::to_string(line_number) +
                                   ": wrong number of fields"}};
    }
    sheet.lines.push_back(ref);
  }
  return {std::move(sheet), {}};
}

std::string_view Lines::cell(std::size_t i, std::size_t col) const {
  const Sheet::LineRef& ref = sheet_->lines[first_ + i];
  if (ref.end == Sheet::kQuoted) return sheet_->quoted_cells[ref.begin + col];
  const char* p = sheet_->bytes.data() + ref.begin;
  const char* const e = sheet_->bytes.data() + ref.end;
  for (std::size_t c = 0; c < col; ++c) {
    p = static_cast<const char*>(std::memchr(p, ';', static_cast<std::size_t>(e - p))) + 1;
  }
  const void* semi = std::memchr(p, ';', static_cast<std::size_t>(e - p));
  const char* const cell_end = semi ? static_cast<const char*>(semi) : e;
  return {p, static_cast<std::size_t>(cell_end - p)};
}

void Lines::cells(std::size_t i, std::vector<std::string_view>& out) const {
  out.clear();
  const Sheet::LineRef& ref = sheet_->lines[first_ + i];
  if (ref.end == Sheet::kQuoted) {
    const auto first = sheet_->quoted_cells.begin() + static_cast<std::ptrdiff_t>(ref.begin);
    out.assign(first, first + static_cast<std::ptrdiff_t>(sheet_->columns));
    return;
  }
  const char* p = sheet_->bytes.data() + ref.begin;
  const char* const e = sheet_->bytes.data() + ref.end;
  for (;;) {
    const void* semi = std::memchr(p, ';', static_cast<std::size_t>(e - p));
    if (semi == nullptr) {
      out.emplace_back(p, static_cast<std::size_t>(e - p));
      return;
    }
    const char* const s = static_cast<const char*>(semi);
    out.emplace_back(p, static_cast<std::size_t>(s - p));
    p = s + 1;
  }
}

}  // namespace vismaparse
