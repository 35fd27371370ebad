/*
 * Manages a rigid body's lifetime and its tie to a bone. Reset and the destructor drop the Bullet
 * objects through DestroyBody. LinkBone resolves the bone index against the model's bone list and
 * marks that bone. For simulated bodies it also runs the freeze list, which can walk up the parent
 * chain and switch physics off.
 */
#include "mmd/model/PMXRigidBody.h"

#include <memory>
#include <utility>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

PMXRigidBody::PMXRigidBody(PMXModel* owner) : model(owner) {}

PMXRigidBody::~PMXRigidBody() { DestroyBody(); }

void PMXRigidBody::Reset() {
  DestroyBody();
  PMXModel* owner = model;
  // The collider shape survives the rebuild: it is moved out before destruction and moved back
  // after.
  ColliderShape keep = std::move(collider);
  std::destroy_at(this);
  std::construct_at(this, owner);
  collider = std::move(keep);
}

void PMXRigidBody::LinkBone(const XMLConfig& config) {
  noBone = boneID == -1 ? 1 : 0;
  bone.reset();
  if (!model) return;
  if (boneID == -1) {
    if (model->bones.count) bone = model->bones[0];
  } else if (boneID >= 0 && static_cast<uint32_t>(boneID) < model->bones.count) {
    bone = model->bones[static_cast<uint32_t>(boneID)];
    if (bone && rigidBodyType != 0) {
      ApplyFreezeList(config);
      // Only the model's own shared entry for this body is stored in the bone, so a body that is
      // not at its index in the list never becomes the bone's rigid body.
      if (static_cast<uint32_t>(index) < model->rigidBodies.count &&
          model->rigidBodies[static_cast<uint32_t>(index)].get() == this) {
        bone->rigidBody = model->rigidBodies[static_cast<uint32_t>(index)];
      }
    }
  }
  // Bodies with index -1 mark the bone just as linked bodies do. Only type 0 bodies, which follow
  // their bone, also mark it kinematic.
  if (bone) {
    bone->hasRigidBody = 1;
    if (rigidBodyType == 0) bone->hasKinematicRigidBody = 1;
  }
}

void PMXRigidBody::ApplyFreezeList(const XMLConfig& config) {
  if (!bone) return;
  uint32_t limit = model ? model->bones.count + 1 : 1;
  for (const FreezeEntry& entry : config.freezeRigidBodyList) {
    const PMXBone* b = bone.get();
    // The hierarchy has no loops after loading; the step limit is a guard.
    for (uint32_t step = 0; b && step <= limit; ++step) {
      if (!b->nameJp.empty() && b->nameJp == entry.boneName) {
        freezed = 1;
        physicsOff = 1;
        return;
      }
      if (entry.recursively == 0) break;
      b = b->parentBone.get();
    }
  }
}

void PMXRigidBody::DestroyBody() {
  bulletObjects.reset();
}

}  // namespace VELDRUN
