// LoadSheet over a file holding arbitrary bytes (a memfd, reopened by its
// /proc path, so no disk is touched).
//
// Properties: the file load equals the in-memory load of the same bytes,
// and both equal the load of reference_load.h (accounts, rows, block
// diagnostics, and the refused lines with the physical line each begins
// on); loading only one account gives that account's blocks of the full
// load, exactly the full load's block diagnostics, and the refused lines of
// that account's blocks only; CR LF loads like LF; every row read has a
// one-letter series, a present unit and no invoices. The in-memory load
// is the same on every scan path this machine runs.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "models/reference_load.h"
#include "paths.h"
#include "sheet/buffer.h"
#include "types/types.h"
#include "vismaparse/load.h"
#include "vismaparse/vismaparse.h"

namespace {

struct Load {
  types::Organization Org;
  std::optional<std::string> Error;
  std::vector<std::string> BlockErrors;
  std::vector<vismaparse::RefusedLine> Refused;
  std::string Heading;  // as ReferenceLoad::Heading

  bool operator==(const Load&) const = default;
};

// The refused lines of the reference load, of account `only` when given,
// matched against `got`: the same lines, each error starting as expected.
bool sameRefused(const std::vector<vismaparse::RefusedLine>& got, const models::ReferenceLoad& ref,
                 std::optional<int64_t> only = std::nullopt) {
  std::size_t i = 0;
  for (const auto& want : ref.Refused) {
    if (only && want.Account != *only) continue;
    if (i == got.size() || got[i].Line != want.Line || got[i].Error.rfind(want.Prefix, 0) != 0) return false;
    ++i;
  }
  return i == got.size();
}

// How the bytes are read: the window, and the threads and slices in each.
struct Reading {
  std::size_t Window = vismaparse::kLoadWindow;
  unsigned Threads = 1;
  std::size_t MinReadSlice = vismaparse::kMinReadSlice;
};

Load loadBytes(std::string_view bytes, std::optional<int64_t> only = std::nullopt, const Reading& reading = {}) {
  Load out;
  vismaparse::LoadOptions options;
  options.OnlyAccount = only;
  options.Window = reading.Window;
  options.Threads = reading.Threads;
  options.MinReadSlice = reading.MinReadSlice;
  options.Refused = &out.Refused;
  vismaparse::LoadDiagnostics diagnostics;
  diagnostics.BlockError = [&](const base::Error& e) { out.BlockErrors.push_back(e.Message); };
  diagnostics.NoHeading = [&] { out.Heading = "no heading"; };
  diagnostics.HeadingMissing = [&](const std::vector<std::string_view>& missing) {
    for (const std::string_view m : missing) {
      if (!out.Heading.empty()) out.Heading += ',';
      out.Heading += m;
    }
  };
  auto r = vismaparse::loadBuffer(bytes, options, diagnostics);
  out.Org = std::move(r.Value);
  if (r.Error) out.Error = r.Error->Message;
  return out;
}

bool oneLetter(std::string_view s) {
  return s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

int memfd() {
  static const int fd = [] {
    const int f = memfd_create("export", 0);
    if (f < 0) std::abort();
    return f;
  }();
  return fd;
}

std::string withoutCr(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

std::string toCrLf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const int fd = memfd();
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const base::Result<types::Organization> file = vismaparse::LoadSheet(path);

  const Load full = loadBytes(input);
  FUZZ_CHECK(file.Value == full.Org);
  FUZZ_CHECK(file.Error.has_value() == full.Error.has_value());
  if (file.Error) {
    FUZZ_CHECK(file.Error->Message == *full.Error);
    FUZZ_CHECK(full.Org.Accounts.empty() && full.BlockErrors.empty());
  }

  fuzzing::ForEveryPath([&](sheet::scan::Path) { FUZZ_CHECK(loadBytes(input) == full); });

  // Read in small windows, whose ends fall inside lines, quoted cells and
  // CR LF pairs, and in slices on threads within each: the same load.
  for (const Reading reading : {Reading{1, 1, 1}, Reading{7, 1, 1}, Reading{23, 3, 4}, Reading{200, 4, 16}}) {
    FUZZ_CHECK(loadBytes(input, std::nullopt, reading) == full);
  }
  // The same from the file, whose windows the threads that scan them copy
  // slice by slice, while the last window is handed on.
  for (const Reading reading : {Reading{23, 3, 4}, Reading{200, 4, 16}}) {
    vismaparse::LoadOptions options;
    options.Window = reading.Window;
    options.Threads = reading.Threads;
    options.MinReadSlice = reading.MinReadSlice;
    const base::Result<types::Organization> windowed = vismaparse::LoadSheet(path, options);
    FUZZ_CHECK(windowed.Value == full.Org);
    FUZZ_CHECK(windowed.Error.value_or(base::Error{}).Message == full.Error.value_or(""));
  }

  // The load the description gives, down to each row and diagnostic.
  const models::ReferenceLoad ref = models::ReferenceLoadBytes(input);
  FUZZ_CHECK(full.Error.value_or("") == ref.Error);
  FUZZ_CHECK(full.BlockErrors == ref.BlockErrors);
  if (!full.Error) FUZZ_CHECK(full.Heading == ref.Heading);
  FUZZ_CHECK(full.Org == ref.Org);
  FUZZ_CHECK(sameRefused(full.Refused, ref));
  std::set<int64_t> numbers{2820};
  for (const types::LedgerAccount& a : full.Org.Accounts) {
    numbers.insert(a.AccountNumber);
    for (const types::LedgerAccountRow& r : a.Rows) {
      FUZZ_CHECK(oneLetter(r.Verification.Series));
      FUZZ_CHECK(a.Unit(r).has_value());
      FUZZ_CHECK(r.LinkedInvoices().empty());
      for (const types::Verification& v : r.LinkedVerifications()) FUZZ_CHECK(oneLetter(v.Series));
    }
  }

  // Loading one account: its blocks, in order, and the same diagnostics.
  int checked = 0;
  for (int64_t number : numbers) {
    if (++checked > 3) break;
    const Load one = loadBytes(input, number);
    FUZZ_CHECK(one.Error == full.Error);
    FUZZ_CHECK(one.BlockErrors == full.BlockErrors);
    std::vector<types::LedgerAccount> want;
    for (const types::LedgerAccount& a : full.Org.Accounts) {
      if (a.AccountNumber == number) want.push_back(a);
    }
    FUZZ_CHECK(one.Org.Accounts == want);
    FUZZ_CHECK(sameRefused(one.Refused, ref, number));
  }

  const std::string lf = withoutCr(input);
  FUZZ_CHECK(loadBytes(toCrLf(lf)) == loadBytes(lf));
  return 0;
}
