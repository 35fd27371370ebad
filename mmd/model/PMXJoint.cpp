#include "mmd/model/PMXJoint.h"

#include <btBulletDynamicsCommon.h>

#include <memory>

#include "mmd/model/PMXRigidBody.h"

namespace VELDRUN {

PMXJoint::~PMXJoint() { DestroyConstraint(); }

void PMXJoint::Reset() {
  DestroyConstraint();
  PMXModel* owner = model;
  std::destroy_at(this);
  std::construct_at(this, owner);
}

void PMXJoint::DestroyConstraint() {
  if (constraint) {
    if (world) world->removeConstraint(constraint);
    delete constraint;
    constraint = nullptr;
  }
  world = nullptr;
}

}  // namespace VELDRUN
