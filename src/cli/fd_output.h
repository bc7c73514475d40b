// An output stream buffer on a file descriptor.
#ifndef TALLYFOX_CLI_FD_OUTPUT_H_
#define TALLYFOX_CLI_FD_OUTPUT_H_

#include <cstddef>
#include <streambuf>
#include <vector>

namespace cli {

// Collects output in a buffer of its own and writes it to `fd` only when the
// buffer is full, on flush, and when destroyed, so that a long report costs
// a write per buffer rather than per line. The first write that fails ends
// the writing: its errno is kept, the stream is told (it goes bad), and
// whatever comes later is dropped without another write. The descriptor
// stays open; the caller owns it.
class FdOutput final : public std::streambuf {
 public:
  FdOutput(int fd, std::size_t capacity);
  FdOutput(const FdOutput&) = delete;
  FdOutput& operator=(const FdOutput&) = delete;
  ~FdOutput() override;

  // The errno of the write that failed; 0 while none has.
  int Failure() const { return failure_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes the buffered bytes; false when this or an earlier write failed.
  [[nodiscard]] bool drain();
  // Writes all of [data, data + size) unless a write has failed; false when
  // one fails now or did before.
  [[nodiscard]] bool writeAll(const char* data, std::size_t size);

  int fd_;
  int failure_ = 0;
  std::vector<char> buffer_;
};

}  // namespace cli

#endif  // TALLYFOX_CLI_FD_OUTPUT_H_
