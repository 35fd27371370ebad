/*
 * Drops a joint's constraint objects on reset and on destruction.
 */
#include "mmd/model/PMXJoint.h"

#include <memory>

#include "mmd/model/PMXRigidBody.h"

namespace VELDRUN {

PMXJoint::~PMXJoint() { DestroyConstraint(); }

void PMXJoint::Reset() {
  // The constraint goes first, so the destructor run by destroy_at finds the pointer already
  // empty.
  DestroyConstraint();
  PMXModel* owner = model;
  std::destroy_at(this);
  std::construct_at(this, owner);
}

void PMXJoint::DestroyConstraint() {
  bulletObjects.reset();
}

}  // namespace VELDRUN
