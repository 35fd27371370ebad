#pragma once
// An IK chain: the IK bone, its target and the links from the target upward.
#include <cstdint>

#include "mmd/model/PMXTypes.h"

namespace VELDRUN {

struct PMXIKLink {
  SharedHandle<PMXBone> bone;  // boneID
  uint8_t hasAngularLimit = 0;
  uint8_t limitFlag = 0;  // solver state
  Vec4 lowerLimit;        // already mirrored
  Vec4 upperLimit;
  Vec4 rotation = IdentityQuaternion();  // solver rotation
};

class PMXIK {
 public:
  explicit PMXIK(PMXModel* owner = nullptr) : model(owner) {}
  PMXIK(const PMXIK&) = delete;
  PMXIK& operator=(const PMXIK&) = delete;

  // defined in mmd/model
  void Reset();
  // defined in mmd/io
  // Reads the IK part of a PMX bone record for the given IK bone.
  bool ReadPMX(const SharedHandle<PMXBone>& ownBone, ModelReader& reader);
  // Reads a PMD IK record with its links; false when a bone is missing.
  static bool ReadPMD(ModelReader& reader, PMXIK& ik);
  // defined in mmd/model
  // Link i's bone; empty when i is not below the link count.
  SharedHandle<PMXBone> GetLinkBone(int32_t i) const;

  // --- IK solvers (defined in mmd/pose/IKSolver.cpp) ---
  // defined in mmd/pose
  // Solve one chain in place; nothing happens when the destination, the
  // target or the links are missing. The disabled switch is the caller's.
  static void SolvePMD(PMXIK& ik);
  static void SolvePMX(PMXIK& ik);
  // --- end of IK solvers ---

  PMXModel* model = nullptr;
  SharedHandle<PMXBone> bone;    // destBoneID
  SharedHandle<PMXBone> target;  // targetBoneID
  AlignedArray<PMXIKLink> ikLinkList;
  int32_t iteration = 0;
  float constraintAngle = 0;
  uint8_t disabled = 0;
};

}  // namespace VELDRUN
