// The scans with AVX-512 (the byte and word instructions) and POPCNT, for
// the processors that run them (asked at run time): 64 bytes are one load,
// and each comparison gives its mask directly, with no byte-to-bit step.
// The functions carry the instruction sets as attributes, as the AVX2 ones
// do, so nothing else gets compiled for AVX-512.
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

#define TALLYFOX_SCAN_TARGET __attribute__((target("avx512f,avx512bw,popcnt")))

constexpr const char* kPathName = "avx512";

// One bit per byte of v that equals c.
TALLYFOX_SCAN_TARGET inline uint64_t equalBytes(__m512i v, char c) {
  return static_cast<uint64_t>(_mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c)));
}

TALLYFOX_SCAN_TARGET inline Masks classify(const char* p) {
  const __m512i v = _mm512_loadu_si512(p);
  return {equalBytes(v, '\n'), equalBytes(v, '\r'), equalBytes(v, ';'), equalBytes(v, '"')};
}

TALLYFOX_SCAN_TARGET inline int count(uint64_t mask) { return static_cast<int>(_mm_popcnt_u64(mask)); }

#include "sheet/scan_body.h"

#undef TALLYFOX_SCAN_TARGET

}  // namespace

const Kernels* avx512Kernels() {
  // The bulk scan of whole lines is this path's own. The scans of one
  // line or one cell read a block or two per call, where a 64-byte load
  // that crosses two cache lines, and moving the masks out, cost more
  // than they save: those stay AVX2's.
  static const Kernels kMixed = [] {
    Kernels k = *avx2Kernels();
    k.Name = kKernels.Name;
    k.PlainLineEnds = kKernels.PlainLineEnds;
    return k;
  }();
  return &kMixed;
}

}  // namespace sheet::scan

#else

namespace sheet::scan {
const Kernels* avx512Kernels() { return nullptr; }
}  // namespace sheet::scan

#endif
