// The physics allowance a bake charges: a step past it stops the bake with
// a line naming the frame the bake stood at, and the work of one run's
// bakes adds up from one bake to the next on the run's meter.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <string>

#include "core/CpuCeiling.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/physics/PhysicsMemory.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace bake_allowance_test {

// Two bodies that follow their bones, apart until frame `gather`, where the
// second bone jumps onto the first and the bodies make one pair.
struct GatheringBake : BakeScene {
  bool loaded = false;

  GatheringBake(uint32_t gather, int32_t begin, int32_t end) : BakeScene(ShortPhysicsBakeConfig(end)) {
    config.globalSettings.debugAnimBeginFrame = begin;
    VmdDocument vmd;
    VmdBoneKey key;
    key.name = "g1";
    for (const uint32_t frame : {0u, gather - 1}) {
      key.frame = frame;
      vmd.bones.push_back(key);
    }
    key.frame = gather;
    key.position[1] = -2.0f;
    vmd.bones.push_back(key);
    // The first bone holds still to the last frame baked.
    VmdBoneKey still;
    still.name = "g0";
    still.frame = static_cast<uint32_t>(end);
    vmd.bones.push_back(still);
    loaded = LoadModel(WideString(u"/nonexistent/m.pmx"), WritePmx(SpreadBodiesModel(2))) &&
             AddMotion(WriteVmd(vmd), WideString(u"w.vmd"));
  }
  VMDMotion& Motion() { return *motions[0]; }

  // The bake within `physics`, which it charges, and `ceiling`; its console
  // lines in `out`.
  BakeResult Bake(PhysicsAllowance& physics, std::string& out, const BakeCallbacks& callbacks = {},
                  const CpuCeiling& ceiling = CpuCeiling()) {
    ConsoleCapture console;
    const BakeResult outcome = BakeMotion(*model, Motion(), config, callbacks, physics, ceiling);
    out = console.Take();
    return outcome;
  }
};

struct StopCase {
  const char* name;
  uint32_t gather;
  int32_t begin, end;  // the frames baked
  int32_t stopFrame;   // -1: baked to the end
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class BakeStop : public ::testing::TestWithParam<StopCase> {};

// Memory for the two bodies apart and none for a pair: the bake stops at the
// first step that finds the pair, and names the frame it was baking.
TEST_P(BakeStop, NamesTheFrameOfTheRefusedStep) {
  const StopCase& c = GetParam();
  GatheringBake bake(c.gather, c.begin, c.end);
  ASSERT_TRUE(bake.loaded);
  PhysicsAllowance physics;
  physics.bytesLimit = PhysicsBytes(2, 0, 0);
  std::string out;
  const BakeResult outcome = bake.Bake(physics, out);
  if (c.stopFrame < 0) {
    EXPECT_EQ(outcome, BakeResult::Finished);
    EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
  } else {
    EXPECT_EQ(outcome, BakeResult::Stopped);
    const std::string line =
        "[Error] Motion w.vmd: at frame " + std::to_string(c.stopFrame) + " its 1 pairs of bodies that touch need ";
    EXPECT_NE(out.find(line), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Frames, BakeStop,
                         ::testing::Values(StopCase{"WithinTheMotion", 6, 0, 10, 6},
                                           StopCase{"OnTheLastFrame", 10, 0, 10, 10},
                                           // Gathered before the first frame baked: the warm-up
                                           // stops, at the first frame.
                                           StopCase{"InTheWarmUp", 6, 8, 10, 8},
                                           StopCase{"AfterTheLastFrame", 12, 0, 10, -1}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A run's bakes share one meter: each bake charges what it spent. The
// meter bounds nothing: a run whose work is already far past any count of
// passes still bakes, its time held by the ceiling alone.
TEST(BakeAllowance, TheRunsWorkAddsUpAcrossBakes) {
  GatheringBake bake(100, 0, 10);
  ASSERT_TRUE(bake.loaded);
  std::string out;
  PhysicsAllowance unbounded;
  ASSERT_EQ(bake.Bake(unbounded, out), BakeResult::Finished);
  const uint64_t one = unbounded.workDone;
  ASSERT_GT(one, 0u);

  EXPECT_EQ(bake.Bake(unbounded, out), BakeResult::Finished);
  EXPECT_EQ(unbounded.workDone, 2 * one);

  PhysicsAllowance spent;
  spent.workDone = UINT64_MAX - one;
  EXPECT_EQ(bake.Bake(spent, out), BakeResult::Finished);
  EXPECT_EQ(spent.workDone, UINT64_MAX);
  EXPECT_EQ(out.find("[Error]"), std::string::npos) << out;
}

// A run whose bakes stay within the bytes even with every two bodies
// touching at every step takes its steps uncounted: each is charged its
// bodies and floor, not a worst case, so once the motion gathers the bodies
// the bake is charged less than its count would charge. The run decides
// it once, from the worst case of all its bakes and the memory left.
TEST(BakeAllowance, AnUncountedRunIsChargedItsStepsNotAWorstCase) {
  GatheringBake bake(6, 0, 10);
  ASSERT_TRUE(bake.loaded);
  std::string out;
  PhysicsAllowance counted;
  ASSERT_EQ(bake.Bake(counted, out), BakeResult::Finished);
  PhysicsAllowance uncounted;
  uncounted.countSteps = false;
  ASSERT_EQ(bake.Bake(uncounted, out), BakeResult::Finished);
  const BakeBudget budget = EstimateBake(*bake.model, bake.Motion(), bake.config);
  const PhysicsStep alone =
      StepMembers(*bake.model, bake.world->DynamicsWorld()->getSolverInfo().m_numIterations, 2, 0);
  EXPECT_EQ(uncounted.workDone, 4 + BakePhysicsSteps(*bake.model, budget) * PhysicsStepWork(alone));
  EXPECT_LT(uncounted.workDone, counted.workDone);

  const CpuCeiling ceiling;
  const RunEstimate estimate = EstimateRun(*bake.model, bake.motions, bake.config, ceiling);
  EXPECT_FALSE(RunPhysicsAllowance(estimate, UINT64_MAX).countSteps);
  // Memory for the two bodies but not for their pair.
  EXPECT_TRUE(RunPhysicsAllowance(estimate, PhysicsBytes(2, 0, 0)).countSteps);
}

// One ceiling holds every bake of a run: the CPU it counts grows from one
// bake to the next, and a ceiling the run has passed stops the bake the same
// way as a bound, with a line naming the ceiling and the frame.
TEST(BakeAllowance, OneCeilingCountsEveryBakeAndStopsTheBakePastIt) {
  GatheringBake bake(100, 0, 10);
  ASSERT_TRUE(bake.loaded);
  std::string out;
  PhysicsAllowance physics;
  const CpuCeiling run;
  ASSERT_EQ(bake.Bake(physics, out, {}, run), BakeResult::Finished);
  const uint64_t one = run.SpentNs();
  EXPECT_GT(one, 0u);
  ASSERT_EQ(bake.Bake(physics, out, {}, run), BakeResult::Finished);
  EXPECT_GT(run.SpentNs(), one);

  const CpuCeiling tiny(1);
  EXPECT_EQ(bake.Bake(physics, out, {}, tiny), BakeResult::Stopped);
  EXPECT_TRUE(tiny.Stopped());
  EXPECT_NE(out.find("[Error] Motion w.vmd: at frame 0 the run has taken "), std::string::npos) << out;
  EXPECT_NE(out.find(" s of CPU, past its ceiling of 0.000 s.\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("Create Animation"), std::string::npos);
}

// A long warm-up is held to the ceiling step by step too: it ends at the
// first step past it, not after all of its steps. The ceiling is read as
// each step moves the bodies' boxes: one passed before the bake stops its
// first step (the warm-up's beginning), and none of the warm-up's is
// taken; one passed as the warm-up begins (its callback spends past it)
// stops the warm-up's first step.
TEST(BakeAllowance, TheCeilingEndsALongWarmUpAtItsFirstStepPast) {
  // Far above what the bake takes up to the warm-up, sanitized builds too.
  constexpr uint64_t kBeforeWarmUpNs = 300000000;
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "passed before the bake" : "passed as the warm-up begins");
    GatheringBake bake(100, 0, 10);
    ASSERT_TRUE(bake.loaded);
    bake.config.globalSettings.animAwakeWaitingTime = 20;  // 600 warm-up steps
    const CpuCeiling ceiling(before ? 1 : kBeforeWarmUpNs);
    int warmUpSteps = 0;
    int holdSteps = 0;
    BakeCallbacks callbacks;
    callbacks.step = [&](PMXModel&, const BakeStep& step) {
      if (step.phase == BakePhase::BeginWarmUp && !before) {
        ASSERT_FALSE(ceiling.Passed());
        SpendPast(ceiling);
      }
      warmUpSteps += step.phase == BakePhase::WarmUp ? 1 : 0;
      holdSteps += step.phase == BakePhase::Hold ? 1 : 0;
    };
    PhysicsAllowance physics;
    std::string out;
    EXPECT_EQ(bake.Bake(physics, out, callbacks, ceiling), BakeResult::Stopped);
    EXPECT_EQ(warmUpSteps, before ? 0 : 1);
    EXPECT_EQ(holdSteps, 0);
    EXPECT_NE(out.find("[Error] Motion w.vmd: at frame 0 the run has taken "), std::string::npos) << out;
    // One stop line.
    const size_t first = out.find("the run has taken");
    EXPECT_EQ(out.find("the run has taken", first + 1), std::string::npos) << out;
  }
}

}  // namespace bake_allowance_test
