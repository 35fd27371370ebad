// The process's CPU limit and the SIGXCPU handler that ends a run at it.
#include "platform/CpuLimit.h"

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/Temporaries.h"

namespace VELDRUN::Platform {
namespace {

std::atomic<bool> gStopLinePrinted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads the flag");

constexpr uint64_t kNsPerSecond = 1000000000ull;
// Where the timer under a one-second hard limit fires.
constexpr uint64_t kTimerEndsAtNs = 750000000ull;
// The process's CPU at which the handler ends the run.
uint64_t gEndsAtNs = UINT64_MAX;

// The line, made before the limit is set: the handler formats nothing.
char gLine[160];
size_t gLineBytes = 0;

void OnCpuLimit(int) {
  // During a commit's renames the signal is kept and raised again after;
  // a run whose outputs are all in place ends as a finished run.
  switch (TakeEndingSignal(SIGXCPU)) {
    case EndingSignal::kKeep:
      return;
    case EndingSignal::kEndFinished:
      EndFinishedRun();
    case EndingSignal::kEnd:
      break;
  }
  // A run that said where it stopped says nothing more: what it still does
  // (letting go of a large physics world takes seconds) ends here quietly.
  if (!gStopLinePrinted.load(std::memory_order_acquire)) {
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, gLine, gLineBytes);
  }
  RemoveTemporariesOnExit();
  ::_exit(1);
}

}  // namespace

bool InstallCpuLimit(uint64_t seconds, uint64_t graceSeconds) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_CPU, &limit) != 0) return false;
  const rlim_t hard = std::min<rlim_t>(limit.rlim_max, static_cast<rlim_t>(seconds + graceSeconds));
  rlim_t soft = std::min<rlim_t>({limit.rlim_cur, static_cast<rlim_t>(seconds), hard});
  // At a soft limit equal to the hard one the kernel sends SIGKILL, not
  // SIGXCPU: no line, and the temporaries stay. An inherited limit set both
  // ways at once (`ulimit -t`) keeps the soft limit a second below; at a
  // hard limit of one second a CPU timer raises SIGXCPU a quarter second
  // before it instead.
  bool timer = false;
  if (hard != RLIM_INFINITY && soft >= hard) {
    if (hard >= 2) {
      soft = hard - 1;
    } else {
      timer = true;
    }
  }
  const unsigned long long shown = timer ? 1ull : static_cast<unsigned long long>(soft);
  const int n =
      std::snprintf(gLine, sizeof gLine, "[Error] The run has taken %llu s of CPU, its limit: stopped.\n", shown);
  gLineBytes = n > 0 ? std::min(static_cast<size_t>(n), sizeof gLine - 1) : 0;
  // Temporaries are listed from here on, their signal handlers in place.
  InstallTemporaryCleanup();
  gStopLinePrinted.store(false, std::memory_order_release);
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnCpuLimit;
  ::sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (::sigaction(SIGXCPU, &action, nullptr) != 0) return false;
  limit.rlim_cur = soft;
  limit.rlim_max = hard;
  if (::setrlimit(RLIMIT_CPU, &limit) != 0) return false;
  gEndsAtNs = soft == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(soft) * kNsPerSecond;
  if (!timer) return true;
  gEndsAtNs = kTimerEndsAtNs;
  struct sigevent event;
  std::memset(&event, 0, sizeof event);
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGXCPU;
  timer_t id;
  // On the limit's own clock: on a loaded machine the CPU clock proper
  // lags it, and the kill would come first.
  if (::timer_create(kLimitClock, &event, &id) != 0) return false;
  struct itimerspec when;
  std::memset(&when, 0, sizeof when);
  when.it_value.tv_sec = static_cast<time_t>(kTimerEndsAtNs / kNsPerSecond);
  when.it_value.tv_nsec = static_cast<long>(kTimerEndsAtNs % kNsPerSecond);
  return ::timer_settime(id, TIMER_ABSTIME, &when, nullptr) == 0;
}

uint64_t CpuLimitEndsAtNs() { return gEndsAtNs; }

uint64_t LimitCpuNanoseconds() {
  timespec now{};
  if (::clock_gettime(kLimitClock, &now) != 0) return 0;
  return static_cast<uint64_t>(now.tv_sec) * kNsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

void NoteStopLinePrinted() { gStopLinePrinted.store(true, std::memory_order_release); }

}  // namespace VELDRUN::Platform
