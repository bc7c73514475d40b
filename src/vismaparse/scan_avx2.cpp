// The scans 32 and 64 bytes at a time with AVX2 and POPCNT, for the
// processors that run them (asked at run time). The functions carry the
// instruction sets as attributes, so this file needs no compiler flags of
// its own and nothing else gets compiled for AVX2.
#include "vismaparse/scan.h"

#if defined(TALLYFOX_X86_SCANS)

#include <cstdint>

#include <immintrin.h>

#include "vismaparse/bits.h"

#define TALLYFOX_AVX2 __attribute__((target("avx2,popcnt")))

namespace vismaparse::scan {
namespace {

// Bytes [0, k) of a 32-byte mask are kept by loading 32 bytes at
// kBefore + 32 - k.
alignas(32) constexpr unsigned char kBefore[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

TALLYFOX_AVX2 inline __m256i load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

TALLYFOX_AVX2 inline uint32_t maskOf(__m256i v) { return static_cast<uint32_t>(_mm256_movemask_epi8(v)); }

// The 64 compare results of two 32-byte halves as one bit mask.
TALLYFOX_AVX2 inline uint64_t maskOf(__m256i lo, __m256i hi) {
  return static_cast<uint64_t>(maskOf(lo)) | (static_cast<uint64_t>(maskOf(hi)) << 32);
}

// Export lines run to about 100 bytes: 32 bytes a step halves the steps of
// the 16-byte scan, whose loop takes the rest of a range.
TALLYFOX_AVX2 std::size_t toLineEndOrQuote(const char* b, std::size_t p, std::size_t n, std::size_t& separators) {
  const __m256i semi = _mm256_set1_epi8(';');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i zero = _mm256_setzero_si256();
  __m256i count = zero;  // four 64-bit lanes of ';' seen
  bool stopped = false;
  while (n - p >= 32) {
    const __m256i v = load(b + p);
    const __m256i is_semi = _mm256_and_si256(_mm256_cmpeq_epi8(v, semi), one);
    const uint32_t stops = maskOf(_mm256_or_si256(_mm256_cmpeq_epi8(v, lf), _mm256_cmpeq_epi8(v, quote)));
    if (stops == 0) {
      count = _mm256_add_epi64(count, _mm256_sad_epu8(is_semi, zero));
      p += 32;
      continue;
    }
    const int k = bits::lowest(stops);
    const __m256i keep = load(reinterpret_cast<const char*>(kBefore) + 32 - k);
    count = _mm256_add_epi64(count, _mm256_sad_epu8(_mm256_and_si256(is_semi, keep), zero));
    stopped = true;
    p += static_cast<std::size_t>(k);
    break;
  }
  const __m128i pair = _mm_add_epi64(_mm256_castsi256_si128(count), _mm256_extracti128_si256(count, 1));
  separators += static_cast<std::size_t>(_mm_cvtsi128_si64(pair)) +
                static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pair, pair)));
  return stopped ? p : sse2Kernels()->ToLineEndOrQuote(b, p, n, separators);
}

TALLYFOX_AVX2 std::size_t findEither(const char* b, std::size_t p, std::size_t n, char c1, char c2) {
  const __m256i v1 = _mm256_set1_epi8(c1);
  const __m256i v2 = _mm256_set1_epi8(c2);
  while (n - p >= 32) {
    const __m256i v = load(b + p);
    const uint32_t hits = maskOf(_mm256_or_si256(_mm256_cmpeq_epi8(v, v1), _mm256_cmpeq_epi8(v, v2)));
    if (hits != 0) return p + static_cast<std::size_t>(bits::lowest(hits));
    p += 32;
  }
  return sse2Kernels()->FindEither(b, p, n, c1, c2);
}

// 64 bytes a step give bit masks of the step's line ends and separators;
// every line end closes a line whose separators are counted with popcount.
// Exports put several line ends in some steps and none in others, which
// costs a line-by-line scan a mispredicted exit per line; the masks cost
// none.
TALLYFOX_AVX2 std::size_t plainLineEnds(const char* b, std::size_t p, std::size_t n, LineEnd* out, std::size_t room) {
  const __m256i semi = _mm256_set1_epi8(';');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i quote = _mm256_set1_epi8('"');
  std::size_t k = 0;
  std::size_t separators = 0;  // of the line in progress, before this step
  for (std::size_t q = p; n - q >= 64 && k < room; q += 64) {
    const __m256i lo = load(b + q);
    const __m256i hi = load(b + q + 32);
    if (maskOf(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(hi, quote)) != 0) break;
    uint64_t ends = maskOf(_mm256_cmpeq_epi8(lo, lf), _mm256_cmpeq_epi8(hi, lf));
    uint64_t seps = maskOf(_mm256_cmpeq_epi8(lo, semi), _mm256_cmpeq_epi8(hi, semi));
    while (ends != 0) {
      const int j = bits::lowest(ends);
      const uint64_t before = (uint64_t{2} << j) - 1;  // bits [0, j]
      out[k++] = {q + static_cast<std::size_t>(j), separators + static_cast<std::size_t>(bits::count(seps & before))};
      if (k == room) return k;
      separators = 0;
      seps &= ~before;
      ends &= ends - 1;
    }
    separators += static_cast<std::size_t>(bits::count(seps));
  }
  return k;
}

// A line's cells from a bit mask of its separators and line end per
// 64-byte step. The last step, under 64 bytes, takes the 64 bytes that end
// at n and drops the bits of those it looked at already: a line bounded by
// its end would otherwise leave its last part to a scan per cell, which
// made reading the cells of ~100-byte lines twice as slow.
TALLYFOX_AVX2 inline uint64_t stopsAt(const char* b, std::size_t q) {
  const __m256i semi = _mm256_set1_epi8(';');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i lo = load(b + q);
  const __m256i hi = load(b + q + 32);
  return maskOf(_mm256_or_si256(_mm256_cmpeq_epi8(lo, semi), _mm256_cmpeq_epi8(lo, lf)),
                _mm256_or_si256(_mm256_cmpeq_epi8(hi, semi), _mm256_cmpeq_epi8(hi, lf)));
}

TALLYFOX_AVX2 std::size_t plainCells(const char* b, std::size_t p, std::size_t n, std::vector<std::string_view>& out) {
  if (n - p < 64) return sse2Kernels()->PlainCells(b, p, n, out);
  const std::size_t last = n - 64;  // where the last step's load starts
  for (std::size_t q = p; q < n; q += 64) {
    uint64_t stops;
    if (q <= last) {
      stops = stopsAt(b, q);
    } else {
      stops = stopsAt(b, last) >> (q - last);
    }
    for (; stops != 0; stops &= stops - 1) {
      const std::size_t e = q + static_cast<std::size_t>(bits::lowest(stops));
      out.emplace_back(b + p, e - p);
      if (b[e] == '\n') return e;
      p = e + 1;
    }
  }
  out.emplace_back(b + p, n - p);
  return n;
}

constexpr Kernels kAvx2 = {"avx2", toLineEndOrQuote, findEither, plainLineEnds, plainCells};

}  // namespace

const Kernels* avx2Kernels() { return &kAvx2; }

}  // namespace vismaparse::scan

#else

namespace vismaparse::scan {
const Kernels* avx2Kernels() { return nullptr; }
}  // namespace vismaparse::scan

#endif
