// Writing a whole buffer to a file descriptor.
#ifndef TALLYFOX_BASE_WRITE_ALL_H_
#define TALLYFOX_BASE_WRITE_ALL_H_

#include <cstddef>

namespace base {

// Writes all of [data, data + size) to `fd`, resuming after partial writes
// and after interruptions (EINTR). Returns 0 when every byte is written, else
// the errno of the write that failed (EIO for a write that took no byte).
[[nodiscard]] int WriteAll(int fd, const char* data, std::size_t size);

}  // namespace base

#endif  // TALLYFOX_BASE_WRITE_ALL_H_
