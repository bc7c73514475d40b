#include <string>

#include <gtest/gtest.h>

#include "text/quote.h"
#include "text/utf8.h"

namespace {

struct Case {
  std::string In;
  std::string Want;
};

TEST(Quote, EscapesWhatIsNotPrintable) {
  const Case cases[] = {
      {"", R"("")"},
      {"outlay", R"("outlay")"},
      {"a \"b\" \\c", R"("a \"b\" \\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
      {"F\xC3\x96RS\xC3\x84LJNING", "\"F\xC3\x96RS\xC3\x84LJNING\""},  // FÖRSÄLJNING
      {"L\xF6n", R"("L\xf6n")"},                                       // Latin-1 ö
      {"\xC3", R"("\xc3")"},                                           // cut sequence
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},                           // surrogate
      {"\xC0\xAF", R"("\xc0\xaf")"},                                   // overlong
      {"\xC2\xA0", R"("\u00a0")"},                                     // no-break space
      {"\xE2\x80\x8B", R"("\u200b")"},                                 // zero-width space (Cf)
      {"\xF3\xA0\x80\x81", R"("\U000e0001")"},                         // language tag (Cf)
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},                            // a real U+FFFD prints
      {"'", R"("'")"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::Quote(c.In), c.Want) << c.In;
}

TEST(Quote, RuneForm) {
  EXPECT_EQ(text::QuoteRune("t"), "'t'");
  EXPECT_EQ(text::QuoteRune("'"), R"('\'')");
  EXPECT_EQ(text::QuoteRune("\n"), R"('\n')");
}

// Back-quotes unless the word holds a back-quote or a control character
// other than tab; the control characters are C0, DEL and C1.
TEST(Quote, BackquotedForm) {
  const Case cases[] = {
      {"nosuch", "`nosuch`"},
      {"", "``"},
      {"a\tb", "`a\tb`"},
      {"a`b", R"("a`b")"},
      {"a\nb", R"("a\nb")"},
      {"\x1f", R"("\x1f")"},
      {"a\x7f", R"("a\x7f")"},
      {"\xC2\x80", R"("\u0080")"},          // first C1 character
      {"x\xC2\x9B[2J", R"("x\u009b[2J")"},  // CSI, which a terminal obeys
      {"\xC2\xA0", "`\xC2\xA0`"},           // no-break space, just past C1
      {"\xEF\xBB\xBF", "`\xEF\xBB\xBF`"},   // U+FEFF is no control character
      {"\xff", "`\xff`"},                   // nor is a broken byte
      {"\xC2", "`\xC2`"},                   // a C1 character cut short
      {"\xff`", "\"\\xff`\""},              // a back-quote still quotes
  };
  for (const Case& c : cases) EXPECT_EQ(text::QuoteBackquoted(c.In), c.Want) << c.In;
}

TEST(DecodeRune, WidthsAndInvalidBytes) {
  EXPECT_EQ(text::DecodeRune("a", 0).Width, 1);
  EXPECT_EQ(text::DecodeRune("\xC3\xB6", 0).CodePoint, U'ö');
  EXPECT_EQ(text::DecodeRune("\xF0\x9F\x98\x80", 0).Width, 4);
  EXPECT_FALSE(text::DecodeRune("\xF4\x90\x80\x80", 0).Valid);  // past U+10FFFF
  EXPECT_FALSE(text::DecodeRune("\x80", 0).Valid);
  EXPECT_FALSE(text::DecodeRune("\xE2\x80", 0).Valid);
  EXPECT_TRUE(text::IsSpace(0x3000));
  EXPECT_FALSE(text::IsSpace(0x200B));
}

}  // namespace
