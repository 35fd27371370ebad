#pragma once
// The owners of the Bullet objects of the model's rigid bodies and joints,
// the records' ways to them, and their leaving the world at once.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <utility>

#include "core/AlignedArray.h"
#include "core/CpuCeiling.h"
#include "mmd/model/PMXJoint.h"
#include "mmd/model/PMXRigidBody.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

// Owns a body's shape, motion state and Bullet body, and knows the world
// the body is in; the world knows its owner in turn and takes the body out
// before it goes. On destruction the body leaves its world, then the body,
// the motion state and the shape are deleted.
class RigidBodyObjects final : public PhysicsObjects {
 public:
  RigidBodyObjects() = default;
  ~RigidBodyObjects() override;
  RigidBodyObjects(const RigidBodyObjects&) = delete;
  RigidBodyObjects& operator=(const RigidBodyObjects&) = delete;

  btCollisionShape* Shape() const { return shape_.get(); }
  btMotionState* MotionState() const { return motionState_.get(); }
  btRigidBody* Body() const { return body_.get(); }
  btDiscreteDynamicsWorld* World() const { return world_ ? world_->DynamicsWorld() : nullptr; }

  // The shape the body is to be made on; any earlier one is deleted (there
  // must be no body on it).
  void SetShape(std::unique_ptr<btCollisionShape> shape) { shape_ = std::move(shape); }
  // The body on `motionState` and the shape; there must be none before.
  void SetBody(std::unique_ptr<btMotionState> motionState, std::unique_ptr<btRigidBody> body);
  // Adds the body to `world`'s dynamics world with the collision group and
  // mask; nothing without a body or a dynamics world, or when it is in a
  // world already.
  void AddToWorld(PhysicsWorld& world, int group, int mask);
  // Forgets the world after the body was taken out of it (TakeOutOfWorld).
  void LeftWorld();

 private:
  // Deleted in reverse order: the body before its motion state and shape.
  std::unique_ptr<btCollisionShape> shape_;
  std::unique_ptr<btMotionState> motionState_;
  std::unique_ptr<btRigidBody> body_;
  PhysicsWorld* world_ = nullptr;  // holds this owner while the body is in it
};

// Owns a joint's constraint and knows the world it is in, which knows its
// owner in turn. On destruction the constraint leaves its world and is
// deleted.
class JointObjects final : public PhysicsObjects {
 public:
  JointObjects() = default;
  ~JointObjects() override;
  JointObjects(const JointObjects&) = delete;
  JointObjects& operator=(const JointObjects&) = delete;

  btGeneric6DofSpringConstraint* Constraint() const { return constraint_.get(); }
  btDiscreteDynamicsWorld* World() const { return world_ ? world_->DynamicsWorld() : nullptr; }

  // The constraint; there must be none before.
  void SetConstraint(std::unique_ptr<btGeneric6DofSpringConstraint> constraint);
  // Adds the constraint to `world`'s dynamics world, its two bodies never
  // colliding with each other; nothing without a constraint or a dynamics
  // world, or when in a world already.
  void AddToWorld(PhysicsWorld& world);
  // Forgets the world after the constraint was taken out of it.
  void LeftWorld();

 private:
  std::unique_ptr<btGeneric6DofSpringConstraint> constraint_;
  PhysicsWorld* world_ = nullptr;  // holds this owner while the constraint is in it
};

// The owner of a record's Bullet objects, made on first use by the
// physics; null (const) before.
const RigidBodyObjects* BulletObjectsOf(const PMXRigidBody& body);
RigidBodyObjects& BulletObjectsFor(PMXRigidBody& body);
const JointObjects* BulletObjectsOf(const PMXJoint& joint);
JointObjects& BulletObjectsFor(PMXJoint& joint);

// A record's Bullet objects and world; null when it has none.
btRigidBody* BulletBody(const PMXRigidBody& body);
btCollisionShape* BulletShape(const PMXRigidBody& body);
btMotionState* BulletMotionState(const PMXRigidBody& body);
btDiscreteDynamicsWorld* WorldOf(const PMXRigidBody& body);
btGeneric6DofSpringConstraint* BulletConstraint(const PMXJoint& joint);
btDiscreteDynamicsWorld* WorldOf(const PMXJoint& joint);

// Takes the joints' constraints and the bodies out of their dynamics world
// at once, keeping their Bullet objects and clearing their world references.
// Removed one by one, each body scans all the world's pairs for its own
// (bodies x pairs among bodies that overlap) and each constraint and body is
// searched for from the start of the world's arrays (squared in their
// number); here the pairs go in one pass over the pair cache and each
// object where it sits. The world is left as one-by-one removal leaves it.
void TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies);
// The same, reading `ceiling` as the bodies leave (each walks Bullet's box
// tree, which for many bodies in a row takes minutes in all): false once it
// is passed, the bodies not yet out left in the world.
bool TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies, const CpuCeiling& ceiling);
// The same for constraints and bodies of `world` given with their owners.
void TakeOutOfWorld(btDiscreteDynamicsWorld& world,
                    std::unordered_map<const btTypedConstraint*, JointObjects*> constraints,
                    std::unordered_map<const btCollisionObject*, RigidBodyObjects*> bodies);

// How many bodies enter or leave the world between two reads of the
// ceiling, the first read after as many: a body costs at least a
// microsecond or so, the read a fraction of that, and a few bodies never
// take long.
constexpr uint32_t kBodiesPerCeilingRead = 16;
// The links of Bullet's box tree the bodies between two reads may walk:
// a body entering or leaving may walk one for each object in the world
// (bodies in a row make the tree one chain), about 40 ns each, so about a
// millisecond of them.
constexpr uint64_t kLinksPerCeilingRead = uint64_t{1} << 14;

// The meter of bodies entering or leaving the world, each charged its
// WorldEntryUnits before it goes (PassedBefore): the ceiling is read after
// every kBodiesPerCeilingRead bodies, and sooner once the world holds so
// many objects that their walks reach kLinksPerCeilingRead; the bodies
// before the first read are never stopped.
inline CeilingMeter WorldEntryMeter(const CpuCeiling& ceiling) {
  return CeilingMeter(ceiling, kLinksPerCeilingRead, CeilingMeter::FirstRead::AfterAStrideUnstopped);
}
// A body's charge in a world of `inWorld` objects: the links it may walk,
// and at least a kBodiesPerCeilingRead-th of a stride. The world gains or
// loses one object a body, so the walks between two reads differ by fewer
// links than that least charge: a read comes after kBodiesPerCeilingRead
// bodies or once their walks reach kLinksPerCeilingRead links, whichever
// is first.
constexpr uint64_t WorldEntryUnits(uint64_t inWorld) {
  constexpr uint64_t kLeast = kLinksPerCeilingRead / kBodiesPerCeilingRead;
  return inWorld + 1 > kLeast ? inWorld + 1 : kLeast;
}

}  // namespace VELDRUN
