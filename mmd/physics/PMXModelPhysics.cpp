#include <cstdint>

#include "mmd/model/PMXModel.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

// Group 1 << (group & 31) and the record's mask, both as the 16-bit values
// the model format stores.
void PMXModel::AddRigidBodiesToWorld() {
  if (!physicsWorld || !physicsWorld->dynamicsWorld) return;
  btDiscreteDynamicsWorld* dynamics = physicsWorld->dynamicsWorld;
  for (auto& body : rigidBodies) {
    if (!body || !body->body || body->world) continue;
    const auto group = static_cast<int16_t>(static_cast<uint16_t>(1u << (body->collisionGroupID & 31)));
    const auto mask = static_cast<int16_t>(static_cast<uint16_t>(body->collisionMask));
    dynamics->addRigidBody(body->body, group, mask);
    body->world = dynamics;
  }
}

// Joints whose bodies follow their bones for this motion stay out.
void PMXModel::AddJointsToWorld() {
  if (!physicsWorld || !physicsWorld->dynamicsWorld) return;
  btDiscreteDynamicsWorld* dynamics = physicsWorld->dynamicsWorld;
  for (auto& joint : joints) {
    if (!joint || !joint->constraint || joint->world) continue;
    if (joint->rigidBodyA && joint->rigidBodyA->physicsOff) continue;
    if (joint->rigidBodyB && joint->rigidBodyB->physicsOff) continue;
    // The two bodies of a joint do not collide with each other: the joint
    // holds them where the model placed them, often overlapping, and a
    // contact pushing them apart would fight it at every step.
    dynamics->addConstraint(joint->constraint, true);
    joint->world = dynamics;
  }
}

}  // namespace VELDRUN
