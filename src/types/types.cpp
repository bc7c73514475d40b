#include "types/types.h"

namespace types {

std::string Verification::String() const {
  // std::to_string is exact for every int64_t, INT64_MIN included.
  return Series + std::to_string(Number);
}

}  // namespace types
