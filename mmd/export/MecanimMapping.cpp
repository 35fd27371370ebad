#include "mmd/export/MecanimMapping.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/Console.h"

namespace VELDRUN {
namespace {

using Name = std::u16string_view;

// The four role kinds that form chains; body roles never do.
enum RoleKind { kArmKind, kLegKind, kHandKind, kHeadKind };
constexpr RoleKind kChainKinds[] = {kArmKind, kLegKind, kHandKind, kHeadKind};

int32_t& RoleType(PMXBone& bone, RoleKind kind) {
  switch (kind) {
    case kArmKind: return bone.armBoneType;
    case kLegKind: return bone.legBoneType;
    case kHandKind: return bone.handBoneType;
    default: return bone.headBoneType;
  }
}

int32_t& RoleMode(PMXBone& bone, RoleKind kind) {
  switch (kind) {
    case kArmKind: return bone.armBoneMatchMode;
    case kLegKind: return bone.legBoneMatchMode;
    case kHandKind: return bone.handBoneMatchMode;
    default: return bone.headBoneMatchMode;
  }
}

// The last role value of each chain.
int32_t ChainEnd(RoleKind kind) {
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
int32_t RequiredEnd(RoleKind kind) {
  switch (kind) {
    case kLegKind: return kLegFoot;
    case kHeadKind: return kHeadHead;
    default: return ChainEnd(kind);
  }
}

// Side and finger are shared by the role kinds: they go with the last role
// that uses them. (A wrist whose hand chain fails, in a model without finger
// bones, must stay a left or right arm wrist.)
void ClearRole(PMXBone& bone, RoleKind kind) {
  RoleType(bone, kind) = 0;
  RoleMode(bone, kind) = 0;
  if (!bone.handBoneType) bone.fingerType = kFingerNone;
  if (!bone.armBoneType && !bone.legBoneType && !bone.handBoneType && !bone.headBoneType) bone.boneSide = kSideNone;
}

Name NameOf(const PMXBone& bone) { return bone.nameJp.view(); }

bool ViewContains(Name name, Name piece) { return name.find(piece) != Name::npos; }

void PrintBone(const char16_t* format, const PMXBone& bone) { ConsolePrintW(format, bone.index, bone.nameJp.c_str()); }

void PrintRole(const char16_t* format, int32_t role, const PMXBone& bone) {
  ConsolePrintW(format, role, bone.nameJp.c_str());
}

// The hierarchy as the readers linked it (parent references), with the file
// bones' children indexed once. A file may describe parent loops; every walk
// here marks what it has seen, so none of them can run forever.
class BoneGraph {
 public:
  explicit BoneGraph(const PMXModel* model) {
    if (!model) return;
    bones_.reserve(model->bones.count);
    for (const auto& bone : model->bones) {
      if (!bone || position_.count(bone.get())) continue;
      position_.emplace(bone.get(), static_cast<int>(bones_.size()));
      bones_.push_back(bone.get());
    }
    children_.resize(bones_.size());
    for (size_t i = 0; i < bones_.size(); ++i) {
      int parent = Position(bones_[i]->parentBone.get());
      if (parent >= 0) children_[static_cast<size_t>(parent)].push_back(static_cast<int>(i));
    }
  }

  size_t Size() const { return bones_.size(); }
  PMXBone& At(int i) const { return *bones_[static_cast<size_t>(i)]; }

  int Position(const PMXBone* bone) const {
    auto it = position_.find(bone);
    return it == position_.end() ? -1 : it->second;
  }

  // Children in file order; a bone outside the list (the extra root) is
  // looked up by scanning.
  std::vector<int> Children(const PMXBone& bone) const {
    int p = Position(&bone);
    if (p >= 0) return children_[static_cast<size_t>(p)];
    std::vector<int> out;
    for (size_t i = 0; i < bones_.size(); ++i) {
      if (bones_[i]->parentBone.get() == &bone) out.push_back(static_cast<int>(i));
    }
    return out;
  }

  // Calls f on every ancestor, nearest first, until f returns false.
  template <typename F>
  static void ForEachAncestor(PMXBone& bone, F f) {
    std::unordered_set<const PMXBone*> seen{&bone};
    for (PMXBone* p = bone.parentBone.get(); p && seen.insert(p).second; p = p->parentBone.get()) {
      if (!f(*p)) return;
    }
  }

  // Calls f on every descendant (the bone itself excluded), each once.
  template <typename F>
  void ForEachDescendant(PMXBone& bone, F f) const {
    std::vector<char> seen(bones_.size(), 0);
    int self = Position(&bone);
    if (self >= 0) seen[static_cast<size_t>(self)] = 1;
    std::vector<int> stack = Children(bone);
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
      int i = stack.back();
      stack.pop_back();
      if (seen[static_cast<size_t>(i)]) continue;
      seen[static_cast<size_t>(i)] = 1;
      f(At(i));
      const auto& kids = children_[static_cast<size_t>(i)];
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
  }

  // Downward chain test: from the bone's children some path meets the roles
  // wanted, wanted + 1, ..., last in order. A child holding the wanted role
  // continues with the next one; any other child is searched through with
  // the same wanted role.
  bool ChainBelow(PMXBone& bone, RoleKind kind, int32_t wanted, int32_t last) const {
    // One bit per wanted value (at most 5) and bone: a state already explored
    // has failed, or the search would have ended.
    std::vector<uint8_t> explored(bones_.size(), 0);
    std::vector<std::pair<int, int32_t>> stack;
    auto pushChildren = [&](const std::vector<int>& kids, int32_t w) {
      for (int c : kids) {
        uint8_t bit = static_cast<uint8_t>(1u << w);
        if (explored[static_cast<size_t>(c)] & bit) continue;
        explored[static_cast<size_t>(c)] |= bit;
        stack.emplace_back(c, w);
      }
    };
    pushChildren(Children(bone), wanted);
    while (!stack.empty()) {
      auto [i, w] = stack.back();
      stack.pop_back();
      PMXBone& child = At(i);
      if (RoleType(child, kind) == w) {
        if (w == last) return true;
        pushChildren(children_[static_cast<size_t>(i)], w + 1);
      } else {
        pushChildren(children_[static_cast<size_t>(i)], w);
      }
    }
    return false;
  }

 private:
  std::vector<PMXBone*> bones_;
  std::unordered_map<const PMXBone*, int> position_;
  std::vector<std::vector<int>> children_;
};

// ---- level 0: names ----

constexpr const char16_t* kTorsoNames[] = {u"上半身２", u"上半身2", u"上半身"};

bool NameIsOneOf(const PMXBone& bone, std::initializer_list<Name> names) {
  for (Name n : names) {
    if (NameOf(bone) == n) return true;
  }
  return false;
}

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

struct NameRule {
  int32_t role;
  const char16_t* line;
  std::initializer_list<const char16_t*> names;
};

// First rule whose names match in the mode assigns the role, with the side.
bool ApplyRules(PMXBone& bone, RoleKind kind, int32_t mode, std::initializer_list<NameRule> rules) {
  for (const NameRule& rule : rules) {
    for (const char16_t* name : rule.names) {
      if (!MatchBoneName(bone, name, mode)) continue;
      PrintBone(rule.line, bone);
      RoleType(bone, kind) = rule.role;
      RoleMode(bone, kind) = mode;
      DetectBoneSide(bone);
      return true;
    }
  }
  return false;
}

void MatchArmBone(PMXBone& bone, int32_t mode) {
  if (bone.armBoneType) return;
  for (const char16_t* torso : kTorsoNames) {
    if (NameOf(bone) == torso) {
      PrintBone(u"ArmBone(Torso) %d:%s", bone);
      bone.armBoneType = kArmTorso;
      bone.armBoneMatchMode = mode;
      return;
    }
  }
  ApplyRules(bone, kArmKind, mode,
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
  ApplyRules(bone, kLegKind, mode,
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
constexpr const char16_t* kDigits[4][2] = {{u"0", u"０"}, {u"1", u"１"}, {u"2", u"２"}, {u"3", u"３"}};

// Side word + finger word + segment digit, ASCII or full-width.
bool IsFingerSegment(const PMXBone& bone, Name side, Name word, int segment) {
  Name name = NameOf(bone);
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

void MatchNames(PMXBone& bone, bool thumb0) {
  if (!bone.bodyBoneType) MatchBodyBone(bone);
  for (int32_t mode : {kMatchExact, kMatchPrefix}) {
    MatchArmBone(bone, mode);
    MatchLegBone(bone, mode);
    MatchHandBone(bone, mode, thumb0);
    if (!bone.headBoneType) MatchHeadBone(bone, mode);
  }
}

// ---- level 2: chain validation ----

bool IsThumbSecondSegment(const PMXBone& bone) {
  return NameIsOneOf(bone, {u"左親指１", u"左親指1", u"右親指１", u"右親指1"});
}

// Roles r - 1 down to 1 appear in that order among the ancestors. In the
// hand chain a thumb's "親指1" stands for the missing first segment, so it
// may hang directly below the wrist.
bool ChainAbove(PMXBone& bone, RoleKind kind, int32_t role) {
  int32_t wanted = role - 1;
  bool thumbRule = kind == kHandKind;
  if (thumbRule && wanted == kHandFinger1 && IsThumbSecondSegment(bone)) wanted = kHandWrist;
  BoneGraph::ForEachAncestor(bone, [&](PMXBone& ancestor) {
    if (RoleType(ancestor, kind) == wanted) --wanted;
    if (wanted <= 0) return false;
    if (thumbRule && wanted == kHandFinger1 && IsThumbSecondSegment(ancestor)) wanted = kHandWrist;
    return true;
  });
  return wanted <= 0;
}

void ValidateChains(PMXBone& bone, const BoneGraph& graph) {
  for (RoleKind kind : kChainKinds) {
    int32_t role = RoleType(bone, kind);
    if (!role) continue;
    // A path that reaches the required end has the optional one below it
    // or lacks it; either way the chain is complete.
    int32_t end = RequiredEnd(kind);
    bool passed = (role == 1 || ChainAbove(bone, kind, role)) &&
                  (role >= end || graph.ChainBelow(bone, kind, role + 1, end));
    if (passed) {
      PrintRole(u"Level1 Passed %d - %s", role, bone);
    } else {
      ClearRole(bone, kind);
    }
  }
}

// ---- level 3: duplicates along a chain ----

void ClearChainDuplicates(PMXBone& bone, const BoneGraph& graph) {
  for (RoleKind kind : kChainKinds) {
    int32_t role = RoleType(bone, kind);
    if (!role) continue;
    int32_t mode = RoleMode(bone, kind);
    if (kind == kArmKind && role == kArmTorso) {
      // The lowest torso bone is the one the arms hang from.
      BoneGraph::ForEachAncestor(bone, [&](PMXBone& a) {
        if (a.armBoneType == kArmTorso) ClearRole(a, kind);
        return true;
      });
      continue;
    }
    BoneGraph::ForEachAncestor(bone, [&](PMXBone& a) {
      if (RoleType(a, kind) == role && RoleMode(a, kind) > mode) ClearRole(a, kind);
      return true;
    });
    graph.ForEachDescendant(bone, [&](PMXBone& d) {
      if (RoleType(d, kind) == role && RoleMode(d, kind) >= mode) ClearRole(d, kind);
    });
  }
}

// ---- level 4: competing candidates ----

void ClearSubtree(PMXBone& bone, RoleKind kind, const BoneGraph& graph) {
  ClearRole(bone, kind);
  graph.ForEachDescendant(bone, [&](PMXBone& d) { ClearRole(d, kind); });
}

void SettleCandidates(PMXBone& bone, const BoneGraph& graph) {
  for (RoleKind kind : kChainKinds) {
    int32_t role = RoleType(bone, kind);
    if (!role) continue;
    for (size_t i = 0; i < graph.Size(); ++i) {
      PMXBone& other = graph.At(static_cast<int>(i));
      if (&other == &bone) continue;
      if (RoleType(other, kind) != role || other.boneSide != bone.boneSide || other.fingerType != bone.fingerType) continue;
      int32_t mine = RoleMode(bone, kind);
      int32_t theirs = RoleMode(other, kind);
      if (mine < theirs) {
        PrintRole(u"RemoveHierarchy %d - %s", RoleType(other, kind), other);
        ClearSubtree(other, kind, graph);
      } else if (theirs < mine) {
        PrintRole(u"RemoveHierarchy %d - %s", role, bone);
        ClearSubtree(bone, kind, graph);
        break;
      }
    }
  }
}

void MapStep(int32_t level, PMXBone& bone, bool thumb0, const BoneGraph& graph) {
  switch (level) {
    case 0: MatchNames(bone, thumb0); break;
    case 2: ValidateChains(bone, graph); break;
    case 3: ClearChainDuplicates(bone, graph); break;
    case 4: SettleCandidates(bone, graph); break;
    default: break;
  }
}

// Left / right pair of a sided role.
int32_t Sided(const PMXBone& bone, int32_t left, int32_t right) { return bone.boneSide == kSideLeft ? left : right; }

}  // namespace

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
  bone.boneSide = left && !right ? kSideLeft : right && !left ? kSideRight : kSideNone;
}

void MapMecanimBones(int32_t level, PMXBone& bone, bool thumb0) {
  if (level == 0 || level == 1) {
    MapStep(level, bone, thumb0, BoneGraph(nullptr));
    return;
  }
  MapStep(level, bone, thumb0, BoneGraph(bone.model));
}

void MapMecanimHumanoid(PMXModel& model, bool thumb0) {
  BoneGraph graph(&model);
  for (int32_t level = 0; level <= 4; ++level) {
    for (const auto& bone : model.sortedBones) {
      if (bone) MapStep(level, *bone, thumb0, graph);
    }
  }
  for (const auto& bone : model.sortedBones) {
    if (bone) AssignHumanBone(*bone);
  }
}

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
    human = bone.handBoneType + Sided(bone, base, base + 15);
  }
  if (!human) {
    if (bone.headBoneType == kHeadHead) human = 11;
    else if (bone.headBoneType == kHeadEye) human = Sided(bone, 22, 23);
  }
  if (!human && NameIsOneOf(bone, {u"アゴ", u"あご", u"顎"})) human = 24;
  bone.humanType = human;
}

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
