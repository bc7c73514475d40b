#include "vismaparse/load.h"

#include <cstdio>

#include "log/log.h"
#include "vismaparse/blocks.h"
#include "vismaparse/dialect.h"
#include "vismaparse/file.h"

namespace vismaparse {

base::Result<types::Organization> loadBuffer(Buffer bytes, const LoadOptions& options,
                                             const BlockErrorSink& on_block_error) {
  auto sheet = readSheet(std::move(bytes));
  if (!sheet.ok()) return {{}, std::move(sheet.error)};

  const Lines body = trimHeaders(Lines(sheet.value));
  types::Organization org;
  for (const accountRange& r : accountRanges(body)) {
    const auto low = static_cast<std::size_t>(r.Low);
    const auto high = static_cast<std::size_t>(r.High);
    auto account = constructLedgerAccount(body.sub(low, high - low), options.only_account);
    if (!account.ok()) {
      on_block_error(*account.error);
      continue;
    }
    if (options.only_account && account.value.AccountNumber != *options.only_account) continue;
    org.Accounts.push_back(std::move(account.value));
  }
  return {std::move(org), {}};
}

base::Result<types::Organization> LoadSheet(const std::string& path) {
  return LoadSheet(path, LoadOptions{});
}

base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options) {
  auto fd = openFile(path);
  if (!fd.ok()) return {{}, std::move(fd.error)};

  // The file stays open until everything else is done, on every path.
  struct CloseAtEnd {
    int fd;
    const std::string& path;
    ~CloseAtEnd() {
      if (const auto err = closeFile(fd, path)) std::printf("%s\n", err->message.c_str());
    }
  } close_at_end{fd.value, path};

  auto bytes = readAll(fd.value, path);
  if (!bytes.ok()) return {{}, std::move(bytes.error)};
  return loadBuffer(std::move(bytes.value), options, [](const base::Error& err) {
    diag::Error(kBlockErrorMessage, err.message);
  });
}

}  // namespace vismaparse
