#include "vismaparse/reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "vismaparse/buffer.h"
#include "vismaparse/file.h"

namespace vismaparse {
namespace {

// The first window's size, before it grows.
constexpr std::size_t kFirstWindow = std::size_t{64} << 10;

// Fills `buf` from `source` up to `want` bytes or the end of the text.
class Filler {
 public:
  explicit Filler(const ReadSource& source) : source_(source) {}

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
      auto got = readSome(source_.Fd, source_.Path, buf.data() + filled, want - filled);
      if (!got.ok()) return std::move(got.Error);
      if (got.Value == 0) ended_ = true;
      filled += got.Value;
    }
    return {};
  }
  bool ended() const { return ended_; }

 private:
  const ReadSource& source_;
  std::size_t head_used_ = 0;
  bool ended_ = false;
};

}  // namespace

ReadEnd readWindows(const ReadSource& source, const ReadSettings& settings, const WindowSink& sink) {
  Filler filler(source);
  Buffer buf;
  // Windows start small and double up to the setting while they come full,
  // so a small text or a slow pipe never costs a whole window of memory.
  const std::size_t target = std::max<std::size_t>(settings.Window, 1);
  std::size_t window = std::min<std::size_t>(target, kFirstWindow);
  std::size_t filled = 0;   // bytes in buf: what a window left, then new ones
  std::size_t columns = 0;  // the cell count of the text's first line, once read
  uint64_t first_line = 1;  // the physical line of buf[0]
  for (;;) {
    if (!buf.Reserve(window)) throw std::bad_alloc();
    if (auto err = filler.fill(buf, filled, window)) return {std::nullopt, std::move(err)};
    const bool last = filler.ended();
    WindowRead read =
        readWindow(Bytes::Borrowed(buf.data(), filled), columns, last, settings.Threads, settings.MinSlice);
    if (read.Wrong) {
      read.Wrong->Line += first_line - 1;
      return {read.Wrong, {}};
    }
    columns = read.Lines.Columns;
    Window w{read.Lines, first_line, last};
    if (!sink(w) || last) return {};

    // The next window starts with the line that reached the end of the
    // bytes, on the physical line that the read counted to.
    const std::size_t keep = read.Next.At;
    first_line += read.Next.Physical - 1;
    std::memmove(buf.data(), buf.data() + keep, filled - keep);
    filled -= keep;
    // Every window but the last comes full. Below the setting the next one
    // doubles; beyond it, a window that is mostly what the last one left (a
    // line longer than a window) doubles too, so that every window reads
    // new bytes and the rescans stay a constant factor of the text.
    if ((window < target || filled > window / 2) && __builtin_mul_overflow(window, std::size_t{2}, &window)) {
      throw std::bad_alloc();
    }
  }
}

}  // namespace vismaparse
