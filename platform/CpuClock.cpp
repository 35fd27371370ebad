// The kernel's thread and process CPU clocks (CLOCK_THREAD_CPUTIME_ID,
// CLOCK_PROCESS_CPUTIME_ID).
#include "platform/CpuClock.h"

#include <ctime>

namespace VELDRUN::Platform {
namespace {

uint64_t ReadNanoseconds(clockid_t clock) {
  timespec now{};
  if (::clock_gettime(clock, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

uint64_t ThreadCpuNanoseconds() { return ReadNanoseconds(CLOCK_THREAD_CPUTIME_ID); }

uint64_t ProcessCpuNanoseconds() { return ReadNanoseconds(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace VELDRUN::Platform
