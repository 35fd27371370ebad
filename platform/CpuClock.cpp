// The calling thread's CPU clock (CLOCK_THREAD_CPUTIME_ID).
#include "platform/CpuClock.h"

#include <ctime>

namespace VELDRUN::Platform {

uint64_t ThreadCpuNanoseconds() {
  timespec now{};
  if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace VELDRUN::Platform
