// Pieces the export generators share: a seeded random generator, the
// reading of their size and number options, and whole writes to a file
// descriptor.
#ifndef TALLYFOX_BENCH_GEN_TOOLS_H_
#define TALLYFOX_BENCH_GEN_TOOLS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace bench {

// splitmix64: tiny state, good enough spread, a few cycles per number.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n); n > 0. The multiply-shift keeps the bias negligible.
  uint64_t Below(uint64_t n) {
    __extension__ typedef unsigned __int128 U128;
    return static_cast<uint64_t>((static_cast<U128>(Next()) * n) >> 64);
  }
  // Uniform in [lo, hi]; lo <= hi.
  uint64_t Between(uint64_t lo, uint64_t hi) { return lo + Below(hi - lo + 1); }
  double Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
  bool Chance(double p) { return Unit() < p; }
  template <typename T>
  const T& Pick(const std::vector<T>& v) {
    return v[Below(v.size())];
  }

 private:
  uint64_t state_;
};

// "1G", "100M", "4GiB", "512k", "123456": decimal suffixes are powers of
// 1000, the ...iB ones powers of 1024. False for anything else.
bool ParseSize(const char* text, uint64_t& out);

// A decimal number without sign or spaces.
bool ParseUint(const char* text, uint64_t& out);

// Writes all of `piece` to `fd`, again after a short write or EINTR; on an
// error prints "<who>: write: <reason>" and exits with status 1.
void WriteAll(int fd, std::string_view piece, const char* who);

}  // namespace bench

#endif  // TALLYFOX_BENCH_GEN_TOOLS_H_
