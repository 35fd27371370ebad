#pragma once
// One rigid body: the file record, the owner of its Bullet objects and the
// state that ties it to its bone.
#include <cstdint>
#include <memory>

#include "core/AlignedArray.h"
#include "mmd/model/ColliderShape.h"
#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

class XMLConfig;

enum : int32_t { kRigidShapeSphere = 0, kRigidShapeBox = 1, kRigidShapeCapsule = 2 };

class PMXRigidBody {
 public:
  // defined in mmd/model
  explicit PMXRigidBody(PMXModel* owner = nullptr);
  ~PMXRigidBody();
  PMXRigidBody(const PMXRigidBody&) = delete;
  PMXRigidBody& operator=(const PMXRigidBody&) = delete;

  // defined in mmd/model
  // Destroys the Bullet objects and returns every field but the collider
  // shape to its constructed value.
  void Reset();
  // defined in mmd/io
  // Reads one PMX body record, links its bone and creates the Bullet body.
  static bool ReadPMX(ModelReader& reader, PMXRigidBody& body, int32_t bodyIndex, const XMLConfig& config);
  // Reads one 83-byte PMD body record (position already relative to the
  // bone), links its bone and creates the Bullet body.
  static bool ReadPMD(PMXRigidBody& body, ModelReader& reader, int32_t bodyIndex, const XMLConfig& config);

  // defined in mmd/model
  // Links the bone (bone index -1: the model's first bone) and applies the
  // freeze list of the configuration.
  void LinkBone(const XMLConfig& config);
  void ApplyFreezeList(const XMLConfig& config);
  // defined in mmd/physics
  bool ComputeLocalTransform();
  bool CreateBody();
  // defined in mmd/model
  void DestroyBody();

  // --- Bullet set-up and per-step exchange with the bone (defined in
  // mmd/physics) ---
  // defined in mmd/physics
  // Fills the unset per-body limits from the model's bulletPhysics copy.
  void ApplyDefaultLimits();
  void SyncToBone();
  void AlignBeforeStep();
  void CaptureBodyTransform();
  void PullAfterStep(float dt);
  void FinishStep();
  void ClampVelocities();
  // Pulls a bone that drifted from its rest offset back towards it; x is the
  // body transform, t the bone transform it implies. True when they moved.
  bool LimitBoneDistance(PoseTransform& x, PoseTransform& t, float limitLength, float lossRate);
  // Limits how far the bone's X and Z axes turn in one step of dt seconds.
  bool LimitAngularVelocity(PoseTransform& x, PoseTransform& t, float dt);
  // Additional collider: the collider view of this body, and one pair of
  // bodies Bullet holds a contact manifold for.
  void PrepareCollider();
  static void ResolveAdditionalCollision(PMXRigidBody& a, PMXRigidBody& b);
  // --- end of Bullet set-up ---

  PMXModel* model = nullptr;
  int32_t index = -1;
  WideString nameJp;
  WideString nameEn;
  int32_t boneID = -1;
  int32_t collisionGroupID = 0;
  int32_t collisionMask = 0;
  int32_t shapeType = 0;
  Vec4 size;  // shapeWidth, shapeHeight, shapeDepth
  Vec4 scaledSize;
  Vec4 position;  // relative to the bone after reading
  Vec4 rotation;  // Euler radians
  float mass = 0;
  float linearDamping = 0;
  float angularDamping = 0;
  float restitution = 0;
  float friction = 0;
  uint8_t rigidBodyType = 0;  // 0 follows its bone, 1 simulated, 2 simulated with alignment
  SharedHandle<PMXBone> bone;
  uint8_t noBone = 0;
  PoseTransform localTransform = PoseTransform::Identity();
  PoseTransform inverseLocalTransform = PoseTransform::Identity();
  uint8_t physicsOff = 0;
  uint8_t freezed = 0;
  int32_t useForceAngularVelocityLimit = -1;
  int32_t useForceAngularAccelerationLimit = -1;
  float forceAngularVelocityLimit = -1.0f;
  float linearVelocityLimit = -1.0f;
  float angularVelocityLimit = -1.0f;
  float shapeScale = -1.0f;
  uint8_t touchedByCollider = 0;
  PoseTransform bodyTransformSnapshot = PoseTransform::Identity();
  uint8_t writeBackBody = 0;
  uint8_t refreshBone = 0;
  ColliderShape collider;
  // Owns the shape, motion state and Bullet body and knows the world they
  // are in (made by the physics with them; see BulletObjects).
  std::unique_ptr<PhysicsObjects> bulletObjects;
};

}  // namespace VELDRUN
