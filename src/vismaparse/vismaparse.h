// Reader of the general-ledger export: the file, its account blocks and
// the cells of its transaction lines.
#ifndef TALLYFOX_VISMAPARSE_VISMAPARSE_H_
#define TALLYFOX_VISMAPARSE_VISMAPARSE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "types/types.h"

namespace vismaparse {

// A transaction line of a built account that was left out although it
// books something: its verification was read, or its date was.
struct RefusedLine {
  uint64_t Line = 0;  // the physical line it begins on, counted from 1
  std::string Error;  // the refused cell and why: `Kredit "12 kr": not an amount`

  friend bool operator==(const RefusedLine&, const RefusedLine&) = default;
};

// The least bytes per thread of a read on several threads, by default:
// below that, starting a thread costs more than it gains.
inline constexpr std::size_t kMinReadSlice = std::size_t{1} << 20;

// The bytes read at a time by default: the lines are handed on window by
// window, so memory holds two windows of the export (the one handed on,
// and the next, read meanwhile), not all of it. Small
// against the rows an export gives, and large enough that each thread's
// slice of a window is a megabyte or more.
inline constexpr std::size_t kLoadWindow = std::size_t{8} << 20;

struct LoadOptions {
  // When set, only accounts with this number are built and returned. Every
  // other block is still checked (cell counts, account number diagnostics),
  // so the diagnostics and errors are those of a full load.
  std::optional<int64_t> OnlyAccount;
  // When set, receives the refused lines of the accounts built, in file
  // order; left empty when the load fails.
  std::vector<RefusedLine>* Refused = nullptr;
  // The rows of a built account come from slices of at least
  // `MinSliceLines` lines of its block, on up to `Threads` threads; a
  // block shorter than two slices is built on the calling thread. The
  // result and the order of everything told are the same for any values.
  // The read of the file uses the threads too, each window in slices of
  // at least `MinReadSlice` bytes: a window under two such slices is read
  // on one thread, where starting threads costs more than they gain.
  unsigned Threads = 1;
  std::size_t MinSliceLines = 1;
  std::size_t MinReadSlice = kMinReadSlice;
  // The bytes read at a time; a line longer than that is read whole. The
  // result is the same for any value.
  std::size_t Window = kLoadWindow;
  // When set, asked between the passes of the load and every few megabytes
  // of its blocks; once it answers true the load ends with the error
  // "load given up" (for callers that cannot wait, such as completion).
  std::function<bool()> GiveUp = nullptr;
};

// The message under which a block that cannot be read is reported.
inline constexpr std::string_view kBlockErrorMessage = "construct bookeeping account";

// Where a load hands its diagnostics, each when it arises; the load itself
// writes nothing. An empty function drops them.
struct LoadDiagnostics {
  // A block that could not be read and was skipped, in file order.
  std::function<void(const base::Error&)> BlockError;
  // The file could not be closed after the read; the result stands. It
  // comes after every block error.
  std::function<void(const base::Error&)> CloseError;
  // No line's first cell holds "Konto": the whole file is the body, read
  // by the fixed columns. Before every block error.
  std::function<void()> NoHeading;
  // The heading line does not name the columns of a transaction line each
  // exactly once; these names were not found once (see readHeading), and
  // the fixed columns are read. Before every block error.
  std::function<void(const std::vector<std::string_view>& missing)> HeadingMissing;
  // The read ended at physical line `line`, which has `cells` cells where
  // the first line has `want`; the load then fails with the cell-count
  // error, and nothing else is told.
  std::function<void(uint64_t line, std::size_t cells, std::size_t want)> WrongCellCount;
};

// Reads the export at `path`; the path "-" reads standard input to its end
// (a file named "-" is reached as "./-"). The columns of the transaction
// lines are those the heading line names, or the fixed ones; body lines
// that repeat the heading line or a title line above it (page breaks)
// take no position, as empty lines take none. On failure the Organization is
// empty and the error is the opening, reading or cell-count error. The
// accounts hold copies of the texts they need: nothing views the file
// once the load returns.
base::Result<types::Organization> LoadSheet(const std::string& path);
base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options);
base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options,
                                            const LoadDiagnostics& diagnostics);

// The same from open descriptor `fd`, named `path` in errors, whose first
// bytes `head` were already read from it (to tell the file's format). The
// descriptor is not closed here.
base::Result<types::Organization> LoadSheetFrom(int fd, const std::string& path, std::string_view head,
                                                const LoadOptions& options, const LoadDiagnostics& diagnostics);

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_VISMAPARSE_H_
