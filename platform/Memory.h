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

// Where the memory the machine can give is read: the kernel's estimate of
// what can be allocated without swapping, and the memory limits of the
// process's control groups (v1 and v2), found through its mounts.
struct MemorySources {
  const char* meminfo = "/proc/meminfo";
  const char* selfCgroup = "/proc/self/cgroup";
  const char* mountinfo = "/proc/self/mountinfo";
};

// Bytes the machine can give the process now: MemAvailable, no more than
// any control group's limit less its usage (reclaimable file pages aside)
// at the process's group or above it. UINT64_MAX when nothing is known.
uint64_t MachineMemoryAvailableBytes(const MemorySources& sources);

// Bytes the process can still allocate: MachineMemoryAvailableBytes of the
// running system, and no more than the address-space and data limits less
// what it maps. 0 when nothing is left.
uint64_t MemoryAvailableBytes();

// The C library's allocator gives each thread that allocates its own arena,
// and each arena reserves some 64 MB of address space it may never use.
// Under an address-space or data limit those reservations, not the memory
// in use, would end a run: where RLIMIT_AS or RLIMIT_DATA is finite, holds
// the allocator to `arenas` arenas (at least 1), shared by every thread.
// Without either limit nothing changes. Call before any thread starts:
// threads already running keep the arenas they have. True when the bound
// was set; false without a limit, or where the allocator has no such bound
// or refuses it.
bool BoundAllocatorArenasUnderLimit(int arenas);

// Each thread's stack is address space reserved whole (the default, the
// stack limit's 8 MB, a thread): under an address-space or data limit a
// dozen threads would take a hundred MB of it, however little they use.
// Where RLIMIT_AS or RLIMIT_DATA is finite, makes `bytes` (rounded up to
// whole pages, at least the system's least) the stack of every thread the
// process starts from now on; without either limit nothing changes. True
// when the size was set.
bool BoundThreadStacksUnderLimit(uint64_t bytes);

// The address space each thread the process starts from now on takes for
// its stack and guard (the default thread attributes'), where RLIMIT_AS or
// RLIMIT_DATA is finite: the whole stack counts against the limit from the
// thread's start, and the C library keeps an ended thread's stack mapped
// for the next. 0 without either limit, where a stack takes memory only as
// it is touched.
uint64_t ThreadStackBytesUnderLimit();

// Prints "Out of memory." and ends the process with exit code 2 at once.
// Files being written are removed under their temporary names; finished
// outputs are whole already.
[[noreturn]] void ExitOutOfMemory();

// Makes a failed operator new end the run through ExitOutOfMemory instead
// of an exception nobody catches.
void InstallOutOfMemoryHandler();

// Under a leak checker (an AddressSanitizer build), checks for leaks now,
// while what the process leaves to its end unfreed is still reachable, and
// not again at the exit, whose static destructors let go of records that
// only they reached; nothing otherwise.
void CheckLeaksBeforeExit();

}  // namespace VELDRUN::Platform
