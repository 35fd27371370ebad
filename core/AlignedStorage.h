#pragma once
// 16-byte aligned heap storage shared by the program's strings and arrays.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace VELDRUN {

constexpr size_t kStorageAlignment = 16;

// Runs an allocation the way operator new does: a failure goes to the
// program's new handler (the converter's ends the run with "Out of
// memory.") and is tried again when the handler returns; without a handler
// the result is null.
template <typename Attempt>
void* AllocateThroughNewHandler(Attempt attempt) {
  for (;;) {
    if (void* p = attempt()) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) return nullptr;
    handler();
  }
}

inline void* AlignedAlloc(size_t bytes) {
  if (bytes == 0) bytes = 1;
  size_t rounded = (bytes + kStorageAlignment - 1) & ~(kStorageAlignment - 1);
  if (rounded < bytes) return nullptr;
  return AllocateThroughNewHandler([rounded] { return std::aligned_alloc(kStorageAlignment, rounded); });
}

inline void AlignedFree(void* p) { std::free(p); }

}  // namespace VELDRUN
