// The PMX solver's limited links: a link whose limits allow only Y or only Z
// turns about that axis alone and stops at its limits, and a link limited on
// several axes keeps one Euler angle within 176 degrees (X when its X limits
// lie within a half turn, else Y when its Y limits do, else Z).
#include <gtest/gtest.h>

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "mmd/pose/IKSolver.h"
#include "tests/fixtures/Rows.h"
#include "tests/mmd/pose/pose_rig.h"

namespace VELDRUN::ik_axis_rows_test {

using namespace rig;
using Testing::ForEachRow;

enum Axis { kX, kY, kZ };

// Where a unit arm turned by `degrees` about `axis` ends (the arm lies along
// X for turns about Y and Z, along Z for turns about X).
Vec4 ArmEnd(Axis axis, float degrees) {
  const float a = degrees * kDeg;
  if (axis == kX) return V(0, -std::sin(a), std::cos(a));
  if (axis == kY) return V(std::cos(a), 0, -std::sin(a));
  return V(std::cos(a), std::sin(a), 0);
}

// A joint at the origin with a unit arm; the IK bone at `goal`; one limited
// link, solved with steps large enough to turn half a turn at once.
struct Joint {
  Rig r;
  PMXIK* ik = nullptr;
  Joint(Axis arm, const Vec4& goal, const Vec4& lower, const Vec4& upper, int iterations = 20) {
    r.Add(u"joint", V(0, 0, 0));
    r.Add(u"arm", arm == kX ? V(0, 0, 1) : V(1, 0, 0), 0);
    r.Add(u"ik", goal);
    ik = &r.AddIK(2, 1, {0}, iterations, 1.0f);
    ik->ikLinkList[0].hasAngularLimit = 1;
    ik->ikLinkList[0].lowerLimit = lower;
    ik->ikLinkList[0].upperLimit = upper;
    r.Pass();
    PMXIK::SolvePMX(*ik);
  }
  Vec4 Rotation() { return QuaternionNormalize(r.Bone(0).localRotation); }
  // The joint's turn about `axis` in degrees, when it turns about it alone.
  float Degrees(Axis axis) { return TurnDegrees(r.Bone(0).localRotation, axis); }
};

struct SingleAxisRow {
  const char* name;
  Axis axis;
  float lower, upper;  // the limits of that axis, degrees
  float goal;          // the goal's turn about it, degrees
  float expect;        // where the joint ends, degrees
};

TEST(IkAxisLimits, LinkLimitedToOneAxisTurnsAboutItAlone) {
  const SingleAxisRow rows[] = {
      {"Y only, a goal within the limits", kY, -60, 60, 40, 40},
      {"Y only, the other way", kY, -60, 60, -45, -45},
      {"Y only, beyond the upper limit", kY, -60, 60, 100, 60},
      {"Y only, beyond a quarter turn", kY, -170, 170, 135, 135},
      {"Z only, a goal within the limits", kZ, -30, 90, 70, 70},
      {"Z only, beyond the lower limit", kZ, -30, 90, -80, -30},
  };
  ForEachRow(rows, [](const SingleAxisRow& row) {
    Vec4 lo, hi;
    (row.axis == kY ? lo.y : lo.z) = row.lower * kDeg;
    (row.axis == kY ? hi.y : hi.z) = row.upper * kDeg;
    Joint j(row.axis, ArmEnd(row.axis, row.goal), lo, hi);
    const Vec4 q = j.Rotation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(row.axis == kY ? q.z : q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(j.Degrees(row.axis), row.expect, 1e-2f);
    if (row.goal == row.expect) {
      EXPECT_TRUE(Near3(j.r.Bone(1).globalMatrix.origin, ArmEnd(row.axis, row.goal)));
    }
  });
  // A goal off the turning plane, and limits on the other axes so small
  // that they count as none: the first step turns about the one axis by the
  // whole angle between the arm and the goal.
  const Vec4 goal = V(0.6f, 0.5f, -0.6f);
  const float whole = std::acos(0.6f / Vec3Length(goal)) / kDeg;
  for (Axis axis : {kY, kZ}) {
    SCOPED_TRACE(axis == kY ? "Y only, goal off the plane" : "Z only, goal off the plane");
    Vec4 lo = V(-1e-8f, -1e-8f, -1e-8f), hi = V(1e-8f, 1e-8f, 1e-8f);
    (axis == kY ? lo.y : lo.z) = -170 * kDeg;
    (axis == kY ? hi.y : hi.z) = 170 * kDeg;
    Joint j(axis, goal, lo, hi, 1);
    const Vec4 q = j.Rotation();
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
    EXPECT_NEAR(axis == kY ? q.z : q.y, 0.0f, 1e-6f);
    EXPECT_NEAR(j.Degrees(axis), whole, 1e-2f);
  }
}

struct CapRow {
  const char* name;
  Axis turn;            // the goal lies 179 degrees about this axis
  float limitX, limitY;  // symmetric limits of X and Y, radians (Z's: 4)
  float expect;          // where the joint ends, degrees
};

TEST(IkAxisLimits, OneEulerAngleOfALimitedLinkStaysWithin176Degrees) {
  // 3.1 rad is within a half turn but above 176 degrees; 4 rad is beyond.
  const float within = 3.1f, beyond = 4.0f;
  const CapRow rows[] = {
      {"X limits within a half turn: X is held to 176", kX, within, beyond, 176},
      {"X limits within a half turn: Z is free", kZ, within, beyond, 179},
      {"Y limits within a half turn: Z is free", kZ, beyond, within, 179},
      {"neither: Z is held to 176", kZ, beyond, beyond, 176},
  };
  ForEachRow(rows, [&](const CapRow& row) {
    Joint j(row.turn, ArmEnd(row.turn, 179), V(-row.limitX, -row.limitY, -beyond), V(row.limitX, row.limitY, beyond));
    EXPECT_NEAR(j.Degrees(row.turn), row.expect, 1e-2f);
    const Vec4 q = j.Rotation();
    EXPECT_NEAR(row.turn == kX ? q.z : q.x, 0.0f, 1e-4f);
    EXPECT_NEAR(q.y, 0.0f, 1e-4f);
  });
}

}  // namespace VELDRUN::ik_axis_rows_test
