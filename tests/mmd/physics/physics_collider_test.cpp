// The additional pair collider: sample layout, the push rules of each shape,
// pair resolution and its marks, and the walk over Bullet's manifolds.
#include <gtest/gtest.h>

#include <cmath>

#include "core/PoseMath.h"
#include "mmd/physics/RigidBodyCollider.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Builds a collider from a shape type, three size values, a kinematic flag stored as 0 or 1, and a
// bias that defaults to 0.99. The sphere checks show that the bias scales the sample radius: a
// size of 1 with bias 0.99 gives a radius of 0.99.
ColliderShape Collider(int32_t type, float x, float y, float z, bool kinematic, float bias = 0.99f) {
  ColliderShape c;
  c.shapeType = type;
  c.size = MakeVec4(x, y, z);
  c.kinematic = kinematic ? 1 : 0;
  c.bias = bias;
  return c;
}

// Compares only x, y and z and ignores w, so the padding lane of a Vec4 never fails a check.
void ExpectNearVec(const Vec4& v, float x, float y, float z, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

}  // namespace

TEST(PhysicsCollider, AxisSamplesFillTheLengthEndToEnd) {
  struct Case {
    float length, radius;
    int32_t count;
    float start, step;
  } cases[] = {
      {3.96f, 0.495f, 5, -1.485f, 0.7425f},
      {1.98f, 0.495f, 3, -0.495f, 0.495f},
      {0.5f, 0.495f, 3, 0.0f, 0.0f},     // shorter than a sphere: all at the centre
      {0.0f, 0.0f, 0, 0.0f, 0.0f},       // no radius, no samples
      {2e6f, 0.01f, kMaxColliderAxisSamples, -999999.99f, 2e6f / 63.0f},  // capped
      {1e30f, 1e-6f, kMaxColliderAxisSamples, -5e29f, 1e30f / 63.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    AxisSampleRange r = AxisSamples(c.length, c.radius, 3);
    EXPECT_EQ(r.count, c.count);
    // The tolerance is relative with a small absolute floor, so one expression works for rows at
    // 1e30 and rows at zero.
    EXPECT_NEAR(r.start, c.start, std::fabs(c.start) * 1e-5f + 1e-6f);
    EXPECT_NEAR(r.step, c.step, std::fabs(c.step) * 1e-5f + 1e-6f);
    // The last sample must sit at -start, so the samples are symmetric and reach both ends. A row
    // with no samples has no last one to check.
    if (r.count) { EXPECT_NEAR(r.start + float(r.count - 1) * r.step, -c.start, std::fabs(c.start) * 1e-5f + 1e-6f); }
  }
}

// Sphere: one point at the centre, a sample radius of size.x × bias, and its square and doubled
// value cached beside it.
TEST(PhysicsCollider, SamplePointsOfEachShape) {
  ColliderShape sphere = Collider(kRigidShapeSphere, 1, 0, 0, false);
  BuildSamplePoints(sphere);
  ASSERT_EQ(sphere.localPoints.count, 1u);
  ExpectNearVec(sphere.localPoints[0], 0, 0, 0);
  EXPECT_FLOAT_EQ(sphere.sampleRadius, 0.99f);
  EXPECT_FLOAT_EQ(sphere.sampleRadiusSquared, 0.99f * 0.99f);
  EXPECT_FLOAT_EQ(sphere.sampleDiameter, 1.98f);
  EXPECT_EQ(sphere.sampleShapeType, kRigidShapeSphere);

  // Grid over x (outer) and y, the smallest axis z at 0.
  ColliderShape box = Collider(kRigidShapeBox, 2, 1, 0.5f, false);
  // The box half extents 2, 1 and 0.5, scaled by 0.99, give a sample radius of 0.495 from the
  // smallest axis. The x axis of length 3.96 gets the five offsets of the first AxisSamples row,
  // and y gets three. Points are stored with x outer, at index i*3+j.
  BuildSamplePoints(box);
  EXPECT_FLOAT_EQ(box.sampleRadius, 0.495f);
  ASSERT_EQ(box.localPoints.count, 15u);
  const float xs[5] = {-1.485f, -0.7425f, 0, 0.7425f, 1.485f};
  const float ys[3] = {-0.495f, 0, 0.495f};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 3; ++j) ExpectNearVec(box.localPoints[uint32_t(i * 3 + j)], xs[i], ys[j], 0);

  // The smallest axis y: a grid over x and z.
  ColliderShape flat = Collider(kRigidShapeBox, 1, 0.5f, 1, false, 1.0f);
  // With bias 1 and y smallest, the radius is 0.5 and x and z get three offsets each (-0.5, 0,
  // 0.5). Index 1 is the second z of the first x, and index 3 is the first z of the second x.
  BuildSamplePoints(flat);
  ASSERT_EQ(flat.localPoints.count, 9u);
  ExpectNearVec(flat.localPoints[1], -0.5f, 0, 0);
  ExpectNearVec(flat.localPoints[3], 0, 0, -0.5f);

  // The capsule samples along its local y axis over the height plus both caps, (2 + 2) × 0.99 =
  // 3.96, with radius 0.99. That puts the ends at ±(1.98 - 0.99).
  ColliderShape capsule = Collider(kRigidShapeCapsule, 1, 2, 0, false);
  BuildSamplePoints(capsule);
  ASSERT_EQ(capsule.localPoints.count, 3u);
  ExpectNearVec(capsule.localPoints[0], 0, -0.99f, 0);
  ExpectNearVec(capsule.localPoints[2], 0, 0.99f, 0);

  // A zero radius gives no samples, as in the empty AxisSamples row.
  ColliderShape none = Collider(kRigidShapeSphere, 0, 0, 0, false);
  BuildSamplePoints(none);
  EXPECT_EQ(none.localPoints.count, 0u);
  // An unknown shape type gets no samples, but its type is still recorded as sampled.
  ColliderShape other = Collider(7, 1, 1, 1, false);
  BuildSamplePoints(other);
  EXPECT_EQ(other.localPoints.count, 0u);
  EXPECT_EQ(other.sampleShapeType, 7);
}

// A thin wide board or a long thin capsule stays at a bounded sample count.
TEST(PhysicsCollider, SampleCountIsCappedPerAxis) {
  // Without the cap, a 0.001-thick board would need far more samples per axis. Each axis stops at
  // kMaxColliderAxisSamples, so the grid holds its square.
  ColliderShape board = Collider(kRigidShapeBox, 10, 10, 0.001f, false);
  BuildSamplePoints(board);
  EXPECT_EQ(board.localPoints.count, uint32_t(kMaxColliderAxisSamples * kMaxColliderAxisSamples));
  // The long axis is capped the same way, but the ends are still placed at the capsule's ends,
  // 0.99 × 1000.002 / 2 less one sample radius.
  ColliderShape rope = Collider(kRigidShapeCapsule, 0.001f, 1000, 0, false);
  BuildSamplePoints(rope);
  EXPECT_EQ(rope.localPoints.count, uint32_t(kMaxColliderAxisSamples));
  // The ends still reach the ends of the shape.
  EXPECT_NEAR(rope.localPoints[0].y, -0.99f * 1000.002f / 2 + 0.00099f, 1e-2f);
}

// The second argument is pushed out along the line between the centres until the distance is 1.99:
// 1.5 moves by 0.49. At 2.0 there is no overlap, and centres 0.005 apart give no direction to
// push.
TEST(PhysicsCollider, SpherePush) {
  Vec4 push;
  ASSERT_TRUE(SpherePush(MakeVec4(0, 0, 0), MakeVec4(1.5f, 0, 0), 1.99f, push));
  ExpectNearVec(push, -0.49f, 0, 0);
  EXPECT_FALSE(SpherePush(MakeVec4(0, 0, 0), MakeVec4(2.0f, 0, 0), 1.99f, push));  // apart
  EXPECT_FALSE(SpherePush(MakeVec4(0, 0, 0), MakeVec4(0.005f, 0, 0), 1.99f, push));  // centres together
}

// Arguments 1.0 and 0.5 act as the half-height of the straight part and the radius. A side point
// moves out to radius 0.5, and a cap point moves to 0.5 from the cap centre at y ±1. The point
// (0.3, 1.45) is 0.54 from its cap centre and is not hit.
TEST(PhysicsCollider, CapsulePush) {
  struct Case {
    Vec4 p;
    bool hit;
    Vec4 after;  // p - push
  } cases[] = {
      {MakeVec4(0.3f, 0, 0), true, MakeVec4(0.5f, 0, 0)},         // side
      {MakeVec4(0, 0.4f, -0.2f), true, MakeVec4(0, 0.4f, -0.5f)},  // side, other axis
      {MakeVec4(0, 1.3f, 0), true, MakeVec4(0, 1.5f, 0)},          // top cap
      {MakeVec4(0, -1.3f, 0), true, MakeVec4(0, -1.5f, 0)},        // bottom cap
      {MakeVec4(0.6f, 0, 0), false, {}},                           // outside the side
      {MakeVec4(0.3f, 1.45f, 0), false, {}},                       // beyond the cap
      {MakeVec4(0, 0.2f, 0), false, {}},                           // on the axis
  };
  for (const Case& c : cases) {
    Vec4 push;
    bool hit = CapsulePush(c.p, 1.0f, 0.5f, push);
    ASSERT_EQ(hit, c.hit) << c.p.x << "," << c.p.y << "," << c.p.z;
    // The push is subtracted from the point, so the point lands exactly on the surface.
    if (hit) ExpectNearVec(Vec3Sub(c.p, push), c.after.x, c.after.y, c.after.z);
  }
}

// Unit half extents with a sample radius r. An inside point leaves through the nearest face and
// ends r beyond it (0.9 becomes 1.1). Ties go to x, then z before y. An outside point within r of
// the box is pushed radially from its nearest box point: the edge case is 0.0707 from (1, 1, 1)
// and ends 0.1 from it, at 1.0707107. The past-the-edge point is 0.113 away, beyond r.
TEST(PhysicsCollider, BoxPush) {
  const Vec4 unit = MakeVec4(1, 1, 1);
  struct Case {
    const char* name;
    Vec4 p;
    float r;
    bool hit;
    Vec4 after;
  } cases[] = {
      {"centre", MakeVec4(0, 0, 0), 0.1f, false, {}},
      {"insideX", MakeVec4(0.9f, 0.2f, 0.1f), 0.1f, true, MakeVec4(1.1f, 0.2f, 0.1f)},
      {"insideNegativeY", MakeVec4(0.1f, -0.8f, 0.3f), 0.1f, true, MakeVec4(0.1f, -1.1f, 0.3f)},
      {"tieGoesToX", MakeVec4(0.5f, 0.5f, 0.5f), 0.1f, true, MakeVec4(1.1f, 0.5f, 0.5f)},
      {"tieZBeforeY", MakeVec4(0, 0.5f, 0.5f), 0.1f, true, MakeVec4(0, 0.5f, 1.1f)},
      {"outsideFace", MakeVec4(1.05f, 0, 0), 0.1f, true, MakeVec4(1.1f, 0, 0)},
      {"outsideFar", MakeVec4(1.2f, 0, 0), 0.1f, false, {}},
      {"edge", MakeVec4(1.05f, 1.05f, 1.0f), 0.1f, true, MakeVec4(1.0707107f, 1.0707107f, 1.0f)},
      {"pastTheEdge", MakeVec4(1.08f, 1.08f, 0.5f), 0.1f, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vec4 push;
    bool hit = BoxPush(c.p, c.r, unit, push);
    ASSERT_EQ(hit, c.hit);
    if (hit) ExpectNearVec(Vec3Sub(c.p, push), c.after.x, c.after.y, c.after.z);
  }
  Vec4 push;
  // With a y half extent of 0.005 the box counts as degenerate and nothing is pushed.
  EXPECT_FALSE(BoxPush(MakeVec4(0.001f, 0, 0), 0.1f, MakeVec4(1, 0.005f, 1), push));  // degenerate box
}

// The argument order does not matter: the simulated shape is the one moved. It moves from x 1.5 to
// 1.99, reaching the kinematic sphere's size 1 plus its own 0.99 sample radius. The kinematic side
// never builds samples.
TEST(PhysicsCollider, PairsPushOnlySimulatedOutOfKinematic) {
  // A simulated sphere 1.5 from a kinematic one is pushed 0.49 away.
  ColliderShape fixed = Collider(kRigidShapeSphere, 1, 0, 0, true);
  ColliderShape moving = Collider(kRigidShapeSphere, 1, 0, 0, false);
  fixed.transform.origin = MakeVec4(0, 2, 0);
  moving.transform.origin = MakeVec4(1.5f, 2, 0);
  EXPECT_TRUE(ResolvePair(moving, fixed));
  EXPECT_EQ(moving.moved, 1);
  EXPECT_EQ(fixed.moved, 0);
  ExpectNearVec(moving.transform.origin, 1.99f, 2, 0);
  EXPECT_EQ(fixed.localPoints.count, 0u);  // kinematic colliders get no samples
  // Touching now: a second pass leaves it alone and clears the moved flag.
  EXPECT_FALSE(ResolvePair(fixed, moving));
  EXPECT_EQ(moving.moved, 0);

  // Two simulated shapes are not resolved against each other, but the call still builds samples
  // for them.
  ColliderShape a = Collider(kRigidShapeSphere, 1, 0, 0, false);
  ColliderShape b = Collider(kRigidShapeSphere, 1, 0, 0, false);
  b.transform.origin = MakeVec4(0.5f, 0, 0);
  EXPECT_FALSE(ResolvePair(a, b));  // both simulated
  EXPECT_EQ(a.localPoints.count, 1u);
  ExpectNearVec(b.transform.origin, 0.5f, 0, 0);
  a.kinematic = b.kinematic = 1;
  EXPECT_FALSE(ResolvePair(a, b));  // both kinematic

  // Samples are built once and kept.
  a.kinematic = 0;
  // The samples stay cached by sampleShapeType, so changing the size and type after the first
  // build has no effect on them.
  a.size = MakeVec4(3, 3, 3);
  a.shapeType = kRigidShapeBox;
  ResolvePair(a, b);
  EXPECT_EQ(a.sampleShapeType, kRigidShapeSphere);
  EXPECT_EQ(a.localPoints.count, 1u);
}

// A rotated kinematic box: the push is found in the box's frame and moves
// the body along the box's face normal in world axes.
TEST(PhysicsCollider, PushOutOfRotatedBoxAndCapsule) {
  // The box is turned 90° about z and sits at x = 5. The ball at x 5.9 is inside it, so it leaves
  // through the box face at x 6 and ends its radius of 0.1 beyond it, at 6.1. Its y is left
  // unchanged.
  ColliderShape box = Collider(kRigidShapeBox, 1, 1, 1, true);
  EulerToMatrix3(box.transform.rotation, 0, 0, 1.5707964f);
  box.transform.origin = MakeVec4(5, 0, 0);
  ColliderShape ball = Collider(kRigidShapeSphere, 0.1f, 0, 0, false, 1.0f);
  ball.transform.origin = MakeVec4(5.9f, 0.2f, 0);
  EXPECT_TRUE(ResolvePair(box, ball));
  ExpectNearVec(ball.transform.origin, 6.1f, 0.2f, 0);

  // With the capsule axis along world x, the ball at y 0.3 is inside the 0.5 radius. It is pushed
  // to y 0.5 + 0.1 along world y.
  ColliderShape capsule = Collider(kRigidShapeCapsule, 0.5f, 2, 0, true);
  EulerToMatrix3(capsule.transform.rotation, 0, 0, 1.5707964f);  // axis along world x
  ColliderShape ball2 = Collider(kRigidShapeSphere, 0.1f, 0, 0, false, 1.0f);
  ball2.transform.origin = MakeVec4(0.5f, 0.3f, 0);
  EXPECT_TRUE(ResolvePair(capsule, ball2));
  ExpectNearVec(ball2.transform.origin, 0.5f, 0.6f, 0);
}

// rigidBodyType 0 prepares a kinematic collider and type 1 a simulated one. PrepareCollider clears
// touchedByCollider. The resolution moves only the simulated body's snapshot, from y 1.5 to 1.99,
// and marks it touched, for write-back and for bone refresh.
TEST(PhysicsCollider, CollisionMarksTouchedAndWritesBack) {
  PMXRigidBody follower, simulated;
  follower.rigidBodyType = 0;
  follower.shapeType = kRigidShapeSphere;
  follower.scaledSize = MakeVec4(1, 0, 0);
  simulated.rigidBodyType = 1;
  simulated.shapeType = kRigidShapeSphere;
  simulated.scaledSize = MakeVec4(1, 0, 0);
  simulated.bodyTransformSnapshot.origin = MakeVec4(0, 1.5f, 0);
  simulated.touchedByCollider = 1;
  follower.PrepareCollider();
  simulated.PrepareCollider();
  EXPECT_EQ(simulated.touchedByCollider, 0);
  EXPECT_EQ(follower.collider.kinematic, 1);
  EXPECT_EQ(simulated.collider.kinematic, 0);
  PMXRigidBody::ResolveAdditionalCollision(follower, simulated);
  EXPECT_EQ(simulated.touchedByCollider, 1);
  EXPECT_EQ(follower.touchedByCollider, 0);
  ExpectNearVec(simulated.bodyTransformSnapshot.origin, 0, 1.99f, 0);
  EXPECT_EQ(simulated.writeBackBody, 1);
  EXPECT_EQ(simulated.refreshBone, 1);
  EXPECT_EQ(follower.writeBackBody, 0);

  // A body whose physics is off counts as kinematic: nothing moves, nothing
  // is touched.
  simulated.physicsOff = 1;
  // The flags are cleared so the second resolution is judged on its own effect.
  simulated.writeBackBody = simulated.refreshBone = 0;
  simulated.PrepareCollider();
  follower.PrepareCollider();
  // The arguments are reversed on purpose: with physicsOff both bodies count as kinematic, so the
  // order cannot cause a push.
  PMXRigidBody::ResolveAdditionalCollision(simulated, follower);
  EXPECT_EQ(simulated.touchedByCollider, 0);
  EXPECT_EQ(simulated.writeBackBody, 0);
}

// Bullet's manifolds between model bodies drive the collider; the floor's
// never do.
TEST(PhysicsCollider, RunsOverTheWorldsManifolds) {
  // Two unit spheres 1.5 apart at height 0.5, one following its bone and one simulated, overlap
  // like the spheres of the pair test.
  PmxModel desc = RigModel("collider");
  desc.bones = {RigBone("fixed", 0, 0.5f, 0, -1), RigBone("free", 1.5f, 0.5f, 0, 0)};
  const float a[3] = {0, 0.5f, 0}, b[3] = {1.5f, 0.5f, 0};
  desc.bodies = {RigBody("fixed", 0, 0, 1, 0, 0, a, 0), RigBody("free", 1, 0, 1, 0, 0, b, 1)};
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(desc));
  PMXModel& m = *rig.model;
  // Detection runs without a step, so Bullet builds contact manifolds but the bodies stay where
  // they were placed.
  rig.Dynamics()->performDiscreteCollisionDetection();
  ASSERT_GE(rig.world->Dispatcher()->getNumManifolds(), 2);  // the pair and the floor
  // The collider reads and moves the captured snapshots, so they must be taken before it runs.
  for (auto& body : m.rigidBodies) body->CaptureBodyTransform();
  RunAdditionalCollider(m);
  PMXRigidBody& free = *m.rigidBodies[1];
  EXPECT_EQ(free.touchedByCollider, 1);
  EXPECT_EQ(free.writeBackBody, 1);
  ExpectNearVec(free.bodyTransformSnapshot.origin, 1.99f, 0.5f, 0);
  ExpectNearVec(m.rigidBodies[0]->bodyTransformSnapshot.origin, 0, 0.5f, 0);
  // FinishStep moves the snapshot into the Bullet body and the bone, and clears both write-back
  // flags.
  free.FinishStep();
  EXPECT_NEAR(BulletBody(free)->getWorldTransform().getOrigin().x(), 1.99f, 1e-5f);
  EXPECT_NEAR(m.bones[1]->globalMatrix.origin.x, 1.99f, 1e-5f);
  EXPECT_EQ(free.writeBackBody, 0);
  EXPECT_EQ(free.refreshBone, 0);
}
