// The pairs of bodies Bullet tests for contact, counted ahead from the rest
// pose as Bullet's broadphase finds them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>

#include "core/CpuCeiling.h"
#include "mmd/physics/BodyPairs.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/RealData.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace body_pairs_test {

// Pairs in Bullet's pair cache between two bodies of the model that no joint
// holds together.
uint64_t BulletPairs(const PhysicsRig& rig) {
  std::unordered_set<const PMXRigidBody*> ours;
  for (auto& body : rig.model->rigidBodies) ours.insert(body.get());
  std::unordered_set<std::string> joined;
  auto key = [](const PMXRigidBody* a, const PMXRigidBody* b) {
    if (a > b) std::swap(a, b);
    return std::to_string(reinterpret_cast<uintptr_t>(a)) + ":" + std::to_string(reinterpret_cast<uintptr_t>(b));
  };
  for (auto& joint : rig.model->joints)
    if (joint->rigidBodyA && joint->rigidBodyB) joined.insert(key(joint->rigidBodyA.get(), joint->rigidBodyB.get()));
  auto bodyOf = [&ours](const btBroadphaseProxy* proxy) -> const PMXRigidBody* {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const auto* body = static_cast<const PMXRigidBody*>(object->getUserPointer());
    return ours.count(body) ? body : nullptr;
  };
  const btBroadphasePairArray& pairs =
      rig.Dynamics()->getBroadphase()->getOverlappingPairCache()->getOverlappingPairArray();
  uint64_t count = 0;
  for (int i = 0; i < pairs.size(); ++i) {
    const PMXRigidBody* a = bodyOf(pairs[i].m_pProxy0);
    const PMXRigidBody* b = bodyOf(pairs[i].m_pProxy1);
    if (a && b && !joined.count(key(a, b))) ++count;
  }
  return count;
}

struct PairCase {
  const char* name;
  PmxModel model;
  uint64_t pairs;
  bool exact;  // Bullet finds exactly these; else at most these (its margins are narrower before a body moves)
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class TouchingPairs : public ::testing::TestWithParam<PairCase> {};

TEST_P(TouchingPairs, CountedAheadAsBulletFindsThem) {
  const PairCase& c = GetParam();
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(c.model));
  EXPECT_EQ(CountTouchingBodyPairs(*rig.model, rig.ceiling), c.pairs);
  rig.Step();
  if (c.exact) {
    EXPECT_EQ(BulletPairs(rig), c.pairs);
  } else {
    EXPECT_LE(BulletPairs(rig), c.pairs);
  }
  // The rebuild before each motion's bake finds the same pairs again.
  rig.model->SetupPhysics(rig.ceiling);
  EXPECT_EQ(CountTouchingBodyPairs(*rig.model, rig.ceiling), c.pairs);
  if (c.exact) {
    EXPECT_EQ(BulletPairs(rig), c.pairs);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Models, TouchingPairs,
    ::testing::Values(
        // Every one of 50 bodies overlaps every other: 50 x 49 / 2.
        PairCase{"AllOverlap", OverlappingBodiesModel(50, 50), 1225, true},
        // Each reaches 8 others on either side, and the contact margins one
        // more: 9 x 100 - (1 + ... + 9).
        PairCase{"Row", OverlappingBodiesModel(100, 8), 855, false},
        // Masks that let no group collide, or not the bodies' own group.
        PairCase{"NoMask", OverlappingBodiesModel(50, 50, 0), 0, true},
        PairCase{"OwnGroupMasked", OverlappingBodiesModel(50, 50, 0xFFFE), 0, true},
        // Ten chains of six: the boxes meet their eight neighbours; the
        // joints hold every pair along a chain and across below the first
        // row, leaving the first row's 9 and the 2 x 9 x 5 diagonals.
        PairCase{"Crowded", CrowdedBodiesModel(10, 6), 99, false}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// Boxes that meet along some axes but never touch: the count sweeps along
// the axis where the fewest of them meet, compares what it says it
// compared, finds what Bullet finds, and stops short of a bound on its own
// work.
struct SweepCase {
  const char* name;
  PmxModel model;
  uint64_t mostVisits;   // the sweep compares at most these
  uint64_t leastVisits;  // and at least these (no axis spares more)
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class PairSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(PairSweep, ComparesOnlyBoxesThatMeetAlongItsAxis) {
  const SweepCase& c = GetParam();
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(c.model));
  TouchingPairCounter counter(*rig.model);
  const PairCount count = counter.CountNow(UINT64_MAX, rig.ceiling);
  EXPECT_TRUE(count.counted);
  EXPECT_EQ(count.pairs, 0u);
  EXPECT_LE(count.visits, c.mostVisits);
  EXPECT_GE(count.visits, c.leastVisits);
  rig.Step();
  EXPECT_EQ(BulletPairs(rig), 0u);
  // A bound below the sweep's work leaves the pairs uncounted.
  const PairCount capped = counter.CountNow(count.visits - 1, rig.ceiling);
  EXPECT_FALSE(capped.counted);
  EXPECT_EQ(capped.visits, count.visits);
  const PairCount entering = CountBodyPairsEnteringWorld(*rig.model, count.visits, rig.ceiling);
  EXPECT_TRUE(entering.counted);
  EXPECT_EQ(entering.pairs, 0u);
  // The count reads the run's ceiling as it compares: within it, the same
  // count; past it (as it starts), it stops with nothing counted.
  const CpuCeiling far;
  const PairCount within = counter.CountNow(UINT64_MAX, far);
  EXPECT_TRUE(within.counted);
  EXPECT_FALSE(within.stopped);
  EXPECT_EQ(within.visits, count.visits);
  const PassedCeiling passed;
  const PairCount stopped = counter.CountNow(UINT64_MAX, passed);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_FALSE(stopped.counted);
  EXPECT_EQ(stopped.pairs, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Models, PairSweep,
    ::testing::Values(
        // 400 bars on a 20 x 20 grid, all meeting along x: across the rows
        // only a row's 20 meet (20 x 19 / 2 x 20), where the sweep along x
        // would compare 400 x 399 / 2.
        SweepCase{"ThinBars", ThinBarsModel(400, 400.0f), 3800, 1},
        // Each third meets the other two along every axis.
        SweepCase{"CrossedBars", CrossedBarsModel(300, 300.0f), 300 * 299 / 2, 300 * 300 / 5}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// The counts made once before the bake (the bodies entering the world, the
// rest pose) read the run's ceiling as they compare, once they compare
// kLeastMeteredVisits box pairs or more (3,000 bars crossing along every
// axis): within it, the counts made under a ceiling that never passes;
// past it, they stop with nothing counted. Fewer compares (300 bars) never
// stop.
TEST(PairSweep, OneOffCountsStopOnceTheCeilingIsPassed) {
  PhysicsRig many, few;
  ASSERT_TRUE(many.Load(CrossedBarsModel(3000, 300.0f)));
  ASSERT_TRUE(few.Load(CrossedBarsModel(300, 300.0f)));
  const CpuCeiling never(UINT64_MAX);
  const CpuCeiling far;
  const PassedCeiling passed;
  ASSERT_TRUE(passed.Passed());

  const PairCount entering = CountBodyPairsEnteringWorld(*many.model, UINT64_MAX, never);
  ASSERT_GE(entering.visits, kLeastMeteredVisits);
  const PairCount enteringWithin = CountBodyPairsEnteringWorld(*many.model, UINT64_MAX, far);
  EXPECT_TRUE(enteringWithin.counted);
  EXPECT_FALSE(enteringWithin.stopped);
  EXPECT_EQ(enteringWithin.pairs, entering.pairs);
  EXPECT_EQ(enteringWithin.visits, entering.visits);
  const PairCount enteringPast = CountBodyPairsEnteringWorld(*many.model, UINT64_MAX, passed);
  EXPECT_TRUE(enteringPast.stopped);
  EXPECT_FALSE(enteringPast.counted);
  EXPECT_EQ(enteringPast.pairs, 0u);

  PairCount rigid, rigidWithin, rigidPast;
  const PairCount atRest = CountTouchingBodyPairsAtRest(*many.model, &rigid, never);
  ASSERT_GE(atRest.visits, kLeastMeteredVisits);
  const PairCount atRestWithin = CountTouchingBodyPairsAtRest(*many.model, &rigidWithin, far);
  EXPECT_TRUE(atRestWithin.counted);
  EXPECT_FALSE(atRestWithin.stopped);
  EXPECT_EQ(atRestWithin.pairs, atRest.pairs);
  EXPECT_EQ(atRestWithin.visits, atRest.visits);
  EXPECT_EQ(rigidWithin.pairs, rigid.pairs);
  const PairCount atRestPast = CountTouchingBodyPairsAtRest(*many.model, &rigidPast, passed);
  EXPECT_TRUE(atRestPast.stopped);
  EXPECT_FALSE(atRestPast.counted);
  EXPECT_EQ(atRestPast.pairs, 0u);
  EXPECT_EQ(rigidPast.pairs, 0u);

  const PairCount fewEntering = CountBodyPairsEnteringWorld(*few.model, UINT64_MAX, passed);
  ASSERT_LT(fewEntering.visits, kLeastMeteredVisits);
  EXPECT_TRUE(fewEntering.counted);
  EXPECT_FALSE(fewEntering.stopped);
  const PairCount fewAtRest = CountTouchingBodyPairsAtRest(*few.model, nullptr, passed);
  EXPECT_TRUE(fewAtRest.counted);
  EXPECT_FALSE(fewAtRest.stopped);
}

// The kind of each touching pair, by its shapes and whether a sphere's
// centre or a capsule's axis stands inside a box (Bullet's penetration
// solver then runs): counted at rest and where Bullet holds the bodies.
struct KindCase {
  const char* name;
  PmxShape a, b;
  bool deep;
  PairKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class PairKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PairKinds, CountedByTheirShapes) {
  const KindCase& c = GetParam();
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(ShapePairsModel(3, c.a, c.b, c.deep, true)));
  rig.Step();
  TouchingPairCounter counter(*rig.model);
  for (const PairCount& count :
       {CountTouchingBodyPairsAtRest(*rig.model, nullptr, rig.ceiling), counter.CountNow(UINT64_MAX, rig.ceiling)}) {
    EXPECT_EQ(count.pairs, 3u);
    for (int k = 0; k < kPairKinds; ++k) EXPECT_EQ(count.kinds[k], k == c.kind ? 3u : 0u) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, PairKinds,
    ::testing::Values(KindCase{"SphereSphere", kPmxSphere, kPmxSphere, true, kSphereSphere},
                      KindCase{"SphereBeside", kPmxSphere, kPmxBox, false, kSphereBox},
                      KindCase{"SphereInBox", kPmxSphere, kPmxBox, true, kSphereInBox},
                      KindCase{"BoxBeside", kPmxBox, kPmxSphere, false, kSphereBox},
                      KindCase{"SphereCapsule", kPmxCapsule, kPmxSphere, true, kSphereCapsule},
                      KindCase{"BoxBox", kPmxBox, kPmxBox, true, kBoxBox},
                      KindCase{"CapsuleBeside", kPmxBox, kPmxCapsule, false, kBoxCapsule},
                      KindCase{"CapsuleInBox", kPmxCapsule, kPmxBox, true, kCapsuleInBox},
                      KindCase{"CapsuleCapsule", kPmxCapsule, kPmxCapsule, true, kCapsuleCapsule}),
    [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// Seven bodies piled in one spot, three spheres, two boxes and two capsules:
// every two touch, each sphere and capsule inside each box. The most pairs
// a step can make, by kinds, are the same.
TEST(PairKinds, PileCountsEveryPairByItsKinds) {
  PhysicsRig rig;
  ASSERT_TRUE(rig.Load(MixedPileModel(7)));
  const uint64_t expected[kPairKinds] = {3, 0, 3 * 2, 1, 0, 1, 3 * 2, 2 * 2};
  for (const PairCount& count :
       {CountTouchingBodyPairsAtRest(*rig.model, nullptr, rig.ceiling), EveryPairInWorld(*rig.model)}) {
    EXPECT_EQ(count.pairs, 21u);
    for (int k = 0; k < kPairKinds; ++k) EXPECT_EQ(count.kinds[k], expected[k]) << k;
  }
}

// Gene.pmx: the pairs counted at rest are the very pairs Bullet finds, at
// the first step and two seconds on.
TEST(BodyPairs, RealModelCountedAsBulletFindsThem) {
  const std::filesystem::path path = RealDataFolder() / "Gene.pmx";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no real data";
  PhysicsRig rig;
  ASSERT_TRUE(rig.LoadFile(path.string()));
  const uint64_t counted = CountTouchingBodyPairs(*rig.model, rig.ceiling);
  EXPECT_EQ(counted, 132u);
  rig.Step();
  EXPECT_EQ(BulletPairs(rig), counted);
  for (int i = 0; i < 120; ++i) rig.Step();
  EXPECT_EQ(BulletPairs(rig), counted);
}

}  // namespace body_pairs_test
