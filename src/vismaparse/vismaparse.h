// Reader of the general-ledger export: the file, its account blocks and
// the cells of its transaction lines.
#ifndef TALLYFOX_VISMAPARSE_VISMAPARSE_H_
#define TALLYFOX_VISMAPARSE_VISMAPARSE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "types/types.h"

namespace vismaparse {

struct LoadOptions {
  // When set, only accounts with this number are built and returned. Every
  // other block is still checked (cell counts, account number diagnostics),
  // so the diagnostics and errors are those of a full load.
  std::optional<int64_t> only_account;
};

// Reads the export at `path`. On failure the Organization is empty and the
// error is the opening, reading or cell-count error.
base::Result<types::Organization> LoadSheet(const std::string& path);
base::Result<types::Organization> LoadSheet(const std::string& path, const LoadOptions& options);

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_VISMAPARSE_H_
