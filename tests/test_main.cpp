// GoogleTest's own main, with two additions for CTest:
// - a run in which every selected test was skipped (real files absent, say)
//   ends with the code CTest reports as skipped rather than passed;
// - the tests that asked for the real files' folder run once more in a child
//   process pointed at an empty folder, where each must pass or skip: a
//   clone without the real files runs them so, and a test that needed them
//   would otherwise only fail there.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RunProcess.h"

namespace {

std::set<std::string>& RealFileTests() {
  static std::set<std::string> tests;
  return tests;
}

void NoteRealFileTest() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  if (test) RealFileTests().insert(std::string(test->test_suite_name()) + "." + test->name());
}

// 0 when every noted test passes or skips against an empty folder.
int RunRealFileTestsWithoutTheFiles() {
  namespace fs = std::filesystem;
  std::string filter;
  for (const std::string& test : RealFileTests()) filter += (filter.empty() ? "" : ":") + test;
  std::string pattern = (fs::temp_directory_path() / "veldrun-no-real-files-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::printf("[ NO REAL ] could not make an empty folder\n");
    return 1;
  }
  VELDRUN::Testing::ProcessOptions options;
  options.environment = {"VELDRUN_REALDATA_DIR=" + pattern};
  options.cpuSeconds = 3600;
  std::error_code ec;
  const VELDRUN::Testing::ProcessResult run =
      VELDRUN::Testing::RunProcess({fs::read_symlink("/proc/self/exe", ec).string(), "--gtest_filter=" + filter}, options);
  fs::remove_all(pattern, ec);
  if (run.exitCode == 0 || run.exitCode == 77) {
    std::printf("[ NO REAL ] %zu test(s) that read real files pass or skip without them\n", RealFileTests().size());
    return 0;
  }
  std::printf("%s%s[ NO REAL ] tests that read real files fail without them (each must skip): %s\n", run.out.c_str(),
              run.err.c_str(), filter.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // A run given its own folder (this one's child among them) is not repeated.
  const bool repeatWithoutFiles = std::getenv("VELDRUN_REALDATA_DIR") == nullptr;
  VELDRUN::Testing::SetRealDataFolderHook(NoteRealFileTest);
  const int failed = RUN_ALL_TESTS();
  VELDRUN::Testing::SetRealDataFolderHook(nullptr);
  if (failed != 0) return failed;
  if (repeatWithoutFiles && !RealFileTests().empty() && RunRealFileTestsWithoutTheFiles() != 0) return 1;
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count()) return 77;
  return 0;
}
