// The scans of scan.h, written once over one instruction set's classify()
// (classify.h). Each scan_<set>.cpp includes this file once, inside a
// namespace of its own, after it has included <cstdint>, <cstring>,
// <string_view>, <vector>, bits.h, classify.h and scan.h and has defined:
//  - TALLYFOX_SCAN_TARGET: the attribute that builds a function for that
//    instruction set (empty where the base set serves), put on every
//    function here so that classify() is inlined into the loops;
//  - Masks classify(const char* p), reading exactly p[0, 64);
//  - int count(uint64_t), the number of set bits;
//  - kPathName, the name of the path.
// It defines kKernels, the table of the scans. It has no include guard on
// purpose: each instruction set builds its own copy.

// The bits of positions [0, k), 0 <= k < 64.
TALLYFOX_SCAN_TARGET inline uint64_t below(int k) { return (uint64_t{1} << k) - 1; }

// The bits of positions [0, k], 0 <= k < 64.
TALLYFOX_SCAN_TARGET inline uint64_t upTo(int k) { return (uint64_t{2} << k) - 1; }

// b[q, n), fewer than 64 bytes and all of the range, classified from a
// zero-filled copy, since a NUL byte is none of the four. It stays out of
// line: inlined, the copy takes registers and a stack frame from the loops
// over whole blocks.
TALLYFOX_SCAN_TARGET __attribute__((noinline)) Masks shortRange(const char* b, std::size_t q, std::size_t n) {
  alignas(kBlock) char rest[kBlock] = {};
  std::memcpy(rest, b + q, n - q);
  return classify(rest);
}

// b[q, q + 64) classified, or b[q, n) when fewer bytes are left, whose
// masks then hold no bit at or past n. Reads only b[lo, n), lo <= q < n:
// the range's last 64 bytes shifted down when the range holds 64, else a
// copy. This is the one place where a scan meets the end of its range.
TALLYFOX_SCAN_TARGET inline Masks blockAt(const char* b, std::size_t lo, std::size_t q, std::size_t n) {
  if (n - q >= kBlock) [[likely]] {
    return classify(b + q);
  }
  if (n - lo >= kBlock) {
    const std::size_t from = n - kBlock;
    return shiftedDown(classify(b + from), q - from);
  }
  return shortRange(b, q, n);
}

TALLYFOX_SCAN_TARGET inline std::size_t bitAt(std::size_t q, int j) { return q + static_cast<std::size_t>(j); }

TALLYFOX_SCAN_TARGET inline std::size_t countOf(uint64_t mask) { return static_cast<std::size_t>(count(mask)); }

TALLYFOX_SCAN_TARGET std::size_t toLineEndOrQuote(const char* b, std::size_t p, std::size_t n,
                                                  std::size_t& separators) {
  std::size_t seen = 0;
  for (std::size_t q = p; q < n; q += kBlock) {
    const Masks m = blockAt(b, p, q, n);
    const uint64_t stops = m.Lf | m.Quote;
    if (stops != 0) {
      const int k = bits::lowest(stops);
      separators += seen + countOf(m.Semi & below(k));
      return bitAt(q, k);
    }
    seen += countOf(m.Semi);
  }
  separators += seen;
  return n;
}

// The first LF, or the first '"' (with `quote`) or ';' (without), from p.
TALLYFOX_SCAN_TARGET inline std::size_t toLineEndOr(const char* b, std::size_t p, std::size_t n, bool quote) {
  for (std::size_t q = p; q < n; q += kBlock) {
    const Masks m = blockAt(b, p, q, n);
    const uint64_t hits = m.Lf | (quote ? m.Quote : m.Semi);
    if (hits != 0) return bitAt(q, bits::lowest(hits));
  }
  return n;
}

TALLYFOX_SCAN_TARGET std::size_t toQuoteOrLineEnd(const char* b, std::size_t p, std::size_t n) {
  return toLineEndOr(b, p, n, true);
}

TALLYFOX_SCAN_TARGET std::size_t toSeparatorOrLineEnd(const char* b, std::size_t p, std::size_t n) {
  return toLineEndOr(b, p, n, false);
}

// Every line end of a block closes a line whose separators are counted
// from the masks. Texts put several line ends in some blocks and none in
// others, which costs a line-by-line scan a mispredicted exit per line; the
// masks cost none. A block with a '"' gives the lines before it and stops.
TALLYFOX_SCAN_TARGET std::size_t plainLineEnds(const char* b, std::size_t p, std::size_t n, LineEnd* out,
                                               std::size_t room) {
  std::size_t k = 0;
  std::size_t separators = 0;  // of the line in progress, before this block
  for (std::size_t q = p; q < n && k < room; q += kBlock) {
    const Masks m = blockAt(b, p, q, n);
    uint64_t ends = m.Quote != 0 ? m.Lf & below(bits::lowest(m.Quote)) : m.Lf;
    uint64_t seps = m.Semi;
    for (; ends != 0; ends &= ends - 1) {
      const int j = bits::lowest(ends);
      out[k++] = {bitAt(q, j), separators + countOf(seps & upTo(j))};
      if (k == room) return k;
      separators = 0;
      seps &= ~upTo(j);
    }
    if (m.Quote != 0) break;
    separators += countOf(seps);
  }
  return k;
}

// A line's cells from the masks of its separators and line end, block by
// block.
TALLYFOX_SCAN_TARGET std::size_t plainCells(const char* b, std::size_t p, std::size_t n,
                                            std::vector<std::string_view>& out) {
  const std::size_t lo = p;
  for (std::size_t q = p; q < n; q += kBlock) {
    const Masks m = blockAt(b, lo, q, n);
    for (uint64_t stops = m.Semi | m.Lf; stops != 0; stops &= stops - 1) {
      const int j = bits::lowest(stops);
      const std::size_t e = bitAt(q, j);
      out.emplace_back(b + p, e - p);
      if (((m.Lf >> j) & 1) != 0) return e;
      p = e + 1;
    }
  }
  out.emplace_back(b + p, n - p);
  return n;
}

constexpr Kernels kKernels = {kPathName,     toLineEndOrQuote, toQuoteOrLineEnd, toSeparatorOrLineEnd,
                              plainLineEnds, plainCells};
