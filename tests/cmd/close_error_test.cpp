// The line that the load prints when the export cannot be closed, against
// the report that follows it on standard output.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "cli/fd_output.h"
#include "cmd/report.h"

namespace {

// The file whose descriptors fail to close; none while st_ino is 0.
struct stat failing {};

bool isFailing(int fd) {
  struct stat st {};
  return failing.st_ino != 0 && ::fstat(fd, &st) == 0 && st.st_dev == failing.st_dev && st.st_ino == failing.st_ino;
}

}  // namespace

// Takes the place of the C library's close for this test program: a
// descriptor of the failing file is released and reported as an I/O error,
// as a network file system may report a write-back that failed.
extern "C" int close(int fd) {
  const bool fail = isFailing(fd);
  const long r = ::syscall(SYS_close, fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(r);
}

namespace {

TEST(RunOutlayReport, CloseErrorLineComesBeforeTheReport) {
  char export_name[] = "/tmp/tallyfox-close-test-XXXXXX";
  const int export_fd = ::mkstemp(export_name);
  ASSERT_GE(export_fd, 0);
  const std::string path = export_name;
  {
    std::ofstream f(path);
    f << "Konto;;;;;;;;;;;\n"
         "2820 Utlagg;;;;;;;;;;;\n"
         ";;;Ingaende balans;;;;;;;;\n"
         ";A1;2026-01-01;Taxi;;;;;sales;;;1,50\n"
         ";;;Summa;;;;;;;;\n";
  }
  ASSERT_EQ(::fstat(export_fd, &failing), 0);
  ::syscall(SYS_close, export_fd);

  // Standard output goes to a file; the report reaches it through a buffer
  // of its own, as the program's entry point arranges.
  char out_name[] = "/tmp/tallyfox-close-out-XXXXXX";
  const int out_fd = ::mkstemp(out_name);
  ASSERT_GE(out_fd, 0);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ::dup2(out_fd, STDOUT_FILENO);
  // stdio must not see a terminal's line buffering here: a pipe or a file
  // holds the close-error line until it is flushed.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  base::MaybeError error;
  {
    cli::FdOutput buffer(STDOUT_FILENO, 1 << 16);
    std::ostream out(&buffer);
    error = cmd::RunOutlayReport(path, {}, 2820, out);
    out.flush();
  }
  std::fflush(stdout);
  ::dup2(saved, STDOUT_FILENO);
  ::syscall(SYS_close, saved);
  failing = {};

  std::string got(4096, '\0');
  const ssize_t n = ::pread(out_fd, got.data(), got.size(), 0);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  ::close(out_fd);
  ::unlink(out_name);
  ::unlink(export_name);

  EXPECT_FALSE(error);
  EXPECT_EQ(got, "close " + path + ": input/output error\n" +
                     "----- Faulty verifications in sales -----\n"
                     "A1 - Taxi\n"
                     "debet left: 0.00\n"
                     "kredit left: 1.50\n"
                     "\n"
                     "\n");
}

}  // namespace
