// Deleting the Bullet objects of bodies and joints, one by one or all of a
// model's at once.
#include "mmd/physics/BulletObjects.h"

#include <btBulletDynamicsCommon.h>

#include <unordered_map>

namespace VELDRUN {

RigidBodyObjects::~RigidBodyObjects() {
  PMXRigidBody& r = record_;
  if (r.body) {
    if (r.world) r.world->removeRigidBody(r.body);
    delete r.body;
    r.body = nullptr;
  }
  r.world = nullptr;
  delete r.motionState;
  r.motionState = nullptr;
  delete r.shape;
  r.shape = nullptr;
}

JointObjects::~JointObjects() {
  PMXJoint& j = record_;
  if (j.constraint) {
    if (j.world) j.world->removeConstraint(j.constraint);
    delete j.constraint;
    j.constraint = nullptr;
  }
  j.world = nullptr;
}

namespace bullet_objects {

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

void DropPairsOf(btDiscreteDynamicsWorld& world,
                 const std::unordered_map<const btCollisionObject*, PMXRigidBody*>& ours) {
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

}  // namespace bullet_objects

void TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies) {
  btDiscreteDynamicsWorld* world = bullet_objects::WorldOf(bodies, joints);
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
  bullet_objects::DropPairsOf(*world, ours);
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

}  // namespace VELDRUN
