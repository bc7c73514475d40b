// The compiler's bit and processor builtins, in one place: the lowest set
// bit and the number of set bits of a mask come from <bit>, the processor's
// instruction sets from here.
#ifndef TALLYFOX_VISMAPARSE_BITS_H_
#define TALLYFOX_VISMAPARSE_BITS_H_

#include <bit>
#include <cstdint>

namespace vismaparse::bits {

// Position of the lowest set bit of `mask` (!= 0).
inline int lowest(uint64_t mask) { return std::countr_zero(mask); }
inline int lowest(uint32_t mask) { return std::countr_zero(mask); }

// Number of set bits of `mask`.
inline int count(uint64_t mask) { return std::popcount(mask); }

// Whether the processor runs AVX2 and POPCNT, which the 32-byte scans use.
inline bool cpuRunsAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
#else
  return false;
#endif
}

}  // namespace vismaparse::bits

#endif  // TALLYFOX_VISMAPARSE_BITS_H_
