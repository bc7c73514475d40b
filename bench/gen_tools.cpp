#include "gen_tools.h"

#include <errno.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bench {

bool ParseSize(const char* text, uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (errno != 0 || end == text || !(v >= 0)) return false;
  std::string unit(end);
  for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  double mult = 1;
  if (unit.empty() || unit == "b")
    mult = 1;
  else if (unit == "k" || unit == "kb")
    mult = 1e3;
  else if (unit == "m" || unit == "mb")
    mult = 1e6;
  else if (unit == "g" || unit == "gb")
    mult = 1e9;
  else if (unit == "kib")
    mult = 1024.0;
  else if (unit == "mib")
    mult = 1024.0 * 1024;
  else if (unit == "gib")
    mult = 1024.0 * 1024 * 1024;
  else
    return false;
  const double bytes = v * mult;
  if (bytes > 1e13) return false;
  out = static_cast<uint64_t>(bytes);
  return true;
}

bool ParseUint(const char* text, uint64_t& out) {
  if (*text < '0' || *text > '9') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

void WriteAll(int fd, std::string_view piece, const char* who) {
  while (!piece.empty()) {
    const ssize_t w = ::write(fd, piece.data(), piece.size());
    if (w < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "%s: write: %s\n", who, std::strerror(errno));
      std::exit(1);
    }
    piece.remove_prefix(static_cast<std::size_t>(w));
  }
}

}  // namespace bench
