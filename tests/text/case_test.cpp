#include <string>

#include <gtest/gtest.h>

#include "text/case.h"

namespace {

TEST(LowerCaseUtf8, MapsUnicodeAndReplacesBrokenBytes) {
  EXPECT_EQ(text::LowerCaseUtf8("OUTLAYS"), "outlays");
  EXPECT_EQ(text::LowerCaseUtf8("ÅÄÖ"), "åäö");
  EXPECT_EQ(text::LowerCaseUtf8("a\xff"), "a\xef\xbf\xbd");
}

struct Lowered {
  const char* In;
  const char* Want;
};

TEST(LowerCaseUtf8OrWindows1252, SimpleMappingAndWindows1252ForBytesThatStartNoCharacter) {
  const Lowered cases[] = {
      {"", ""},
      {"sales-2 lager", "sales-2 lager"},  // ASCII without capitals: unchanged
      {"SALES", "sales"},
      {"Sales Q1 [X]", "sales q1 [x]"},  // only A-Z change in ASCII
      {"FÖRSÄLJNING", "försäljning"},
      {"ÅRE", "åre"},
      {"Σ", "σ"},
      {"ΟΔΟΣ", "οδοσ"},  // no final-sigma rule at a word end
      {"ΟΔΟΣ ΚΑΙ", "οδοσ και"},
      {"İ", "i"},  // simple mapping, no language rule
      {"İSTANBUL", "istanbul"},
      {"ÉÈ ÇA ÆØ", "éè ça æø"},
      {"Ünïcödé", "ünïcödé"},
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},  // a well-formed U+FFFD stays
      // Windows-1252: Ö (0xD6) and ö (0xF6) meet, ö and å (0xE5) keep apart.
      {"L\xd6N", "l\xf6n"},
      {"l\xf6n", "l\xf6n"},
      {"L\xf6n", "l\xf6n"},
      {"L\xe5n", "l\xe5n"},
      {"LAGER \xd6ST", "lager \xf6st"},
      // The edges of the capital ranges: × (0xD7) and ß (0xDF) have no
      // small form; the small letters, € (0x80) and ÿ (0xFF) stay.
      {"\xc0\xd6\xd7\xd8\xde\xdf", "\xe0\xf6\xd7\xf8\xfe\xdf"},
      {"\x8a\x8c\x8e\x9f", "\x9a\x9c\x9e\xff"},  // Š Œ Ž Ÿ
      {"\x9a\x9c\x9e\xff\xe0\xfe\x80\x8b\x8d", "\x9a\x9c\x9e\xff\xe0\xfe\x80\x8b\x8d"},
      // Well-formed UTF-8 beside such bytes keeps the Unicode mapping: the
      // first Ö is C3 96, the second the single byte D6.
      {"\xc3\x96ST\xd6", "\xc3\xb6st\xf6"},
      {"\xc3\x8a", "\xc3\xaa"},  // Ê in UTF-8, not Ã and Š
      // Broken UTF-8 is read byte by byte.
      {"\xc3", "\xe3"},    // truncated at the end
      {"\xc3Ä", "\xe3ä"},  // truncated before a character
      {"\xe2\x82"
       "A",
       "\xe2\x82"
       "a"},  // truncated 3-byte form, then A
      {"\xc0\xaf"
       "B",
       "\xe0\xaf"
       "b"},  // overlong form
      {"\xed\xa0\x80"
       "C",
       "\xed\xa0\x80"
       "c"},  // surrogate
      {"\xf4\x90\x80\x80"
       "D",
       "\xf4\x90\x80\x80"
       "d"},  // past U+10FFFF
      {"\x80\xbf"
       "Ö",
       "\x80\xbf"
       "ö"},  // stray continuation bytes
      // A lowered byte can join the stray bytes after it into a character:
      // Á‚ and no-break space give U+10A0, a capital kept as formed, and
      // ð with Ž and two more give U+1E900.
      {"\xc1\x82\xa0", "\xe1\x82\xa0"},
      {"\xf0\x8e\xa4\x80", "\xf0\x9e\xa4\x80"},
  };
  for (const Lowered& c : cases) {
    EXPECT_EQ(text::LowerCaseUtf8OrWindows1252(c.In), c.Want) << testing::PrintToString(std::string(c.In));
  }
}

// Lower-casing a key again changes it only where a lowered byte formed a
// new character, and then once: the second pass lowers the character formed.
TEST(LowerCaseUtf8OrWindows1252, SecondPassOnlyWhereACharacterWasFormed) {
  const Lowered cases[] = {
      {"L\xd6N \xc3\x96ST \x8a", "l\xf6n \xc3\xb6st \x9a"},  // no new character
      {"\xc1\x80\x80", "\xe1\x80\x80"},                      // U+1000 has no small form
      {"\xc1\x82\xa0", "\xe2\xb4\x80"},                      // U+10A0 becomes U+2D00
      {"\xf0\x8e\xa4\x80", "\xf0\x9e\xa4\xa2"},              // U+1E900 becomes U+1E922
  };
  for (const Lowered& c : cases) {
    const std::string twice = text::LowerCaseUtf8OrWindows1252(text::LowerCaseUtf8OrWindows1252(c.In));
    EXPECT_EQ(twice, c.Want) << testing::PrintToString(std::string(c.In));
    EXPECT_EQ(text::LowerCaseUtf8OrWindows1252(twice), twice) << testing::PrintToString(std::string(c.In));
  }
}

}  // namespace
