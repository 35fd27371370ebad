// The physics and IK work of a run's bakes: the steps and poses counted
// ahead are the steps Bullet takes and the poses the bake makes, and the
// bounds sit far above what the real model and its motions need at the
// default settings.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/ConfigChain.h"
#include "core/SaturatingMath.h"
#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "mmd/io/IKBudget.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace physics_budget_test {

// One bone carrying a simulated sphere, joined to a second body on the root.
PmxModel SwingModel() {
  PmxModel m = OneTriangleModel("");
  PmxBone root;
  root.name = "root";
  root.flags |= kPmxBoneMovable;
  m.bones.push_back(root);
  PmxBone hair;
  hair.name = "hair";
  hair.position[1] = 2;
  hair.parent = 0;
  m.bones.push_back(hair);
  for (int i = 0; i < 2; ++i) {
    PmxRigidBody body;
    body.name = i ? "hair" : "root";
    body.bone = i;
    body.shape = 0;
    body.size[0] = 0.2f;
    body.position[1] = 2.0f * static_cast<float>(i);
    body.mode = static_cast<uint8_t>(i);
    m.bodies.push_back(body);
  }
  PmxJoint joint;
  joint.name = "j";
  joint.bodyA = 0;
  joint.bodyB = 1;
  m.joints.push_back(joint);
  return m;
}

// The default settings but the three that multiply the physics work.
XMLConfig BudgetConfig(int32_t rate, int32_t iterations, int32_t awake) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  config.bulletPhysics.framePerSecond = rate;
  config.bulletPhysics.worldSolverInfoNumIterations = iterations;
  config.globalSettings.animAwakeWaitingTime = awake;
  return config;
}

// The model read into the world (physics on or off; without a world when
// null) and a motion whose one key, on "root", sits at lastFrame.
bool LoadWithMotion(const PmxModel& pmx, const XMLConfig& config, bool physics, const SharedHandle<PhysicsWorld>& world,
                    uint32_t lastFrame, PMXModel& model, VMDMotion& motion) {
  VmdDocument vmd;
  VmdBoneKey key;
  key.name = "root";
  key.frame = lastFrame;
  vmd.bones.push_back(key);
  QuietStdout quiet;
  FileBuffer modelBytes = BufferOf(WritePmx(pmx));
  FileBuffer motionBytes = BufferOf(WriteVmd(vmd));
  return PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/budget.pmx"), modelBytes, physics, world) &&
         model.EnterPhysicsWorld(CpuCeiling()) && motion.Parse(motionBytes, CpuCeiling());
}

struct StepCase {
  const char* name;
  int32_t rate;
  int32_t awake;
  uint32_t lastFrame;
  bool physics;
  uint64_t perStep;  // the passes each step is charged, worked out by hand
  int32_t debugBegin = 0, debugEnd = 0;
  bool world = true;  // without one, the configured rate sets the sub-steps
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class PhysicsSteps : public ::testing::TestWithParam<StepCase> {};

// The steps the physics check counts are Bullet's own internal ticks over a
// whole bake (warm-up, settling and every sub-step); the poses the IK check
// counts are the steps the bake reports, each after a pose of the model.
TEST_P(PhysicsSteps, CountedAheadAsTheBakeTakesThem) {
  const StepCase& c = GetParam();
  XMLConfig config = BudgetConfig(c.rate, 0, c.awake);
  config.globalSettings.debugAnimBeginFrame = c.debugBegin;
  config.globalSettings.debugAnimEndFrame = c.debugEnd;
  SharedHandle<PhysicsWorld> world;
  if (c.world) {
    world = std::make_shared<PhysicsWorld>();
    world->Create(config);
  }
  auto model = std::make_shared<PMXModel>();
  auto motion = std::make_shared<VMDMotion>();
  ASSERT_TRUE(LoadWithMotion(SwingModel(), config, c.physics, world, c.lastFrame, *model, *motion));
  AlignedArray<SharedHandle<VMDMotion>> motions;
  motions.PushBack(motion);
  const CpuCeiling ceiling;
  const RunEstimate estimate = EstimateRun(*model, motions, config, ceiling);
  const PhysicsWork& work = estimate.physics;
  const uint64_t poses = BakePoses(EstimateBake(*model, *motion, config));
  EXPECT_EQ(estimate.ik.poses, poses);

  uint64_t ticks = 0, reported = 0;
  if (world) {
    world->DynamicsWorld()->setInternalTickCallback(
        [](btDynamicsWorld* w, btScalar) { ++*static_cast<uint64_t*>(w->getWorldUserInfo()); }, &ticks);
  }
  BakeCallbacks callbacks;
  callbacks.step = [&](PMXModel&, const BakeStep&) { ++reported; };
  {
    QuietStdout quiet;
    PhysicsAllowance unbounded;
    BakeMotion(*model, *motion, config, callbacks, unbounded, CpuCeiling());
  }
  EXPECT_EQ(work.steps, ticks);
  EXPECT_EQ(poses, reported);
  EXPECT_EQ(work.step.bodies, c.physics ? 2u : 0u);
  EXPECT_EQ(work.step.joints, c.physics ? 1u : 0u);
  if (world) {
    EXPECT_EQ(work.step.iterations, world->DynamicsWorld()->getSolverInfo().m_numIterations);
    // The rebuilds before and for the bake take each body out and back.
    EXPECT_EQ(work.step.pairs, 0u);
    EXPECT_EQ(work.total, work.steps * c.perStep + 2 * work.step.bodies * work.step.bodies);
  }
  model->Clear();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PhysicsSteps,
    // A step of the two bodies, standing apart, each meeting the floor, at
    // i solver iterations (600 / rate): i x (the joint and the simulated
    // body's floor contact) + 48 (simulated body) + 20 (the one following
    // its bone) + 48 (joint) + 2 x 8 (floor pairs) = 2 i + 132. Without
    // physics the solver passes i times over nothing.
    ::testing::Values(StepCase{"Defaults", 60, 3, 20, true, 2 * 10 + 132},
                      StepCase{"FourSubSteps", 120, 1, 7, true, 2 * 5 + 132},
                      // 45 steps a second: one Bullet step per 1/30 s frame.
                      StepCase{"OddRate", 45, 2, 5, true, 2 * 13 + 132},
                      // Below 30 a whole frame steps nothing, a sub-step once.
                      StepCase{"SlowRate", 20, 1, 5, true, 2 * 30 + 132},
                      StepCase{"NoWarmUp", 60, 0, 9, true, 2 * 10 + 132},
                      StepCase{"NegativeWarmUp", 60, -4, 3, true, 2 * 10 + 132},
                      StepCase{"PhysicsOff", 90, 1, 4, false, 6},
                      StepCase{"DebugRange", 60, 1, 40, true, 2 * 10 + 132, 10, 15},
                      StepCase{"NoWorld", 90, 1, 4, false, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// Bodies that overlap cost Bullet a contact test and contact rows per pair
// at every step, by the kinds of their shapes: the pairs count beside the
// bodies and joints. Checked before the run, a step is charged what it
// surely does (bodies, joints, floor, pairs that touch in every pose) and a
// share of the rest pose's other pairs, which the physics pushes apart.
// Ordinary models, crowded ones too, stay far inside the bound with a
// dance of real length (2,810 frames); a small model of overlapping bodies,
// inside it by bodies and joints alone, is refused at a thousand solver
// iterations, and left to the count of its bake's steps at the default.
// Ten minutes of physics at the 60 ns a charged pass of the dearest rows of
// bench/physics_step_bench.cpp: what ordinary models are held far below.
constexpr uint64_t kTenMinutesOfPasses = 10000000000ull;
constexpr uint64_t kFifteenSecondsNs = 15000000000ull;

struct PairWorkCase {
  const char* name;
  PmxModel model;
  int32_t iterations;
  uint64_t pairs;
  uint64_t perStep;  // the passes of a step but the pair count's own, worked out by hand
  uint64_t sure;     // of them, what every step surely does: bodies, joints, floor, pairs touching in every pose
  uint64_t atMost;   // the work, at most this share of kTenMinutesOfPasses
  bool passes;       // within the run's ceiling; else refused under 15 s
  uint64_t joinedPairs = 0;  // pairs of touching bodies a joint holds
};

void PrintTo(const PairWorkCase& c, std::ostream* os) { *os << c.name; }

class PairWork : public ::testing::TestWithParam<PairWorkCase> {};

TEST_P(PairWork, CountedBesideBodiesAndJoints) {
  const PairWorkCase& c = GetParam();
  const XMLConfig config = BudgetConfig(60, c.iterations, 3);
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  auto model = std::make_shared<PMXModel>();
  auto motion = std::make_shared<VMDMotion>();
  ASSERT_TRUE(LoadWithMotion(c.model, config, true, world, 2809, *model, *motion));
  AlignedArray<SharedHandle<VMDMotion>> motions;
  motions.PushBack(motion);
  const CpuCeiling ceiling;
  const PhysicsWork work = EstimateRun(*model, motions, config, ceiling).physics;
  EXPECT_EQ(work.step.pairs, c.pairs);
  // The bake's count over the bodies where Bullet holds them finds the same
  // pairs at rest; as the bodies enter the world no joint leaves one out.
  EXPECT_EQ(TouchingPairCounter(*model).CountNow(UINT64_MAX, ceiling).pairs, c.pairs);
  EXPECT_EQ(CountBodyPairsEnteringWorld(*model, UINT64_MAX, ceiling).pairs, c.pairs + c.joinedPairs);
  // Every body meets the floor plane; the simulated ones make contacts.
  EXPECT_EQ(work.step.floorPairs, work.step.bodies);
  EXPECT_EQ(work.step.floorContacts, work.step.bodies - work.step.kinematicBodies);
  // One rebuild before the bakes, one for the motion's bake; the pair count
  // of each step, charged too, is a small part of the work. What the run
  // will at least spend: each step's sure part, and a share of the rest.
  EXPECT_EQ(work.rebuilds, 2u);
  const uint64_t count = work.step.countVisits / kCountVisitsPerPass;
  EXPECT_LE(count, c.perStep / 10);
  PhysicsStep rest = work.step;
  EXPECT_EQ(PhysicsStepWork(rest), c.perStep + count);
  EXPECT_EQ(work.total, work.steps * (c.sure + (c.perStep + count - c.sure) / kRestPairsShare) +
                            2 * uint64_t{work.step.bodies} * work.step.bodies);
  EXPECT_EQ(work.bytes, work.step.pairs * kPhysicsBytesPerPair + uint64_t{work.step.bodies} * kPhysicsBytesPerBody +
                            uint64_t{work.step.joints} * kPhysicsBytesPerJoint);
  if (c.passes) {
    EXPECT_LE(work.total, kTenMinutesOfPasses / c.atMost) << work.total;
    EXPECT_TRUE(CheckPhysicsWork(work, config, kRunCpuCeilingNs));
  } else {
    // Bodies and joints alone would fit a ceiling of 15 s; their
    // pairs do not, even on a fast machine.
    PhysicsStep alone = work.step;
    SetStepPairs(alone, PairCount{});
    EXPECT_LE(FastestPhysicsNs(work.steps * PhysicsStepWork(alone)), kFifteenSecondsNs);
    QuietStdout quiet;
    EXPECT_FALSE(CheckPhysicsWork(work, config, kFifteenSecondsNs));
  }
  model->Clear();
}

// The passes of each step by hand, at i solver iterations: i x (joints +
// simulated bodies' floor contacts + pairs, a box on a box four) + 48 a
// simulated body + 20 one following its bone + 48 a joint + the pairs' own
// tests (24 each; a sphere on a sphere and a box on a box 40, a sphere in
// a box 360, a capsule in a box 300) + 8 a floor pair; sure, all but the
// pairs, unless both bodies follow one bone with one's core in the other's
// box.
INSTANTIATE_TEST_SUITE_P(
    Models, PairWork,
    ::testing::Values(
        // A classic 45-body model and a crowded 600-body skirt and hair,
        // each body touching its neighbours: 8 + 2 x 8 x 4 and
        // 39 + 2 x 39 x 14 pairs that no joint holds, and 9 x 4 + 8 x 4 and
        // 40 x 14 + 39 x 14 that the joints along and across the chains hold.
        // 10 x (68 + 36 + 72) + 48 x 36 + 20 x 9 + 48 x 68 + 40 x 72 + 8 x 45.
        PairWorkCase{"Classic45", CrowdedBodiesModel(9, 5), 0, 72, 10172, 6572, 100, true, 68},
        // 10 x (1106 + 560 + 1131) + 48 x 560 + 20 x 40 + 48 x 1106 + 40 x 1131 + 8 x 600.
        PairWorkCase{"Crowded600", CrowdedBodiesModel(40, 15), 0, 1131, 158778, 102228, 10, true, 1106},
        // 400 bodies all overlapping at the default iterations, 120 at a
        // thousand iterations.
        // 10 x (79800 + 400) + 48 x 400 + 40 x 79800 + 8 x 400.
        PairWorkCase{"Overlapping", OverlappingBodiesModel(400, 400), 0, 79800, 4016400, 26400, 1, true},
        // 1000 x (7140 + 120) + 48 x 120 + 40 x 7140 + 8 x 120.
        PairWorkCase{"OverlappingManyIterations", OverlappingBodiesModel(120, 120), 1000, 7140, 7552320, 126720,
                     1, false},
        // Four pairs of each kind, on the floor or held where they stand
        // (every pair then sure).
        // 10 x 4 + 20 x 8 + 300 x 4 + 8 x 8.
        PairWorkCase{"CapsulesDeepInBoxes", ShapePairsModel(4, kPmxBox, kPmxCapsule, true, true), 0, 4, 1464, 1464, 100,
                     true},
        // 10 x (4 + 8) + 48 x 8 + 360 x 4 + 8 x 8.
        PairWorkCase{"SpheresInBoxes", ShapePairsModel(4, kPmxSphere, kPmxBox, true, false), 0, 4, 2008, 528, 100,
                     true},
        // 10 x (4 + 8) + 48 x 8 + 24 x 4 + 8 x 8.
        PairWorkCase{"SpheresBesideBoxes", ShapePairsModel(4, kPmxSphere, kPmxBox, false, false), 0, 4, 664, 528, 100,
                     true},
        // 10 x (4 x 4 + 8) + 48 x 8 + 40 x 4 + 8 x 8.
        PairWorkCase{"BoxesOnBoxes", ShapePairsModel(4, kPmxBox, kPmxBox, false, false), 0, 4, 848, 528, 100, true}),
    [](const ::testing::TestParamInfo<PairWorkCase>& info) { return std::string(info.param.name); });

// The IK work of a run decides up front only where it cannot fit the
// run's ceiling even at a fast machine's rate (1 ns a counted update): 1.24e10
// updates, about 335 s on this kind of machine, convert within the ten
// minutes, and so does the work that takes the whole ceiling at that rate;
// an update more, or the same work under a smaller ceiling, is refused
// with a line naming the seconds and the ceiling.
TEST(IKRunWorkCheck, RefusesOnlyWhatCannotFitTheCeilingAtAFastRate) {
  const struct {
    const char* name;
    uint64_t poses, perPose;
    uint64_t ceilingNs;
    const char* line;  // "" when accepted
  } rows[] = {
      {"Measured335s", 12400, 1000000, kRunCpuCeilingNs, ""},
      {"WholeCeiling", 600000, 1000000, kRunCpuCeilingNs, ""},
      {"PastTheCeiling", 600001, 1000000, kRunCpuCeilingNs,
       "[Error] framePerSecond 60, animAwakeWaitingTime 3: the bakes pose the model 600001 times at 1000000 IK bone "
       "updates a pose, 600001000000 updates, 600.001 s of CPU even on a fast machine, past the run's ceiling of "
       "600.000 s.\n"},
      {"SmallerCeiling", 12400, 1000000, 12000000000ull,
       "[Error] framePerSecond 60, animAwakeWaitingTime 3: the bakes pose the model 12400 times at 1000000 IK bone "
       "updates a pose, 12400000000 updates, 12.400 s of CPU even on a fast machine, past the run's ceiling of "
       "12.000 s.\n"},
      {"Saturated", UINT64_MAX, 2, kRunCpuCeilingNs, "*"},
  };
  const XMLConfig config = BudgetConfig(60, 0, 3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    IKRunWork work;
    work.poses = row.poses;
    work.perPose = row.perPose;
    work.total = SaturatingMultiply(row.poses, row.perPose);
    bool accepted = false;
    const std::string out = Captured([&] { accepted = CheckIKRunWork(work, config, row.ceilingNs); });
    EXPECT_EQ(accepted, *row.line == 0);
    if (std::string(row.line) != "*") {
      EXPECT_EQ(out, row.line);
    }
  }
}

// Gene.pmx with both of its motions: the default settings need a small
// share of both bounds; the settings of the report that led to the physics
// bound (each within its own range) are refused, while the IK work of the
// same settings stays within its own.
TEST(BakeWorkRealData, DefaultsFarBelowTheBoundsHostileSettingsAbove) {
  const fs::path folder = RealDataFolder();
  const fs::path modelPath = folder / "Gene.pmx";
  if (!fs::exists(modelPath)) GTEST_SKIP() << "no real data";
  struct Setting {
    int32_t rate, iterations, awake;
    uint64_t steps;
  };
  // Whole frames (1 + 2 x 30 x awake + 1) x rate / 30 and (121 + 301)
  // frames x rate / 30 sub-steps.
  for (const Setting& s : {Setting{60, 0, 3, 1572}, Setting{1200, 1000, 600, 2897040}}) {
    SCOPED_TRACE(s.rate);
    const XMLConfig config = BudgetConfig(s.rate, s.iterations, s.awake);
    auto world = std::make_shared<PhysicsWorld>();
    world->Create(config);
    auto model = std::make_shared<PMXModel>();
    AlignedArray<SharedHandle<VMDMotion>> motions;
    {
      QuietStdout quiet;
      ASSERT_TRUE(PMXImporter::Load(*model, config, Wide(modelPath.string()), true, world));
      for (const char* name : {"gene_stand.vmd", "gene_01_happy.vmd"}) {
        auto motion = std::make_shared<VMDMotion>();
        ASSERT_TRUE(motion->Load(Wide((folder / name).string()), CpuCeiling()));
        motions.PushBack(motion);
      }
    }
    // Gene's IK stays far below its bound even at the hostile settings.
    const CpuCeiling ceiling;
    const RunEstimate estimate = EstimateRun(*model, motions, config, ceiling);
    const IKRunWork& ik = estimate.ik;
    EXPECT_EQ(ik.perPose, MeasureIKWork(*model).total);
    EXPECT_GT(ik.perPose, 0u);
    EXPECT_LE(ik.total, s.rate == 60 ? 10000000u : 500000000u) << ik.poses << " poses at " << ik.perPose;
    EXPECT_TRUE(CheckIKRunWork(ik, config, kRunCpuCeilingNs));
    const PhysicsWork& work = estimate.physics;
    EXPECT_EQ(work.step.bodies, 87u);
    EXPECT_EQ(work.step.joints, 92u);
    EXPECT_EQ(work.steps, s.steps);
    if (s.rate == 60) {
      EXPECT_EQ(work.step.iterations, 10);
      // 132 pairs of bodies that touch weigh more than the bodies and joints.
      EXPECT_EQ(work.step.pairs, 132u);
      EXPECT_LE(work.total, kTenMinutesOfPasses / 400) << work.total;
      EXPECT_TRUE(CheckPhysicsWork(work, config, kRunCpuCeilingNs));
    } else {
      EXPECT_EQ(work.step.iterations, 1000);
      bool accepted = true;
      const std::string out = Captured([&] { accepted = CheckPhysicsWork(work, config, kRunCpuCeilingNs); });
      EXPECT_FALSE(accepted);
      // At least 2 ns a pass: 1086 s, past the ten minutes.
      EXPECT_EQ(out,
                "[Error] framePerSecond 1200, worldSolverInfoNumIterations 1000, animAwakeWaitingTime 600: the bakes "
                "need 2897040 physics steps of 1000 solver iterations over 87 rigid bodies, 92 joints and 132 pairs "
                "of bodies that touch, at least 542754672627 solver passes, 1085.509 s of CPU even on a fast machine, "
                "past the run's ceiling of 600.000 s.\n");
    }
    model->Clear();
  }
}

}  // namespace physics_budget_test
