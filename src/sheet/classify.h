// The one thing each instruction set supplies to the scans: 64 bytes
// classified into bit masks, bit i standing for byte i, as a
// `Masks classify(const char* p)` that reads exactly p[0, 64). Everything
// else the scans do is written once over it (scan_body.h).
#ifndef TALLYFOX_SHEET_CLASSIFY_H_
#define TALLYFOX_SHEET_CLASSIFY_H_

#include <cstddef>
#include <cstdint>

namespace sheet::scan {

// The bytes one classification covers.
constexpr std::size_t kBlock = 64;

// Which of 64 bytes are line feeds, carriage returns, separators and
// double quotes.
struct Masks {
  uint64_t Lf;
  uint64_t Cr;
  uint64_t Semi;
  uint64_t Quote;
};

// The masks of the bytes from `by` on (0 < by < 64): what a classification
// of the 64 bytes that start `by` bytes later would hold, with no bit for
// the bytes it did not see.
constexpr Masks shiftedDown(const Masks& m, std::size_t by) {
  return {m.Lf >> by, m.Cr >> by, m.Semi >> by, m.Quote >> by};
}

}  // namespace sheet::scan

#endif  // TALLYFOX_SHEET_CLASSIFY_H_
