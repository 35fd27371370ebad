// The bake with the before-physics pose worked out ahead on another thread
// (PoseAhead) against a direct copy of the serial loop it replaced: every
// bone's pose after every sub-step must be the same bit for bit. The model
// has IK chains switched off and on by show/IK keys, a bone morph, a bone
// inheriting a global rotation, simulated and following bodies, and a bone
// evaluated before its simulated parent. Also which models take the path,
// and what the converter's recording of those bakes holds.
#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ConfigChain.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/FrameSink.h"
#include "mmd/bake/PhysicsBudget.h"
#include "core/PoseMath.h"
#include "mmd/bake/MotionController.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/bake/PoseAhead.h"
#include "mmd/bake/SlotRing.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/Sanitizers.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace bake_ahead_test {

namespace fs = std::filesystem;

int32_t BoneIndex(const PmxModel& m, const std::string& name) {
  for (size_t i = 0; i < m.bones.size(); ++i)
    if (m.bones[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// The mannequin with an ornament hanging from a simulated bone of a later
// layer (so evaluated before its parent) and followed by a body, a bone
// taking the arm's global rotation, and a bone morph on the center.
PmxModel RichModel() {
  PmxModel m = MannequinPmxModel();
  const int32_t head = BoneIndex(m, "頭");
  PmxBone swing;
  swing.name = "揺れ";
  swing.position[1] = 19.0f;
  swing.position[2] = -1.0f;
  swing.parent = head;
  swing.layer = 1;
  m.bones.push_back(swing);
  const int32_t swingIndex = static_cast<int32_t>(m.bones.size()) - 1;
  PmxBone ornament;
  ornament.name = "飾り";
  ornament.position[1] = 18.0f;
  ornament.position[2] = -1.2f;
  ornament.parent = swingIndex;
  m.bones.push_back(ornament);
  const int32_t ornamentIndex = static_cast<int32_t>(m.bones.size()) - 1;
  PmxBone twist;
  twist.name = "左腕捩";
  twist.position[0] = 3.0f;
  twist.position[1] = 14.3f;
  twist.parent = BoneIndex(m, "左腕");
  twist.flags |= kPmxBoneInheritRotation | 0x0080;  // taken in global space
  twist.inheritParent = BoneIndex(m, "左腕");
  twist.inheritRate = 0.5f;
  m.bones.push_back(twist);

  // A sphere named after its bone at the bone's place, in `group` and
  // kept from colliding with it.
  auto sphereOn = [](const PmxBone& bone, int32_t index, float radius, uint8_t group, uint8_t mode) {
    PmxRigidBody body = RigBody(bone.name, index, kPmxSphere, radius, 1.0f, 1.0f, bone.position, mode);
    body.group = group;
    body.mask = static_cast<uint16_t>(0xFFFFu & ~(1u << group));
    return body;
  };
  PmxRigidBody swingBody = sphereOn(swing, swingIndex, 0.3f, 2, 1);
  swingBody.mass = 0.3f;
  m.bodies.push_back(swingBody);
  m.bodies.push_back(sphereOn(ornament, ornamentIndex, 0.2f, 3, 0));
  PmxJoint joint;
  joint.name = "揺れ";
  joint.bodyA = 0;  // the head
  joint.bodyB = static_cast<int32_t>(m.bodies.size()) - 2;
  joint.position[1] = 19.0f;
  joint.rotationLower[0] = -0.5f;
  joint.rotationUpper[0] = 0.5f;
  m.joints.push_back(joint);

  PmxMorph lift;
  lift.name = "持ち上げ";
  lift.type = 2;
  PmxBoneOffset offset;
  offset.bone = BoneIndex(m, "センター");
  offset.translation[1] = 0.5f;
  offset.rotation[0] = 0.1f;
  offset.rotation[3] = 0.995f;
  lift.bones.push_back(offset);
  m.morphs.push_back(lift);
  return m;
}

// The sample walk twice over, the bone morph rising and falling, the left
// leg's chain switched off over frames 40-99.
VmdDocument RichMotion() {
  const VmdDocument walk = SampleWalkMotion();
  VmdDocument d = walk;
  d.bones.clear();
  d.morphs.clear();
  for (uint32_t r = 0; r < 2; ++r) {
    for (VmdBoneKey k : walk.bones) {
      k.frame += r * 90;
      d.bones.push_back(k);
    }
  }
  for (uint32_t f : {0u, 45u, 90u, 179u}) {
    VmdMorphKey k;
    k.name = "持ち上げ";
    k.frame = f;
    k.weight = (f / 45) % 2 ? 1.0f : 0.25f;
    d.morphs.push_back(k);
  }
  VmdShowIKKey on, off, back;
  on.frame = 0;
  off.frame = 40;
  back.frame = 100;
  VmdShowIKEntry left;
  left.name = "左足ＩＫ";
  left.enable = 1;
  on.entries = {left};
  left.enable = 0;
  off.entries = {left};
  left.enable = 1;
  back.entries = {left};
  d.showIK = {on, off, back};
  return d;
}

// Every bone's pose and skinning matrix after one sub-step, as raw bits.
std::vector<uint8_t> PoseBits(const PMXModel& model) {
  std::vector<uint8_t> out;
  auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (const auto& b : model.bones) {
    add(&b->globalMatrix, sizeof b->globalMatrix);
    add(&b->skinningMatrix, sizeof b->skinningMatrix);
    add(&b->localRotation, sizeof b->localRotation);
    add(&b->localTranslation, sizeof b->localTranslation);
    add(&b->motionRotation, sizeof b->motionRotation);
    add(&b->morphTranslation, sizeof b->morphTranslation);
  }
  for (const auto& m : model.morphs) add(&m->weight, sizeof m->weight);
  for (const auto& ik : model.ikList) add(&ik->disabled, 1);
  return out;
}

// The motion evaluation as it was, looking the show/IK bones up by name
// every time.
void SerialEvaluate(MotionController& c, double frame) {
  double last = static_cast<double>(c.motion->lastFrame);
  if (!(frame >= 0.0)) frame = 0.0;
  if (frame > last) frame = last;
  for (const BoneBinding& b : c.boneBindings) {
    BoneMotionValue value;
    VMDMotion::EvaluateBone(value, b.track->keys, frame);
    PMXRigidBody* body = b.bone->rigidBody.get();
    if (c.supportPhysicsDisabled && body && !body->freezed) body->physicsOff = value.physicsOff;
    b.bone->motionTranslation = value.position;
    b.bone->motionRotation = value.rotation;
  }
  for (const MorphBinding& b : c.morphBindings) b.morph->weight = VMDMotion::EvaluateMorph(*b.track, frame);
  if (c.supportIKDisabled) {
    ShowIKState state;
    VMDMotion::EvaluateShowIK(state, frame, c.motion->showIKKeys);
    for (const ShowIKEntry& entry : state.entries) {
      SharedHandle<PMXBone> bone = c.model->FindBoneForMotion(entry.Name(), entry.filled == 1);
      if (bone && bone->ik) bone->ik->disabled = entry.enable == 0 ? 1 : 0;
    }
  }
}

// The bake loop as it was, every sub-step on the calling thread.
std::vector<std::vector<uint8_t>> SerialBake(PMXModel& model, VMDMotion& motion, const XMLConfig& config) {
  std::vector<std::vector<uint8_t>> poses;
  const float frameStep = 1.0f / 30.0f;
  MotionController controller(config, &model, &motion, CpuCeiling());
  const CpuCeiling ceiling;
  model.SetupPhysics(ceiling);
  model.ResetMorphs();
  const BakeRange range = ComputeBakeRange(model, motion, config);
  SerialEvaluate(controller, static_cast<double>(range.begin));
  model.BeginWarmUp();
  model.WarmUp(config, [](int32_t, float) { return true; });
  const int64_t awake = config.globalSettings.animAwakeWaitingTime;
  for (int64_t i = 0; awake > 0 && i < awake * 30 + 1; ++i) {
    model.ResetPose();
    model.ApplyMorphs();
    model.UpdateBones();
    if (model.physicsWorld) model.physicsWorld->StepFrame();
    model.SyncPhysics(frameStep);
  }
  const int32_t s = range.subSteps;
  for (int32_t i = range.begin; i <= range.end; ++i) {
    for (int32_t k = 0; k < s; ++k) {
      model.ResetPose();
      double x = static_cast<double>(i);
      if (i != range.begin && s >= 2) x = static_cast<double>(i - 1) + static_cast<double>(k + 1) / s;
      SerialEvaluate(controller, x);
      model.ApplyMorphs();
      model.UpdateBones();
      PhysicsWorld* world = model.physicsWorld.get();
      if (world && world->DynamicsWorld())
        world->DynamicsWorld()->stepSimulation(world->fixedTimeStep, 1, world->fixedTimeStep);
      model.SyncPhysics(range.dt);
      poses.push_back(PoseBits(model));
    }
  }
  return poses;
}

std::vector<std::vector<uint8_t>> PipelinedBake(PMXModel& model, VMDMotion& motion, const XMLConfig& config) {
  std::vector<std::vector<uint8_t>> poses;
  BakeCallbacks callbacks;
  callbacks.step = [&](PMXModel& m, const BakeStep& step) {
    if (step.phase == BakePhase::SubStep) poses.push_back(PoseBits(m));
  };
  PhysicsAllowance unbounded;
  BakeMotion(model, motion, config, callbacks, unbounded, CpuCeiling());
  return poses;
}

// The model in `bytes` loaded as the driver loads it, its vertex scale set
// for its height; the physics is left to the bake.
struct Loaded : BakeScene {
  bool ok = false;

  Loaded(const std::vector<uint8_t>& bytes, const char* path) {
    ApplyDefaultsAndForcedFlags(config);
    ok = LoadModel(Wide(path), bytes);
    if (ok) ApplyVertexScaleForHeight(config, model->boundingBoxSize.y);
  }
};

std::unique_ptr<VMDMotion> Motion(const std::vector<uint8_t>& bytes) {
  auto motion = std::make_unique<VMDMotion>();
  FileBuffer file = BufferOf(bytes);
  if (!motion->Parse(file, CpuCeiling())) return nullptr;
  return motion;
}

// Bakes the model twice, serially and with the pose ahead, and compares
// every sub-step; answers the number of sub-steps compared.
size_t ExpectSameBakes(const std::vector<uint8_t>& modelBytes, const char* path,
                       const std::vector<uint8_t>& motionBytes, int32_t lastFrame = 0) {
  Loaded serial(modelBytes, path), ahead(modelBytes, path);
  EXPECT_TRUE(serial.ok && ahead.ok);
  auto m1 = Motion(motionBytes), m2 = Motion(motionBytes);
  EXPECT_TRUE(m1 && m2);
  if (!serial.ok || !ahead.ok || !m1 || !m2) return 0;
  if (lastFrame > 0) {
    for (XMLConfig* c : {&serial.config, &ahead.config}) {
      c->globalSettings.debugAnimBeginFrame = 0;
      c->globalSettings.debugAnimEndFrame = lastFrame;
    }
  }
  ConsoleCapture quiet;
  const auto expected = SerialBake(*serial.model, *m1, serial.config);
  const auto actual = PipelinedBake(*ahead.model, *m2, ahead.config);
  quiet.Take();
  EXPECT_EQ(actual.size(), expected.size());
  size_t firstDifference = expected.size();
  for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      firstDifference = i;
      break;
    }
  }
  EXPECT_EQ(firstDifference, expected.size()) << "first differing sub-step";
  return expected.size();
}

TEST(PoseAhead, BakeEqualsTheSerialLoopBitForBit) {
  const std::vector<uint8_t> pmx = WritePmx(RichModel());
  {
    Loaded probe(pmx, "/nonexistent/rich.pmx");
    ASSERT_TRUE(probe.ok);
    std::vector<PoseAhead::LateLeaf> leaves;
    ASSERT_TRUE(PoseAhead::Plan(*probe.model, &leaves));
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(Utf8(leaves[0].bone->nameJp), "飾り");
  }
  EXPECT_GT(ExpectSameBakes(pmx, "/nonexistent/rich.pmx", WriteVmd(RichMotion())), 300u);
}

TEST(PoseAhead, PmdBakeEqualsTheSerialLoopBitForBit) {
  const std::vector<uint8_t> pmd = WritePmd(PmdFromPmx(MannequinPmxModel()));
  {
    Loaded probe(pmd, "/nonexistent/mannequin.pmd");
    ASSERT_TRUE(probe.ok);
    EXPECT_TRUE(PoseAhead::Supported(*probe.model));
  }
  EXPECT_GT(ExpectSameBakes(pmd, "/nonexistent/mannequin.pmd", WriteVmd(RichMotion())), 300u);
}

// Models the path must leave to the serial loop, and the serial loop's
// result for one of them.
TEST(PoseAhead, TakesOnlyModelsWhosePoseDependsOnTheMotionAlone) {
  struct Case {
    const char* name;
    std::function<void(PmxModel&)> change;
    bool supported;
    size_t lateLeaves;
  };
  const Case cases[] = {
      {"the mannequin", [](PmxModel&) {}, true, 0},
      {"a bone before its parent, read by nobody", [](PmxModel&) {}, true, 1},
      {"a bone before its parent, with a child",
       [](PmxModel& m) {
         PmxBone child;
         child.name = "飾り先";
         child.parent = BoneIndex(m, "飾り");
         m.bones.push_back(child);
       },
       false, 0},
      {"a bone before its parent, in an IK chain",
       [](PmxModel& m) {
         PmxBone ik;
         ik.name = "飾りＩＫ";
         ik.flags |= kPmxBoneIK | kPmxBoneMovable;
         ik.parent = BoneIndex(m, "全ての親");
         ik.ikTarget = BoneIndex(m, "飾り");
         PmxIKLink link;
         link.bone = BoneIndex(m, "揺れ");
         ik.ikLinks = {link};
         m.bones.push_back(ik);
       },
       false, 0},
      {"a global inherit from a later bone",
       [](PmxModel& m) {
         PmxBone& twist = m.bones[static_cast<size_t>(BoneIndex(m, "左腕捩"))];
         twist.inheritParent = BoneIndex(m, "揺れ");
       },
       false, 0},
  };
  ForEachRow(cases, [](const Case& c) {
    PmxModel m = std::string(c.name) == "the mannequin" ? MannequinPmxModel() : RichModel();
    c.change(m);
    Loaded loaded(WritePmx(m), "/nonexistent/case.pmx");
    ASSERT_TRUE(loaded.ok);
    std::vector<PoseAhead::LateLeaf> leaves;
    EXPECT_EQ(PoseAhead::Plan(*loaded.model, &leaves), c.supported);
    if (c.supported) {
      EXPECT_EQ(leaves.size(), c.lateLeaves);
    }
  });
  PmxModel m = RichModel();
  cases[2].change(m);
  VmdDocument motion = RichMotion();
  EXPECT_GT(ExpectSameBakes(WritePmx(m), "/nonexistent/child.pmx", WriteVmd(motion), 60), 100u);
}

// The converter's recording of every frame, composed back down the bone
// tree from the root's record, must put each file bone where the
// posed frame had it: its skinning rotation, at its rest position carried
// by its skinning transform. A record taken under the wrong parent, in the
// wrong order, on the wrong frame or from a stale pose shows.
void ExpectRecordingsComposeToThePoses(const std::vector<uint8_t>& modelBytes, const char* path,
                                       const std::vector<uint8_t>& motionBytes, int32_t lastFrame) {
  Loaded loaded(modelBytes, path);
  ASSERT_TRUE(loaded.ok);
  auto motion = Motion(motionBytes);
  ASSERT_TRUE(motion);
  loaded.config.globalSettings.debugAnimBeginFrame = 0;
  loaded.config.globalSettings.debugAnimEndFrame = lastFrame;
  ConsoleCapture quiet;
  MotionRecorder recorder;
  BakeFrameSink sink;
  std::vector<std::vector<PoseTransform>> posed;  // per frame, per bone of the model
  BakeCallbacks callbacks;
  callbacks.begin = [&](PMXModel&, const BakeRange& r) {
    BeginRecording(sink, recorder, loaded.model, loaded.config, r);
  };
  callbacks.frame = [&](PMXModel& m, const BakeFrame& f) {
    sink.RecordFrame(f.index);
    std::vector<PoseTransform> poses(m.bones.count);
    for (uint32_t b = 0; b < m.bones.count; ++b) {
      const PMXBone& bone = *m.bones[b];
      poses[b].rotation = bone.skinningMatrix.rotation;
      poses[b].origin = PoseTransformPoint(bone.skinningMatrix, bone.origin);
    }
    posed.push_back(poses);
  };
  PhysicsAllowance unbounded;
  BakeMotion(*loaded.model, *motion, loaded.config, callbacks, unbounded, CpuCeiling());
  quiet.Take();
  const PMXModel& model = *loaded.model;
  const auto frames = static_cast<uint32_t>(lastFrame + 1);
  ASSERT_EQ(posed.size(), frames);
  ASSERT_TRUE(recorder.rootRecord);
  EXPECT_EQ(recorder.rootRecord->frames.count, frames);
  ASSERT_EQ(recorder.bones.count, model.bones.count);
  // The records are by file index; the model holds its bones in the order
  // they are evaluated.
  auto RecordOf = [&](const PMXBone& bone) -> const MotionRecorder::Bone& {
    return *recorder.bones[static_cast<uint32_t>(bone.index)];
  };
  for (const auto& bone : model.bones) ASSERT_EQ(RecordOf(*bone).frames.count, frames) << Utf8(bone->nameJp);
  size_t wrong = 0;
  for (uint32_t f = 0; f < frames; ++f) {
    // The composed place of a bone, from those of the bones above it.
    std::map<const PMXBone*, PoseTransform> composed;
    std::function<PoseTransform(const PMXBone&)> place = [&](const PMXBone& bone) -> PoseTransform {
      if (const auto it = composed.find(&bone); it != composed.end()) return it->second;
      PoseTransform above = PoseTransform::Identity();
      if (bone.parentBone && bone.parentBone != model.rootBone) {
        above = place(*bone.parentBone);
      } else if (model.rootBone) {
        // The root's record (the lower body's motion with
        // animRootTransformFlag) carries the root bone's rest place.
        PoseTransform rest = PoseTransform::Identity();
        rest.origin = model.rootBone->origin;
        above = PoseMultiply(LoadMatrix(recorder.rootRecord->frames[f].m), rest);
      }
      return composed[&bone] = PoseMultiply(above, LoadMatrix(RecordOf(bone).frames[f].m));
    };
    for (uint32_t b = 0; b < model.bones.count; ++b) {
      const PoseTransform got = place(*model.bones[b]);
      const PoseTransform& want = posed[f][b];
      float gap = Vec3Length(Vec3Sub(got.origin, want.origin));
      for (int r = 0; r < 3; ++r) gap = std::max(gap, Vec3Length(Vec3Sub(got.rotation.row[r], want.rotation.row[r])));
      if (gap > 1e-3f && ++wrong <= 5) ADD_FAILURE() << Utf8(model.bones[b]->nameJp) << " frame " << f << " off by " << gap;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST(PoseAhead, RecordingsComposeToThePosedBones) {
  ExpectRecordingsComposeToThePoses(WritePmx(RichModel()), "/nonexistent/rich.pmx", WriteVmd(RichMotion()), 179);
}

// The largest real model in both formats with its real motion. Under
// ThreadSanitizer what is checked is the threads' hand-overs, which the PMX
// model over fewer frames (still many turns of the ring) goes through as the
// whole run does, at a fraction of that build's time.
#if defined(VELDRUN_TEST_TSAN)
const char* const kRealAheadModels[] = {"Gene.pmx"};
constexpr int32_t kRealAheadLastFrame = 60;
#else
const char* const kRealAheadModels[] = {"Gene.pmx", "Gene.pmd"};
constexpr int32_t kRealAheadLastFrame = 150;
#endif

TEST(PoseAhead, RealModelBakesEqualTheSerialLoopBitForBit) {
  const fs::path folder = Testing::RealDataFolder();
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  if (!fs::is_regular_file(folder / "Gene.pmx") || !fs::is_regular_file(folder / "gene_01_happy.vmd"))
    GTEST_SKIP() << "the real files are absent";
  const std::vector<uint8_t> motion = read(folder / "gene_01_happy.vmd");
  for (const char* name : kRealAheadModels) {
    SCOPED_TRACE(name);
    if (!fs::is_regular_file(folder / name)) continue;
    const std::vector<uint8_t> model = read(folder / name);
    const std::string path = (folder / name).string();
    {
      Loaded probe(model, path.c_str());
      ASSERT_TRUE(probe.ok);
      EXPECT_TRUE(PoseAhead::Supported(*probe.model));
    }
    EXPECT_GT(ExpectSameBakes(model, path.c_str(), motion, kRealAheadLastFrame), 2u * kRealAheadLastFrame);
    ExpectRecordingsComposeToThePoses(model, path.c_str(), motion, kRealAheadLastFrame);
  }
}

// Every slot arrives once, in order, whatever the depth and the slack of
// either side; a stop lets the consumer drain what was published and wakes
// a producer waiting for room.
TEST(SlotRing, HandsEverySlotOverOnceInOrderAndStops) {
  struct Shape {
    uint64_t depth, producerSlack, consumerSlack;
  };
  for (const Shape& shape : {Shape{1, 1, 1}, Shape{2, 1, 2}, Shape{4, 2, 1}, Shape{16, 8, 8}, Shape{3, 9, 9}}) {
    SCOPED_TRACE(shape.depth);
    SlotRing ring(shape.depth, shape.producerSlack, shape.consumerSlack);
    std::vector<uint64_t> slots(ring.Depth());
    constexpr uint64_t kCount = 20000;
    std::thread producer([&] {
      for (uint64_t n = 0; n < kCount; ++n) {
        if (!ring.WaitFree(n)) return;
        slots[n % slots.size()] = n * 3 + 1;
        ring.Publish();
      }
      ring.Stop();
    });
    uint64_t seen = 0, wrong = 0;
    for (uint64_t n = 0; ring.WaitReady(n); ++n) {
      if (slots[n % slots.size()] != n * 3 + 1) ++wrong;
      ++seen;
      ring.Free();
    }
    producer.join();
    EXPECT_EQ(seen, kCount);
    EXPECT_EQ(wrong, 0u);
  }
  SlotRing full(2);
  bool roomAfterStop = true;
  std::thread producer([&] {
    full.Publish();
    full.Publish();
    roomAfterStop = full.WaitFree(2);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  full.Stop();
  producer.join();
  EXPECT_FALSE(roomAfterStop);
  EXPECT_TRUE(full.WaitReady(1));
  EXPECT_FALSE(full.WaitReady(2));
}

}  // namespace bake_ahead_test
