#include <algorithm>
#include <cstddef>
#include <string>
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

}  // namespace
