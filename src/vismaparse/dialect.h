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
// Memory per line is one 8-byte entry: a line without quoted cells is kept
// as the offset where it starts, and its end and cells are found again when
// they are wanted (every line's first cell, and the cells of the selected
// account's rows). Only the rare lines with quoted cells keep a view per
// cell, in `quoted_cells`; their entry is kQuoted | the index of their
// first cell there.
struct Sheet {
  static constexpr uint64_t kQuoted = uint64_t{1} << 63;

  Buffer bytes;
  std::size_t text_size = 0;  // bytes.size() less a CR that ends the file
  RawArray<uint64_t> lines;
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
  // The bytes of plain line i, line end excluded.
  std::string_view plainLine(std::size_t i) const;

  Lines(const Sheet* sheet, std::size_t first, std::size_t count)
      : sheet_(sheet), first_(first), count_(count) {}

  const Sheet* sheet_ = nullptr;
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_DIALECT_H_
