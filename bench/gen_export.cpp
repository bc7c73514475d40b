// gen_export: writes a synthetic general-ledger export (export_gen.h) of a
// given size to a file or standard output.

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "export_gen.h"
#include "gen_tools.h"

namespace {

const char kUsage[] =
    "usage: gen-export [--size SIZE] [--seed N] [-o FILE] [--crlf]\n"
    "                  [--outlay-percent P] [--blank-lines N] [--bad-last-line]\n"
    "                  [--quoted-breaks]\n"
    "Writes a synthetic ledger export of about SIZE bytes (default 10M; k, M, G\n"
    "are powers of 1000, KiB, MiB, GiB powers of 1024) to FILE or standard output.\n"
    "The same seed and size give the same bytes.\n"
    "  --outlay-percent P  share of the body spent on account 2820 (default 8); 100\n"
    "                      writes an export of that account alone, one block\n"
    "  --blank-lines N     N empty lines before the footer (line numbers grow, no content)\n"
    "  --bad-last-line     the footer has one cell too few, so the read fails on the last line\n"
    "  --quoted-breaks     plain descriptions become quoted cells of 4 to 12 short lines, so\n"
    "                      most line breaks lie inside quotes\n";

}  // namespace

int main(int argc, char** argv) {
  bench::ExportOptions opt;
  const char* output = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "gen-export: %s needs a value\n%s", name, kUsage);
        std::exit(2);
      }
      return argv[++i];
    };
    bool ok = true;
    if (a == "--size") {
      ok = bench::ParseSize(value("--size"), opt.Size);
    } else if (a == "--seed") {
      ok = bench::ParseUint(value("--seed"), opt.Seed);
    } else if (a == "-o" || a == "--output") {
      output = value("-o");
    } else if (a == "--blank-lines") {
      ok = bench::ParseUint(value("--blank-lines"), opt.BlankLines);
    } else if (a == "--outlay-percent") {
      uint64_t p = 0;
      ok = bench::ParseUint(value("--outlay-percent"), p) && p <= 100;
      opt.OutlayPercent = static_cast<int>(p);
    } else if (a == "--bad-last-line") {
      opt.BadLastLine = true;
    } else if (a == "--quoted-breaks") {
      opt.QuotedBreaks = true;
    } else if (a == "--crlf") {
      opt.Crlf = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else {
      std::fprintf(stderr, "gen-export: unknown argument %s\n%s", argv[i], kUsage);
      return 2;
    }
    if (!ok) {
      std::fprintf(stderr, "gen-export: bad value for %s\n%s", argv[i - 1], kUsage);
      return 2;
    }
  }

  int fd = 1;
  if (output != nullptr) {
    fd = ::open(output, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "gen-export: open %s: %s\n", output, std::strerror(errno));
      return 1;
    }
  }
  // Each piece goes to write(2) whole, looping on short writes.
  bench::WriteExport(opt, [fd](std::string_view piece) { bench::WriteAll(fd, piece, "gen-export"); });
  if (output != nullptr && ::close(fd) != 0) {
    std::fprintf(stderr, "gen-export: close %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}
