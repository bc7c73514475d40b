#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "models/reference_dialect.h"
#include "sheet/dialect.h"
#include "sheet/scan.h"

namespace sheet {
namespace {

using namespace std::string_view_literals;
using Table = std::vector<std::vector<std::string>>;

struct Read {
  Table Lines;
  std::string Error;  // empty on success
};

Read readText(std::string_view text) {
  auto sheet = readSheet(bufferOf(text));
  if (!sheet.ok()) return {{}, sheet.Error->Message};
  Read out;
  const Lines lines(sheet.Value);
  std::vector<std::string_view> cells;
  std::string scratch, scratch2;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    lines.cells(i, cells, scratch);
    EXPECT_EQ(cells.size(), lines.columns());
    // The flag the read notes agrees with the cell read on demand.
    if (!cells.empty()) {
      EXPECT_EQ(lines.firstCellHasText(i), !cells[0].empty()) << "line " << i;
    }
    std::vector<std::string> row(cells.begin(), cells.end());
    for (std::size_t c = 0; c < cells.size(); ++c) EXPECT_EQ(lines.cell(i, c, scratch2), cells[c]);
    out.Lines.push_back(std::move(row));
  }
  return out;
}

// Every test of the read runs once per scan path that this build holds and
// this processor runs, named after the path.
class ReadSheet : public testing::TestWithParam<scan::Path> {
 protected:
  void SetUp() override { ASSERT_TRUE(scan::usePath(GetParam())); }
  void TearDown() override { scan::usePath(scan::availablePaths().back()); }
};

std::string pathName(const testing::TestParamInfo<scan::Path>& info) {
  switch (info.param) {
    case scan::Path::kPortable:
      return "portable";
    case scan::Path::kSse2:
      return "sse2";
    case scan::Path::kAvx2:
      return "avx2";
    case scan::Path::kAvx512:
      return "avx512";
    case scan::Path::kNeon:
      return "neon";
  }
  return "unknown";
}

INSTANTIATE_TEST_SUITE_P(Paths, ReadSheet, testing::ValuesIn(scan::availablePaths()), pathName);

struct Case {
  const char* Name;
  std::string In;
  Table Want;
};

TEST_P(ReadSheet, LinesAndCells) {
  const Case cases[] = {
      {"empty file", "", {}},
      {"only empty lines", "\n\r\n\n", {}},
      {"LF", "a;b\nc;d\n", {{"a", "b"}, {"c", "d"}}},
      {"last line without LF", "a;b\nc;d", {{"a", "b"}, {"c", "d"}}},
      {"CR LF", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
      {"CR at the very end", "a;b\r\nc;d\r", {{"a", "b"}, {"c", "d"}}},
      {"CR elsewhere is text", "a\rb;c\r\r\n", {{"a\rb", "c\r"}}},
      {"empty lines skipped", "\n\na;b\n\n\r\nc;d\n\n", {{"a", "b"}, {"c", "d"}}},
      {"separators only", ";;\nx;y;z\n", {{"", "", ""}, {"x", "y", "z"}}},
      {"spaces belong to cells", " a ; b \n", {{" a ", " b "}}},
      {"single cell lines", "a\n \nb\n", {{"a"}, {" "}, {"b"}}},
      {"BOM kept", "\xEF\xBB\xBFKonto;x\n", {{"\xEF\xBB\xBFKonto", "x"}}},
      {"quoted separator", "\"a;b\";c\n", {{"a;b", "c"}}},
      {"doubled quotes", "\"say \"\"hi\"\"\";x\n", {{"say \"hi\"", "x"}}},
      {"only a doubled quote", "\"\"\"\";x\n", {{"\"", "x"}}},
      {"empty quoted cells", "\"\";\"\"\n", {{"", ""}}},
      {"quote inside a plain cell", "a\"b;c\"\n", {{"a\"b", "c\""}}},
      {"lone quote in quoted cell", "\"a\"b;c\";d\n", {{"a\"b;c", "d"}}},
      {"quote then space keeps scanning", "\"a\" ;b\n", {{"a\" ;b\n"}}},
      {"quoted cell closed at end of file", "x;\"y\"", {{"x", "y"}}},
      {"quote opening at end of file", "x;\"", {{"x", ""}}},
      {"quoted cell closed before CR LF", "\"a\"\r\n\"b\"\r\n", {{"a"}, {"b"}}},
      {"separator ends the file", "\"a\";", {{"a", ""}}},
      {"quoted cell over lines", "a;\"x\r\ny\nz\"\nb;c\n", {{"a", "x\ny\nz"}, {"b", "c"}}},
      {"never closed", "\"a;b\nc;d\n", {{"a;b\nc;d\n"}}},
      {"CR inside quotes is text", "\"a\rb\";c\n", {{"a\rb", "c"}}},
      {"quoted account cell", "\"2820 Utl\xC3\xA4gg\";x\n", {{"2820 Utl\xC3\xA4gg", "x"}}},
      {"long plain line",
       "0123456789abcdef0123;456789\"abcdef;0123456789abcdef0123456789;;\n"
       "x;y;z;\"v;v\";\"\"\n",
       {{"0123456789abcdef0123", "456789\"abcdef", "0123456789abcdef0123456789", "", ""}, {"x", "y", "z", "v;v", ""}}},
  };
  for (const Case& c : cases) {
    const Read got = readText(c.In);
    EXPECT_EQ(got.Error, "") << c.Name;
    EXPECT_EQ(got.Lines, c.Want) << c.Name;
  }
}

TEST_P(ReadSheet, CellCountErrorNamesThePhysicalLine) {
  const struct {
    const char* Name;
    std::string In;
    std::string Want;
  } cases[] = {
      {"one cell more", "a;b\na;b;c\n", "record on line 2: wrong number of fields"},
      {"one cell less", "a;b\nc;d\ne\n", "record on line 3: wrong number of fields"},
      {"line of spaces", "a;b\n   \n", "record on line 2: wrong number of fields"},
      {"title line fixes the count", "Huvudbok\nKonto;Ver\n", "record on line 2: wrong number of fields"},
      {"empty lines counted", "a;b\n\n\r\n\nc\n", "record on line 5: wrong number of fields"},
      {"quoted lines counted", "a;\"x\r\ny\ny\"\nb;c\nd\n", "record on line 5: wrong number of fields"},
      {"quoted line itself wrong", "a;b\n\"x\ny\"\n", "record on line 2: wrong number of fields"},
      {"last line without LF", "a;b\na;b\nc", "record on line 3: wrong number of fields"},
      {"quote in a plain cell is no quote", "a;b\nx\";y;z\"\n", "record on line 2: wrong number of fields"},
  };
  for (const auto& c : cases) {
    const Read got = readText(c.In);
    EXPECT_EQ(got.Error, c.Want) << c.Name;
    EXPECT_TRUE(got.Lines.empty()) << c.Name;
  }
}

// The byte-at-a-time reading of the dialect that the block scanner is held
// to, in the form readText gives.
Read referenceRead(std::string_view s) {
  models::ReferenceSheet ref = models::ReferenceRead(s);
  return {std::move(ref.Lines), std::move(ref.Error)};
}

// Random texts over `alphabet` of up to `longest` bytes, read both ways.
void compareRandomTexts(std::string_view alphabet, int longest, int rounds, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, longest);
  for (int round = 0; round < rounds; ++round) {
    std::string s;
    // Lines of equal shape make most inputs pass the cell count check, so
    // that cells get compared and not only errors.
    const int len = length(rng);
    for (int i = 0; i < len; ++i) s += alphabet[pick(rng)];
    if (round % 2 == 0) {
      const std::string one = s.substr(0, s.find('\n')) + "\n";
      s = one + one + one + s;
    }
    const Read want = referenceRead(s);
    const Read got = readText(s);
    ASSERT_EQ(got.Error, want.Error) << testing::PrintToString(s);
    ASSERT_EQ(got.Lines, want.Lines) << testing::PrintToString(s);
  }
}

TEST_P(ReadSheet, AgreesWithByteAtATimeReading) { compareRandomTexts("ab ;;\"\"\n\r\xC3"sv, 120, 20000, 20261220); }

// Without quotes, texts long enough for the bulk read of plain lines, 64
// bytes a step: line ends and separators at every place in a step, lines
// across steps, empty lines, CR LF, and a quote now and then that hands
// over to the line-by-line read.
TEST_P(ReadSheet, AgreesWithByteAtATimeReadingOfLongPlainTexts) {
  compareRandomTexts("aaab ;;;;\n\n\r"sv, 700, 6000, 20261221);
  compareRandomTexts("aaaaaaaaaaaaaaaaaaab;;\n\r\""sv, 900, 3000, 20261222);
}

// Slices scanned one after the other, each from where the one before
// ended, find the lines, flags, cell count and error of one scan, whatever
// the slice width: lines that run past a slice's end, quoted cells over
// several lines and empty lines at the borders.
TEST_P(ReadSheet, SlicesReadLikeOneScan) {
  std::mt19937 rng(20261223);
  const std::string_view alphabet = "ab;;;\"\n\n\r"sv;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 300);
  for (int round = 0; round < 3000; ++round) {
    std::string s;
    const int len = length(rng);
    for (int i = 0; i < len; ++i) s += alphabet[pick(rng)];
    if (round % 2 == 0) s = "a;b;c\n" + s;
    auto whole = readSheet(bufferOf(s));
    const std::size_t n = !s.empty() && s.back() == '\r' ? s.size() - 1 : s.size();
    for (const std::size_t width : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100}}) {
      LineIndex index;
      ScanPoint at;
      std::size_t columns = 0;
      std::string error;
      while (at.At < n) {
        const SliceScan slice = scanSlice(s.data(), n, at, std::min(n, at.At + width), columns, index);
        if (slice.WrongCount) {
          error = "record on line " + std::to_string(*slice.WrongCount) + ": wrong number of fields";
          break;
        }
        ASSERT_GE(slice.Next.At, std::min(n, at.At + width));
        columns = slice.Columns;
        at = slice.Next;
      }
      const std::string context = testing::PrintToString(s) + " width " + std::to_string(width);
      ASSERT_EQ(error, whole.ok() ? "" : whole.Error->Message) << context;
      if (!whole.ok()) continue;
      ASSERT_EQ(columns, whole.Value.Columns) << context;
      ASSERT_EQ(std::vector<uint32_t>(index.Lines.data(), index.Lines.data() + index.Lines.size()),
                std::vector<uint32_t>(whole.Value.Lines.data(), whole.Value.Lines.data() + whole.Value.Lines.size()))
          << context;
    }
  }
}

// The read on several threads against the one-thread read of the same
// bytes: the same line starts and flags, cell count and segments, or the
// same error with the same line number, for every cut.
void expectSlicedReadLikeOneThread(const std::string& s, unsigned threads, std::size_t min_slice) {
  auto one = readSheet(bufferOf(s));
  auto sliced = readSheet(bufferOf(s), threads, min_slice);
  const std::string context =
      testing::PrintToString(s) + " threads " + std::to_string(threads) + " slice " + std::to_string(min_slice);
  ASSERT_EQ(sliced.ok(), one.ok()) << context;
  if (!one.ok()) {
    ASSERT_EQ(sliced.Error->Message, one.Error->Message) << context;
    return;
  }
  const Sheet& want = one.Value;
  const Sheet& got = sliced.Value;
  ASSERT_EQ(got.Columns, want.Columns) << context;
  ASSERT_EQ(got.TextSize, want.TextSize) << context;
  ASSERT_EQ(got.Segments, want.Segments) << context;
  ASSERT_EQ(std::vector<uint32_t>(got.Lines.data(), got.Lines.data() + got.Lines.size()),
            std::vector<uint32_t>(want.Lines.data(), want.Lines.data() + want.Lines.size()))
      << context;
}

constexpr unsigned kThreadCounts[] = {2, 3, 7};

// Files whose cuts fall everywhere: inside quoted cells that hold line
// breaks (the slice's first LF is no line end), between CR and LF, among
// empty lines, on a last line without LF; and cell-count errors, where the
// first wrong line of the file is reported though a later slice finds its
// own first.
TEST_P(ReadSheet, SlicedReadLikeOneThread) {
  const std::string cases[] = {
      "a;b\nc;d\ne;f\ng;h\n",
      "a;b\r\nc;d\r\ne;f\r\ng;h\r",
      "\n\n\na;b\n\n\n\nc;d\n\n\n\n\ne;f\n\n",
      "a;b\nc;d\ne;f\ng;h",
      "a;\"x\ny\nz\nw\nv\"\nb;c\nd;\"\n\n\n\"\ne;f\n",
      "\"a\r\nb\r\nc\r\nd\r\ne\";x\r\n\"\r\n\r\n\";y\r\n",
      "a;\"never\nclosed;\nat\nall\n",
      "x\";y\n\"q\nr\";s\n\"\"\"\n\";t\n\"a\" ;b\nc\n",
      "a;b\nc;d\ne;f\ng\nh;i;j\nk;l\n",
      "a;b\nc;d\ne;f\ng;h\ni;j\nk;l\nm;n;o\np\n",
      "a;b\n\"x\ny\nz\";w\n\"1\n2\n3\"\n",
      // After the first LF, a quote that opens a cell there pairs the
      // quotes otherwise: read from there, the cell never closes.
      "a;\"x\n\"\"\";b\nc;d\ne;f\ng;h\ni;j\n",
      "\"only\n\n\none\ncell\"\n\"and\n\nanother\"\n",
      "",
      "\n\r\n\n",
  };
  for (const std::string& s : cases) {
    for (const unsigned threads : kThreadCounts) {
      for (std::size_t min_slice = 1; min_slice <= s.size(); ++min_slice) {
        expectSlicedReadLikeOneThread(s, threads, min_slice);
      }
    }
  }
}

// The sliced read at a given cut against the one-thread read.
void expectCutReadLikeOneThread(const std::string& s, unsigned threads, const std::vector<std::size_t>& cuts) {
  auto one = readSheet(bufferOf(s));
  WrongCellCount one_wrong;
  EXPECT_EQ(readSheet(bufferOf(s), 1, 0, &one_wrong).ok(), one.ok());
  WrongCellCount wrong;
  SliceCounts counts;
  auto sliced = readSheetCut(bufferOf(s), threads, cuts, &wrong, &counts);
  const std::string context =
      testing::PrintToString(s) + " threads " + std::to_string(threads) + " cuts " + testing::PrintToString(cuts);
  ASSERT_EQ(sliced.ok(), one.ok()) << context;
  // Every slice is scanned once, on its guess or from its true state; only
  // the slice that holds the cell-count error may be scanned again (not
  // when the line with the error is one that the stitch reads between two
  // slices' lines).
  if (one.ok()) {
    ASSERT_EQ(counts.Again, 0U) << context;
  } else {
    ASSERT_LE(counts.Again, 1U) << context;
  }
  if (!one.ok()) {
    ASSERT_EQ(sliced.Error->Message, one.Error->Message) << context;
    ASSERT_EQ(wrong, one_wrong) << context;
    return;
  }
  ASSERT_EQ(sliced.Value.Columns, one.Value.Columns) << context;
  ASSERT_EQ(sliced.Value.Segments, one.Value.Segments) << context;
  ASSERT_EQ(std::vector<uint32_t>(sliced.Value.Lines.data(), sliced.Value.Lines.data() + sliced.Value.Lines.size()),
            std::vector<uint32_t>(one.Value.Lines.data(), one.Value.Lines.data() + one.Value.Lines.size()))
      << context;
}

// Texts where guessing that a line starts after a slice's first LF goes
// wrong in every way, read at every cut into two slices and even cuts into
// up to seven slices on 1, 2, 3 and 7 threads, and at every pair of cuts:
// the lines, the cell count, and the error with its line and counts are
// those of the one-thread read.
TEST_P(ReadSheet, SlicedReadLikeOneThreadAtEveryCut) {
  const std::string cases[] = {
      // Quoted line breaks at slice edges, the lines inside quotes having
      // the file's cell count, so a wrong guess reads on without a fault.
      "a;b\n\"x;y\nc;d\ne;f\";g\nh;i\n\"j\nk;l\nm\";n\n",
      // Doubled quotes, which a cut may split.
      "a;\"\"\"\"\nb;\"x\"\"\ny\"\"\";c\n\"\"\"\";\"\"\n",
      // A lone quote as text, and quotes inside plain cells.
      "a;\"b\"c\nd;e\"\nf;\"g\" h\ni\";j\n",
      // CR LF that a cut splits, after a closing quote and inside quotes.
      "a;\"b\"\r\nc;\"d\r\ne\"\r\n\"f\"\r;\"g\"\r\n",
      // A quoted cell that never closes.
      "a;b\nc;\"d\ne;f\ng;h\n",
      // The wrong cell count in the first, a middle and the last slice.
      "a;b;c\nd;e\nf;g\nh;i\nj;k\nl;m\n",
      "a;b\nc;d\ne;f\n\"g\nh\";i;j\nk;l\nm;n\n",
      "a;b\n\"c\nd;e\";f\ng;h\ni;j\nk;l\nm\n",
      // Empty lines, and a cut that falls among them.
      "\n\na;\"\n\n\"\n\n\nb;c\n\r\n\"\n\";d",
  };
  const unsigned threads[] = {1, 2, 3, 7};
  for (const std::string& s : cases) {
    for (const unsigned t : threads) {
      for (std::size_t c1 = 1; c1 < s.size(); ++c1) {
        expectCutReadLikeOneThread(s, t, {c1});
        // Pairs of cuts on the calling thread alone: the same steps, without
        // starting threads for every one of them.
        if (t != 1) continue;
        for (std::size_t c2 = c1 + 1; c2 < s.size(); ++c2) expectCutReadLikeOneThread(s, t, {c1, c2});
      }
      for (std::size_t parts = 3; parts <= 7; ++parts) {
        std::vector<std::size_t> cuts;
        for (std::size_t k = 1; k < parts; ++k) cuts.push_back(k * s.size() / parts);
        expectCutReadLikeOneThread(s, t, cuts);
      }
    }
  }
}

TEST_P(ReadSheet, SlicedReadOfRandomTexts) {
  std::mt19937 rng(20261224);
  const std::string_view alphabets[] = {"ab;;\"\"\n\n\r"sv, "aaaab;;;\n\n\r\""sv, "a;\"\n"sv};
  std::uniform_int_distribution<int> length(0, 400);
  std::uniform_int_distribution<std::size_t> slice(1, 40);
  for (int round = 0; round < 3000; ++round) {
    const std::string_view alphabet = alphabets[static_cast<std::size_t>(round) % std::size(alphabets)];
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string s;
    const int len = length(rng);
    for (int i = 0; i < len; ++i) s += alphabet[pick(rng)];
    // Lines of one shape get past the cell count, so that lines are
    // compared and not only errors.
    if (round % 2 == 0) {
      const std::string one = s.substr(0, s.find('\n')) + "\n";
      s = one + one + one + s;
    }
    for (const unsigned threads : kThreadCounts) expectSlicedReadLikeOneThread(s, threads, slice(rng));
  }
}

// A sliced read still reads what the byte-at-a-time reader reads, and one
// thread, or a file under two slices, is the one-thread read.
TEST_P(ReadSheet, SlicedReadAgreesWithByteAtATimeReading) {
  const std::string text = "Konto;x\n\"2820 a\nb\";\"1\r\n2\"\r\n\n3;\"4;5\"\n6;7";
  const Read want = referenceRead(text);
  for (const unsigned threads : {1u, 2u, 3u, 7u}) {
    for (const std::size_t min_slice : {std::size_t{1}, std::size_t{5}, text.size()}) {
      auto sheet = readSheet(bufferOf(text), threads, min_slice);
      ASSERT_TRUE(sheet.ok());
      const Lines lines(sheet.Value);
      Table got;
      std::vector<std::string_view> cells;
      std::string scratch;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        lines.cells(i, cells, scratch);
        got.emplace_back(cells.begin(), cells.end());
      }
      EXPECT_EQ(got, want.Lines) << threads << " threads, slice " << min_slice;
    }
  }
}

// Bytes that change after the read (a writer, a hole punched into a mapped
// file) change cell texts only: every access reads no further than the
// next line's start. Over a few megabytes of short lines, a scan that ran
// to the end of the bytes instead would take minutes.
TEST_P(ReadSheet, AccessesStayWithinTheLineWhenTheBytesChange) {
  std::string text;
  for (int i = 0; text.size() < (std::size_t{2} << 20); ++i) {
    text += i % 3 == 0 ? "\"q;\";b;c\n" : i % 3 == 1 ? "a;b;c\r\n" : "1 x;;\n\n";
  }
  for (const char filler : {'\0', '\n', ';', '"'}) {
    SCOPED_TRACE(testing::PrintToString(filler));
    auto read = readSheet(bufferOf(text));
    ASSERT_TRUE(read.ok());
    const Sheet& sheet = read.Value;
    char* const b = const_cast<char*>(sheet.Bytes.data());
    std::memset(b, filler, sheet.Bytes.size());

    const Lines lines(sheet);
    std::string scratch;
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const char* const from = b + sheet.start(i);
      const char* const to = b + sheet.bound(i);
      auto within = [&](std::string_view v) {
        if (v.empty()) return true;
        if (v.data() >= scratch.data() && v.data() + v.size() <= scratch.data() + scratch.size()) return true;
        return v.data() >= from && v.data() + v.size() <= to;
      };
      for (const std::size_t col : {std::size_t{0}, std::size_t{2}}) {
        const std::string_view cell = lines.cell(i, col, scratch);
        ASSERT_TRUE(within(cell)) << "line " << i << " cell " << col;
      }
      lines.cells(i, cells, scratch);
      for (const std::string_view cell : cells) ASSERT_TRUE(within(cell)) << "line " << i;
    }
  }
}

}  // namespace
}  // namespace sheet

namespace sheet {
namespace {

// Line starts past 1 GiB: the entry holds the offset within the line's
// segment, and the segment comes from the line's number. A segment may
// hold no line start at all (a line longer than a segment runs over it).
TEST(Sheet, LineStartsAcrossSegments) {
  constexpr std::size_t kSegment = std::size_t{1} << Sheet::kSegmentBits;
  const std::size_t starts[] = {0, 17, kSegment - 1, 3 * kSegment + 5, 3 * kSegment + 9, 4 * kSegment};
  Sheet sheet;
  for (const std::size_t s : starts) sheet.add(s, Sheet::kQuoted);
  ASSERT_EQ(sheet.Segments, (std::vector<std::size_t>{0, 3, 3, 3, 5}));
  for (std::size_t i = 0; i < std::size(starts); ++i) EXPECT_EQ(sheet.start(i), starts[i]) << "line " << i;
}

// Indexes of consecutive stretches appended one to another give the index
// of the whole, wherever the stretches meet: inside a segment, at its
// border, or past segments without a line start.
TEST(Sheet, AppendedIndexesMatchOneIndex) {
  constexpr std::size_t kSegment = std::size_t{1} << Sheet::kSegmentBits;
  const std::size_t starts[] = {0, 17, kSegment - 1, kSegment, 3 * kSegment + 5, 3 * kSegment + 9, 4 * kSegment};
  LineIndex whole;
  for (const std::size_t s : starts) whole.add(s, 0);
  for (std::size_t cut = 0; cut <= std::size(starts); ++cut) {
    for (std::size_t cut2 = cut; cut2 <= std::size(starts); ++cut2) {
      LineIndex parts[3], joined;
      for (std::size_t i = 0; i < std::size(starts); ++i) parts[i < cut ? 0 : i < cut2 ? 1 : 2].add(starts[i], 0);
      for (const LineIndex& part : parts) joined.append(part);
      ASSERT_EQ(joined.Segments, whole.Segments) << cut << " " << cut2;
      for (std::size_t i = 0; i < std::size(starts); ++i) ASSERT_EQ(joined.start(i), starts[i]) << cut << " " << cut2;
    }
  }
}

}  // namespace
}  // namespace sheet
