/*
 * Wraps open, read, pread and close so that a failure comes back as an error naming the operation
 * and path, while a signal's interruption is never reported as one.
 */
#include "sheet/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "text/case.h"

namespace sheet {
namespace {

// Linux transfers at most this much in one read.
constexpr std::size_t kMaxReadChunk = 0x7ffff000;

// `err` is a copy of errno taken before the string building here can change it.
base::Error systemError(const char* op, const std::string& path, int err) {
  return base::Error{std::string(op) + " " + path + ": " + text::SystemReason(err)};
}

}  // namespace

base::Result<int> openFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {-1, systemError("open", path, errno)};
  return {fd, {}};
}

// A count below `room` is no sign of the end, only 0 is; a `room` of 0 also gives 0.
base::Result<std::size_t> readSome(int fd, const std::string& path, char* dst, std::size_t room) {
  if (room > kMaxReadChunk) room = kMaxReadChunk;
  for (;;) {
    const ssize_t n = ::read(fd, dst, room);
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, systemError("read", path, errno)};
  }
}

// With no shared offset to move, several threads can read one descriptor at once.
base::Result<std::size_t> readSomeAt(int fd, const std::string& path, char* dst, std::size_t room, off_t offset) {
  if (room > kMaxReadChunk) room = kMaxReadChunk;
  for (;;) {
    const ssize_t n = ::pread(fd, dst, room, offset);
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, systemError("read", path, errno)};
  }
}

base::MaybeError closeFile(int fd, const std::string& path) {
  // Retrying close after EINTR may close a descriptor another thread just
  // got; Linux has released the descriptor anyway.
  if (::close(fd) != 0 && errno != EINTR) return systemError("close", path, errno);
  // An interrupted close ends here too, as a success.
  return {};
}

}  // namespace sheet
