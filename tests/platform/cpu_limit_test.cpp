// The process's CPU limit as the run's backstop: past it a process that
// never looks at its ceiling ends with one line, exit code 1 and its listed
// temporaries removed; once an output is being committed it finishes what
// it does, until the hard limit ends it. Each case runs in a child process,
// whose limit it sets.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/CpuClock.h"
#include "platform/CpuLimit.h"
#include "platform/Temporaries.h"
#include "tests/fixtures/Rows.h"

namespace cpu_limit_test {

using namespace VELDRUN::Platform;
namespace fs = std::filesystem;

// Spins for `seconds` of the child's CPU and leaves with exit code 0.
[[noreturn]] void SpinAndLeave(double seconds) {
  volatile uint64_t sum = 0;
  const uint64_t start = ProcessCpuNanoseconds();
  while (static_cast<double>(ProcessCpuNanoseconds() - start) < seconds * 1e9) sum = sum + 1;
  _exit(0);
}

struct Ended {
  int exitCode = -1;
  int signal = 0;
  std::string out;
};

// Runs `child` in a child process, its standard output captured.
template <class Child>
Ended RunChild(Child child) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    close(pipeEnds[0]);
    child();
    _exit(3);
  }
  close(pipeEnds[1]);
  Ended ended;
  char buffer[256];
  ssize_t n;
  while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) ended.out.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ended.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

TEST(CpuLimit, EndsTheProcessUnlessAnOutputIsBeingCommitted) {
  char folder[] = "/tmp/veldrun-cpulimit-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string temporary = std::string(folder) + "/.out.fbx.XXXXXX";
  VELDRUN::Testing::RunRows({
      {"PastTheSoftLimitWithALine",
       [&] {
         std::ofstream(temporary) << "half";
         const Ended ended = RunChild([&] {
           ListTemporary(temporary.c_str(), false);
           if (!InstallCpuLimit(1, 5)) _exit(4);
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.exitCode, 1);
         EXPECT_EQ(ended.out, "[Error] The run has taken 1 s of CPU, its limit: stopped.\n");
         EXPECT_FALSE(fs::exists(temporary));
       }},
      {"CommittingFinishesWhatItDoes",
       [&] {
         const Ended ended = RunChild([] {
           if (!InstallCpuLimit(1, 5)) _exit(4);
           NoteOutputCommitting();
           SpinAndLeave(2);
         });
         EXPECT_EQ(ended.exitCode, 0);
         EXPECT_EQ(ended.out, "");
       }},
      {"TheHardLimitEndsItAnyway",
       [&] {
         const Ended ended = RunChild([] {
           if (!InstallCpuLimit(1, 1)) _exit(4);
           NoteOutputCommitting();
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.signal, SIGKILL);
       }},
      {"ALowerLimitAlreadySetStays",
       [&] {
         const Ended ended = RunChild([] {
           struct rlimit low = {1, 2};
           if (setrlimit(RLIMIT_CPU, &low) != 0) _exit(5);
           if (!InstallCpuLimit(30, 60)) _exit(4);
           SpinAndLeave(10);
         });
         EXPECT_EQ(ended.exitCode, 1);
         EXPECT_EQ(ended.out, "[Error] The run has taken 1 s of CPU, its limit: stopped.\n");
       }},
  });
  fs::remove_all(folder);
}

}  // namespace cpu_limit_test
