#pragma once
// Mecanim humanoid mapping: recognises the conventional Japanese bone names
// of an MMD skeleton, checks that the recognised bones form plausible chains,
// resolves competing candidates and gives every bone its Unity humanoid bone.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

class CpuCeiling;

// Role values of the five role kinds (0 = none in every kind).
enum : int32_t { kBodyHipMaster = 1, kBodyTorso = 2, kBodyTorso2 = 3, kBodyNeck = 4 };
enum : int32_t { kArmTorso = 1, kArmShoulder = 2, kArmArm = 3, kArmElbow = 4, kArmWrist = 5 };
enum : int32_t { kLegHipMaster = 1, kLegHip = 2, kLegKnee = 3, kLegFoot = 4, kLegToes = 5 };
enum : int32_t { kHandWrist = 1, kHandFinger1 = 2, kHandFinger2 = 3, kHandFinger3 = 4 };
enum : int32_t { kHeadNeck = 1, kHeadHead = 2, kHeadEye = 3 };
enum : int32_t { kSideNone = 0, kSideLeft = 1, kSideRight = 2 };
enum : int32_t { kFingerNone = 0, kFingerThumb = 1, kFingerIndex = 2, kFingerMiddle = 3, kFingerRing = 4, kFingerLittle = 5 };

// Match modes: the pass in which a role was found.
enum : int32_t { kMatchExact = 0, kMatchPrefix = 1 };

// Unity humanoid bone codes (Unity's bone order plus one) used outside the
// mapping.
enum : int32_t { kHumanLeftThumbProximal = 25, kHumanRightThumbProximal = 40 };

// Name test of the arm, leg and hand matchers: mode 0 compares the whole
// name; mode 1 wants the pattern as a prefix of a name that contains none of
// "先", "IK" and "ＩＫ".
bool MatchBoneName(const PMXBone& bone, const char16_t* pattern, int32_t mode);

// boneSide from the name: only "左" gives left, only "右" right, else none.
void DetectBoneSide(PMXBone& bone);

// One step of the mapping for one bone: level 0 matches names, 1 does
// nothing, 2 validates the chains, 3 clears duplicates along a chain, 4
// settles competing candidates. The thumb-0 flag (handBone4MecanimModThumb0
// nonzero) keeps "親指0" bones out of the hand chain. Levels 2 to 4 index
// the bone's model first: time linear in its bones.
void MapMecanimBones(int32_t level, PMXBone& bone, bool thumb0);

// humanType from the roles (0 none, else 1..54).
void AssignHumanBone(PMXBone& bone);

// The whole mapping as the readers run it: every level for every bone in
// evaluation order, then the human bones, in time about linear in the
// bones. The model is as its readers leave it: its evaluation order holds
// each of its bones once and its parents form no loop (a loop is cut as
// the readers cut it). False, the roles half mapped, once `ceiling` is
// passed; a small model's mapping never reads it.
bool MapMecanimHumanoid(PMXModel& model, bool thumb0, const CpuCeiling& ceiling);

// Unity's name of each humanType code ("Hips", "Left Thumb Proximal"):
// index 0 is empty, 1..54 the humanoid bones in Unity's order.
extern const char* const HumanTypeNames[55];

}  // namespace VELDRUN
