// The semicolon dialect: bytes to lines of cells. ';' separates cells, LF (or CR LF) ends a line, quotes are
// lenient, empty lines are skipped, and every line must have as many cells
// as the first.
#ifndef TALLYFOX_SHEET_DIALECT_H_
#define TALLYFOX_SHEET_DIALECT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "sheet/buffer.h"

namespace sheet {

// Where the lines of a text start, in file order, with two flags each.
//
// Memory per line is one 4-byte entry, the offset where the line starts
// within its 1 GiB segment of the bytes, and the flags (the segments are
// told apart by the number of their first line, a handful per file).
// kFirstCellText notes a non-empty first cell, found by the read, so lines
// told apart by their first cell need no second look at the bytes of every
// line. kQuoted marks lines where a cell opens with '"'.
struct LineIndex {
  static constexpr uint32_t kQuoted = uint32_t{1} << 31;
  static constexpr uint32_t kFirstCellText = uint32_t{1} << 30;
  static constexpr int kSegmentBits = 30;
  static constexpr uint32_t kInSegment = kFirstCellText - 1;

  RawArray<uint32_t> Lines;
  // Segments[k] is the first line that starts at or after byte k << 30.
  std::vector<std::size_t> Segments;

  // Appends a line starting at byte `start` (not before the last line's
  // start) with `flags`.
  void add(std::size_t start, uint32_t flags) {
    const std::size_t segment = start >> kSegmentBits;
    while (Segments.size() <= segment) Segments.push_back(Lines.size());
    Lines.push_back(flags | static_cast<uint32_t>(start & kInSegment));
  }
  // Appends the lines of `tail`, which all start after the last line here.
  void append(const LineIndex& tail);
  // Where line i starts.
  std::size_t start(std::size_t i) const {
    const std::size_t in = Lines[i] & kInSegment;
    if (Segments.size() <= 1) return in;
    const auto k =
        static_cast<std::size_t>(std::upper_bound(Segments.begin(), Segments.end(), i) - Segments.begin()) - 1;
    return (k << kSegmentBits) + in;
  }
};

// The lines of a text, read-only views of `Bytes`, which the sheet owns or
// borrows. A line's end and cells are found again when they are wanted, so
// the lines whose cells are never asked for cost their entry alone. The
// cells of kQuoted lines are unescaped into a caller's scratch string on
// each access, so even a text that quotes every cell costs no more memory
// per line.
//
// Every access reads only the bytes from the line's start to the next
// line's start.
struct Sheet : LineIndex {
  sheet::Bytes Bytes;
  std::size_t TextSize = 0;  // Bytes.size() less a CR that ends the file
  std::size_t Columns = 0;   // cells per line; 0 when there are no lines

  // Where the bytes of line i end at the latest: the next line's start, or
  // the end of the text.
  std::size_t bound(std::size_t i) const { return i + 1 < Lines.size() ? start(i + 1) : TextSize; }

  // The bytes that line i may take: [begin, bound).
  struct Span {
    std::size_t Begin;
    std::size_t Bound;
  };
  Span span(std::size_t i) const {
    if (Segments.size() > 1) return {start(i), bound(i)};
    return {Lines[i] & kInSegment, i + 1 < Lines.size() ? Lines[i + 1] & kInSegment : TextSize};
  }
};

// Where a scan of the bytes starts: a line begins at byte `At`, outside
// any quoted cell, on physical line `Physical` (counted from 1).
struct ScanPoint {
  std::size_t At = 0;
  uint64_t Physical = 1;
};

// What the scan of a slice found.
struct SliceScan {
  ScanPoint Next;           // where the first line that was not read begins
  std::size_t Columns = 0;  // the cell count the lines were held to
  // Set when a line had another cell count: the physical line where it
  // begins. The scan stopped there, with that line not added.
  std::optional<uint64_t> WrongCount;
  std::size_t WrongCells = 0;  // that line's cell count
};

// The line that ended a read by its cell count: the physical line where it
// begins, its cells, and the cells of the first line.
struct WrongCellCount {
  uint64_t Line = 0;
  std::size_t Cells = 0;
  std::size_t Want = 0;

  friend bool operator==(const WrongCellCount&, const WrongCellCount&) = default;
};

// Reads the lines of b[0, n) that begin in [from.At, to) by the dialect
// and appends their starts and flags to `index`. Lines are read whole, so
// `Next` lies at or after `to` (or at n). Every line must have `columns`
// cells; with 0, the first line read fixes the count. Slices scanned one
// after the other, each from the `Next` of the one before, give the lines
// of one scan over all of them; the scan keeps no state between calls.
// With `open_end`, the text goes on past n: a line that reaches n is not
// read, and `Next` is where it begins.
SliceScan scanSlice(const char* b, std::size_t n, ScanPoint from, std::size_t to, std::size_t columns, LineIndex& index,
                    bool open_end = false);

// Reads `bytes` by the dialect. The only error is
// "record on line N: wrong number of fields", N being the physical line
// (counted from 1, empty lines and the lines quoted cells run onto
// included) where the first line with another cell count begins.
base::Result<Sheet> readSheet(Bytes bytes);

// The same read, the bytes cut into slices of at least `min_slice` bytes
// that up to `threads` threads scan at once. The sheet, the error and its
// line number are those of the one-thread read whatever the cut; a file
// too small for two slices, or one thread, is read on the calling thread.
// On the cell-count error, `wrong` (when set) receives the line and counts.
base::Result<Sheet> readSheet(Bytes bytes, unsigned threads, std::size_t min_slice, WrongCellCount* wrong = nullptr);

// What the read of one window of a text found.
struct WindowRead {
  Sheet Lines;  // the lines read; Columns is the count they were held to
  // Where the first line that was not read begins; physical lines are
  // counted from 1 at the window's first byte.
  ScanPoint Next;
  // Set when the read stopped at a line with another cell count (the
  // physical line where it begins, counted as Next is); Lines then holds
  // the lines before it.
  std::optional<WrongCellCount> Wrong;
};

// Memory for the line indexes of window reads, handed from one read to the
// next: a read takes its indexes from here and leaves those of its slices
// here, and its caller gives back the window's own once done with it, so
// that the windows of a long text reuse their memory rather than ask for
// fresh pages, and hand them back, every window.
struct ReadRoom {
  LineIndex Window;               // for the next window's lines
  std::vector<LineIndex> Slices;  // for the slices of a read on several threads

  // Keeps the memory of `index` for the next window.
  void giveBack(LineIndex&& index) { Window = std::move(index); }
};

// Puts bytes [begin, end) of a window in place. Called from any thread,
// for ranges that do not overlap; it must not throw for want of bytes (a
// range it cannot fill it fills with something, and its caller tells).
using FillBytes = std::function<void(std::size_t begin, std::size_t end)>;

// Reads the lines of `bytes`, which begin at a line start outside any
// quoted cell, held to `columns` cells (0: the first line fixes the count),
// on up to `threads` threads in slices of at least `min_slice` bytes. With
// `last` the text ends with the bytes; without, it goes on past them, and
// the line that reaches their end is left unread (its bytes may be only
// the start of it). The lines and the error are those of readSheet over
// the whole text, window after window.
//
// With `fill`, the bytes are not in place yet: each range of them is
// filled once, by the thread that first reads it, while the bytes are
// still in that thread's cache; all of them are in place when this
// returns.
//
// With `room`, the read's indexes take their memory from there. With
// `beside`, that runs on the calling thread while other threads read
// (up to `threads` of them; one, when the read is not sliced), and the
// calling thread then joins the read.
WindowRead readWindow(Bytes bytes, std::size_t columns, bool last, unsigned threads, std::size_t min_slice,
                      const FillBytes& fill = {}, ReadRoom* room = nullptr, const std::function<void()>& beside = {});

// How the slices of a sliced read were scanned: on the first guess (kept
// when it proved right), from the true state found by the quote automaton,
// or again on the calling thread, which happens only for the slice that
// holds a cell-count error (or, as a safeguard, where a scan's start and
// the stitch disagree).
struct SliceCounts {
  std::size_t Guessed = 0;
  std::size_t FromState = 0;
  std::size_t Again = 0;
};

// The sliced read with the cut given: slices that end at each of `cuts`
// (ascending; those outside the text are left out) and at the end of the
// text, scanned by up to `threads` threads (1: all on the calling thread,
// slices still scanned and stitched one by one). The sheet and the error
// are those of the one-thread read for every cut. `counts`, when set,
// receives how the slices were scanned.
base::Result<Sheet> readSheetCut(Bytes bytes, unsigned threads, const std::vector<std::size_t>& cuts,
                                 WrongCellCount* wrong = nullptr, SliceCounts* counts = nullptr);

// Takes the lines at `positions` (ascending, each < Lines.size()) out of
// the index: they take no position, as empty lines take none. Their bytes
// stay, so physical line numbers still count them, and the cells of the
// line before one are still read up to that line's own end.
void dropLines(Sheet& sheet, const std::vector<std::size_t>& positions);

// A run of consecutive lines of a sheet: the whole file, the body, a block.
class Lines {
 public:
  Lines() = default;
  explicit Lines(const Sheet& sheet) : sheet_(&sheet), first_(0), count_(sheet.Lines.size()) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t columns() const { return sheet_ ? sheet_->Columns : 0; }
  // Lines [pos, pos + n) of this run; pos + n <= size().
  Lines sub(std::size_t pos, std::size_t n) const { return Lines(sheet_, first_ + pos, n); }
  Lines from(std::size_t pos) const { return sub(pos, count_ - pos); }

  // Where line i starts in the sheet's bytes.
  std::size_t offset(std::size_t i) const { return sheet_->start(first_ + i); }
  // The bytes of line i, its line end included (and, for a line that
  // ends the text, whatever ends it).
  std::string_view raw(std::size_t i) const;
  // Whether line i has a cell that opens with '"': its cells are views
  // into the caller's scratch, not into the sheet.
  bool quoted(std::size_t i) const { return (sheet_->Lines[first_ + i] & Sheet::kQuoted) != 0; }
  // Whether cell 0 of line i holds any text, as the read found it.
  bool firstCellHasText(std::size_t i) const { return (sheet_->Lines[first_ + i] & LineIndex::kFirstCellText) != 0; }
  // Asks the processor for the first bytes of line i, for a caller that
  // reads lines apart, some way ahead of reading them. Only a hint.
  void prefetch(std::size_t i) const {
#if defined(__GNUC__)
    __builtin_prefetch(sheet_->Bytes.data() + offset(i));
#endif
  }

  // Cell `col` (< columns()) of line i. The view points into the sheet or,
  // for a line with quoted cells, into `scratch`; it holds until scratch is
  // used again.
  std::string_view cell(std::size_t i, std::size_t col, std::string& scratch) const;
  // All cells of line i into `out`, on the same terms. `out` and `scratch`
  // are reused from line to line, so reading lines allocates nothing.
  void cells(std::size_t i, std::vector<std::string_view>& out, std::string& scratch) const;

 private:
  // The bytes of plain line i, line end excluded.
  std::string_view plainLine(std::size_t i) const;

  Lines(const Sheet* sheet, std::size_t first, std::size_t count) : sheet_(sheet), first_(first), count_(count) {}

  const Sheet* sheet_ = nullptr;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace sheet

#endif  // TALLYFOX_SHEET_DIALECT_H_
