// The owners of the Bullet objects of bodies and joints, and taking all of
// a model's out of their world at once.
#include "mmd/physics/BulletObjects.h"

#include <memory>
#include <unordered_map>
#include <utility>

namespace VELDRUN {

RigidBodyObjects::~RigidBodyObjects() {
  if (body_ && World()) World()->removeRigidBody(body_.get());
  LeftWorld();
}

void RigidBodyObjects::SetBody(std::unique_ptr<btMotionState> motionState, std::unique_ptr<btRigidBody> body) {
  motionState_ = std::move(motionState);
  body_ = std::move(body);
}

void RigidBodyObjects::AddToWorld(PhysicsWorld& world, int group, int mask) {
  if (!body_ || world_ || !world.DynamicsWorld()) return;
  world.DynamicsWorld()->addRigidBody(body_.get(), group, mask);
  world.bodyOwners_.insert(this);
  world_ = &world;
}

void RigidBodyObjects::LeftWorld() {
  if (world_) world_->bodyOwners_.erase(this);
  world_ = nullptr;
}

JointObjects::~JointObjects() {
  if (constraint_ && World()) World()->removeConstraint(constraint_.get());
  LeftWorld();
}

void JointObjects::SetConstraint(std::unique_ptr<btGeneric6DofSpringConstraint> constraint) {
  constraint_ = std::move(constraint);
}

void JointObjects::AddToWorld(PhysicsWorld& world) {
  if (!constraint_ || world_ || !world.DynamicsWorld()) return;
  // The world keeps the two bodies from colliding, once for all the joints
  // between them: Bullet's own way (addConstraint with true) lists the other
  // body again for each joint.
  world.DynamicsWorld()->addConstraint(constraint_.get(), false);
  world.LinkJoint(constraint_->getRigidBodyA(), constraint_->getRigidBodyB());
  world.jointOwners_.insert(this);
  world_ = &world;
}

void JointObjects::LeftWorld() {
  if (world_) {
    world_->UnlinkJoint(constraint_->getRigidBodyA(), constraint_->getRigidBodyB());
    world_->jointOwners_.erase(this);
  }
  world_ = nullptr;
}

// Only the physics makes a record's owner, of the record's own kind.
const RigidBodyObjects* BulletObjectsOf(const PMXRigidBody& body) {
  return static_cast<const RigidBodyObjects*>(body.bulletObjects.get());
}

RigidBodyObjects& BulletObjectsFor(PMXRigidBody& body) {
  if (!body.bulletObjects) body.bulletObjects = std::make_unique<RigidBodyObjects>();
  return static_cast<RigidBodyObjects&>(*body.bulletObjects);
}

const JointObjects* BulletObjectsOf(const PMXJoint& joint) {
  return static_cast<const JointObjects*>(joint.bulletObjects.get());
}

JointObjects& BulletObjectsFor(PMXJoint& joint) {
  if (!joint.bulletObjects) joint.bulletObjects = std::make_unique<JointObjects>();
  return static_cast<JointObjects&>(*joint.bulletObjects);
}

namespace bullet_objects {

// What `get` gives of a record's owner; null without an owner.
template <typename Owner, typename Object>
Object* Through(const Owner* owner, Object* (Owner::*get)() const) {
  return owner ? (owner->*get)() : nullptr;
}

}  // namespace bullet_objects

btRigidBody* BulletBody(const PMXRigidBody& body) {
  return bullet_objects::Through(BulletObjectsOf(body), &RigidBodyObjects::Body);
}
btCollisionShape* BulletShape(const PMXRigidBody& body) {
  return bullet_objects::Through(BulletObjectsOf(body), &RigidBodyObjects::Shape);
}
btMotionState* BulletMotionState(const PMXRigidBody& body) {
  return bullet_objects::Through(BulletObjectsOf(body), &RigidBodyObjects::MotionState);
}
btDiscreteDynamicsWorld* WorldOf(const PMXRigidBody& body) {
  return bullet_objects::Through(BulletObjectsOf(body), &RigidBodyObjects::World);
}
btGeneric6DofSpringConstraint* BulletConstraint(const PMXJoint& joint) {
  return bullet_objects::Through(BulletObjectsOf(joint), &JointObjects::Constraint);
}
btDiscreteDynamicsWorld* WorldOf(const PMXJoint& joint) {
  return bullet_objects::Through(BulletObjectsOf(joint), &JointObjects::World);
}

namespace bullet_objects {

// The world of the first of these bodies in one; bodies in another world
// are left in it.
btDiscreteDynamicsWorld* SharedWorldOf(const AlignedArray<SharedHandle<PMXRigidBody>>& bodies,
                                       const AlignedArray<SharedHandle<PMXJoint>>& joints) {
  for (const auto& body : bodies)
    if (body && BulletBody(*body) && WorldOf(*body)) return WorldOf(*body);
  for (const auto& joint : joints)
    if (joint && BulletConstraint(*joint) && WorldOf(*joint)) return WorldOf(*joint);
  return nullptr;
}

void DropPairsOf(btDiscreteDynamicsWorld& world,
                 const std::unordered_map<const btCollisionObject*, RigidBodyObjects*>& ours) {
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

namespace bullet_objects {

// The constraints and bodies of `world` out of it, as TakeOutOfWorld says;
// goOn(objects in the world) is asked before each body taken out: false
// leaves the rest in and answers false.
template <typename GoOn>
bool TakeOutWhile(btDiscreteDynamicsWorld& dynamics,
                  std::unordered_map<const btTypedConstraint*, JointObjects*> constraints,
                  std::unordered_map<const btCollisionObject*, RigidBodyObjects*> ours, GoOn goOn) {
  btDiscreteDynamicsWorld* world = &dynamics;
  // Constraints first, as one by one: a removal finds its constraint where
  // this walk stands, and the last one fills the slot.
  for (int i = 0; i < world->getNumConstraints() && !constraints.empty();) {
    auto found = constraints.find(world->getConstraint(i));
    if (found == constraints.end()) {
      ++i;
      continue;
    }
    world->removeConstraint(found->second->Constraint());
    found->second->LeftWorld();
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
    if (!goOn(static_cast<uint64_t>(objects.size()))) return false;
    world->removeRigidBody(found->second->Body());
    found->second->LeftWorld();
    ours.erase(found);
  }
  return true;
}

// The model's constraints and bodies in the world of its first one, with
// their owners; null world when none is in one.
btDiscreteDynamicsWorld* OwnersInWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                                       const AlignedArray<SharedHandle<PMXRigidBody>>& bodies,
                                       std::unordered_map<const btTypedConstraint*, JointObjects*>& constraints,
                                       std::unordered_map<const btCollisionObject*, RigidBodyObjects*>& ours) {
  btDiscreteDynamicsWorld* world = SharedWorldOf(bodies, joints);
  if (!world) return nullptr;
  for (const auto& joint : joints)
    if (joint && BulletConstraint(*joint) && WorldOf(*joint) == world)
      constraints.emplace(BulletConstraint(*joint), &BulletObjectsFor(*joint));
  for (const auto& body : bodies)
    if (body && BulletBody(*body) && WorldOf(*body) == world) ours.emplace(BulletBody(*body), &BulletObjectsFor(*body));
  return world;
}

}  // namespace bullet_objects

void TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies) {
  std::unordered_map<const btTypedConstraint*, JointObjects*> constraints;
  std::unordered_map<const btCollisionObject*, RigidBodyObjects*> ours;
  btDiscreteDynamicsWorld* world = bullet_objects::OwnersInWorld(joints, bodies, constraints, ours);
  if (world) TakeOutOfWorld(*world, std::move(constraints), std::move(ours));
}

bool TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies, const CpuCeiling& ceiling) {
  std::unordered_map<const btTypedConstraint*, JointObjects*> constraints;
  std::unordered_map<const btCollisionObject*, RigidBodyObjects*> ours;
  btDiscreteDynamicsWorld* world = bullet_objects::OwnersInWorld(joints, bodies, constraints, ours);
  if (!world) return true;
  CeilingMeter meter = WorldEntryMeter(ceiling);
  return bullet_objects::TakeOutWhile(*world, std::move(constraints), std::move(ours), [&meter](uint64_t inWorld) {
    return !meter.PassedBefore(WorldEntryUnits(inWorld));
  });
}

void TakeOutOfWorld(btDiscreteDynamicsWorld& dynamics,
                    std::unordered_map<const btTypedConstraint*, JointObjects*> constraints,
                    std::unordered_map<const btCollisionObject*, RigidBodyObjects*> ours) {
  bullet_objects::TakeOutWhile(dynamics, std::move(constraints), std::move(ours), [](uint64_t) { return true; });
}

}  // namespace VELDRUN
