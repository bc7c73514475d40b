#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "models/reference_scan.h"
#include "sheet/scan.h"

// The answers in words, for the messages of a failed comparison.
namespace models {

std::ostream& operator<<(std::ostream& os, const ScanSpans& spans) {
  for (const auto& [a, b] : spans) os << " (" << a << "," << b << ")";
  return os;
}

std::ostream& operator<<(std::ostream& os, const ScanAnswers& a) {
  os << "to LF or quote " << a.LineEndOrQuote.first << " after " << a.LineEndOrQuote.second << " ';'; quote or LF "
     << a.QuoteOrLineEnd << "; ';' or LF " << a.SeparatorOrLineEnd << "; line ends";
  for (const ScanSpans& ends : a.LineEnds) os << " [" << ends << " ]";
  return os << "; cells" << a.Cells << " to " << a.CellsEnd;
}

}  // namespace models

namespace sheet {
namespace {

using namespace std::string_view_literals;
using models::ScanAnswers;

// The texts of the edge cases: every length from 0 to 130 (under one
// block, one, two and more), on a background without stops and one with a
// separator every other byte, alone and with one byte of each kind the
// scans tell apart (or must not confuse: high bytes, NUL) at the first
// byte, the last of the first block, the first of the second and the last;
// and per length, a few texts dense with every kind.
std::vector<std::string> edgeTexts() {
  const char kinds[] = {'\n', '\r', ';', '"', '\x80', '\xff', '\0'};
  const std::string_view dense_alphabet("x;;\n\"\r\x80\xff\0a", 10);
  std::vector<std::string> texts;
  for (std::size_t len = 0; len <= 130; ++len) {
    for (const std::string_view unit : {"x"sv, "x;"sv}) {
      std::string background;
      while (background.size() < len) background += unit;
      background.resize(len);
      texts.push_back(background);
      for (const char kind : kinds) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{63}, std::size_t{64}, len - 1}) {
          if (at >= len) continue;
          std::string t = background;
          t[at] = kind;
          texts.push_back(t);
        }
      }
    }
    std::mt19937 rng(static_cast<unsigned>(len));
    for (int k = 0; k < 3; ++k) {
      std::string t(len, ' ');
      for (char& c : t) c = dense_alphabet[rng() % dense_alphabet.size()];
      texts.push_back(t);
    }
  }
  return texts;
}

std::string printable(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      out += c;
    } else {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

// Every path against the model, and every vector path against the portable
// one, on each edge case twice: in a buffer of exactly its bytes (a read
// past the range is an overflow for the sanitizers) and framed by line
// ends, quotes and separators on both sides (a read outside the range
// changes the answers).
TEST(Scans, EveryPathAnswersAsTheModelAroundBlockEdges) {
  const std::vector<scan::Path> paths = scan::availablePaths();
  ASSERT_FALSE(paths.empty());
  ASSERT_EQ(paths.front(), scan::Path::kPortable);
  const scan::Kernels& portable = scan::portableKernels();
  const std::string frame = [] {
    std::string f;
    while (f.size() < std::size_t{128}) f += "\n\";\r";  // two blocks
    return f;
  }();
  for (const std::string& text : edgeTexts()) {
    SCOPED_TRACE(testing::Message() << "length " << text.size() << " \"" << printable(text) << "\"");
    const ScanAnswers want = models::ScanModel(text, 0, text.size());

    const std::unique_ptr<char[]> exact(new char[text.size()]);
    std::memcpy(exact.get(), text.data(), text.size());
    const std::string framed = frame + text + frame;
    const ScanAnswers port = models::ScanWith(portable, exact.get(), 0, text.size());
    EXPECT_EQ(port, want);
    for (const scan::Path path : paths) {
      const scan::Kernels& k = *scan::kernelsOf(path);
      SCOPED_TRACE(k.Name);
      if (path != scan::Path::kPortable) {
        EXPECT_EQ(models::ScanWith(k, exact.get(), 0, text.size()), port);
      }
      EXPECT_EQ(models::ScanWith(k, framed.data(), frame.size(), frame.size() + text.size()), port);
    }
  }
}

// The vector paths a build holds follow its processor: a test run on arm64
// or x86-64 covers their vector code, not the portable scans alone.
TEST(Scans, PathsOfThisBuild) {
  const std::vector<scan::Path> paths = scan::availablePaths();
  auto holds = [&paths](scan::Path p) { return std::find(paths.begin(), paths.end(), p) != paths.end(); };
  EXPECT_TRUE(holds(scan::Path::kPortable));
#if defined(TALLYFOX_NO_SIMD)
  EXPECT_EQ(paths.size(), 1U);
#else
#if defined(__aarch64__)
  EXPECT_TRUE(holds(scan::Path::kNeon));
  EXPECT_STREQ(scan::kernelsOf(scan::Path::kNeon)->Name, "neon");
#endif
#if defined(__x86_64__)
  EXPECT_TRUE(holds(scan::Path::kSse2));
  EXPECT_FALSE(holds(scan::Path::kNeon));
#endif
#endif
  // Every path held can be put in use, one not held cannot.
  for (const scan::Path p :
       {scan::Path::kPortable, scan::Path::kSse2, scan::Path::kAvx2, scan::Path::kAvx512, scan::Path::kNeon}) {
    EXPECT_EQ(scan::usePath(p), holds(p));
  }
  ASSERT_TRUE(scan::usePath(paths.back()));
}

}  // namespace
}  // namespace sheet
