// Forward kinematics, inherited rotation and translation, PMD bone types,
// IK-rotated bones with children, physics read-back and the warm-up blend.
#include <gtest/gtest.h>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN {
namespace {

using namespace rig;

TEST(PoseFk, ChainFollowsParentsAndSkinningRemovesRest) {
  Rig r;
  r.Add(u"root", V(0, 0, 0));
  r.Add(u"mid", V(0, 1, 0), 0);
  r.Add(u"tip", V(0, 2, 0), 1);
  r.Bone(0).motionRotation = AxisAngle(0, 0, 1, 90);
  r.Bone(0).motionTranslation = V(1, 0, 0);
  r.Bone(1).motionRotation = AxisAngle(0, 0, 1, 90);
  r.Pass();
  // root: at (1,0,0) turned 90 about Z; mid one unit along the turned Y.
  EXPECT_TRUE(Near3(r.Bone(0).globalMatrix.origin, V(1, 0, 0)));
  EXPECT_TRUE(Near3(r.Bone(1).globalMatrix.origin, V(0, 0, 0)));
  EXPECT_TRUE(Near3(r.Bone(2).globalMatrix.origin, V(0, -1, 0)));
  EXPECT_TRUE(SameRotation(Matrix3ToQuaternion(r.Bone(2).globalMatrix.rotation), AxisAngle(0, 0, 1, 180)));

  for (int i = 0; i < 3; ++i) r.Bone(i).UpdateSkinningMatrix();
  // The skinning matrix maps the rest position onto the posed one.
  PMXBone& tip = r.Bone(2);
  EXPECT_TRUE(Near3(PoseTransformPoint(tip.skinningMatrix, tip.origin), tip.globalMatrix.origin));
}

struct InheritCase {
  const char* label;
  float rate;
  uint16_t flags;       // inherit flags added to B
  bool movable;         // B has the translatable flag
  bool parentTurned;    // P (A's parent) turned 90 about Z
  float expectDegrees;  // B's rotation about Y, when P is not turned
  Vec4 expectTranslation;
};

class PoseInherit : public ::testing::TestWithParam<InheritCase> {};

TEST_P(PoseInherit, RotationAndTranslationFollowRate) {
  const InheritCase& c = GetParam();
  Rig r;
  r.Add(u"P", V(0, 0, 0));
  r.Add(u"A", V(0, 1, 0), 0);
  r.Add(u"B", V(1, 0, 0), -1, c.movable ? (kBoneRotatable | kBoneMovable) : kBoneRotatable);
  r.Inherit(2, 1, c.rate, c.flags);
  if (c.parentTurned) r.Bone(0).motionRotation = AxisAngle(0, 0, 1, 90);
  r.Bone(1).motionRotation = AxisAngle(0, 1, 0, 60);
  r.Bone(1).motionTranslation = V(1, 2, 3);
  r.Bone(2).motionTranslation = V(5, 5, 5);  // ignored unless translatable
  r.Pass();
  PMXBone& b = r.Bone(2);
  if (c.parentTurned) {
    // Local inheritance: A's global rotation and its displacement from rest.
    Vec4 global = QuaternionMultiply(AxisAngle(0, 0, 1, 90), AxisAngle(0, 1, 0, 60));
    EXPECT_TRUE(SameRotation(b.localRotation, global));
  } else {
    EXPECT_TRUE(SameRotation(b.localRotation, AxisAngle(0, 1, 0, c.expectDegrees)));
  }
  EXPECT_TRUE(Near3(b.localTranslation, c.expectTranslation));
  EXPECT_TRUE(Near3(b.globalMatrix.origin, Vec3Add(V(1, 0, 0), c.expectTranslation)));
}

constexpr uint16_t kRotTrans = kBoneInheritRotation | kBoneInheritTranslation;

INSTANTIATE_TEST_SUITE_P(
    Table, PoseInherit,
    ::testing::Values(
        InheritCase{"rate1", 1.0f, kRotTrans, true, false, 60, V(6, 7, 8)},
        InheritCase{"rate1WithinEpsilon", 1.0f + 5e-8f, kRotTrans, true, false, 60, V(6, 7, 8)},
        InheritCase{"half", 0.5f, kRotTrans, true, false, 30, V(5.5f, 6, 6.5f)},
        InheritCase{"inverse", -1.0f, kRotTrans, true, false, -60, V(4, 3, 2)},
        InheritCase{"double", 2.0f, kRotTrans, true, false, 120, V(7, 9, 11)},
        InheritCase{"rotationOnly", 1.0f, kBoneInheritRotation, true, false, 60, V(5, 5, 5)},
        InheritCase{"notTranslatable", 1.0f, kRotTrans, false, false, 60, V(0, 0, 0)},
        InheritCase{"zeroRate", 0.0f, kRotTrans, true, false, 0, V(5, 5, 5)},
        // A is at (0,1,0) under P turned 90 about Z and moved by (1,2,3):
        // its global origin is Rz90 (1,3,3) = (-3,1,3), 3 units from rest.
        InheritCase{"localInherit", 1.0f, kRotTrans | kBoneLocalInherit, true, true, 0, V(5 - 3, 5 + 0, 5 + 3)}),
    [](const ::testing::TestParamInfo<InheritCase>& info) { return std::string(info.param.label); });

TEST(PoseFk, OwnRotationComesBeforeInheritedRotation) {
  Rig r;
  r.Add(u"A", V(0, 0, 0));
  r.Add(u"B", V(1, 0, 0));
  r.Inherit(1, 0, 1.0f, kBoneInheritRotation);
  r.Bone(0).motionRotation = AxisAngle(0, 1, 0, 60);
  r.Bone(1).motionRotation = AxisAngle(1, 0, 0, 30);
  r.Bone(1).morphRotation = AxisAngle(0, 0, 1, 20);
  r.Pass();
  Vec4 expect = QuaternionMultiply(QuaternionMultiply(AxisAngle(1, 0, 0, 30), AxisAngle(0, 0, 1, 20)),
                                   AxisAngle(0, 1, 0, 60));
  EXPECT_TRUE(SameRotation(r.Bone(1).localRotation, expect));
}

TEST(PoseFk, PmdUnderRotateAndFollowRotateAffectOnlyTheGlobalMatrix) {
  Rig r(kFileTypePMD);
  r.Add(u"T", V(0, 0, 0));
  PMXBone& under = r.Add(u"U", V(0, 1, 0));
  PMXBone& follow = r.Add(u"F", V(0, 2, 0));
  under.boneType = 5;
  under.targetBone = r.model->bones[0];
  follow.boneType = 9;
  follow.childBone = r.model->bones[0];
  follow.followCoef = 0.5f;
  EXPECT_EQ(under.DependencyBone(), &r.Bone(0));
  EXPECT_EQ(follow.DependencyBone(), &r.Bone(0));
  r.Bone(0).motionRotation = AxisAngle(1, 0, 0, 30);
  under.motionRotation = AxisAngle(1, 0, 0, 20);
  follow.motionRotation = AxisAngle(1, 0, 0, 70);
  r.Pass();
  EXPECT_TRUE(SameRotation(Matrix3ToQuaternion(under.globalMatrix.rotation), AxisAngle(1, 0, 0, 50)));
  EXPECT_TRUE(SameRotation(under.localRotation, AxisAngle(1, 0, 0, 20)));
  EXPECT_TRUE(SameRotation(Matrix3ToQuaternion(follow.globalMatrix.rotation), AxisAngle(1, 0, 0, 15)));
  EXPECT_TRUE(SameRotation(follow.localRotation, AxisAngle(1, 0, 0, 70)));
}

TEST(PoseFk, IkRotatedBoneKeepsItsRotationAndItsChildrenFollow) {
  Rig r;
  r.Add(u"root", V(0, 0, 0));
  r.Add(u"knee", V(0, 1, 0), 0);
  r.Add(u"foot", V(0, 2, 0), 1);
  r.Add(u"toe", V(0, 3, 0), 2);
  PMXBone& knee = r.Bone(1);
  PMXBone& inheritor = r.Add(u"kneeD", V(5, 1, 0));
  r.Inherit(4, 1, 1.0f, kBoneInheritRotation);
  knee.motionRotation = AxisAngle(1, 0, 0, 10);
  r.Pass();

  // What the solver does: rotate the link and refresh it and the target.
  knee.ApplyIKRotation(AxisAngle(0, 0, 1, 90));
  knee.UpdateGlobalFromLocal();
  r.Bone(2).UpdateGlobalFromLocal();
  r.Pass(false);

  Vec4 expect = QuaternionMultiply(AxisAngle(1, 0, 0, 10), AxisAngle(0, 0, 1, 90));
  EXPECT_TRUE(SameRotation(knee.localRotation, expect));
  EXPECT_TRUE(SameRotation(knee.ikRotation, AxisAngle(0, 0, 1, 90)));
  // Foot and toe hang below the turned knee; the inheriting bone copies it.
  EXPECT_TRUE(Near3(r.Bone(2).globalMatrix.origin, Vec3Add(V(0, 1, 0), Matrix3Apply(QuaternionToMatrix3(expect), V(0, 1, 0)))));
  Vec4 toe = PoseTransformPoint(r.Bone(2).globalMatrix, V(0, 1, 0));
  EXPECT_TRUE(Near3(r.Bone(3).globalMatrix.origin, toe));
  EXPECT_TRUE(SameRotation(inheritor.localRotation, expect));

  // A second ApplyIKRotation accumulates in ikRotation; the next reset clears it.
  knee.ApplyIKRotation(AxisAngle(0, 0, 1, 10));
  EXPECT_TRUE(SameRotation(knee.ikRotation, AxisAngle(0, 0, 1, 100)));
  knee.ResetPoseState();
  EXPECT_EQ(knee.ikRotated, 0);
  EXPECT_TRUE(SameRotation(knee.ikRotation, IdentityQuaternion()));
}

TEST(PoseFk, SetGlobalFromBodyDerivesLocalValues) {
  Rig r;
  r.Add(u"parent", V(0, 1, 0));
  r.Add(u"child", V(0, 2, 0), 0);
  r.Bone(0).motionRotation = AxisAngle(0, 0, 1, 90);
  r.Pass();
  PoseTransform m;
  m.rotation = QuaternionToMatrix3(AxisAngle(1, 1, 0, 40));
  m.origin = V(-2, 1.5f, 0.25f);
  PMXBone& child = r.Bone(1);
  child.SetGlobalFromBody(m);
  EXPECT_EQ(child.physicsDriven, 1);
  // Recomputing the global from the derived locals gives the body's matrix.
  child.UpdateGlobalFromLocal();
  EXPECT_TRUE(Near3(child.globalMatrix.origin, m.origin));
  EXPECT_TRUE(SameRotation(Matrix3ToQuaternion(child.globalMatrix.rotation), Matrix3ToQuaternion(m.rotation)));
  // A physics-driven bone is not recomputed from its motion in a pass.
  child.motionRotation = AxisAngle(0, 1, 0, 33);
  child.SetGlobalFromBody(m);
  r.Bone(0).dirty = 1;  // the parent changes, so the child is visited
  r.Pass(false);
  EXPECT_TRUE(Near3(child.globalMatrix.origin, m.origin));
}

struct BlendCase {
  const char* label;
  double rate;
  bool touched;
  float turnDegrees;  // the new result's turn about Z from the previous one
  float expectDegrees;
  float expectX;  // blended translation x (previous 0, new 2)
};

class PoseBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(PoseBlend, AveragesWithThePreviousResult) {
  const BlendCase& c = GetParam();
  Rig r;
  r.Add(u"parent", V(0, 0, 0));
  r.Add(u"body", V(0, 1, 0), 0);
  r.model->bulletPhysics.rigidBodyAntiJitterRate = c.touched ? 0.0 : c.rate;
  r.model->bulletPhysics.rigidBodyAntiJitterRateOnKinematic = c.touched ? c.rate : 0.0;
  r.Pass();
  PMXBone& b = r.Bone(1);
  PoseTransform first = PoseTransform::Identity();
  b.SetGlobalFromBody(first);
  b.BlendPhysicsResult(false);
  EXPECT_EQ(b.hasPreviousPhysics, 1);
  EXPECT_EQ(b.hasOlderPhysics, 0);

  PoseTransform next;
  next.rotation = QuaternionToMatrix3(AxisAngle(0, 0, 1, c.turnDegrees));
  next.origin = V(2, 0, 0);
  b.SetGlobalFromBody(next);
  b.BlendPhysicsResult(c.touched);
  EXPECT_EQ(b.hasOlderPhysics, 1);
  EXPECT_TRUE(SameRotation(Matrix3ToQuaternion(b.globalMatrix.rotation), AxisAngle(0, 0, 1, c.expectDegrees)));
  EXPECT_NEAR(b.globalMatrix.origin.x, c.expectX, 1e-5f);
  // The raw result is kept for the next blend, and the locals match the blend.
  EXPECT_TRUE(Near3(Matrix4ToPose(b.previousPhysicsMatrix).origin, next.origin));
  PoseTransform blended = b.globalMatrix;
  b.UpdateGlobalFromLocal();
  EXPECT_TRUE(Near3(b.globalMatrix.origin, blended.origin));
}

INSTANTIATE_TEST_SUITE_P(Table, PoseBlend,
                         ::testing::Values(BlendCase{"rate0Unblended", 0.0, false, 90, 90, 2},
                                           BlendCase{"rate1Average", 1.0, false, 90, 45, 1},
                                           BlendCase{"rate3NoFurtherThanHalf", 3.0, false, 90, 45, 1},
                                           BlendCase{"rateHalf", 0.5, false, 90, 71.56505f, 1.5f},
                                           BlendCase{"touchedUsesKinematicRate", 1.0, true, 90, 45, 1},
                                           // Opposite X axes cancel: the new matrix stands.
                                           BlendCase{"degenerate", 1.0, false, 180, 180, 2}),
                         [](const ::testing::TestParamInfo<BlendCase>& info) { return std::string(info.param.label); });

TEST(PoseFk, KeepPhysicsResultShiftsHistory) {
  Rig r;
  r.Add(u"root", V(0, 0, 0));
  r.Add(u"bone", V(0, 1, 0), 0);
  r.Pass();
  PMXBone& b = r.Bone(1);
  b.KeepPhysicsResult();
  EXPECT_EQ(b.hasPreviousPhysics, 1);
  EXPECT_EQ(b.hasOlderPhysics, 0);
  b.globalMatrix.origin = V(3, 3, 3);
  b.KeepPhysicsResult();
  EXPECT_EQ(b.hasOlderPhysics, 1);
  EXPECT_TRUE(Near3(Matrix4ToPose(b.olderPhysicsMatrix).origin, V(0, 1, 0)));
  EXPECT_TRUE(Near3(Matrix4ToPose(b.previousPhysicsMatrix).origin, V(3, 3, 3)));
  // A bone without a parent keeps nothing.
  r.Bone(0).KeepPhysicsResult();
  EXPECT_EQ(r.Bone(0).hasPreviousPhysics, 0);
}

TEST(PoseFk, WarmUpBlendsFromRestToTheMotionPose) {
  Rig r;
  PMXBone& b = r.Add(u"bone", V(0, 0, 0));
  b.motionRotation = AxisAngle(0, 1, 0, 80);
  b.motionTranslation = V(2, 4, 6);
  b.BeginWarmUpBlend();
  EXPECT_TRUE(SameRotation(b.motionRotation, IdentityQuaternion()));
  EXPECT_TRUE(Near3(b.motionTranslation, V(0, 0, 0)));
  b.ApplyWarmUpBlend(0.0f);
  EXPECT_TRUE(SameRotation(b.motionRotation, IdentityQuaternion()));
  b.ApplyWarmUpBlend(0.5f);
  EXPECT_TRUE(SameRotation(b.motionRotation, AxisAngle(0, 1, 0, 40)));
  EXPECT_TRUE(Near3(b.motionTranslation, V(1, 2, 3)));
  b.ApplyWarmUpBlend(1.0f);
  EXPECT_TRUE(SameRotation(b.motionRotation, AxisAngle(0, 1, 0, 80)));
  EXPECT_TRUE(Near3(b.motionTranslation, V(2, 4, 6)));
}

TEST(PoseFk, AfterPhysicsMarksFollowTheParentChain) {
  Rig r;
  r.Add(u"base", V(0, 0, 0));
  r.Add(u"ap1", V(0, 1, 0), 0, kBoneRotatable | kBoneAfterPhysics);
  r.Add(u"ap2", V(0, 2, 0), 1, kBoneRotatable | kBoneAfterPhysics);
  r.Add(u"ap3", V(0, 3, 0), 2, kBoneRotatable | kBoneAfterPhysics);
  r.Add(u"plain", V(0, 4, 0), 3);
  r.Pass();
  // Marking the last first still marks its parents before itself.
  for (int i = 4; i >= 0; --i) r.Bone(i).MarkAfterPhysics();
  EXPECT_EQ(r.Bone(0).afterPhysicsVisited, 0);
  EXPECT_EQ(r.Bone(4).afterPhysicsVisited, 0);
  EXPECT_EQ(r.Bone(1).afterPhysicsDependent, 1);  // parent lacks the flag
  EXPECT_EQ(r.Bone(2).afterPhysicsDependent, 1);  // inherits the parent's mark
  EXPECT_EQ(r.Bone(3).afterPhysicsDependent, 1);

  for (int i = 1; i <= 3; ++i) r.Bone(i).afterPhysicsDependent = r.Bone(i).afterPhysicsVisited = 0;
  r.Bone(0).flags |= kBoneAfterPhysics;  // now no parent qualifies on its own
  r.Bone(0).updated = 0;
  r.Bone(3).MarkAfterPhysics();
  EXPECT_EQ(r.Bone(3).afterPhysicsDependent, 0);
  r.Bone(2).physicsDriven = 1;
  r.Bone(3).afterPhysicsVisited = 0;
  r.Bone(3).MarkAfterPhysics();
  EXPECT_EQ(r.Bone(3).afterPhysicsDependent, 1);
}

TEST(PoseFk, DependencyCyclesAndLongChainsTerminate) {
  Rig r;
  const int n = 2000;
  for (int i = 0; i < n; ++i) r.Add(u"b", V(0, 0, 0));
  // Each bone inherits from the next, and the last from the first.
  for (int i = 0; i < n; ++i) r.Inherit(i, (i + 1) % n, 1.0f, kBoneInheritRotation);
  r.Bone(0).motionRotation = AxisAngle(0, 1, 0, 10);
  r.Pass();
  for (int i = 0; i < n; i += 997) {
    const Vec4& q = r.Bone(i).localRotation;
    EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  }
}

}  // namespace
}  // namespace VELDRUN
