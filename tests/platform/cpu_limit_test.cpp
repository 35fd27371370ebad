// The process's CPU limit as the run's backstop: past it a process that
// never looks at its ceiling ends with one line, exit code 1 and its listed
// temporaries removed; while outputs are being renamed onto their names it
// waits for the renames' end (the hard limit ends it anyway) and acts then.
// Each case runs in a child process, whose limit it sets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CpuClock.h"
#include "platform/AtomicFile.h"
#include "platform/CpuLimit.h"
#include "platform/Files.h"
#include "platform/Temporaries.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/CpuSpin.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace cpu_limit_test {

using namespace VELDRUN::Platform;
using VELDRUN::Testing::ProcessResult;
using VELDRUN::Testing::RunInChild;
namespace fs = std::filesystem;

// Spins for `seconds` of the child's CPU and leaves with exit code 0.
[[noreturn]] void SpinAndLeave(double seconds) {
  VELDRUN::Testing::SpendCpu(static_cast<uint64_t>(seconds * 1e9), &ProcessCpuNanoseconds);
  _exit(0);
}

TEST(CpuLimit, EndsTheProcessUnlessAnOutputIsBeingCommitted) {
  const VELDRUN::Testing::TestFolder folder;
  ASSERT_FALSE(folder.path().empty());
  const std::string temporary = folder.File(".out.fbx.XXXXXX");
  VELDRUN::Testing::RunRows({
      {"PastTheSoftLimitWithALine",
       [&] {
         std::ofstream(temporary) << "half";
         const ProcessResult ended = RunInChild([&]() -> int {
           ListTemporary(temporary.c_str(), false);
           if (!InstallCpuLimit(1, 5)) return 4;
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.exitCode, 1);
         EXPECT_EQ(ended.out, "[Error] The run has taken 1 s of CPU, its limit: stopped.\n");
         EXPECT_FALSE(fs::exists(temporary));
       }},
      // The commit's renames are not cut in two: the signal waits for the
      // window's end, and is acted on then.
      {"CommittingFinishesWhatItDoes",
       [&] {
         const ProcessResult ended = RunInChild([]() -> int {
           if (!InstallCpuLimit(1, 5)) _exit(4);
           OutputCommitWindow window;
           SpinAndLeave(2);
         });
         EXPECT_EQ(ended.exitCode, 0);
         EXPECT_EQ(ended.out, "");
       }},
      {"TheLimitPassedDuringTheCommitEndsTheRunAfterIt",
       [&] {
         std::ofstream(temporary) << "half";
         const ProcessResult ended = RunInChild([&]() -> int {
           ListTemporary(temporary.c_str(), false);
           if (!InstallCpuLimit(1, 5)) return 4;
           {
             OutputCommitWindow window;
             VELDRUN::Testing::SpendCpu(2000000000ull, &ProcessCpuNanoseconds);
           }
           return 3;  // not reached: the kept signal ends the process
         });
         EXPECT_EQ(ended.exitCode, 1);
         EXPECT_EQ(ended.out, "[Error] The run has taken 1 s of CPU, its limit: stopped.\n");
         EXPECT_FALSE(fs::exists(temporary));
       }},
      // One file committed alone (the library's own files, the save's
      // phases) does not stand the limit down.
      {"ASingleFileCommittedLeavesTheLimitInPlace",
       [&] {
         const ProcessResult ended = RunInChild([&]() -> int {
           if (!InstallCpuLimit(1, 5)) return 4;
           const std::string moved = folder.File("moved.tmp");
           std::ofstream(moved) << "x";
           if (!WriteFileAtomically(Utf8ToUtf16(folder.File("one.xml")), "abc", 3)) return 5;
           if (!MoveFileOver(moved, folder.File("two.xml"))) return 6;
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.exitCode, 1);
         EXPECT_EQ(ended.out, "[Error] The run has taken 1 s of CPU, its limit: stopped.\n");
       }},
      {"TheHardLimitEndsItAnyway",
       [&] {
         const ProcessResult ended = RunInChild([]() -> int {
           if (!InstallCpuLimit(1, 1)) _exit(4);
           OutputCommitWindow window;
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.signal, SIGKILL);
       }},
      {"ALowerLimitAlreadySetStays",
       [&] {
         const ProcessResult ended = RunInChild([]() -> int {
           struct rlimit low = {1, 2};
           if (setrlimit(RLIMIT_CPU, &low) != 0) return 5;
           if (!InstallCpuLimit(30, 60)) return 4;
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.exitCode, 1);
         EXPECT_EQ(ended.out, "[Error] The run has taken 1 s of CPU, its limit: stopped.\n");
       }},
      // `ulimit -t` sets both limits alike; at a soft limit equal to the
      // hard one the kernel would send SIGKILL: no line, the temporary left.
      // At one second the timer's quarter second ahead of the kill is a race
      // the process wins unless the machine stops it that long at once (on a
      // virtual machine whose host gives no steal time, the time the host
      // takes the processor away counts as the child's CPU): a child killed
      // without a word is run again, twice at most.
      {"AnInheritedLimitSetBothWaysStillGetsItsLine",
       [&] {
         for (const rlim_t seconds : {rlim_t{1}, rlim_t{3}}) {
           SCOPED_TRACE(seconds);
           ProcessResult ended;
           for (int attempt = 0; attempt < 3; ++attempt) {
             std::ofstream(temporary) << "half";
             ended = RunInChild([&]() -> int {
               struct rlimit both = {seconds, seconds};
               if (setrlimit(RLIMIT_CPU, &both) != 0) return 5;
               ListTemporary(temporary.c_str(), false);
               if (!InstallCpuLimit(30, 60)) return 4;
               SpinAndLeave(10);
             });
             if (seconds != 1 || ended.signal != SIGKILL || !ended.out.empty()) break;
           }
           EXPECT_EQ(ended.signal, 0);
           EXPECT_EQ(ended.exitCode, 1);
           const unsigned long long shown = seconds == 1 ? 1 : seconds - 1;
           EXPECT_EQ(ended.out,
                     "[Error] The run has taken " + std::to_string(shown) + " s of CPU, its limit: stopped.\n");
           EXPECT_FALSE(fs::exists(temporary));
         }
       }},
  });
}

// Where the limit ends the run, the figure the run's ceiling is set below:
// at the soft limit, which stays a second below a hard one set alike
// (`ulimit -t 3`), or at the timer's 0.75 s under a hard limit of one second
// (`ulimit -t 1`), whatever the run asked for. Read in a child, which sets
// its limits and spends next to nothing.
TEST(CpuLimit, SaysWhereItEndsARun) {
  const struct {
    const char* name;
    rlim_t soft;
    rlim_t hard;
    uint64_t endsAtNs;
  } rows[] = {
      {"one second set both ways", 1, 1, 750000000},
      {"three seconds set both ways", 3, 3, 2000000000},
      {"one second below a hard limit of two", 1, 2, 1000000000},
      {"a hard limit of an hour", 3600, 3600, 30000000000},
  };
  VELDRUN::Testing::ForEachRow(rows, [](const auto& row) {
    const ProcessResult ended = RunInChild([&]() -> int {
      const struct rlimit inherited = {row.soft, row.hard};
      if (setrlimit(RLIMIT_CPU, &inherited) != 0) return 5;
      if (!InstallCpuLimit(30, 60)) return 4;
      std::printf("%llu", static_cast<unsigned long long>(CpuLimitEndsAtNs()));
      return 0;
    });
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(ended.out, std::to_string(row.endsAtNs));
  });
}

}  // namespace cpu_limit_test
