// The run's memory check adds up what the run holds when each part of it
// comes: every bake with the ones before it, each side file after every
// bake, one at a time, and the stacks of the threads the bakes start from
// the first. Estimates made by hand, so that each row shows one sum.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace run_budget_memory_test {

constexpr uint64_t kMB = 1024 * 1024;

// A motion at /m/<name>.vmd of one morph track: its bake takes bakeMB,
// its side file the keys of about morphMB.
struct MotionRow {
  const char* name;
  uint64_t bakeMB;
  uint64_t morphMB;
};

struct BudgetCase {
  const char* name;
  std::vector<MotionRow> motions;
  uint64_t threadMB;  // the threads' stacks
  uint64_t availableMB;
  const char* line;  // the refusal; null for a run that fits
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

// The keys whose side file takes `megabytes` with their one track.
uint64_t KeysOf(uint64_t megabytes) {
  return megabytes ? (megabytes * kMB - kMotionBytesPerMorphTrack) / kMotionBytesPerMorphKey : 0;
}

RunEstimate EstimateOf(const BudgetCase& c) {
  RunEstimate estimate;
  for (const MotionRow& row : c.motions) {
    auto motion = std::make_shared<VMDMotion>();
    motion->path = WideString(u"/m/") + Utf8ToWideString(NarrowString(row.name)) + WideString(u".vmd");
    motion->lastFrame = 30;
    motion->AddMorphMotion(WideString(u"m"), 0);
    BakeBudget bake;
    bake.lastFrame = motion->lastFrame;
    bake.bytes = row.bakeMB * kMB;
    estimate.motions.PushBack(MotionEstimate{motion, bake, KeysOf(row.morphMB)});
  }
  estimate.threadBytes = c.threadMB * kMB;
  return estimate;
}

class RunBudgetMemory : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(RunBudgetMemory, HoldsWhatTheRunHoldsWhenEachPartComes) {
  const BudgetCase& c = GetParam();
  const RunEstimate estimate = EstimateOf(c);
  XMLConfig config;
  const CpuCeiling ceiling(UINT64_MAX);
  bool fits = false;
  const std::string out = Captured(
      [&] { fits = CheckRunBudget(estimate, WideString(u"/m/m.pmx"), c.availableMB * kMB, config, ceiling); });
  if (!c.line) {
    EXPECT_TRUE(fits) << out;
    EXPECT_EQ(out, "");
    return;
  }
  EXPECT_FALSE(fits);
  EXPECT_EQ(out, std::string(c.line) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sums, RunBudgetMemory,
    ::testing::Values(
        // Each side file is freed before the next: three of 90 MB fit
        // beside the bakes' 30 MB in 121 MB, not 300.
        BudgetCase{"SideFilesOneAtATime", {{"a", 10, 90}, {"b", 10, 90}, {"c", 10, 90}}, 0, 121, nullptr},
        // a's side file comes after b's bake, which leaves it 45 MB.
        BudgetCase{"ASideFileAfterEveryBake",
                   {{"a", 10, 50}, {"b", 45, 0}},
                   0,
                   100,
                   "[Error] Motion /m/a.vmd: its 1 morph tracks of 327679 keys need 50 MB, 45 MB available."},
        // The bakes before a bake stay held: its curves.
        BudgetCase{"ABakeAfterTheOnesBefore",
                   {{"a", 60, 0}, {"b", 50, 0}},
                   0,
                   100,
                   "[Error] Motion /m/b.vmd: last frame 30 needs 50 MB to bake, 40 MB available."},
        // The threads' stacks are taken from the first bake on.
        BudgetCase{"ThreadStacksBesideTheBakes",
                   {{"a", 10, 0}},
                   12,
                   20,
                   "[Error] Motion /m/a.vmd: last frame 30 needs 10 MB to bake, 8 MB available."}),
    [](const ::testing::TestParamInfo<BudgetCase>& info) { return std::string(info.param.name); });

}  // namespace run_budget_memory_test
