// The scans 16 bytes at a time with SSE2, which every x86-64 runs.
#include "vismaparse/scan.h"

#if defined(TALLYFOX_X86_SCANS)

#include <emmintrin.h>

#include "vismaparse/bits.h"

namespace vismaparse::scan {
namespace {

// Bytes [0, k) of a 16-byte mask are kept by loading 16 bytes at
// kBefore + 32 - k.
alignas(32) constexpr unsigned char kBefore[64] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

__m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

unsigned maskOf(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }

// '\n' and '"' stop the scan, ';' are counted. Exports run at about one
// ';' per 6 bytes, so visiting separators one by one would cost more than
// the rest of the load. The count is kept in SSE registers (psadbw sums
// the 0/1 bytes of a compare): x86-64 has no popcount instruction without
// POPCNT, and the library call that stands in for it costs as much as the
// scan.
std::size_t toLineEndOrQuote(const char* b, std::size_t p, std::size_t n, std::size_t& separators) {
  const __m128i semi = _mm_set1_epi8(';');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i one = _mm_set1_epi8(1);
  const __m128i zero = _mm_setzero_si128();
  __m128i count = zero;  // two 64-bit lanes of ';' seen
  auto total = [&count] {
    return static_cast<std::size_t>(_mm_cvtsi128_si64(count)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(count, count)));
  };
  while (n - p >= 16) {
    const __m128i v = load(b + p);
    const __m128i is_semi = _mm_and_si128(_mm_cmpeq_epi8(v, semi), one);
    const unsigned stops = maskOf(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, quote)));
    if (stops == 0) {
      count = _mm_add_epi64(count, _mm_sad_epu8(is_semi, zero));
      p += 16;
      continue;
    }
    // Only the ';' before the stop count: keep bytes [0, k).
    const int k = bits::lowest(stops);
    const __m128i keep = load(reinterpret_cast<const char*>(kBefore) + 32 - k);
    count = _mm_add_epi64(count, _mm_sad_epu8(_mm_and_si128(is_semi, keep), zero));
    separators += total();
    return p + static_cast<std::size_t>(k);
  }
  separators += total();
  // Under 16 bytes are left: a scan bounded by a short line ends here, where
  // library calls would cost more than the bytes.
  for (; p < n; ++p) {
    if (b[p] == ';') {
      ++separators;
    } else if (b[p] == '\n' || b[p] == '"') {
      return p;
    }
  }
  return n;
}

std::size_t findEither(const char* b, std::size_t p, std::size_t n, char c1, char c2) {
  const __m128i v1 = _mm_set1_epi8(c1);
  const __m128i v2 = _mm_set1_epi8(c2);
  while (n - p >= 16) {
    const __m128i v = load(b + p);
    const unsigned hits = maskOf(_mm_or_si128(_mm_cmpeq_epi8(v, v1), _mm_cmpeq_epi8(v, v2)));
    if (hits != 0) return p + static_cast<std::size_t>(bits::lowest(hits));
    p += 16;
  }
  for (; p < n; ++p) {  // under 16 bytes, as above
    if (b[p] == c1 || b[p] == c2) return p;
  }
  return n;
}

std::size_t plainLineEnds(const char* b, std::size_t p, std::size_t n, LineEnd* out, std::size_t room) {
  std::size_t k = 0;
  while (k < room) {
    std::size_t separators = 0;
    const std::size_t e = toLineEndOrQuote(b, p, n, separators);
    if (e == n || b[e] != '\n') break;
    out[k++] = {e, separators};
    p = e + 1;
  }
  return k;
}

// A line's cells from a bit mask of its separators and line end per
// 16-byte step; the last step, under 16 bytes, takes the 16 bytes that end
// at n and drops the bits of those it looked at already.
unsigned stopsAt(const char* b, std::size_t q) {
  const __m128i v = load(b + q);
  return maskOf(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
}

std::size_t plainCells(const char* b, std::size_t p, std::size_t n, std::vector<std::string_view>& out) {
  if (n - p < 16) {  // a short line (such as one of separators only) in one pass
    for (std::size_t e = p; e < n; ++e) {
      if (b[e] == ';' || b[e] == '\n') {
        out.emplace_back(b + p, e - p);
        if (b[e] == '\n') return e;
        p = e + 1;
      }
    }
    out.emplace_back(b + p, n - p);
    return n;
  }
  const std::size_t last = n - 16;  // where the last step's load starts
  for (std::size_t q = p; q < n; q += 16) {
    unsigned stops = q <= last ? stopsAt(b, q) : stopsAt(b, last) >> (q - last);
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

constexpr Kernels kSse2 = {"sse2", toLineEndOrQuote, findEither, plainLineEnds, plainCells};

}  // namespace

const Kernels* sse2Kernels() { return &kSse2; }

}  // namespace vismaparse::scan

#else

namespace vismaparse::scan {
const Kernels* sse2Kernels() { return nullptr; }
}  // namespace vismaparse::scan

#endif
