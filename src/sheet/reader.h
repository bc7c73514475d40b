// Reading a text window by window through two reused buffers: the bytes
// of a descriptor (a file or a pipe, read as they come), or of a text held
// in memory. Each window holds whole lines, read by the dialect on several
// threads, and goes to the caller in file order, while the next window is
// read into the other buffer; nothing of the text is kept once the read
// returns.
#ifndef TALLYFOX_SHEET_READER_H_
#define TALLYFOX_SHEET_READER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "sheet/dialect.h"

namespace sheet {

// The bytes read by default before their lines are handed on: large enough
// that the threads share each window in slices, small against a large text.
inline constexpr std::size_t kReadWindow = std::size_t{64} << 20;

// How a text is read: windows of `Window` bytes (more for a line that does
// not fit), each in slices of at least `MinSlice` bytes on up to `Threads`
// threads.
struct ReadSettings {
  unsigned Threads = 1;
  std::size_t MinSlice = std::size_t{16} << 20;
  std::size_t Window = kReadWindow;
};

// Where the bytes come from: `Head`, then descriptor `Fd` (when >= 0) to
// its end, named `Path` in errors. A text held in memory is all `Head`.
struct ReadSource {
  std::string_view Head;
  int Fd = -1;
  std::string Path;
};

// One window of lines, valid while the sink that gets it runs. The sink
// may drop lines from it (dropLines).
struct Window {
  Sheet& Lines;
  uint64_t FirstLine = 1;  // the physical line on which its first byte stands
  bool Last = false;       // the text ends with this window
  // Where the next window starts (the line that reached the end of the
  // bytes), and the physical line it starts on.
  std::size_t NextAt = 0;
  uint64_t NextLine = 1;
  // The bytes of the text not read yet, when the text tells its size (a
  // regular file); 0 otherwise.
  uint64_t BytesLeft = 0;
};

// With more than one thread, the next window is read while the sink has
// the last one: the read asks for readAheadThreads(threads) of the
// threads. A sink that works on threads of its own may ask for them all:
// it gets the workers the read leaves idle, and the read's own once the
// read is done, as runs of tasks at once share the workers. With one
// thread nothing overlaps.
inline unsigned readAheadThreads(unsigned threads) { return threads > 1 ? threads / 2 : 1; }

// Gets each window in turn; false stops the read.
using WindowSink = std::function<bool(Window&)>;

// How a read ended: at the end of the text, stopped by its sink, at a line
// with another cell count than the first (Wrong, its physical line counted
// over the whole text), or on a read error ("read PATH: reason").
struct ReadEnd {
  std::optional<WrongCellCount> Wrong;
  base::MaybeError Error;
};

// Reads `source` window by window into `sink`. Every line goes to the sink
// once, in file order, in the first window that holds all of it. With
// more than one thread the sink runs while the next window is read, and
// always on the calling thread. The
// lines, their cells and the cell-count error are those of readSheet over
// the whole text.
ReadEnd readWindows(const ReadSource& source, const ReadSettings& settings, const WindowSink& sink);

}  // namespace sheet

#endif  // TALLYFOX_SHEET_READER_H_
