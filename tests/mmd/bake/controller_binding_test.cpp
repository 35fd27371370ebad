// The motion controller: binding tracks to bones and morphs by name, and
// writing a frame's values into the model.
#include <gtest/gtest.h>

#include <cstring>

#include "mmd/bake/MotionController.h"
#include "mmd/io/VMDFields.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN {
namespace {

using namespace rig;

// Each 16-byte row of the block holds one value in its first eight bytes and another in its last
// eight. The tests below expect keys built with these tables to interpolate in a straight line:
// frame 5 between keys at 0 and 10 gives x = 5.
void LinearTables(BoneKey& key) {
  uint8_t block[64];
  for (int i = 0; i < 64; ++i) block[i] = (i % 16) < 8 ? 20 : 107;
  SetBoneInterpolationTable(key, block);
}

// `filled` is passed straight through; in the binding table below, 1 lets the name match as a
// prefix, 0 asks for an exact match.
BoneTrack& AddTrack(VMDMotion& motion, const char16_t* name, uint8_t filled) {
  return *motion.AddBoneMotion(WideString(name), filled);
}

// Every key gets the same tables, so only frame, position, rotation and the physics-off byte
// differ between keys.
void AddKey(BoneTrack& track, uint32_t frame, Vec4 position, Vec4 rotation = IdentityQuaternion(),
            uint8_t physicsOff = 0) {
  BoneKey key;
  key.frame = frame;
  key.position = position;
  key.rotation = rotation;
  key.physicsOff = physicsOff;
  LinearTables(key);
  track.keys.PushBack(std::move(key));
}

// `nameLength` counts char16_t units, not bytes, and only that many units are copied.
ShowIKEntry Entry(const char16_t* name, uint8_t enable) {
  ShowIKEntry e;
  e.nameLength = static_cast<uint32_t>(std::char_traits<char16_t>::length(name));
  std::memcpy(e.name, name, e.nameLength * sizeof(char16_t));
  e.enable = enable;
  return e;
}

// Bones 0 to 5 in the order added; bones 3 and 4 get IK chains that the show-IK test switches by
// name. Morphs 0 to 2 are smile, smileBig and blink, each with its index equal to its position.
struct ControllerRig {
  Rig r;
  XMLConfig config;
  VMDMotion motion;
  ControllerRig() {
    config.globalSettings.ApplyDefaults();
    r.Add(u"センター", V(0, 0, 0));
    r.Add(u"BoneNameABCzz", V(0, 1, 0));
    r.Add(u"BoneNameABCaa", V(0, 2, 0));
    r.Add(u"左足ＩＫ", V(1, 0, 0));
    r.Add(u"右足ＩＫ", V(-1, 0, 0));
    r.Add(u"end", V(0, 3, 0));
    r.AddIK(3, 5, {2}, 1, 1.0f);
    r.AddIK(4, 5, {2}, 1, 1.0f);
    // "smile" is a prefix of "smileBig", so a cut-short "smi" has two candidates and must bind the
    // first.
    for (const char16_t* name : {u"smile", u"smileBig", u"blink"}) {
      auto m = std::make_shared<PMXMorph>(r.model.get());
      m->nameJp = WideString(name);
      m->index = static_cast<int32_t>(r.model->morphs.count);
      r.model->morphs.PushBack(m);
    }
  }
  PMXMorph& Morph(int i) { return *r.model->morphs[static_cast<uint32_t>(i)]; }
};

// Only rows that find a bone or morph get a binding. Walking `at` past the rows with expect -1
// checks that the bindings are packed with no gaps and kept in track order.
TEST(ControllerBinding, BoneAndMorphBindingTable) {
  struct Row {
    const char16_t* name;
    uint8_t filled;
    int expect;  // bone or morph index, -1 for none
  };
  const Row bones[] = {
      {u"センター", 0, 0},
      {u"BoneNameABC", 1, 1},    // cut short: the first bone starting with it
      {u"BoneNameABC", 0, -1},   // same text, not cut: exact only
      {u"BoneNameABCaa", 1, 2},  // an exact match beats an earlier prefix
      {u"BoneNameABCaa", 0, 2},
      {u"Missing", 1, -1},
  };
  // "smi" filled binds smile (0), the first morph starting with it. Not filled, it binds nothing.
  const Row morphs[] = {{u"smi", 1, 0}, {u"smileBig", 1, 1}, {u"smi", 0, -1}, {u"blink", 0, 2}, {u"wink", 1, -1}};
  ControllerRig c;
  for (const Row& row : bones) AddTrack(c.motion, row.name, row.filled);
  for (const Row& row : morphs) c.motion.AddMorphMotion(WideString(row.name), row.filled);
  MotionController controller(c.config, c.r.model.get(), &c.motion, CpuCeiling());

  uint32_t at = 0;
  for (uint32_t t = 0; t < c.motion.boneTracks.count; ++t) {
    const Row& row = bones[t];
    if (row.expect < 0) continue;
    ASSERT_LT(at, controller.boneBindings.count);
    EXPECT_EQ(controller.boneBindings[at].bone, &c.r.Bone(row.expect)) << t;
    EXPECT_EQ(controller.boneBindings[at].track, &c.motion.boneTracks[t]);
    ++at;
  }
  EXPECT_EQ(at, controller.boneBindings.count);
  at = 0;
  for (uint32_t t = 0; t < c.motion.morphTracks.count; ++t) {
    const Row& row = morphs[t];
    if (row.expect < 0) continue;
    ASSERT_LT(at, controller.morphBindings.count);
    EXPECT_EQ(controller.morphBindings[at].morph, &c.Morph(row.expect)) << t;
    ++at;
  }
  EXPECT_EQ(at, controller.morphBindings.count);
}

// At frame 5, halfway between keys at 0 and 10: translation (10,0,0)/2 = (5,0,0), and rotation
// half of 90 degrees = 45. Both the cut "BoneNameABC" track and the exact one bind bone 1, so bone
// 1 ends at (2,2,2), written by the later track.
TEST(ControllerBinding, EvaluateClampsTheFrameAndTheLastBindingWins) {
  ControllerRig c;
  BoneTrack& center = AddTrack(c.motion, u"センター", 0);
  AddKey(center, 0, V(0, 0, 0));
  AddKey(center, 10, V(10, 0, 0), AxisAngle(0, 1, 0, 90));
  // Two tracks on one bone: the later one writes last.
  BoneTrack& cut = AddTrack(c.motion, u"BoneNameABC", 1);
  AddKey(cut, 0, V(1, 1, 1));
  BoneTrack& full = AddTrack(c.motion, u"BoneNameABCzz", 0);
  AddKey(full, 0, V(2, 2, 2));
  // The clamp comes from lastFrame, not from the last key. Frame 9.5 is evaluated at 8, giving x =
  // 8 on the 0..10 ramp.
  c.motion.lastFrame = 8;
  MotionController controller(c.config, c.r.model.get(), &c.motion, CpuCeiling());

  controller.Evaluate(5.0);
  EXPECT_TRUE(Near3(c.r.Bone(0).motionTranslation, V(5, 0, 0)));
  EXPECT_TRUE(SameRotation(c.r.Bone(0).motionRotation, AxisAngle(0, 1, 0, 45), 1e-5f));
  EXPECT_TRUE(Near3(c.r.Bone(1).motionTranslation, V(2, 2, 2)));
  // A negative frame clamps to 0, and so does NaN further down.
  controller.Evaluate(-3.0);
  EXPECT_TRUE(Near3(c.r.Bone(0).motionTranslation, V(0, 0, 0)));
  controller.Evaluate(9.5);  // past the last frame: evaluated at 8
  EXPECT_TRUE(Near3(c.r.Bone(0).motionTranslation, V(8, 0, 0)));
  controller.Evaluate(std::nan(""));
  EXPECT_TRUE(Near3(c.r.Bone(0).motionTranslation, V(0, 0, 0)));
}

TEST(ControllerBinding, MorphWeightsFollowTheirTracks) {
  ControllerRig c;
  MorphTrack* smile = c.motion.AddMorphMotion(WideString(u"smile"), 0);
  smile->keys.PushBack(MorphKey{0.0f, 0});
  smile->keys.PushBack(MorphKey{1.0f, 10});
  c.motion.AddMorphMotion(WideString(u"blink"), 0);  // no keys
  c.motion.lastFrame = 10;
  // Blink has a track with no keys, and evaluating it writes 0 over this preset 0.7.
  c.Morph(2).weight = 0.7f;
  MotionController controller(c.config, c.r.model.get(), &c.motion, CpuCeiling());
  // 2.5 of the way from 0 to 10 takes the weight from 0 to 1, giving 0.25.
  controller.Evaluate(2.5);
  EXPECT_FLOAT_EQ(c.Morph(0).weight, 0.25f);
  EXPECT_EQ(c.Morph(2).weight, 0.0f);
}

// A key's physics-off byte reaches the bone's body only with the setting on and the body not
// frozen; the other rows expect 0.
TEST(ControllerBinding, PhysicsOffReachesOnlyUnfrozenBodiesWhenSupported) {
  struct Row {
    int support;
    uint8_t frozen;
    uint8_t expect;
  } rows[] = {{1, 0, 1}, {0, 0, 0}, {1, 1, 0}};
  for (const Row& row : rows) {
    ControllerRig c;
    c.config.globalSettings.supportVMDPhysicsDisabled = row.support;
    auto body = std::make_shared<PMXRigidBody>(c.r.model.get());
    body->freezed = row.frozen;
    c.r.Bone(0).rigidBody = body;
    BoneTrack& center = AddTrack(c.motion, u"センター", 0);
    AddKey(center, 0, V(0, 0, 0), IdentityQuaternion(), 1);
    MotionController controller(c.config, c.r.model.get(), &c.motion, CpuCeiling());
    controller.Evaluate(0);
    EXPECT_EQ(body->physicsOff, row.expect) << row.support << " " << int(row.frozen);
    c.r.Bone(0).rigidBody.reset();
  }
}

TEST(ControllerBinding, ShowIkKeysSwitchChainsWhenSupported) {
  for (int support : {1, 0}) {
    ControllerRig c;
    c.config.globalSettings.supportVMDIKDisabled = support;
    ShowIKKey first;
    first.frame = 0;
    first.entries.PushBack(Entry(u"左足ＩＫ", 1));
    first.entries.PushBack(Entry(u"nobody", 0));  // no such bone: skipped
    ShowIKKey later;
    later.frame = 30;
    later.entries.PushBack(Entry(u"左足ＩＫ", 0));
    c.motion.showIKKeys.PushBack(std::move(first));
    c.motion.showIKKeys.PushBack(std::move(later));
    c.motion.lastFrame = 40;
    PMXIK& left = *c.r.Bone(3).ik;
    PMXIK& right = *c.r.Bone(4).ik;
    right.disabled = 1;  // no key names it: it keeps its switch
    left.disabled = 1;
    MotionController controller(c.config, c.r.model.get(), &c.motion, CpuCeiling());
    // At 29.9 the key at frame 0 still holds, since switches step and do not blend. With support
    // on it enables the left chain; with support off the chain keeps its disabled 1.
    controller.Evaluate(29.9);
    EXPECT_EQ(left.disabled, support ? 0 : 1);
    EXPECT_EQ(right.disabled, 1);
    // From frame 30 the later key disables the left chain again, so both settings end at 1.
    controller.Evaluate(30.0);
    EXPECT_EQ(left.disabled, 1);
    EXPECT_EQ(right.disabled, 1);
  }
}

// With a null model or motion, no bindings are made and Evaluate must return without touching
// anything.
TEST(ControllerBinding, WithoutModelOrMotionNothingHappens) {
  ControllerRig c;
  AddTrack(c.motion, u"センター", 0);
  MotionController noModel(c.config, nullptr, &c.motion, CpuCeiling());
  MotionController noMotion(c.config, c.r.model.get(), nullptr, CpuCeiling());
  EXPECT_EQ(noModel.boneBindings.count, 0u);
  EXPECT_EQ(noMotion.boneBindings.count, 0u);
  noModel.Evaluate(1);
  noMotion.Evaluate(1);
}

}  // namespace
}  // namespace VELDRUN
