// The choice of a path: the one place where the processor is asked.
#include "sheet/scan.h"

#include "sheet/bits.h"

namespace sheet::scan {
namespace {

// The fastest path available. It allocates nothing: the first scan may
// run on a worker thread, where an allocation would cost the process an
// allocator arena of address space.
const Kernels* fastest() {
  for (const Path p : {Path::kAvx512, Path::kAvx2, Path::kNeon, Path::kSse2}) {
    if (const Kernels* k = kernelsOf(p)) return k;
  }
  return &portableKernels();
}

// The path in use, the fastest available one until a test picks another.
const Kernels*& active() {
  static const Kernels* in_use = fastest();
  return in_use;
}

}  // namespace

const Kernels* kernelsOf(Path path) {
  switch (path) {
    case Path::kPortable:
      return &portableKernels();
    case Path::kSse2:
      return sse2Kernels();
    case Path::kAvx2:
      return bits::cpuRunsAvx2() ? avx2Kernels() : nullptr;
    case Path::kAvx512:
      return bits::cpuRunsAvx512() ? avx512Kernels() : nullptr;
    case Path::kNeon:
      return neonKernels();
  }
  return nullptr;
}

std::vector<Path> availablePaths() {
  std::vector<Path> paths;
  for (const Path p : {Path::kPortable, Path::kSse2, Path::kAvx2, Path::kAvx512, Path::kNeon}) {
    if (kernelsOf(p) != nullptr) paths.push_back(p);
  }
  return paths;
}

const Kernels& kernels() { return *active(); }

bool usePath(Path path) {
  const Kernels* k = kernelsOf(path);
  if (k == nullptr) return false;
  active() = k;
  return true;
}

}  // namespace sheet::scan
