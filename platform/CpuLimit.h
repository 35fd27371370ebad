#pragma once
// The backstop under a run's CPU ceiling that needs no cooperation: the
// kernel's CPU limit of the process (RLIMIT_CPU). Past its soft limit the
// kernel sends SIGXCPU, whose handler removes the listed temporaries (see
// Temporaries.h), writes one line (none when the run has already said where
// it stopped) and ends the process with exit code 1, so that no run goes on
// past it whatever loop it is in. While the run's outputs are being renamed
// onto their names (see OutputCommitWindow in Temporaries.h) the signal
// waits for the renames to end, so that they are all old or all new; once a
// run has put every output in place it ends as a finished run, exit code 0
// (see RunFinish in Temporaries.h). The hard limit, some seconds later,
// ends the process whatever it does.
#include <time.h>

#include <cstdint>

namespace VELDRUN::Platform {

// The kernel's clock of the process's user and system time, the one its
// CPU limit counts (a process clock of pid 0, the caller, of the "prof"
// kind): CLOCK_PROCESS_CPUTIME_ID is the same process's clock of the
// "sched" kind, which counts the time run to the nanosecond.
constexpr clockid_t kLimitClock = static_cast<clockid_t>(~0u << 3);

// Sets the process's CPU limit to `seconds` since it started (soft) and
// `graceSeconds` more (hard), never above a limit already set, and installs
// the handler, at the start of a run.
// The soft limit stays below a finite hard one, so that the handler runs
// before the kernel's SIGKILL. False when the limit could not be set.
bool InstallCpuLimit(uint64_t seconds, uint64_t graceSeconds);

// The process's CPU, in nanoseconds since it started, at which the limit
// InstallCpuLimit set ends the run, on the limit's clock (LimitCpuNanoseconds);
// UINT64_MAX before, or without a limit.
uint64_t CpuLimitEndsAtNs();

// The process's CPU as the kernel counts it against the CPU limit, in
// nanoseconds since it started, every thread together: a whole clock tick
// charged to the process each time a tick finds one of its threads
// running. Beside other processes that run in short bursts it runs ahead
// of the CPU clock proper (ProcessCpuNanoseconds): 10 s charged for 7.3 s
// used, measured. 0 when it cannot be read.
uint64_t LimitCpuNanoseconds();

// Marks that the run has printed its own line saying where it stopped:
// from then on the soft limit ends the process without a line of its own,
// so that a stopped run shows one stop line. Safe from any thread.
void NoteStopLinePrinted();

}  // namespace VELDRUN::Platform
