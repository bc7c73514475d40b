#include "vismaparse/dialect.h"

#include <cstring>
#include <string>

// The block scan uses SSE2, which every x86-64 has, and the line scan
// AVX2 where the processor has it; elsewhere, or with TALLYFOX_NO_SIMD
// defined (to test the fallback), bytes are scanned one by one.
#if defined(__SSE2__) && defined(__x86_64__) && !defined(TALLYFOX_NO_SIMD)
#define TALLYFOX_SSE2_SCAN 1
#include <emmintrin.h>
#include <immintrin.h>
#endif

namespace vismaparse {
namespace {

#if defined(TALLYFOX_SSE2_SCAN)
// Bytes [0, k) of a 32-byte mask are kept by loading 32 bytes at
// kBefore + 32 - k.
alignas(32) constexpr unsigned char kBefore[64] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Whether the processor runs AVX2, asked once at start-up.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

// scanPlain's loop 32 bytes at a time; leaves the last < 32 bytes of a
// line that does not end earlier to the caller, with p moved up to them.
__attribute__((target("avx2"))) std::size_t scanPlainAvx2(const char* b, std::size_t p, std::size_t n,
                                                          std::size_t& semis, bool& stopped) {
  const __m256i semi = _mm256_set1_epi8(';');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i zero = _mm256_setzero_si256();
  __m256i count = zero;  // four 64-bit lanes of ';' seen
  stopped = false;
  while (n - p >= 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + p));
    const __m256i is_semi = _mm256_and_si256(_mm256_cmpeq_epi8(v, semi), one);
    const auto stops = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, quote))));
    if (stops == 0) {
      count = _mm256_add_epi64(count, _mm256_sad_epu8(is_semi, zero));
      p += 32;
      continue;
    }
    const int k = __builtin_ctz(stops);
    const __m256i keep = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kBefore + 32 - k));
    count = _mm256_add_epi64(count, _mm256_sad_epu8(_mm256_and_si256(is_semi, keep), zero));
    stopped = true;
    p += static_cast<std::size_t>(k);
    break;
  }
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
  semis += static_cast<std::size_t>(_mm_cvtsi128_si64(pair)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair)));
  return p;
}

// The 64 compare results of two 32-byte halves as one bit mask.
__attribute__((target("avx2"))) inline uint64_t mask(__m256i lo, __m256i hi) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(lo))) |
         (static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi))) << 32);
}

// Cuts the plain line from b[p] into cells as far as whole 64-byte steps
// before n go, from a bit mask of its separators and line end per step.
// True once the line's end was found; else p is where the open cell
// starts, for the caller to go on from.
__attribute__((target("avx2"))) bool plainCellsInSteps(const char* b, std::size_t& p, std::size_t n,
                                                       std::vector<std::string_view>& out) {
  const __m256i semi = _mm256_set1_epi8(';');
  const __m256i lf = _mm256_set1_epi8('\n');
  for (std::size_t q = p; n - q >= 64; q += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + q));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + q + 32));
    uint64_t stops = mask(_mm256_or_si256(_mm256_cmpeq_epi8(lo, semi), _mm256_cmpeq_epi8(lo, lf)),
                          _mm256_or_si256(_mm256_cmpeq_epi8(hi, semi), _mm256_cmpeq_epi8(hi, lf)));
    for (; stops != 0; stops &= stops - 1) {
      const std::size_t e = q + static_cast<std::size_t>(__builtin_ctzll(stops));
      if (b[e] == ';') {
        out.emplace_back(b + p, e - p);
        p = e + 1;
        continue;
      }
      std::size_t end = e;
      if (end > p && b[end - 1] == '\r') --end;
      out.emplace_back(b + p, end - p);
      return true;
    }
  }
  return false;
}

// Whether the processor also counts bits in one instruction.
const bool kHaveAvx2Popcnt = kHaveAvx2 && __builtin_cpu_supports("popcnt") != 0;

// Reads whole plain lines from b[pos] on, 64 bytes a step, for as long as
// no '"' comes and before `limit` (<= n): each step gives bit masks of its
// line ends and separators, and every line end found closes a line whose
// cells are its separators plus one, counted with popcount. Exports put
// several line ends in some steps and none in others, which costs a
// line-by-line scan a mispredicted exit per line; the masks cost none.
// Returns where the first line it did not take begins; the caller reads
// that one by itself (a quote, a cell count that differs, the end). The
// empty lines among them add to `physical` and take no entry.
__attribute__((target("avx2,popcnt"))) std::size_t readPlainLines(Sheet& sheet, const char* b,
                                                                   std::size_t pos, std::size_t limit,
                                                                   uint64_t& physical) {
  const __m256i semi = _mm256_set1_epi8(';');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i quote = _mm256_set1_epi8('"');
  std::size_t line = pos;   // start of the line being read
  std::size_t semis = 0;    // its separators before this step
  for (std::size_t q = pos; limit - q >= 64; q += 64) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + q));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + q + 32));
    if (mask(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote)) != 0) break;
    uint64_t ends = mask(_mm256_cmpeq_epi8(lo, lf), _mm256_cmpeq_epi8(hi, lf));
    uint64_t seps = mask(_mm256_cmpeq_epi8(lo, semi), _mm256_cmpeq_epi8(hi, semi));
    while (ends != 0) {
      const int j = __builtin_ctzll(ends);
      const uint64_t before = (uint64_t{2} << j) - 1;  // bits [0, j]
      const std::size_t e = q + static_cast<std::size_t>(j);
      std::size_t end = e;
      if (end > line && b[end - 1] == '\r') --end;
      if (end > line) {  // an empty line takes no position
        const std::size_t cells = semis + static_cast<std::size_t>(__builtin_popcountll(seps & before)) + 1;
        if (sheet.lines.empty()) {
          sheet.columns = cells;
        } else if (cells != sheet.columns) {
          return line;
        }
        sheet.add(line, b[line] != ';' ? Sheet::kFirstCellText : 0);
      }
      ++physical;
      line = e + 1;
      semis = 0;
      seps &= ~before;
      ends &= ends - 1;
    }
    semis += static_cast<std::size_t>(__builtin_popcountll(seps));
  }
  return line;
}
#endif

// Returns the position of the first '\n' or '"' in b[p, n), or n, and adds
// the ';' before it to `semis`. On a line without quoted cells the number
// of cells is one more than its ';', so plain lines are counted without
// looking at them cell by cell.
std::size_t scanPlain(const char* b, std::size_t p, std::size_t n, std::size_t& semis) {
#if defined(TALLYFOX_SSE2_SCAN)
  // Export lines run to about 100 bytes: 32 at a time halves the steps.
  if (kHaveAvx2) {
    bool stopped;
    p = scanPlainAvx2(b, p, n, semis, stopped);
    if (stopped) return p;
  }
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
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kBefore + 32 - k));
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

// The first position in b[p, n) that holds c1 or c2, or n.
std::size_t findEither(const char* b, std::size_t p, std::size_t n, char c1, char c2) {
#if defined(TALLYFOX_SSE2_SCAN)
  const __m128i v1 = _mm_set1_epi8(c1);
  const __m128i v2 = _mm_set1_epi8(c2);
  while (n - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
    const auto hits = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, v1), _mm_cmpeq_epi8(v, v2))));
    if (hits != 0) return p + static_cast<std::size_t>(__builtin_ctz(hits));
    p += 16;
  }
#endif
  for (; p < n; ++p) {
    if (b[p] == c1 || b[p] == c2) return p;
  }
  return n;
}

struct QuotedLine {
  std::size_t next;   // where the next line starts
  uint64_t newlines;  // line ends consumed, the line's own included
  std::size_t cells;
};

// Where the cells of a walked line go. Without `content` the walk only
// counts them (the whole-file check). With it, each cell's text is
// appended to `content` and a view of it goes to `all`, or only cell `col`
// to `one`. `content` must have room for the line's raw length, so views
// into it stay valid while the walk appends.
struct CellOut {
  std::string* content = nullptr;
  std::vector<std::string_view>* all = nullptr;
  std::size_t col = 0;
  std::string_view one;
  bool first_has_text = false;  // set by every walk
};

// Reads the line at b[start] cell by cell, for lines where a cell opens
// with '"'. Quoted content never is longer than its source bytes.
QuotedLine walkQuotedLine(const char* b, std::size_t start, std::size_t n, CellOut& out) {
  std::size_t p = start;
  uint64_t newlines = 0;
  std::size_t cells = 0;
  std::string* const content = out.content;
  bool cell_has_text = false;
  // A CR dropped before an LF inside a quoted cell is followed by the LF's
  // add, so whether a cell has text is known from the adds alone.
  auto add = [content, &cell_has_text](const char* from, std::size_t len) {
    if (len != 0) cell_has_text = true;
    if (content) content->append(from, len);
  };
  auto emit = [&](std::size_t from) {
    if (cells == 0) out.first_has_text = cell_has_text;
    cell_has_text = false;
    if (content) {
      const std::string_view cell(content->data() + from, content->size() - from);
      if (out.all) {
        out.all->push_back(cell);
      } else if (cells == out.col) {
        out.one = cell;
      }
    }
    ++cells;
  };
  for (;;) {
    const std::size_t cell_start = content ? content->size() : 0;
    if (p < n && b[p] == '"') {
      std::size_t r = p + 1;
      for (;;) {
        // Runs of ordinary content up to the next quote or line end.
        const std::size_t e = findEither(b, r, n, '"', '\n');
        add(b + r, e - r);
        if (e == n) {  // never closed: the cell runs to the end of the file
          emit(cell_start);
          return {n, newlines, cells};
        }
        if (b[e] == '\n') {
          // The line end stays in the content as one LF, also after a CR.
          ++newlines;
          if (content && e > r && b[e - 1] == '\r') content->pop_back();
          add("\n", 1);
          r = e + 1;
          continue;
        }
        const std::size_t next = e + 1;
        if (next < n && b[next] == '"') {  // doubled: one quote of content
          add("\"", 1);
          r = next + 1;
          continue;
        }
        if (next < n && b[next] == ';') {  // closes the cell
          emit(cell_start);
          p = next + 1;
          break;
        }
        if (next == n) {  // closes the cell, the line and the file
          emit(cell_start);
          return {n, newlines, cells};
        }
        if (b[next] == '\n') {  // closes the cell and the line
          emit(cell_start);
          return {next + 1, newlines + 1, cells};
        }
        if (b[next] == '\r' && next + 1 < n && b[next + 1] == '\n') {
          emit(cell_start);
          return {next + 2, newlines + 1, cells};
        }
        add("\"", 1);  // a lone quote inside the content is text
        r = next;
      }
      continue;
    }
    // A plain cell: up to ';', the line end or the end of the file.
    const std::size_t e = findEither(b, p, n, ';', '\n');
    std::size_t end = e;
    if (e < n && b[e] == '\n' && end > p && b[end - 1] == '\r') --end;
    add(b + p, end - p);
    emit(cell_start);
    if (e < n && b[e] == ';') {
      p = e + 1;
      continue;
    }
    if (e == n) return {n, newlines, cells};
    return {e + 1, newlines + 1, cells};
  }
}

// Walks quoted line `begin` again, now keeping its cells in `scratch`. The
// second walk ends where the first found the line's end: its content then
// fits the room reserved whatever the bytes hold by then, so the views
// into scratch stay valid.
void readQuotedLine(const Sheet& sheet, std::size_t begin, std::string& scratch, CellOut& out) {
  CellOut count;
  const QuotedLine q = walkQuotedLine(sheet.bytes.data(), begin, sheet.text_size, count);
  scratch.clear();
  scratch.reserve(q.next - begin);
  out.content = &scratch;
  walkQuotedLine(sheet.bytes.data(), begin, q.next, out);
}

}  // namespace

base::Result<Sheet> readSheet(Bytes bytes) {
  Sheet sheet;
  sheet.bytes = std::move(bytes);
  const char* const b = sheet.bytes.data();
  std::size_t n = sheet.bytes.size();
  // A last line without LF drops one CR at its very end.
  if (n > 0 && b[n - 1] == '\r') --n;
  sheet.text_size = n;
  // Room for a line per 32 bytes, more than exports have: the index then
  // grows without copies. Pages of it that are never written take no
  // memory; a file of shorter lines grows it by doubling.
  sheet.lines.Reserve(n / 32);
  sheet.segments.reserve(n >> Sheet::kSegmentBits);

  uint64_t physical = 1;  // the physical line the next line begins on
  std::size_t pos = 0;
  // The lines behind the scan are looked at again only for the blocks:
  // the account lines and the selected account's rows, a small part of a
  // large export. A mapped file lets go of them every few megabytes, so
  // the scan does not keep the whole file resident.
  std::size_t released = 0;
  while (pos < n) {
    if (pos - released >= kReleaseStep) {
      sheet.bytes.Release(released, pos);
      released = pos;
    }
#if defined(TALLYFOX_SSE2_SCAN)
    // Whole plain lines in bulk, a megabyte at most, so that the release
    // above keeps up; the line it stops at is read below.
    if (kHaveAvx2Popcnt) {
      constexpr std::size_t kBulk = std::size_t{1} << 20;
      pos = readPlainLines(sheet, b, pos, n - pos > kBulk ? pos + kBulk : n, physical);
      if (pos >= n) break;
    }
#endif
    // Runs of empty lines only move the line count.
    while (pos < n && b[pos] == '\n') {
      ++physical;
      ++pos;
    }
    if (pos == n) break;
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
    uint32_t flags;
    if (quoted) {
      CellOut count;
      const QuotedLine q = walkQuotedLine(b, start, n, count);
      physical += q.newlines;
      pos = q.next;
      cells = q.cells;
      flags = Sheet::kQuoted | (count.first_has_text ? Sheet::kFirstCellText : 0);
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
      // The line holds a byte, so its first cell is empty only when that
      // byte is a separator.
      flags = b[start] != ';' ? Sheet::kFirstCellText : 0;
    }

    if (sheet.lines.empty()) {
      sheet.columns = cells;
    } else if (cells != sheet.columns) {
      return {Sheet(), base::Error{"record on line " + std::to_string(line_number) +
                                   ": wrong number of fields"}};
    }
    sheet.add(start, flags);
  }
  return {std::move(sheet), {}};
}

std::string_view Lines::plainLine(std::size_t i) const {
  const std::size_t begin = sheet_->start(first_ + i);
  const char* const b = sheet_->bytes.data();
  const std::size_t n = sheet_->text_size;
  const void* lf = std::memchr(b + begin, '\n', n - begin);
  if (lf == nullptr) return {b + begin, n - begin};
  std::size_t end = static_cast<std::size_t>(static_cast<const char*>(lf) - b);
  if (end > begin && b[end - 1] == '\r') --end;
  return {b + begin, end - begin};
}

std::string_view Lines::cell(std::size_t i, std::size_t col, std::string& scratch) const {
  const uint32_t ref = sheet_->lines[first_ + i];
  const std::size_t begin = sheet_->start(first_ + i);
  const char* const p = sheet_->bytes.data() + begin;
  // A first cell that does not open with '"', on a line with several
  // cells, ends at the line's first ';': no need to find the line's end or
  // to walk its quoted cells. Every line's first cell is read this way.
  if (col == 0 && sheet_->columns > 1 && *p != '"') {
    const char* const semi = static_cast<const char*>(std::memchr(p, ';', sheet_->text_size - begin));
    if (semi != nullptr) return {p, static_cast<std::size_t>(semi - p)};
    // Only bytes that changed since the read get here; read the line.
  }
  if (ref & Sheet::kQuoted) {
    CellOut out;
    out.col = col;
    readQuotedLine(*sheet_, begin, scratch, out);
    return out.one;
  }
  std::string_view line = plainLine(i);
  for (std::size_t c = 0; c < col; ++c) line.remove_prefix(line.find(';') + 1);
  return line.substr(0, line.find(';'));
}

void Lines::cells(std::size_t i, std::vector<std::string_view>& out, std::string& scratch) const {
  out.clear();
  const uint32_t ref = sheet_->lines[first_ + i];
  const std::size_t begin = sheet_->start(first_ + i);
  if (ref & Sheet::kQuoted) {
    CellOut cells;
    cells.all = &out;
    readQuotedLine(*sheet_, begin, scratch, cells);
    return;
  }
  // One scan from cell to cell, the line's end found with its last cell.
  const char* const b = sheet_->bytes.data();
  const std::size_t n = sheet_->text_size;
  std::size_t p = begin;
#if defined(TALLYFOX_SSE2_SCAN)
  if (kHaveAvx2 && plainCellsInSteps(b, p, n, out)) return;
#endif
  for (;;) {
    const std::size_t e = findEither(b, p, n, ';', '\n');
    if (e < n && b[e] == ';') {
      out.emplace_back(b + p, e - p);
      p = e + 1;
      continue;
    }
    std::size_t end = e;
    if (e < n && end > p && b[end - 1] == '\r') --end;
    out.emplace_back(b + p, end - p);
    return;
  }
}

}  // namespace vismaparse
