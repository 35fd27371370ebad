/*
 * Maps a model's bones to humanoid roles in stages. Level 0 matches each bone's name against fixed
 * body, arm, leg, hand and head name lists, in exact mode and then prefix mode, setting the
 * per-kind role, match mode and side fields on the bone. ChainLevels then runs levels 2 to 4 over
 * the same bones in sorted order. AssignHumanBone finally folds the surviving roles into one
 * humanType, an index into HumanTypeNames. MapMecanimHumanoid charges all of this work to a meter
 * on the CPU ceiling and returns false as soon as the ceiling is passed.
 */
#include "mmd/export/MecanimMapping.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "mmd/export/MecanimChains.h"
#include "mmd/export/MecanimRoles.h"

namespace VELDRUN {
namespace {

using Name = std::u16string_view;

// The ceiling is read once about a millisecond's worth of the mapping's
// work has come since the last read, and only then: a small model's
// mapping never reads it.
constexpr uint64_t kMappingWorkPerCeilingRead = uint64_t{1} << 20;

Name NameOf(const PMXBone& bone) { return bone.nameJp.view(); }

bool ViewContains(Name name, Name piece) { return name.find(piece) != Name::npos; }

void PrintBone(const char16_t* format, const PMXBone& bone) { ConsolePrintW(format, bone.index, bone.nameJp.c_str()); }

// ---- level 0: names ----

constexpr const char16_t* kTorsoNames[] = {u"上半身２", u"上半身2", u"上半身"};

bool NameIsOneOf(const PMXBone& bone, std::initializer_list<Name> names) {
  for (Name n : names) {
    if (NameOf(bone) == n) return true;
  }
  return false;
}

// Body roles come only from whole-name matches and are always recorded as exact; the checks run in
// order, so the first matching name wins.
void MatchBodyBone(PMXBone& bone) {
  int32_t role = 0;
  const char16_t* line = nullptr;
  if (NameOf(bone) == u"首") {
    role = kBodyNeck, line = u"BodyBone(Neck) %d:%s";
  } else if (NameIsOneOf(bone, {u"上半身２", u"上半身2"})) {
    role = kBodyTorso2, line = u"BodyBone(Torso2) %d:%s";
  } else if (NameOf(bone) == u"上半身") {
    role = kBodyTorso, line = u"BodyBone(Torso) %d:%s";
  } else if (NameOf(bone) == u"下半身") {
    role = kBodyHipMaster, line = u"BodyBone(HipMaster) %d:%s";
  }
  if (!role) return;
  PrintBone(line, bone);
  bone.bodyBoneType = role;
  bone.bodyBoneMatchMode = kMatchExact;
}

// One role with its console line and the names that select it; ApplyRules tries the rules in list
// order and each rule's names in order.
struct NameRule {
  int32_t role;
  const char16_t* line;
  std::initializer_list<const char16_t*> names;
};

// First rule whose names match in the mode assigns the role, with the side.
bool ApplyRules(PMXBone& bone, mecanim::RoleKind kind, int32_t mode, std::initializer_list<NameRule> rules) {
  for (const NameRule& rule : rules) {
    for (const char16_t* name : rule.names) {
      if (!MatchBoneName(bone, name, mode)) continue;
      PrintBone(rule.line, bone);
      mecanim::RoleType(bone, kind) = rule.role;
      mecanim::RoleMode(bone, kind) = mode;
      // The side is taken from the whole name after the role is set, so a name holding both side
      // words, or neither, gets no side.
      DetectBoneSide(bone);
      return true;
    }
  }
  return false;
}

void MatchArmBone(PMXBone& bone, int32_t mode) {
  // A role already found in the exact pass is kept, so the prefix pass only fills bones that the
  // exact pass left empty.
  if (bone.armBoneType) return;
  // Torso names match only as whole names in either pass, but the bone records the mode of the
  // pass that found them.
  for (const char16_t* torso : kTorsoNames) {
    if (NameOf(bone) == torso) {
      PrintBone(u"ArmBone(Torso) %d:%s", bone);
      bone.armBoneType = kArmTorso;
      bone.armBoneMatchMode = mode;
      return;
    }
  }
  ApplyRules(bone, mecanim::kArmKind, mode,
             {
                 {kArmShoulder, u"ArmBone(Shoulder) %d:%s", {u"右肩", u"左肩"}},
                 {kArmArm, u"ArmBone(Arm) %d:%s", {u"右うで", u"右腕", u"左うで", u"左腕"}},
                 {kArmElbow, u"ArmBone(Elbow) %d:%s", {u"右ひじ", u"右肘", u"左ひじ", u"左肘"}},
                 {kArmWrist, u"ArmBone(Wrist) %d:%s", {u"右手首", u"左手首"}},
             });
}

void MatchLegBone(PMXBone& bone, int32_t mode) {
  if (bone.legBoneType) return;
  if (NameOf(bone) == u"下半身") {
    PrintBone(u"LegBone(HipMaster) %d:%s", bone);
    bone.legBoneType = kLegHipMaster;
    bone.legBoneMatchMode = mode;
    return;
  }
  // Foot before Hip: "右足首" begins with "右足".
  ApplyRules(bone, mecanim::kLegKind, mode,
             {
                 {kLegFoot, u"LegBone(Foot) %d:%s", {u"右足首", u"左足首"}},
                 {kLegToes, u"LegBone(Toes) %d:%s", {u"右つま先", u"左つま先", u"右爪先", u"左爪先"}},
                 {kLegHip, u"LegBone(Hip) %d:%s", {u"右足", u"左足"}},
                 {kLegKnee, u"LegBone(Knee) %d:%s", {u"右ひざ", u"右膝", u"左ひざ", u"左膝"}},
             });
}

struct FingerWord {
  const char16_t* word;
  int32_t fingerType;
};
constexpr FingerWord kFingerWords[] = {
    {u"小指", kFingerLittle},   {u"薬指", kFingerRing},     {u"中指", kFingerMiddle}, {u"人さし指", kFingerIndex},
    {u"人差し指", kFingerIndex}, {u"人差指", kFingerIndex}, {u"人指", kFingerIndex},
};
// The digits 0 to 3 for segment numbers, each in ASCII and full-width form; the segment number
// indexes this table directly.
constexpr const char16_t* kDigits[4][2] = {{u"0", u"０"}, {u"1", u"１"}, {u"2", u"２"}, {u"3", u"３"}};

// Side word + finger word + segment digit, ASCII or full-width.
bool IsFingerSegment(const PMXBone& bone, Name side, Name word, int segment) {
  Name name = NameOf(bone);
  // The length test allows exactly one character after the side and finger words, so a name with
  // anything after the digit never matches.
  if (name.size() != side.size() + word.size() + 1) return false;
  if (name.substr(0, side.size()) != side || name.substr(side.size(), word.size()) != word) return false;
  Name digit = name.substr(side.size() + word.size());
  return digit == kDigits[segment][0] || digit == kDigits[segment][1];
}

void AssignFinger(PMXBone& bone, int32_t role, int32_t mode, int32_t fingerType) {
  PrintBone(u"HandBone(Finger) %d:%s", bone);
  bone.handBoneType = role;
  bone.handBoneMatchMode = mode;
  DetectBoneSide(bone);
  bone.fingerType = fingerType;
}

// True when a rule applied for this side word (assigned or refused).
bool MatchHandSide(PMXBone& bone, Name side, int32_t mode, bool thumb0) {
  std::u16string wrist(side);
  wrist += u"手首";
  if (MatchBoneName(bone, wrist.c_str(), mode)) {
    PrintBone(u"HandBone(Wrist) %d:%s", bone);
    bone.handBoneType = kHandWrist;
    bone.handBoneMatchMode = mode;
    DetectBoneSide(bone);
    return true;
  }
  // Finger bases ("0") are not part of the humanoid hand.
  for (const FingerWord& f : kFingerWords) {
    if (IsFingerSegment(bone, side, f.word, 0)) {
      PrintBone(u"!HandBone(Finger) %d:%s", bone);
      return true;
    }
  }
  // A thumb base takes the first finger role unless thumb0 is set, in which case it is refused
  // like the other bases. Thumb segments 1 and 2 take the second and third roles whatever thumb0
  // is.
  if (IsFingerSegment(bone, side, u"親指", 0)) {
    if (thumb0) {
      PrintBone(u"!HandBone(Finger) %d:%s", bone);
    } else {
      AssignFinger(bone, kHandFinger1, mode, kFingerThumb);
    }
    return true;
  }
  if (IsFingerSegment(bone, side, u"親指", 1)) {
    AssignFinger(bone, kHandFinger2, mode, kFingerThumb);
    return true;
  }
  if (IsFingerSegment(bone, side, u"親指", 2)) {
    AssignFinger(bone, kHandFinger3, mode, kFingerThumb);
    return true;
  }
  // Other fingers' segments 1 to 3 take role kHandWrist + segment. All segments of one number are
  // tried across the finger words before moving to the next number.
  for (int segment = 1; segment <= 3; ++segment) {
    for (const FingerWord& f : kFingerWords) {
      if (IsFingerSegment(bone, side, f.word, segment)) {
        AssignFinger(bone, kHandWrist + segment, mode, f.fingerType);
        return true;
      }
    }
  }
  return false;
}

void MatchHandBone(PMXBone& bone, int32_t mode, bool thumb0) {
  if (bone.handBoneType) return;
  // Left is tried first; the right side is tried only when no left rule applied, and a left-side
  // refusal counts as applied.
  if (!MatchHandSide(bone, u"左", mode, thumb0)) MatchHandSide(bone, u"右", mode, thumb0);
}

void MatchHeadBone(PMXBone& bone, int32_t mode) {
  if (bone.headBoneType) return;
  if (NameOf(bone) == u"首") {
    PrintBone(u"HeadBone(Neck) %d:%s", bone);
    bone.headBoneType = kHeadNeck;
    bone.headBoneMatchMode = mode;
  } else if (NameOf(bone) == u"頭") {
    PrintBone(u"HeadBone(Head) %d:%s", bone);
    bone.headBoneType = kHeadHead;
    bone.headBoneMatchMode = mode;
  } else if (NameIsOneOf(bone, {u"右目", u"左目"})) {
    PrintBone(u"HeadBone(Eye) %d:%s", bone);
    bone.headBoneType = kHeadEye;
    bone.headBoneMatchMode = mode;
    DetectBoneSide(bone);
  }
}

// The roles a bone holds, each found with a console line.
uint64_t RolesHeld(const PMXBone& bone) {
  return (bone.bodyBoneType != 0) + (bone.armBoneType != 0) + (bone.legBoneType != 0) + (bone.handBoneType != 0) +
         (bone.headBoneType != 0);
}

// Body roles are tried once. Every other kind is tried in exact mode first, then in prefix mode
// for whatever the exact pass left unset.
void MatchNames(PMXBone& bone, bool thumb0) {
  if (!bone.bodyBoneType) MatchBodyBone(bone);
  for (int32_t mode : {kMatchExact, kMatchPrefix}) {
    MatchArmBone(bone, mode);
    MatchLegBone(bone, mode);
    MatchHandBone(bone, mode, thumb0);
    if (!bone.headBoneType) MatchHeadBone(bone, mode);
  }
}

// Left / right pair of a sided role.
int32_t Sided(const PMXBone& bone, int32_t left, int32_t right) { return bone.boneSide == kSideLeft ? left : right; }

}  // namespace

// Exact mode compares whole names. Prefix mode requires the pattern at the start of the name and
// refuses any name that contains 先 or IK, in ASCII or full-width, anywhere.
bool MatchBoneName(const PMXBone& bone, const char16_t* pattern, int32_t mode) {
  Name name = NameOf(bone);
  Name p(pattern);
  if (mode == kMatchExact) return name == p;
  if (name.substr(0, p.size()) != p) return false;
  return !ViewContains(name, u"先") && !ViewContains(name, u"IK") && !ViewContains(name, u"ＩＫ");
}

void DetectBoneSide(PMXBone& bone) {
  bool left = ViewContains(NameOf(bone), u"左");
  bool right = ViewContains(NameOf(bone), u"右");
  // A name with both side characters, or neither, gets kSideNone.
  bone.boneSide = left && !right ? kSideLeft : right && !left ? kSideRight : kSideNone;
}

// Level 0 matches names. Levels 2 to 4 build a ChainLevels over this one bone alone, so the index
// and the step see only this bone. Level 1 and any level above 4 do nothing here.
void MapMecanimBones(int32_t level, PMXBone& bone, bool thumb0) {
  if (level == 0) MatchNames(bone, thumb0);
  if (level < 2 || level > 4) return;
  mecanim::ChainLevels levels(bone.model, {&bone});
  levels.Begin(level);
  levels.Step(level, bone);
}

bool MapMecanimHumanoid(PMXModel& model, bool thumb0, const CpuCeiling& ceiling) {
  // The work is counted in mecanim's kWorkPer units. Once Passed reports the ceiling crossed, the
  // function returns false, leaving roles as far as they had got.
  CeilingMeter meter(ceiling, kMappingWorkPerCeilingRead, CeilingMeter::FirstRead::AfterAStrideUnstopped);
  std::vector<PMXBone*> evaluated;
  // The non-null bones in sortedBones order; this list is the evaluation order for every level.
  evaluated.reserve(model.sortedBones.count);
  for (const auto& bone : model.sortedBones) {
    if (!bone) continue;
    evaluated.push_back(bone.get());
    MatchNames(*bone, thumb0);
    // Each bone charges one step plus one line for each role it now holds, matching the console
    // lines that MatchNames printed for it.
    if (meter.Passed(mecanim::kWorkPerBoneStep + mecanim::kWorkPerLine * RolesHeld(*bone))) return false;
  }
  // Level 1 does nothing.
  mecanim::ChainLevels levels(&model, evaluated);
  for (int32_t level = 2; level <= 4; ++level) {
    // Each level is indexed from the roles the previous level left, and the cost of building that
    // index is charged before the level's first step.
    levels.Begin(level);
    if (meter.Passed(levels.TakeWork())) return false;
    for (PMXBone* bone : evaluated) {
      levels.Step(level, *bone);
      if (meter.Passed(mecanim::kWorkPerBoneStep + levels.TakeWork())) return false;
    }
  }
  // Human types are assigned only after every level finishes; a stop on the ceiling returns before
  // this point, so humanType is left unchanged.
  for (PMXBone* bone : evaluated) AssignHumanBone(*bone);
  return true;
}

// The first kind that yields a value wins, in the order body, leg, arm, finger, head, then the jaw
// names. A bone with none of these gets 0, the empty first entry of HumanTypeNames.
void AssignHumanBone(PMXBone& bone) {
  int32_t human = 0;
  switch (bone.bodyBoneType) {
    case kBodyHipMaster: human = 1; break;
    case kBodyTorso: human = 8; break;
    case kBodyTorso2: human = 9; break;
    case kBodyNeck: human = 10; break;
    default: break;
  }
  if (!human) {
    switch (bone.legBoneType) {
      case kLegHip: human = Sided(bone, 2, 3); break;
      case kLegKnee: human = Sided(bone, 4, 5); break;
      case kLegFoot: human = Sided(bone, 6, 7); break;
      case kLegToes: human = Sided(bone, 20, 21); break;
      default: break;
    }
  }
  if (!human) {
    switch (bone.armBoneType) {
      case kArmShoulder: human = Sided(bone, 12, 13); break;
      case kArmArm: human = Sided(bone, 14, 15); break;
      case kArmElbow: human = Sided(bone, 16, 17); break;
      case kArmWrist: human = Sided(bone, 18, 19); break;
      default: break;
    }
  }
  if (!human && bone.handBoneType >= kHandFinger1 && bone.handBoneType <= kHandFinger3 &&
      bone.fingerType >= kFingerThumb && bone.fingerType <= kFingerLittle) {
    // Thumb 23/38, index 26/41, middle 29/44, ring 32/47, little 35/50.
    int32_t base = 23 + (bone.fingerType - kFingerThumb) * 3;
    // Left takes base and right takes base + 15, since each side has five fingers of three
    // segments; the hand role then selects the segment within the finger.
    human = bone.handBoneType + Sided(bone, base, base + 15);
  }
  if (!human) {
    if (bone.headBoneType == kHeadHead) human = 11;
    else if (bone.headBoneType == kHeadEye) human = Sided(bone, 22, 23);
  }
  // Jaw is recognised only by whole name, and only when no other role gave the bone a type.
  if (!human && NameIsOneOf(bone, {u"アゴ", u"あご", u"顎"})) human = 24;
  bone.humanType = human;
}

// Indexed by humanType; entry 0 is empty, for a bone without a humanoid role.
const char* const HumanTypeNames[55] = {
    "",
    "Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot", "RightFoot", "Spine",
    "Chest", "Neck", "Head", "LeftShoulder", "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm",
    "RightLowerArm", "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw",
    "Left Thumb Proximal", "Left Thumb Intermediate", "Left Thumb Distal",
    "Left Index Proximal", "Left Index Intermediate", "Left Index Distal",
    "Left Middle Proximal", "Left Middle Intermediate", "Left Middle Distal",
    "Left Ring Proximal", "Left Ring Intermediate", "Left Ring Distal",
    "Left Little Proximal", "Left Little Intermediate", "Left Little Distal",
    "Right Thumb Proximal", "Right Thumb Intermediate", "Right Thumb Distal",
    "Right Index Proximal", "Right Index Intermediate", "Right Index Distal",
    "Right Middle Proximal", "Right Middle Intermediate", "Right Middle Distal",
    "Right Ring Proximal", "Right Ring Intermediate", "Right Ring Distal",
    "Right Little Proximal", "Right Little Intermediate", "Right Little Distal",
};

}  // namespace VELDRUN
