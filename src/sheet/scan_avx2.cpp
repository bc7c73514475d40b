// The scans with AVX2 and POPCNT, for the processors that run them (asked
// at run time): 64 bytes are classified as two 32-byte loads. The
// functions carry the instruction sets as attributes, so this file needs
// no compiler flags of its own and nothing else gets compiled for AVX2.
#include "sheet/scan.h"

#if defined(TALLYFOX_X86_SCANS)

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <immintrin.h>

#include "sheet/bits.h"
#include "sheet/classify.h"

namespace sheet::scan {
namespace {

#define TALLYFOX_SCAN_TARGET __attribute__((target("avx2,popcnt")))

constexpr const char* kPathName = "avx2";

TALLYFOX_SCAN_TARGET inline __m256i load(const char* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// One bit per byte of the 64 bytes lo, hi that equals c.
TALLYFOX_SCAN_TARGET inline uint64_t equalBytes(__m256i lo, __m256i hi, char c) {
  const __m256i k = _mm256_set1_epi8(c);
  const auto low = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, k)));
  const auto high = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, k)));
  return low | (uint64_t{high} << 32);
}

TALLYFOX_SCAN_TARGET inline Masks classify(const char* p) {
  const __m256i lo = load(p);
  const __m256i hi = load(p + 32);
  return {equalBytes(lo, hi, '\n'), equalBytes(lo, hi, '\r'), equalBytes(lo, hi, ';'), equalBytes(lo, hi, '"')};
}

TALLYFOX_SCAN_TARGET inline int count(uint64_t mask) { return static_cast<int>(_mm_popcnt_u64(mask)); }

#include "sheet/scan_body.h"

#undef TALLYFOX_SCAN_TARGET

}  // namespace

const Kernels* avx2Kernels() { return &kKernels; }

}  // namespace sheet::scan

#else

namespace sheet::scan {
const Kernels* avx2Kernels() { return nullptr; }
}  // namespace sheet::scan

#endif
