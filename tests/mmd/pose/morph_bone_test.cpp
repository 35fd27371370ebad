// Bone morphs written into the bones' morph offsets, and their effect on the
// pose.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/Rows.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN {
namespace {

using namespace rig;

struct MorphRig {
  Rig r;
  MorphRig() {
    r.Add(u"root", V(0, 0, 0));
    r.Add(u"arm", V(0, 1, 0), 0);
    r.Add(u"hand", V(0, 2, 0), 1);
  }
  std::shared_ptr<PMXMorph> Morph(int32_t type, const std::vector<int32_t>& bones, const std::vector<Vec4>& moves,
                                  const std::vector<Vec4>& turns) {
    auto m = std::make_shared<PMXMorph>(r.model.get());
    m->morphType = type;
    m->index = static_cast<int32_t>(r.model->morphs.count);
    for (int32_t b : bones) m->indexList.PushBack(b);
    for (const Vec4& v : moves) m->offsetList.PushBack(v);
    for (const Vec4& q : turns) m->rotationList.PushBack(q);
    r.model->morphs.PushBack(m);
    return m;
  }
};

struct WeightCase {
  float weight;
  float expectDegrees;  // about Y
  float expectScale;    // of the translation
};

TEST(MorphBone, WeightTable) {
  const WeightCase rows[] = {{0.0f, 0, 0},         {1.0f, 90, 1},         {1.0f + 5e-8f, 90, 1}, {0.5f, 45, 0.5f},
                             {0.25f, 22.5f, 0.25f}, {-0.5f, -45, -0.5f}, {4e-8f, 0, 0}};
  for (const WeightCase& c : rows) {
    MorphRig m;
    auto morph = m.Morph(kMorphBone, {1}, {V(2, 4, -6)}, {AxisAngle(0, 1, 0, 90)});
    m.r.Bone(1).morphTranslation = V(9, 9, 9);  // assigned over, never added to
    morph->weight = c.weight;
    PMXMorph::ApplyBoneMorph(*morph);
    PMXBone& b = m.r.Bone(1);
    EXPECT_TRUE(SameRotation(b.morphRotation, AxisAngle(0, 1, 0, c.expectDegrees))) << c.weight;
    EXPECT_TRUE(Near3(b.morphTranslation, V(2 * c.expectScale, 4 * c.expectScale, -6 * c.expectScale), 1e-6f))
        << c.weight;
    EXPECT_EQ(b.morphTranslation.w, 0.0f);
  }
}

TEST(MorphBone, FullWeightCopiesTheOffsetUnchanged) {
  MorphRig m;
  Vec4 raw = MakeVec4(0.1f, 0.2f, 0.3f, 0.9f);  // not unit length
  auto morph = m.Morph(kMorphBone, {2}, {MakeVec4(1, 2, 3, 7)}, {raw});
  morph->weight = 1.0f;
  PMXMorph::ApplyBoneMorph(*morph);
  const Vec4& q = m.r.Bone(2).morphRotation;
  EXPECT_EQ(q.x, raw.x);
  EXPECT_EQ(q.w, raw.w);
  EXPECT_TRUE(Near3(m.r.Bone(2).morphTranslation, V(1, 2, 3), 0));
}

TEST(MorphBone, LaterMorphWinsAndOddEntriesAreSkipped) {
  MorphRig m;
  auto first = m.Morph(kMorphBone, {1, 2}, {V(1, 0, 0), V(0, 1, 0)}, {AxisAngle(0, 0, 1, 30), AxisAngle(1, 0, 0, 30)});
  // Bone 99 does not exist; the third index has no offsets.
  auto second = m.Morph(kMorphBone, {1, 99, 2}, {V(0, 0, 5), V(7, 7, 7)},
                        {AxisAngle(0, 1, 0, 10), AxisAngle(0, 1, 0, 10)});
  auto vertex = m.Morph(kMorphVertex, {1}, {V(3, 3, 3)}, {AxisAngle(0, 1, 0, 50)});
  first->weight = 1.0f;
  second->weight = 1.0f;
  vertex->weight = 1.0f;
  for (auto& morph : m.r.model->morphs) PMXMorph::ApplyBoneMorph(*morph);
  EXPECT_TRUE(Near3(m.r.Bone(1).morphTranslation, V(0, 0, 5)));
  EXPECT_TRUE(SameRotation(m.r.Bone(1).morphRotation, AxisAngle(0, 1, 0, 10)));
  // Bone 2 keeps the first morph's values: the second's entry lacks offsets.
  EXPECT_TRUE(Near3(m.r.Bone(2).morphTranslation, V(0, 1, 0)));

  // At weight 0 the later morph still writes: it clears what the first set.
  second->weight = 0.0f;
  for (auto& morph : m.r.model->morphs) PMXMorph::ApplyBoneMorph(*morph);
  EXPECT_TRUE(Near3(m.r.Bone(1).morphTranslation, V(0, 0, 0)));
  EXPECT_TRUE(SameRotation(m.r.Bone(1).morphRotation, IdentityQuaternion()));
}

TEST(MorphBone, OffsetsEnterForwardKinematics) {
  MorphRig m;
  auto morph = m.Morph(kMorphBone, {1}, {V(1, 0, 0)}, {AxisAngle(0, 0, 1, 90)});
  morph->weight = 1.0f;
  m.r.Bone(1).motionRotation = AxisAngle(1, 0, 0, 20);
  PMXMorph::ApplyBoneMorph(*morph);
  m.r.Pass();
  PMXBone& arm = m.r.Bone(1);
  EXPECT_TRUE(SameRotation(arm.localRotation, QuaternionMultiply(AxisAngle(1, 0, 0, 20), AxisAngle(0, 0, 1, 90))));
  EXPECT_TRUE(Near3(arm.globalMatrix.origin, V(1, 1, 0)));
  // The hand hangs one unit along the arm's turned Y axis.
  Vec4 hand = PoseTransformPoint(arm.globalMatrix, V(0, 1, 0));
  EXPECT_TRUE(Near3(m.r.Bone(2).globalMatrix.origin, hand));
  // A bone without the translatable flag ignores the morph's translation.
  arm.flags = kBoneRotatable;
  m.r.Pass();
  EXPECT_TRUE(Near3(arm.globalMatrix.origin, V(0, 1, 0)));
}

// What the model's pass over its bone morphs must leave: every bone reset,
// then every bone morph of the model assigned in turn at its weight.
struct MorphState {
  Vec4 translation;
  Vec4 rotation;
};

std::vector<MorphState> ReferencePass(PMXModel& model) {
  for (auto& b : model.bones) {
    b->morphTranslation = Vec4();
    b->morphRotation = IdentityQuaternion();
  }
  for (auto& morph : model.morphs)
    if (morph->morphType == kMorphBone) PMXMorph::ApplyBoneMorph(*morph);
  std::vector<MorphState> states;
  for (auto& b : model.bones) states.push_back({b->morphTranslation, b->morphRotation});
  return states;
}

// The model's pass from bones left dirty by an earlier pose, compared bit
// for bit with ReferencePass.
::testing::AssertionResult PassMatchesReference(PMXModel& model) {
  const std::vector<MorphState> expected = ReferencePass(model);
  for (auto& b : model.bones) {
    b->morphTranslation = V(9, 9, 9);
    b->morphRotation = AxisAngle(1, 0, 0, 33);
  }
  model.ApplyMorphs();
  for (uint32_t i = 0; i < model.bones.count; ++i) {
    const PMXBone& b = *model.bones[i];
    if (std::memcmp(&b.morphTranslation, &expected[i].translation, sizeof(Vec4)) != 0 ||
        std::memcmp(&b.morphRotation, &expected[i].rotation, sizeof(Vec4)) != 0)
      return ::testing::AssertionFailure() << "bone " << i << " translation (" << b.morphTranslation.x << ", "
                                           << b.morphTranslation.y << ", " << b.morphTranslation.z << ") expected ("
                                           << expected[i].translation.x << ", " << expected[i].translation.y << ", "
                                           << expected[i].translation.z << ")";
  }
  return ::testing::AssertionSuccess();
}

// The model's pass writes only the offsets no later one assigns again, and
// skips the morphs at weight 0; the bones end bit for bit as when every
// bone morph assigns all its offsets in turn: a morph at weight 0 after one
// that moved its bone still puts the bone back, within a morph its last
// entry for a bone wins, entries without a bone or without offsets are
// skipped.
TEST(MorphBone, TheModelsPassEndsAsEveryMorphInTurn) {
  struct Row {
    const char* name;
    float first, second;  // the weights of the two morphs below
  };
  const Row rows[] = {{"ZeroAfterFull", 1.0f, 0.0f},         {"FullAfterZero", 0.0f, 1.0f},
                      {"PartAfterPart", 0.5f, -0.25f},      {"BothZero", 0.0f, 0.0f},
                      {"NearZeroAfterFull", 1.0f, 4e-8f},   {"NearFullAfterPart", 0.3f, 1.0f + 5e-8f}};
  Testing::ForEachRow(rows, [](const Row& row) {
    MorphRig m;
    m.r.Add(u"leg", V(1, 0, 0), 0);
    // Bone 1 twice in the first (its second entry wins there); bone 99
    // missing; the second's last index has no offsets.
    auto first = m.Morph(kMorphBone, {1, 2, 1, 3}, {V(1, 0, 0), V(0, 1, 0), V(0, 0, 2), V(3, 0, 0)},
                         {AxisAngle(0, 0, 1, 30), AxisAngle(1, 0, 0, 30), AxisAngle(0, 1, 0, 60), AxisAngle(0, 1, 0, 5)});
    auto vertex = m.Morph(kMorphVertex, {1}, {V(3, 3, 3)}, {AxisAngle(0, 1, 0, 50)});
    auto second = m.Morph(kMorphBone, {2, 99, 1, 3}, {V(0, 0, 5), V(7, 7, 7), V(4, 4, 4)},
                          {AxisAngle(0, 1, 0, 10), AxisAngle(0, 1, 0, 10), AxisAngle(1, 1, 0, 20)});
    first->weight = row.first;
    second->weight = row.second;
    vertex->weight = 1.0f;
    EXPECT_TRUE(PassMatchesReference(*m.r.model));
    // The plan made once serves later weights.
    std::swap(first->weight, second->weight);
    EXPECT_TRUE(PassMatchesReference(*m.r.model));
  });
}

// Random morphs over shared bones at weights that change from pose to pose,
// and the plan made again when the model gains a morph or a morph its
// entries.
TEST(MorphBone, TheModelsPassFollowsRandomMorphsAndChangedLists) {
  MorphRig m;
  for (int i = 0; i < 20; ++i) m.r.Add(u"b", V(0, static_cast<float>(i), 0), 0);
  std::mt19937 rng(77);
  auto addMorph = [&] {
    std::vector<int32_t> bones;
    std::vector<Vec4> moves, turns;
    const int entries = 1 + static_cast<int>(rng() % 12);
    for (int e = 0; e < entries; ++e) {
      bones.push_back(static_cast<int32_t>(rng() % 26) - 2);  // a few missing bones
      moves.push_back(V(float(rng() % 7), float(rng() % 5), -1.0f));
      turns.push_back(AxisAngle(1, float(rng() % 3), 1, float(rng() % 90)));
    }
    m.Morph(kMorphBone, bones, moves, turns);
  };
  for (int i = 0; i < 8; ++i) addMorph();
  const float weights[] = {0.0f, 1.0f, 0.5f, -0.3f, 4e-8f, 1.0f + 5e-8f, 0.0f, 0.0f};
  for (int pose = 0; pose < 60; ++pose) {
    for (auto& morph : m.r.model->morphs) morph->weight = weights[rng() % 8];
    m.r.model->morphs[m.r.model->morphs.count - 1]->weight = 0.75f;
    if (pose == 20) addMorph();
    if (pose == 40) {
      // The last morph: its bones are its own.
      auto& morph = *m.r.model->morphs[m.r.model->morphs.count - 1];
      AlignedArray<int32_t> indices;
      for (uint32_t e = 0; e < morph.indexList.count; ++e) indices.PushBack((morph.indexList[e] + 5) % 20);
      morph.indexList = indices;
    }
    ASSERT_TRUE(PassMatchesReference(*m.r.model)) << "pose " << pose;
  }
}

}  // namespace
}  // namespace VELDRUN
