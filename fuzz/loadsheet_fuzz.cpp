// LoadSheet over a file holding arbitrary bytes (a memfd, reopened by its
// /proc path, so no disk is touched).
//
// Properties: the file load equals the in-memory load of the same bytes,
// and both equal the load of reference_load.h (accounts, rows, block
// diagnostics, and the refused lines with the physical line each begins
// on); loading only one account gives that account's blocks of the full
// load, exactly the full load's block diagnostics, and the refused lines of
// that account's blocks only; CR LF loads like LF; every row read has a
// one-letter series, a present unit and no invoices.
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
#include "reference_load.h"
#include "types/types.h"
#include "vismaparse/buffer.h"
#include "vismaparse/load.h"
#include "vismaparse/vismaparse.h"

namespace {

struct Load {
  types::Organization org;
  std::optional<std::string> error;
  std::vector<std::string> block_errors;
  std::vector<vismaparse::RefusedLine> refused;

  bool operator==(const Load&) const = default;
};

// The refused lines of the reference load, of account `only` when given,
// matched against `got`: the same lines, each error starting as expected.
bool SameRefused(const std::vector<vismaparse::RefusedLine>& got, const fuzzing::ReferenceLoad& ref,
                 std::optional<int64_t> only = std::nullopt) {
  std::size_t i = 0;
  for (const auto& want : ref.refused) {
    if (only && want.account != *only) continue;
    if (i == got.size() || got[i].line != want.line || got[i].error.rfind(want.prefix, 0) != 0) return false;
    ++i;
  }
  return i == got.size();
}

Load LoadBytes(std::string_view bytes, std::optional<int64_t> only = std::nullopt) {
  Load out;
  vismaparse::LoadOptions options;
  options.only_account = only;
  options.refused = &out.refused;
  auto r = vismaparse::loadBuffer(vismaparse::bufferOf(bytes), options,
                                  [&](const base::Error& e) { out.block_errors.push_back(e.message); });
  out.org = std::move(r.value);
  if (r.error) out.error = r.error->message;
  return out;
}

bool OneLetter(std::string_view s) {
  return s.size() == 1 && ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

int Memfd() {
  static const int fd = [] {
    const int f = memfd_create("export", 0);
    if (f < 0) std::abort();
    return f;
  }();
  return fd;
}

std::string WithoutCr(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != '\r') out += c;
  }
  return out;
}

std::string ToCrLf(std::string_view s) {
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

  const int fd = Memfd();
  FUZZ_CHECK(ftruncate(fd, 0) == 0);
  FUZZ_CHECK(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const base::Result<types::Organization> file = vismaparse::LoadSheet(path);

  const Load full = LoadBytes(input);
  FUZZ_CHECK(file.value == full.org);
  FUZZ_CHECK(file.error.has_value() == full.error.has_value());
  if (file.error) {
    FUZZ_CHECK(file.error->message == *full.error);
    FUZZ_CHECK(full.org.Accounts.empty() && full.block_errors.empty());
  }

  // The load the description gives, down to each row and diagnostic.
  const fuzzing::ReferenceLoad ref = fuzzing::ReferenceLoadBytes(input);
  FUZZ_CHECK(full.error.value_or("") == ref.error);
  FUZZ_CHECK(full.block_errors == ref.block_errors);
  FUZZ_CHECK(full.org == ref.org);
  FUZZ_CHECK(SameRefused(full.refused, ref));
  std::set<int64_t> numbers{2820};
  for (const types::LedgerAccount& a : full.org.Accounts) {
    numbers.insert(a.AccountNumber);
    for (const types::LedgerAccountRow& r : a.Rows) {
      FUZZ_CHECK(OneLetter(r.Verification.Series));
      FUZZ_CHECK(r.OrganizationUnit.has_value());
      FUZZ_CHECK(r.LinkedInvoices.empty());
      for (const types::Verification& v : r.LinkedVerifications) FUZZ_CHECK(OneLetter(v.Series));
    }
  }

  // Loading one account: its blocks, in order, and the same diagnostics.
  int checked = 0;
  for (int64_t number : numbers) {
    if (++checked > 3) break;
    const Load one = LoadBytes(input, number);
    FUZZ_CHECK(one.error == full.error);
    FUZZ_CHECK(one.block_errors == full.block_errors);
    std::vector<types::LedgerAccount> want;
    for (const types::LedgerAccount& a : full.org.Accounts) {
      if (a.AccountNumber == number) want.push_back(a);
    }
    FUZZ_CHECK(one.org.Accounts == want);
    FUZZ_CHECK(SameRefused(one.refused, ref, number));
  }

  const std::string lf = WithoutCr(input);
  FUZZ_CHECK(LoadBytes(ToCrLf(lf)) == LoadBytes(lf));
  return 0;
}
