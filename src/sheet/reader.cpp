#include "sheet/reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/parallel.h"

#include "sheet/buffer.h"
#include "sheet/file.h"

namespace sheet {
namespace {

// The first window's size, before it grows.
constexpr std::size_t kFirstWindow = std::size_t{64} << 10;

// The least bytes one thread copies out of a file at once: below that, a
// thread costs more than the copy.
constexpr std::size_t kMinCopy = std::size_t{1} << 20;

// What a pipe that the text comes through is asked to hold: the most an
// unprivileged process may ask for on a system left at its defaults.
constexpr int kPipeBytes = 1 << 20;

// A pipe holds 64 KiB by default, so that each read of it gets at most
// that and the writer wakes the reader sixteen times a megabyte; in a
// larger pipe the bytes come several times faster. A pipe already larger
// is left alone, and so is one the system will not grow.
void widenPipe(int fd) {
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size >= 0 && size < kPipeBytes) (void)::fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#else
  (void)fd;
#endif
}

// Fills `buf` from `source` up to a given size or the end of the text. A
// regular file is read at known offsets, by several threads at once when
// there are many bytes to copy; anything else (a pipe, a terminal) as its
// bytes come.
class Filler {
 public:
  Filler(const ReadSource& source, unsigned threads) : source_(source), threads_(threads) {
    struct stat st {};
    if (source.Fd < 0 || ::fstat(source.Fd, &st) != 0) return;
    if (S_ISFIFO(st.st_mode)) widenPipe(source.Fd);
    if (S_ISREG(st.st_mode)) {
      const off_t at = ::lseek(source.Fd, 0, SEEK_CUR);
      if (at >= 0) {
        positional_ = true;
        offset_ = at;
        size_ = st.st_size;
      }
    }
  }

  // Appends to buf[filled, want) until it is full or the text ends.
  base::MaybeError fill(Buffer& buf, std::size_t& filled, std::size_t want) {
    while (filled < want && !ended_) {
      if (head_used_ < source_.Head.size()) {
        const std::size_t n = std::min(want - filled, source_.Head.size() - head_used_);
        std::memcpy(buf.data() + filled, source_.Head.data() + head_used_, n);
        head_used_ += n;
        filled += n;
        continue;
      }
      if (source_.Fd < 0) {
        ended_ = true;
        break;
      }
      if (positional_) return fillAt(buf, filled, want);
      auto got = readSome(source_.Fd, source_.Path, buf.data() + filled, want - filled);
      if (!got.ok()) return std::move(got.Error);
      if (got.Value == 0) ended_ = true;
      filled += got.Value;
    }
    return {};
  }
  bool ended() const { return ended_; }

  // Whether the `room` bytes after those in a buffer may come from the
  // file while the window is read, by the threads that read them: a
  // regular file that holds more than `room` bytes after them, so that the
  // window is not its last.
  bool fillsInRead(std::size_t room) const {
    return positional_ && head_used_ == source_.Head.size() && !ended_ && size_ > offset_ &&
           static_cast<uint64_t>(size_ - offset_) > room;
  }

  // The window's bytes [begin, end) that lie at or past `base` (where the
  // bytes of the buffer end), from the file at the next offset: called by
  // the threads of a read, for ranges that do not overlap. A range that
  // comes short or fails is filled with zeros and noted.
  void fillRange(char* buf, std::size_t base, std::size_t begin, std::size_t end) {
    std::size_t at = std::max(begin, base);
    while (at < end) {
      auto n = readSomeAt(source_.Fd, source_.Path, buf + at, end - at, offset_ + static_cast<off_t>(at - base));
      if (!n.ok() || n.Value == 0) {
        std::memset(buf + at, 0, end - at);
        std::lock_guard lock(mutex_);
        short_at_ = std::min(short_at_, at);
        if (!n.ok() && at < error_at_) {
          error_at_ = at;
          fill_error_ = std::move(n.Error);
        }
        return;
      }
      at += n.Value;
    }
  }

  // After the ranges of [base, end) were filled with fillRange: the error
  // of the first range that did not come whole, when it failed; else
  // whether every byte came, which moves the file's offset past them. When
  // not, the bytes up to `valid` are the file's, and the file ended (or
  // shrank) there.
  base::MaybeError filledInRead(std::size_t base, std::size_t end, bool& whole, std::size_t& valid) {
    base::MaybeError error;
    if (fill_error_ && error_at_ == short_at_) error = std::move(fill_error_);
    whole = short_at_ >= end;
    valid = whole ? end : short_at_;
    short_at_ = SIZE_MAX;
    error_at_ = SIZE_MAX;
    fill_error_.reset();
    if (error) return error;
    offset_ += static_cast<off_t>(valid - base);
    if (!whole) ended_ = true;
    return {};
  }
  // What is left of a regular file, by the size it had when the read began.
  uint64_t bytesLeft() const { return positional_ && size_ > offset_ ? static_cast<uint64_t>(size_ - offset_) : 0; }

 private:
  // The file's bytes from offset_ into buf[filled, want), in pieces read
  // at once; the first piece that comes short ends the file.
  base::MaybeError fillAt(Buffer& buf, std::size_t& filled, std::size_t want) {
    const std::size_t base = filled;
    const std::size_t room = want - filled;
    const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(threads_, room / kMinCopy));
    base::RunTasks(pieces, threads_, [&](std::size_t k) {
      const std::size_t begin = base + room / pieces * k;
      const std::size_t end = k + 1 == pieces ? want : base + room / pieces * (k + 1);
      fillRange(buf.data(), base, begin, end);
    });
    bool whole = false;
    return filledInRead(base, want, whole, filled);
  }

  const ReadSource& source_;
  const unsigned threads_;
  std::size_t head_used_ = 0;
  bool positional_ = false;  // a regular file, read at offset_
  off_t offset_ = 0;
  off_t size_ = 0;  // the file's size when the read began
  bool ended_ = false;
  // What fillRange noted, under mutex_: where the first range came short,
  // and where the first one failed, with its error.
  std::mutex mutex_;
  std::size_t short_at_ = SIZE_MAX;
  std::size_t error_at_ = SIZE_MAX;
  base::MaybeError fill_error_;
};

// One window read: its lines, or how the read ended there.
struct WindowStep {
  WindowRead Read;
  bool Last = false;
  std::size_t Filled = 0;      // the bytes of the buffer that the window holds
  uint64_t BytesLeft = 0;      // the file's bytes not read yet, when it tells its size
  std::optional<ReadEnd> End;  // a read error, or a line with another cell count
};

// Reads the window of `window` bytes in `buf`, whose first `filled` bytes
// the window before left; its physical lines count from `first_line`.
// With `beside`, that runs on the calling thread meanwhile.
WindowStep readStep(Filler& filler, Buffer& buf, std::size_t filled, std::size_t window, std::size_t columns,
                    uint64_t first_line, const ReadSettings& settings, ReadRoom& room,
                    const std::function<void()>& beside = {}) {
  if (beside && !filler.fillsInRead(window - filled)) {
    // The bytes come before the read can start (a pipe, or the file's
    // last window): all of it runs beside.
    WindowStep step;
    base::RunBeside([&] { step = readStep(filler, buf, filled, window, columns, first_line, settings, room); }, beside);
    return step;
  }
  WindowStep step;
  char* const bytes = buf.data();
  if (filler.fillsInRead(window - filled)) {
    // The threads that scan the window copy its new bytes, each its own
    // slice, which it then scans from its cache.
    const std::size_t base = filled;
    step.Read = readWindow(
        Bytes::Borrowed(bytes, window), columns, false, settings.Threads, settings.MinSlice,
        [&filler, bytes, base](std::size_t begin, std::size_t end) { filler.fillRange(bytes, base, begin, end); },
        &room, beside);
    bool whole = false;
    if (auto err = filler.filledInRead(base, window, whole, filled)) {
      step.End = ReadEnd{std::nullopt, std::move(err)};
      return step;
    }
    // A file that ended before the size it had: the bytes that came are
    // read again as its last.
    if (!whole) {
      step.Last = true;
      room.giveBack(std::move(step.Read.Lines));
      step.Read =
          readWindow(Bytes::Borrowed(bytes, filled), columns, true, settings.Threads, settings.MinSlice, {}, &room);
    }
  } else {
    if (auto err = filler.fill(buf, filled, window)) {
      step.End = ReadEnd{std::nullopt, std::move(err)};
      return step;
    }
    step.Last = filler.ended();
    step.Read =
        readWindow(Bytes::Borrowed(bytes, filled), columns, step.Last, settings.Threads, settings.MinSlice, {}, &room);
  }
  if (step.Read.Wrong) {
    step.Read.Wrong->Line += first_line - 1;
    step.End = ReadEnd{step.Read.Wrong, {}};
  }
  step.Filled = filled;
  step.BytesLeft = filler.bytesLeft();
  return step;
}

}  // namespace

ReadEnd readWindows(const ReadSource& source, const ReadSettings& settings, const WindowSink& sink) {
  Filler filler(source, settings.Threads);
  // Two buffers: while the sink has one window, the next is read into the
  // other, so that reading and the sink's work overlap. On one thread the
  // windows are read one after the other, each once the sink is done with
  // the last.
  Buffer bufs[2];
  // The memory of the line indexes, passed from window to window.
  ReadRoom room;
  const bool overlap = settings.Threads > 1;
  ReadSettings ahead = settings;
  ahead.Threads = readAheadThreads(settings.Threads);
  // Windows start small and double up to the setting while they come full,
  // so a small text or a slow pipe never costs a whole window of memory.
  const std::size_t target = std::max<std::size_t>(settings.Window, 1);
  std::size_t window = std::min<std::size_t>(target, kFirstWindow);
  uint64_t first_line = 1;  // the physical line of the window's first byte
  std::size_t at = 0;       // the buffer that holds the window
  if (!bufs[at].Reserve(window)) throw std::bad_alloc();
  WindowStep step = readStep(filler, bufs[at], 0, window, 0, first_line, settings, room);
  for (;;) {
    if (step.End) return std::move(*step.End);
    const WindowRead& read = step.Read;
    const uint64_t next_line = first_line + (read.Next.Physical - 1);
    Window w{step.Read.Lines, first_line, step.Last, read.Next.At, next_line, step.BytesLeft};
    if (step.Last) {
      sink(w);
      return {};
    }

    // The next window starts with the line that reached the end of the
    // bytes, on the physical line that the read counted to.
    const std::size_t keep = read.Next.At;
    const std::size_t left = step.Filled - keep;
    // Every window but the last comes full. Below the setting the next one
    // doubles, up to the setting; beyond it, a window that is mostly what
    // the last one left (a line longer than a window) doubles too, so that
    // every window reads new bytes and the rescans stay a constant factor
    // of the text.
    if (window < target) {
      window = window > target / 2 ? target : 2 * window;
    } else if (left > window / 2 && __builtin_mul_overflow(window, std::size_t{2}, &window)) {
      throw std::bad_alloc();
    }
    // On one thread the window's own buffer serves again, once the sink
    // is done with it.
    Buffer& here = bufs[at];
    Buffer& next = overlap ? bufs[1 - at] : here;
    const std::size_t columns = read.Lines.Columns;
    bool go = true;
    WindowStep following;
    const auto readNext = [&](const std::function<void()>& beside) {
      if (!next.Reserve(window)) throw std::bad_alloc();
      std::memmove(next.data(), here.data() + keep, left);
      following = readStep(filler, next, left, window, columns, next_line, ahead, room, beside);
    };
    if (overlap) {
      readNext([&] { go = sink(w); });
    } else {
      go = sink(w);
      room.giveBack(std::move(step.Read.Lines));
      if (go) readNext({});
    }
    if (!go) return {};
    // The window's index serves the one after next (or, on one thread,
    // the next).
    if (overlap) room.giveBack(std::move(step.Read.Lines));
    step = std::move(following);
    first_line = next_line;
    if (overlap) at = 1 - at;
  }
}

}  // namespace sheet
