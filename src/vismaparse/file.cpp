#include "vismaparse/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "text/case.h"

namespace vismaparse {
namespace {

// Linux transfers at most this much in one read.
constexpr std::size_t kMaxReadChunk = 0x7ffff000;
// Start size for files that do not tell their size.
constexpr std::size_t kUnknownSizeStart = std::size_t{64} * 1024;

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

base::Result<Buffer> readAll(int fd, const std::string& path, std::string_view head) {
  Buffer buf;
  // A regular file's size lets the whole read land in one buffer of the
  // right size, in as many reads as the kernel's transfer limit needs, plus
  // one that sees the end. One extra byte of room lets that last read tell
  // "end of file" from "the file grew" without a second buffer.
  std::size_t want = kUnknownSizeStart;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<unsigned long long>(st.st_size);
    if (size < std::numeric_limits<std::size_t>::max()) want = static_cast<std::size_t>(size) + 1;
  }
  if (__builtin_add_overflow(want, head.size(), &want)) throw std::bad_alloc();
  // No room for the file is running out of memory, which ends the run as
  // any other allocation failure does.
  if (!buf.Reserve(want)) throw std::bad_alloc();

  if (!head.empty()) std::memcpy(buf.data(), head.data(), head.size());
  std::size_t used = head.size();
  for (;;) {
    if (used == buf.capacity()) {
      std::size_t grown;
      if (__builtin_mul_overflow(buf.capacity(), std::size_t{2}, &grown) || !buf.Reserve(grown)) {
        throw std::bad_alloc();
      }
    }
    std::size_t room = buf.capacity() - used;
    if (room > kMaxReadChunk) room = kMaxReadChunk;
    const ssize_t n = ::read(fd, buf.data() + used, room);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Buffer(), systemError("read", path, errno)};
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  buf.Resize(used);
  return {std::move(buf), {}};
}

base::Result<std::size_t> readSome(int fd, const std::string& path, char* dst, std::size_t room) {
  if (room > kMaxReadChunk) room = kMaxReadChunk;
  for (;;) {
    const ssize_t n = ::read(fd, dst, room);
    if (n >= 0) return {static_cast<std::size_t>(n), {}};
    if (errno != EINTR) return {0, systemError("read", path, errno)};
  }
}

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
  return {};
}

}  // namespace vismaparse
