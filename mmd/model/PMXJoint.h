#pragma once
// A joint: a six-degree-of-freedom spring constraint between two bodies.
#include <cstdint>
#include <memory>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

// defined in mmd/physics
// Rotation rows Ry * Rx * Rz of the Euler angles (radians) of a joint or a
// rigid body.
Matrix3 JointBasisFromEuler(const Vec4& euler);

class PMXJoint {
 public:
  // defined in mmd/model
  explicit PMXJoint(PMXModel* owner = nullptr) : model(owner) {}
  ~PMXJoint();
  PMXJoint(const PMXJoint&) = delete;
  PMXJoint& operator=(const PMXJoint&) = delete;

  // defined in mmd/model
  // Removes and deletes the constraint and returns every field to its
  // constructed value.
  void Reset();
  // defined in mmd/io
  static bool ReadPMX(ModelReader& reader, PMXJoint& joint, int32_t jointIndex);
  // Reads one 124-byte PMD joint record and creates the constraint.
  static bool ReadPMD(PMXJoint& joint, int32_t jointIndex, ModelReader& reader);

  // defined in mmd/physics
  bool CreateConstraint();
  // defined in mmd/model
  void DestroyConstraint();

  PMXModel* model = nullptr;
  int32_t index = -1;
  WideString nameJp;
  WideString nameEn;
  uint8_t jointType = 0;
  int32_t targetRigidBodyIDA = -1;
  int32_t targetRigidBodyIDB = -1;
  SharedHandle<PMXRigidBody> rigidBodyA;
  SharedHandle<PMXRigidBody> rigidBodyB;
  Vec4 position;
  Vec4 rotation;
  Vec4 limitPosFrom;
  Vec4 limitPosTo;
  Vec4 limitRotFrom;
  Vec4 limitRotTo;
  Vec4 springPosition;
  Vec4 springRotation;
  // Owns the constraint and knows the world it is in (made by the physics
  // with it; see BulletObjects).
  std::unique_ptr<PhysicsObjects> bulletObjects;
};

}  // namespace VELDRUN
