#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmd/report.h"
#include "text/quote.h"

namespace {

std::string data(const char* name) { return std::string(TALLYFOX_TEST_DATA) + "/" + name; }

// Sends file descriptor 2 to a temporary file while it lives, so that the
// diagnostic lines can be read back and their timing against the report
// observed.
class StderrToFile {
 public:
  StderrToFile() {
    char name[] = "/tmp/tallyfox-report-test-XXXXXX";
    fd_ = mkstemp(name);
    unlink(name);
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fd_, 2);
  }
  ~StderrToFile() {
    dup2(saved_, 2);
    close(saved_);
    close(fd_);
  }
  // Bytes written to standard error so far.
  long Size() const {
    struct stat st {};
    fstat(fd_, &st);
    return static_cast<long>(st.st_size);
  }
  std::string Text() const {
    std::string s(static_cast<std::size_t>(Size()), '\0');
    if (pread(fd_, s.data(), s.size(), 0) < 0) s.clear();
    return s;
  }

 private:
  int fd_ = -1;
  int saved_ = -1;
};

// The diagnostic line without its local date and time ("YYYY/MM/DD HH:MM:SS").
std::vector<std::string> logLines(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) {
    EXPECT_GT(line.size(), 19u) << line;
    out.push_back(line.substr(std::min<std::size_t>(19, line.size())));
  }
  return out;
}

struct Outcome {
  base::MaybeError error;
  std::string out;
  std::string err;
};

Outcome run(const std::string& path, const std::vector<std::string>& units, int64_t account = 2820) {
  StderrToFile capture;
  std::ostringstream out;
  Outcome r;
  r.error = cmd::RunOutlayReport(path, units, account, out);
  r.out = out.str();
  r.err = capture.Text();
  return r;
}

const char* const kEmptyUnit =
    "----- Faulty verifications in  -----\n"
    "A40 - Taxi\n"
    "debet left: 0.00\n"
    "kredit left: 120.05\n"
    "\n"
    "\n";
const char* const kEkonomi =
    "----- Faulty verifications in ekonomi -----\n"
    "A50 - Porto\n"
    "debet left: 0.00\n"
    "kredit left: 0.07\n"
    "\n"
    "\n";
const char* const kSales =
    "----- Faulty verifications in sales -----\n"
    "A11 - Flights\n"
    "debet left: 0.00\n"
    "kredit left: 400.00\n"
    "contributing verifications: [A21]\n"
    "\n"
    "A22 - Repaid A12\n"
    "debet left: 200.00\n"
    "kredit left: 0.00\n"
    "\n"
    "A23 - Parking receipt 471\n"
    "debet left: 80.00\n"
    "kredit left: 0.00\n"
    "\n"
    "\n";

TEST(RunOutlayReport, UnitFilterIsByteExactOnTheKey) {
  const struct {
    const char* name;
    std::vector<std::string> units;
    std::string want;
    std::vector<std::string> warnings;  // log lines without date and time
  } cases[] = {
      // Units in ascending key order; the settled unit lager has no heading.
      {"all", {}, std::string(kEmptyUnit) + kEkonomi + kSales, {}},
      {"upper case matches no key", {"Sales"}, "", {" WARN unit not in account unit=Sales account=2820"}},
      {"one key covers Sales, SALES and sales", {"sales"}, kSales, {}},
      {"two keys", {"sales", "ekonomi"}, std::string(kEkonomi) + kSales, {}},
      {"the empty key", {"", "sales"}, std::string(kEmptyUnit) + kSales, {}},
      {"settled unit", {"lager"}, "", {}},
      {"no trimming", {"sales "}, "", {R"( WARN unit not in account unit="sales " account=2820)"}},
      // Each missing value once, in the order given.
      {"unknown units", {"ledning", "sales", "Lager", "ledning", "Lager"}, kSales,
       {" WARN unit not in account unit=ledning account=2820",
        " WARN unit not in account unit=Lager account=2820"}},
  };
  for (const auto& c : cases) {
    const Outcome r = run(data("report-units.csv"), c.units);
    EXPECT_FALSE(r.error) << c.name;
    EXPECT_EQ(r.out, c.want) << c.name;
    EXPECT_EQ(logLines(r.err), c.warnings) << c.name;
  }
}

TEST(RunOutlayReport, EmptyUnitIsToldMissingOnlyBesideAnotherValue) {
  // two_blocks.csv has no line with an empty unit cell in account 2820.
  const Outcome beside = run(data("report-two-blocks.csv"), {"", "sales"});
  EXPECT_EQ(logLines(beside.err),
            std::vector<std::string>{R"( WARN unit not in account unit="" account=2820)"});
  // Alone, an empty value reads back as no value: every unit, nothing told.
  EXPECT_EQ(run(data("report-two-blocks.csv"), {}).err, "");
}

TEST(RunOutlayReport, EverythingSettledPrintsNothing) {
  const Outcome r = run(data("report-settled.csv"), {});
  EXPECT_FALSE(r.error);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(RunOutlayReport, EveryBlockOfTheAccountIsNettedByItself) {
  const struct {
    int64_t account;
    std::string want;
  } cases[] = {
      // A71 names A10 of the first block, which it cannot reach.
      {2820,
       "----- Faulty verifications in sales -----\n"
       "A10 - Hotel Stockholm\n"
       "debet left: 0.00\n"
       "kredit left: 100.00\n"
       "\n"
       "\n"
       "----- Faulty verifications in sales -----\n"
       "A70 - Taxi\n"
       "debet left: 0.00\n"
       "kredit left: 50.00\n"
       "\n"
       "A71 - Repaid A10\n"
       "debet left: 50.00\n"
       "kredit left: 0.00\n"
       "\n"
       "\n"},
      {2890,
       "----- Faulty verifications in sales -----\n"
       "A60 - Domännamn\n"
       "debet left: 0.00\n"
       "kredit left: 250.00\n"
       "\n"
       "\n"},
      {1930, ""},
      {0, ""},
  };
  for (const auto& c : cases) {
    const Outcome r = run(data("report-two-blocks.csv"), {}, c.account);
    EXPECT_FALSE(r.error) << c.account;
    EXPECT_EQ(r.out, c.want) << c.account;
    // An account no block carries is told, units or not.
    const std::vector<std::string> missing = {" WARN account not in export account=" +
                                              std::to_string(c.account)};
    EXPECT_EQ(logLines(r.err), c.want.empty() ? missing : std::vector<std::string>{}) << c.account;
    if (c.want.empty()) {
      EXPECT_EQ(logLines(run(data("report-two-blocks.csv"), {"x"}, c.account).err), missing);
    }
  }
}

// Writes through to a string and notes how much standard error held when
// the first byte of the report arrived.
class WatchingBuf : public std::stringbuf {
 public:
  explicit WatchingBuf(const StderrToFile& err) : err_(err) {}
  long stderr_at_first_write = -1;

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    note();
    return std::stringbuf::xsputn(s, n);
  }
  int_type overflow(int_type c) override {
    note();
    return std::stringbuf::overflow(c);
  }

 private:
  void note() {
    if (stderr_at_first_write < 0) stderr_at_first_write = err_.Size();
  }
  const StderrToFile& err_;
};

// The block diagnostics, then the refused lines in file order, then the
// units not found: all of them before the report's first byte.
TEST(RunOutlayReport, DiagnosticsComeInOrderBeforeTheReport) {
  const struct {
    const char* file;
    std::vector<std::string> units;
    std::vector<std::string> want;  // log lines without date and time
  } cases[] = {
      {"report-malformed.csv", {},
       {R"( ERROR construct bookeeping account err="parse integer: parsing \"Konto\": invalid syntax")"}},
      // The repeated heading line cuts the first block, so A12 is never read.
      {"report-refused.csv", {"ledning", "sales"},
       {R"( ERROR construct bookeeping account err="parse integer: parsing \"Konto\": invalid syntax")",
        R"( WARN transaction line dropped line=5 err="Kredit \"1 234,50\": parse integer: parsing \"1 234\": invalid syntax")",
        R"( WARN transaction line dropped line=13 err="Kredit \"1,2,3\": parse amount: parsing \"1,2,3\": more than one comma")",
        " WARN unit not in account unit=ledning account=2820"}},
  };
  for (const auto& c : cases) {
    StderrToFile capture;
    WatchingBuf buf(capture);
    std::ostream out(&buf);
    const base::MaybeError error = cmd::RunOutlayReport(data(c.file), c.units, 2820, out);
    EXPECT_FALSE(error) << c.file;
    EXPECT_EQ(buf.str(),
              "----- Faulty verifications in sales -----\n"
              "A10 - Hotel Stockholm\n"
              "debet left: 0.00\n"
              "kredit left: 450.00\n"
              "\n"
              "\n")
        << c.file;
    const std::string err = capture.Text();
    EXPECT_EQ(logLines(err), c.want) << c.file;
    EXPECT_EQ(buf.stderr_at_first_write, static_cast<long>(err.size())) << c.file;
  }
}

TEST(RunOutlayReport, LoadFailureIsLoggedAndReturnedUnchanged) {
  const std::string missing = data("no-such-export.csv");
  const Outcome r = run(missing, {});
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, "open " + missing + ": no such file or directory");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(logLines(r.err), std::vector<std::string>{" ERROR load sheet failed err=" + text::Quote(r.error->message)});

  const Outcome dir = run(TALLYFOX_TEST_DATA, {});
  ASSERT_TRUE(dir.error);
  EXPECT_EQ(dir.error->message, "read " + std::string(TALLYFOX_TEST_DATA) + ": is a directory");
  EXPECT_EQ(dir.out, "");
  EXPECT_EQ(logLines(dir.err), std::vector<std::string>{" ERROR load sheet failed err=" + text::Quote(dir.error->message)});
}

}  // namespace
