// The export dialect: bytes to lines of cells, read whole before any line
// is interpreted. ';' separates cells, LF (or CR LF) ends a line, quotes are
// lenient, empty lines are skipped, and every line must have as many cells
// as the first.
#ifndef TALLYFOX_VISMAPARSE_DIALECT_H_
#define TALLYFOX_VISMAPARSE_DIALECT_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vismaparse/buffer.h"

namespace vismaparse {

// The lines of an export. Cells are views into `bytes`, which the sheet
// owns; quoted cells have been unescaped in place there.
//
// Memory per line is one LineRef (16 bytes): a line without quoted cells is
// kept as its byte range and split at ';' again when its cells are wanted
// (only the selected account's rows and every line's first cell ever are).
// Only the rare lines with quoted cells keep a view per cell, in
// `quoted_cells`.
struct Sheet {
  struct LineRef {
    // Plain line: the bytes [begin, end), line end excluded.
    // Quoted line (end == kQuoted): its cells are quoted_cells[begin ...].
    uint64_t begin = 0;
    uint64_t end = 0;
  };
  static constexpr uint64_t kQuoted = UINT64_MAX;

  Buffer bytes;
  RawArray<LineRef> lines;
  std::vector<std::string_view> quoted_cells;
  std::size_t columns = 0;  // cells per line; 0 when there are no lines
};

// Reads `bytes` by the dialect. The only error is
// "record on line N: wrong number of fields", N being the physical line
// (counted from 1, empty lines and the lines quoted cells run onto
// included) where the first line with another cell count begins.
base::Result<Sheet> readSheet(Buffer bytes);

// A run of consecutive lines of a sheet: the whole file, the body, a block.
class Lines {
 public:
  Lines() = default;
  explicit Lines(const Sheet& sheet) : sheet_(&sheet), first_(0), count_(sheet.lines.size()) {}

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t columns() const { return sheet_ ? sheet_->columns : 0; }
  // Lines [pos, pos + n) of this run; pos + n <= size().
  Lines sub(std::size_t pos, std::size_t n) const { return Lines(sheet_, first_ + pos, n); }
  Lines from(std::size_t pos) const { return sub(pos, count_ - pos); }

  // Cell `col` (< columns()) of line i.
  std::string_view cell(std::size_t i, std::size_t col) const;
  // All cells of line i, into `out` (reused, so no allocation per line).
  void cells(std::size_t i, std::vector<std::string_view>& out) const;

 private:
  Lines(const Sheet* sheet, std::size_t first, std::size_t count)
      : sheet_(sheet), first_(first), count_(count) {}

  const Sheet* sheet_ = nullptr;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_DIALECT_H_
