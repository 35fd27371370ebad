#pragma once
// 16-byte aligned heap storage shared by the program's strings and arrays.
#include <cstddef>
#include <cstdlib>

namespace VELDRUN {

constexpr size_t kStorageAlignment = 16;

inline void* AlignedAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  size_t rounded = (bytes + kStorageAlignment - 1) & ~(kStorageAlignment - 1);
  if (rounded < bytes) return nullptr;
  return std::aligned_alloc(kStorageAlignment, rounded);
}

inline void AlignedFree(void* p) { std::free(p); }

}  // namespace VELDRUN
