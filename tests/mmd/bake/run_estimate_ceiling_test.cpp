// The run's estimate reads the run's ceiling where a model can make it
// long: the count of the rest pose's pairs. Past the ceiling the check of
// the run ends it with the run's one stop line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "core/XMLConfig.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/TextSearch.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace run_estimate_ceiling_test {

// A model read with physics on into a world of its own, its bodies outside
// it, as the driver holds it when it estimates the run.
struct ReadModel {
  XMLConfig config;
  SharedHandle<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
  SharedHandle<PMXModel> model = std::make_shared<PMXModel>();

  explicit ReadModel(const PmxModel& pmx) {
    ApplyDefaultsAndForcedFlags(config);
    world->Create(config);
    QuietStdout quiet;
    FileBuffer bytes = BufferOf(WritePmx(pmx));
    loaded = PMXImporter::LoadBuffer(*model, config, WideString(u"/nonexistent/bars.pmx"), bytes, true, world);
  }
  ~ReadModel() { model->Clear(); }
  ReadModel(const ReadModel&) = delete;
  ReadModel& operator=(const ReadModel&) = delete;

  bool loaded = false;
};

// 3,000 bars crossing along every axis: the rest pose's count compares
// over a million boxes and reads the ceiling. Within it, the estimate is
// the one made under a ceiling that never passes; past it, the count stops, nothing more is
// estimated, and the run's check prints the run's stop line, alone. 300
// bars compare some thousands: their estimate never stops.
TEST(RunEstimateCeiling, TheRestPoseCountStopsOnceTheCeilingIsPassed) {
  ReadModel many(CrossedBarsModel(3000, 300.0f));
  ASSERT_TRUE(many.loaded);
  const AlignedArray<SharedHandle<VMDMotion>> motions;
  const CpuCeiling never(UINT64_MAX);
  const CpuCeiling far;
  const RunEstimate plain = EstimateRun(*many.model, motions, many.config, never);
  ASSERT_GE(plain.physics.step.countVisits, kLeastMeteredVisits);
  const RunEstimate within = EstimateRun(*many.model, motions, many.config, far);
  EXPECT_FALSE(within.physics.stopped);
  EXPECT_EQ(within.physics.step.pairs, plain.physics.step.pairs);
  EXPECT_EQ(within.physics.step.countVisits, plain.physics.step.countVisits);
  EXPECT_EQ(within.physics.total, plain.physics.total);
  EXPECT_EQ(within.physics.bytes, plain.physics.bytes);
  EXPECT_EQ(within.scene.bytes, plain.scene.bytes);

  const PassedCeiling passed;
  ASSERT_TRUE(passed.Passed());
  const RunEstimate past = EstimateRun(*many.model, motions, many.config, passed);
  EXPECT_TRUE(past.physics.stopped);
  EXPECT_EQ(past.physics.total, 0u);
  const std::string out =
      Captured([&] { EXPECT_FALSE(CheckRunBudget(past, many.model->path, UINT64_MAX, many.config, passed)); });
  EXPECT_TRUE(HasLineMatching(out,
                              "[Error] Model /nonexistent/bars.pmx: as its rigid bodies' pairs at rest are "
                              "counted the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 0.000 s."))
      << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

  ReadModel few(CrossedBarsModel(300, 300.0f));
  ASSERT_TRUE(few.loaded);
  const RunEstimate fewPast = EstimateRun(*few.model, motions, few.config, passed);
  EXPECT_FALSE(fewPast.physics.stopped);
  EXPECT_EQ(fewPast.physics.step.bodies, 300u);
}

}  // namespace run_estimate_ceiling_test
