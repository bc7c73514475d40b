#include "cli/fd_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ostream>
#include <sstream>
#include <string>

#include "cli/execute.h"

namespace cli {
namespace {

// A pipe whose read end is drained after the writer is done.
struct Pipe {
  int ReadEnd = -1;
  int WriteEnd = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) == 0) {
      ReadEnd = fds[0];
      WriteEnd = fds[1];
    }
  }
  ~Pipe() {
    if (ReadEnd >= 0) ::close(ReadEnd);
    if (WriteEnd >= 0) ::close(WriteEnd);
  }
  void CloseRead() {
    ::close(ReadEnd);
    ReadEnd = -1;
  }
  // Everything written so far; the write end is closed first.
  std::string Drain() {
    ::close(WriteEnd);
    WriteEnd = -1;
    std::string got;
    char chunk[4096];
    for (ssize_t n; (n = ::read(ReadEnd, chunk, sizeof chunk)) > 0;) {
      got.append(chunk, static_cast<std::size_t>(n));
    }
    return got;
  }
};

// Pieces smaller than, as large as and larger than the buffer, and single
// characters, arrive whole and in order.
TEST(FdOutput, WritesEverythingInOrderAroundTheBuffer) {
  const std::string big(10, 'B');
  Pipe p;
  ASSERT_GE(p.WriteEnd, 0);
  {
    FdOutput buffer(p.WriteEnd, 4);
    std::ostream out(&buffer);
    out << "ab"
        << "cdef" << 'g' << big << "h" << std::string(4, 'i');
    out.flush();
    out << "tail";  // written when the buffer goes
    EXPECT_TRUE(out.good());
    EXPECT_EQ(buffer.Failure(), 0);
  }
  EXPECT_EQ(p.Drain(), "abcdefg" + big + "hiiiitail");
}

// After the first failed write nothing is written again: the descriptor is
// pointed at a working pipe once the write has failed, and that pipe gets
// nothing, neither what was pending nor what came later.
TEST(FdOutput, StopsWritingAfterTheFirstFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  Pipe p;
  {
    FdOutput buffer(full, 4);
    std::ostream out(&buffer);
    out << "abcdef";
    EXPECT_EQ(buffer.Failure(), ENOSPC);
    EXPECT_TRUE(out.bad());
    ASSERT_EQ(::dup2(p.WriteEnd, full), full);
    EXPECT_EQ(buffer.sputn("xy", 2), 0);
    EXPECT_EQ(buffer.sputc('z'), std::char_traits<char>::eof());
    EXPECT_EQ(buffer.pubsync(), -1);
    EXPECT_EQ(buffer.Failure(), ENOSPC);
  }
  ::close(full);
  EXPECT_EQ(p.Drain(), "");
}

struct FinishCase {
  const char* Sink;
  const char* WantError;  // the error returned and reported, or null
};

// What FinishOutput makes of each way a write can end.
TEST(FinishOutput, ReportsEveryFailureButAClosedPipe) {
  std::signal(SIGPIPE, SIG_IGN);
  const FinishCase cases[] = {
      {"pipe", nullptr},
      {"closed pipe", nullptr},
      {"/dev/full", "write standard output: no space left on device"},
      {"read-only", "write standard output: bad file descriptor"},
  };
  for (const FinishCase& c : cases) {
    Pipe p;
    int fd = p.WriteEnd;
    const std::string sink = c.Sink;
    if (sink == "closed pipe") p.CloseRead();
    if (sink == "/dev/full") fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (sink == "read-only") fd = p.ReadEnd;
    ASSERT_GE(fd, 0) << sink;

    FdOutput buffer(fd, 64);
    std::ostream out(&buffer);
    std::ostringstream err;
    out << "report\n";
    const base::MaybeError e = FinishOutput(buffer, err);
    if (sink == "/dev/full") ::close(fd);
    if (c.WantError == nullptr) {
      EXPECT_FALSE(e) << sink;
      EXPECT_EQ(err.str(), "") << sink;
    } else {
      ASSERT_TRUE(e) << sink;
      EXPECT_EQ(e->Message, c.WantError);
      EXPECT_EQ(err.str(), "Error: " + std::string(c.WantError) + "\n");
    }
    if (sink == "pipe") {
      EXPECT_EQ(p.Drain(), "report\n");
    }
  }
}

}  // namespace
}  // namespace cli
