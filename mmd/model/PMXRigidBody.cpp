#include "mmd/model/PMXRigidBody.h"

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <utility>

#include "mmd/model/PMXJoint.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

PMXRigidBody::PMXRigidBody(PMXModel* owner) : model(owner) {}

PMXRigidBody::~PMXRigidBody() { DestroyBody(); }

void PMXRigidBody::Reset() {
  DestroyBody();
  PMXModel* owner = model;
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
      if (static_cast<uint32_t>(index) < model->rigidBodies.count &&
          model->rigidBodies[static_cast<uint32_t>(index)].get() == this) {
        bone->rigidBody = model->rigidBodies[static_cast<uint32_t>(index)];
      }
    }
  }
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

namespace {

// The world of the first of these bodies in one; bodies in another world
// leave it one by one.
btDiscreteDynamicsWorld* WorldOf(const AlignedArray<SharedHandle<PMXRigidBody>>& bodies,
                                 const AlignedArray<SharedHandle<PMXJoint>>& joints) {
  for (const auto& body : bodies)
    if (body && body->body && body->world) return body->world;
  for (const auto& joint : joints)
    if (joint && joint->constraint && joint->world) return joint->world;
  return nullptr;
}

void DropPairsOf(btDiscreteDynamicsWorld& world, const std::unordered_map<const btCollisionObject*, PMXRigidBody*>& ours) {
  btOverlappingPairCache* cache = world.getBroadphase()->getOverlappingPairCache();
  btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
  auto isOurs = [&ours](const btBroadphaseProxy* proxy) {
    return ours.count(static_cast<const btCollisionObject*>(proxy->m_clientObject)) != 0;
  };
  // From the end: a removal moves the last pair, already kept, into its slot.
  for (int i = pairs.size() - 1; i >= 0; --i) {
    btBroadphaseProxy* a = pairs[i].m_pProxy0;
    btBroadphaseProxy* b = pairs[i].m_pProxy1;
    if (isOurs(a) || isOurs(b)) cache->removeOverlappingPair(a, b, world.getDispatcher());
  }
}

}  // namespace

void TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies) {
  btDiscreteDynamicsWorld* world = WorldOf(bodies, joints);
  if (!world) return;
  std::unordered_map<const btTypedConstraint*, PMXJoint*> constraints;
  for (const auto& joint : joints)
    if (joint && joint->constraint && joint->world == world) constraints.emplace(joint->constraint, joint.get());
  std::unordered_map<const btCollisionObject*, PMXRigidBody*> ours;
  for (const auto& body : bodies)
    if (body && body->body && body->world == world) ours.emplace(body->body, body.get());

  // Constraints first, as one by one: a removal finds its constraint where
  // this walk stands, and the last one fills the slot.
  for (int i = 0; i < world->getNumConstraints() && !constraints.empty();) {
    auto found = constraints.find(world->getConstraint(i));
    if (found == constraints.end()) {
      ++i;
      continue;
    }
    world->removeConstraint(found->second->constraint);
    found->second->world = nullptr;
    constraints.erase(found);
  }
  DropPairsOf(*world, ours);
  // The world keeps its moving bodies in the order of its objects.
  const btCollisionObjectArray& objects = world->getCollisionObjectArray();
  for (int i = 0; i < objects.size() && !ours.empty();) {
    auto found = ours.find(objects[i]);
    if (found == ours.end()) {
      ++i;
      continue;
    }
    world->removeRigidBody(found->second->body);
    found->second->world = nullptr;
    ours.erase(found);
  }
}

void PMXRigidBody::DestroyBody() {
  if (body) {
    if (world) world->removeRigidBody(body);
    delete body;
    body = nullptr;
  }
  world = nullptr;
  delete motionState;
  motionState = nullptr;
  delete shape;
  shape = nullptr;
}

}  // namespace VELDRUN
