#include "ledger/ledger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "sheet/file.h"
#include "text/case.h"

namespace ledger {
namespace {

struct Head {
  std::string Bytes;
  // Whether the bytes were taken from the descriptor, so that whoever
  // reads on must be handed them.
  bool Taken = false;
};

// The first bytes of `fd` from where it stands. A regular file is peeked
// at without moving its offset; anything else (a pipe) gives them up, up
// to sie::kSniffBytes or its end.
base::Result<Head> head(int fd, const std::string& path) {
  Head h;
  h.Bytes.resize(sie::kSniffBytes);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= 0) {
      ssize_t n;
      do {
        n = ::pread(fd, h.Bytes.data(), h.Bytes.size(), at);
      } while (n < 0 && errno == EINTR);
      // A file that cannot be read here fails in the read that follows,
      // with the reader's own error.
      h.Bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      return {std::move(h), {}};
    }
  }
  if (S_ISDIR(st.st_mode)) {
    h.Bytes.clear();
    return {std::move(h), {}};
  }
  h.Taken = true;
  std::size_t used = 0;
  while (used < h.Bytes.size()) {
    const ssize_t n = ::read(fd, h.Bytes.data() + used, h.Bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {{}, base::Error{"read " + path + ": " + text::SystemReason(errno)}};
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  h.Bytes.resize(used);
  return {std::move(h), {}};
}

base::Result<types::Organization> loadFd(int fd, const std::string& path, const vismaparse::LoadOptions& options,
                                         const Diagnostics& diagnostics) {
  auto first = head(fd, path);
  if (!first.ok()) return {{}, std::move(first.Error)};
  const std::string_view taken = first.Value.Taken ? std::string_view(first.Value.Bytes) : std::string_view();
  if (sie::StartsSie(first.Value.Bytes)) return sie::LoadSie(fd, path, taken, options, diagnostics.Warning);
  vismaparse::LoadDiagnostics sheet;
  sheet.BlockError = diagnostics.BlockError;
  sheet.NoHeading = diagnostics.NoHeading;
  sheet.HeadingMissing = diagnostics.HeadingMissing;
  sheet.WrongCellCount = diagnostics.WrongCellCount;
  return vismaparse::LoadSheetFrom(fd, path, taken, options, sheet);
}

}  // namespace

base::Result<types::Organization> Load(const std::string& path, const vismaparse::LoadOptions& options,
                                       const Diagnostics& diagnostics) {
  return sheet::readOpenFile<types::Organization>(
      path, [&](int fd) { return loadFd(fd, path, options, diagnostics); }, diagnostics.CloseError);
}

}  // namespace ledger
