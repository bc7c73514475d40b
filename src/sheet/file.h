// Opening, reading and closing a file, with error texts
// "open PATH: reason", "read PATH: reason" and "close PATH: reason".
#ifndef TALLYFOX_SHEET_FILE_H_
#define TALLYFOX_SHEET_FILE_H_

#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "sheet/buffer.h"

namespace sheet {

// A read-only descriptor for `path`.
base::Result<int> openFile(const std::string& path);

// Up to `room` bytes of `fd` into `dst`, as one read returns them: 0 at
// the end of the file.
base::Result<std::size_t> readSome(int fd, const std::string& path, char* dst, std::size_t room);
// The same from byte `offset` of the file, whatever the descriptor's own
// offset, which stays where it was.
base::Result<std::size_t> readSomeAt(int fd, const std::string& path, char* dst, std::size_t room, off_t offset);

[[nodiscard]] base::MaybeError closeFile(int fd, const std::string& path);

// Runs `read(fd)` on the file at `path` and returns what it returns; the
// path "-" is standard input, which is read but neither opened nor closed
// here. An error in opening is returned as is. The file stays open until
// `read` is done, on every path. The close that reports its error runs
// after `read` returns, outside any destructor: building the message may
// run out of memory, which must reach the caller as std::bad_alloc; its
// error goes to `close_error` (when set) and the result stands. Only when
// `read` throws is the descriptor closed without a word: the run fails
// anyway.
template <class T, class Read>
base::Result<T> readOpenFile(const std::string& path, Read&& read,
                             const std::function<void(const base::Error&)>& close_error) {
  if (path == "-") return std::forward<Read>(read)(STDIN_FILENO);
  auto opened = openFile(path);
  if (!opened.ok()) return {{}, std::move(opened.Error)};
  const int fd = opened.Value;
  struct CloseOnUnwind {
    int Fd;
    bool Armed = true;
    explicit CloseOnUnwind(int f) : Fd(f) {}
    CloseOnUnwind(const CloseOnUnwind&) = delete;
    CloseOnUnwind& operator=(const CloseOnUnwind&) = delete;
    ~CloseOnUnwind() {
      if (Armed) static_cast<void>(::close(Fd));
    }
  } close_on_unwind(fd);
  base::Result<T> out = std::forward<Read>(read)(fd);
  close_on_unwind.Armed = false;
  if (const auto err = closeFile(fd, path); err && close_error) close_error(*err);
  return out;
}

}  // namespace sheet

#endif  // TALLYFOX_SHEET_FILE_H_
