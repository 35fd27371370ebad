#pragma once
// The Bullet dynamics world of the model with its fixed frame rate and
// optional floor, the motion states of the model's rigid bodies, and the
// conversions between Bullet transforms and pose transforms.
#include <btBulletDynamicsCommon.h>

#include <cstdint>

#include "mmd/PMXTypes.h"

namespace VELDRUN {

class XMLConfig;

// Everything here is owned and deleted by the world itself; the model's
// bodies and constraints are only added to the dynamics world.
class PhysicsWorld {
 public:
  PhysicsWorld() = default;
  ~PhysicsWorld() { Destroy(); }
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Builds the world from the bulletPhysics keys; any previous content goes
  // first.
  void Create(const XMLConfig& config);
  // One 1/30-second frame in steps of the fixed step; nothing without a
  // dynamics world.
  void StepFrame();
  // Removes the floor and deletes everything; frame rate and step become 0.
  void Destroy();

  btDefaultCollisionConfiguration* collisionConfiguration = nullptr;
  btCollisionDispatcher* dispatcher = nullptr;
  btDbvtBroadphase* broadphase = nullptr;
  btSequentialImpulseConstraintSolver* solver = nullptr;
  btDiscreteDynamicsWorld* dynamicsWorld = nullptr;  // null: no physics
  btStaticPlaneShape* floorShape = nullptr;
  btDefaultMotionState* floorMotionState = nullptr;
  btRigidBody* floorBody = nullptr;
  int32_t framePerSecond = 0;
  float fixedTimeStep = 0;
};

// Motion state of a simulated body: Bullet writes the simulated pose into it.
class PMXSimpleMotionState : public btMotionState {
 public:
  explicit PMXSimpleMotionState(const btTransform& start) : transform(start) {}
  ~PMXSimpleMotionState() override = default;
  void getWorldTransform(btTransform& out) const override { out = transform; }
  void setWorldTransform(const btTransform& in) override { transform = in; }

  btTransform transform;
};

// Motion state of a body that follows its bone: Bullet reads the bone's
// global transform, the body's local transform applied first.
class PMXKinematicMotionState : public btMotionState {
 public:
  PMXKinematicMotionState(const SharedHandle<PMXBone>& linked, const PoseTransform& local)
      : bone(linked), offset(local) {}
  ~PMXKinematicMotionState() override = default;
  void getWorldTransform(btTransform& out) const override;
  void setWorldTransform(const btTransform&) override {}

  SharedHandle<PMXBone> bone;
  PoseTransform offset;
};

btTransform ToBtTransform(const PoseTransform& t);
PoseTransform FromBtTransform(const btTransform& t);

}  // namespace VELDRUN
