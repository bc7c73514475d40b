#include "vismaparse/dialect.h"

#include <cstring>
#include <string>

#include "vismaparse/scan.h"

namespace vismaparse {
namespace {

// A CR directly before a LF belongs to the line end, not to the text: where
// the text that starts at `from` ends when a LF at `lf` closes it.
std::size_t textEnd(const char* b, std::size_t from, std::size_t lf) {
  return lf > from && b[lf - 1] == '\r' ? lf - 1 : lf;
}

struct QuotedLine {
  std::size_t Next;   // where the next line starts
  uint64_t Newlines;  // line ends consumed, the line's own included
  std::size_t Cells;
};

// Where the cells of a walked line go. Without `content` the walk only
// counts them (the whole-file check). With it, each cell's text is
// appended to `content` and a view of it goes to `all`, or only cell `col`
// to `one`. `content` must have room for the line's raw length, so views
// into it stay valid while the walk appends.
struct CellOut {
  std::string* Content = nullptr;
  std::vector<std::string_view>* All = nullptr;
  std::size_t Col = 0;
  std::string_view One;
  bool FirstHasText = false;  // set by every walk
};

// Reads the line at b[start] cell by cell, for lines where a cell opens
// with '"'. Quoted content never is longer than its source bytes.
QuotedLine walkQuotedLine(const scan::Kernels& scans, const char* b, std::size_t start, std::size_t n,
                          CellOut& out) {
  std::size_t p = start;
  uint64_t newlines = 0;
  std::size_t cells = 0;
  std::string* const content = out.Content;
  bool cell_has_text = false;
  // A CR dropped before an LF inside a quoted cell is followed by the LF's
  // add, so whether a cell has text is known from the adds alone.
  auto add = [content, &cell_has_text](const char* from, std::size_t len) {
    if (len != 0) cell_has_text = true;
    if (content) content->append(from, len);
  };
  auto emit = [&](std::size_t from) {
    if (cells == 0) out.FirstHasText = cell_has_text;
    cell_has_text = false;
    if (content) {
      const std::string_view cell(content->data() + from, content->size() - from);
      if (out.All) {
        out.All->push_back(cell);
      } else if (cells == out.Col) {
        out.One = cell;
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
        const std::size_t e = scans.FindEither(b, r, n, '"', '\n');
        add(b + r, e - r);
        if (e == n) {  // never closed: the cell runs to the end of the file
          emit(cell_start);
          return {n, newlines, cells};
        }
        if (b[e] == '\n') {
          // The line end stays in the content as one LF, also after a CR.
          ++newlines;
          if (content && textEnd(b, r, e) != e) content->pop_back();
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
        if (next + 1 < n && b[next + 1] == '\n' && textEnd(b, next, next + 1) == next) {  // CR LF
          emit(cell_start);
          return {next + 2, newlines + 1, cells};
        }
        add("\"", 1);  // a lone quote inside the content is text
        r = next;
      }
      continue;
    }
    // A plain cell: up to ';', the line end or the end of the file.
    const std::size_t e = scans.FindEither(b, p, n, ';', '\n');
    add(b + p, (e < n && b[e] == '\n' ? textEnd(b, p, e) : e) - p);
    emit(cell_start);
    if (e < n && b[e] == ';') {
      p = e + 1;
      continue;
    }
    if (e == n) return {n, newlines, cells};
    return {e + 1, newlines + 1, cells};
  }
}

// Walks the quoted line from `begin` again, now keeping its cells in
// `scratch`; no walk reads past `bound`. The second walk ends where the
// first found the line's end: its content then fits the room reserved
// whatever the bytes hold by then, so the views into scratch stay valid.
void readQuotedLine(const Sheet& sheet, std::size_t begin, std::size_t bound, std::string& scratch,
                    CellOut& out) {
  const scan::Kernels& scans = scan::kernels();
  CellOut count;
  const QuotedLine q = walkQuotedLine(scans, sheet.Bytes.data(), begin, bound, count);
  scratch.clear();
  scratch.reserve(q.Next - begin);
  out.Content = &scratch;
  walkQuotedLine(scans, sheet.Bytes.data(), begin, q.Next, out);
}

}  // namespace

SliceScan scanSlice(const char* b, std::size_t n, ScanPoint from, std::size_t to, std::size_t columns,
                    LineIndex& index) {
  const scan::Kernels& scans = scan::kernels();
  SliceScan out;
  out.Columns = columns;
  std::size_t pos = from.At;
  uint64_t physical = from.Physical;  // the physical line the next line begins on
  // Whether a line of `cells` cells may be added; the first fixes the count.
  auto fits = [&out](std::size_t cells) {
    if (out.Columns == 0) out.Columns = cells;
    return cells == out.Columns;
  };
  auto wrongCount = [&](std::size_t start, uint64_t line_number) {
    out.Next = {start, line_number};
    out.WrongCount = line_number;
    return out;
  };

  constexpr std::size_t kRoom = 64;
  scan::LineEnd ends[kRoom];
  while (pos < to) {
    // Whole plain lines in bulk, from their line ends and separator counts.
    const std::size_t got = scans.PlainLineEnds(b, pos, to, ends, kRoom);
    std::size_t k = 0;
    // All the lines in the segment of the last one added (all but a batch
    // per GiB): room for them at once, so that each line costs only the
    // write of its entry. This loop runs once per line of the file.
    if (got > 0 && !index.Lines.empty() &&
        (ends[got - 1].Lf >> LineIndex::kSegmentBits) < index.Segments.size()) {
      index.Lines.ReserveMore(got);
      uint32_t* const entries = index.Lines.data();
      std::size_t size = index.Lines.size();
      for (; k < got; ++k) {
        if (textEnd(b, pos, ends[k].Lf) > pos) {  // an empty line takes no position
          if (!fits(ends[k].Separators + 1)) {
            index.Lines.Resize(size);
            return wrongCount(pos, physical);
          }
          // The line holds a byte, so its first cell is empty only when
          // that byte is a separator.
          entries[size++] = (b[pos] != ';' ? LineIndex::kFirstCellText : 0) |
                            static_cast<uint32_t>(pos & LineIndex::kInSegment);
        }
        ++physical;
        pos = ends[k].Lf + 1;
      }
      index.Lines.Resize(size);
    }
    for (; k < got; ++k) {  // the same, line by line, where a segment starts
      if (textEnd(b, pos, ends[k].Lf) > pos) {
        if (!fits(ends[k].Separators + 1)) return wrongCount(pos, physical);
        index.add(pos, b[pos] != ';' ? LineIndex::kFirstCellText : 0);
      }
      ++physical;
      pos = ends[k].Lf + 1;
    }
    if (got == kRoom) continue;

    // The line the bulk stopped at, by itself: one with a quote, one that
    // runs past `to`, or the last.
    while (pos < to && b[pos] == '\n') {  // runs of empty lines only move the line count
      ++physical;
      ++pos;
    }
    if (pos >= to) break;
    const std::size_t start = pos;
    const uint64_t line_number = physical;
    std::size_t separators = 0;
    std::size_t p = pos;
    bool quoted = false;
    for (;;) {
      p = scans.ToLineEndOrQuote(b, p, n, separators);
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
      const QuotedLine q = walkQuotedLine(scans, b, start, n, count);
      physical += q.Newlines;
      pos = q.Next;
      cells = q.Cells;
      flags = LineIndex::kQuoted | (count.FirstHasText ? LineIndex::kFirstCellText : 0);
    } else {
      std::size_t end = p;
      if (p < n) {
        end = textEnd(b, start, p);
        ++physical;
        pos = p + 1;
      } else {
        pos = n;
      }
      if (end == start) continue;  // an empty line takes no position
      cells = separators + 1;
      flags = b[start] != ';' ? LineIndex::kFirstCellText : 0;
    }
    if (!fits(cells)) return wrongCount(start, line_number);
    index.add(start, flags);
  }
  out.Next = {pos, physical};
  return out;
}

base::Result<Sheet> readSheet(Bytes bytes) {
  Sheet sheet;
  sheet.Bytes = std::move(bytes);
  const char* const b = sheet.Bytes.data();
  std::size_t n = sheet.Bytes.size();
  // A last line without LF drops one CR at its very end.
  if (n > 0 && b[n - 1] == '\r') --n;
  sheet.TextSize = n;
  // Room for a line per 32 bytes, more than exports have: the index then
  // grows without copies. Pages of it that are never written take no
  // memory; a file of shorter lines grows it by doubling.
  sheet.Lines.Reserve(n / 32);
  sheet.Segments.reserve(n >> LineIndex::kSegmentBits);

  // The lines behind the scan are looked at again only for the blocks:
  // the account lines and the selected account's rows, a small part of a
  // large export. A mapped file lets go of them after every slice, so the
  // scan does not keep the whole file resident.
  ScanPoint at;
  while (at.At < n) {
    const std::size_t to = n - at.At > kReleaseStep ? at.At + kReleaseStep : n;
    const std::size_t released = at.At;
    const SliceScan slice = scanSlice(b, n, at, to, sheet.Columns, sheet);
    if (slice.WrongCount) {
      return {Sheet(), base::Error{"record on line " + std::to_string(*slice.WrongCount) +
                                   ": wrong number of fields"}};
    }
    sheet.Columns = slice.Columns;
    at = slice.Next;
    sheet.Bytes.Release(released, at.At);
  }
  return {std::move(sheet), {}};
}

std::string_view Lines::plainLine(std::size_t i) const {
  const auto [begin, bound] = sheet_->span(first_ + i);
  const char* const b = sheet_->Bytes.data();
  const void* lf = std::memchr(b + begin, '\n', bound - begin);
  if (lf == nullptr) return {b + begin, bound - begin};
  const std::size_t end = textEnd(b, begin, static_cast<std::size_t>(static_cast<const char*>(lf) - b));
  return {b + begin, end - begin};
}

std::string_view Lines::cell(std::size_t i, std::size_t col, std::string& scratch) const {
  const uint32_t ref = sheet_->Lines[first_ + i];
  const auto [begin, bound] = sheet_->span(first_ + i);
  const char* const p = sheet_->Bytes.data() + begin;
  // A first cell that does not open with '"', on a line with several
  // cells, ends at the line's first ';': no need to find the line's end or
  // to walk its quoted cells. Every line's first cell is read this way.
  if (col == 0 && sheet_->Columns > 1 && *p != '"') {
    const char* const semi = static_cast<const char*>(std::memchr(p, ';', bound - begin));
    if (semi != nullptr) return {p, static_cast<std::size_t>(semi - p)};
    // Only bytes that changed since the read get here; read the line.
  }
  if (ref & LineIndex::kQuoted) {
    CellOut out;
    out.Col = col;
    readQuotedLine(*sheet_, begin, bound, scratch, out);
    return out.One;
  }
  std::string_view line = plainLine(i);
  for (std::size_t c = 0; c < col; ++c) line.remove_prefix(line.find(';') + 1);
  return line.substr(0, line.find(';'));
}

void Lines::cells(std::size_t i, std::vector<std::string_view>& out, std::string& scratch) const {
  out.clear();
  const uint32_t ref = sheet_->Lines[first_ + i];
  const auto [begin, bound] = sheet_->span(first_ + i);
  if (ref & LineIndex::kQuoted) {
    CellOut cells;
    cells.All = &out;
    readQuotedLine(*sheet_, begin, bound, scratch, cells);
    return;
  }
  // One scan from cell to cell, the line's end found with its last cell.
  const char* const b = sheet_->Bytes.data();
  const std::size_t lf = scan::kernels().PlainCells(b, begin, bound, out);
  if (lf < bound) {
    const std::string_view last = out.back();
    const auto from = static_cast<std::size_t>(last.data() - b);
    out.back() = {last.data(), textEnd(b, from, lf) - from};
  }
}

}  // namespace vismaparse
