// The load after the file is read, with the block diagnostics handed to a
// caller's function, so texts in memory can be loaded and checked.
#ifndef TALLYFOX_VISMAPARSE_LOAD_H_
#define TALLYFOX_VISMAPARSE_LOAD_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "types/types.h"
#include "vismaparse/buffer.h"
#include "vismaparse/vismaparse.h"

namespace vismaparse {

// Called once per block that cannot be read, in file order, with its error.
using BlockErrorSink = std::function<void(const base::Error&)>;

// Reads `bytes` by the dialect and turns its blocks into accounts, which
// then own `bytes`. Fails only with the cell-count error, before any block
// is formed.
base::Result<types::Organization> loadBuffer(Bytes bytes, const LoadOptions& options,
                                             const BlockErrorSink& on_block_error);

// The load of open file `fd` from where it stands to its end, named `path`
// in errors. A non-empty regular file at its start is mapped, anything
// else (pipes, terminals, files that tell no size) is read.
// A mapped file that shrinks or is written while it is read fails with
// "read PATH: file changed while it was being read". The mapping, and its
// guard against a file that shrinks, live as long as the Organization.
// `after_map`, when set, runs once the file is mapped (tests change the
// file there).
base::Result<types::Organization> loadFile(int fd, const std::string& path,
                                           const LoadOptions& options,
                                           const BlockErrorSink& on_block_error,
                                           const std::function<void()>& after_map = {});

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_LOAD_H_
