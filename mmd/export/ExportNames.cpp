/*
 * Gives each bone the name, number, sorted position and node name it is exported with, and adds
 * extra bones. PrepareExportNames drives it. First it drops the extras of an earlier call and
 * names the file bones under the CPU ceiling. Then it names a root that lies outside the file and
 * adds a dummy Char bone. Last come the thumb base bones, whose numbers and positions count the
 * bones set before them. An export name is the name's UTF-8, a rename-list translation, or a
 * romanisation when the list can't cover the whole name.
 */
#include "mmd/export/ExportNames.h"

#include <memory>
#include <string>

#include "core/Kakasi.h"
#include "core/TextConvert.h"
#include "mmd/export/MecanimMapping.h"

namespace VELDRUN {
namespace {

bool NameContains(const WideString& name, const char16_t* piece) { return name.FindChars(piece, -1) >= 0; }

bool NameHasIK(const WideString& name) { return NameContains(name, u"ＩＫ") || NameContains(name, u"IK"); }

// The naming's work in units of about a character's romanisation (a
// microsecond with KAKASI, a few dozen nanoseconds without): a bone's
// numbers and node name cost some sixteen more. The ceiling is read once
// a few milliseconds' worth has come since the last read.
constexpr uint64_t kNamingWorkPerBone = 16;
constexpr uint64_t kNamingWorkPerCeilingRead = 4096;

// Entry of the rename list with which the text begins, or null.
const Rename* FindRenamePrefix(const XMLConfig& config, const WideString& work) {
  // The first entry in list order that matches wins, not the longest. An empty from is skipped
  // because it would consume nothing, and MakeBoneExportName's loop would never end.
  for (const Rename& entry : config.renameList) {
    if (entry.from.empty() || entry.from.size() > work.size()) continue;
    if (work.view().substr(0, entry.from.size()) == entry.from.view()) return &entry;
  }
  return nullptr;
}

void SetBoneNames(PMXBone& bone, const char16_t* nameJp, const char16_t* nameEn) {
  bone.SetName(WideString(nameJp));
  bone.nameEn = WideString(nameEn);
}

struct HandSide {
  const char16_t* side;
  const char16_t* thumb0Full;    // "左親指０"
  const char16_t* thumb0Ascii;   // "左親指0"
  const char16_t* thumb1Full;    // "左親指１"
  const char16_t* thumb1Ascii;   // "左親指1"
  const char16_t* thumb;         // "左親指"
  const char16_t* baseAscii;     // name when thumb1 has an ASCII digit
  const char16_t* baseFull;      // name when thumb1 has a full-width digit
  const char16_t* nameEn;
  int32_t boneSide;
  int32_t humanType;
};

constexpr HandSide kHands[] = {
    {u"左", u"左親指０", u"左親指0", u"左親指１", u"左親指1", u"左親指", u"左親指0M", u"左親指０Ｍ", u"LeftThumb0M",
     kSideLeft, kHumanLeftThumbProximal},
    {u"右", u"右親指０", u"右親指0", u"右親指１", u"右親指1", u"右親指", u"右親指0M", u"右親指０Ｍ", u"RightThumb0M",
     kSideRight, kHumanRightThumbProximal},
};

// A separate first thumb segment between the wrist and "親指1", so that
// Mecanim's three thumb segments line up with MMD's thumb.
void AddThumbBase(PMXModel& model, const XMLConfig& config, const HandSide& hand) {
  const GlobalSettingsBlock& gs = config.globalSettings;
  // Skipped when the model already has a thumb 0 bone in either digit style, unless
  // handBone4MecanimModThumb0 is set.
  if (!gs.handBone4MecanimModThumb0 && model.FindBoneByNames(WideString(hand.thumb0Full), WideString(hand.thumb0Ascii)))
    return;
  SharedHandle<PMXBone> wrist = model.FindHandBone(kHandWrist, WideString(hand.side));
  bool asciiDigit = false;
  // The full-width name is tried first; asciiDigit picks a base name in the same digit style as
  // the thumb found.
  SharedHandle<PMXBone> thumb1 = model.FindBoneByName(WideString(hand.thumb1Full));
  if (!thumb1) {
    thumb1 = model.FindBoneByName(WideString(hand.thumb1Ascii));
    asciiDigit = true;
  }
  if (!wrist || !thumb1) return;

  // The thumb bone that held finger 1 loses its hand type, which is kept in savedHandBoneType, and
  // the new base takes that type; on the left side its side and finger type are cleared as well.
  if (SharedHandle<PMXBone> old = model.FindHandBone(kHandFinger1, WideString(hand.thumb))) {
    old->savedHandBoneType = old->handBoneType;
    old->handBoneType = 0;
    if (hand.boneSide == kSideLeft) {
      old->boneSide = kSideNone;
      old->fingerType = kFingerNone;
    }
  }

  auto base = std::make_shared<PMXBone>(&model);
  SetBoneNames(*base, asciiDigit ? hand.baseAscii : hand.baseFull, hand.nameEn);
  base->exportName = ApplyRenamePrefix(WideToUtf8(WideString(hand.nameEn)), config);
  base->handBoneType = kHandFinger1;
  base->handBoneMatchMode = kMatchExact;
  base->boneSide = hand.boneSide;
  base->fingerType = kFingerThumb;
  base->humanType = hand.humanType;
  // Midway between the wrist and thumb 1: a wrist at (0, 0, 0) and a thumb at (2, 4, 0) give (1,
  // 2, 0).
  base->origin = MakeVec4((wrist->origin.x + thumb1->origin.x) * 0.5f, (wrist->origin.y + thumb1->origin.y) * 0.5f,
                          (wrist->origin.z + thumb1->origin.z) * 0.5f);
  base->currentPosition = base->origin;

  // Numbered after every bone counted so far. With 100 file bones, a Char bone and no root outside
  // the file, the left base gets 101. The right base gets 102, because the left one is counted
  // once it is stored.
  int32_t number = GetExportBoneCount(model);
  int32_t position = thumb1->sortedBoneID;
  // Thumb 1 and every bone at or after its position move up one, so the base takes the slot just
  // before thumb 1; the base is stored only afterwards, so the shift doesn't move it.
  ShiftExportIndices(model, position);
  base->boneNumber = number;
  base->sortedBoneID = position;
  (hand.boneSide == kSideLeft ? model.leftThumbBone : model.rightThumbBone) = base;
  UpdateNodeName(*base, config);
}

}  // namespace

bool RemoveFirstOccurrence(const WideString& piece, WideString& name) {
  int32_t at = name.Find(piece);
  if (at < 0) return false;
  name.EraseRange({at, static_cast<int32_t>(piece.size())});
  return true;
}

NarrowString ApplyRenamePrefix(const NarrowString& text, const XMLConfig& config) {
  if (!config.globalSettings.prefixRenameFlag) return text;
  return NarrowString("joint_") + text;
}

NarrowString MakeBoneExportName(const WideString& name, const XMLConfig& config) {
  const GlobalSettingsBlock& gs = config.globalSettings;
  if (!gs.renameFlag) return WideToUtf8(name);
  // An empty name has nothing to translate and exports as Char, prefixed when prefixing is on.
  if (name.empty()) return NarrowString(gs.prefixRenameFlag ? "joint_Char" : "Char");

  WideString work = name;
  NarrowString out;
  if (gs.prefixRenameFlag) {
    // The ASCII spelling is removed only when there is no full-width one; a name that was only IK
    // leaves work empty and exports as just IK_.
    bool ik = RemoveFirstOccurrence(WideString(u"ＩＫ"), work) || RemoveFirstOccurrence(WideString(u"IK"), work);
    out = NarrowString(ik ? "IK_" : "joint_");
  }
  // The list must consume the whole name; a name is never half renamed.
  while (!work.empty()) {
    const Rename* entry = FindRenamePrefix(config, work);
    if (!entry) {
      // When any part is left untranslated, everything built so far is dropped and the whole
      // original name, IK included, is romanised; the prefix is chosen again from that original
      // name.
      out = NarrowString(!gs.prefixRenameFlag ? "" : NameHasIK(name) ? "IK_" : "joint_");
      out += RomanisedName(name);
      return out;
    }
    work.EraseRange({0, static_cast<int32_t>(entry->from.size())});
    out += entry->to;
  }
  return out;
}

// skeletonName is a copy, so this must run again whenever exportName, boneNumber or
// weightedVertexCount change. The number prefix is applied last, so it lands before the mark that
// PrependExclamation adds.
void UpdateNodeName(PMXBone& bone, const XMLConfig& config) {
  const GlobalSettingsBlock& gs = config.globalSettings;
  NarrowString node = bone.exportName;
  if (gs.prefixNullBoneNameFlag && bone.weightedVertexCount == 0) node.PrependExclamation();
  if (gs.prefixBoneNoNameFlag) node = IntToString(bone.boneNumber) + "." + node;
  bone.skeletonName = node;
}

// File bones plus each extra present; the root is counted only when it lies outside the file, with
// an index below 0.
int32_t GetExportBoneCount(const PMXModel& model) {
  int32_t count = static_cast<int32_t>(model.bones.count);
  if (model.rootBone && model.rootBone->index < 0) ++count;
  if (model.charBone) ++count;
  if (model.leftThumbBone) ++count;
  if (model.rightThumbBone) ++count;
  return count;
}

// Moves the file bones and thumb bases at or past p up one, opening slot p; the Char bone is not
// moved.
void ShiftExportIndices(PMXModel& model, int32_t p) {
  for (const auto& bone : model.bones) {
    if (bone && bone->sortedBoneID >= p) ++bone->sortedBoneID;
  }
  if (model.leftThumbBone && model.leftThumbBone->sortedBoneID >= p) ++model.leftThumbBone->sortedBoneID;
  if (model.rightThumbBone && model.rightThumbBone->sortedBoneID >= p) ++model.rightThumbBone->sortedBoneID;
}

bool PrepareExportNames(PMXModel& model, const XMLConfig& config, const CpuCeiling& ceiling) {
  const GlobalSettingsBlock& gs = config.globalSettings;
  // Extra bones of an earlier call would be counted and shifted again.
  model.charBone.reset();
  model.leftThumbBone.reset();
  model.rightThumbBone.reset();

  const bool rootOutsideFile = model.rootBone && model.rootBone->index < 0;
  const int32_t fileBones = static_cast<int32_t>(model.bones.count);
  // Slots taken before the file bones: a root outside the file at 0 and Char after it. With both,
  // a file bone first in sorted order gets 2.
  int32_t offset = (rootOutsideFile ? 1 : 0) + (gs.dummyCharBoneFlag ? 1 : 0);

  // Thousands of long names romanised take seconds; a small model's
  // naming never reads the ceiling, nor stops.
  CeilingMeter meter(ceiling, kNamingWorkPerCeilingRead, CeilingMeter::FirstRead::AfterAStrideUnstopped);
  for (const auto& bone : model.bones) {
    if (!bone) continue;
    if (meter.Passed(kNamingWorkPerBone + bone->nameJp.size())) {
      PrintCeilingStop(ceiling, "Model", model.path, "as its bones are named");
      return false;
    }
    bone->exportName = MakeBoneExportName(bone->nameJp, config);
    bone->boneNumber = bone->index;
    bone->sortedBoneID = bone->originalSortedBoneID + offset;
    UpdateNodeName(*bone, config);
  }

  if (rootOutsideFile) {
    PMXBone& root = *model.rootBone;
    SetBoneNames(root, u"ルート", u"Root");
    root.exportName = NarrowString("Root");
    // Placed after the file bones: with 100 of them, the root is 100 and Char, below, is 101.
    root.boneNumber = fileBones;
    root.sortedBoneID = 0;
    UpdateNodeName(root, config);
  }

  if (gs.dummyCharBoneFlag) {
    auto charBone = std::make_shared<PMXBone>(&model);
    SetBoneNames(*charBone, u"キャラ", u"Char");
    charBone->exportName = NarrowString("Char");
    if (model.rootBone) {
      charBone->origin = model.rootBone->origin;
      charBone->currentPosition = charBone->origin;
    }
    charBone->boneNumber = rootOutsideFile ? fileBones + 1 : fileBones;
    charBone->sortedBoneID = rootOutsideFile ? 1 : 0;
    model.charBone = charBone;
    UpdateNodeName(*charBone, config);
  }

  if (gs.handBone4Mecanim) {
    // Comes last, since the thumb bases' numbers and positions count the root and Char.
    for (const HandSide& hand : kHands) AddThumbBase(model, config, hand);
  }
  return true;
}

}  // namespace VELDRUN
