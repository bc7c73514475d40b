// An output stream buffer on a file descriptor.
#ifndef TALLYFOX_CLI_FD_OUTPUT_H_
#define TALLYFOX_CLI_FD_OUTPUT_H_

#include <cstddef>
#include <streambuf>
#include <vector>

namespace cli {

// Collects output in a buffer of its own and writes it to `fd` only when the
// buffer is full, on flush, and when destroyed, so that a long report costs
// a write per buffer rather than per line. Failed writes are dropped. The
// descriptor stays open; the caller owns it.
class FdOutput final : public std::streambuf {
 public:
  FdOutput(int fd, std::size_t capacity);
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  ~FdOutput() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes the buffered bytes; false when a write failed.
  bool drain();

  int fd_;
  std::vector<char> buffer_;
};

}  // namespace cli

#endif  // TALLYFOX_CLI_FD_OUTPUT_H_
