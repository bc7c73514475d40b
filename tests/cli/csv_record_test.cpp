/*
 * Checks that a list of strings is written as one CSV record and read back. The writer's exact
 * text is tested first, then the reader on the writer's output, then the reader alone on malformed
 * text.
 */
#include "cli/csv_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using List = std::vector<std::string>;

struct WriteCase {
  List Values;
  std::string Text;
};

TEST(WriteCsvRecord, QuotesOnlyWhereAValueNeedsIt) {
  // An empty list and a list of one empty value both give empty text, which the reader rejects, so
  // neither appears among the round trips below.
  const WriteCase cases[] = {
      {{}, ""},
      {{""}, ""},
      {{"", ""}, ","},
      {{"a", "b"}, "a,b"},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a\nb"}, "\"a\nb\""},
      {{"a\rb"}, "\"a\rb\""},
      {{" lead"}, "\" lead\""},
      {{"\xc2\xa0nbsp"}, "\"\xc2\xa0nbsp\""},  // U+00A0 is white space too
      {{"trail "}, "trail "},
      {{"\\."}, "\"\\.\""},
      {{"\xff"}, "\xff"},
  };
  for (const WriteCase& c : cases) EXPECT_EQ(WriteCsvRecord(c.Values), c.Text);
}

TEST(ReadCsvRecord, ReadsBackWhatWasWrittenExceptCarriageReturnsBeforeLineFeeds) {
  const List round_trips[] = {
      {"a"},         {"", ""}, {"a", ""}, {"", "a"}, {"a,b"}, {"\"q\""},          {" x", "y "},
      {"a\nb", "c"}, {"\r"},   {"a\rb"},  {"\\."},   {"\n"},  {"x", "\n\n", "y"},
  };
  for (const List& values : round_trips) {
    const base::Result<List> r = ReadCsvRecord(WriteCsvRecord(values));
    EXPECT_FALSE(r.Error) << WriteCsvRecord(values);
    EXPECT_EQ(r.Value, values) << WriteCsvRecord(values);
  }
  struct Lossy {
    List Values;
    List Back;
  };
  // Only the carriage return directly before a line feed is lost, even inside quotes: of the two
  // in "a\r\r\nb" one remains.
  const Lossy lossy[] = {
      {{"a\r\nb"}, {"a\nb"}},
      {{"a\r\r\nb"}, {"a\r\nb"}},
      {{"x", "\r\n"}, {"x", "\n"}},
  };
  for (const Lossy& c : lossy) {
    const base::Result<List> r = ReadCsvRecord(WriteCsvRecord(c.Values));
    EXPECT_FALSE(r.Error);
    EXPECT_EQ(r.Value, c.Back);
  }
}

TEST(ReadCsvRecord, RejectsMalformedText) {
  // Quotes fail in three ways here: inside an unquoted value, never closed, or closed with more
  // text before the comma.
  for (const char* bad : {"", "\n", "a\"b", "\"open", "\"a\"b", "x,\"y"}) {
    EXPECT_TRUE(ReadCsvRecord(bad).Error) << bad;
  }
}

}  // namespace
}  // namespace cli
