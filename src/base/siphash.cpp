#include "base/siphash.h"

#include <chrono>
#include <cstddef>
#include <exception>
#include <random>

namespace base {
namespace {

uint64_t rotl(uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// Eight bytes little-endian, whatever the machine's byte order.
uint64_t load64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t{p[i]} << (8 * i);
  return v;
}

struct State {
  uint64_t V0, V1, V2, V3;

  template <int N>
  void rounds() {
    for (int i = 0; i < N; ++i) {
      V0 += V1;
      V1 = rotl(V1, 13);
      V1 ^= V0;
      V0 = rotl(V0, 32);
      V2 += V3;
      V3 = rotl(V3, 16);
      V3 ^= V2;
      V0 += V3;
      V3 = rotl(V3, 21);
      V3 ^= V0;
      V2 += V1;
      V1 = rotl(V1, 17);
      V1 ^= V2;
      V2 = rotl(V2, 32);
    }
  }

  template <int Compression>
  void absorb(uint64_t m) {
    V3 ^= m;
    rounds<Compression>();
    V0 ^= m;
  }
};

template <int Compression, int Finalization>
uint64_t sipHash(const SipKey& key, std::string_view bytes) {
  State s{key.K0 ^ 0x736f6d6570736575ULL, key.K1 ^ 0x646f72616e646f6dULL, key.K0 ^ 0x6c7967656e657261ULL,
          key.K1 ^ 0x7465646279746573ULL};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  const std::size_t whole = n - n % 8;
  for (std::size_t i = 0; i < whole; i += 8) s.absorb<Compression>(load64(p + i));
  // The last block: the bytes left, and the length modulo 256 in its top byte.
  uint64_t last = uint64_t{n & 0xff} << 56;
  for (std::size_t i = whole; i < n; ++i) last |= uint64_t{p[i]} << (8 * (i - whole));
  s.absorb<Compression>(last);
  s.V2 ^= 0xff;
  s.rounds<Finalization>();
  return s.V0 ^ s.V1 ^ s.V2 ^ s.V3;
}

SipKey drawKey() {
  try {
    std::random_device source;
    const auto draw64 = [&source] {
      static_assert(sizeof(std::random_device::result_type) == 4);
      const uint64_t high = source();
      return high << 32 | source();
    };
    const uint64_t k0 = draw64();
    return {k0, draw64()};
  } catch (const std::exception&) {
    // No random source: the clock and where the stack lies. A guessed key
    // only lets a file make lookups slower, up to the bound a table keeps.
    const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    const SipKey key{};
    const auto at = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(&key));
    return {now ^ 0x9e3779b97f4a7c15ULL, rotl(at, 29) ^ now};
  }
}

}  // namespace

uint64_t SipHash24(const SipKey& key, std::string_view bytes) { return sipHash<2, 4>(key, bytes); }
uint64_t SipHash13(const SipKey& key, std::string_view bytes) { return sipHash<1, 3>(key, bytes); }

const SipKey& ProcessSipKey() {
  static const SipKey key = drawKey();
  return key;
}

}  // namespace base
