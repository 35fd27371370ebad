// The process's CPU limit and the SIGXCPU handler that ends a run at it.
#include "platform/CpuLimit.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Temporaries.h"

namespace VELDRUN::Platform {
namespace {

std::atomic<bool> gCommitting{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");

// The line, made before the limit is set: the handler formats nothing.
char gLine[160];
size_t gLineBytes = 0;

void OnCpuLimit(int) {
  if (gCommitting.load(std::memory_order_acquire)) return;
  [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, gLine, gLineBytes);
  RemoveTemporariesOnExit();
  ::_exit(1);
}

}  // namespace

bool InstallCpuLimit(uint64_t seconds, uint64_t graceSeconds) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_CPU, &limit) != 0) return false;
  const rlim_t hard = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(seconds + graceSeconds));
  const rlim_t soft = std::min<rlim_t>({limit.rlim_cur, static_cast<rlim_t>(seconds), hard});
  const int n = std::snprintf(gLine, sizeof gLine, "[Error] The run has taken %llu s of CPU, its limit: stopped.\n",
                              static_cast<unsigned long long>(soft));
  gLineBytes = n > 0 ? std::min(static_cast<size_t>(n), sizeof gLine - 1) : 0;
  // Temporaries are listed from here on, their signal handlers in place; the
  // run's outputs are all still to come.
  InstallTemporaryCleanup();
  gCommitting.store(false, std::memory_order_release);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnCpuLimit;
  ::sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGXCPU, &action, nullptr) != 0) return false;
  limit.rlim_cur = soft;
  limit.rlim_max = hard;
  return ::setrlimit(RLIMIT_CPU, &limit) == 0;
}

void NoteOutputCommitting() { gCommitting.store(true, std::memory_order_release); }

}  // namespace VELDRUN::Platform
