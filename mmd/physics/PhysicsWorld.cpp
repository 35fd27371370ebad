// The Bullet dynamics world of the model: its making from the
// configuration, its steps through the gate, and its end, which takes the
// model's objects out first.
#include "mmd/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "core/CpuCeiling.h"
#include "core/XMLConfig.h"
#include "mmd/physics/BulletObjects.h"

namespace VELDRUN {
namespace {

bool IsFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool IsFinite(const btTransform& t) {
  const btMatrix3x3& basis = t.getBasis();
  return IsFinite(t.getOrigin()) && IsFinite(basis[0]) && IsFinite(basis[1]) && IsFinite(basis[2]);
}

}  // namespace

// Bullet's dispatcher, whose test of each pair for contacts (its near
// callback) reads the meter of the step under way, if any: past its
// ceiling the pair is left untested. Without a meter, and within the
// ceiling, Bullet's own test.
class PhysicsWorld::StepDispatcher : public btCollisionDispatcher {
 public:
  // A pair's test costs from a microsecond to tens of them (long boxes
  // that cross): in the meter's units, about a box's move.
  static constexpr uint64_t kUnitsPerPairTest = 32;

  explicit StepDispatcher(btCollisionConfiguration* configuration) : btCollisionDispatcher(configuration) {
    setNearCallback(&TestWithinCeiling);
  }

  CeilingMeter* meter = nullptr;  // the step's while it tests its pairs

 private:
  static void TestWithinCeiling(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                                const btDispatcherInfo& info) {
    CeilingMeter* meter = static_cast<StepDispatcher&>(dispatcher).meter;
    if (meter && meter->Passed(kUnitsPerPairTest)) return;
    defaultNearCallback(pair, dispatcher, info);
  }
};

// The dynamics world with the owner's gate before each of its steps and the
// put-back after it; Step returns what its steps did. An override
// rather than a tick callback: the callbacks and the world's user pointer
// stay free for whoever watches the steps, and the question comes after
// Bullet has read the followers' poses but before its broadphase finds the
// pairs.
class PhysicsWorld::GuardedWorld : public btDiscreteDynamicsWorld {
 public:
  GuardedWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
               btCollisionConfiguration* configuration, PhysicsWorld& owner)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), owner_(owner) {}

  // stepSimulation with the result of the Bullet steps it takes.
  PhysicsStepResult Step(btScalar time, int maxSteps, btScalar fixedStep) {
    taken_ = PhysicsStepResult();
    stepSimulation(time, maxSteps, fixedStep);
    return std::exchange(taken_, PhysicsStepResult());
  }

  // Bullet's own, but for the installed gate's ceiling: read as the boxes
  // move, as the broadphase finds the pairs whose boxes meet (through the
  // pair cache's filter; a box that moves finds its pairs as it moves,
  // the rest come after) and as each pair is tested for contacts (the
  // dispatcher's near callback); once past it no more boxes are moved and
  // no more pairs found or tested. No gate in, no ceiling: Bullet's own.
  void performDiscreteCollisionDetection() override {
    const CpuCeiling* ceiling = owner_.stepCeiling_;
    if (!ceiling) {
      btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
      return;
    }
    CeilingMeter meter(*ceiling, kUnitsPerCeilingRead);
    btOverlappingPairCache* pairs = m_broadphasePairCache->getOverlappingPairCache();
    PairFilter filter(meter);
    pairs->setOverlapFilterCallback(&filter);
    if (UpdateAabbsWithin(meter)) {
      computeOverlappingPairs();
      owner_.dispatcher_->meter = &meter;
      if (m_dispatcher1) m_dispatcher1->dispatchAllCollisionPairs(pairs, getDispatchInfo(), m_dispatcher1);
      owner_.dispatcher_->meter = nullptr;
    }
    pairs->setOverlapFilterCallback(nullptr);
  }

 protected:
  void internalSingleStepSimulation(btScalar timeStep) override {
    if (!owner_.StepAllowed(*this)) {
      taken_.stoppedByGate = true;
      return;
    }
    btDiscreteDynamicsWorld::internalSingleStepSimulation(timeStep);
    taken_.bodiesPutBack += PutBackDivergedBodies(*this);
  }

 private:
  // The step's meter counts a box moved as kUnitsPerBox, a pair found
  // whose boxes meet as one and a pair tested as
  // StepDispatcher::kUnitsPerPairTest, and reads the ceiling every
  // kUnitsPerCeilingRead: every 32 boxes (moving one costs well under a
  // microsecond, or, for a box moved far among long boxes, a walk of the
  // broadphase's trees that can take a millisecond), every 1,024 pairs
  // found (tens of nanoseconds each), every 32 pairs tested.
  static constexpr uint64_t kUnitsPerCeilingRead = 1024;
  static constexpr uint64_t kUnitsPerBox = 32;

  // Bullet's test of a pair found (group against mask, both ways), read
  // against the step's meter: past its ceiling no pair is added.
  class PairFilter : public btOverlapFilterCallback {
   public:
    explicit PairFilter(CeilingMeter& meter) : meter_(meter) {}
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if (meter_.Passed()) return false;
      return (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
             (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
    }

   private:
    CeilingMeter& meter_;
  };

  // updateAabbs as Bullet has it, reading the ceiling on the way; false,
  // the rest of the boxes not moved, once it is past.
  bool UpdateAabbsWithin(CeilingMeter& meter) {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      if (meter.Passed(kUnitsPerBox)) return false;
      btCollisionObject* object = m_collisionObjects[i];
      if (m_forceUpdateAllAabbs || object->isActive()) updateSingleAabb(object);
    }
    return true;
  }

  PhysicsWorld& owner_;
  // The steps of the Step call under way; empty between calls.
  PhysicsStepResult taken_;
};

uint32_t PutBackDivergedBodies(btDiscreteDynamicsWorld& world) {
  uint32_t count = 0;
  const btCollisionObjectArray& objects = world.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    btRigidBody* body = btRigidBody::upcast(objects[i]);
    if (!body || body->isStaticOrKinematicObject()) continue;
    if (IsFinite(body->getWorldTransform()) && IsFinite(body->getLinearVelocity()) &&
        IsFinite(body->getAngularVelocity()))
      continue;
    btTransform start;
    start.setIdentity();
    if (btMotionState* state = body->getMotionState()) state->getWorldTransform(start);
    if (!IsFinite(start)) start.setIdentity();
    body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->clearForces();
    body->setCenterOfMassTransform(start);
    ++count;
  }
  return count;
}

PhysicsWorld::PhysicsWorld() = default;

PhysicsWorld::~PhysicsWorld() { Destroy(); }

btDiscreteDynamicsWorld* PhysicsWorld::DynamicsWorld() const { return dynamicsWorld_.get(); }

btCollisionDispatcher* PhysicsWorld::Dispatcher() const { return dispatcher_.get(); }

PhysicsWorld::StepGateHandle PhysicsWorld::InstallStepGate(StepGate gate, const CpuCeiling& ceiling) {
  if (stepGate_ || !gate) return StepGateHandle();
  stepGate_ = std::move(gate);
  stepCeiling_ = &ceiling;
  return StepGateHandle(this);
}

bool PhysicsWorld::StepAllowed(btDiscreteDynamicsWorld& world) const { return !stepGate_ || stepGate_(world); }

PhysicsWorld::StepGateHandle& PhysicsWorld::StepGateHandle::operator=(StepGateHandle&& other) noexcept {
  if (this != &other) {
    Release();
    world_ = other.world_;
    other.world_ = nullptr;
  }
  return *this;
}

void PhysicsWorld::StepGateHandle::Release() {
  if (world_) {
    world_->stepGate_ = nullptr;
    world_->stepCeiling_ = nullptr;
  }
  world_ = nullptr;
}

void PhysicsWorld::Create(const XMLConfig& config) {
  Destroy();
  const BulletPhysicsSettings& settings = config.bulletPhysics;
  framePerSecond = settings.framePerSecond >= 1 ? settings.framePerSecond : 60;
  fixedTimeStep = 1.0f / static_cast<float>(framePerSecond);

  // Default construction info: pools of 4096 and the EPA penetration solver.
  btDefaultCollisionConstructionInfo info;
  collisionConfiguration_ = std::make_unique<btDefaultCollisionConfiguration>(info);
  dispatcher_ = std::make_unique<StepDispatcher>(collisionConfiguration_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  dynamicsWorld_ = std::make_unique<GuardedWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(),
                                                  collisionConfiguration_.get(), *this);

  const float gravity = static_cast<float>(-9.8 * settings.gravityScale);
  dynamicsWorld_->setGravity(btVector3(0.0f, gravity, 0.0f));
  btContactSolverInfo& solverInfo = dynamicsWorld_->getSolverInfo();
  // Above 600 steps a second the derived count would be 0 and the solver
  // would never run: every joint and contact ignored, the bodies frozen.
  solverInfo.m_numIterations = settings.worldSolverInfoNumIterations >= 1
                                   ? settings.worldSolverInfoNumIterations
                                   : std::max(600 / framePerSecond, 1);
  solverInfo.m_splitImpulse = settings.worldSolverInfoSplitImpulse != 0 ? 1 : 0;

  if (settings.worldAddFloorPlane != 0) {
    // Plane y = 1 in its own frame, moved down by 1: the floor is y = 0.
    floorShape_ = std::make_unique<btStaticPlaneShape>(btVector3(0.0f, 1.0f, 0.0f), 1.0f);
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(0.0f, -1.0f, 0.0f));
    floorMotionState_ = std::make_unique<btDefaultMotionState>(start);
    btRigidBody::btRigidBodyConstructionInfo floorInfo(0.0f, floorMotionState_.get(), floorShape_.get(),
                                                       btVector3(0, 0, 0));
    floorBody_ = std::make_unique<btRigidBody>(floorInfo);
    floorBody_->setCollisionFlags(floorBody_->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    floorBody_->setActivationState(DISABLE_DEACTIVATION);
    // Group and mask -1: the floor collides with every group.
    dynamicsWorld_->addRigidBody(floorBody_.get(), -1, -1);
  }
}

PhysicsStepResult PhysicsWorld::StepFrame() {
  if (!dynamicsWorld_) return PhysicsStepResult();
  const int steps = framePerSecond / 30;
  return dynamicsWorld_->Step(static_cast<float>(steps) * fixedTimeStep, steps, fixedTimeStep);
}

PhysicsStepResult PhysicsWorld::StepOnce() {
  if (!dynamicsWorld_) return PhysicsStepResult();
  return dynamicsWorld_->Step(fixedTimeStep, 1, fixedTimeStep);
}

size_t PhysicsWorld::BodyPairHash::operator()(const BodyPair& pair) const {
  const size_t first = std::hash<const void*>()(pair.first);
  return first ^ (std::hash<const void*>()(pair.second) + 0x9e3779b97f4a7c15ull + (first << 6) + (first >> 2));
}

namespace {

std::pair<const btRigidBody*, const btRigidBody*> InAddressOrder(const btRigidBody* a, const btRigidBody* b) {
  if (std::less<const btRigidBody*>()(b, a)) std::swap(a, b);
  return {a, b};
}

}  // namespace

// As Bullet's own constraint references do for the first joint: each body
// takes the other on its list, a first, then b.
void PhysicsWorld::LinkJoint(btRigidBody& a, btRigidBody& b) {
  if (++jointsBetween_[InAddressOrder(&a, &b)] != 1) return;
  a.setIgnoreCollisionCheck(&b, true);
  if (&a != &b) b.setIgnoreCollisionCheck(&a, true);
}

void PhysicsWorld::UnlinkJoint(btRigidBody& a, btRigidBody& b) {
  const auto found = jointsBetween_.find(InAddressOrder(&a, &b));
  if (found == jointsBetween_.end() || --found->second != 0) return;
  jointsBetween_.erase(found);
  a.setIgnoreCollisionCheck(&b, false);
  if (&a != &b) b.setIgnoreCollisionCheck(&a, false);
}

void PhysicsWorld::Destroy() {
  if (dynamicsWorld_ && (!jointOwners_.empty() || !bodyOwners_.empty())) {
    // A model's bodies and joints are still in: they leave at once, their
    // owners keeping them in no world, ready for the next world.
    std::unordered_map<const btTypedConstraint*, JointObjects*> constraints;
    for (JointObjects* joint : jointOwners_) constraints.emplace(joint->Constraint(), joint);
    std::unordered_map<const btCollisionObject*, RigidBodyObjects*> bodies;
    for (RigidBodyObjects* body : bodyOwners_) bodies.emplace(body->Body(), body);
    TakeOutOfWorld(*dynamicsWorld_, std::move(constraints), std::move(bodies));
  }
  if (floorBody_ && dynamicsWorld_) dynamicsWorld_->removeRigidBody(floorBody_.get());
  floorBody_.reset();
  floorMotionState_.reset();
  floorShape_.reset();
  dynamicsWorld_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  collisionConfiguration_.reset();
  jointsBetween_.clear();
  framePerSecond = 0;
  fixedTimeStep = 0;
}

}  // namespace VELDRUN
