#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sheet/reader.h"

namespace {

// Windows grow from a small first one up to the setting and no further,
// whatever the setting: one between two doublings of the first is kept
// to, and every line comes once, in order.
TEST(ReadWindows, GrowUpToTheWindowSettingAndNoFurther) {
  std::string text;
  std::size_t lines = 0;
  while (text.size() < (std::size_t{1} << 20)) {
    text += "line " + std::to_string(lines++) + ";cell\n";
  }
  for (const std::size_t setting : {std::size_t{100} << 10, std::size_t{200} << 10, std::size_t{64} << 10}) {
    SCOPED_TRACE(setting);
    sheet::ReadSource source;
    source.Head = text;
    sheet::ReadSettings settings;
    settings.Window = setting;
    std::vector<std::size_t> sizes;
    std::size_t seen = 0;
    const sheet::ReadEnd end = sheet::readWindows(source, settings, [&](sheet::Window& w) {
      sizes.push_back(w.Lines.Bytes.size());
      seen += w.Lines.Lines.size();
      return true;
    });
    ASSERT_FALSE(end.Error);
    ASSERT_FALSE(end.Wrong);
    EXPECT_EQ(seen, lines);
    ASSERT_GE(sizes.size(), 2u);
    for (const std::size_t size : sizes) EXPECT_LE(size, setting);
    EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), setting);
  }
}

// A text that comes through a pipe is read through a pipe grown to a
// megabyte, where the system allows it, and every line still comes once.
TEST(ReadWindows, GrowTheirPipe) {
  int probe[2];
  ASSERT_EQ(::pipe(probe), 0);
  const bool allowed = ::fcntl(probe[0], F_SETPIPE_SZ, 1 << 20) >= (1 << 20);
  ::close(probe[0]);
  ::close(probe[1]);
  if (!allowed) GTEST_SKIP() << "this system does not grow a pipe to a megabyte";

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_LT(::fcntl(fds[0], F_GETPIPE_SZ), 1 << 20);
  std::string text;
  std::size_t lines = 0;
  while (text.size() < (std::size_t{4} << 20)) text += "line " + std::to_string(lines++) + ";cell\n";
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + at, text.size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  sheet::ReadSource source;
  source.Fd = fds[0];
  source.Path = "-";
  int size_seen = 0;
  std::size_t seen = 0;
  const sheet::ReadEnd end = sheet::readWindows(source, sheet::ReadSettings{}, [&](sheet::Window& w) {
    size_seen = ::fcntl(fds[0], F_GETPIPE_SZ);
    seen += w.Lines.Lines.size();
    return true;
  });
  writer.join();
  ::close(fds[0]);
  ASSERT_FALSE(end.Error);
  ASSERT_FALSE(end.Wrong);
  EXPECT_EQ(seen, lines);
  EXPECT_GE(size_seen, 1 << 20);
}

}  // namespace
