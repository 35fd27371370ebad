// Step synchronisation between bodies and bones: hand-over before the step,
// read-back after it, and the drift, velocity and turn limits.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/physics/RigidBodySync.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Degrees-to-radians factor (pi / 180); the cases write angles in degrees and multiply by it
// before building rotations.
constexpr float kRadPerDeg = 0.017453292f;

// Bone 0 at (0, 10, 0) with a body following it; bone 1 two below it with a
// simulated box; body 2 simulated with bone index -1 (no bone of its own).
PmxModel SyncModel() {
  PmxModel m = RigModel("sync");
  // The hanging bone sits at (0, 8, 0) under the anchor at (0, 10, 0). Its rest offset in the
  // anchor's frame is therefore (0, -2, 0), the offset the distance-limit cases drift from and
  // snap back to.
  m.bones = {RigBone("anchor", 0, 10, 0, -1), RigBone("hanging", 0, 8, 0, 0)};
  const float a[3] = {0, 10, 0}, b[3] = {0, 7.5f, 0}, c[3] = {3, 3, 0};
  m.bodies = {RigBody("anchor", 0, 0, 0.5f, 0, 0, a, 0), RigBody("hanging", 1, 1, 0.3f, 0.5f, 0.3f, b, 1),
              RigBody("loose", -1, 0, 0.3f, 0, 0, c, 1)};
  m.bodies[1].rotation[2] = 0.4f;
  return m;
}

// Column c of a rotation is where axis c ends up. The angular tests read the X axis's turn from
// column 0 with atan2 and check that column 2 stays on Z.
Vec4 Column(const Matrix3& m, int c) { return MakeVec4(m.at(0, c), m.at(1, c), m.at(2, c)); }

// A pure turn about Z (Euler angles 0, 0, radians) placed at origin, which defaults to the zero
// vector.
PoseTransform RotationZ(float radians, const Vec4& origin = Vec4()) {
  PoseTransform t;
  EulerToMatrix3(t.rotation, 0, 0, radians);
  t.origin = origin;
  return t;
}

// Checks only x, y and z, each within tolerance, and ignores w. A tolerance of 0 demands exact
// equality, used where a value must pass through untouched.
void ExpectOrigin(const Vec4& v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(PhysicsSync, RotateTowardsStopsAtTheAllowedAngle) {
  const Vec4 p = MakeVec4(1, 0, 0);
  const Vec4 c = MakeVec4(std::cos(30 * kRadPerDeg), std::sin(30 * kRadPerDeg), 0);
  // p and c are 30 degrees apart and the allowed cosine is cos 10 degrees, so the result is p
  // turned 10 degrees towards c in their common plane, still of unit length.
  Vec4 r = RotateTowards(p, c, Vec3Dot(p, c), std::cos(10 * kRadPerDeg));
  ExpectOrigin(r, std::cos(10 * kRadPerDeg), std::sin(10 * kRadPerDeg), 0, 1e-5f);
  EXPECT_NEAR(Vec3Length(r), 1.0f, 1e-5f);
  // Out of the plane of p and c: still on c's side.
  const Vec4 c3 = Vec3Normalize(MakeVec4(0.5f, 0.5f, 0.7071f));
  Vec4 r3 = RotateTowards(p, c3, Vec3Dot(p, c3), 0.99f);
  // With c3 off the XY plane, the result still sits at exactly the allowed cosine 0.99 from p.
  EXPECT_NEAR(Vec3Dot(p, r3), 0.99f, 1e-5f);
  // The projection of p x r3 onto the unit direction of p x c3 equals the full length of p x r3
  // only when both cross products point the same way. So r3 leaned towards c3, not elsewhere
  // around p.
  EXPECT_NEAR(Vec3Dot(Vec3Cross(p, r3), Vec3Cross(p, c3)) / Vec3Length(Vec3Cross(p, c3)),
              Vec3Length(Vec3Cross(p, r3)), 1e-5f);
  // Nearly perpendicular or more: the previous axis.
  const Vec4 far = MakeVec4(0.005f, 1, 0);
  // The dot is passed in rather than computed, so 0.005 stands for an almost perpendicular target.
  // With an allowed cosine of 0.9 the result is p itself, checked with zero tolerance.
  ExpectOrigin(RotateTowards(p, far, 0.005f, 0.9f), 1, 0, 0, 0);
}

TEST(PhysicsSync, AngularVelocityLimitTurnsAtMostTheAllowedStep) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(SyncModel()));
  PMXRigidBody& body = *rig.model->rigidBodies[1];
  PMXBone& bone = *body.bone;
  const float dt = 1.0f / 60.0f;  // 600 degrees per second: 10 degrees per step
  // Worked cases at 10 degrees a step: 30 and -30 stop at plus or minus 10. With an older result
  // the last turn is 20 - 10 = 10; the acceleration switch allows twice that, giving 20 + 20 = 40,
  // or 20 + 10 = 30 with it off. A last turn of 2 allows only 4, under the plain 10, so 30 again.
  // 95 degrees is past a quarter turn and snaps back to the previous 0.
  struct Case {
    const char* name;
    float previous, older, current;  // rotations about Z in degrees
    int accelerationLimit;
    bool hasOlder;
    bool limited;
    float expect;
  } cases[] = {
      {"within", 0, 0, 8, 1, false, false, 8},
      {"limitedTo10", 0, 0, 30, 0, false, true, 10},
      {"negative", 0, 0, -30, 0, false, true, -10},
      {"accelerationAllowsTwiceTheLastTurn", 20, 10, 50, 1, true, true, 40},
      {"accelerationOff", 20, 10, 50, 0, true, true, 30},
      {"slowLastTurnKeepsTheLimit", 20, 18, 50, 1, true, true, 30},
      {"snapsBackFromAQuarterTurn", 0, 0, 95, 0, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One body and bone serve every case, so each field the limiter reads is set again here.
    body.useForceAngularAccelerationLimit = c.accelerationLimit;
    bone.hasPreviousPhysics = 1;
    bone.previousPhysicsMatrix = PoseToMatrix4(RotationZ(c.previous * kRadPerDeg));
    bone.hasOlderPhysics = c.hasOlder ? 1 : 0;
    bone.olderPhysicsMatrix = PoseToMatrix4(RotationZ(c.older * kRadPerDeg));
    // t stands for the bone's new pose with origin (1, 2, 3); x is the body's pose derived from it
    // through the body's local transform.
    PoseTransform t = RotationZ(c.current * kRadPerDeg, MakeVec4(1, 2, 3));
    PoseTransform x = PoseMultiply(t, body.localTransform);
    // Kept so the check below can demand the body's origin be left exactly as it was.
    const Vec4 xOrigin = x.origin;
    // Returns whether it limited; when it does, both t's rotation and x are rewritten.
    EXPECT_EQ(body.LimitAngularVelocity(x, t, dt), c.limited);
    const Vec4 axisX = Column(t.rotation, 0);
    EXPECT_NEAR(std::atan2(axisX.y, axisX.x) / kRadPerDeg, c.expect, 0.05f);
    // Every case turns only about Z, so the limited rotation must keep Z as its third axis, and
    // the origin must not change at all.
    ExpectOrigin(Column(t.rotation, 2), 0, 0, 1, 1e-5f);
    ExpectOrigin(t.origin, 1, 2, 3, 0);
    if (c.limited) {
      // The body turns with the bone, in place.
      PoseTransform expectBody = PoseMultiply(t, body.localTransform);
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(x.rotation.at(r, k), expectBody.rotation.at(r, k), 1e-5f);
      ExpectOrigin(x.origin, xOrigin.x, xOrigin.y, xOrigin.z, 0);
    }
  }
  // No limit without a previous result, a step, the switch or a parent.
  PoseTransform t = RotationZ(60 * kRadPerDeg), x = t;
  bone.hasPreviousPhysics = 0;
  EXPECT_FALSE(body.LimitAngularVelocity(x, t, dt));
  bone.hasPreviousPhysics = 1;
  EXPECT_FALSE(body.LimitAngularVelocity(x, t, 0.0f));
  body.useForceAngularVelocityLimit = 0;
  EXPECT_FALSE(body.LimitAngularVelocity(x, t, dt));
  body.useForceAngularVelocityLimit = 1;
  SharedHandle<PMXBone> parent = bone.parentBone;
  // Without a parent both limiters return false. The parent is saved first and put back afterwards
  // so the rig's bone keeps it.
  bone.parentBone.reset();
  EXPECT_FALSE(body.LimitAngularVelocity(x, t, dt));
  EXPECT_FALSE(body.LimitBoneDistance(x, t, 0.01f, 0.01f));
  bone.parentBone = parent;
}

TEST(PhysicsSync, BoneDistanceLimitPullsBackTowardsTheRestOffset) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(SyncModel()));
  PMXRigidBody& body = *rig.model->rigidBodies[1];
  PMXBone& parent = *body.bone->parentBone;
  // Default scales 8 x 0.01: 0.01 output units are 0.125 model units.
  struct Case {
    const char* name;
    float parentTurn;
    Vec4 drift;  // in the parent's frame, from the rest offset (0, -2, 0)
    bool pulled;
  } cases[] = {
      {"short", 0, MakeVec4(0, 0.1f, 0), false},
      {"long", 0, MakeVec4(0, -1, 0), true},
      {"sideways", 0, MakeVec4(0.6f, 0, 0.8f), true},
      {"turnedParent", 1.5707964f, MakeVec4(1, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten per case. The last case turns the parent a quarter turn about Z, so a drift of (1,
    // 0, 0) in its frame points along world Y.
    parent.globalMatrix = RotationZ(c.parentTurn, MakeVec4(0, 10, 0));
    const Vec4 local = Vec3Add(MakeVec4(0, -2, 0), c.drift);
    PoseTransform t = parent.globalMatrix;
    t.origin = PoseTransformPoint(parent.globalMatrix, local);
    PoseTransform x = t;
    // The body is offset from the bone by (0.5, 0.5, 0.5) so the check after a pull can show the
    // body moved by as much as the bone.
    x.origin = Vec3Add(t.origin, MakeVec4(0.5f, 0.5f, 0.5f));
    const PoseTransform before = t;
    // The third argument, 0.01, is the distance limit (0.125 model units) and the fourth is the
    // loss rate. "short" drifts 0.1, under 0.125, and is untouched. The others drift 1 and are
    // pulled to (1 - 0.01) x 0.125 = 0.12375 from the rest offset.
    EXPECT_EQ(body.LimitBoneDistance(x, t, 0.01f, 0.01f), c.pulled);
    if (!c.pulled) {
      ExpectOrigin(t.origin, before.origin.x, before.origin.y, before.origin.z, 0);
      continue;
    }
    // 0.99 x 0.125 from the rest offset, in the drift's direction.
    const Vec4 expectLocal = Vec3Add(MakeVec4(0, -2, 0), Vec3Scale(Vec3Normalize(c.drift), 0.99f * 0.125f));
    const Vec4 expect = PoseTransformPoint(parent.globalMatrix, expectLocal);
    ExpectOrigin(t.origin, expect.x, expect.y, expect.z);
    ExpectOrigin(Vec3Sub(x.origin, t.origin), 0.5f, 0.5f, 0.5f);  // the body moved along
  }
  // A loss rate of 1 snaps back onto the rest offset.
  parent.globalMatrix = RotationZ(0, MakeVec4(0, 10, 0));
  PoseTransform t = parent.globalMatrix, x = t;
  // Three below the anchor, one more than the rest offset of two. x keeps its origin at (0, 10, 0)
  // since it was copied before this line.
  t.origin = MakeVec4(0, 5, 0);
  // With a loss rate of 1 the kept distance is (1 - 1) x 0.125 = 0, so the bone lands on its rest
  // position (0, 10 - 2, 0).
  EXPECT_TRUE(body.LimitBoneDistance(x, t, 0.01f, 1.0f));
  ExpectOrigin(t.origin, 0, 8, 0);
}

TEST(PhysicsSync, VelocitiesAreClampedPerComponent) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(SyncModel()));
  PMXModel& m = *rig.model;
  m.globalSettings.vertexScale = 10.0;  // scale product 0.1: limit 10 becomes 100
  m.globalSettings.importScale = 0.01;
  PMXRigidBody& body = *m.rigidBodies[1];
  // Each linear component is clamped alone to plus or minus 100: 200 becomes 100 and -300 becomes
  // -100, while -50 is left. Clamping the vector's length would have changed y too.
  BulletBody(body)->setLinearVelocity(btVector3(200, -50, -300));
  BulletBody(body)->setAngularVelocity(btVector3(3, -1, -4));
  body.ClampVelocities();
  btVector3 v = BulletBody(body)->getLinearVelocity();
  EXPECT_FLOAT_EQ(v.x(), 100.0f);
  EXPECT_FLOAT_EQ(v.y(), -50.0f);
  EXPECT_FLOAT_EQ(v.z(), -100.0f);
  btVector3 w = BulletBody(body)->getAngularVelocity();
  EXPECT_FLOAT_EQ(w.x(), 3.0f);  // -1: no angular limit
  // The angular limit is in degrees and unscaled: 90 becomes pi / 2 radians, so 3 and -4 clamp to
  // plus and minus 1.5707963 while -1 passes. A negative linear limit switches the linear clamp
  // off, letting 1000 through.
  body.angularVelocityLimit = 90.0f;
  body.linearVelocityLimit = -1.0f;
  BulletBody(body)->setLinearVelocity(btVector3(1000, 0, 0));
  body.ClampVelocities();
  EXPECT_FLOAT_EQ(BulletBody(body)->getLinearVelocity().x(), 1000.0f);
  w = BulletBody(body)->getAngularVelocity();
  EXPECT_NEAR(w.x(), 1.5707963f, 1e-6f);
  EXPECT_FLOAT_EQ(w.y(), -1.0f);
  EXPECT_NEAR(w.z(), -1.5707963f, 1e-6f);
}

TEST(PhysicsSync, SwitchedOffBodyFollowsItsBone) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(SyncModel()));
  PMXRigidBody& body = *rig.model->rigidBodies[1];
  PMXBone& bone = *body.bone;
  // Switched off, SyncToBone drops the body's velocities and places it at the bone's global matrix
  // times the body's local transform.
  body.physicsOff = 1;
  BulletBody(body)->setLinearVelocity(btVector3(1, 2, 3));
  BulletBody(body)->setAngularVelocity(btVector3(1, 2, 3));
  bone.globalMatrix = RotationZ(0.5f, MakeVec4(1, 7, 0));
  body.SyncToBone();
  EXPECT_EQ(BulletBody(body)->getLinearVelocity().length(), 0.0f);
  EXPECT_EQ(BulletBody(body)->getAngularVelocity().length(), 0.0f);
  PoseTransform expect = PoseMultiply(bone.globalMatrix, body.localTransform);
  PoseTransform got = FromBtTransform(BulletBody(body)->getWorldTransform());
  ExpectOrigin(got.origin, expect.origin.x, expect.origin.y, expect.origin.z, 1e-5f);

  // After the step the bone follows its parent and motion, not the body.
  body.CaptureBodyTransform();
  // The bone's set pose, turned 0.5 at (1, 7, 0), is discarded: it ends unturned at (0, 8, 0), two
  // below the anchor.
  body.PullAfterStep(1.0f / 60.0f);
  ExpectOrigin(bone.globalMatrix.origin, 0, 8, 0, 1e-5f);
  EXPECT_FLOAT_EQ(bone.globalMatrix.rotation.row[0].x, 1.0f);

  // A body following its bone, a frozen body: left to the motion state.
  PMXRigidBody& anchor = *rig.model->rigidBodies[0];
  // The anchor's body follows its bone. Switched off, with its bone moved, it keeps its world
  // transform exactly, so SyncToBone does not place such a body itself.
  anchor.physicsOff = 1;
  const btVector3 before = BulletBody(anchor)->getWorldTransform().getOrigin();
  rig.model->bones[0]->globalMatrix.origin = MakeVec4(5, 5, 5);
  anchor.SyncToBone();
  EXPECT_EQ(BulletBody(anchor)->getWorldTransform().getOrigin(), before);
}

TEST(PhysicsSync, BodyHandsItsTransformToTheBone) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(SyncModel()));
  PMXRigidBody& body = *rig.model->rigidBodies[1];
  PMXBone& bone = *body.bone;
  // Puts every bone at its rest pose so the drifts below are measured from known places.
  rig.UpdateBonesAtRest();
  // A small move: the bone takes the body's pose minus the local offset.
  PoseTransform placed = PoseMultiply(RotationZ(0.2f, MakeVec4(0, 8.05f, 0)), body.localTransform);
  BulletBody(body)->setCenterOfMassTransform(ToBtTransform(placed));
  body.AlignBeforeStep();
  EXPECT_EQ(bone.physicsDriven, 1);
  ExpectOrigin(bone.globalMatrix.origin, 0, 8.05f, 0);
  // For a turn about Z the second row's first entry is the angle's sine, so this checks the 0.2
  // turn reached the bone.
  EXPECT_NEAR(bone.globalMatrix.rotation.row[1].x, std::sin(0.2f), 1e-5f);
  // A long drift: pulled back, body included.
  placed = PoseMultiply(RotationZ(0, MakeVec4(0, 6, 0)), body.localTransform);
  BulletBody(body)->setCenterOfMassTransform(ToBtTransform(placed));
  body.AlignBeforeStep();
  ExpectOrigin(bone.globalMatrix.origin, 0, 8 - 0.99f * 0.125f, 0);
  PoseTransform bodyNow = PoseMultiply(FromBtTransform(BulletBody(body)->getWorldTransform()), body.inverseLocalTransform);
  ExpectOrigin(bodyNow.origin, 0, 8 - 0.99f * 0.125f, 0);

  // Write-back and bone refresh after the collider.
  body.bodyTransformSnapshot = PoseMultiply(RotationZ(0, MakeVec4(0, 8.02f, 0)), body.localTransform);
  body.writeBackBody = 1;
  body.refreshBone = 1;
  body.FinishStep();
  EXPECT_EQ(body.writeBackBody, 0);
  EXPECT_EQ(body.refreshBone, 0);
  ExpectOrigin(bone.globalMatrix.origin, 0, 8.02f, 0);
  ExpectOrigin(FromBtTransform(BulletBody(body)->getWorldTransform()).origin, body.bodyTransformSnapshot.origin.x,
               body.bodyTransformSnapshot.origin.y, body.bodyTransformSnapshot.origin.z, 0);

  // A body without a bone of its own never moves the bone it was given.
  PMXRigidBody& loose = *rig.model->rigidBodies[2];
  PMXBone& first = *rig.model->bones[0];
  const Vec4 firstOrigin = first.globalMatrix.origin;
  loose.AlignBeforeStep();
  loose.CaptureBodyTransform();
  loose.PullAfterStep(1.0f / 60.0f);
  loose.refreshBone = 1;
  loose.FinishStep();
  ExpectOrigin(first.globalMatrix.origin, firstOrigin.x, firstOrigin.y, firstOrigin.z, 0);
}

TEST(PhysicsSync, KinematicBodyFollowsTheBoneThroughItsMotionState) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(SyncModel()));
  PMXRigidBody& anchor = *rig.model->rigidBodies[0];
  PMXBone& bone = *rig.model->bones[0];
  bone.globalMatrix = RotationZ(0.3f, MakeVec4(2, 11, -1));
  // Exactly one fixed step. Bullet reads a kinematic body's pose from its motion state while
  // stepping, so the body lands at the bone's global matrix times its local transform with no sync
  // call.
  rig.Dynamics()->stepSimulation(rig.world->fixedTimeStep, 1, rig.world->fixedTimeStep);
  PoseTransform expect = PoseMultiply(bone.globalMatrix, anchor.localTransform);
  PoseTransform got = FromBtTransform(BulletBody(anchor)->getWorldTransform());
  ExpectOrigin(got.origin, expect.origin.x, expect.origin.y, expect.origin.z, 1e-5f);
  EXPECT_NEAR(got.rotation.row[0].y, expect.rotation.row[0].y, 1e-6f);
}
