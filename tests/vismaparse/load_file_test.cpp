#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "types/types.h"
#include "vismaparse/load.h"
#include "vismaparse/vismaparse.h"

namespace {

// Diagnostics that count the blocks that could not be read.
vismaparse::LoadDiagnostics countBlockErrors(int& n) {
  vismaparse::LoadDiagnostics d;
  d.BlockError = [&n](const base::Error&) { ++n; };
  return d;
}

// An export of `rows` transaction lines of account 2820, some 60 bytes
// each.
std::string exportOf(int rows) {
  std::ostringstream text;
  text << "Konto;Ver;Datum;Text;;;;;;;;\n2820 Utl\xC3\xA4gg;;;;;;;;;;;\n;;;;;;;;;;;\n";
  for (int i = 1; i <= rows; ++i) text << ";A" << i << ";2026-01-05;Receipt;;;;;Ekonomi;;1,00;\n";
  text << ";;;;;;;;;;;\nSumma;;;;;;;;;;;\n";
  return text.str();
}

// A file under /tmp with `bytes`, its times set well in the past so that a
// change made later shows in its modification time; removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& bytes) {
    char name[] = "/tmp/vismaparse-file-XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    const struct timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    EXPECT_EQ(::futimens(fd, past), 0);
    ::close(fd);
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

  // Opens the file for writing and hands the descriptor to f.
  void Write(const std::function<void(int)>& f) const {
    const int fd = ::open(path_.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    f(fd);
    ::close(fd);
  }

 private:
  std::string path_;
};

// Reads of `path` through `fd` in windows of `window` bytes; `change`
// runs before the check of window `at` (0: before the first), once.
base::Result<types::Organization> loadChanging(const TempFile& file, std::size_t window, int at,
                                               const std::function<void(int)>& change, int& block_errors,
                                               int& checks_after) {
  const int fd = ::open(file.path().c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  vismaparse::LoadOptions options;
  options.OnlyAccount = 1000;
  options.Window = window;
  int checks = 0;
  auto got = vismaparse::loadFile(fd, file.path(), {}, options, countBlockErrors(block_errors), [&] {
    if (checks == at) file.Write(change);
    if (checks > at) ++checks_after;
    ++checks;
  });
  ::close(fd);
  return got;
}

// An export of many small accounts: its blocks come in many windows.
std::string manyAccounts() {
  std::ostringstream text;
  text << "Konto;Ver;Datum;Text;;;;;;;;\n";
  for (int i = 1000; text.tellp() < (std::streamoff{1} << 20); ++i) {
    text << i << " Konto " << i << ";;;;;;;;;;;\n;;;;;;;;;;;\n";
    for (int r = 1; r <= 3; ++r) text << ";A" << r << ";2026-01-05;Receipt;;;;;Ekonomi;;1,00;\n";
    text << ";;;;;;;;;;;\n";
  }
  text << "Summa;;;;;;;;;;;\n";
  return text.str();
}

// A file changed while it is read (truncated, grown, rewritten in place,
// a hole punched so that its bytes read as zeros at the same size) fails
// the load with the read error alone: no block diagnostic about what the
// writer left, and the read stops at the next window.
TEST(LoadFile, FileChangedWhileRead) {
  const std::string bytes = manyAccounts();
  const auto size = static_cast<off_t>(bytes.size());
  const struct {
    const char* Name;
    std::function<void(int)> Change;
  } changes[] = {
      {"truncated to nothing", [](int w) { ASSERT_EQ(::ftruncate(w, 0), 0); }},
      {"truncated mid-line", [&](int w) { ASSERT_EQ(::ftruncate(w, size / 2 + 7), 0); }},
      {"grown", [&](int w) { ASSERT_EQ(::pwrite(w, "x;\n", 3, size), 3); }},
      {"rewritten in place", [](int w) { ASSERT_EQ(::pwrite(w, ";;;;;;;;;;;\n", 12, 120), 12); }},
      {"hole punched",
       [&](int w) { ASSERT_EQ(::fallocate(w, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, size), 0); }},
      {"lines without separators written over",
       [&](int w) {
         const std::string lfs(bytes.size() - 100, '\n');
         ASSERT_EQ(::pwrite(w, lfs.data(), lfs.size(), 100), static_cast<ssize_t>(lfs.size()));
       }},
  };
  for (const int at : {0, 1, 5}) {
    for (const auto& c : changes) {
      SCOPED_TRACE(std::string(c.Name) + " before window " + std::to_string(at));
      TempFile file(bytes);
      int block_errors = 0;
      int checks_after = 0;
      const auto got = loadChanging(file, 64 << 10, at, c.Change, block_errors, checks_after);
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.Error->Message, "read " + file.path() + ": file changed while it was being read");
      EXPECT_TRUE(got.Value.Accounts.empty());
      EXPECT_EQ(block_errors, 0);
      EXPECT_EQ(checks_after, 0);
    }
  }
}

// Read in small windows on one thread, and in large ones whose bytes
// several threads copy at once, in pieces: the load of the bytes.
TEST(LoadFile, UnchangedFileReadsLikeItsBytes) {
  const std::string bytes = exportOf(200000) + manyAccounts();
  TempFile file(bytes);
  const auto want = vismaparse::loadBuffer(bytes, {}, {});
  ASSERT_TRUE(want.ok());
  const struct {
    std::size_t Window;
    unsigned Threads;
  } cases[] = {{4096, 1}, {std::size_t{5} << 20, 4}, {std::size_t{64} << 20, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("window=" + std::to_string(c.Window) + " threads=" + std::to_string(c.Threads));
    vismaparse::LoadOptions options;
    options.Window = c.Window;
    options.Threads = c.Threads;
    options.MinSliceLines = 4096;  // as the program builds rows: no threads for a small block
    int windows = 0;
    const int fd = ::open(file.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto got = vismaparse::loadFile(fd, file.path(), {}, options, {}, [&] { ++windows; });
    ::close(fd);
    EXPECT_GT(windows, 1);
    ASSERT_TRUE(got.ok()) << got.Error->Message;
    EXPECT_EQ(got.Value, want.Value);
  }
}

// Standard input is read as it comes: the first windows are read before
// the writer has written the rest, and a pipe's bytes load as a file's.
TEST(LoadFile, APipeIsReadAsItComes) {
  const std::string bytes = manyAccounts();
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::size_t written = 0;
  auto write_some = [&](std::size_t n) {
    n = std::min(n, bytes.size() - written);
    while (n > 0) {
      const ssize_t w = ::write(fds[1], bytes.data() + written, n);
      ASSERT_GT(w, 0);
      written += static_cast<std::size_t>(w);
      n -= static_cast<std::size_t>(w);
    }
    if (written == bytes.size() && fds[1] >= 0) {
      ::close(fds[1]);
      fds[1] = -1;
    }
  };
  write_some(16 << 10);
  vismaparse::LoadOptions options;
  options.Window = 8 << 10;
  std::vector<std::size_t> written_at;  // bytes written when each window was looked at
  const auto got = vismaparse::loadFile(fds[0], "-", {}, options, {}, [&] {
    written_at.push_back(written);
    write_some(8 << 10);
  });
  ::close(fds[0]);
  if (fds[1] >= 0) ::close(fds[1]);
  ASSERT_TRUE(got.ok()) << got.Error->Message;
  EXPECT_EQ(got.Value, vismaparse::loadBuffer(bytes, {}, {}).Value);
  ASSERT_GT(written_at.size(), 2u);
  EXPECT_LT(written_at.front(), bytes.size());
}

// The accounts hold copies of what they read: a file truncated or
// rewritten once the load has returned changes nothing in them.
TEST(LoadFile, AChangeAfterTheLoadDoesNotReachTheAccounts) {
  const std::function<void(int)> changes[] = {
      [](int w) { ASSERT_EQ(::ftruncate(w, 0), 0); },
      [](int w) {
        const std::string other(exportOf(2000).size(), 'x');
        ASSERT_EQ(::pwrite(w, other.data(), other.size(), 0), static_cast<ssize_t>(other.size()));
      },
  };
  for (const auto& change : changes) {
    TempFile file(exportOf(2000));
    const int fd = ::open(file.path().c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    auto got = vismaparse::loadFile(fd, file.path(), {}, {}, {});
    ::close(fd);
    ASSERT_TRUE(got.ok()) << got.Error->Message;
    const types::Organization org = std::move(got.Value);
    file.Write(change);
    ASSERT_EQ(org.Accounts.size(), 1u);
    const types::LedgerAccount& acc = org.Accounts[0];
    ASSERT_EQ(acc.Rows.size(), 2000u);
    for (const types::LedgerAccountRow& row : acc.Rows) {
      ASSERT_EQ(row.Description(), "Receipt");
      ASSERT_EQ(*acc.Unit(row), "Ekonomi");
    }
    EXPECT_EQ(acc.Name, "Utl\xC3\xA4gg");
  }
}

}  // namespace
