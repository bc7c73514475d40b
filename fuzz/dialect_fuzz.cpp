// The export dialect reader on arbitrary bytes, checked against the plain
// reader of reference_dialect.h (cells and the exact cell-count error with
// its physical line) and against its own read in slices on several
// threads, on every scan path this machine runs; the scans themselves
// against reference_scan.h on ranges of the input, every path against the
// portable one; and for two properties of the dialect:
//  - CR LF line ends read like LF ones, and a CR at the very end of the
//    file is dropped;
//  - quoting a cell that holds no quote, separator or line end changes
//    nothing: the lines read back from their own text, written once with
//    such cells bare and once with every cell quoted, are the lines again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "models/reference_dialect.h"
#include "models/reference_scan.h"
#include "paths.h"
#include "sheet/buffer.h"
#include "sheet/dialect.h"
#include "sheet/scan.h"

namespace {

using models::Table;

struct Read {
  Table Lines;
  std::string Error;

  bool operator==(const Read&) const = default;
};

Read readFast(std::string_view bytes) {
  Read out;
  auto sheet = sheet::readSheet(sheet::bufferOf(bytes));
  if (!sheet.ok()) {
    out.Error = sheet.Error->Message;
    return out;
  }
  const sheet::Lines lines(sheet.Value);
  std::vector<std::string_view> cells;
  std::string scratch, one_scratch;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines.cells(i, cells, scratch);
    FUZZ_CHECK(cells.size() == lines.columns());
    // One cell alone reads the same as in the whole line. A quoted line is
    // walked again per cell asked for, so a few columns serve.
    for (std::size_t c : {std::size_t{0}, std::size_t{1}, cells.size() - 1}) {
      if (c < cells.size()) FUZZ_CHECK(lines.cell(i, c, one_scratch) == cells[c]);
    }
    out.Lines.emplace_back(cells.begin(), cells.end());
  }
  return out;
}

bool plain(const std::string& cell) { return cell.find_first_of("\";\r\n") == std::string::npos; }

// The text of `lines`, every line ended by LF. Cells that need it are
// quoted; with `quote_all`, every cell is.
std::string write(const Table& lines, bool quote_all) {
  std::string out;
  for (const auto& line : lines) {
    for (std::size_t c = 0; c < line.size(); ++c) {
      if (c > 0) out += ';';
      const std::string& cell = line[c];
      // A line of one empty cell would be an empty line, which reads as
      // nothing.
      const bool alone_empty = line.size() == 1 && cell.empty();
      if (!quote_all && !alone_empty && plain(cell)) {
        out += cell;
        continue;
      }
      out += '"';
      for (char ch : cell) {
        if (ch == '"') out += '"';
        out += ch;
      }
      out += '"';
    }
    out += '\n';
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const Read fast = readFast(input);
  const models::ReferenceSheet ref = models::ReferenceRead(input);
  FUZZ_CHECK(fast.Error == ref.Error);
  FUZZ_CHECK(fast.Lines == ref.Lines);

  // The scans on ranges of the input that start at its first bytes, after
  // its first line end and halfway, and end at its end or a byte before.
  {
    const std::size_t first_lf = input.find('\n');
    const std::size_t starts[] = {0, 1, first_lf == std::string_view::npos ? size : first_lf + 1, size / 2};
    for (const std::size_t p : starts) {
      for (const std::size_t n : {size, size - std::min<std::size_t>(size, 1)}) {
        if (p > n) continue;
        const models::ScanAnswers want = models::ScanModel(input, p, n);
        const models::ScanAnswers portable = models::ScanWith(sheet::scan::portableKernels(), input.data(), p, n);
        FUZZ_CHECK(portable == want);
        for (const sheet::scan::Path path : sheet::scan::availablePaths()) {
          FUZZ_CHECK(models::ScanWith(*sheet::scan::kernelsOf(path), input.data(), p, n) == portable);
        }
      }
    }
  }

  auto one = sheet::readSheet(sheet::bufferOf(input));
  fuzzing::ForEveryPath([&](sheet::scan::Path) {
    // Every path reads the same cells, or fails the same way.
    FUZZ_CHECK(readFast(input) == fast);
    // The read in slices of a few bytes on three threads, which cuts inside
    // quoted cells and line ends, finds the same line starts and flags, or
    // the same error, as the read on one thread of the path chosen at start.
    auto sliced = sheet::readSheet(sheet::bufferOf(input), 3, 1 + size % 13);
    FUZZ_CHECK(one.ok() == sliced.ok());
    if (one.ok()) {
      FUZZ_CHECK(one.Value.Columns == sliced.Value.Columns);
      FUZZ_CHECK(one.Value.Segments == sliced.Value.Segments);
      FUZZ_CHECK(one.Value.Lines.size() == sliced.Value.Lines.size());
      for (std::size_t i = 0; i < one.Value.Lines.size(); ++i) FUZZ_CHECK(one.Value.Lines[i] == sliced.Value.Lines[i]);
    } else {
      FUZZ_CHECK(one.Error->Message == sliced.Error->Message);
    }
  });

  // CR LF against LF, on the input without its CRs.
  std::string lf;
  for (char c : input) {
    if (c != '\r') lf += c;
  }
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Read from_lf = readFast(lf);
  FUZZ_CHECK(readFast(crlf) == from_lf);
  FUZZ_CHECK(readFast(lf + "\r") == from_lf);

  // A cell can hold CR LF (from CR CR LF inside quotes), which no text
  // reads back as such: such lines are not written again.
  bool writable = fast.Error.empty();
  for (const auto& line : fast.Lines) {
    for (const std::string& cell : line) writable = writable && cell.find("\r\n") == std::string::npos;
  }
  if (writable) {
    const Read bare = readFast(write(fast.Lines, false));
    FUZZ_CHECK(bare.Error.empty());
    FUZZ_CHECK(bare.Lines == fast.Lines);
    const Read quoted = readFast(write(fast.Lines, true));
    FUZZ_CHECK(quoted.Error.empty());
    FUZZ_CHECK(quoted.Lines == fast.Lines);
  }
  return 0;
}
