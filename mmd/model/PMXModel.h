#pragma once
// mmd/model: the model's records, as read and as later stages keep them;
// the folders above pose them (pose), simulate them (physics), read them
// (io) and bake motions on them (bake).
// The loaded model: header, vertices, indices, the element lists, the
// configuration copy and the physics world. Including this header gives
// every part of the data model.
#include <cstdint>
#include <functional>

#include "core/AlignedArray.h"
#include "core/FileBuffer.h"
#include "core/WideString.h"
#include "core/XMLConfig.h"
#include "mmd/model/PMXBone.h"
#include "mmd/model/PMXDisplayFrame.h"
#include "mmd/model/PMXIK.h"
#include "mmd/model/PMXJoint.h"
#include "mmd/model/PMXMaterial.h"
#include "mmd/model/PMXMorph.h"
#include "mmd/model/PMXRigidBody.h"
#include "mmd/model/PMXTexture.h"
#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

enum : int32_t { kFileTypeNone = 0, kFileTypePMD = 1, kFileTypePMX = 2 };

struct PhysicsStepResult;  // what the physics steps of a call did (mmd/physics)
class CpuCeiling;          // the run's CPU ceiling (core)

class PMXModel {
 public:
  // The model's operations, one block for each library that defines them:
  // the records (mmd/model), the reading's last step (mmd/io), the pose
  // (mmd/pose) and the rigid bodies (mmd/physics).

  // Setters used by the loaders.
  void SetModelNameJp(const WideString& text) { modelNameJp = text; }
  void SetModelNameEn(const WideString& text) { modelNameEn = text; }
  void SetCommentJp(const WideString& text) { commentJp = text; }
  void SetCommentEn(const WideString& text) { commentEn = text; }
  void SetTextureLoader(const SharedHandle<PMXTextureLoader>& loader) { textureLoader = loader; }
  void SetRootBone(const SharedHandle<PMXBone>& bone) { rootBone = bone; }
  void SetPhysicsWorld(const SharedHandle<PhysicsWorld>& world) { physicsWorld = world; }

  // defined in mmd/model
  PMXModel();
  ~PMXModel();
  PMXModel(const PMXModel&) = delete;
  PMXModel& operator=(const PMXModel&) = delete;
  // Releases everything read or derived; first step of every load.
  void Clear();
  // Toon textures.
  void AddDefaultToons();
  void AddFirstToon();
  // Queries.
  SharedHandle<PMXBone> FindBone(const WideString& name) const;
  SharedHandle<PMXBone> FindBoneForMotion(const WideString& name, bool allowPrefix) const;
  SharedHandle<PMXMorph> FindMorphForMotion(const WideString& name, bool allowPrefix) const;
  SharedHandle<PMXBone> FindBoneByName(const WideString& name) const;
  SharedHandle<PMXBone> FindBoneByNames(const WideString& name1, const WideString& name2) const;
  SharedHandle<PMXBone> FindHandBone(int32_t handBoneType, const WideString& name) const;
  SharedHandle<PMXBone> FindBoneByIndex(int32_t fileIndex) const;
  SharedHandle<PMXBone> FindBoneByNode(const FbxNode* node) const;
  void GetChildBones(const PMXBone* bone, AlignedArray<SharedHandle<PMXBone>>& out) const;
  SharedHandle<PMXMorph> GetMorph(int32_t morphIndex) const;

  // defined in mmd/io
  // The readers' last step (PMXModelPrepare.cpp).
  void PrepareAfterLoad(const XMLConfig& config);

  // defined in mmd/pose
  // Pose state, dependency marks and first transforms, run by the readers
  // after the bones are read (PMXBonePose.cpp).
  void InitializeBonePoses();
  // The pose driver (PMXModelPose.cpp).
  void ResetMorphs();
  void ApplyMorphs();
  void ResetPose();
  // The half of UpdateBones before the rigid bodies.
  void UpdatePoseBeforePhysics();
  // PMX bones of one phase: 0 before physics, 1 after physics.
  void UpdateLayers(int32_t phase);
  void UpdatePass();
  // True when b is a or one of a's ancestors.
  static bool IsAncestorOrSelf(const PMXBone* a, const PMXBone* b);

  // defined in mmd/physics
  // The steps of the pose driver that touch the rigid bodies, the bodies'
  // and joints' entry into the world and its teardown
  // (PMXModelPhysics.cpp).
  // The bodies, then the joints whose bodies both follow the physics, into
  // the model's world, in model order; those already in one stay. Reads
  // `ceiling` as they go, after every kBodiesPerCeilingRead of them (for
  // many bodies in a row entering takes minutes): false once it is passed,
  // the rest left out. True without a world.
  bool EnterPhysicsWorld(const CpuCeiling& ceiling);
  // Forward kinematics with IK, then the hand-over to the rigid bodies.
  void UpdateBones();
  void PushPoseToBodies();
  // Read-back after a physics step of dt seconds, the after-physics phase
  // and the skinning matrices.
  void SyncPhysics(float dt);
  void BuildSimulatedBodies();
  // Deletes and recreates every Bullet object and puts the pose at rest;
  // none of them is in the world afterwards (the readers build the bodies
  // so, and EnterPhysicsWorld puts them in).
  void RebuildPhysics();
  // The set-up of the physics with the final settings: the bodies and
  // joints out of the world, RebuildPhysics, then EnterPhysicsWorld.
  // Reads `ceiling` as they leave and enter: false once it is passed.
  bool SetupPhysics(const CpuCeiling& ceiling);
  // Takes every body and joint out of the world at once and deletes their
  // Bullet objects, the joints' first; the records stay.
  void TearDownPhysics();
  // Both return what their physics steps did.
  PhysicsStepResult BeginWarmUp();
  // Blends from the rest pose into the pose captured by BeginWarmUp over
  // animAwakeWaitingTime seconds; onStep runs after each step and answers
  // whether to go on. Ends at the first step the world's gate refused or
  // onStep answered false for.
  PhysicsStepResult WarmUp(const XMLConfig& config, const std::function<bool(int32_t step, float t)>& onStep);

  // --- configuration copies, taken at load ---
  GlobalSettingsBlock globalSettings;
  BulletPhysicsSettings bulletPhysics;

  WideString path;    // the model file as passed to the loader
  WideString folder;  // its directory; texture paths are relative to it

  int32_t fileType = kFileTypeNone;
  float fileVersion = 0;

  // The eight PMX header bytes (all 0 for PMD).
  uint8_t textEncoding = 0;  // 0 UTF-16, 1 UTF-8
  uint8_t additionalUVCount = 0;
  uint8_t vertexIndexSize = 0;
  uint8_t textureIndexSize = 0;
  uint8_t materialIndexSize = 0;
  uint8_t boneIndexSize = 0;
  uint8_t morphIndexSize = 0;
  uint8_t rigidBodyIndexSize = 0;

  WideString modelNameJp;
  WideString modelNameEn;
  WideString commentJp;
  WideString commentEn;

  uint8_t physicsEnabled = 0;

  // Per-vertex arrays, numVertex entries each.
  uint32_t numVertex = 0;
  AlignedArray<Vec4> positions;
  AlignedArray<Vec4> normals;
  AlignedArray<Vec4> tangents;
  AlignedArray<Vec4> binormals;
  AlignedArray<Vec2> uvs;
  AlignedArray<Vec4> additionalUVs[4];
  AlignedArray<VertexDeform> deforms;

  // Triangle corners, winding already swapped.
  uint32_t numIndex = 0;
  AlignedArray<uint32_t> indices;

  AlignedArray<int32_t> materialMap;  // material per index entry, -1 beyond the last
  AlignedArray<PMXMeshPart> splitParts;

  // Element lists.
  AlignedArray<SharedHandle<PMXMaterial>> materials;
  AlignedArray<SharedHandle<PMXBone>> bones;        // file order
  AlignedArray<SharedHandle<PMXBone>> sortedBones;  // evaluation order
  AlignedArray<SharedHandle<PMXIK>> ikList;
  AlignedArray<SharedHandle<PMXBone>> ikLinkBones;
  AlignedArray<SharedHandle<PMXMorph>> morphs;
  AlignedArray<SharedHandle<PMXDisplayFrame>> displayFrames;
  AlignedArray<SharedHandle<PMXRigidBody>> rigidBodies;
  AlignedArray<SharedHandle<PMXRigidBody>> simulatedBodies;
  AlignedArray<SharedHandle<PMXJoint>> joints;
  AlignedArray<SharedHandle<PMXTexture>> textures;
  AlignedArray<SharedHandle<PMXTexture>> toonTextures;

  SharedHandle<PMXTextureLoader> textureLoader;
  SharedHandle<PMXBone> rootBone;  // extra root, parent of bones without a valid parent
  SharedHandle<PMXBone> charBone;
  SharedHandle<PMXBone> leftThumbBone;
  SharedHandle<PMXBone> rightThumbBone;
  SharedHandle<PMXMorph> baseMorph;  // PMD only

  // Bounding box over the vertex positions and its size (w 0).
  Vec4 boundingBoxMin;
  Vec4 boundingBoxMax;
  Vec4 boundingBoxSize;

  SharedHandle<PhysicsWorld> physicsWorld;
};

}  // namespace VELDRUN
