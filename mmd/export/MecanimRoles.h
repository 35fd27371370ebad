#pragma once
// The humanoid mapping's role fields by kind, shared by its name matching
// and its chain levels, and the units it counts its work in.
#include <cstdint>

#include "mmd/export/MecanimMapping.h"
#include "mmd/model/PMXBone.h"

namespace VELDRUN::mecanim {

// The mapping's work in units of about a nanosecond (bench/mapping_bench.cpp:
// 0.9 us a bone without a role over all the levels, 7 to 10 us one with,
// most of it its console lines): a bone's step at one level or its place
// in an index some hundred, a console line some two thousand, a role
// cleared or passed over in an index some tens.
constexpr uint64_t kWorkPerBoneStep = 128;
constexpr uint64_t kWorkPerLine = 2048;
constexpr uint64_t kWorkPerIndexEntry = 16;

// The four role kinds that form chains; body roles never do.
enum RoleKind { kArmKind, kLegKind, kHandKind, kHeadKind };
constexpr RoleKind kChainKinds[] = {kArmKind, kLegKind, kHandKind, kHeadKind};

inline int32_t& RoleType(PMXBone& bone, RoleKind kind) {
  switch (kind) {
    case kArmKind: return bone.armBoneType;
    case kLegKind: return bone.legBoneType;
    case kHandKind: return bone.handBoneType;
    default: return bone.headBoneType;
  }
}

inline int32_t& RoleMode(PMXBone& bone, RoleKind kind) {
  switch (kind) {
    case kArmKind: return bone.armBoneMatchMode;
    case kLegKind: return bone.legBoneMatchMode;
    case kHandKind: return bone.handBoneMatchMode;
    default: return bone.headBoneMatchMode;
  }
}

// The last role value of each chain.
inline int32_t ChainEnd(RoleKind kind) {
  switch (kind) {
    case kArmKind: return kArmWrist;
    case kLegKind: return kLegToes;
    case kHandKind: return kHandFinger3;
    default: return kHeadEye;
  }
}

// The last role a chain needs: Unity's humanoid treats toes and eyes as
// optional, so a leg ends at its foot and a head chain at the head when no
// toe or eye bone lies below them.
inline int32_t RequiredEnd(RoleKind kind) {
  switch (kind) {
    case kLegKind: return kLegFoot;
    case kHeadKind: return kHeadHead;
    default: return ChainEnd(kind);
  }
}

// Side and finger are shared by the role kinds: they go with the last role
// that uses them. (A wrist whose hand chain fails, in a model without finger
// bones, must stay a left or right arm wrist.)
inline void ClearRole(PMXBone& bone, RoleKind kind) {
  RoleType(bone, kind) = 0;
  RoleMode(bone, kind) = 0;
  if (!bone.handBoneType) bone.fingerType = kFingerNone;
  if (!bone.armBoneType && !bone.legBoneType && !bone.handBoneType && !bone.headBoneType) bone.boneSide = kSideNone;
}

}  // namespace VELDRUN::mecanim
