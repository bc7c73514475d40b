#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "vismaparse/blocks.h"
#include "vismaparse/load.h"

namespace vismaparse {
namespace {

// Lines of an export with 12 cells. Every line that is not an account line
// is a readable transaction line, so a line read by mistake shows up as a
// row; its verification tells which one it was.
std::string accountLine(std::string_view cell) {
  std::string s(cell);
  s += ";;;;;;;;;;;";
  return s;
}
std::string rowLine(std::string_view ver) {
  std::string s = ";";
  s += ver;
  s += ";2026-01-05;Outlay;;;;P;Ekonomi;;3,50;0,00";
  return s;
}
const std::string kHeading = "Konto;Ver.nr;Datum;Text;;;;Projekt;Kst;;Debet;Kredit";

std::string joined(const std::vector<std::string>& lines, std::string_view end = "\n") {
  std::string s;
  for (const auto& l : lines) {
    s += l;
    s += end;
  }
  return s;
}

struct Loaded {
  types::Organization Org;
  std::string Error;
  std::vector<std::string> Diagnostics;
  std::vector<std::string> Refused;  // "LINE: error" per refused line
};

Loaded loadText(std::string_view text, LoadOptions options = {}) {
  Loaded out;
  std::vector<RefusedLine> refused;
  options.Refused = &refused;
  LoadDiagnostics diagnostics;
  diagnostics.BlockError = [&](const base::Error& e) { out.Diagnostics.push_back(e.Message); };
  auto got = loadBuffer(text, options, diagnostics);
  out.Org = std::move(got.Value);
  if (got.Error) out.Error = got.Error->Message;
  for (const RefusedLine& r : refused) out.Refused.push_back(std::to_string(r.Line) + ": " + r.Error);
  return out;
}

// "2820:A1,A2" per account: number, then the verifications of its rows.
std::vector<std::string> summary(const types::Organization& org) {
  std::vector<std::string> out;
  for (const auto& a : org.Accounts) {
    std::string s = std::to_string(a.AccountNumber) + ":";
    for (std::size_t i = 0; i < a.Rows.size(); ++i) {
      if (i > 0) s += ',';
      s += a.Rows[i].Verification.String();
    }
    out.push_back(s);
  }
  return out;
}

TEST(TrimHeaders, HeadingVariants) {
  const struct {
    const char* Name;
    std::string In;
    std::size_t Body;   // lines after the heading
    std::string First;  // first cell of the body's first line
  } cases[] = {
      {"Konto", "Title;x\nKonto;x\n1 a;x\n", 1, "1 a"},
      {"Kontonummer", "Title;x\nKontonummer;x\n1 a;x\n", 1, "1 a"},
      {"inside a cell", "Huvudbok;x\nBokfKonto nr;x\n1 a;x\n", 1, "1 a"},
      {"KONTO is no heading", "KONTO;x\n1 a;x\n", 2, "KONTO"},
      {"only other cells", "x;Konto\n1 a;x\n", 2, "x"},
      {"first heading wins", "Konto;x\nKonto;y\n", 1, "Konto"},
      {"BOM before the word", "\xEF\xBB\xBFKonto;x\n1 a;x\n", 1, "1 a"},
      {"heading is the last line", "Title;x\nKonto;x\n", 0, ""},
  };
  for (const auto& c : cases) {
    auto sheet = sheet::readSheet(sheet::bufferOf(c.In));
    ASSERT_TRUE(sheet.ok()) << c.Name;
    const sheet::Lines body = trimHeaders(sheet::Lines(sheet.Value));
    EXPECT_EQ(body.size(), c.Body) << c.Name;
    if (c.Body > 0) {
      std::string scratch;
      EXPECT_EQ(body.cell(0, 0, scratch), c.First) << c.Name;
    }
  }
}

TEST(AccountRanges, BlockBounds) {
  // 'A' an account line, '.' any other line.
  const struct {
    std::string Body;
    std::vector<accountRange> Want;  // {High, Low}
  } cases[] = {
      {"", {}},
      {"...", {}},
      {"A", {}},                      // a footer
      {"..A", {}},                    // a footer
      {"A.", {{1, 0}}},               // ends before the last line
      {"A..A...", {{2, 0}, {6, 3}}},  // position 0 opens a block
      {"AA", {{0, 0}}},               // second one is a footer
      {"AA.", {{0, 0}, {2, 1}}},
      {".A...A..A", {{4, 1}, {7, 5}}},
      {"A.....A", {{5, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    for (char k : c.Body) lines.push_back(k == 'A' ? "1 a;x" : ";x");
    auto sheet = sheet::readSheet(sheet::bufferOf(joined(lines)));
    ASSERT_TRUE(sheet.ok());
    EXPECT_EQ(accountRanges(sheet::Lines(sheet.Value)), c.Want) << c.Body;
  }
}

// The rows built by slices on several threads are those of one thread, and
// neither build views the sheet: the accounts read the same once it is gone.
// Quoted cells (unquoted into scratch) and units that differ by slice are
// among them.
TEST(ConstructLedgerAccount, RowsOwnTheirTextsWhateverTheSlices) {
  std::vector<std::string> lines = {kHeading, accountLine("2820 Utlägg")};
  const char* const units[] = {"Lager", "Ekonomi", "Lager", "\"Inköp\""};
  for (int i = 1; i <= 12; ++i) {
    std::string line = ";A";
    line += std::to_string(i);
    line += ";2026-01-05;\"Resa; B";
    line += std::to_string(i);
    line += "\";;;;P;";
    line += units[i % 4];
    line += ";;1,00;0,00";
    lines.push_back(line);
  }
  std::vector<types::LedgerAccount> built;
  {
    auto sheet = sheet::readSheet(sheet::bufferOf(joined(lines)));
    ASSERT_TRUE(sheet.ok());
    const sheet::Lines block = trimHeaders(sheet::Lines(sheet.Value));
    for (const unsigned threads : {1u, 3u}) {
      auto got = constructLedgerAccount(block, std::nullopt, {}, {threads, 1, {}});
      ASSERT_TRUE(got.ok());
      built.push_back(std::move(got.Value));
    }
  }
  ASSERT_EQ(built[0].Rows.size(), 11u);  // the block's second line is not read
  EXPECT_EQ(built[1], built[0]);
  for (const types::LedgerAccount& acc : built) {
    EXPECT_EQ(acc.Name, "Utlägg");
    for (std::size_t i = 0; i < acc.Rows.size(); ++i) {
      EXPECT_EQ(acc.Rows[i].Description(), "Resa; B" + std::to_string(i + 2));
      const std::string unit = units[(i + 2) % 4];
      EXPECT_EQ(*acc.Unit(acc.Rows[i]), unit[0] == '"' ? "Inköp" : unit);
      ASSERT_EQ(acc.Rows[i].LinkedVerifications().size(), 1u);
    }
    EXPECT_EQ(acc.Texts->UnitCount(), 3u);
  }
}

TEST(LoadBuffer, BlocksOfEverySize) {
  const std::string text = joined({
      "Huvudbok 2026;;;;;;;;;;;",
      kHeading,
      // Blocks of 0, 1, 2, 3 and 5 lines; C closes each.
      accountLine("1000 a"),
      accountLine("1001 a"),
      rowLine("C1"),
      accountLine("1002 a"),
      rowLine("V2"),
      rowLine("C2"),
      accountLine("1003 a"),
      rowLine("V3"),
      rowLine("A3"),
      rowLine("C3"),
      accountLine("1005 a"),
      rowLine("V5"),
      rowLine("A1"),
      rowLine("A2"),
      rowLine("A3"),
      rowLine("C5"),
      accountLine("2820 Last block"),
      rowLine("V9"),
      rowLine("A9"),
      rowLine("F9"),
  });
  const Loaded got = loadText(text);
  EXPECT_EQ(got.Error, "");
  // The second line of a block and the line before the next account line
  // are never read; the last body line plays that part for the last block.
  EXPECT_EQ(summary(got.Org), (std::vector<std::string>{"1002:", "1003:A3", "1005:A1,A2,A3", "2820:A9"}));
  EXPECT_EQ(got.Diagnostics, (std::vector<std::string>{"invalid input table", "invalid input table"}));
}

TEST(LoadBuffer, FirstAndLastBlocks) {
  // Without a heading the first line is at position 0 and opens a block.
  EXPECT_EQ(summary(loadText(joined({accountLine("2820 a"), rowLine("V1"), rowLine("A1"), rowLine("C1")})).Org),
            (std::vector<std::string>{"2820:A1"}));
  // Directly after the heading too.
  EXPECT_EQ(summary(loadText(joined({kHeading, accountLine("2820 a"), rowLine("V1"), rowLine("A1"), rowLine("C1"),
                                     accountLine("Summa")}))
                        .Org),
            (std::vector<std::string>{"2820:A1"}));
  // A last account line that is the last body line is a footer: no block,
  // no diagnostic, although "Summa" is no number.
  const Loaded footer = loadText(
      joined({kHeading, accountLine("2820 a"), rowLine("V1"), rowLine("A1"), rowLine("C1"), accountLine("Summa")}));
  EXPECT_TRUE(footer.Diagnostics.empty());
  // A last block of one line fails like any other.
  const Loaded short_last = loadText(joined({kHeading, accountLine("2820 a"), rowLine("V1"), rowLine("A1"),
                                             rowLine("C1"), accountLine("2821 b"), rowLine("V2")}));
  EXPECT_EQ(summary(short_last.Org), (std::vector<std::string>{"2820:A1"}));
  EXPECT_EQ(short_last.Diagnostics, (std::vector<std::string>{"invalid input table"}));
}

TEST(LoadBuffer, AccountCells) {
  const std::string text = joined({
      kHeading,     accountLine("2820 Utl\xC3\xA4gg  till  anst\xC3\xA4llda "),
      rowLine("V"), rowLine("A1"),
      rowLine("C"), accountLine("2821"),
      rowLine("V"), rowLine("A2"),
      rowLine("C"), accountLine("Kassa"),
      rowLine("V"), rowLine("A3"),
      rowLine("C"), accountLine("99999999999999999999 Big"),
      rowLine("V"), rowLine("A4"),
      rowLine("C"), accountLine(" 2822 Leading space"),
      rowLine("V"), rowLine("A5"),
      rowLine("C"), accountLine("\"2823 Quoted; name\""),
      rowLine("V"), rowLine("A6"),
      rowLine("C"), accountLine("Summa"),
  });
  const Loaded got = loadText(text);
  EXPECT_EQ(got.Error, "");
  EXPECT_EQ(summary(got.Org), (std::vector<std::string>{"2820:A1", "2821:A2", "2823:A6"}));
  ASSERT_EQ(got.Org.Accounts.size(), 3u);
  EXPECT_EQ(got.Org.Accounts[0].Name, "Utl\xC3\xA4gg  till  anst\xC3\xA4llda ");
  EXPECT_EQ(got.Org.Accounts[1].Name, "");
  EXPECT_EQ(got.Org.Accounts[2].Name, "Quoted; name");
  EXPECT_EQ(got.Diagnostics, (std::vector<std::string>{
                                 R"(parse integer: parsing "Kassa": invalid syntax)",
                                 R"(parse integer: parsing "99999999999999999999": value out of range)",
                                 R"(parse integer: parsing "": invalid syntax)",
                             }));
}

// Body lines that repeat the heading line or a title line above it are page
// breaks: they take no position, like empty lines, wherever they stand.
TEST(LoadBuffer, PageBreaksTakeNoPosition) {
  const std::string kOtherHeading = "Konto;Ver.nr;Datum;Text;;;;Projekt;Kst;;Debet;Saldo";
  const std::string title = accountLine("Huvudbok 2026");
  const std::string company = accountLine("Fj\xC3\xA4llbacka AB");
  const struct {
    const char* Name;
    std::vector<std::string> Lines;
    std::vector<std::string> Want;
    std::vector<std::string> Diagnostics;
  } cases[] = {
      {"inside a block",
       {kHeading, accountLine("2820 a"), rowLine("V"), rowLine("A1"), kHeading, rowLine("A2"), rowLine("C"),
        accountLine("Summa")},
       {"2820:A1,A2"},
       {}},
      {"twice inside a block",
       {kHeading, accountLine("2820 a"), rowLine("V"), rowLine("A1"), kHeading, rowLine("A2"), kHeading, kHeading,
        rowLine("A3"), rowLine("C"), accountLine("Summa")},
       {"2820:A1,A2,A3"},
       {}},
      // The line after it is the block's second line, and is not read.
      {"at a block's second line",
       {kHeading, accountLine("2820 a"), kHeading, rowLine("V"), rowLine("A1"), rowLine("C"), accountLine("Summa")},
       {"2820:A1"},
       {}},
      // The line before it is the line before the next account line.
      {"before the next account line",
       {kHeading, accountLine("2820 a"), rowLine("V"), rowLine("A1"), rowLine("C"), kHeading, accountLine("2821 b"),
        rowLine("V"), rowLine("A2"), rowLine("C"), accountLine("Summa")},
       {"2820:A1", "2821:A2"},
       {}},
      {"title lines and the heading",
       {title, company, kHeading, accountLine("2820 a"), rowLine("V"), rowLine("A1"), title, company, kHeading,
        rowLine("A2"), rowLine("C"), accountLine("Summa")},
       {"2820:A1,A2"},
       {}},
      // Only equal cells repeat the top: an account named Konto is an
      // account, and a heading with another cell is an account line.
      {"an account named Konto",
       {kHeading, accountLine("1940 Konto Nordea"), rowLine("V"), rowLine("A1"), rowLine("C"), accountLine("Summa")},
       {"1940:A1"},
       {}},
      {"a heading that differs",
       {kHeading, accountLine("2820 a"), rowLine("V"), rowLine("A1"), kOtherHeading, rowLine("A2"), rowLine("C"),
        accountLine("Summa")},
       {"2820:"},
       {R"(parse integer: parsing "Konto": invalid syntax)"}},
      // Without a heading line nothing is a page break.
      {"no heading",
       {accountLine("2820 a"), rowLine("V"), rowLine("A1"), rowLine("C"), accountLine("2820 a"), rowLine("V"),
        rowLine("A2"), rowLine("C"), accountLine("Summa")},
       {"2820:A1", "2820:A2"},
       {}},
  };
  for (const auto& c : cases) {
    const Loaded got = loadText(joined(c.Lines));
    EXPECT_EQ(got.Error, "") << c.Name;
    EXPECT_EQ(summary(got.Org), c.Want) << c.Name;
    EXPECT_EQ(got.Diagnostics, c.Diagnostics) << c.Name;
  }
}

// Named columns and page breaks give the same accounts and refused lines
// whether the file is read and its rows built on one thread or on several.
TEST(LoadBuffer, NamedColumnsAndPageBreaksOnSeveralThreads) {
  const std::string heading = "Konto;Kredit;Debet;Kostnadsst\xC3\xA4lle;Projekt;Text;Datum;Ver.nr";
  std::vector<std::string> lines = {"Huvudbok;;;;;;;", heading, "2820 a;;;;;;;", ";;;;;Opening;;"};
  for (int i = 1; i <= 200; ++i) {
    if (i % 7 == 0) lines.push_back(i % 14 == 0 ? heading : "Huvudbok;;;;;;;");
    const std::string n = std::to_string(i);
    const std::string kredit = i % 11 == 0 ? "1 2,00" : n + ",00";
    lines.push_back(";" + kredit + ";;u" + std::to_string(i % 3) + ";P;Repaid A" + std::to_string(i / 2) +
                    ";2026-01-05;A" + n);
  }
  lines.push_back(";;;;;Closing;;");
  lines.push_back("Summa;;;;;;;");
  const std::string text = joined(lines);
  const Loaded one = loadText(text);
  LoadOptions options;
  options.Threads = 3;
  options.MinSliceLines = 1;
  options.MinReadSlice = 64;
  const Loaded many = loadText(text, options);
  ASSERT_EQ(one.Org.Accounts.size(), 1u);
  // Every line but the 18 refused ones (a Kredit in groups of two digits)
  // is a row; no page break is.
  EXPECT_EQ(one.Org.Accounts[0].Rows.size(), 200u - 18u);
  EXPECT_EQ(one.Org.Accounts[0].Rows[0].Kredit, 100);
  EXPECT_EQ(one.Org.Accounts[0].Unit(one.Org.Accounts[0].Rows[0]), "u1");
  EXPECT_EQ(one.Refused.size(), 18u);
  EXPECT_EQ(many.Org.Accounts, one.Org.Accounts);
  EXPECT_EQ(many.Refused, one.Refused);
}

// A page break still counts in the line numbers of what is told.
TEST(LoadBuffer, PageBreaksCountInLineNumbers) {
  const Loaded got = loadText(joined({kHeading, accountLine("2820 a"), rowLine("V"), kHeading,
                                      ";A1;2026-01-05;x;;;;;;;1,2,3;", rowLine("C"), accountLine("Summa")}));
  EXPECT_EQ(got.Refused, (std::vector<std::string>{R"(5: Debet "1,2,3": not an amount)"}));
}

TEST(LoadBuffer, TitleLineWithoutHeadingIsAnAccountLine) {
  const Loaded got = loadText(joined({"Huvudbok;;;;;;;;;;;", rowLine("V"), rowLine("A1"), rowLine("C"),
                                      accountLine("2820 a"), rowLine("V"), rowLine("A2"), rowLine("C")}));
  EXPECT_EQ(summary(got.Org), (std::vector<std::string>{"2820:A2"}));
  EXPECT_EQ(got.Diagnostics, (std::vector<std::string>{R"(parse integer: parsing "Huvudbok": invalid syntax)"}));
}

TEST(LoadBuffer, EmptyLinesTakeNoPosition) {
  // The empty line before the next account line is not the line before it:
  // C1 is, and stays unread.
  const Loaded got = loadText(
      joined({kHeading, "", accountLine("2820 a"), "", rowLine("V1"), rowLine("A1"), rowLine("C1"), "", "",
              accountLine("2821 b"), rowLine("V2"), rowLine("A2"), rowLine("C2"), "\r", accountLine("Summa")}));
  EXPECT_EQ(summary(got.Org), (std::vector<std::string>{"2820:A1", "2821:A2"}));
}

TEST(LoadBuffer, RefusedLinesAreToldWhenTheirVerificationOrDateIsRead) {
  const Loaded got = loadText(joined({
      kHeading,
      accountLine("2820 a"),
      rowLine("V"),
      rowLine("A1"),
      ";;;;;;;;;;;",                       // separators only: silent
      ";A2;2025-02-29;x;;;;;;;1,00;0,00",  // no such day
      ";A3;2024-02-29;x;;;;;;;1,00;0,00",  // leap day
      ";A4;2026-01-05;Receipt 99999999999999999999;;;;;;;1,00;0,00",
      ";A5;2026-01-05;x;;;;;;;1 000,00;0,00",  // digit groups
      ";A_6;2026-01-05;x;;;;;;;1,00;0,00",     // no reference, but dated
      ";Summa;;;;;;;;;12,00;x",                // no reference, no date: silent
      ";A8;2026-01-05;x;;;;;;;1200;-7",        // whole units
      ";;2026-01-06;lost;;;;;;;5,00;0,00",     // no verification, dated
      ";;;Ingående balans;;;;;;;5,00;0,00",    // balance line: silent
      rowLine("A7"),
      rowLine("C"),
  }));
  EXPECT_EQ(summary(got.Org), (std::vector<std::string>{"2820:A1,A3,A5,A8,A7"}));
  EXPECT_EQ(got.Org.Accounts[0].Rows[2].Debet, 100000);
  EXPECT_EQ(got.Org.Accounts[0].Rows[3].Debet, 120000);
  EXPECT_EQ(got.Org.Accounts[0].Rows[3].Kredit, -700);
  EXPECT_TRUE(got.Diagnostics.empty());
  EXPECT_EQ(got.Refused, (std::vector<std::string>{
                             R"(6: Datum "2025-02-29": no such day in that month)",
                             R"(8: Text "Receipt 99999999999999999999": reference number out of range)",
                             R"(10: Ver.nr "A_6": no verification number)",
                             R"(13: Ver.nr "": no verification number)",
                         }));
}

// A refused line is numbered by the physical line it begins on: title
// lines, empty lines, quoted cells over several lines and CR LF all count
// as the cell-count error counts them.
TEST(LoadBuffer, RefusedLinesCarryTheirPhysicalLine) {
  const std::string bad = ";A9;2026-01-05;x;;;;;;;1,2,3;0,00";
  const std::vector<std::string> lines = {"Huvudbok;;;;;;;;;;;",
                                          "",
                                          kHeading,  // lines 1-3
                                          accountLine("2820 a"),
                                          rowLine("V"),
                                          bad,                                              // 4-6
                                          ";A2;2026-01-05;\"two\nlines\";;;;;;;1,00;0,00",  // 7-8
                                          "",
                                          bad,                                            // 9-10
                                          ";A3;2026-01-05;\"x\";;;;;;;\"1\n2,00\";0,00",  // 11-12
                                          rowLine("C"),                                   // 13
                                          accountLine("1930 b"),
                                          rowLine("V"),
                                          bad,
                                          rowLine("C"),  // 14-17: another account
                                          accountLine("2820 c"),
                                          rowLine("V"),
                                          bad,
                                          rowLine("C"),  // 18-21
                                          accountLine("Summa")};
  const std::string kWant = R"(: Debet "1,2,3": not an amount)";
  for (std::string_view end : {"\n", "\r\n"}) {
    const Loaded got = loadText(joined(lines, end), LoadOptions{2820});
    EXPECT_EQ(got.Error, "");
    EXPECT_EQ(summary(got.Org), (std::vector<std::string>{"2820:A2", "2820:"}));
    EXPECT_EQ(got.Refused, (std::vector<std::string>{"6" + kWant, "10" + kWant, "11: Debet \"1\\n2,00\": not an amount",
                                                     "20" + kWant}))
        << (end == "\n" ? "LF" : "CR LF");
  }
  // Without a selected account every account's refused lines are told.
  EXPECT_EQ(loadText(joined(lines)).Refused.size(), 5u);
}

TEST(LoadBuffer, CrLfEqualsLf) {
  const std::vector<std::string> lines = {
      kHeading,     accountLine("2820 a"), rowLine("V"), rowLine("A1"), ";A2;2026-01-05;\"two\nlines\";;;;;;;1,00;0,00",
      rowLine("C"), accountLine("Summa")};
  const Loaded lf = loadText(joined(lines));
  const Loaded crlf = loadText(joined(lines, "\r\n"));
  EXPECT_EQ(summary(lf.Org), (std::vector<std::string>{"2820:A1,A2"}));
  EXPECT_EQ(lf.Org, crlf.Org);
  ASSERT_EQ(crlf.Org.Accounts.size(), 1u);
  EXPECT_EQ(crlf.Org.Accounts[0].Rows[1].Description(), "two\nlines");
}

TEST(LoadBuffer, CellCountErrorUsesNoLine) {
  const Loaded got = loadText(joined({"Huvudbok", kHeading, accountLine("Kassa"), rowLine("V")}));
  EXPECT_EQ(got.Error, "record on line 2: wrong number of fields");
  EXPECT_TRUE(got.Org.Accounts.empty());
  EXPECT_TRUE(got.Diagnostics.empty());

  const Loaded late = loadText(joined({kHeading, accountLine("Kassa"), rowLine("V"), rowLine("A1"), rowLine("C"),
                                       ";A2;\"x\ny\";;;;;;;;;", accountLine("2820 a"), ";A3;;"}));
  EXPECT_EQ(late.Error, "record on line 9: wrong number of fields");
  EXPECT_TRUE(late.Diagnostics.empty());
}

TEST(LoadBuffer, NothingToRead) {
  for (std::string_view text : {"", "\n\n", "Title;x\nKonto;x\n"}) {
    const Loaded got = loadText(text);
    EXPECT_EQ(got.Error, "");
    EXPECT_TRUE(got.Org.Accounts.empty());
    EXPECT_TRUE(got.Diagnostics.empty());
  }
}

TEST(LoadBuffer, EveryBlockFailing) {
  const Loaded got =
      loadText(joined({kHeading, accountLine("a"), rowLine("V"), rowLine("A1"), rowLine("C"), accountLine("b"),
                       accountLine("c"), rowLine("V"), rowLine("A2"), rowLine("C"), accountLine("Summa")}));
  EXPECT_EQ(got.Error, "");
  EXPECT_TRUE(got.Org.Accounts.empty());
  EXPECT_EQ(got.Diagnostics, (std::vector<std::string>{
                                 R"(parse integer: parsing "a": invalid syntax)",
                                 "invalid input table",
                                 R"(parse integer: parsing "c": invalid syntax)",
                             }));
}

TEST(LoadBuffer, OnlyAccountKeepsEveryDiagnostic) {
  const std::string text = joined({
      kHeading,
      accountLine("1930 Bank"),
      rowLine("V"),
      rowLine("A1"),
      rowLine("C"),
      accountLine("2820 Utl\xC3\xA4gg"),
      rowLine("V"),
      rowLine("A2"),
      rowLine("C"),
      accountLine("Kassa"),
      rowLine("V"),
      rowLine("A3"),
      rowLine("C"),
      accountLine("2640 Moms"),
      accountLine("2820 Again"),
      rowLine("V"),
      rowLine("A4"),
      rowLine("A5"),
      rowLine("C"),
      accountLine("Summa"),
  });
  const Loaded all = loadText(text);
  const Loaded only = loadText(text, LoadOptions{2820});
  EXPECT_EQ(summary(all.Org), (std::vector<std::string>{"1930:A1", "2820:A2", "2820:A4,A5"}));
  EXPECT_EQ(summary(only.Org), (std::vector<std::string>{"2820:A2", "2820:A4,A5"}));
  EXPECT_EQ(only.Diagnostics, all.Diagnostics);
  EXPECT_EQ(only.Diagnostics.size(), 2u);
  EXPECT_EQ(only.Org.Accounts[1], all.Org.Accounts[2]);
}

}  // namespace
}  // namespace vismaparse
