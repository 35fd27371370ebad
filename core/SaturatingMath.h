#pragma once
// Work counts that stop at UINT64_MAX instead of wrapping, so that a hostile
// input's count still compares as "too much" against its bound.
#include <cstdint>

namespace VELDRUN {

// a + b, or UINT64_MAX when the sum does not fit.
inline uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// a * b, or UINT64_MAX when the product does not fit.
inline uint64_t SaturatingMultiply(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

}  // namespace VELDRUN
