// The IK solvers on small chains, and their building blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/pose/IKSolver.h"
#include "mmd/model/PMXModel.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN {
namespace {

using namespace rig;

// Distance between the xyz parts of two points, used to judge whether the chain's end came within
// reach of the goal.
float Distance(const Vec4& a, const Vec4& b) { return Vec3Length(Vec3Sub(a, b)); }

// upper (0,2,0) -> lower (0,1,0) -> end (0,0,0); the IK bone at the goal.
struct TwoLink {
  Rig r;
  PMXIK* ik = nullptr;
  // Bones go in as upper 0, lower 1 (child of 0), end 2 (child of 1) and the IK bone 3 at the
  // goal. The names can be replaced because the leg tests depend on the bones' names.
  TwoLink(Vec4 goal, int iterations, float constraint, int32_t fileType = kFileTypePMX,
          const char16_t* upper = u"upper", const char16_t* lower = u"lower", const char16_t* end = u"end")
      : r(fileType) {
    r.Add(upper, V(0, 2, 0));
    r.Add(lower, V(0, 1, 0), 0);
    r.Add(end, V(0, 0, 0), 1);
    r.Add(u"ik", goal);
    // The IK bone is 3 and its target is the end bone 2. The links run from the target outward, so
    // ikLinkList[0] is the lower bone.
    ik = &r.AddIK(3, 2, {1, 0}, iterations, constraint);
    r.Pass();
  }
  PMXBone& Upper() { return r.Bone(0); }
  PMXBone& Lower() { return r.Bone(1); }
  PMXBone& End() { return r.Bone(2); }
  Vec4 Goal() { return r.Bone(3).globalMatrix.origin; }
};

// Each goal lies within 2, the chain's full length, of the upper bone at (0,2,0). For example,
// (0.6,0.5,0.3) is about 1.64 away, so both solvers must bring the end within 1e-3.
TEST(IkSolver, TwoLinkChainReachesReachableGoals) {
  const Vec4 goals[] = {V(0.6f, 0.5f, 0.3f), V(-0.9f, 1.2f, 0.4f), V(0.2f, 0.9f, -1.1f), V(1.5f, 2.4f, 0.0f)};
  for (const Vec4& goal : goals) {
    for (int32_t type : {kFileTypePMX, kFileTypePMD}) {
      TwoLink c(goal, 60, 1.0f, type);
      if (type == kFileTypePMX) {
        PMXIK::SolvePMX(*c.ik);
      } else {
        PMXIK::SolvePMD(*c.ik);
      }
      EXPECT_LT(Distance(c.End().globalMatrix.origin, goal), 1e-3f) << goal.x << "," << goal.y << "," << goal.z;
      EXPECT_EQ(c.Lower().ikRotated, 1);
      // The solver keeps every global in step with the locals.
      Vec4 end = c.End().globalMatrix.origin;
      // Recomputing globals from the solved locals must leave the end where the solver put it,
      // within 1e-5.
      c.r.Pass(false);
      EXPECT_TRUE(Near3(c.End().globalMatrix.origin, end, 1e-5f));
    }
  }
}

// With one iteration and c = 0.01, the goal asks for more than either cap. So the lower link turns
// exactly 4c = 0.04 rad (about 2.29 degrees) and the upper 8c = 0.08 rad.
TEST(IkSolver, EachStepIsCappedByTheConstraintAngle) {
  const float c = 0.01f;
  TwoLink chain(V(1.2f, 1.0f, 0.0f), 1, c);
  PMXIK::SolvePMX(*chain.ik);
  // Link i turns at most 2c (2i + 2) per step.
  EXPECT_NEAR(AngleDegrees(chain.Lower().localRotation), 4 * c / kDeg, 1e-3f);
  EXPECT_NEAR(AngleDegrees(chain.Upper().localRotation), 8 * c / kDeg, 1e-3f);
}

// The goal sits exactly on the end bone, so no link turns and neither is marked IK-rotated.
TEST(IkSolver, GoalAlreadyAtTargetChangesNothing) {
  TwoLink c(V(0, 0, 0), 10, 1.0f);
  PMXIK::SolvePMX(*c.ik);
  EXPECT_EQ(c.Lower().ikRotated, 0);
  EXPECT_EQ(c.Upper().ikRotated, 0);
  EXPECT_TRUE(SameRotation(c.Upper().localRotation, IdentityQuaternion()));
}

// Three incomplete solves run in turn: one with no bone, target or links; one with bone and target
// but no links, through the PMD path; and one with a single link that has no bone. None may move
// the end.
TEST(IkSolver, MissingPartsDoNothing) {
  TwoLink c(V(0.5f, 0.5f, 0), 10, 1.0f);
  PMXIK empty(c.r.model.get());
  PMXIK::SolvePMX(empty);
  empty.bone = c.ik->bone;
  empty.target = c.ik->target;
  PMXIK::SolvePMD(empty);  // no links
  PMXIKLink hollow;        // a link without a bone is skipped
  empty.ikLinkList.PushBack(hollow);
  empty.iteration = 5;
  empty.constraintAngle = 1;
  PMXIK::SolvePMX(empty);
  EXPECT_TRUE(Near3(c.End().globalMatrix.origin, V(0, 0, 0)));
}

// The goal is 5 from the upper bone against a reach of 2, and the knee bends only 0.5 to 180
// degrees about X. The end must still come out finite.
TEST(IkSolver, HugeIterationCountsAndUnreachableGoalsFinish) {
  // Out of reach and behind a one-way knee: the chain keeps moving a little
  // every round, so only the round limit ends it.
  TwoLink c = TwoLink(V(0.3f, 5.0f, 4.0f), 2147483647, 1e-3f, kFileTypePMX, u"upper", u"左ひざ", u"end");
  PMXIKLink& knee = c.ik->ikLinkList[0];
  knee.hasAngularLimit = 1;
  knee.lowerLimit = V(0.5f * kDeg, 0, 0);
  knee.upperLimit = V(180 * kDeg, 0, 0);
  PMXIK::SolvePMX(*c.ik);
  const Vec4& end = c.End().globalMatrix.origin;
  EXPECT_TRUE(std::isfinite(end.x) && std::isfinite(end.y) && std::isfinite(end.z));
}

TEST(IkSolver, KeepTargetRestoresTheTargetRotation) {
  TwoLink c(V(0.6f, 0.5f, 0.3f), 30, 1.0f);
  c.r.model->globalSettings.keepIKTargetBoneFlag = 1;
  // The end bone gets its own 30-degree turn about Y, and its local rotation is recorded after the
  // Pass. With the keep flag set, that rotation must survive the solve, while the end is still
  // marked IK-rotated and brought to the goal.
  c.End().motionRotation = AxisAngle(0, 1, 0, 30);
  c.r.Pass();
  Vec4 before = c.End().localRotation;
  PMXIK::SolvePMX(*c.ik);
  EXPECT_TRUE(SameRotation(c.End().localRotation, before));
  EXPECT_EQ(c.End().ikRotated, 1);
  EXPECT_LT(Distance(c.End().globalMatrix.origin, c.Goal()), 1e-3f);
}

// Left leg: thigh (0,2,0), knee (0,1,0), ankle (0,0,0).
TwoLink LeftLeg(Vec4 goal, int iterations, int32_t type) {
  return TwoLink(goal, iterations, 1.0f, type, u"左足", u"左ひざ", u"左足首");
}

// For a turn purely about X the quaternion is (sin(a/2), 0, 0, cos(a/2)). For 90 degrees, x = w =
// 0.7071, atan2 gives 45 and doubling gives 90.
float KneeAngleDegrees(const PMXBone& knee) {
  Vec4 q = QuaternionNormalize(knee.localRotation);
  return 2.0f * std::atan2(q.x, q.w) / kDeg;
}

// The PMD run sets no limits, and the PMX run limits the knee to 0.5..180 about X. Both must end
// as a pure X turn in that range with the ankle at the goal.
TEST(IkSolver, PmdKneeEndsAsPureXRotationInRange) {
  for (int32_t type : {kFileTypePMD, kFileTypePMX}) {
    TwoLink c = LeftLeg(V(0, 0.3f, -0.5f), 40, type);
    if (type == kFileTypePMX) {
      PMXIKLink& knee = c.ik->ikLinkList[0];
      knee.hasAngularLimit = 1;
      knee.lowerLimit = V(0.5f * kDeg, 0, 0);
      knee.upperLimit = V(180 * kDeg, 0, 0);
      PMXIK::SolvePMX(*c.ik);
    } else {
      PMXIK::SolvePMD(*c.ik);
    }
    Vec4 q = QuaternionNormalize(c.Lower().localRotation);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    float a = KneeAngleDegrees(c.Lower());
    EXPECT_GE(a, 0.5f - 1e-4f);
    EXPECT_LE(a, 180.0f);
    EXPECT_LT(Distance(c.End().globalMatrix.origin, c.Goal()), 1e-3f) << "type " << type;
  }
}

TEST(IkSolver, KneeLockNarrowsTheFirstIteration) {
  // Goal at 99% of the target's distance from the thigh, 5 degrees back.
  const float d = 1.98f, tilt = 5 * kDeg;
  // About (0, 0.028, -0.173): 2 - 1.98 cos 5° and -1.98 sin 5°.
  Vec4 goal = V(0, 2 - d * std::cos(tilt), -d * std::sin(tilt));
  {
    TwoLink c = LeftLeg(goal, 1, kFileTypePMD);
    EXPECT_FLOAT_EQ(IKKneeLockFactor(*c.ik, 0.4f, 0.1f, 8.0f), 1.0f);
    PMXIK::SolvePMD(*c.ik);
    float a = KneeAngleDegrees(c.Lower());
    // These bounds are 0.5..180 narrowed by 1/16 of the width on each side: 179.5 × 0.0625 =
    // 11.22, giving 11.72 and 168.78.
    EXPECT_GE(a, 11.7f);
    EXPECT_LE(a, 168.8f);
  }
  {
    // Without the lock the first step turns the knee less than the lock's floor.
    TwoLink c = LeftLeg(goal, 1, kFileTypePMD);
    // With the lock flag off, the same goal leaves the first step's knee bend below the locked
    // floor of 11.72.
    c.r.model->globalSettings.enableIKInnerLockKneeFlag = 0;
    PMXIK::SolvePMD(*c.ik);
    EXPECT_LT(KneeAngleDegrees(c.Lower()), 11.0f);
    EXPECT_GT(KneeAngleDegrees(c.Lower()), 0.5f);
  }
  {
    // PMX: the knee's own limits are narrowed the same way.
    TwoLink c = LeftLeg(goal, 1, kFileTypePMX);
    PMXIKLink& knee = c.ik->ikLinkList[0];
    knee.hasAngularLimit = 1;
    knee.lowerLimit = V(0.5f * kDeg, 0, 0);
    knee.upperLimit = V(180 * kDeg, 0, 0);
    PMXIK::SolvePMX(*c.ik);
    float k = (180 - 0.5f) * 0.0625f;
    EXPECT_GE(KneeAngleDegrees(c.Lower()), 0.5f + k - 1e-3f);
  }
}

// The goals lie straight below the thigh at a fraction f of the target's distance 2. The factor is
// 1 at 0.99, 1.0 and 1.02, 0.8 at 0.80, and 0 at 0.70 and 1.10.
TEST(IkSolver, KneeLockFactorTable) {
  struct Row {
    float goalFraction;
    float expect;
  } rows[] = {{0.99f, 1.0f}, {0.70f, 0.0f}, {0.80f, 0.8f}, {1.02f, 1.0f}, {1.10f, 0.0f}, {1.0f, 1.0f}};
  for (const Row& row : rows) {
    TwoLink c(V(0, 2 - 2 * row.goalFraction, 0), 1, 1.0f);
    EXPECT_NEAR(IKKneeLockFactor(*c.ik, 0.4f, 0.1f, 8.0f), row.expect, 1e-4f) << row.goalFraction;
  }
  // A target sitting on the root gives 0.
  TwoLink c(V(0, 1, 0), 1, 1.0f);
  // Moving the end onto the thigh makes the target's distance from the root zero, and the factor
  // is then exactly 0.
  c.End().globalMatrix.origin = V(0, 2, 0);
  EXPECT_EQ(IKKneeLockFactor(*c.ik, 0.4f, 0.1f, 8.0f), 0.0f);
}

TEST(IkSolver, SingleAxisPmxLinkTurnsAboutXOnly) {
  // goals[2] lies 1 from the hinge at (0,1,0), at (0, -cos 1, -sin 1) relative to it. It is the
  // end turned 1 radian about X, so it lies on the circle the end can sweep.
  const Vec4 goals[] = {V(0.7f, 0.3f, 0), V(0, 0.2f, 0.8f), V(0, 1 - std::cos(1.0f), -std::sin(1.0f)),
                        V(-0.4f, 0.5f, -0.4f)};
  // A hinge limited to 0.5..180 degrees about X, solved towards the goal.
  auto solveHinge = [](Rig& r, const Vec4& goal) {
    r.Add(u"hinge", V(0, 1, 0));
    r.Add(u"end", V(0, 0, 0), 0);
    r.Add(u"ik", goal);
    PMXIK& ik = r.AddIK(2, 1, {0}, 30, 1.0f);
    ik.ikLinkList[0].hasAngularLimit = 1;
    ik.ikLinkList[0].lowerLimit = V(0.5f * kDeg, 0, 0);
    ik.ikLinkList[0].upperLimit = V(180 * kDeg, 0, 0);
    r.Pass();
    PMXIK::SolvePMX(ik);
  };
  for (const Vec4& goal : goals) {
    Rig r;
    solveHinge(r, goal);
    Vec4 q = QuaternionNormalize(r.Bone(0).localRotation);
    EXPECT_NEAR(q.y, 0, 1e-6f);
    EXPECT_NEAR(q.z, 0, 1e-6f);
    float a = 2 * std::atan2(q.x, q.w) / kDeg;
    EXPECT_GE(a, 0.5f - 1e-3f);
    EXPECT_LE(a, 180.0f + 1e-3f);
  }
  // The reachable goal on the hinge's circle (1 radian back) is reached.
  Rig r;
  solveHinge(r, goals[2]);
  EXPECT_LT(Distance(r.Bone(1).globalMatrix.origin, goals[2]), 1e-3f);
}

TEST(IkSolver, PmxEulerLimitsHoldForAFreeLink) {
  // Y limited to [-20, 20] degrees, X and Z free within +-90.
  Rig r;
  r.Add(u"joint", V(0, 1, 0));
  r.Add(u"end", V(0, 0, 0), 0);
  r.Add(u"ik", V(0.9f, 0.9f, 0.3f));
  PMXIK& ik = r.AddIK(2, 1, {0}, 30, 1.0f);
  ik.ikLinkList[0].hasAngularLimit = 1;
  ik.ikLinkList[0].lowerLimit = V(-90 * kDeg, -20 * kDeg, -90 * kDeg);
  ik.ikLinkList[0].upperLimit = V(90 * kDeg, 20 * kDeg, 90 * kDeg);
  r.Pass();
  PMXIK::SolvePMX(ik);
  Vec4 e = MatrixToEulerZYX(QuaternionToMatrix3(r.Bone(0).localRotation));
  EXPECT_LE(std::fabs(e.y), 20 * kDeg + 1e-5f);
  EXPECT_LE(std::fabs(e.x), 90 * kDeg + 1e-5f);
  EXPECT_LE(std::fabs(e.z), 90 * kDeg + 1e-5f);
}

struct MuscleCase {
  const char16_t* name;
  int hip, foot;
  bool found;
  float lo[3], hi[3];  // degrees
};

// The lookup depends on name and flags: thighs need the hip flag, ankles need the foot flag, and
// the knee is never found. The left and right rows mirror Y and Z.
TEST(IkSolver, MuscleLimitsTable) {
  const MuscleCase rows[] = {
      {u"左足", 1, 1, true, {-176, -45, -30}, {86, 90, 90}},
      {u"右足", 1, 1, true, {-176, -90, -90}, {86, 45, 30}},
      {u"左足首", 1, 1, true, {-70, -25, -12.5f}, {90, 25, 0}},
      {u"右足首", 1, 1, true, {-70, -25, 0}, {90, 25, 12.5f}},
      {u"左足", 0, 1, false, {}, {}},
      {u"左足首", 1, 0, false, {}, {}},
      {u"左ひざ", 1, 1, false, {}, {}},
  };
  for (const MuscleCase& c : rows) {
    Rig r;
    r.model->globalSettings.enableIKMuscleHipFlag = c.hip;
    r.model->globalSettings.enableIKMuscleFootFlag = c.foot;
    PMXBone& b = r.Add(c.name, V(0, 0, 0));
    Vec4 lo, hi;
    ASSERT_EQ(GetMuscleLimits(b, lo, hi), c.found);
    // When nothing is found, lo.x comes back as -2π and hi.z as 2π.
    if (!c.found) {
      EXPECT_FLOAT_EQ(lo.x, -6.2831855f);
      EXPECT_FLOAT_EQ(hi.z, 6.2831855f);
      continue;
    }
    const float* got[2] = {&lo.x, &hi.x};
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[0][k], c.lo[k] * kDeg, 1e-6f);
      EXPECT_NEAR(got[1][k], c.hi[k] * kDeg, 1e-6f);
    }
  }
}

TEST(IkSolver, MuscleLimitsClampAThighDuringSolving) {
  Rig r;
  PMXBone& thigh = r.Add(u"左足", V(0, 0, 0));
  thigh.localRotation = AxisAngle(1, 0, 0, 120);
  // A 120-degree X turn on the thigh is clamped to its upper X limit of 86 degrees, and the clamp
  // marks the bone IK-rotated.
  ApplyMuscleLimits(thigh);
  EXPECT_TRUE(SameRotation(thigh.localRotation, AxisAngle(1, 0, 0, 86)));
  EXPECT_EQ(thigh.ikRotated, 1);

  // A goal far out to the side: the left thigh may not turn more than 90
  // degrees about Z nor -176/86 about X, whatever the goal asks.
  TwoLink c(V(3, 2.5f, 0.5f), 40, 1.0f, kFileTypePMX, u"左足", u"lower", u"end");
  // The far side goal asks for a wide turn, yet the thigh's ZYX Euler angles must keep to the 左足
  // row within 1e-5.
  PMXIK::SolvePMX(*c.ik);
  Vec4 e = MatrixToEulerZYX(QuaternionToMatrix3(c.Upper().localRotation));
  EXPECT_LE(e.x, 86 * kDeg + 1e-5f);
  EXPECT_GE(e.y, -45 * kDeg - 1e-5f);
  EXPECT_LE(e.y, 90 * kDeg + 1e-5f);
  EXPECT_GE(e.z, -30 * kDeg - 1e-5f);
  EXPECT_LE(e.z, 90 * kDeg + 1e-5f);
}

TEST(IkSolver, ClampWithReflectionTable) {
  const float lo = 0.5f * kDeg, hi = 180 * kDeg;
  // Below lo with reflection, the value mirrors across lo: 2 × 0.5 - 0.3 = 0.7 degrees. Without
  // reflection, it clamps to lo.
  EXPECT_NEAR(ClampWithReflection(0.3f * kDeg, lo, hi, true), 0.7f * kDeg, 1e-7f);
  EXPECT_FLOAT_EQ(ClampWithReflection(0.3f * kDeg, lo, hi, false), lo);
  EXPECT_FLOAT_EQ(ClampWithReflection(1.0f, 0.0f, 2.0f, true), 1.0f);
  // 2.5 mirrors across 2 to 1.5. 5 mirrors to -1, still outside, so it clamps to the bound it
  // crossed, 2. -5 likewise ends at 0.
  EXPECT_FLOAT_EQ(ClampWithReflection(2.5f, 0.0f, 2.0f, true), 1.5f);
  EXPECT_FLOAT_EQ(ClampWithReflection(5.0f, 0.0f, 2.0f, true), 2.0f);  // mirror out of range
  EXPECT_FLOAT_EQ(ClampWithReflection(-5.0f, 0.0f, 2.0f, true), 0.0f);
}

// Each axis moves in by 0.1 of its width: x 0..1 becomes 0.1..0.9 and y -1..1 becomes -0.8..0.8.
// z, whose lower bound exceeds its upper, stays as it was.
TEST(IkSolver, NarrowLimitRangeMovesInwardOnly) {
  Vec4 lo = V(0, -1, 1), hi = V(1, 1, 0);  // z range inverted
  NarrowLimitRange(lo, hi, 0.1f);
  EXPECT_TRUE(Near3(lo, V(0.1f, -0.8f, 1), 1e-6f));
  EXPECT_TRUE(Near3(hi, V(0.9f, 0.8f, 0), 1e-6f));
}

// The last two cases set the middle angle to ±π/2, where the angles are not unique, so rebuilt
// matrices are compared instead of angles.
TEST(IkSolver, MatrixToEulerZyxRoundTrips) {
  const float cases[][3] = {{0.1f, 0.2f, 0.3f}, {-1.0f, 0.5f, 2.5f}, {3.0f, -1.2f, -2.0f},
                            {0.4f, 1.5707964f, 0.3f}, {0.4f, -1.5707964f, -0.3f}};
  for (const auto& c : cases) {
    Matrix3 m;
    EulerToMatrix3(m, c[0], c[1], c[2]);
    Vec4 e = MatrixToEulerZYX(m);
    ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z));
    Matrix3 back;
    EulerToMatrix3(back, e.x, e.y, e.z);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back.at(i, j), m.at(i, j), 2e-5f) << c[0] << " " << c[1];
  }
}

}  // namespace
}  // namespace VELDRUN
