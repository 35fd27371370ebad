#pragma once
// One bone of the model: file data, hierarchy links, pose state, Mecanim
// roles, export names and the link to its rigid body.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

// PMX bone flag bits.
enum : uint16_t {
  kBoneTailIsBone = 0x0001,
  kBoneRotatable = 0x0002,
  kBoneMovable = 0x0004,
  kBoneVisible = 0x0008,
  kBoneControllable = 0x0010,
  kBoneIK = 0x0020,
  kBoneFromPMD = 0x0040,
  kBoneLocalInherit = 0x0080,
  kBoneInheritRotation = 0x0100,
  kBoneInheritTranslation = 0x0200,
  kBoneFixedAxis = 0x0400,
  kBoneLocalAxes = 0x0800,
  kBoneAfterPhysics = 0x1000,
  kBoneExternalParent = 0x2000,
};

// What the before-physics pass leaves in a bone: a bone holds it as its
// part, and a pose worked out on another copy of the skeleton is copied in
// whole.
struct BonePoseState {
  PoseTransform globalMatrix = PoseTransform::Identity();
  Vec4 motionTranslation;
  Vec4 motionRotation = IdentityQuaternion();
  Vec4 morphTranslation;
  Vec4 morphRotation = IdentityQuaternion();
  Vec4 ikRotation = IdentityQuaternion();
  Vec4 localTranslation;
  Vec4 localRotation = IdentityQuaternion();
  uint8_t ikRotated = 0;
  uint8_t physicsDriven = 0;
  uint8_t dependencyChanged = 0;
  uint8_t afterPhysicsDependent = 0;
  uint8_t dependencyVisited = 0;
  uint8_t afterPhysicsVisited = 0;
  uint8_t dirty = 0;
  uint8_t updated = 0;
};

class PMXBone : public BonePoseState {
 public:
  // defined in mmd/model
  explicit PMXBone(PMXModel* owner = nullptr);
  ~PMXBone() = default;
  PMXBone(const PMXBone&) = delete;

  // Copies every field, handles included (they still point at the other
  // bone's model); the pose pipeline makes its second skeleton this way.
  void CopyFrom(const PMXBone& other) { *this = other; }

  BonePoseState& PoseState() { return *this; }
  const BonePoseState& PoseState() const { return *this; }

  // defined in mmd/model
  // Back to the constructed state; releases every handle (breaks cycles).
  void Reset();
  // defined in mmd/io
  // Reads one PMX bone record; false when the reader failed.
  bool ReadPMX(int32_t boneIndex, ModelReader& reader);
  // Reads one 39-byte PMD bone record; flags mapped from the PMD type.
  static bool ReadPMD(PMXBone& bone, ModelReader& reader, int32_t boneIndex, uint32_t boneCount);
  // defined in mmd/model
  // Sets the name and the five name flags derived from it.
  void SetName(const WideString& name);

  // --- pose operations (defined in mmd/pose/PMXBonePose.cpp) ---
  // defined in mmd/pose
  void InitPose();
  void ResetPoseState();
  // The bone whose result this one reads first: PMD types 5 and 9 their
  // target or child bone, PMX the inherit bone; null for none.
  PMXBone* DependencyBone() const;
  bool NeedsUpdate();
  void MarkDependency();
  void MarkAfterPhysics();
  void UpdateIfNeeded();
  void UpdateTransform();
  void UpdateGlobalFromLocal();
  void ApplyIKRotation(const Vec4& q);
  void SetLocalRotation(const Vec4& q);
  void SetGlobalFromBody(const PoseTransform& m);
  void BlendPhysicsResult(bool touched);
  void KeepPhysicsResult();
  void UpdateSkinningMatrix();
  void BeginWarmUpBlend();
  void ApplyWarmUpBlend(float t);
  // --- end of pose operations ---

  // --- file data ---
  PMXModel* model = nullptr;
  int32_t index = -1;
  int32_t originalSortedBoneID = -1;  // position in the evaluation list
  int32_t originalParentBoneID = -1;  // parent's file index, -1 = none
  int32_t childBoneID = -1;           // PMD tail bone index
  int32_t targetBoneID = -1;          // PMD IK / target index
  WideString nameJp;
  WideString nameEn;
  int32_t boneType = 0;  // PMD bone type 0-9
  SharedHandle<PMXBone> parentBone;
  SharedHandle<PMXBone> childBone;   // PMD tail
  SharedHandle<PMXBone> targetBone;  // PMD UnderIK / UnderRotate target
  Vec4 origin;                       // rest position, Z negated
  float followCoef = 0;              // PMD FollowRotate rate
  uint16_t flags = 0;
  int32_t transformLayerID = 0;
  Vec4 destinationOrigin;                // tail offset (flag 0x0001 clear)
  int32_t destinationBoneID = -1;        // tail bone (flag 0x0001 set)
  SharedHandle<PMXBone> destinationBone;
  int32_t inherenceParentBoneID = -1;
  SharedHandle<PMXBone> inherenceParentBone;
  float inherenceWeight = 0;
  Vec4 fixedAxis;
  Vec4 localAxisX;
  Vec4 localAxisZ;
  int32_t externalID = 0;
  SharedHandle<PMXIK> ik;  // IK bones only
  Vec4 parentOffset;       // rest offset from the parent
  float parentOffsetLength = 0;
  uint8_t parentedToRoot = 0;
  uint8_t isLeft = 0;
  uint8_t isRight = 0;
  uint8_t isLeg = 0;
  uint8_t isLimitAngleX = 0;  // knee
  uint8_t isAnkle = 0;
  uint8_t inIKChain = 0;
  int32_t weightedVertexCount = 0;
  Vec4 currentPosition;

  // --- pose state (also the BonePoseState part) ---
  PoseTransform skinningMatrix = PoseTransform::Identity();
  Vec4 warmStartTranslation;
  Vec4 warmTargetTranslation;
  Vec4 warmStartRotation = IdentityQuaternion();
  Vec4 warmTargetRotation = IdentityQuaternion();
  Matrix4 previousPhysicsMatrix = Matrix4::Identity();
  Matrix4 olderPhysicsMatrix = Matrix4::Identity();
  uint8_t hasPreviousPhysics = 0;
  uint8_t hasOlderPhysics = 0;

  // --- Mecanim roles ---
  int32_t bodyBoneType = 0;
  int32_t bodyBoneMatchMode = 0;
  int32_t armBoneType = 0;
  int32_t armBoneMatchMode = 0;
  int32_t legBoneType = 0;
  int32_t legBoneMatchMode = 0;
  int32_t handBoneType = 0;
  int32_t handBoneMatchMode = 0;
  int32_t headBoneType = 0;
  int32_t headBoneMatchMode = 0;
  int32_t savedHandBoneType = 0;
  int32_t boneSide = 0;
  int32_t fingerType = 0;
  int32_t humanType = 0;

  // --- export ---
  NarrowString exportName;    // UTF-8
  NarrowString skeletonName;  // FBX node name
  int32_t boneNumber = -1;
  int32_t sortedBoneID = -1;
  int32_t parentBoneID = -1;
  FbxNode* fbxNode = nullptr;  // not owned
  // Written by the scene construction: the bind matrix (identity basis,
  // rest position as origin) and the global matrix recorded during each
  // frame walk of the bake.
  Matrix4 bindMatrix = Matrix4::Identity();
  Matrix4 recordedGlobalMatrix = Matrix4::Identity();
  void SetBindMatrix(const Matrix4& m) { bindMatrix = m; }
  void SetGlobalMatrix(const Matrix4& m) { recordedGlobalMatrix = m; }

  // --- rigid-body link ---
  SharedHandle<PMXRigidBody> rigidBody;  // the simulated body driving the bone
  uint8_t hasRigidBody = 0;
  uint8_t hasKinematicRigidBody = 0;  // a body follows the bone

 private:
  PMXBone& operator=(const PMXBone&) = default;
};

}  // namespace VELDRUN
