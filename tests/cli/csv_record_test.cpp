#include "cli/csv_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cli {
namespace {

using List = std::vector<std::string>;

struct WriteCase {
  List values;
  std::string text;
};

TEST(WriteCsvRecord, QuotesOnlyWhereAValueNeedsIt) {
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
  for (const WriteCase& c : cases) EXPECT_EQ(WriteCsvRecord(c.values), c.text);
}

TEST(ReadCsvRecord, ReadsBackWhatWasWrittenExceptCarriageReturnsBeforeLineFeeds) {
  const List round_trips[] = {
      {"a"}, {"", ""}, {"a", ""}, {"", "a"}, {"a,b"}, {"\"q\""}, {" x", "y "}, {"a\nb", "c"}, {"\r"}, {"a\rb"},
      {"\\."}, {"\n"}, {"x", "\n\n", "y"},
  };
  for (const List& values : round_trips) {
    const base::Result<List> r = ReadCsvRecord(WriteCsvRecord(values));
    EXPECT_FALSE(r.error) << WriteCsvRecord(values);
    EXPECT_EQ(r.value, values) << WriteCsvRecord(values);
  }
  struct Lossy {
    List values;
    List back;
  };
  const Lossy lossy[] = {
      {{"a\r\nb"}, {"a\nb"}},
      {{"a\r\r\nb"}, {"a\r\nb"}},
      {{"x", "\r\n"}, {"x", "\n"}},
  };
  for (const Lossy& c : lossy) {
    const base::Result<List> r = ReadCsvRecord(WriteCsvRecord(c.values));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.value, c.back);
  }
}

TEST(ReadCsvRecord, RejectsMalformedText) {
  for (const char* bad : {"", "\n", "a\"b", "\"open", "\"a\"b", "x,\"y"}) {
    EXPECT_TRUE(ReadCsvRecord(bad).error) << bad;
  }
}

}  // namespace
}  // namespace cli
