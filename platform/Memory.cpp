#include "platform/Memory.h"

#include <sys/mman.h>

namespace VELDRUN::Platform {

void AdviseHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (block && bytes) ::madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace VELDRUN::Platform
