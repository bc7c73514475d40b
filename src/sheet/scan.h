// The byte scans under the export dialect: finding line ends, quotes and
// separators in a range of bytes. Each instruction set supplies only the
// classification of 64 bytes into bit masks (classify.h); the scans are
// written once over it (scan_body.h) and built once per instruction set,
// behind one table of functions. They know nothing of the dialect's rules
// (CR before LF, quoted cells, cell counts); the dialect builds on them.
//
// Every function reads only the bytes of the range it is given, so a
// caller that bounds the range by a line never looks past that line.
#ifndef TALLYFOX_SHEET_SCAN_H_
#define TALLYFOX_SHEET_SCAN_H_

#include <cstddef>
#include <string_view>
#include <vector>

// The vector paths: x86-64 (which always has SSE2) and arm64 (which always
// has NEON), unless built without.
#if defined(__x86_64__) && !defined(TALLYFOX_NO_SIMD)
#define TALLYFOX_X86_SCANS 1
#endif
#if defined(__aarch64__) && !defined(TALLYFOX_NO_SIMD)
#define TALLYFOX_NEON_SCANS 1
#endif

namespace sheet::scan {

// A line end found by a bulk scan: the position of the LF and the number
// of ';' between the start of its line and the LF.
struct LineEnd {
  std::size_t Lf;
  std::size_t Separators;
};

// One implementation of the scans. b[p, n) is the range each one reads.
struct Kernels {
  const char* Name;
  // The first position in b[p, n) that holds '\n' or '"', or n; adds the
  // ';' before it to `separators`.
  std::size_t (*ToLineEndOrQuote)(const char* b, std::size_t p, std::size_t n, std::size_t& separators);
  // The first position in b[p, n) that holds '\n' or '"', or n.
  std::size_t (*ToQuoteOrLineEnd)(const char* b, std::size_t p, std::size_t n);
  // The first position in b[p, n) that holds '\n' or ';', or n.
  std::size_t (*ToSeparatorOrLineEnd)(const char* b, std::size_t p, std::size_t n);
  // The ends of whole lines from b[p] (where a line starts) on, in order,
  // at most `room` of them, up to the first line that holds a '"' or has
  // no LF before n. Returns how many it wrote; the line after the last of
  // them is left to the caller.
  std::size_t (*PlainLineEnds)(const char* b, std::size_t p, std::size_t n, LineEnd* out, std::size_t room);
  // Appends the cells of b[p, n) up to its first '\n', cut at every ';', to
  // `out`; the last one ends at that LF (a CR before it is kept), or at n
  // when there is none. Returns the LF's position, or n.
  std::size_t (*PlainCells)(const char* b, std::size_t p, std::size_t n, std::vector<std::string_view>& out);
};

// The implementations this build holds. The vector ones are left out on
// processors they do not belong to and when built with TALLYFOX_NO_SIMD.
enum class Path { kPortable, kSse2, kAvx2, kNeon, kAvx512 };

// The scans in use: the fastest path that this build holds and the
// processor runs, chosen on first use.
const Kernels& kernels();

// The paths that this build holds and this processor runs, slowest first.
std::vector<Path> availablePaths();

// Makes `path` the one in use from now on (for tests, which hold every
// path to the same results); false, changing nothing, when it is not
// available.
bool usePath(Path path);

// The scans of `path`, or null when it is not available; the one in use
// stays as it is (for checks that run every path side by side).
const Kernels* kernelsOf(Path path);

// The implementations, one per file. The vector ones are null when the
// build leaves them out; they do not ask the processor.
const Kernels& portableKernels();
const Kernels* sse2Kernels();
const Kernels* avx2Kernels();
const Kernels* avx512Kernels();
const Kernels* neonKernels();

}  // namespace sheet::scan

#endif  // TALLYFOX_SHEET_SCAN_H_
