#include <gtest/gtest.h>

// GoogleTest's own main, except that a run in which every selected test was
// skipped (real files absent, say) ends with the code CTest reports as
// skipped rather than passed.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (failed == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count()) return 77;
  return failed;
}
