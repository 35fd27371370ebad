// The folder check made before a run bakes, and the thread CPU clock that
// meters its physics.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/CpuClock.h"
#include "platform/Folders.h"
#include "tests/fixtures/CpuSpin.h"

namespace output_folder_clock_test {

using namespace VELDRUN::Platform;
namespace fs = std::filesystem;

TEST(OutputFolder, OnlyAFolderThatTakesNewFilesPasses) {
  char templ[] = "/tmp/veldrun-folder-XXXXXX";
  ASSERT_NE(mkdtemp(templ), nullptr);
  const std::string dir = templ;
  std::ofstream(dir + "/file") << "x";
  fs::create_directory(dir + "/readonly");
  fs::permissions(dir + "/readonly", fs::perms::owner_read | fs::perms::owner_exec);
  const struct {
    std::string path;
    int cause;  // 0: passes
  } table[] = {
      {dir, 0},
      {dir + "/", 0},
      {dir + "/missing", ENOENT},
      {dir + "/missing/deeper", ENOENT},
      {dir + "/file", ENOTDIR},
      {"", ENOENT},
      // The superuser may write anywhere the file system allows.
      {dir + "/readonly", geteuid() == 0 ? 0 : EACCES},
  };
  for (const auto& row : table) {
    int cause = -1;
    EXPECT_EQ(CanCreateFilesIn(row.path, &cause), row.cause == 0) << row.path;
    EXPECT_EQ(cause, row.cause) << row.path;
  }
  fs::permissions(dir + "/readonly", fs::perms::owner_all);
  fs::remove_all(dir);
}

// The thread's own clock counts its work, not the time it sleeps.
TEST(CpuClock, CountsTheThreadsWorkNotItsSleep) {
  const uint64_t start = ThreadCpuNanoseconds();
  ASSERT_GT(start, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t slept = ThreadCpuNanoseconds() - start;
  EXPECT_LT(slept, 100000000u);
  const uint64_t busy = ThreadCpuNanoseconds();
  VELDRUN::Testing::SpendCpu(20000000u);
  EXPECT_GE(ThreadCpuNanoseconds() - busy, 20000000u);
}

// The process's clock counts the work of every thread, those that ended
// included; the thread's own clock only its own.
TEST(CpuClock, TheProcessClockCountsEveryThread) {
  const uint64_t process = ProcessCpuNanoseconds();
  const uint64_t own = ThreadCpuNanoseconds();
  ASSERT_GT(process, 0u);
  std::thread worker([] { VELDRUN::Testing::SpendCpu(30000000u); });
  worker.join();
  EXPECT_GE(ProcessCpuNanoseconds() - process, 30000000u);
  EXPECT_LT(ThreadCpuNanoseconds() - own, 20000000u);
}

}  // namespace output_folder_clock_test
