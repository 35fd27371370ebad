#pragma once
// Advice to the kernel about memory the process allocated itself.
#include <cstddef>

namespace VELDRUN::Platform {

// Offers a block (aligned to a huge page) for huge pages; advice only, so a
// kernel without them simply ignores it.
void AdviseHugePages(void* block, size_t bytes);

}  // namespace VELDRUN::Platform
