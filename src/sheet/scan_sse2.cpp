// The scans with SSE2, which every x86-64 runs: 64 bytes are classified
// as four 16-byte loads.
#include "sheet/scan.h"

#if defined(TALLYFOX_X86_SCANS)

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <emmintrin.h>

#include "sheet/bits.h"
#include "sheet/classify.h"

namespace sheet::scan {
namespace {

#define TALLYFOX_SCAN_TARGET

constexpr const char* kPathName = "sse2";

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One bit per byte of v that equals c.
inline uint64_t equalBytes(__m128i v, __m128i c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, c)));
}

inline uint64_t equalBytes(const __m128i (&v)[4], char c) {
  const __m128i k = _mm_set1_epi8(c);
  return equalBytes(v[0], k) | (equalBytes(v[1], k) << 16) | (equalBytes(v[2], k) << 32) | (equalBytes(v[3], k) << 48);
}

Masks classify(const char* p) {
  const __m128i v[4] = {load(p), load(p + 16), load(p + 32), load(p + 48)};
  return {equalBytes(v, '\n'), equalBytes(v, '\r'), equalBytes(v, ';'), equalBytes(v, '"')};
}

// Without POPCNT, which SSE2 processors need not run.
inline int count(uint64_t mask) { return bits::count(mask); }

#include "sheet/scan_body.h"

#undef TALLYFOX_SCAN_TARGET

}  // namespace

const Kernels* sse2Kernels() { return &kKernels; }

}  // namespace sheet::scan

#else

namespace sheet::scan {
const Kernels* sse2Kernels() { return nullptr; }
}  // namespace sheet::scan

#endif
