// The load after the file is read, with the block diagnostics handed to a
// caller's function, so texts in memory can be loaded and checked.
#ifndef TALLYFOX_VISMAPARSE_LOAD_H_
#define TALLYFOX_VISMAPARSE_LOAD_H_

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "types/types.h"
#include "vismaparse/vismaparse.h"

namespace vismaparse {

// Reads `text` by the dialect, window after window as a file is read, and
// turns its blocks into accounts. Fails with the cell-count error, and
// then tells nothing else.
base::Result<types::Organization> loadBuffer(std::string_view text, const LoadOptions& options,
                                             const LoadDiagnostics& diagnostics);

// The load of `head` and then open descriptor `fd` from where it stands to
// its end, named `path` in errors, read through a few reused buffers as
// the bytes come. A regular file that changes while it is read (written,
// grown or shrunk) fails with "read PATH: file changed while it was being
// read", checked before each window and at the end; nothing is told from
// the bytes read then. `before_window`, when set, runs before each check
// (tests change the file there).
base::Result<types::Organization> loadFile(int fd, const std::string& path, std::string_view head,
                                           const LoadOptions& options, const LoadDiagnostics& diagnostics,
                                           const std::function<void()>& before_window = {});

}  // namespace vismaparse

#endif  // TALLYFOX_VISMAPARSE_LOAD_H_
