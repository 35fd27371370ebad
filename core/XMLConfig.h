#pragma once
// The conversion's configuration record. Every value starts at an "unset"
// marker; merging copies only set values and the defaults fill the rest.
// Marker classes (see the constructors below):
//   Z double, unset when 0.0          I int32, unset when -1
//   D double, unset when below 0.0    S WideString, unset when empty
//   P int32, unset when 0 or below    G double, unset when above 9999.0
#include <cstdint>

#include "core/AlignedArray.h"
#include "core/WideString.h"

namespace VELDRUN {

class XmlScanner;

struct GlobalSettingsBlock {
  double vertexScale = 0.0;                   // Z, default 8.0
  double vertexScaleByHeight = 0.0;           // Z, stays 0.0 when unset
  double importScale = 0.0;                   // Z, default 0.01
  int32_t keepIKTargetBoneFlag = -1;          // I, 0
  int32_t enableIKInnerLockFlag = -1;         // I, 1
  int32_t enableIKInnerLockKneeFlag = -1;     // I, 1
  double innerLockKneeClamp = -1.0;           // D, 0.0625
  double innerLockKneeRatioU = -1.0;          // D, 0.1
  double innerLockKneeRatioL = -1.0;          // D, 0.4
  double innerLockKneeScale = -1.0;           // D, 8.0
  int32_t enableIKMuscleFlag = -1;            // I, 1
  int32_t enableIKMuscleHipFlag = -1;         // I, 1
  int32_t enableIKMuscleFootFlag = -1;        // I, 1
  // The six hip angles have no key in the file; they always take their default.
  double muscleHipUpperXAngle = -1.0;         // D, 176.0
  double muscleHipLowerXAngle = -1.0;         // D, 86.0
  double muscleHipInnerYAngle = -1.0;         // D, 45.0
  double muscleHipOuterYAngle = -1.0;         // D, 90.0
  double muscleHipInnerZAngle = -1.0;         // D, 30.0
  double muscleHipOuterZAngle = -1.0;         // D, 90.0
  double muscleFootUpperXAngle = -1.0;        // D, 70.0
  double muscleFootLowerXAngle = -1.0;        // D, 90.0
  double muscleFootInnerYAngle = -1.0;        // D, 25.0
  double muscleFootOuterYAngle = -1.0;        // D, 25.0
  double muscleFootInnerZAngle = -1.0;        // D, 12.5
  double muscleFootOuterZAngle = -1.0;        // D, 0.0
  int32_t createSkeletonFlag = -1;            // I, 1
  int32_t parseHierarchyFlag = -1;            // I, 0
  int32_t debugAnimBeginFrame = -1;           // I, 0
  int32_t debugAnimEndFrame = -1;             // I, 0
  int32_t renameFlag = -1;                    // I, 1
  int32_t prefixBoneNoNameFlag = -1;          // I, 1
  int32_t prefixNullBoneNameFlag = -1;        // I, 1
  int32_t prefixRenameFlag = -1;              // I, 1
  int32_t addMotionNameExtFlag = -1;          // I, 1
  int32_t nullBoneFlag = -1;                  // I, 1
  int32_t nullBoneAnimationFlag = -1;         // I, 1
  int32_t centerBoneFlag = -1;                // I, 1
  int32_t masterBoneFlag = -1;                // I, 0
  int32_t grooveBoneFlag = -1;                // I, 0
  int32_t dummyCharBoneFlag = -1;             // I, 0
  int32_t bone4MecanimFlag = -1;              // I, 1
  int32_t bodyBone4Mecanim = -1;              // I, 1
  int32_t armBone4Mecanim = -1;               // I, 1
  int32_t handBone4Mecanim = -1;              // I, 1
  int32_t handBone4MecanimModThumb0 = -1;     // I, 1
  int32_t legBone4Mecanim = -1;               // I, 1
  int32_t headBone4Mecanim = -1;              // I, 1
  int32_t blendShapesFlag = -1;               // I, 1
  int32_t splitMeshFlag = -1;                 // I, 1
  int32_t splitMeshVertexMorphFlag = -1;      // I, 1
  int32_t splitMeshVertexMorphExtraFlag = -1; // I, 1
  int32_t splitMeshVertexMorphCombineFlag = -1;  // I, 1
  int32_t splitMeshXDEFFlag = -1;             // I, 0
  int32_t splitMeshXDEFExtraFlag = -1;        // I, 0
  int32_t splitMeshXDEFExtraAlphaFlag = -1;   // I, 0
  int32_t supportVMDIKDisabled = -1;          // I, 1
  int32_t supportVMDPhysicsDisabled = -1;     // I, 1
  int32_t animNullAnimationFlag = -1;         // I, 1
  int32_t animRootTransformFlag = -1;         // I, 1
  int32_t animAwakeWaitingTime = -1;          // I, 3
  int32_t morphOppaiFlag = -1;                // I, 0
  int32_t morphOppaiTanimaMethod = -1;        // I, 0
  double morphOppaiPower = -1.0;              // D, 0.5
  double morphOppaiCenter = -1.0;             // D, 0.6
  double morphOppaiRaidus = -1.0;             // D, 1.0
  WideString morphOppaiBoneName1;             // S, u"上半身"
  WideString morphOppaiBoneName2;             // S, u"首"
  double animKeyTranslationEpsilon1 = -1.0;   // D, 0.002
  double animKeyTranslationEpsilon2 = -1.0;   // D, 0.003
  double animKeyRotationEpsilon1 = -1.0;      // D, 0.02
  double animKeyRotationEpsilon2 = -1.0;      // D, 0.03

  // Gives every unset field its default; set fields are kept.
  void ApplyDefaults();
  // Applies the defaults here, then copies every field the source sets.
  void Merge(const GlobalSettingsBlock& source);
  // Copies every field, strings included.
  void CopyFrom(const GlobalSettingsBlock& source);
  // Reads the element "globalSettings"; false when the scanner is on another
  // element (nothing consumed) or the document ended inside the block.
  bool Read(XmlScanner& scanner);
};

struct BulletPhysicsSettings {
  int32_t enabled = -1;                                      // I, 1
  int32_t framePerSecond = 0;                                // P, 60
  double gravityScale = 10000.0;                             // G, 10.0
  int32_t worldSolverInfoNumIterations = -1;                 // I, 0
  int32_t worldSolverInfoSplitImpulse = -1;                  // I, 1
  int32_t worldAddFloorPlane = -1;                           // I, 1
  int32_t rigidBodyIsForceBoneAlignment = -1;                // I, 1
  int32_t rigidBodyIsAdditionalDamping = -1;                 // I, 1
  int32_t rigidBodyIsEnableSleeping = -1;                    // I, 1
  int32_t rigidBodyIsUseCcd = -1;                            // I, 1
  double rigidBodyCcdMotionThreshold = -1.0;                 // D, 1.0 (not printed)
  double rigidBodyShapeScale = -1.0;                         // D, 1.0 (not printed)
  double rigidBodyMassRate = -1.0;                           // D, 1.0
  double rigidBodyLinearDampingRate = -1.0;                  // D, 1.0
  double rigidBodyAngularDampingRate = -1.0;                 // D, 1.0
  double rigidBodyRestitutionRate = -1.0;                    // D, 1.0
  double rigidBodyFrictionRate = -1.0;                       // D, 1.0
  double rigidBodyAntiJitterRate = -1.0;                     // D, 1.0
  double rigidBodyAntiJitterRateOnKinematic = -1.0;          // D, 1.0
  double rigidBodyPreBoneAlignmentLimitLength = -1.0;        // D, 0.01
  double rigidBodyPreBoneAlignmentLossRate = -1.0;           // D, 0.01
  double rigidBodyPostBoneAlignmentLimitLength = -1.0;       // D, 0.01
  double rigidBodyPostBoneAlignmentLossRate = -1.0;          // D, 0.01
  double rigidBodyLinearDampingLossRate = -1.0;              // D, 0.0
  double rigidBodyLinearDampingLimit = -1.0;                 // D, -1.0 (negative = no limit)
  double rigidBodyAngularDampingLossRate = -1.0;             // D, 0.0
  double rigidBodyAngularDampingLimit = -1.0;                // D, -1.0 (negative = no limit)
  double rigidBodyLinearVelocityLimit = -1.0;                // D, 10.0
  double rigidBodyAngularVelocityLimit = -1.0;               // D, -1.0 (negative = no limit)
  int32_t rigidBodyIsUseForceAngularVelocityLimit = -1;      // I, 1
  int32_t rigidBodyIsUseForceAngularAccelerationLimit = -1;  // I, 1
  double rigidBodyForceAngularVelocityLimit = -1.0;          // D, 600.0
  int32_t rigidBodyIsAdditionalCollider = -1;                // I, 1
  double rigidBodyAdditionalColliderBias = -1.0;             // D, 0.99
  int32_t rigidBodyIsForceTranslate = -1;                    // I, 1
  double jointRootAdditionalLimitAngle = -1.0;               // D, 135.0

  void ApplyDefaults();
  void Merge(const BulletPhysicsSettings& source);
  void CopyFrom(const BulletPhysicsSettings& source);
  // Reads the element "bulletPhysics" (same contract as the global block).
  bool Read(XmlScanner& scanner);
};

// One entry of the rename list: a bone name and its export name.
struct Rename {
  WideString from;  // bone name of the model
  NarrowString to;  // export name, the UTF-8 bytes of the file

  bool Read(XmlScanner& scanner);
};

// One entry of the freeze-rigid-body or freeze-motion list.
struct FreezeEntry {
  WideString boneName;
  int32_t recursively = -1;  // -1 when the file gives no value

  bool Read(XmlScanner& scanner);
};

// How reading a configuration file ended: read and scanned; not read (it
// cannot be opened, is empty or cannot be read whole); or refused, with one
// console line naming the file and why: an encoding the reader cannot take,
// a byte-order mark before text of the other width, or a size past
// kConfigFileBytesLimit.
enum class ConfigLoadResult { eLoaded, eNotRead, eRefused };

// The largest configuration file read. Settings are a hundred keys and
// lists that name bones; a UTF-16 list naming each of the 65,535 bones a
// PMD file can index, at about 200 bytes an entry, takes 13 MB. A larger
// file is no settings file, and reading it whole would cost the run memory
// and seconds for nothing.
constexpr uint64_t kConfigFileBytesLimit = uint64_t{16} << 20;

class XMLConfig {
 public:
  WideString fileName;    // file the record was loaded from; the model path once merged
  WideString outputPath;  // output FBX path, set by the entry
  GlobalSettingsBlock globalSettings;
  BulletPhysicsSettings bulletPhysics;
  AlignedArray<Rename> renameList;
  AlignedArray<FreezeEntry> freezeRigidBodyList;
  AlignedArray<FreezeEntry> freezeMotionList;

  XMLConfig() = default;
  ~XMLConfig();

  // Reads one configuration file (UTF-8 or UTF-16) into this record. False
  // when the file cannot be opened, is empty, cannot be read whole or is
  // refused (record untouched). A file without the root element still
  // loads, with nothing set, after one line naming it and what it holds.
  bool Load(const WideString& path);
  // Load, telling a refused file (already reported) from one not read.
  ConfigLoadResult LoadFile(const WideString& path);
  // Merges the blocks of a later file, then appends its list entries.
  void Merge(const XMLConfig& source);
  // Prints the whole record to the console.
  void Print() const;

  // Reader steps over an open scanner (public for tests).
  bool ReadDocument(XmlScanner& scanner);
  bool ReadRoot(XmlScanner& scanner);
  bool ReadRenameList(XmlScanner& scanner);
  bool ReadFreezeRigidBodyList(XmlScanner& scanner);
  bool ReadFreezeMotionList(XmlScanner& scanner);
};

}  // namespace VELDRUN
