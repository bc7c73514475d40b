// The compiler's bit and processor builtins, in one place: the lowest set
// bit and the number of set bits of a mask come from <bit>, the processor's
// instruction sets from here.
#ifndef TALLYFOX_SHEET_BITS_H_
#define TALLYFOX_SHEET_BITS_H_

#include <bit>
#include <cstdint>

namespace sheet::bits {

// Position of the lowest set bit of `mask` (!= 0).
inline int lowest(uint64_t mask) { return std::countr_zero(mask); }
inline int lowest(uint32_t mask) { return std::countr_zero(mask); }

// Number of set bits of `mask`. An x86-64 build without POPCNT would make
// std::popcount a library call, which costs the scans more than the bytes
// they count; the sum of bit fields in a register costs a few instructions.
inline int count(uint64_t mask) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  mask -= (mask >> 1) & 0x5555555555555555U;
  mask = (mask & 0x3333333333333333U) + ((mask >> 2) & 0x3333333333333333U);
  mask = (mask + (mask >> 4)) & 0x0F0F0F0F0F0F0F0FU;
  return static_cast<int>((mask * 0x0101010101010101U) >> 56);
#else
  return std::popcount(mask);
#endif
}

// Whether the processor runs AVX2 and POPCNT, which the AVX2 scans use.
inline bool cpuRunsAvx2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
#else
  return false;
#endif
}

// Whether the processor runs AVX-512's foundation and byte instructions
// and POPCNT, which the AVX-512 scans use.
inline bool cpuRunsAvx512() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("popcnt") != 0;
#else
  return false;
#endif
}

}  // namespace sheet::bits

#endif  // TALLYFOX_SHEET_BITS_H_
