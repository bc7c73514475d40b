#include "log/log.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "text/quote.h"
#include "text/utf8.h"

namespace diag {
namespace {

// A value stands bare unless a reader could not tell where it ends or what
// bytes it holds: empty, a space or '=' or '"', a control character, or a
// non-ASCII character that is broken, a space or not printable. A backslash
// or DEL alone is left as it is.
bool NeedsQuoting(std::string_view value) {
  if (value.empty()) return true;
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == ' ' || c == '=' || c == '"') return true;
      ++i;
      continue;
    }
    const text::Rune r = text::DecodeRune(value, i);
    if (!r.valid || text::IsSpace(r.rune) || !text::IsPrint(r.rune)) return true;
    i += static_cast<std::size_t>(r.width);
  }
  return false;
}

void AppendTwoDigits(std::string& out, int v) {
  out += static_cast<char>('0' + (v / 10) % 10);
  out += static_cast<char>('0' + v % 10);
}

// Writes all of `line` to standard error, resuming after partial writes and
// interruptions. A failing standard error has nowhere to report to.
void WriteAll(const std::string& line) {
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string FormatErrorLine(const std::tm& local_time, std::string_view message,
                            std::string_view err) {
  // The year may lie outside 0..9999 only for a broken clock; print it whole.
  char year[24];
  const long long y = 1900LL + local_time.tm_year;
  std::snprintf(year, sizeof year, "%04lld", y);

  std::string out;
  out.reserve(32 + message.size() + err.size());
  out += year;
  out += '/';
  AppendTwoDigits(out, local_time.tm_mon + 1);
  out += '/';
  AppendTwoDigits(out, local_time.tm_mday);
  out += ' ';
  AppendTwoDigits(out, local_time.tm_hour);
  out += ':';
  AppendTwoDigits(out, local_time.tm_min);
  out += ':';
  AppendTwoDigits(out, local_time.tm_sec);
  out += " ERROR ";
  out += message;
  out += " err=";
  if (NeedsQuoting(err)) {
    out += text::Quote(err);
  } else {
    out += err;
  }
  out += '\n';
  return out;
}

void Error(std::string_view message, std::string_view err) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) local = std::tm{};
  WriteAll(FormatErrorLine(local, message, err));
}

}  // namespace diag
