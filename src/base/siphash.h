// SipHash, a keyed hash of bytes: without the key, texts whose hashes
// collide cannot be chosen, so a table hashed with a secret key stays fast
// whatever a file holds.
#ifndef TALLYFOX_BASE_SIPHASH_H_
#define TALLYFOX_BASE_SIPHASH_H_

#include <cstdint>
#include <string_view>

namespace base {

// The 128-bit key: its first eight bytes little-endian, then the last eight.
struct SipKey {
  uint64_t K0 = 0;
  uint64_t K1 = 0;
};

// SipHash-2-4, the reference rounds.
uint64_t SipHash24(const SipKey& key, std::string_view bytes);
// SipHash-1-3: fewer rounds for hash tables, where only collisions matter.
uint64_t SipHash13(const SipKey& key, std::string_view bytes);

// A key drawn from the system's random source once per process, the same
// on every thread.
const SipKey& ProcessSipKey();

}  // namespace base

#endif  // TALLYFOX_BASE_SIPHASH_H_
