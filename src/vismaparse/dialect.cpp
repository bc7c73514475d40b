#include "vismaparse/dialect.h"

#include <cstring>
#include <string>

// The block scan uses SSE2, which every x86-64 has; elsewhere, or with
// TALLYFOX_NO_SIMD defined (to test the fallback), bytes are scanned one by
// one.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(TALLYFOX_NO_SIMD)
#define TALLYFOX_SSE2_SCAN 1
#include <emmintrin.h>
#endif

namespace vismaparse {
namespace {

// Returns the position of the first '\n' or '"' in b[p, n), or n, and adds
// the ';' before it to `semis`. On a line without quoted cells the number
// of cells is one more than its ';', so plain lines are counted without
// looking at them cell by cell.
std::size_t scanPlain(const char* b, std::size_t p, std::size_t n, std::size_t& semis) {
#if defined(TALLYFOX_SSE2_SCAN)
  // 16 bytes per step: '\n' and '"' stop the scan, ';' are counted. Exports
  // run at about one ';' per 6 bytes, so visiting separators one by one
  // would cost more than the rest of the load. The count is kept in SSE
  // registers (psadbw sums the 0/1 bytes of a compare), since x86-64 has
  // no popcount instruction without -mpopcnt and the library call for
  // __builtin_popcount cost as much as the scan itself.
  const __m128i semi = _mm_set1_epi8(';');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  __m128i count = zero;  // two 64-bit lanes of ';' seen
  auto total = [&count] {
    return static_cast<std::size_t>(_mm_cvtsi128_si64(count)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count)));
  };
  while (n - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    const __m128i is_semi = _mm_and_si128(_mm_cmpeq_epi8(v, semi), one);
    const auto stops = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, quote))));
    if (stops == 0) {
      count = _mm_add_epi64(count, _mm_sad_epu8(is_semi, zero));
      p += 16;
      continue;
    }
    // Only the ';' before the stop count: keep bytes [0, k).
    const int k = __builtin_ctz(stops);
    alignas(16) static constexpr unsigned char kBefore[32] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kBefore + 16 - k));
    count = _mm_add_epi64(count, _mm_sad_epu8(_mm_and_si128(is_semi, keep), zero));
    semis += total();
    return p + static_cast<std::size_t>(k);
  }
  semis += total();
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
  sheet.text_size = n;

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
    uint64_t ref;
    if (quoted) {
      const std::size_t first = sheet.quoted_cells.size();
      const QuotedLine q = readQuotedLine(b, start, n, sheet.quoted_cells);
      physical += q.newlines;
      pos = q.next;
      cells = q.cells;
      ref = Sheet::kQuoted | first;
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
      ref = start;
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

std::string_view Lines::plainLine(std::size_t i) const {
  const std::size_t begin = sheet_->lines[first_ + i];
  const char* const b = sheet_->bytes.data();
  const std::size_t n = sheet_->text_size;
  const void* lf = std::memchr(b + begin, '\n', n - begin);
  if (lf == nullptr) return {b + begin, n - begin};
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
  if (end > begin && b[end - 1] == '\r') --end;
  return {b + begin, end - begin};
}

std::string_view Lines::cell(std::size_t i, std::size_t col) const {
  const uint64_t ref = sheet_->lines[first_ + i];
  if (ref & Sheet::kQuoted) return sheet_->quoted_cells[(ref & ~Sheet::kQuoted) + col];
  // The first cell of a line with several cells ends at a ';' of that line:
  // no need to find the line's end.
  if (col == 0 && sheet_->columns > 1) {
    const char* const p = sheet_->bytes.data() + ref;
    const char* const semi = static_cast<const char*>(std::memchr(p, ';', sheet_->text_size - ref));
    return {p, static_cast<std::size_t>(semi - p)};
  }
  std::string_view line = plainLine(i);
  for (std::size_t c = 0; c < col; ++c) line.remove_prefix(line.find(';') + 1);
  return line.substr(0, line.find(';'));
}

void Lines::cells(std::size_t i, std::vector<std::string_view>& out) const {
  out.clear();
  const uint64_t ref = sheet_->lines[first_ + i];
  if (ref & Sheet::kQuoted) {
    const auto first = sheet_->quoted_cells.begin() + static_cast<std::ptrdiff_t>(ref & ~Sheet::kQuoted);
    out.assign(first, first + static_cast<std::ptrdiff_t>(sheet_->columns));
    return;
  }
  std::string_view line = plainLine(i);
  for (;;) {
    const std::size_t semi = line.find(';');
    if (semi == std::string_view::npos) {
      out.push_back(line);
      return;
    }
    out.push_back(line.substr(0, semi));
    line.remove_prefix(semi + 1);
  }
}

}  // namespace vismaparse
