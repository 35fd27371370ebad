#pragma once
// The CPU time the calling thread has spent, from the kernel's per-thread
// clock: what a thread's work cost, whatever else the machine runs.
#include <cstdint>

namespace VELDRUN::Platform {

// Nanoseconds of CPU the calling thread has used since it started (user and
// system time); 0 when the clock cannot be read.
uint64_t ThreadCpuNanoseconds();

}  // namespace VELDRUN::Platform
