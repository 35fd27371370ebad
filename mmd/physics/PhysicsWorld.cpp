#include "mmd/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/XMLConfig.h"
#include "core/PoseMath.h"
#include "mmd/model/PMXBone.h"
#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {
namespace {

bool IsFinite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

bool IsFinite(const btTransform& t) {
  const btMatrix3x3& basis = t.getBasis();
  return IsFinite(t.getOrigin()) && IsFinite(basis[0]) && IsFinite(basis[1]) && IsFinite(basis[2]);
}

// The dynamics world with the owner's gate before each of its steps and the
// put-back after it; Step returns what its steps did. An override
// rather than a tick callback: the callbacks and the world's user pointer
// stay free for whoever watches the steps, and the question comes after
// Bullet has read the followers' poses but before its broadphase finds the
// pairs.
class GuardedDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  GuardedDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                       btCollisionConfiguration* configuration, PhysicsWorld& owner)
      : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), owner_(owner) {}

  // stepSimulation with the result of the Bullet steps it takes.
  PhysicsStepResult Step(btScalar time, int maxSteps, btScalar fixedStep) {
    taken_ = PhysicsStepResult();
    stepSimulation(time, maxSteps, fixedStep);
    return std::exchange(taken_, PhysicsStepResult());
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
  PhysicsWorld& owner_;
  // The steps of the Step call under way; empty between calls.
  PhysicsStepResult taken_;
};

}  // namespace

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

PhysicsWorld::~PhysicsWorld() { Destroy(); }

PhysicsWorld::StepGateHandle PhysicsWorld::InstallStepGate(StepGate gate) {
  if (stepGate_ || !gate) return StepGateHandle();
  stepGate_ = std::move(gate);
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
  if (world_) world_->stepGate_ = nullptr;
  world_ = nullptr;
}

void PhysicsWorld::Create(const XMLConfig& config) {
  Destroy();
  const BulletPhysicsSettings& settings = config.bulletPhysics;
  framePerSecond = settings.framePerSecond >= 1 ? settings.framePerSecond : 60;
  fixedTimeStep = 1.0f / static_cast<float>(framePerSecond);

  // Default construction info: pools of 4096 and the EPA penetration solver.
  btDefaultCollisionConstructionInfo info;
  collisionConfiguration = new btDefaultCollisionConfiguration(info);
  dispatcher = new btCollisionDispatcher(collisionConfiguration);
  broadphase = new btDbvtBroadphase();
  solver = new btSequentialImpulseConstraintSolver();
  dynamicsWorld =
      new GuardedDynamicsWorld(dispatcher, broadphase, solver, collisionConfiguration, *this);

  const float gravity = static_cast<float>(-9.8 * settings.gravityScale);
  dynamicsWorld->setGravity(btVector3(0.0f, gravity, 0.0f));
  btContactSolverInfo& solverInfo = dynamicsWorld->getSolverInfo();
  // Above 600 steps a second the derived count would be 0 and the solver
  // would never run: every joint and contact ignored, the bodies frozen.
  solverInfo.m_numIterations = settings.worldSolverInfoNumIterations >= 1
                                   ? settings.worldSolverInfoNumIterations
                                   : std::max(600 / framePerSecond, 1);
  solverInfo.m_splitImpulse = settings.worldSolverInfoSplitImpulse != 0 ? 1 : 0;

  if (settings.worldAddFloorPlane != 0) {
    // Plane y = 1 in its own frame, moved down by 1: the floor is y = 0.
    floorShape = new btStaticPlaneShape(btVector3(0.0f, 1.0f, 0.0f), 1.0f);
    btTransform start;
    start.setIdentity();
    start.setOrigin(btVector3(0.0f, -1.0f, 0.0f));
    floorMotionState = new btDefaultMotionState(start);
    btRigidBody::btRigidBodyConstructionInfo floorInfo(0.0f, floorMotionState, floorShape, btVector3(0, 0, 0));
    floorBody = new btRigidBody(floorInfo);
    floorBody->setCollisionFlags(floorBody->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    floorBody->setActivationState(DISABLE_DEACTIVATION);
    // Group and mask -1: the floor collides with every group.
    dynamicsWorld->addRigidBody(floorBody, -1, -1);
  }
}

PhysicsStepResult PhysicsWorld::StepFrame() {
  if (!dynamicsWorld) return PhysicsStepResult();
  const int steps = framePerSecond / 30;
  return static_cast<GuardedDynamicsWorld*>(dynamicsWorld)
      ->Step(static_cast<float>(steps) * fixedTimeStep, steps, fixedTimeStep);
}

PhysicsStepResult PhysicsWorld::StepOnce() {
  if (!dynamicsWorld) return PhysicsStepResult();
  return static_cast<GuardedDynamicsWorld*>(dynamicsWorld)->Step(fixedTimeStep, 1, fixedTimeStep);
}

void PhysicsWorld::Destroy() {
  if (floorBody) {
    if (dynamicsWorld) dynamicsWorld->removeRigidBody(floorBody);
    delete floorBody;
    floorBody = nullptr;
  }
  delete floorMotionState;
  floorMotionState = nullptr;
  delete floorShape;
  floorShape = nullptr;
  delete dynamicsWorld;
  dynamicsWorld = nullptr;
  delete solver;
  solver = nullptr;
  delete broadphase;
  broadphase = nullptr;
  delete dispatcher;
  dispatcher = nullptr;
  delete collisionConfiguration;
  collisionConfiguration = nullptr;
  framePerSecond = 0;
  fixedTimeStep = 0;
}

void PMXKinematicMotionState::getWorldTransform(btTransform& out) const {
  out = ToBtTransform(bone ? PoseMultiply(bone->globalMatrix, offset) : offset);
}

btTransform ToBtTransform(const PoseTransform& t) {
  const Matrix3& r = t.rotation;
  btMatrix3x3 basis(r.row[0].x, r.row[0].y, r.row[0].z, r.row[1].x, r.row[1].y, r.row[1].z, r.row[2].x, r.row[2].y,
                    r.row[2].z);
  return btTransform(basis, btVector3(t.origin.x, t.origin.y, t.origin.z));
}

PoseTransform FromBtTransform(const btTransform& t) {
  PoseTransform p;
  const btMatrix3x3& basis = t.getBasis();
  for (int i = 0; i < 3; ++i) {
    const btVector3& row = basis[i];
    p.rotation.row[i] = MakeVec4(row.x(), row.y(), row.z());
  }
  const btVector3& o = t.getOrigin();
  p.origin = MakeVec4(o.x(), o.y(), o.z());
  return p;
}

}  // namespace VELDRUN
