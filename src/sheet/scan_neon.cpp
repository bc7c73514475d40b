// The scans with NEON, which every arm64 runs: 64 bytes are classified as
// four 16-byte loads, each compare narrowed to one bit per byte by pairwise
// additions, since NEON has no instruction that gathers a mask.
#include "sheet/scan.h"

#if defined(TALLYFOX_NEON_SCANS)

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <arm_neon.h>

#include "sheet/bits.h"
#include "sheet/classify.h"

namespace sheet::scan {
namespace {

#define TALLYFOX_SCAN_TARGET

constexpr const char* kPathName = "neon";

// One bit per byte of v[0..3] that equals c: each equal byte keeps its own
// bit of 1..128, and three rounds of pairwise sums leave byte i of the
// result holding the bits of bytes 8i..8i+7.
inline uint64_t equalBytes(const uint8x16_t (&v)[4], char c) {
  static constexpr uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bit = vld1q_u8(kBits);
  const uint8x16_t k = vdupq_n_u8(static_cast<uint8_t>(c));
  const uint8x16_t m0 = vandq_u8(vceqq_u8(v[0], k), bit);
  const uint8x16_t m1 = vandq_u8(vceqq_u8(v[1], k), bit);
  const uint8x16_t m2 = vandq_u8(vceqq_u8(v[2], k), bit);
  const uint8x16_t m3 = vandq_u8(vceqq_u8(v[3], k), bit);
  const uint8x16_t s = vpaddq_u8(vpaddq_u8(m0, m1), vpaddq_u8(m2, m3));
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(s, s)), 0);
}

Masks classify(const char* p) {
  const auto* u = reinterpret_cast<const uint8_t*>(p);
  const uint8x16_t v[4] = {vld1q_u8(u), vld1q_u8(u + 16), vld1q_u8(u + 32), vld1q_u8(u + 48)};
  return {equalBytes(v, '\n'), equalBytes(v, '\r'), equalBytes(v, ';'), equalBytes(v, '"')};
}

inline int count(uint64_t mask) { return bits::count(mask); }

#include "sheet/scan_body.h"

#undef TALLYFOX_SCAN_TARGET

}  // namespace

const Kernels* neonKernels() { return &kKernels; }

}  // namespace sheet::scan

#else

namespace sheet::scan {
const Kernels* neonKernels() { return nullptr; }
}  // namespace sheet::scan

#endif
