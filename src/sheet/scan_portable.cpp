// The scans in plain C++, for any processor: 64 bytes are classified eight
// at a time in 64-bit words.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "sheet/bits.h"
#include "sheet/classify.h"
#include "sheet/scan.h"

namespace sheet::scan {
namespace {

#define TALLYFOX_SCAN_TARGET

constexpr const char* kPathName = "portable";

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FU;
constexpr uint64_t kHigh = 0x8080808080808080U;
constexpr uint64_t kOnes = 0x0101010101010101U;

// One bit per byte of `word` that equals c, byte i of memory at bit i. A
// byte is zero exactly when adding 0x7F to its low seven bits carries
// nothing into its high bit and that bit is clear; no carry crosses into
// the next byte, so the test holds for every byte, unlike the shorter
// one that flags bytes above a zero byte too.
inline unsigned equalBytes(uint64_t word, unsigned char c) {
  const uint64_t diff = word ^ (kOnes * c);
  const uint64_t zero = ~(((diff & kLow7) + kLow7) | diff) & kHigh;
  // The high bits, one per byte, gathered into the top byte by a product
  // whose partial sums never meet.
  return static_cast<unsigned>(((zero >> 7) * 0x0102040810204080U) >> 56);
}

Masks classify(const char* p) {
  Masks m{};
  if constexpr (std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < kBlock; i += 8) {
      uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      m.Lf |= uint64_t{equalBytes(word, '\n')} << i;
      m.Cr |= uint64_t{equalBytes(word, '\r')} << i;
      m.Semi |= uint64_t{equalBytes(word, ';')} << i;
      m.Quote |= uint64_t{equalBytes(word, '"')} << i;
    }
  } else {
    for (std::size_t i = 0; i < kBlock; ++i) {
      const uint64_t bit = uint64_t{1} << i;
      m.Lf |= p[i] == '\n' ? bit : 0;
      m.Cr |= p[i] == '\r' ? bit : 0;
      m.Semi |= p[i] == ';' ? bit : 0;
      m.Quote |= p[i] == '"' ? bit : 0;
    }
  }
  return m;
}

inline int count(uint64_t mask) { return bits::count(mask); }

#include "sheet/scan_body.h"

#undef TALLYFOX_SCAN_TARGET

}  // namespace

const Kernels& portableKernels() { return kKernels; }

}  // namespace sheet::scan
