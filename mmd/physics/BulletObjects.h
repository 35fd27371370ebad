#pragma once
// The owners of the Bullet objects of the model's rigid bodies and joints,
// and their leaving the world at once.
#include "core/AlignedArray.h"
#include "mmd/model/PMXJoint.h"
#include "mmd/model/PMXRigidBody.h"

namespace VELDRUN {

// Owns a body's shape, motion state and Bullet body, held in the record's
// fields; on destruction the body leaves its world and all three are
// deleted, the fields cleared.
class RigidBodyObjects final : public PhysicsObjects {
 public:
  explicit RigidBodyObjects(PMXRigidBody& record) : record_(record) {}
  ~RigidBodyObjects() override;
  RigidBodyObjects(const RigidBodyObjects&) = delete;
  RigidBodyObjects& operator=(const RigidBodyObjects&) = delete;

 private:
  PMXRigidBody& record_;
};

// Owns a joint's constraint, held in the record's field; on destruction the
// constraint leaves its world and is deleted, the field cleared.
class JointObjects final : public PhysicsObjects {
 public:
  explicit JointObjects(PMXJoint& record) : record_(record) {}
  ~JointObjects() override;
  JointObjects(const JointObjects&) = delete;
  JointObjects& operator=(const JointObjects&) = delete;

 private:
  PMXJoint& record_;
};

// Takes the joints' constraints and the bodies out of their dynamics world
// at once, keeping their Bullet objects and clearing their world references.
// Removed one by one, each body scans all the world's pairs for its own
// (bodies x pairs among bodies that overlap) and each constraint and body is
// searched for from the start of the world's arrays (squared in their
// number); here the pairs go in one pass over the pair cache and each
// object where it sits. The world is left as one-by-one removal leaves it.
void TakeOutOfWorld(const AlignedArray<SharedHandle<PMXJoint>>& joints,
                    const AlignedArray<SharedHandle<PMXRigidBody>>& bodies);

}  // namespace VELDRUN
