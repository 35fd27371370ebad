// The bake of one motion, observed from outside: which motion frame every
// sub-step evaluates, how many Bullet steps of which length run in the
// warm-up, the settling and per sub-step, what the pose looks like when
// Bullet steps, the debug frame range, progress, and the physics-off path.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/XMLConfig.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "core/PoseMath.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// center (root level, moved by the motion and by the bone morph "lift"),
// hair on center with a simulated sphere, tip on hair transformed after
// physics.
PmxModel ScriptModel() {
  PmxModel m = OneTriangleModel("");
  auto bone = [&](const char* name, float y, int32_t parent, uint16_t extra) {
    PmxBone b;
    b.name = name;
    b.position[1] = y;
    b.parent = parent;
    b.flags |= kPmxBoneMovable | extra;
    m.bones.push_back(b);
  };
  bone("center", 0, -1, 0);
  bone("hair", 2, 0, 0);
  bone("tip", 3, 1, kPmxBoneAfterPhysics);
  PmxMorph lift;
  lift.name = "lift";
  lift.type = 2;
  PmxBoneOffset offset;
  offset.bone = 0;
  offset.translation[1] = 1.0f;
  lift.bones.push_back(offset);
  m.morphs.push_back(lift);
  PmxRigidBody body;
  body.name = "hair";
  body.bone = 1;
  body.shape = 0;
  body.size[0] = 0.2f;
  body.mode = 1;
  m.bodies.push_back(body);
  return m;
}

// center.x = 10 + frame and the morph weight frame / 20 over frames 0-20.
VmdDocument ScriptMotion() {
  VmdDocument d;
  VmdBoneKey a, b;
  a.name = b.name = "center";
  a.frame = 0;
  a.position[0] = 10;
  b.frame = 20;
  b.position[0] = 30;
  d.bones = {a, b};
  VmdMorphKey m0, m1;
  m0.name = m1.name = "lift";
  m0.frame = 0;
  m0.weight = 0;
  m1.frame = 20;
  m1.weight = 1;
  d.morphs = {m0, m1};
  return d;
}

XMLConfig Config(int32_t rate, int32_t awake) {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  config.bulletPhysics.framePerSecond = rate;
  config.bulletPhysics.worldAddFloorPlane = 0;
  config.globalSettings.animAwakeWaitingTime = awake;
  return config;
}

// A Bullet step as seen from inside the world: its length and the pose the
// bones had when it ran.
struct Tick {
  float step;
  float centerX, centerY;
};

struct Scene {
  XMLConfig config;
  SharedHandle<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
  SharedHandle<PMXModel> model = std::make_shared<PMXModel>();
  VMDMotion motion;
  std::vector<Tick> ticks;

  Scene(int32_t rate, int32_t awake, bool physics = true) : config(Config(rate, awake)) {
    world->Create(config);
    FileBuffer pmx = BufferOf(WritePmx(ScriptModel()));
    bool ok = false;
    Captured([&] {
      ok = PMXImporter::LoadBuffer(*model, config, WideString(u"/nonexistent/script.pmx"), pmx, physics, world);
    });
    EXPECT_TRUE(ok);
    FileBuffer vmd = BufferOf(WriteVmd(ScriptMotion()));
    EXPECT_TRUE(motion.Parse(vmd, CpuCeiling()));
    world->DynamicsWorld()->setInternalTickCallback(&Scene::OnTick, this, true);
  }
  ~Scene() {
    model->Clear();
    model.reset();
  }

  static void OnTick(btDynamicsWorld* w, btScalar step) {
    Scene* s = static_cast<Scene*>(w->getWorldUserInfo());
    const PMXBone& center = *s->model->bones[0];
    s->ticks.push_back(Tick{step, center.globalMatrix.origin.x, center.globalMatrix.origin.y});
  }
};

// One step report of the bake with the Bullet steps that ran within it.
struct Seen {
  BakeStep step;
  std::vector<Tick> ticks;
  float motionX;  // center's motion translation after the step
};

struct Trace {
  std::vector<Seen> steps;
  std::vector<BakeFrame> frames;
  std::vector<std::pair<int32_t, int32_t>> progress;
  BakeRange range;
  std::string output;
};

Trace RunBake(Scene& scene) {
  Trace trace;
  size_t seenTicks = 0;
  BakeCallbacks cb;
  cb.begin = [&](PMXModel&, const BakeRange& r) { trace.range = r; };
  cb.step = [&](PMXModel& m, const BakeStep& s) {
    Seen seen{s, std::vector<Tick>(scene.ticks.begin() + static_cast<long>(seenTicks), scene.ticks.end()),
              m.bones[0]->motionTranslation.x};
    seenTicks = scene.ticks.size();
    trace.steps.push_back(seen);
  };
  cb.frame = [&](PMXModel&, const BakeFrame& f) { trace.frames.push_back(f); };
  cb.progress = [&](int32_t i, int32_t end) { trace.progress.emplace_back(i, end); };
  PhysicsAllowance unbounded;
  trace.output = Captured([&] { BakeMotion(*scene.model, scene.motion, scene.config, cb, unbounded, CpuCeiling()); });
  return trace;
}

std::vector<const Seen*> Phase(const Trace& t, BakePhase phase) {
  std::vector<const Seen*> out;
  for (const Seen& s : t.steps)
    if (s.step.phase == phase) out.push_back(&s);
  return out;
}

struct RateCase {
  int32_t rate;
  int32_t subSteps;
  int32_t frameTicks;  // Bullet steps of one warm-up or hold step
  bool unsupported;
};

class BakeRate : public testing::TestWithParam<RateCase> {};

TEST_P(BakeRate, SubStepTimesAndPhysicsSteps) {
  const RateCase c = GetParam();
  Scene scene(c.rate, 1);
  Trace t = RunBake(scene);
  const float fixed = 1.0f / static_cast<float>(c.rate);

  EXPECT_EQ(t.range.subSteps, c.subSteps);
  EXPECT_EQ(t.range.rate, c.rate);
  EXPECT_FLOAT_EQ(t.range.dt, fixed);
  EXPECT_EQ(t.output.find("Unsupported FramePerSecond " + std::to_string(c.rate)) != std::string::npos,
            c.unsupported)
      << t.output;

  // Warm-up and settling advance the world in whole 1/30 s frames.
  for (BakePhase p : {BakePhase::BeginWarmUp, BakePhase::WarmUp, BakePhase::Hold})
    for (const Seen* s : Phase(t, p)) {
      ASSERT_EQ(s->ticks.size(), static_cast<size_t>(c.frameTicks));
      for (const Tick& k : s->ticks) EXPECT_FLOAT_EQ(k.step, fixed);
    }

  // Every frame: its sub-steps in order, one Bullet step of the fixed length
  // each, taken after the motion, the bone morph and the bones were updated.
  std::vector<const Seen*> sub = Phase(t, BakePhase::SubStep);
  ASSERT_EQ(sub.size(), static_cast<size_t>(21 * c.subSteps));
  for (size_t n = 0; n < sub.size(); ++n) {
    const Seen& s = *sub[n];
    const int32_t frame = static_cast<int32_t>(n) / c.subSteps;
    const int32_t k = static_cast<int32_t>(n) % c.subSteps;
    SCOPED_TRACE(testing::Message() << "frame " << frame << " sub-step " << k);
    double expected = frame;
    if (frame > 0 && c.subSteps > 1) expected = (frame - 1) + static_cast<double>(k + 1) / c.subSteps;
    EXPECT_EQ(s.step.frame, frame);
    EXPECT_EQ(s.step.step, k);
    EXPECT_DOUBLE_EQ(s.step.time, expected);
    EXPECT_FLOAT_EQ(s.step.dt, fixed);
    EXPECT_NEAR(s.motionX, 10.0 + expected, 1e-3);
    ASSERT_EQ(s.ticks.size(), 1u);
    EXPECT_FLOAT_EQ(s.ticks[0].step, fixed);
    EXPECT_NEAR(s.ticks[0].centerX, 10.0 + expected, 1e-3);
    EXPECT_NEAR(s.ticks[0].centerY, expected / 20.0, 1e-3);
  }
  ASSERT_EQ(t.frames.size(), 21u);
  for (int32_t i = 0; i < 21; ++i) {
    EXPECT_EQ(t.frames[static_cast<size_t>(i)].frame, i);
    EXPECT_EQ(t.frames[static_cast<size_t>(i)].index, i);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BakeRate,
                         testing::Values(RateCase{60, 2, 2, false}, RateCase{30, 1, 1, false},
                                         RateCase{45, 1, 1, false}, RateCase{120, 4, 4, false},
                                         RateCase{20, 1, 0, true}),
                         [](const auto& info) { return "fps" + std::to_string(info.param.rate); });

TEST(Bake, WarmUpBlendsFromRestAndSettlingHoldsTheFirstFrame) {
  for (int32_t awake : {0, 1, 2}) {
    SCOPED_TRACE(awake);
    Scene scene(60, awake);
    Trace t = RunBake(scene);
    ASSERT_EQ(Phase(t, BakePhase::BeginWarmUp).size(), 1u);
    std::vector<const Seen*> warm = Phase(t, BakePhase::WarmUp);
    std::vector<const Seen*> hold = Phase(t, BakePhase::Hold);
    ASSERT_EQ(warm.size(), static_cast<size_t>(awake * 30));
    ASSERT_EQ(hold.size(), awake > 0 ? static_cast<size_t>(awake * 30 + 1) : 0u);
    // The warm-up starts at rest and ends on the first frame.
    EXPECT_NEAR(Phase(t, BakePhase::BeginWarmUp)[0]->motionX, 0.0f, 1e-6f);
    for (size_t i = 0; i < warm.size(); ++i) {
      float expected = static_cast<float>(i) / static_cast<float>(warm.size() - 1);
      EXPECT_FLOAT_EQ(warm[i]->step.t, expected);
      EXPECT_NEAR(warm[i]->motionX, 10.0f * expected, 1e-4f);
    }
    for (const Seen* s : hold) EXPECT_NEAR(s->motionX, 10.0f, 1e-4f);
    // Phases come in order: begin, warm-up, holds, sub-steps.
    std::vector<BakePhase> order;
    for (const Seen& s : t.steps)
      if (order.empty() || order.back() != s.step.phase) order.push_back(s.step.phase);
    std::vector<BakePhase> expected{BakePhase::BeginWarmUp};
    if (awake > 0) {
      expected.push_back(BakePhase::WarmUp);
      expected.push_back(BakePhase::Hold);
    }
    expected.push_back(BakePhase::SubStep);
    EXPECT_EQ(order, expected);
  }
}

TEST(Bake, DebugFrameRange) {
  struct RangeCase {
    int32_t begin, end;
    int32_t expectBegin, expectEnd;
  };
  const RangeCase cases[] = {
      {5, 8, 5, 8},      // a window
      {5, 100, 5, 20},   // end past the motion
      {30, 40, 20, 20},  // both past the motion: the last frame only
      {5, 0, 0, 20},     // end 0: the whole motion
      {9, 4, 0, 20},     // end before begin: the whole motion
      {-7, 3, 0, 3},     // no frames before the motion's first
      {-7, -3, 0, 0},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.begin << ".." << c.end);
    Scene scene(60, 0);
    scene.config.globalSettings.debugAnimBeginFrame = c.begin;
    scene.config.globalSettings.debugAnimEndFrame = c.end;
    Trace t = RunBake(scene);
    EXPECT_EQ(t.range.begin, c.expectBegin);
    EXPECT_EQ(t.range.end, c.expectEnd);
    ASSERT_EQ(t.frames.size(), static_cast<size_t>(c.expectEnd - c.expectBegin + 1));
    EXPECT_EQ(t.frames.front().frame, c.expectBegin);
    EXPECT_EQ(t.frames.front().index, 0);
    EXPECT_EQ(t.frames.back().frame, c.expectEnd);
    // The warm-up aims at the first frame of the range, which is evaluated
    // at its own time in both sub-steps.
    std::vector<const Seen*> sub = Phase(t, BakePhase::SubStep);
    EXPECT_DOUBLE_EQ(sub[0]->step.time, c.expectBegin);
    EXPECT_DOUBLE_EQ(sub[1]->step.time, c.expectBegin);
    if (sub.size() > 2) { EXPECT_DOUBLE_EQ(sub[2]->step.time, c.expectBegin + 0.5); }
    EXPECT_EQ(t.progress.front(), std::make_pair(c.expectBegin, c.expectEnd));
    EXPECT_EQ(t.progress.back(), std::make_pair(c.expectEnd, c.expectEnd));
  }
}

TEST(Bake, ProgressAboutEveryTwentieth) {
  BakeProgress p(200);
  std::vector<int32_t> due;
  for (int32_t j = 0; j <= 200; ++j)
    if (p.Due(j)) due.push_back(j);
  ASSERT_EQ(due.size(), 21u);
  EXPECT_EQ(due[0], 0);
  EXPECT_EQ(due[1], 10);
  EXPECT_EQ(due[20], 200);
  // A single frame reports once.
  BakeProgress one(0);
  EXPECT_TRUE(one.Due(0));
}

// With physics on, the simulated hair drives its bone and the after-physics
// tip follows the hair's new transform; with physics off both follow the
// motion, and the sync still runs the after-physics phase and the skinning.
TEST(Bake, PhysicsOnAndOff) {
  for (bool physics : {true, false}) {
    SCOPED_TRACE(physics);
    Scene scene(60, 0, physics);
    std::vector<float> hairDrop;
    BakeCallbacks cb;
    cb.frame = [&](PMXModel& m, const BakeFrame&) {
      const PMXBone& center = *m.bones[0];
      const PMXBone& hair = *m.bones[1];
      const PMXBone& tip = *m.bones[2];
      hairDrop.push_back(center.globalMatrix.origin.y + 2.0f - hair.globalMatrix.origin.y);
      EXPECT_EQ(hair.physicsDriven, physics ? 1 : 0);
      Vec4 expectedTip = PoseTransformPoint(hair.globalMatrix, tip.parentOffset);
      EXPECT_NEAR(tip.globalMatrix.origin.x, expectedTip.x, 1e-4f);
      EXPECT_NEAR(tip.globalMatrix.origin.y, expectedTip.y, 1e-4f);
      EXPECT_NEAR(tip.globalMatrix.origin.z, expectedTip.z, 1e-4f);
      for (const auto& b : m.bones) {
        Vec4 s = Vec3Sub(b->globalMatrix.origin, Matrix3Apply(b->globalMatrix.rotation, b->origin));
        EXPECT_NEAR(b->skinningMatrix.origin.x, s.x, 1e-4f);
        EXPECT_NEAR(b->skinningMatrix.origin.y, s.y, 1e-4f);
      }
    };
    PhysicsAllowance unbounded;
    Captured([&] { BakeMotion(*scene.model, scene.motion, scene.config, cb, unbounded, CpuCeiling()); });
    ASSERT_EQ(hairDrop.size(), 21u);
    if (physics) {
      // Pulled down by gravity as far as the drift limit lets it go.
      EXPECT_GT(hairDrop.back(), 0.05f);
    } else {
      for (float d : hairDrop) EXPECT_NEAR(d, 0.0f, 1e-4f);
    }
  }
}

TEST(Bake, SyncWithoutPhysicsRunsTheAfterPhysicsPhase) {
  Scene scene(60, 0, false);
  PMXModel& m = *scene.model;
  m.ResetPose();
  m.UpdateBones();
  // Something moved the hair after the bones were updated.
  PMXBone& hair = *m.bones[1];
  hair.globalMatrix.origin.x += 5.0f;
  m.SyncPhysics(1.0f / 60.0f);
  EXPECT_NEAR(m.bones[2]->globalMatrix.origin.x, 5.0f, 1e-5f);
  EXPECT_NEAR(hair.skinningMatrix.origin.x, 5.0f, 1e-5f);
}

TEST(Bake, DisabledPMXChainIsNotSolved) {
  PmxModel desc = ScriptModel();
  PmxBone ik;
  ik.name = "ik";
  ik.position[0] = 1;
  ik.position[1] = 2;
  ik.parent = 0;
  ik.flags |= kPmxBoneMovable | kPmxBoneIK;
  ik.ikTarget = 2;
  ik.ikLinks = {PmxIKLink{1}};
  desc.bones.push_back(ik);
  desc.bodies.clear();
  for (uint8_t disabled : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(disabled));
    PMXModel model;
    XMLConfig config = Config(60, 0);
    FileBuffer pmx = BufferOf(WritePmx(desc));
    bool loaded = false;
    Captured([&] {
      loaded = PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/ik.pmx"), pmx, false, nullptr);
    });
    ASSERT_TRUE(loaded);
    model.bones[3]->ik->disabled = disabled;
    model.ResetPose();
    model.UpdateBones();
    EXPECT_EQ(model.bones[1]->ikRotated, disabled ? 0 : 1);
  }
}

TEST(Bake, AfterPhysicsChainIsSolvedOnlyAfterPhysics) {
  PmxModel desc = ScriptModel();
  PmxBone ik;
  ik.name = "ik";
  ik.position[0] = 1;
  ik.position[1] = 2;
  ik.parent = 0;
  ik.flags |= kPmxBoneMovable | kPmxBoneIK | kPmxBoneAfterPhysics;
  ik.ikTarget = 2;
  ik.ikLinks = {PmxIKLink{1}};
  desc.bones.push_back(ik);
  desc.bodies.clear();
  PMXModel model;
  XMLConfig config = Config(60, 0);
  FileBuffer pmx = BufferOf(WritePmx(desc));
  bool loaded = false;
  Captured([&] {
    loaded = PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/ik.pmx"), pmx, false, nullptr);
  });
  ASSERT_TRUE(loaded);
  model.ResetPose();
  model.UpdateBones();
  EXPECT_EQ(model.bones[1]->ikRotated, 0);
  model.SyncPhysics(1.0f / 60.0f);
  EXPECT_EQ(model.bones[1]->ikRotated, 1);
}

TEST(Bake, RecorderGetsEveryFrameAndReducesKeys) {
  Scene scene(60, 0);
  MotionRecorder recorder;
  std::vector<int32_t> progress;
  PhysicsAllowance unbounded;
  Captured([&] {
    BakeMotionToRecorder(scene.model, scene.motion, scene.config, recorder, unbounded,
                         [&](int32_t i, int32_t) { progress.push_back(i); });
  });
  EXPECT_EQ(recorder.frameCount, 20);
  ASSERT_TRUE(recorder.rootRecord);
  ASSERT_EQ(recorder.bones.count, 3u);
  const MotionRecorder::Bone& center = *recorder.bones[0];
  ASSERT_EQ(center.frames.count, 21u);
  ASSERT_EQ(center.translations.count, 21u);
  // center moves on a straight line in x: its first and last frame are keys.
  const float scale = static_cast<float>(scene.config.globalSettings.vertexScale);
  EXPECT_NEAR(center.translations[0].x, 10.0f * scale, 1e-3f);
  EXPECT_NEAR(center.translations[20].x, 30.0f * scale, 1e-3f);
  EXPECT_EQ(center.keepTranslation[0][0], 1);
  EXPECT_EQ(center.keepTranslation[0][20], 1);
  int keys = 0;
  for (uint8_t k : center.keepTranslation[0]) keys += k;
  EXPECT_LT(keys, 21);
  EXPECT_EQ(recorder.rootRecord->frames.count, 21u);
  EXPECT_EQ(progress.front(), 0);
  EXPECT_EQ(progress.back(), 20);
}

}  // namespace
