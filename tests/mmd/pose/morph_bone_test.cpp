// Bone morphs written into the bones' morph offsets, and their effect on the
// pose.
#include <gtest/gtest.h>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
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
  std::shared_ptr<PMXMorph> Morph(int32_t type, std::initializer_list<int32_t> bones, std::initializer_list<Vec4> moves,
                                  std::initializer_list<Vec4> turns) {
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

}  // namespace
}  // namespace VELDRUN
