#pragma once
// The CPU time a thread, or the whole process, has spent, from the kernel's
// CPU clocks: what the work cost, whatever else the machine runs.
#include <cstdint>

namespace VELDRUN::Platform {

// Nanoseconds of CPU the calling thread has used since it started (user and
// system time); 0 when the clock cannot be read.
uint64_t ThreadCpuNanoseconds();

// Nanoseconds of CPU the process has used since it started, every thread
// together, those that have ended included (user and system time); 0 when
// the clock cannot be read.
uint64_t ProcessCpuNanoseconds();

}  // namespace VELDRUN::Platform
