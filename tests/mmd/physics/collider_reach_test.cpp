// The pair collider skips pairs whose samples cannot reach the fixed shape.
// Pushing out with the skip must give exactly what the full sample walk
// gives: the same moved flag and the same transform, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/PoseMath.h"
#include "mmd/model/PMXRigidBody.h"
#include "mmd/physics/RigidBodyCollider.h"

using namespace VELDRUN;

namespace collider_reach_test {

bool SameBits(const PoseTransform& a, const PoseTransform& b) {
  return std::memcmp(&a.rotation, &b.rotation, sizeof(Matrix3)) == 0 &&
         std::memcmp(&a.origin.x, &b.origin.x, 3 * sizeof(float)) == 0;
}

}  // namespace collider_reach_test

using namespace collider_reach_test;

// Random pairs of every shape against every shape, placed from deep overlap
// to well apart with most of them close to the reach, some on transforms
// that are not rigid and some with non-finite positions.
TEST(ColliderReach, SkippedPairsPushExactlyAsTheFullWalk) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int skipped = 0, pushed = 0, cases = 0;
  for (int round = 0; round < 20000; ++round) {
    ColliderShape m;
    m.shapeType = static_cast<int32_t>(rng() % 3);
    m.size = MakeVec4(0.05f + 2.0f * unit(rng), 0.05f + 3.0f * unit(rng), 0.05f + 2.0f * unit(rng));
    m.bias = round % 7 == 0 ? 1.0f : 0.99f;
    BuildSamplePoints(m);
    ColliderShape f;
    f.shapeType = round % 97 == 5 ? 7 : static_cast<int32_t>(rng() % 3);
    f.size = MakeVec4(0.05f + 2.0f * unit(rng), 0.05f + 3.0f * unit(rng), 0.05f + 2.0f * unit(rng));
    if (round % 53 == 3) f.size.x = -f.size.x;  // a negative radius reaches as far as a positive one
    f.kinematic = 1;
    EulerToMatrix3(m.transform.rotation, 6.3f * unit(rng), 6.3f * unit(rng), 6.3f * unit(rng));
    EulerToMatrix3(f.transform.rotation, 6.3f * unit(rng), 6.3f * unit(rng), 6.3f * unit(rng));
    if (round % 11 == 0) m.transform.rotation.row[rng() % 3].x *= 1.5f;  // not rigid
    if (round % 13 == 0) f.transform.rotation.row[rng() % 3].y *= 0.5f;
    f.transform.origin = MakeVec4(20.0f * unit(rng) - 10.0f, 20.0f * unit(rng), 20.0f * unit(rng) - 10.0f);
    // Distances from deep overlap to apart, many of them within a few
    // hundredths of the furthest a hit can lie (spheres touch right there).
    const float fx = std::fabs(f.size.x);
    const float own = f.shapeType == 1   ? std::sqrt(fx * fx + f.size.y * f.size.y + f.size.z * f.size.z)
                      : f.shapeType == 2 ? fx + 0.5f * f.size.y
                                         : fx;
    const float span = static_cast<float>(m.sampleReach) + own;
    const int band = round % 4;
    const float distance = span * (band == 0   ? 2.0f * unit(rng)
                                   : band == 1 ? unit(rng)
                                               : 0.97f + 0.06f * unit(rng));
    Vec4 direction = MakeVec4(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f);
    direction = Vec3Scale(direction, 1.0f / std::sqrt(Vec3Dot(direction, direction)));
    m.transform.origin = Vec3Add(f.transform.origin, Vec3Scale(direction, distance));
    if (round % 499 == 7) m.transform.origin.y = std::numeric_limits<float>::quiet_NaN();
    if (round % 503 == 8) f.transform.origin.x = std::numeric_limits<float>::infinity();

    ColliderShape expected = m;
    const bool reference = PushOutEverySample(expected, f);
    const bool skip = OutOfReach(m, f);
    const bool got = PushOut(m, f);
    ++cases;
    skipped += skip;
    pushed += reference;
    ASSERT_EQ(got, reference) << "round " << round;
    ASSERT_EQ(m.moved, expected.moved) << "round " << round;
    ASSERT_TRUE(SameBits(m.transform, expected.transform)) << "round " << round;
    if (skip) { ASSERT_FALSE(reference) << "round " << round; }
  }
  // Both sides of the reach were exercised.
  EXPECT_GT(skipped, cases / 10);
  EXPECT_GT(pushed, cases / 10);
}

// The reach of each sample layout, and colliders whose samples were never
// built are never skipped.
TEST(ColliderReach, ReachOfTheSamples) {
  ColliderShape sphere;
  sphere.shapeType = kRigidShapeSphere;
  sphere.size = MakeVec4(1, 0, 0);
  BuildSamplePoints(sphere);
  EXPECT_NEAR(sphere.sampleReach, 0.99, 1e-6);

  ColliderShape capsule;
  capsule.shapeType = kRigidShapeCapsule;
  capsule.size = MakeVec4(0.5f, 2, 0);
  BuildSamplePoints(capsule);
  // Samples from -0.99 to 0.99 along y, each of radius 0.495.
  EXPECT_NEAR(capsule.sampleReach, 0.99 + 0.495, 1e-5);

  ColliderShape unbuilt;
  unbuilt.shapeType = kRigidShapeSphere;
  unbuilt.transform.origin = MakeVec4(1000, 0, 0);
  ColliderShape fixed;
  fixed.shapeType = kRigidShapeSphere;
  fixed.size = MakeVec4(1, 0, 0);
  EXPECT_FALSE(OutOfReach(unbuilt, fixed));
  sphere.transform.origin = MakeVec4(1000, 0, 0);
  EXPECT_TRUE(OutOfReach(sphere, fixed));
  sphere.transform.origin = MakeVec4(2.0f, 0, 0);
  EXPECT_FALSE(OutOfReach(sphere, fixed));
}
