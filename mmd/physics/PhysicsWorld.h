#pragma once
// mmd/physics: the rigid bodies and joints in the Bullet world, their
// exchange with the bones at every step and the additional collider.
// The Bullet dynamics world of the model with its fixed frame rate and
// optional floor. Bullet's declarations come along where its headers are on
// the include path (the mmd libraries); the driver holds the world without.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

#if __has_include(<btBulletDynamicsCommon.h>)
#include <btBulletDynamicsCommon.h>
#endif

class btDefaultCollisionConfiguration;
class btCollisionDispatcher;
struct btDbvtBroadphase;
class btSequentialImpulseConstraintSolver;
class btStaticPlaneShape;
struct btDefaultMotionState;

namespace VELDRUN {

class XMLConfig;

// Everything here is owned and deleted by the world itself; the model's
// bodies and constraints are only added to the dynamics world.
class PhysicsWorld {
 public:
  PhysicsWorld() = default;
  ~PhysicsWorld();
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

}  // namespace VELDRUN
