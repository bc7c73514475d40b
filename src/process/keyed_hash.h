// Hashes keyed by a secret drawn once per process, for the tables that are
// keyed by the bytes of an export. Whoever writes the file does not know
// the key, so cannot choose keys that all land in one slot.
#ifndef TALLYFOX_PROCESS_KEYED_HASH_H_
#define TALLYFOX_PROCESS_KEYED_HASH_H_

#include <cstdint>
#include <string_view>

namespace process {

// Of two 64-bit words: strongly universal multilinear hashing modulo
// 2^128, the high half kept. Its high bits are the well-mixed ones: take
// slots from the top.
uint64_t KeyedHash(uint64_t a, uint64_t b);

// Of a byte string: SipHash-1-3 under the process's key.
uint64_t KeyedHash(std::string_view bytes);

// Functor for std::unordered_map keyed by text.
struct KeyedTextHash {
  std::size_t operator()(std::string_view s) const { return static_cast<std::size_t>(KeyedHash(s)); }
};

}  // namespace process

#endif  // TALLYFOX_PROCESS_KEYED_HASH_H_
