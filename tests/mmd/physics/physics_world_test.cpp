// The physics world: frame rate, gravity, solver settings and floor from the
// configuration, frame steps, the step gate, and tear-down.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "core/CpuCeiling.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/mmd/physics/physics_rig.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

struct WorldCase {
  int32_t framePerSecond;
  double gravityScale;
  int32_t iterations;
  int32_t splitImpulse;
  int32_t floor;
  int32_t expectRate;
  float expectGravityY;
  int expectIterations;
  int expectSplit;
};

const WorldCase kWorldCases[] = {
    {60, 10.0, 0, 1, 1, 60, -98.0f, 10, 1},
    {0, 10.0, 0, 1, 1, 60, -98.0f, 10, 1},     // unset rate: 60
    {-5, 1.0, 0, 0, 0, 60, -9.8f, 10, 0},      // negative rate: 60
    {120, 10.0, 0, 1, 0, 120, -98.0f, 5, 1},   // 600 / 120
    {45, 0.5, 0, 7, 1, 45, -4.9f, 13, 1},      // 600 / 45, any nonzero split is on
    {60, 10.0, 30, 1, 1, 60, -98.0f, 30, 1},   // configured iterations win
    {200, 0.0, 0, 1, 1, 200, 0.0f, 3, 1},      // no gravity
    {600, 10.0, 0, 1, 1, 600, -98.0f, 1, 1},   // 600 / 600
    // Above 600 the quotient is 0; the solver still runs once a step.
    {601, 10.0, 0, 1, 1, 601, -98.0f, 1, 1},
    {1200, 10.0, 0, 1, 1, 1200, -98.0f, 1, 1},
};

int g_ticks = 0;
float g_lastTick = 0;
void CountTick(btDynamicsWorld*, btScalar step) {
  ++g_ticks;
  g_lastTick = step;
}

}  // namespace

TEST(PhysicsWorld, CreateFromConfiguration) {
  for (const WorldCase& c : kWorldCases) {
    SCOPED_TRACE(c.framePerSecond);
    XMLConfig config = DefaultPhysicsConfig();
    config.bulletPhysics.framePerSecond = c.framePerSecond;
    config.bulletPhysics.gravityScale = c.gravityScale;
    config.bulletPhysics.worldSolverInfoNumIterations = c.iterations;
    config.bulletPhysics.worldSolverInfoSplitImpulse = c.splitImpulse;
    config.bulletPhysics.worldAddFloorPlane = c.floor;
    PhysicsWorld world;
    world.Create(config);
    ASSERT_NE(world.DynamicsWorld(), nullptr);
    ASSERT_NE(world.Dispatcher(), nullptr);
    EXPECT_NE(world.Dispatcher()->getCollisionConfiguration(), nullptr);
    EXPECT_NE(world.DynamicsWorld()->getBroadphase(), nullptr);
    EXPECT_NE(world.DynamicsWorld()->getConstraintSolver(), nullptr);
    EXPECT_EQ(world.framePerSecond, c.expectRate);
    EXPECT_FLOAT_EQ(world.fixedTimeStep, 1.0f / static_cast<float>(c.expectRate));
    btVector3 g = world.DynamicsWorld()->getGravity();
    EXPECT_EQ(g.x(), 0.0f);
    EXPECT_FLOAT_EQ(g.y(), c.expectGravityY);
    EXPECT_EQ(g.z(), 0.0f);
    EXPECT_EQ(world.DynamicsWorld()->getSolverInfo().m_numIterations, c.expectIterations);
    EXPECT_EQ(world.DynamicsWorld()->getSolverInfo().m_splitImpulse, c.expectSplit);
    if (c.floor) {
      ASSERT_NE(world.FloorBody(), nullptr);
      EXPECT_NE(world.FloorBody()->getMotionState(), nullptr);
      ASSERT_EQ(world.FloorBody()->getCollisionShape()->getShapeType(), STATIC_PLANE_PROXYTYPE);
      const auto& plane = *static_cast<const btStaticPlaneShape*>(world.FloorBody()->getCollisionShape());
      EXPECT_EQ(world.DynamicsWorld()->getNumCollisionObjects(), 1);
      EXPECT_TRUE(world.FloorBody()->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT);
      EXPECT_EQ(world.FloorBody()->getActivationState(), DISABLE_DEACTIVATION);
      EXPECT_EQ(world.FloorBody()->getInvMass(), 0.0f);
      EXPECT_EQ(world.FloorBody()->getBroadphaseHandle()->m_collisionFilterGroup, -1);
      EXPECT_EQ(world.FloorBody()->getBroadphaseHandle()->m_collisionFilterMask, -1);
      EXPECT_EQ(world.FloorBody()->getUserPointer(), nullptr);
      // The surface is the plane y = 0.
      const btTransform& t = world.FloorBody()->getWorldTransform();
      EXPECT_EQ(t.getOrigin().y(), -1.0f);
      EXPECT_EQ(plane.getPlaneNormal().y(), 1.0f);
      EXPECT_EQ(plane.getPlaneConstant(), 1.0f);
    } else {
      EXPECT_EQ(world.FloorBody(), nullptr);
      EXPECT_EQ(world.DynamicsWorld()->getNumCollisionObjects(), 0);
    }
  }
}

TEST(PhysicsWorld, StepFrameTakesWholeFixedSteps) {
  struct Case {
    int32_t rate;
    int ticks;
  } cases[] = {{60, 2}, {120, 4}, {45, 1}, {30, 1}, {31, 1}, {20, 0}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    XMLConfig config = DefaultPhysicsConfig();
    config.bulletPhysics.framePerSecond = c.rate;
    PhysicsWorld world;
    world.Create(config);
    world.DynamicsWorld()->setInternalTickCallback(&CountTick);
    g_ticks = 0;
    g_lastTick = 0;
    world.StepFrame();
    EXPECT_EQ(g_ticks, c.ticks);
    if (c.ticks) { EXPECT_FLOAT_EQ(g_lastTick, 1.0f / static_cast<float>(c.rate)); }
    // A second frame takes as many steps again (no time left over).
    g_ticks = 0;
    world.StepFrame();
    EXPECT_EQ(g_ticks, c.ticks);
  }
}

// A gate asked before each step skips the steps it refuses; the world holds
// one gate at a time, for as long as the handle that installed it.
TEST(PhysicsWorld, OneStepGateHeldByItsHandle) {
  PhysicsWorld world;
  world.Create(DefaultPhysicsConfig());  // 60 steps a second: two a frame
  world.DynamicsWorld()->setInternalTickCallback(&CountTick);
  int asked = 0;
  auto everyOther = [&asked](btDiscreteDynamicsWorld&) { return asked++ % 2 == 0; };
  auto refuseAll = [](btDiscreteDynamicsWorld&) { return false; };
  const CpuCeiling ceiling;
  auto stepTicks = [&world] {
    g_ticks = 0;
    world.StepFrame();
    world.StepFrame();
    return g_ticks;
  };
  {
    PhysicsWorld::StepGateHandle first = world.InstallStepGate(everyOther, ceiling);
    ASSERT_TRUE(first);
    EXPECT_EQ(stepTicks(), 2);
    EXPECT_EQ(asked, 4);
    // A second gate is refused and the first stays.
    PhysicsWorld::StepGateHandle second = world.InstallStepGate(refuseAll, ceiling);
    EXPECT_FALSE(second);
    EXPECT_EQ(stepTicks(), 2);
    // The gate moves with its handle.
    PhysicsWorld::StepGateHandle moved = std::move(first);
    EXPECT_FALSE(first);
    EXPECT_TRUE(moved);
    EXPECT_FALSE(world.InstallStepGate(refuseAll, ceiling));
    EXPECT_EQ(stepTicks(), 2);
    EXPECT_EQ(asked, 12);
  }
  // Its handle gone, the gate goes: every step runs and another gate can come.
  EXPECT_EQ(stepTicks(), 4);
  EXPECT_EQ(asked, 12);
  PhysicsWorld::StepGateHandle last = world.InstallStepGate(refuseAll, ceiling);
  ASSERT_TRUE(last);
  EXPECT_EQ(stepTicks(), 0);
  last.Release();
  EXPECT_FALSE(last);
  EXPECT_EQ(stepTicks(), 4);
}

// Each step call tells its caller what its Bullet steps did: whether the gate
// refused one and how many times a body was put back at rest. A second call
// tells only its own.
TEST(PhysicsWorld, StepsReturnWhatTheyDid) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    bool frame;       // StepFrame (two steps at 60 a second), else StepOnce
    int allowed;      // steps the gate lets go; -1: no gate
    bool diverging;   // a body whose velocity is not finite
    bool stopped;
    uint64_t putBack;
  };
  const Case cases[] = {
      {"FrameFree", true, -1, false, false, 0},
      {"OnceFree", false, -1, false, false, 0},
      {"FrameDiverging", true, -1, true, false, 1},  // back at rest after the first step
      {"OnceDiverging", false, -1, true, false, 1},
      {"FrameSecondRefused", true, 1, true, true, 1},
      {"FrameAllRefused", true, 0, true, true, 0},
      {"OnceRefused", false, 0, false, true, 0},
      {"FrameAllowed", true, 2, false, false, 0},
  };
  const CpuCeiling ceiling;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhysicsWorld world;
    world.Create(DefaultPhysicsConfig());
    btSphereShape shape(1.0f);
    btDefaultMotionState state(btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)));
    btRigidBody body(1.0f, &state, &shape, btVector3(1, 1, 1));
    body.setActivationState(DISABLE_DEACTIVATION);
    world.DynamicsWorld()->addRigidBody(&body);
    if (c.diverging) body.setLinearVelocity(btVector3(nan, 0, 0));
    int asked = 0;
    PhysicsWorld::StepGateHandle gate;
    if (c.allowed >= 0)
      gate = world.InstallStepGate([&asked, &c](btDiscreteDynamicsWorld&) { return asked++ < c.allowed; }, ceiling);
    const PhysicsStepResult result = c.frame ? world.StepFrame() : world.StepOnce();
    EXPECT_EQ(result.stoppedByGate, c.stopped);
    EXPECT_EQ(result.bodiesPutBack, c.putBack);
    // The next call tells only its own steps: a body put back before is
    // finite; one no step reached is put back now.
    gate.Release();
    const PhysicsStepResult next = c.frame ? world.StepFrame() : world.StepOnce();
    EXPECT_FALSE(next.stoppedByGate);
    EXPECT_EQ(next.bodiesPutBack, c.diverging && c.putBack == 0 ? 1u : 0u);
    world.DynamicsWorld()->removeRigidBody(&body);
  }
  // Without a dynamics world nothing happens and nothing is told.
  PhysicsWorld empty;
  const PhysicsStepResult none = empty.StepFrame();
  EXPECT_FALSE(none.stoppedByGate);
  EXPECT_EQ(none.bodiesPutBack, 0u);
  PhysicsStepResult sum;
  sum += PhysicsStepResult{false, 2};
  sum += PhysicsStepResult{true, 3};
  sum += PhysicsStepResult{false, 0};
  EXPECT_TRUE(sum.stoppedByGate);
  EXPECT_EQ(sum.bodiesPutBack, 5u);
}

// The steps a gate lets go with the run's ceiling read it as the
// broadphase moves the bodies' boxes: within it a step is Bullet's own;
// past it the step moves no box and finds no contact, the world otherwise
// stepped. Two spheres, one resting on the other, and a third moved away.
TEST(PhysicsWorld, StepsPastTheGatesCeilingFindNoContacts) {
  const CpuCeiling far;
  const PassedCeiling passed;
  const CpuCeiling* const ceilings[] = {&far, &passed};
  for (const CpuCeiling* ceiling : ceilings) {
    SCOPED_TRACE(ceiling == &far ? "within" : "past");
    XMLConfig config = DefaultPhysicsConfig();
    config.bulletPhysics.worldAddFloorPlane = 0;
    PhysicsWorld world;
    world.Create(config);
    btSphereShape shape(1.0f);
    btDefaultMotionState lowState(btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)));
    btRigidBody low(0.0f, &lowState, &shape, btVector3(0, 0, 0));
    btDefaultMotionState highState(btTransform(btQuaternion::getIdentity(), btVector3(0, 6.5f, 0)));
    btRigidBody high(1.0f, &highState, &shape, btVector3(1, 1, 1));
    btDefaultMotionState movedState(btTransform(btQuaternion::getIdentity(), btVector3(20, 5, 0)));
    btRigidBody moved(1.0f, &movedState, &shape, btVector3(1, 1, 1));
    for (btRigidBody* body : {&low, &high, &moved}) world.DynamicsWorld()->addRigidBody(body);
    moved.setActivationState(DISABLE_DEACTIVATION);
    moved.setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), btVector3(40, 5, 0)));
    {
      PhysicsWorld::StepGateHandle gate =
          world.InstallStepGate([](btDiscreteDynamicsWorld&) { return true; }, *ceiling);
      ASSERT_TRUE(gate);
      const PhysicsStepResult result = world.StepOnce();
      EXPECT_FALSE(result.stoppedByGate);
      btVector3 lo, hi;
      world.DynamicsWorld()->getBroadphase()->getAabb(moved.getBroadphaseHandle(), lo, hi);
      if (ceiling == &far) {
        EXPECT_EQ(world.Dispatcher()->getNumManifolds(), 1);
        EXPECT_GT(lo.x(), 30.0f);
      } else {
        EXPECT_EQ(world.Dispatcher()->getNumManifolds(), 0);
        EXPECT_LT(lo.x(), 30.0f);
      }
    }
    // The gate gone, its ceiling goes with it: the next step is Bullet's own.
    world.StepOnce();
    EXPECT_EQ(world.Dispatcher()->getNumManifolds(), 1);
    for (btRigidBody* body : {&low, &high, &moved}) world.DynamicsWorld()->removeRigidBody(body);
  }
}

namespace {

// The ceiling a row passes from inside a Bullet step: spends the CPU it
// has left and finds it passed.
const CpuCeiling* g_passedInStep = nullptr;
void PassTheStepsCeiling() {
  if (const CpuCeiling* ceiling = std::exchange(g_passedInStep, nullptr)) PassCeiling(*ceiling);
}

// Bullet's word of each pair it adds to its cache.
struct PassAtTheFirstPairFound : btOverlappingPairCallback {
  btBroadphasePair* addOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*) override {
    PassTheStepsCeiling();
    return nullptr;
  }
  void* removeOverlappingPair(btBroadphaseProxy*, btBroadphaseProxy*, btDispatcher*) override { return nullptr; }
  void removeOverlappingPairsContainingProxy(btBroadphaseProxy*, btDispatcher*) override {}
};

// Bullet's word of a pair's first contact, as it is tested.
void PassAtTheFirstContact(btPersistentManifold* const&) { PassTheStepsCeiling(); }

}  // namespace

// Past the gate's ceiling the step stops finding pairs and testing them
// where it stands: twelve spheres gathered (66 pairs, found as they
// entered) and one put apart, then moved among them, where its box meets
// all twelve; one step, no gravity. Within the ceiling the step adds the
// moved sphere's 12 pairs and tests all 78; passed as it adds the first
// one, it adds no other and tests none; passed as the first pair's contact
// is found, it tests no other.
TEST(PhysicsWorld, StepsStopFindingAndTestingPairsPastTheCeiling) {
  const struct {
    const char* name;
    bool passAtPair, passAtContact;
    int pairs, tested;
  } rows[] = {
      {"within", false, false, 78, 78},
      {"as its pairs are found", true, false, 67, 0},
      {"as its pairs are tested", false, true, 78, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    XMLConfig config = DefaultPhysicsConfig();
    config.bulletPhysics.worldAddFloorPlane = 0;
    config.bulletPhysics.gravityScale = 0;
    PhysicsWorld world;
    world.Create(config);
    btSphereShape shape(1.0f);
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    for (int i = 0; i <= 12; ++i) {
      const float x = i < 12 ? 0.1f * static_cast<float>(i) : 40.0f;
      states.push_back(
          std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(x, 5, 0))));
      bodies.push_back(std::make_unique<btRigidBody>(1.0f, states.back().get(), &shape, btVector3(1, 1, 1)));
      bodies.back()->setActivationState(DISABLE_DEACTIVATION);
      world.DynamicsWorld()->addRigidBody(bodies.back().get());
    }
    btOverlappingPairCache* cache = world.DynamicsWorld()->getBroadphase()->getOverlappingPairCache();
    ASSERT_EQ(cache->getNumOverlappingPairs(), 66);
    bodies.back()->setCenterOfMassTransform(btTransform(btQuaternion::getIdentity(), btVector3(0.55f, 5, 0)));
    const CpuCeiling ceiling(50000000);  // 50 ms: far above the step, passed by the hooks
    PassAtTheFirstPairFound pairFound;
    if (row.passAtPair) cache->setInternalGhostPairCallback(&pairFound);
    if (row.passAtContact) gContactStartedCallback = &PassAtTheFirstContact;
    g_passedInStep = row.passAtPair || row.passAtContact ? &ceiling : nullptr;
    {
      PhysicsWorld::StepGateHandle gate = world.InstallStepGate([](btDiscreteDynamicsWorld&) { return true; }, ceiling);
      ASSERT_TRUE(gate);
      world.StepOnce();
    }
    cache->setInternalGhostPairCallback(nullptr);
    gContactStartedCallback = nullptr;
    EXPECT_EQ(g_passedInStep, nullptr);
    EXPECT_EQ(ceiling.Stopped(), row.passAtPair || row.passAtContact);
    EXPECT_EQ(cache->getNumOverlappingPairs(), row.pairs);
    EXPECT_EQ(world.Dispatcher()->getNumManifolds(), row.tested);
    for (auto& body : bodies) world.DynamicsWorld()->removeRigidBody(body.get());
  }
}

TEST(PhysicsWorld, DestroyEmptiesAndCreateReplaces) {
  XMLConfig config = DefaultPhysicsConfig();
  PhysicsWorld world;
  world.StepFrame();  // empty: nothing happens
  world.Destroy();    // and nothing to delete
  world.Create(config);
  btDiscreteDynamicsWorld* first = world.DynamicsWorld();
  ASSERT_NE(first, nullptr);
  config.bulletPhysics.worldAddFloorPlane = 0;
  config.bulletPhysics.framePerSecond = 120;
  world.Create(config);  // the previous content goes first
  EXPECT_EQ(world.FloorBody(), nullptr);
  EXPECT_EQ(world.framePerSecond, 120);
  world.Destroy();
  EXPECT_EQ(world.Dispatcher(), nullptr);
  EXPECT_EQ(world.DynamicsWorld(), nullptr);
  EXPECT_EQ(world.FloorBody(), nullptr);
  EXPECT_EQ(world.framePerSecond, 0);
  EXPECT_EQ(world.fixedTimeStep, 0.0f);
  world.StepFrame();
  world.Destroy();
}

// Transforms go to Bullet and back unchanged.
TEST(PhysicsWorld, TransformConversionRoundTrips) {
  PoseTransform t;
  EulerToMatrix3(t.rotation, 0.3f, -0.7f, 1.1f);
  t.origin = MakeVec4(1.5f, -2.25f, 3.0f);
  PoseTransform back = FromBtTransform(ToBtTransform(t));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(back.rotation.at(r, c), t.rotation.at(r, c));
  EXPECT_EQ(back.origin.x, 1.5f);
  EXPECT_EQ(back.origin.y, -2.25f);
  EXPECT_EQ(back.origin.z, 3.0f);
  EXPECT_EQ(back.origin.w, 0.0f);
  // Bullet applies the rows the same way: R p + T.
  btVector3 p = ToBtTransform(t) * btVector3(1, 2, 3);
  Vec4 q = MakeVec4(t.rotation.row[0].x + 2 * t.rotation.row[0].y + 3 * t.rotation.row[0].z + t.origin.x, 0, 0);
  EXPECT_NEAR(p.x(), q.x, 1e-5f);
}
