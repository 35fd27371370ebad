#pragma once
// Memory the process asks of the kernel: advice about blocks it allocated
// itself, how much it may still take, and the way out when an allocation
// fails (one line and exit code 2, from any thread).
#include <cstddef>
#include <cstdint>

namespace VELDRUN::Platform {

// Offers a block (aligned to a huge page) for huge pages; advice only, so a
// kernel without them simply ignores it.
void AdviseHugePages(void* block, size_t bytes);

// Bytes the process can still hope to allocate: the machine's memory (RAM
// and swap) less what the process holds, and no more than the address-space
// and data limits less what it maps. 0 when nothing is left.
uint64_t MemoryAvailableBytes();

// Prints "Out of memory." and ends the process with exit code 2 at once.
// Files being written are removed under their temporary names; finished
// outputs are whole already.
[[noreturn]] void ExitOutOfMemory();

// Makes a failed operator new end the run through ExitOutOfMemory instead
// of an exception nobody catches.
void InstallOutOfMemoryHandler();

}  // namespace VELDRUN::Platform
