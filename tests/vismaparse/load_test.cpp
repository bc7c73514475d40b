#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "types/types.h"
#include "vismaparse/load.h"
#include "vismaparse/vismaparse.h"

namespace {

const std::string kData = TALLYFOX_TEST_DATA;

// Runs f with standard error sent to a temporary file; returns what it got.
template <class F>
std::string captureStderr(F&& f) {
  std::FILE* tmp = std::tmpfile();
  EXPECT_NE(tmp, nullptr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(::fileno(tmp), STDERR_FILENO);
  f();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string out;
  std::rewind(tmp);
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, tmp)) > 0;) out.append(chunk, n);
  std::fclose(tmp);
  return out;
}

// A fresh directory under /tmp, removed with its files at the end.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/vismaparse-test-XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string file(const char* name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Collects what a load hands to its caller.
struct Collected {
  std::vector<std::string> Blocks;
  std::vector<std::string> Close;
  // What is told of the heading and the cell count, as "no heading",
  // "missing=A,B" and "line=N cells=C want=W", in order.
  std::vector<std::string> Top;
  vismaparse::LoadDiagnostics diagnostics() {
    vismaparse::LoadDiagnostics d;
    d.BlockError = [this](const base::Error& e) { Blocks.push_back(e.Message); };
    d.CloseError = [this](const base::Error& e) { Close.push_back(e.Message); };
    d.NoHeading = [this] { Top.emplace_back("no heading"); };
    d.HeadingMissing = [this](const std::vector<std::string_view>& missing) {
      std::string names;
      for (const std::string_view m : missing) {
        if (!names.empty()) names += ',';
        names += m;
      }
      Top.push_back("missing=" + names);
    };
    d.WrongCellCount = [this](uint64_t line, std::size_t cells, std::size_t want) {
      Top.push_back("line=" + std::to_string(line) + " cells=" + std::to_string(cells) +
                    " want=" + std::to_string(want));
    };
    return d;
  }
};

TEST(LoadSheet, ReadsAnExportFile) {
  base::Result<types::Organization> got;
  Collected diag;
  const std::string err =
      captureStderr([&] { got = vismaparse::LoadSheet(kData + "/export.csv", {}, diag.diagnostics()); });
  ASSERT_TRUE(got.ok()) << got.Error->Message;
  ASSERT_EQ(got.Value.Accounts.size(), 2u);

  const types::LedgerAccount& bank = got.Value.Accounts[0];
  EXPECT_EQ(bank.AccountNumber, 1930);
  EXPECT_EQ(bank.Name, "F\xC3\xB6retagskonto");
  ASSERT_EQ(bank.Rows.size(), 1u);
  EXPECT_EQ(bank.Rows[0].Debet, 100000);

  const types::LedgerAccount& outlays = got.Value.Accounts[1];
  EXPECT_EQ(outlays.AccountNumber, 2820);
  EXPECT_EQ(outlays.Name, "Kortfristiga skulder till anst\xC3\xA4llda");
  ASSERT_EQ(outlays.Rows.size(), 2u);
  EXPECT_EQ(outlays.Rows[0].Verification.String(), "A12");
  EXPECT_EQ(outlays.Rows[0].Description(), "Utl\xC3\xA4gg; t\xC3\xA5g");
  EXPECT_EQ(outlays.Rows[0].Kredit, 35000);
  EXPECT_EQ(outlays.Unit(outlays.Rows[0]), "Ekonomi");
  EXPECT_EQ(outlays.Rows[1].Verification.String(), "B7");
  EXPECT_EQ(std::vector<types::Verification>(outlays.Rows[1].LinkedVerifications().begin(),
                                             outlays.Rows[1].LinkedVerifications().end()),
            (std::vector<types::Verification>{{"A", 12}}));
  EXPECT_EQ(outlays.Rows[1].Debet, 35000);

  // One diagnostic for the block whose account cell is no number, handed
  // to the caller; the load itself writes nothing.
  EXPECT_EQ(diag.Blocks, std::vector<std::string>{R"(parse integer: parsing "L\xf6ner": invalid syntax)"});
  EXPECT_TRUE(diag.Close.empty());
  // Its heading calls the unit column Kst.
  EXPECT_EQ(diag.Top, std::vector<std::string>{"missing=Kostnadsst\xC3\xA4lle"});
  EXPECT_EQ(err, "");
}

// The heading is told of when the read succeeds: none, or one that does
// not name the columns. A read that stops at a line's cell count tells
// that line, and nothing of the heading.
TEST(LoadSheet, TellsOfTheHeadingAndTheCellCount) {
  const struct {
    const char* Name;
    std::string Text;
    std::vector<std::string> Top;
    std::string Error;
  } cases[] = {
      {"empty", "", {"no heading"}, ""},
      {"no Konto", "Huvudbok;x\n2820 a;\n", {"no heading"}, ""},
      {"binary", std::string("PK\x03\x04\0\x14\0\x06", 8), {"no heading"}, ""},
      {"commas",
       "Konto,Ver.nr,Datum\n2820 a,,\n",
       {"missing=Ver.nr,Datum,Text,Kostnadsst\xC3\xA4lle,Debet,Kredit"},
       ""},
      {"named", "Konto;Ver.nr;Datum;Text;Kostnadsst\xC3\xA4lle;Debet;Kredit\n", {}, ""},
      {"long line",
       "Konto;Ver.nr;Datum\n\n2820 a;;;\n",
       {"line=3 cells=4 want=3"},
       "record on line 3: wrong number of fields"},
      {"short line", "Konto;a;b\n2820;\n", {"line=2 cells=2 want=3"}, "record on line 2: wrong number of fields"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const std::string path = dir.file("export.csv");
    std::ofstream(path, std::ios::binary) << c.Text;
    Collected diag;
    const auto got = vismaparse::LoadSheet(path, {}, diag.diagnostics());
    EXPECT_EQ(diag.Top, c.Top) << c.Name;
    EXPECT_EQ(got.Error ? got.Error->Message : "", c.Error) << c.Name;
  }
}

// With the columns named, each cell is read where the heading puts it.
TEST(LoadSheet, ReadsTheColumnsWhereTheHeadingNamesThem) {
  TempDir dir;
  const std::string path = dir.file("shuffled.csv");
  std::ofstream(path, std::ios::binary) << "Konto;Kredit;Debet;Kostnadsst\xE4lle;Projekt;Text;Datum;Ver.nr;Saldo\n"
                                           "2820 Utl\xE4gg;;;;;;;;\n"
                                           ";;;;;Ing\xE5"
                                           "ende;;;\n"
                                           ";12,50;1 000;S\xE4lj;P7;Repaid A1;2026-03-01;A2;9,99\n"
                                           ";;;;;Summa;;;\n";
  Collected diag;
  const auto got = vismaparse::LoadSheet(path, {}, diag.diagnostics());
  ASSERT_TRUE(got.ok()) << got.Error->Message;
  EXPECT_TRUE(diag.Top.empty());
  ASSERT_EQ(got.Value.Accounts.size(), 1u);
  ASSERT_EQ(got.Value.Accounts[0].Rows.size(), 1u);
  const types::LedgerAccountRow& row = got.Value.Accounts[0].Rows[0];
  EXPECT_EQ(row.Verification.String(), "A2");
  EXPECT_EQ(row.Date, (types::Date{2026, 3, 1}));
  EXPECT_EQ(row.Description(), "Repaid A1");
  EXPECT_EQ(row.Project(), "P7");
  EXPECT_EQ(got.Value.Accounts[0].Unit(row), "S\xE4lj");
  EXPECT_EQ(row.Debet, 100000);
  EXPECT_EQ(row.Kredit, 1250);
}

// An account copied out of a load that is gone at once holds its texts.
TEST(LoadSheet, ACopiedAccountOutlivesTheLoad) {
  const types::LedgerAccount acc = vismaparse::LoadSheet(kData + "/ledger.csv").Value.Accounts.at(0);
  EXPECT_EQ(acc.Name, "Utlägg anställda");
  ASSERT_FALSE(acc.Rows.empty());
  EXPECT_EQ(acc.Rows[0].Description(), "Hotel");
  EXPECT_EQ(acc.Unit(acc.Rows[0]), "Sales");
  const types::Organization org = vismaparse::LoadSheet(kData + "/ledger.csv").Value;
  EXPECT_EQ(org.Accounts.at(0), acc);
}

TEST(LoadSheet, OnlyAccountGivesTheSameAccountsAndDiagnostics) {
  Collected all_diag, only_diag;
  const auto all = vismaparse::LoadSheet(kData + "/export.csv", {}, all_diag.diagnostics());
  const auto only =
      vismaparse::LoadSheet(kData + "/export.csv", vismaparse::LoadOptions{2820}, only_diag.diagnostics());
  ASSERT_TRUE(only.ok());
  ASSERT_EQ(only.Value.Accounts.size(), 1u);
  EXPECT_EQ(only.Value.Accounts[0], all.Value.Accounts[1]);
  EXPECT_EQ(only_diag.Blocks, all_diag.Blocks);
}

TEST(LoadSheet, CellCountErrorAfterAQuotedCellOverLines) {
  const auto got = vismaparse::LoadSheet(kData + "/bad-count.csv");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, "record on line 4: wrong number of fields");
  EXPECT_TRUE(got.Value.Accounts.empty());
}

TEST(LoadSheet, FileErrors) {
  const std::string missing = kData + "/no-such-export.csv";
  auto got = vismaparse::LoadSheet(missing);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, "open " + missing + ": no such file or directory");

  got = vismaparse::LoadSheet(kData);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, "read " + kData + ": is a directory");
  EXPECT_TRUE(got.Value.Accounts.empty());
}

TEST(LoadSheet, PermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read any file";
  TempDir dir;
  const std::string path = dir.file("locked.csv");
  std::ofstream(path) << "Konto;x\n";
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  const auto got = vismaparse::LoadSheet(path);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, "open " + path + ": permission denied");
}

TEST(LoadSheet, EmptyFile) {
  TempDir dir;
  const std::string path = dir.file("empty.csv");
  { std::ofstream create(path); }
  const auto got = vismaparse::LoadSheet(path);
  EXPECT_TRUE(got.ok());
  EXPECT_TRUE(got.Value.Accounts.empty());
}

TEST(LoadSheet, ReadsAPipeOfUnknownSize) {
  TempDir dir;
  const std::string path = dir.file("export.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);

  // Enough lines to outgrow the first buffer several times.
  std::ostringstream text;
  text << "Konto;Ver;Datum;Text;;;;;;;;\n2820 Utl\xC3\xA4gg;;;;;;;;;;;\n;;;;;;;;;;;\n";
  const int rows = 20000;
  for (int i = 1; i <= rows; ++i) text << ";A" << i << ";2026-01-05;Receipt;;;;;;;1,00;\n";
  text << ";;;;;;;;;;;\nSumma;;;;;;;;;;;\n";
  const std::string bytes = text.str();
  ASSERT_GT(bytes.size(), 4u * 64 * 1024);

  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  const auto got = vismaparse::LoadSheet(path);
  writer.join();
  ASSERT_TRUE(got.ok()) << got.Error->Message;
  ASSERT_EQ(got.Value.Accounts.size(), 1u);
  ASSERT_EQ(got.Value.Accounts[0].Rows.size(), static_cast<std::size_t>(rows));
  EXPECT_EQ(got.Value.Accounts[0].Rows.back().Verification.String(), "A" + std::to_string(rows));
}

// Runs f with descriptor `fd` as standard input.
template <class F>
void withStdin(int fd, F&& f) {
  const int saved = ::dup(STDIN_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(::dup2(fd, STDIN_FILENO), 0);
  f();
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
}

// "-" is standard input, read from where it stands: a file that was read
// part of the way gives only the rest, not the mapping of the whole file.
TEST(LoadSheet, DashReadsStandardInputFromWhereItStands) {
  TempDir dir;
  const std::string path = dir.file("export.csv");
  const std::string skipped =
      "Konto;;;;;;;;;;;\n2820 First;;;;;;;;;;;\n;;;;;;;;;;;\n;A1;2026-01-05;x;;;;;;;1,00;\n;;;;;;;;;;;\n";
  std::ofstream(path) << skipped << "2820 Utl\xC3\xA4gg;;;;;;;;;;;\n;;;;;;;;;;;\n"
                      << ";A2;2026-01-05;x;;;;;;;1,00;\n;;;;;;;;;;;\nSumma;;;;;;;;;;;\n";
  const struct {
    std::size_t Skip;
    std::vector<std::string> Want;  // the verification of each account's row
  } cases[] = {{0, {"A1", "A2"}}, {skipped.size(), {"A2"}}};
  for (const auto& c : cases) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string head(c.Skip, '\0');
    ASSERT_EQ(::read(fd, head.data(), c.Skip), static_cast<ssize_t>(c.Skip));
    base::Result<types::Organization> got;
    withStdin(fd, [&] { got = vismaparse::LoadSheet("-"); });
    ::close(fd);
    ASSERT_TRUE(got.ok()) << got.Error->Message;
    std::vector<std::string> rows;
    for (const auto& a : got.Value.Accounts) {
      for (const auto& r : a.Rows) rows.push_back(r.Verification.String());
    }
    EXPECT_EQ(rows, c.Want) << c.Skip;
  }
}

TEST(LoadSheet, DashNamesStandardInputInErrors) {
  TempDir dir;
  const int fd = ::open(dir.file("").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  base::Result<types::Organization> got;
  withStdin(fd, [&] { got = vismaparse::LoadSheet("-"); });
  ::close(fd);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.Error->Message, "read -: is a directory");
}

}  // namespace

namespace {

// What a load gives and tells, for comparing loads of the same text.
struct Outcome {
  types::Organization Org;
  std::string Error;
  std::vector<std::string> Blocks;
  std::vector<std::string> Top;
  std::vector<vismaparse::RefusedLine> Refused;

  bool operator==(const Outcome&) const = default;
};

// The load of `text` in windows of `window` bytes, from memory or, with
// `file`, from a file, whose bytes the threads that read a window copy.
Outcome loadWindowed(std::string_view text, std::size_t window, unsigned threads, std::optional<int64_t> only,
                     const std::string& file = "") {
  Outcome out;
  Collected diag;
  vismaparse::LoadOptions options;
  options.Window = window;
  options.Threads = threads;
  options.MinReadSlice = 1;
  options.MinSliceLines = 1;
  options.OnlyAccount = only;
  options.Refused = &out.Refused;
  base::Result<types::Organization> got;
  if (file.empty()) {
    got = vismaparse::loadBuffer(text, options, diag.diagnostics());
  } else {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const int fd = ::open(file.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    got = vismaparse::loadFile(fd, file, {}, options, diag.diagnostics());
    ::close(fd);
  }
  out.Org = std::move(got.Value);
  if (got.Error) out.Error = got.Error->Message;
  out.Blocks = diag.Blocks;
  out.Top = diag.Top;
  return out;
}

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The text is read window by window, each window's lines handed on while
// the rest is still unread. Whatever the window, so wherever its end
// falls (inside a line, a quoted cell, a CR LF pair, a run of empty lines,
// between a block's last line and the next account line, above or below
// the heading), and however many threads read each window, the load and
// all it tells are those of a load in one window.
TEST(LoadBuffer, AnyWindowLoadsAlike) {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& entry : std::filesystem::directory_iterator(kData)) {
    if (entry.is_regular_file()) texts.emplace_back(entry.path().filename().string(), fileText(entry.path()));
  }
  const std::string heading = "Konto;Ver.nr;Datum;Text;Kostnadsst\xC3\xA4lle;;;;;;Debet;Kredit\n";
  texts.emplace_back("late heading", "2820 Early;;;;;;;;;;;\n;;;;;;;;;;;\n;A1;2026-01-02;x;;;;;;;1,00;\n;;;;;;;;;;;\n" +
                                         heading + "2820 Utl\xC3\xA4gg;;;;;;;;;;;\n;;;;;;;;;;;\n" +
                                         ";A1;2026-01-02;y;sales;;;;;;1,00;\n;;;;;;;;;;;\nSumma;;;;;;;;;;;\n");
  texts.emplace_back("quoted line breaks",
                     heading + "2820 Utl\xC3\xA4gg;;;;;;;;;;;\n;;;;;;;;;;;\n" +
                         ";A1;2026-01-02;\"one\n\"\"two\"\"\r\nthree\";sales;;;;;;1,00;\n"
                         ";A2;2026-01-02;\"A1\";sales;;;;;;;1,00\n;;;;;;;;;;;\nSumma;;;;;;;;;;;\n");
  texts.emplace_back("empty lines and refused rows",
                     heading + "\n\n2820 Utl\xC3\xA4gg;;;;;;;;;;;\r\n\r\n;;;;;;;;;;;\n\n\n" +
                         ";A1;2026-01-02;x;sales;;;;;;1,0x;\n\n;A2;2026-01-02;y;sales;;;;;;1,00;\n" +
                         "2890 Next;;;;;;;;;;;\n;;;;;;;;;;;\n;;;;;;;;;;;\n" + heading + "Summa;;;;;;;;;;;");
  texts.emplace_back("wrong cell count late", heading + "2820 A;;;;;;;;;;;\n;;;;;;;;;;;\n;;;;;;;;;;;\nshort;\n");
  texts.emplace_back("unclosed quote", heading + "2820 A;;;;;;;;;;;\n;;;;;;;;;;;\n;A1;\"open;;;;;;;;;;\n");
  TempDir dir;
  const std::string file = dir.file("export.csv");
  for (const auto& [name, text] : texts) {
    for (const std::optional<int64_t> only : {std::optional<int64_t>(), std::optional<int64_t>(2820)}) {
      const Outcome whole = loadWindowed(text, vismaparse::kLoadWindow, 1, only);
      for (const std::size_t window : {1, 2, 3, 5, 8, 13, 31, 64, 200}) {
        for (const unsigned threads : {1u, 3u}) {
          SCOPED_TRACE(name + " window=" + std::to_string(window) + " threads=" + std::to_string(threads) +
                       (only ? " only" : ""));
          EXPECT_EQ(loadWindowed(text, window, threads, only), whole);
          if (threads > 1) {
            EXPECT_EQ(loadWindowed(text, window, threads, only, file), whole) << "from the file";
          }
        }
      }
    }
  }
}

// Large windows are read in pieces: each thread copies a slice from the
// file a piece at a time and scans it at once, a line that runs past a
// piece is read again from the next, and a line longer than a piece (here
// a quoted cell over many lines) grows the piece. Wherever the pieces
// fall, the load and what it tells, the physical line of a cell-count
// error included, are those of one scan of the text in memory.
TEST(LoadSheet, LargeWindowsReadFromTheFileLoadAlike) {
  const std::string heading = "Konto;Ver.nr;Datum;Text;Kostnadsst\xC3\xA4lle;;;;;;Debet;Kredit\n";
  std::string body;
  for (int i = 0; i < 40000; ++i) {
    body += ";A" + std::to_string(i) + ";2026-01-02;";
    body += i % 997 == 0 ? "\"two\nlines\"" : "row " + std::to_string(i);
    body += ";sales;;;;;;1,00;\n";
    if (i == 20000) {
      body += ";B1;2026-01-02;\"";
      for (int k = 0; k < 9000; ++k) body += "a long quoted text that runs over many lines;\n";
      body += "\";sales;;;;;;;2,00\n";
    }
  }
  const std::string plain = heading + "2820 Utl\xC3\xA4gg;;;;;;;;;;;\n;;;;;;;;;;;\n" + body + "Summa;;;;;;;;;;;\n";
  const std::pair<std::string, std::string> texts[] = {
      {"plain", plain},
      {"wrong cell count late", plain + "\n\n\"x\ny\";short\n" + body},
  };
  TempDir dir;
  const std::string file = dir.file("large.csv");
  for (const auto& [name, text] : texts) {
    for (const std::optional<int64_t> only : {std::optional<int64_t>(), std::optional<int64_t>(2820)}) {
      const Outcome whole = loadWindowed(text, text.size(), 1, only);
      for (const std::size_t window : {std::size_t{300} << 10, std::size_t{1} << 20, vismaparse::kLoadWindow}) {
        for (const unsigned threads : {1u, 2u, 3u, 7u}) {
          SCOPED_TRACE(name + " window=" + std::to_string(window) + " threads=" + std::to_string(threads) +
                       (only ? " only" : ""));
          EXPECT_EQ(loadWindowed(text, window, threads, only, file), whole);
        }
      }
    }
  }
}
