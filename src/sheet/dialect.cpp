#include "sheet/dialect.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/parallel.h"
#include "sheet/quote_state.h"
#include "sheet/scan.h"

namespace sheet {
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
QuotedLine walkQuotedLine(const scan::Kernels& scans, const char* b, std::size_t start, std::size_t n, CellOut& out) {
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
        const std::size_t e = scans.ToQuoteOrLineEnd(b, r, n);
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
    const std::size_t e = scans.ToSeparatorOrLineEnd(b, p, n);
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
void readQuotedLine(const Sheet& sheet, std::size_t begin, std::size_t bound, std::string& scratch, CellOut& out) {
  const scan::Kernels& scans = scan::kernels();
  CellOut count;
  const QuotedLine q = walkQuotedLine(scans, sheet.Bytes.data(), begin, bound, count);
  scratch.clear();
  scratch.reserve(q.Next - begin);
  out.Content = &scratch;
  walkQuotedLine(scans, sheet.Bytes.data(), begin, q.Next, out);
}

// Empties `index`, keeping its memory.
void clearIndex(LineIndex& index) {
  index.Lines.Resize(0);
  index.Segments.clear();
}

}  // namespace

void LineIndex::append(const LineIndex& tail) {
  if (tail.Lines.empty()) return;
  const std::size_t before = Lines.size();
  Lines.ReserveMore(tail.Lines.size());
  std::memcpy(Lines.data() + before, tail.Lines.data(), tail.Lines.size() * sizeof(uint32_t));
  Lines.Resize(before + tail.Lines.size());
  // The lines before all start below segment Segments.size(), so from
  // there on a segment's first line is one of `tail`.
  for (std::size_t k = Segments.size(); k < tail.Segments.size(); ++k) Segments.push_back(before + tail.Segments[k]);
}

SliceScan scanSlice(const char* b, std::size_t n, ScanPoint from, std::size_t to, std::size_t columns, LineIndex& index,
                    bool open_end) {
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
  auto wrongCount = [&](std::size_t start, uint64_t line_number, std::size_t cells) {
    out.Next = {start, line_number};
    out.WrongCount = line_number;
    out.WrongCells = cells;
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
    if (got > 0 && !index.Lines.empty() && (ends[got - 1].Lf >> LineIndex::kSegmentBits) < index.Segments.size()) {
      index.Lines.ReserveMore(got);
      uint32_t* const entries = index.Lines.data();
      std::size_t size = index.Lines.size();
      for (; k < got; ++k) {
        if (textEnd(b, pos, ends[k].Lf) > pos) {  // an empty line takes no position
          if (!fits(ends[k].Separators + 1)) {
            index.Lines.Resize(size);
            return wrongCount(pos, physical, ends[k].Separators + 1);
          }
          // The line holds a byte, so its first cell is empty only when
          // that byte is a separator.
          entries[size++] =
              (b[pos] != ';' ? LineIndex::kFirstCellText : 0) | static_cast<uint32_t>(pos & LineIndex::kInSegment);
        }
        ++physical;
        pos = ends[k].Lf + 1;
      }
      index.Lines.Resize(size);
    }
    for (; k < got; ++k) {  // the same, line by line, where a segment starts
      if (textEnd(b, pos, ends[k].Lf) > pos) {
        if (!fits(ends[k].Separators + 1)) return wrongCount(pos, physical, ends[k].Separators + 1);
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
      // A line that reaches the end of bytes that go on may go on too.
      if (open_end && q.Next >= n) break;
      physical += q.Newlines;
      pos = q.Next;
      cells = q.Cells;
      flags = LineIndex::kQuoted | (count.FirstHasText ? LineIndex::kFirstCellText : 0);
    } else {
      if (open_end && p + 1 >= n) break;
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
    if (!fits(cells)) return wrongCount(start, line_number, cells);
    index.add(start, flags);
  }
  out.Next = {pos, physical};
  return out;
}

namespace {

base::Error wrongCountError(uint64_t line) {
  return base::Error{"record on line " + std::to_string(line) + ": wrong number of fields"};
}

// The bytes put in place at a time before they are scanned: small enough
// that they are still in the thread's cache when the scan reads them.
constexpr std::size_t kFillPiece = std::size_t{256} << 10;

// Puts bytes [filled, to) in place with `fill` (when set) and moves
// `filled` there.
void fillTo(const FillBytes& fill, std::size_t& filled, std::size_t to) {
  if (filled >= to) return;
  if (fill) fill(filled, to);
  filled = to;
}

// scanSlice(b, n, from, n, columns, index, open_end), the bytes from
// `filled` on put in place by `fill` piece by piece, each just before it
// is scanned. Each piece's scan stops at the line that runs past it and
// the next one starts there, so the lines are those of one scan; a line
// longer than a piece doubles the piece, so that it is scanned again only
// a bounded number of times. The bytes past the scan's end may be left
// unfilled.
SliceScan scanFilling(const FillBytes& fill, std::size_t& filled, const char* b, std::size_t n, ScanPoint from,
                      std::size_t columns, LineIndex& index, bool open_end) {
  if (!fill) return scanSlice(b, n, from, n, columns, index, open_end);
  std::size_t piece = kFillPiece;
  for (;;) {
    const std::size_t end = n - from.At > piece ? from.At + piece : n;
    fillTo(fill, filled, end);
    if (end == n) return scanSlice(b, n, from, n, columns, index, open_end);
    const SliceScan s = scanSlice(b, end, from, end, columns, index, true);
    if (s.WrongCount) return s;
    columns = s.Columns;
    if (s.Next.At == from.At) piece *= 2;
    from = s.Next;
  }
}

// What a worker found in one slice [begin, end) of the bytes: the lines of
// a scan from `Start`, taken to be the first line start in the slice.
struct SliceLines {
  bool Scanned = false;   // the fields below hold a scan
  std::size_t Start = 0;  // the slice's end when no line starts in it
  LineIndex Index;
  SliceScan Scan;  // physical numbers counted from 1 at `Start`
  // The scan read only the slice's own bytes: the line that runs past
  // them is read by the stitch.
  bool ToSliceEnd = false;
  bool FromState = false;  // scanned from the slice's true state
};

// Runs a step on tasks 0, 1, ... in order, each once it and every task
// before it are done, on whichever thread finishes the task that completes
// such a run; the steps never overlap. A step that throws ends the steps:
// those after it never run, and the exception goes to the task that ran it.
class InOrder {
 public:
  explicit InOrder(std::size_t n) : done_(n, 0) {}

  template <class Step>
  void done(std::size_t k, const Step& step) {
    std::lock_guard lock(mutex_);
    done_[k] = 1;
    while (!failed_ && next_ < done_.size() && done_[next_] != 0) {
      try {
        step(next_);
      } catch (...) {
        failed_ = true;
        throw;
      }
      ++next_;
    }
  }

 private:
  std::mutex mutex_;
  std::vector<char> done_;  // guarded by mutex_
  std::size_t next_ = 0;    // the first task not stepped
  bool failed_ = false;
};

// The read on several threads.
//
// A line starts only after a LF, and after a LF the read is either at a
// line start or inside a quoted cell that goes on. The first try guesses
// the former for every slice: each worker scans its slice from the first
// byte after a LF, and the slices are stitched in file order. The stitch
// knows where the file's next line truly begins: the `Next` of the slices
// before, the first line start at or after the cut. When that is the
// guessed byte, the slice's lines are the file's: a scan from a line start
// depends on no byte before it (the cell count is checked in the stitch,
// and physical numbers shift by the count at the start). On a plain file
// every guess is right, and the read is one scan of every byte.
//
// Counting quotes cannot tell where a slice starts, as it can for strict
// quoting: a quote opens a quoted cell only as the first byte of a cell,
// and inside one a quote that is not doubled and not followed by ';' or
// the line end is text. The rule is a small automaton, though (quote_state.h).
// At the first wrong guess the read goes on from there in three steps:
// the workers compute each later slice's effect on the automaton's state
// as a function of the state before it; the calling thread composes them
// in file order, which gives every slice its true state at its start; and
// the workers scan each slice once, from its first true line start (a
// guess that proved right is kept), stitched in file order as before.
//
// A guess reads only its slice's bytes: the lines that end in it. The
// slices' bytes may be put in place by the very tasks that scan them (a
// file is copied by the thread that reads it, while the copy is still in
// its cache), so the bytes past a slice may not be there yet. The stitch
// reads, from the file's next line, the few lines between one slice's
// guessed lines and the next's: the line that ran on past a slice, and
// the one that began at its first byte. A wrong guess that opens a quoted
// cell the file never opened then costs no more than its slice either. A
// scan from a true state runs once every slice's bytes are in place, and
// reads its last line whole.
//
// Should the states ever disagree with the scans (the bytes are the
// caller's and stay put during the read, so they do not), a slice whose
// start is not where the stitch finds the file's next line is scanned again
// from there on the calling thread, so the lines still follow each other.
class SlicedRead {
 public:
  SlicedRead(Sheet& sheet, unsigned threads, const std::vector<base::Slice>& slices, bool open_end,
             const FillBytes& fill = {}, ReadRoom* room = nullptr)
      : sheet_(sheet),
        b_(sheet.Bytes.data()),
        n_(sheet.TextSize),
        threads_(threads),
        open_end_(open_end),
        fill_(fill),
        slices_(slices),
        lines_(slices.size()),
        states_(slices.size(), quotes::State::kLineStart) {
    // The workers' index room comes from the calling thread, as the
    // sheet's does: a thread that allocates first gets an allocator arena
    // of its own, tens of megabytes of address space each. Only lines
    // shorter than 32 bytes on average grow it from a worker.
    for (std::size_t k = 0; k < slices_.size(); ++k) {
      if (room && k < room->Slices.size()) {
        lines_[k].Index = std::move(room->Slices[k]);
        clearIndex(lines_[k].Index);
      }
      const std::size_t length = slices_[k].End - slices_[k].Begin;
      if (!lines_[k].Index.Lines.Reserve(length / 32 + 1)) throw std::bad_alloc();
      lines_[k].Index.Segments.reserve(((slices_[k].End + length) >> LineIndex::kSegmentBits) + 1);
    }
  }

  // The cell-count error, if the read ended on one; the sheet holds the
  // lines otherwise.
  // With `beside`, that runs on the calling thread while workers take the
  // guesses, and the calling thread joins them once it is done.
  std::optional<WrongCellCount> run(const std::function<void()>& beside = {}) {
    const std::size_t m = slices_.size();
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(threads_, m));
    // The guesses, each stitched by the thread that finds it next in file
    // order, so that no thread waits to stitch.
    InOrder guesses(m);
    const auto guessTask = [&](std::size_t k) {
      guess(k);
      guesses.done(k, [this](std::size_t i) { stitch(i, true); });
    };
    if (beside) {
      base::RunTasksBeside(beside, m, workers, guessTask);
    } else {
      base::RunTasks(m, workers, guessTask);
    }
    if (wrong_ || resume_ >= m) return wrong_;
    // A wrong guess: the true states from there on, then the scans from
    // them, stitched in file order as the guesses were.
    findStates();
    InOrder scans(m - resume_);
    const std::size_t first = resume_;
    base::RunTasks(m - first, workers, [&](std::size_t i) {
      scanFromState(first + i);
      scans.done(i, [this, first](std::size_t j) { stitch(first + j, false); });
    });
    return wrong_;
  }

  // Leaves the slices' index memory in `room` for the next read.
  void giveBack(ReadRoom& room) {
    if (room.Slices.size() < lines_.size()) room.Slices.resize(lines_.size());
    for (std::size_t k = 0; k < lines_.size(); ++k) room.Slices[k] = std::move(lines_[k].Index);
  }

  const SliceCounts& counts() const { return counts_; }
  // Where the first line that was not read begins.
  ScanPoint next() const { return at_; }

 private:
  // Puts slice k's bytes in place, then scans them from the first byte
  // after a LF.
  void guess(std::size_t k) {
    const base::Slice slice = slices_[k];
    // Every slice's bytes are wanted, by the scans from true states too.
    std::size_t filled = slice.Begin;
    scanGuess(k, filled);
    fillTo(fill_, filled, slice.End);
  }

  // The scan of guess(k), which puts the slice's bytes in place up to
  // `filled` as it goes.
  void scanGuess(std::size_t k, std::size_t& filled) {
    const base::Slice slice = slices_[k];
    if (stop_.load(std::memory_order_relaxed)) return;
    SliceLines& g = lines_[k];
    g.Scanned = true;
    g.Start = slice.End;
    if (slice.Begin == 0) {
      g.Start = 0;
    } else {
      while (filled < slice.End) {
        const std::size_t from = filled;
        fillTo(fill_, filled, std::min(slice.End, from + kFillPiece));
        if (const void* lf = std::memchr(b_ + from, '\n', filled - from)) {
          g.Start = static_cast<std::size_t>(static_cast<const char*>(lf) - b_) + 1;
          break;
        }
      }
    }
    if (g.Start >= slice.End) return;
    // The last slice's bytes end where the text's do: both scans read up
    // to the slice's end.
    g.ToSliceEnd = k + 1 < slices_.size();
    g.Scan = scanFilling(fill_, filled, b_, slice.End, {g.Start, 1}, 0, g.Index, g.ToSliceEnd || open_end_);
  }

  // The state at the start of every slice after the first wrong guess:
  // the slices' maps, composed from the line start at at_ on.
  void findStates() {
    const std::size_t first = resume_;
    std::vector<quotes::StateMap> maps(slices_.size() - first - 1);
    // Threads for the maps only where they pay: a map costs a memchr
    // over its bytes and a few steps per quote, less than starting a
    // thread for a few megabytes.
    constexpr std::size_t kMapsOnThreads = std::size_t{4} << 20;
    const unsigned map_threads = slices_.back().End - slices_[first].Begin < kMapsOnThreads ? 1 : threads_;
    base::RunTasks(maps.size(), map_threads, [&](std::size_t i) {
      const std::size_t k = first + i;
      maps[i] = quotes::mapOf(b_, begin(k), slices_[k].End);
    });
    states_[first] = quotes::State::kLineStart;
    for (std::size_t i = 0; i < maps.size(); ++i) states_[first + i + 1] = maps[i](states_[first + i]);
    stop_.store(false, std::memory_order_relaxed);
  }

  // Where slice k's state is known: at_ for the slice where the true scan
  // resumes, the slice's own start after it.
  std::size_t begin(std::size_t k) const { return k == resume_ ? at_.At : slices_[k].Begin; }

  void scanFromState(std::size_t k) {
    if (k < resume_ || stop_.load(std::memory_order_relaxed)) return;
    const base::Slice slice = slices_[k];
    const std::size_t start = quotes::nextLineStart(b_, begin(k), slice.End, states_[k]);
    SliceLines& g = lines_[k];
    if (g.Scanned && g.Start == start && !g.Scan.WrongCount) return;  // the guess was right
    clearIndex(g.Index);
    g.Scan = SliceScan();
    g.ToSliceEnd = false;
    g.Scanned = true;
    g.FromState = true;
    g.Start = start;
    if (start < slice.End) g.Scan = scanSlice(b_, n_, {start, 1}, slice.End, 0, g.Index, open_end_);
  }

  // Takes slice k's lines into the sheet when they are the file's. On the
  // first try, a wrong guess leaves this slice and the rest to the scan
  // from true states.
  void stitch(std::size_t k, bool first_try) {
    const base::Slice slice = slices_[k];
    if (wrong_ || ended_ || (first_try && resume_ < slices_.size())) return;
    SliceLines& g = lines_[k];
    // On the first try only the bytes up to this slice's end are sure to
    // be in place.
    const bool more = first_try && k + 1 < slices_.size();
    const std::size_t start = g.Scanned && g.Start < slice.End ? g.Start : slice.End;
    if (at_.At < start && !catchUp(start, more ? slice.End : n_, more || open_end_)) {
      if (wrong_) return;
      if (more) {
        // A line that runs past this slice as well: the scans from true
        // states, with every slice's bytes in place, read it whole and
        // once, rather than the stitch again at every slice it spans.
        resume_ = k;
        stop_.store(true, std::memory_order_relaxed);
      } else {
        endAtOpenLine();  // at the end of the bytes: left for the next read
      }
      return;
    }
    if (at_.At >= slice.End) return;  // no line of the file starts in this slice
    const bool count_fits = sheet_.Columns == 0 || g.Scan.Columns == 0 || g.Scan.Columns == sheet_.Columns;
    const bool fits = g.Scanned && at_.At == g.Start && count_fits && !g.Scan.WrongCount;
    // A line's cell count that does not fit is also left to the second
    // try, which finds the first such line of the file.
    if (!fits && first_try) {
      resume_ = k;
      stop_.store(true, std::memory_order_relaxed);
      return;
    }
    if (fits) {
      sheet_.append(g.Index);
      clearIndex(g.Index);
      ++(g.FromState ? counts_.FromState : counts_.Guessed);
      if (sheet_.Columns == 0) sheet_.Columns = g.Scan.Columns;
      at_ = {g.Scan.Next.At, at_.Physical + (g.Scan.Next.Physical - 1)};
      // A scan of the slice's bytes alone stops at the line that runs past
      // them; any other that stops inside the slice stopped at the end of
      // the bytes.
      if (at_.At < slice.End && !g.ToSliceEnd) endAtOpenLine();
      return;
    }
    // A cell count to report, or bytes that changed under the read: the
    // one-thread scan of this slice, from the file's next line, settles it.
    const SliceScan again = scanSlice(b_, n_, at_, slice.End, sheet_.Columns, sheet_, open_end_);
    ++counts_.Again;
    if (again.WrongCount) {
      wrong_ = WrongCellCount{*again.WrongCount, again.WrongCells, again.Columns};
      stop_.store(true, std::memory_order_relaxed);
      return;
    }
    sheet_.Columns = again.Columns;
    at_ = again.Next;
    if (at_.At < slice.End) endAtOpenLine();
  }

  // Reads the file's lines from at_ that begin before `to` into the sheet,
  // from the bytes up to `avail` (`open`: more bytes follow them). True
  // when they reached `to`; false at a cell count to report, or at a line
  // that runs past `avail`, where at_ then stands.
  bool catchUp(std::size_t to, std::size_t avail, bool open) {
    const SliceScan s = scanSlice(b_, avail, at_, to, sheet_.Columns, sheet_, open);
    if (s.WrongCount) {
      wrong_ = WrongCellCount{*s.WrongCount, s.WrongCells, s.Columns};
      stop_.store(true, std::memory_order_relaxed);
      return false;
    }
    sheet_.Columns = s.Columns;
    at_ = s.Next;
    return at_.At >= to;
  }

  // The read stopped at a line that runs to the end of bytes that go on
  // (or, when they do not, at their end): that line and the rest are left
  // for the next read.
  void endAtOpenLine() {
    if (open_end_) {
      ended_ = true;
      stop_.store(true, std::memory_order_relaxed);
    }
  }

  Sheet& sheet_;
  const char* const b_;
  const std::size_t n_;
  const unsigned threads_;
  const bool open_end_;   // the bytes go on past n_: a line that reaches it is not read
  const FillBytes fill_;  // puts a slice's bytes in place, when they are not yet
  const std::vector<base::Slice>& slices_;
  std::vector<SliceLines> lines_;
  std::vector<quotes::State> states_;  // at the start of each slice, once known
  ScanPoint at_;                       // where the file's next line begins
  std::optional<WrongCellCount> wrong_;
  bool ended_ = false;             // the read stopped at a line that reaches n_
  std::size_t resume_ = SIZE_MAX;  // the slice of the first wrong guess
  std::atomic<bool> stop_{false};  // set when the workers' results are no longer wanted
  SliceCounts counts_;
};

base::Result<Sheet> readSliced(Sheet sheet, unsigned threads, const std::vector<base::Slice>& slices,
                               WrongCellCount* wrong, SliceCounts* counts = nullptr) {
  SlicedRead read(sheet, threads, slices, false);
  const std::optional<WrongCellCount> wrong_count = read.run();
  if (counts) *counts = read.counts();
  if (wrong_count) {
    if (wrong) *wrong = *wrong_count;
    return {Sheet(), wrongCountError(wrong_count->Line)};
  }
  return {std::move(sheet), {}};
}

}  // namespace

base::Result<Sheet> readSheet(Bytes bytes) { return readSheet(std::move(bytes), 1, 0); }

namespace {

// A sheet of `bytes` with room for its lines, before the read; `last`
// when the text ends with them.
Sheet emptySheet(Bytes bytes, bool last = true, LineIndex* room = nullptr) {
  Sheet sheet;
  if (room) {
    static_cast<LineIndex&>(sheet) = std::move(*room);
    clearIndex(sheet);
  }
  sheet.Bytes = std::move(bytes);
  std::size_t n = sheet.Bytes.size();
  // A last line without LF drops one CR at its very end.
  if (last && n > 0 && sheet.Bytes.data()[n - 1] == '\r') --n;
  sheet.TextSize = n;
  // Room for a line per 32 bytes, more than the texts read have: the index then
  // grows without copies. Pages of it that are never written take no
  // memory; a file of shorter lines grows it by doubling.
  sheet.Lines.Reserve(n / 32);
  sheet.Segments.reserve(n >> LineIndex::kSegmentBits);
  return sheet;
}

base::Result<Sheet> readWhole(Sheet sheet, WrongCellCount* wrong) {
  const SliceScan scan = scanSlice(sheet.Bytes.data(), sheet.TextSize, {}, sheet.TextSize, 0, sheet);
  if (scan.WrongCount) {
    if (wrong) *wrong = {*scan.WrongCount, scan.WrongCells, scan.Columns};
    return {Sheet(), wrongCountError(*scan.WrongCount)};
  }
  sheet.Columns = scan.Columns;
  return {std::move(sheet), {}};
}

// The slices of a read of n bytes on up to `threads` threads, each of at
// least `min_slice` bytes; one slice when the read stays on one thread.
std::vector<base::Slice> readSlices(std::size_t n, unsigned threads, std::size_t min_slice) {
  if (threads > 1) {
    // Slices of at most about kReadSlice, so that the stitch follows the
    // workers closely and each one's index of lines stays small, and a
    // multiple of the thread count, so that the last round of slices
    // keeps every thread busy.
    constexpr std::size_t kReadSlice = std::size_t{32} << 20;
    const std::size_t rounds = n / kReadSlice / threads + 1;
    const std::size_t pieces = rounds > SIZE_MAX / threads ? SIZE_MAX : rounds * threads;
    const unsigned count = static_cast<unsigned>(std::min<std::size_t>(pieces, UINT_MAX));
    return base::SplitRange(n, count, min_slice);
  }
  return {{0, n}};
}

}  // namespace

base::Result<Sheet> readSheet(Bytes bytes, unsigned threads, std::size_t min_slice, WrongCellCount* wrong) {
  Sheet sheet = emptySheet(std::move(bytes));
  const std::vector<base::Slice> slices = readSlices(sheet.TextSize, threads, min_slice);
  if (slices.size() > 1) return readSliced(std::move(sheet), threads, slices, wrong);
  return readWhole(std::move(sheet), wrong);
}

WindowRead readWindow(Bytes bytes, std::size_t columns, bool last, unsigned threads, std::size_t min_slice,
                      const FillBytes& fill, ReadRoom* room, const std::function<void()>& beside) {
  WindowRead out;
  // The end of a text is looked at before the read (emptySheet), so only
  // bytes that go on may come in during it.
  if (fill && last) fill(0, bytes.size());
  const FillBytes fill_in_read = last ? FillBytes() : fill;
  out.Lines = emptySheet(std::move(bytes), last, room ? &room->Window : nullptr);
  Sheet& sheet = out.Lines;
  sheet.Columns = columns;
  const std::vector<base::Slice> slices = readSlices(sheet.TextSize, threads, min_slice);
  if (slices.size() > 1) {
    SlicedRead read(sheet, threads, slices, !last, fill_in_read, room);
    out.Wrong = read.run(beside);
    out.Next = read.next();
    if (room) read.giveBack(*room);
  } else {
    // One slice, on one thread: beside the caller's work when there is
    // some.
    const auto scanAll = [&] {
      std::size_t filled = 0;
      const SliceScan scan =
          scanFilling(fill_in_read, filled, sheet.Bytes.data(), sheet.TextSize, {}, columns, sheet, !last);
      fillTo(fill_in_read, filled, sheet.TextSize);
      if (scan.WrongCount) out.Wrong = WrongCellCount{*scan.WrongCount, scan.WrongCells, scan.Columns};
      sheet.Columns = scan.Columns;
      out.Next = scan.Next;
    };
    if (beside) {
      base::RunBeside(scanAll, beside);
    } else {
      scanAll();
    }
  }
  return out;
}

base::Result<Sheet> readSheetCut(Bytes bytes, unsigned threads, const std::vector<std::size_t>& cuts,
                                 WrongCellCount* wrong, SliceCounts* counts) {
  Sheet sheet = emptySheet(std::move(bytes));
  std::vector<base::Slice> slices;
  std::size_t begin = 0;
  for (const std::size_t cut : cuts) {
    if (cut <= begin || cut >= sheet.TextSize) continue;
    slices.push_back({begin, cut});
    begin = cut;
  }
  if (slices.empty()) return readWhole(std::move(sheet), wrong);
  slices.push_back({begin, sheet.TextSize});
  return readSliced(std::move(sheet), threads, slices, wrong, counts);
}

void dropLines(Sheet& sheet, const std::vector<std::size_t>& positions) {
  if (positions.empty()) return;
  LineIndex kept;
  if (!kept.Lines.Reserve(sheet.Lines.size() - positions.size())) throw std::bad_alloc();
  std::size_t next = 0;  // the next position to drop
  for (std::size_t i = 0; i < sheet.Lines.size(); ++i) {
    if (next < positions.size() && positions[next] == i) {
      ++next;
      continue;
    }
    kept.add(sheet.start(i), sheet.Lines[i] & ~LineIndex::kInSegment);
  }
  static_cast<LineIndex&>(sheet) = std::move(kept);
}

std::string_view Lines::plainLine(std::size_t i) const {
  const auto [begin, bound] = sheet_->span(first_ + i);
  const char* const b = sheet_->Bytes.data();
  const void* lf = std::memchr(b + begin, '\n', bound - begin);
  if (lf == nullptr) return {b + begin, bound - begin};
  const std::size_t end = textEnd(b, begin, static_cast<std::size_t>(static_cast<const char*>(lf) - b));
  return {b + begin, end - begin};
}

std::string_view Lines::raw(std::size_t i) const {
  const auto [begin, bound] = sheet_->span(first_ + i);
  const char* const b = sheet_->Bytes.data();
  std::size_t end = bound;
  if (sheet_->Lines[first_ + i] & LineIndex::kQuoted) {
    CellOut count;
    end = walkQuotedLine(scan::kernels(), b, begin, bound, count).Next;
  } else if (const void* lf = std::memchr(b + begin, '\n', bound - begin)) {
    end = static_cast<std::size_t>(static_cast<const char*>(lf) - b) + 1;
  }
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
    // Only bytes unlike those the read saw would get here; read the line.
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

}  // namespace sheet
