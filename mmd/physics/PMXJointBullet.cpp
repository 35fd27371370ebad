// The joint's six-degree-of-freedom spring constraint between its bodies.
#include <memory>
#include <utility>

#include "core/Console.h"
#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsWorld.h"
#include "mmd/physics/RigidBodySync.h"

namespace VELDRUN {

// Returns false when the joint already has a constraint or a world, or when either body has no
// Bullet body yet, so both bodies' CreateBody must run first; a missing body record only prints a
// warning and returns true with no constraint. The new constraint goes to the joint's owner
// outside any world, and EnterPhysicsWorld adds it later.
bool PMXJoint::CreateConstraint() {
  if (BulletConstraint(*this) || WorldOf(*this)) return false;
  if (!rigidBodyA || !rigidBodyB) {
    if (!rigidBodyA) ConsolePrint("PMXJoint: Warning: Not found RigidBody %d", targetRigidBodyIDA);
    if (!rigidBodyB) ConsolePrint("PMXJoint: Warning: Not found RigidBody %d", targetRigidBodyIDB);
    return true;
  }
  btRigidBody* bodyA = BulletBody(*rigidBodyA);
  btRigidBody* bodyB = BulletBody(*rigidBodyB);
  if (!bodyA || !bodyB) return false;

  // The bodies' start transforms carry the root bone's offset too.
  PoseTransform joint;
  joint.rotation = JointBasisFromEuler(rotation);
  joint.origin = MakeVec4(position.x, position.y, position.z);
  if (model && model->rootBone) joint.origin = Vec3Add(joint.origin, model->rootBone->globalMatrix.origin);

  const btTransform frame = ToBtTransform(joint);
  // The one world-space frame, seen from each body's current transform: at creation both frames
  // coincide, so the constraint starts with no offset to correct.
  const btTransform frameA = bodyA->getWorldTransform().inverse() * frame;
  const btTransform frameB = bodyB->getWorldTransform().inverse() * frame;
  // With true, Bullet measures the limits and springs in frame A.
  auto constraint = std::make_unique<btGeneric6DofSpringConstraint>(*bodyA, *bodyB, frameA, frameB, true);

  constraint->setLinearLowerLimit(btVector3(limitPosFrom.x, limitPosFrom.y, limitPosFrom.z));
  constraint->setLinearUpperLimit(btVector3(limitPosTo.x, limitPosTo.y, limitPosTo.z));
  // Bullet brings each angle into -pi..pi.
  constraint->setAngularLowerLimit(btVector3(limitRotFrom.x, limitRotFrom.y, limitRotFrom.z));
  constraint->setAngularUpperLimit(btVector3(limitRotTo.x, limitRotTo.y, limitRotTo.z));

  const float springs[6] = {springPosition.x, springPosition.y, springPosition.z,
                            springRotation.x, springRotation.y, springRotation.z};
  for (int i = 0; i < 6; ++i) {
    // A zero stiffness leaves that axis without a spring; Bullet numbers axes 0 to 2 as linear and
    // 3 to 5 as angular, matching the order of the array.
    if (springs[i] == 0.0f) continue;
    constraint->setStiffness(i, springs[i]);
    constraint->enableSpring(i, true);
  }
  BulletObjectsFor(*this).SetConstraint(std::move(constraint));
  return true;
}

}  // namespace VELDRUN
