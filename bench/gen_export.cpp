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

namespace {

// "1G", "100M", "4GiB", "512k", "123456": decimal suffixes are powers of
// 1000, the ...iB ones powers of 1024.
bool ParseSize(const char* text, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text, &end);
  if (errno != 0 || end == text || !(v >= 0)) return false;
  std::string unit(end);
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  double mult = 1;
  if (unit.empty() || unit == "b") mult = 1;
  else if (unit == "k" || unit == "kb") mult = 1e3;
  else if (unit == "m" || unit == "mb") mult = 1e6;
  else if (unit == "g" || unit == "gb") mult = 1e9;
  else if (unit == "kib") mult = 1024.0;
  else if (unit == "mib") mult = 1024.0 * 1024;
  else if (unit == "gib") mult = 1024.0 * 1024 * 1024;
  else return false;
  double bytes = v * mult;
  if (bytes > 1e13) return false;
  out = static_cast<uint64_t>(bytes);
  return true;
}

bool ParseUint(const char* text, uint64_t& out) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

const char kUsage[] =
    "usage: gen-export [--size SIZE] [--seed N] [-o FILE] [--crlf]\n"
    "                  [--outlay-percent P] [--blank-lines N] [--bad-last-line]\n"
    "Writes a synthetic ledger export of about SIZE bytes (default 10M; k, M, G\n"
    "are powers of 1000, KiB, MiB, GiB powers of 1024) to FILE or standard output.\n"
    "The same seed and size give the same bytes.\n"
    "  --outlay-percent P  share of the body spent on account 2820 (default 8); 100\n"
    "                      writes an export of that account alone, one block\n"
    "  --blank-lines N     N empty lines before the footer (line numbers grow, no content)\n"
    "  --bad-last-line     the footer has one cell too few, so the read fails on the last line\n";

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
      ok = ParseSize(value("--size"), opt.size);
    } else if (a == "--seed") {
      ok = ParseUint(value("--seed"), opt.seed);
    } else if (a == "-o" || a == "--output") {
      output = value("-o");
    } else if (a == "--blank-lines") {
      ok = ParseUint(value("--blank-lines"), opt.blank_lines);
    } else if (a == "--outlay-percent") {
      uint64_t p = 0;
      ok = ParseUint(value("--outlay-percent"), p) && p <= 100;
      opt.outlay_percent = static_cast<int>(p);
    } else if (a == "--bad-last-line") {
      opt.bad_last_line = true;
    } else if (a == "--crlf") {
      opt.crlf = true;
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
  bench::WriteExport(opt, [fd](std::string_view piece) {
    while (!piece.empty()) {
      ssize_t w = ::write(fd, piece.data(), piece.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "gen-export: write: %s\n", std::strerror(errno));
        std::exit(1);
      }
      piece.remove_prefix(static_cast<size_t>(w));
    }
  });
  if (output != nullptr && ::close(fd) != 0) {
    std::fprintf(stderr, "gen-export: close %s: %s\n", output, std::strerror(errno));
    return 1;
  }
  return 0;
}
