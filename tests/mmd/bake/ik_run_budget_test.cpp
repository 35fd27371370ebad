// The IK work of a run's bakes: the poses counted ahead are the poses the
// bake makes, and the bound sits far above what the real model and its
// motions need at the default settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/ConfigChain.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/IKRunBudget.h"
#include "mmd/io/IKBudget.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace ik_run_budget_test {

// One row of bake settings: rate becomes framePerSecond, awake becomes animAwakeWaitingTime,
// lastFrame is the frame of the motion's single key, and world says whether a PhysicsWorld is
// built; the debug frame range stays 0 to 0 unless a row sets it.
struct PoseCase {
  const char* name;
  int32_t rate;
  int32_t awake;
  uint32_t lastFrame;
  bool world;
  int32_t debugBegin = 0, debugEnd = 0;
};

// Printing only the name makes gtest failure messages show the row's name instead of a dump of the
// struct's bytes.
void PrintTo(const PoseCase& c, std::ostream* os) { *os << c.name; }

class BakePoseCount : public ::testing::TestWithParam<PoseCase> {};

// Every step the bake reports follows one pose of the whole model.
TEST_P(BakePoseCount, CountedAheadAsTheBakePoses) {
  const PoseCase& c = GetParam();
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  config.bulletPhysics.framePerSecond = c.rate;
  config.globalSettings.animAwakeWaitingTime = c.awake;
  config.globalSettings.debugAnimBeginFrame = c.debugBegin;
  config.globalSettings.debugAnimEndFrame = c.debugEnd;
  // Stays null when c.world is false; that null world and c.world as the physics flag both go to
  // LoadBuffer.
  SharedHandle<PhysicsWorld> world;
  if (c.world) {
    world = std::make_shared<PhysicsWorld>();
    world->Create(config);
  }
  PmxModel desc = OneTriangleModel("poses");
  AppendBones(desc, 3);
  VmdDocument vmd;
  VmdBoneKey key;
  key.name = "b0";
  key.frame = c.lastFrame;
  // The motion holds this one key on "b0", so its last frame is c.lastFrame.
  vmd.bones.push_back(key);
  PMXModel model;
  VMDMotion motion;
  {
    QuietStdout quiet;
    FileBuffer pmx = BufferOf(WritePmx(desc));
    // The model is read from the pmx bytes; the path given does not exist on disk.
    ASSERT_TRUE(PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/poses.pmx"), pmx, c.world, world));
    FileBuffer bytes = BufferOf(WriteVmd(vmd));
    ASSERT_TRUE(motion.Parse(bytes));
  }
  // Counted ahead from the same model, motion and config, before BakeMotion runs.
  const uint64_t counted = BakePoses(model, motion, config);
  uint64_t reported = 0;
  BakeCallbacks callbacks;
  // Each step the bake reports adds one; the step's arguments are not looked at.
  callbacks.step = [&](PMXModel&, const BakeStep&) { ++reported; };
  {
    QuietStdout quiet;
    BakeMotion(model, motion, config, callbacks);
  }
  EXPECT_EQ(counted, reported);
  model.Clear();
}

// The generator names each test after its row, so every row's name must be unique and a valid
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Settings, BakePoseCount,
    ::testing::Values(PoseCase{"Defaults", 60, 3, 20, true}, PoseCase{"FourSubSteps", 120, 1, 7, true},
                      PoseCase{"OddRate", 45, 2, 5, true}, PoseCase{"SlowRate", 20, 1, 5, true},
                      PoseCase{"NoWarmUp", 60, 0, 9, true}, PoseCase{"NegativeWarmUp", 60, -4, 3, true},
                      // Without a world the configured rate sets the sub-steps.
                      PoseCase{"NoWorld", 90, 1, 4, false}, PoseCase{"DebugRange", 60, 1, 40, true, 10, 15}),
    [](const ::testing::TestParamInfo<PoseCase>& info) { return std::string(info.param.name); });

// Gene.pmx with both of its motions at the default settings: a small share
// of the bound.
TEST(IKRunWorkRealData, DefaultsFarBelowTheBound) {
  const fs::path folder = RealDataFolder();
  const fs::path modelPath = folder / "Gene.pmx";
  // Without the real model on disk the test is skipped, not failed.
  if (!fs::exists(modelPath)) GTEST_SKIP() << "no real data";
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  auto model = std::make_shared<PMXModel>();
  AlignedArray<SharedHandle<VMDMotion>> motions;
  {
    QuietStdout quiet;
    ASSERT_TRUE(PMXImporter::Load(*model, config, Wide(modelPath.string()), true, world));
    for (const char* name : {"gene_stand.vmd", "gene_01_happy.vmd"}) {
      auto motion = std::make_shared<VMDMotion>();
      ASSERT_TRUE(motion->Load(Wide((folder / name).string())));
      motions.PushBack(motion);
    }
  }
  const IKRunWork work = MeasureIKRunWork(*model, motions, config);
  // Each pose is charged the model's measured IK work, which must be above zero for the bound
  // below to mean anything.
  EXPECT_EQ(work.perPose, MeasureIKWork(*model).total);
  EXPECT_GT(work.perPose, 0u);
  // At most a thousandth of the per-run limit; a failure prints the pose count and the per-pose
  // work.
  EXPECT_LE(work.total, kIKWorkPerRunLimit / 1000) << work.poses << " poses at " << work.perPose;
  EXPECT_TRUE(CheckIKRunWork(*model, motions, config));
  model->Clear();
}

}  // namespace ik_run_budget_test
