#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "mmd/export/MecanimMapping.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using VELDRUN::Testing::Captured;
using VELDRUN::Testing::ConsoleCapture;

namespace {

struct BoneRow {
  const char16_t* name;
  int parent;  // file index, -1 = the extra root
};

// A model with the given bones in file order, linked the way the readers
// link them: bones without a valid parent hang below the extra root. The
// evaluation order is the file order unless another is given.
std::unique_ptr<PMXModel> BuildModel(const std::vector<BoneRow>& rows, const std::vector<int>& evaluation = {}) {
  auto model = std::make_unique<PMXModel>();
  model->SetRootBone(std::make_shared<PMXBone>(model.get()));
  for (size_t i = 0; i < rows.size(); ++i) {
    auto bone = std::make_shared<PMXBone>(model.get());
    bone->index = static_cast<int32_t>(i);
    bone->SetName(WideString(rows[i].name));
    model->bones.PushBack(bone);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    PMXBone& bone = *model->bones[static_cast<uint32_t>(i)];
    int parent = rows[i].parent;
    if (parent >= 0 && parent < static_cast<int>(rows.size())) {
      bone.originalParentBoneID = parent;
      bone.parentBone = model->bones[static_cast<uint32_t>(parent)];
    } else {
      bone.parentBone = model->rootBone;
      bone.parentedToRoot = 1;
    }
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    int fileIndex = evaluation.empty() ? static_cast<int>(i) : evaluation[i];
    auto& bone = model->bones[static_cast<uint32_t>(fileIndex)];
    bone->originalSortedBoneID = static_cast<int32_t>(i);
    model->sortedBones.PushBack(bone);
  }
  return model;
}

PMXBone& Bone(PMXModel& model, const char16_t* name) {
  for (auto& bone : model.bones) {
    if (bone->nameJp == name) return *bone;
  }
  ADD_FAILURE() << "no bone " << WideToUtf8(WideString(name)).str();
  return *model.bones[0];
}

std::string MapAndCapture(PMXModel& model, bool thumb0) {
  const CpuCeiling ceiling;
  return Captured([&] { EXPECT_TRUE(MapMecanimHumanoid(model, thumb0, ceiling)); });
}

bool HasLine(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

// One side of an arm with its hand, below the given parent; side is u"左"
// or u"右". Appends to rows and returns nothing: indices follow the order.
void AddArm(std::vector<BoneRow>& rows, int parent, bool left) {
  auto idx = [&] { return static_cast<int>(rows.size()); };
  int shoulder = idx();
  rows.push_back({left ? u"左肩" : u"右肩", parent});
  rows.push_back({left ? u"左腕" : u"右腕", shoulder});
  int arm = idx() - 1;
  rows.push_back({left ? u"左腕捩" : u"右腕捩", arm});  // twist bone beside the elbow
  rows.push_back({left ? u"左ひじ" : u"右ひじ", arm});
  int wrist = idx();
  rows.push_back({left ? u"左手首" : u"右手首", wrist - 1});
  int t0 = idx();
  rows.push_back({left ? u"左親指０" : u"右親指０", wrist});
  rows.push_back({left ? u"左親指１" : u"右親指１", t0});
  rows.push_back({left ? u"左親指２" : u"右親指２", t0 + 1});
  static const char16_t* const kLeft[4][3] = {{u"左人指１", u"左人指２", u"左人指３"},
                                              {u"左中指１", u"左中指２", u"左中指３"},
                                              {u"左薬指１", u"左薬指２", u"左薬指３"},
                                              {u"左小指１", u"左小指２", u"左小指３"}};
  static const char16_t* const kRight[4][3] = {{u"右人指１", u"右人指２", u"右人指３"},
                                               {u"右中指１", u"右中指２", u"右中指３"},
                                               {u"右薬指１", u"右薬指２", u"右薬指３"},
                                               {u"右小指１", u"右小指２", u"右小指３"}};
  for (auto& finger : left ? kLeft : kRight) {
    int first = idx();
    rows.push_back({finger[0], wrist});
    rows.push_back({finger[1], first});
    rows.push_back({finger[2], first + 1});
  }
}

// The bone set of a standard MMD model, with the usual extra bones that must
// stay out of the humanoid (IK bones, twist bones, tips, finger bases).
std::vector<BoneRow> StandardSkeleton() {
  std::vector<BoneRow> s = {
      {u"全ての親", -1},  // 0
      {u"センター", 0},   // 1
      {u"下半身", 1},     // 2
      {u"上半身", 1},     // 3
      {u"上半身2", 3},    // 4
      {u"首", 4},         // 5
      {u"頭", 5},         // 6
      {u"左目", 6},       // 7
      {u"右目", 6},       // 8
      {u"両目", 6},       // 9
      {u"あご", 6},       // 10
      {u"左足", 2},       // 11
      {u"左ひざ", 11},    // 12
      {u"左足首", 12},    // 13
      {u"左つま先", 13},  // 14
      {u"右足", 2},       // 15
      {u"右ひざ", 15},    // 16
      {u"右足首", 16},    // 17
      {u"右つま先", 17},  // 18
      {u"左足ＩＫ", 0},   // 19
      {u"左つま先ＩＫ", 19},
      {u"右足ＩＫ", 0},
      {u"右つま先ＩＫ", 21},
      {u"左足先EX", 14},
  };
  AddArm(s, 4, true);
  AddArm(s, 4, false);
  return s;
}

struct Expected {
  const char16_t* name;
  int body, arm, leg, hand, head, side, finger, human;
};

TEST(MecanimMapping, StandardSkeletonGetsEveryHumanoidRole) {
  auto model = BuildModel(StandardSkeleton());
  std::string out = MapAndCapture(*model, true);

  const Expected rows[] = {
      // name            body arm leg hand head side finger human
      {u"全ての親", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"センター", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"下半身", 1, 0, 1, 0, 0, 0, 0, 1},
      {u"上半身", 2, 0, 0, 0, 0, 0, 0, 8},  // arm Torso moves to the lower 上半身2
      {u"上半身2", 3, 1, 0, 0, 0, 0, 0, 9},
      {u"首", 4, 0, 0, 0, 1, 0, 0, 10},
      {u"頭", 0, 0, 0, 0, 2, 0, 0, 11},
      {u"左目", 0, 0, 0, 0, 3, 1, 0, 22},
      {u"右目", 0, 0, 0, 0, 3, 2, 0, 23},
      {u"両目", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"あご", 0, 0, 0, 0, 0, 0, 0, 24},
      {u"左足", 0, 0, 2, 0, 0, 1, 0, 2},
      {u"左ひざ", 0, 0, 3, 0, 0, 1, 0, 4},
      {u"左足首", 0, 0, 4, 0, 0, 1, 0, 6},
      {u"左つま先", 0, 0, 5, 0, 0, 1, 0, 20},
      {u"右足", 0, 0, 2, 0, 0, 2, 0, 3},
      {u"右ひざ", 0, 0, 3, 0, 0, 2, 0, 5},
      {u"右足首", 0, 0, 4, 0, 0, 2, 0, 7},
      {u"右つま先", 0, 0, 5, 0, 0, 2, 0, 21},
      {u"左足ＩＫ", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"左つま先ＩＫ", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"右足ＩＫ", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"左足先EX", 0, 0, 0, 0, 0, 0, 0, 0},
      {u"左肩", 0, 2, 0, 0, 0, 1, 0, 12},
      {u"左腕", 0, 3, 0, 0, 0, 1, 0, 14},
      {u"左腕捩", 0, 0, 0, 0, 0, 0, 0, 0},  // prefix Arm without an elbow below
      {u"左ひじ", 0, 4, 0, 0, 0, 1, 0, 16},
      {u"左手首", 0, 5, 0, 1, 0, 1, 0, 18},
      {u"左親指０", 0, 0, 0, 0, 0, 0, 0, 0},  // thumb-0 flag on
      {u"左親指１", 0, 0, 0, 3, 0, 1, 1, 26},
      {u"左親指２", 0, 0, 0, 4, 0, 1, 1, 27},
      {u"左人指１", 0, 0, 0, 2, 0, 1, 2, 28},
      {u"左人指３", 0, 0, 0, 4, 0, 1, 2, 30},
      {u"左中指２", 0, 0, 0, 3, 0, 1, 3, 32},
      {u"左薬指１", 0, 0, 0, 2, 0, 1, 4, 34},
      {u"左小指３", 0, 0, 0, 4, 0, 1, 5, 39},
      {u"右肩", 0, 2, 0, 0, 0, 2, 0, 13},
      {u"右腕", 0, 3, 0, 0, 0, 2, 0, 15},
      {u"右ひじ", 0, 4, 0, 0, 0, 2, 0, 17},
      {u"右手首", 0, 5, 0, 1, 0, 2, 0, 19},
      {u"右親指１", 0, 0, 0, 3, 0, 2, 1, 41},
      {u"右親指２", 0, 0, 0, 4, 0, 2, 1, 42},
      {u"右人指１", 0, 0, 0, 2, 0, 2, 2, 43},
      {u"右中指３", 0, 0, 0, 4, 0, 2, 3, 48},
      {u"右薬指２", 0, 0, 0, 3, 0, 2, 4, 50},
      {u"右小指１", 0, 0, 0, 2, 0, 2, 5, 52},
      {u"右小指３", 0, 0, 0, 4, 0, 2, 5, 54},
  };
  for (const Expected& e : rows) {
    const PMXBone& b = Bone(*model, e.name);
    SCOPED_TRACE(WideToUtf8(WideString(e.name)).str());
    EXPECT_EQ(b.bodyBoneType, e.body);
    EXPECT_EQ(b.armBoneType, e.arm);
    EXPECT_EQ(b.legBoneType, e.leg);
    EXPECT_EQ(b.handBoneType, e.hand);
    EXPECT_EQ(b.headBoneType, e.head);
    EXPECT_EQ(b.boneSide, e.side);
    EXPECT_EQ(b.fingerType, e.finger);
    EXPECT_EQ(b.humanType, e.human);
  }

  // Every humanoid bone except the thumb proximals (added by export naming)
  // is found exactly once.
  std::vector<int> found(55, 0);
  for (auto& bone : model->bones) ++found[static_cast<size_t>(bone->humanType)];
  for (int h = 1; h <= 54; ++h) {
    int expected = (h == kHumanLeftThumbProximal || h == kHumanRightThumbProximal) ? 0 : 1;
    EXPECT_EQ(found[static_cast<size_t>(h)], expected) << HumanTypeNames[h];
  }

  // The console shows what was recognised and what passed validation.
  EXPECT_TRUE(HasLine(out, "BodyBone(HipMaster) 2:下半身"));
  EXPECT_TRUE(HasLine(out, "LegBone(HipMaster) 2:下半身"));
  EXPECT_TRUE(HasLine(out, "BodyBone(Torso2) 4:上半身2"));
  EXPECT_TRUE(HasLine(out, "HeadBone(Neck) 5:首"));
  EXPECT_TRUE(HasLine(out, "ArmBone(Shoulder) 24:左肩"));
  EXPECT_TRUE(HasLine(out, "HandBone(Wrist) 28:左手首"));
  EXPECT_TRUE(HasLine(out, "!HandBone(Finger) 29:左親指０"));
  EXPECT_TRUE(HasLine(out, "HandBone(Finger) 30:左親指１"));
  EXPECT_TRUE(HasLine(out, "ArmBone(Arm) 26:左腕捩"));
  EXPECT_TRUE(HasLine(out, "Level1 Passed 2 - 左肩"));
  EXPECT_TRUE(HasLine(out, "Level1 Passed 3 - 左親指１"));
  EXPECT_FALSE(HasLine(out, "Level1 Passed 3 - 左腕捩"));
  // Recognition lines come before any validation line.
  EXPECT_LT(out.rfind("HandBone(Finger)"), out.find("Level1 Passed"));
}

TEST(MecanimMapping, EvaluationOrderDoesNotChangeTheResult) {
  auto rows = StandardSkeleton();
  std::vector<int> reversed;
  for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) reversed.push_back(i);
  auto forward = BuildModel(rows);
  auto backward = BuildModel(rows, reversed);
  MapAndCapture(*forward, true);
  MapAndCapture(*backward, true);
  for (uint32_t i = 0; i < forward->bones.count; ++i) {
    SCOPED_TRACE(WideToUtf8(forward->bones[i]->nameJp).str());
    EXPECT_EQ(forward->bones[i]->humanType, backward->bones[i]->humanType);
  }
}

// Name recognition of one bone on its own (level 0 only).
struct NameRow {
  const char16_t* name;
  bool thumb0;
  int arm, armMode, leg, legMode, hand, head, side, finger;
};

class MecanimNames : public testing::TestWithParam<NameRow> {};

TEST_P(MecanimNames, Level0) {
  const NameRow& r = GetParam();
  PMXBone bone;
  bone.index = 7;
  bone.SetName(WideString(r.name));
  {
    const ConsoleCapture quiet;
    MapMecanimBones(0, bone, r.thumb0);
    MapMecanimBones(1, bone, r.thumb0);  // level 1 does nothing
  }
  EXPECT_EQ(bone.armBoneType, r.arm);
  EXPECT_EQ(bone.armBoneMatchMode, r.armMode);
  EXPECT_EQ(bone.legBoneType, r.leg);
  EXPECT_EQ(bone.legBoneMatchMode, r.legMode);
  EXPECT_EQ(bone.handBoneType, r.hand);
  EXPECT_EQ(bone.headBoneType, r.head);
  EXPECT_EQ(bone.boneSide, r.side);
  EXPECT_EQ(bone.fingerType, r.finger);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MecanimNames,
    testing::Values(
        // name          thumb0 arm mode leg mode hand head side finger
        NameRow{u"右足首", true, 0, 0, 4, 0, 0, 0, 2, 0},     // Foot, never Hip
        NameRow{u"右足首捩", true, 0, 0, 4, 1, 0, 0, 2, 0},   // Foot by prefix
        NameRow{u"右足D", true, 0, 0, 2, 1, 0, 0, 2, 0},      // Hip by prefix
        NameRow{u"右足ＩＫ", true, 0, 0, 0, 0, 0, 0, 0, 0},    // IK markers never match by prefix
        NameRow{u"右足IK親", true, 0, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"左つま先ＩＫ", true, 0, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"右足先EX", true, 0, 0, 0, 0, 0, 0, 0, 0},    // tips never match by prefix
        NameRow{u"右つま先", true, 0, 0, 5, 0, 0, 0, 2, 0},    // ... but exactly they do
        NameRow{u"左爪先", true, 0, 0, 5, 0, 0, 0, 1, 0},
        NameRow{u"左膝", true, 0, 0, 3, 0, 0, 0, 1, 0},
        NameRow{u"右腕捩", true, 3, 1, 0, 0, 0, 0, 2, 0},
        NameRow{u"左うで", true, 3, 0, 0, 0, 0, 0, 1, 0},
        NameRow{u"左肘", true, 4, 0, 0, 0, 0, 0, 1, 0},
        NameRow{u"右肩P", true, 2, 1, 0, 0, 0, 0, 2, 0},
        NameRow{u"上半身", true, 1, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"上半身２", true, 1, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"上半身3", true, 0, 0, 0, 0, 0, 0, 0, 0},    // torso names are exact only
        NameRow{u"下半身", true, 0, 0, 1, 0, 0, 0, 0, 0},
        NameRow{u"左手首", true, 5, 0, 0, 0, 1, 0, 1, 0},      // arm and hand wrist at once
        NameRow{u"左手首R", true, 5, 1, 0, 0, 1, 0, 1, 0},
        NameRow{u"左小指0", true, 0, 0, 0, 0, 0, 0, 0, 0},     // finger bases stay out
        NameRow{u"左親指0", true, 0, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"左親指0", false, 0, 0, 0, 0, 2, 0, 1, 1},
        NameRow{u"右親指０", false, 0, 0, 0, 0, 2, 0, 2, 1},
        NameRow{u"左親指1", true, 0, 0, 0, 0, 3, 0, 1, 1},
        NameRow{u"右親指２", true, 0, 0, 0, 0, 4, 0, 2, 1},
        NameRow{u"右親指3", true, 0, 0, 0, 0, 0, 0, 0, 0},     // no third thumb segment
        NameRow{u"左人さし指1", true, 0, 0, 0, 0, 2, 0, 1, 2},
        NameRow{u"右人差し指２", true, 0, 0, 0, 0, 3, 0, 2, 2},
        NameRow{u"左人差指3", true, 0, 0, 0, 0, 4, 0, 1, 2},
        NameRow{u"右中指１", true, 0, 0, 0, 0, 2, 0, 2, 3},
        NameRow{u"左薬指３", true, 0, 0, 0, 0, 4, 0, 1, 4},
        NameRow{u"右小指2", true, 0, 0, 0, 0, 3, 0, 2, 5},
        NameRow{u"左小指4", true, 0, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"左小指１先", true, 0, 0, 0, 0, 0, 0, 0, 0},  // finger names are exact only
        NameRow{u"右目", true, 0, 0, 0, 0, 0, 3, 2, 0},
        NameRow{u"首", true, 0, 0, 0, 0, 0, 1, 0, 0},
        NameRow{u"頭先", true, 0, 0, 0, 0, 0, 0, 0, 0},
        NameRow{u"", true, 0, 0, 0, 0, 0, 0, 0, 0}));

TEST(MecanimMapping, BodyRolesAndHumanBoneRules) {
  struct Row {
    const char16_t* name;
    int body;
  } rows[] = {{u"首", 4}, {u"上半身２", 3}, {u"上半身2", 3}, {u"上半身", 2}, {u"下半身", 1}, {u"下半身2", 0}};
  for (const Row& r : rows) {
    PMXBone bone;
    bone.SetName(WideString(r.name));
    {
      const ConsoleCapture quiet;
      MapMecanimBones(0, bone, true);
    }
    EXPECT_EQ(bone.bodyBoneType, r.body) << WideToUtf8(WideString(r.name)).str();
    EXPECT_EQ(bone.bodyBoneMatchMode, 0);
  }

  // The humanoid code of a bone's roles: a sided role without a side takes
  // the right-hand code; body before leg before arm; the roles that only
  // anchor a chain give nothing; the jaw is known by its name alone.
  struct HumanRow {
    const char* what;
    int32_t body, arm, leg, hand, head, side;
    const char16_t* name;
    int human;
  } humanRows[] = {
      {"arm without a side", 0, kArmArm, 0, 0, 0, kSideNone, u"", 15},
      {"left arm", 0, kArmArm, 0, 0, 0, kSideLeft, u"", 14},
      {"torso as body and arm", kBodyTorso, kArmTorso, 0, 0, 0, kSideNone, u"", 8},
      {"chain anchors only", 0, kArmTorso, kLegHipMaster, kHandWrist, kHeadNeck, kSideNone, u"", 0},
      {"left wrist of arm and hand", 0, kArmWrist, 0, kHandWrist, 0, kSideLeft, u"", 18},
      {"jaw", 0, 0, 0, 0, 0, kSideNone, u"顎", 24},
  };
  for (const HumanRow& r : humanRows) {
    PMXBone bone;
    bone.SetName(WideString(r.name));
    bone.bodyBoneType = r.body;
    bone.armBoneType = r.arm;
    bone.legBoneType = r.leg;
    bone.handBoneType = r.hand;
    bone.headBoneType = r.head;
    bone.boneSide = r.side;
    AssignHumanBone(bone);
    EXPECT_EQ(bone.humanType, r.human) << r.what;
  }
}

// The fields a chain case checks on a bone.
enum class RoleField { kBody, kArm, kArmMode, kLeg, kHand, kHead, kSide, kHuman };

struct RoleCheck {
  int bone;  // file index
  RoleField field;
  int value;
};

int RoleValue(const PMXBone& b, RoleField field) {
  switch (field) {
    case RoleField::kBody: return b.bodyBoneType;
    case RoleField::kArm: return b.armBoneType;
    case RoleField::kArmMode: return b.armBoneMatchMode;
    case RoleField::kLeg: return b.legBoneType;
    case RoleField::kHand: return b.handBoneType;
    case RoleField::kHead: return b.headBoneType;
    case RoleField::kSide: return b.boneSide;
    case RoleField::kHuman: return b.humanType;
  }
  return -1;
}

const char* RoleFieldName(RoleField field) {
  static const char* const kNames[] = {"body", "arm", "arm mode", "leg", "hand", "head", "side", "human"};
  return kNames[static_cast<int>(field)];
}

// The torso, shoulder, arm, elbow and wrist of one side as bones 0 to 4,
// then `below` (its parents index the whole list).
std::vector<BoneRow> ArmTo(bool left, std::initializer_list<BoneRow> below = {}) {
  std::vector<BoneRow> rows{{u"上半身", -1}};
  if (left)
    rows.insert(rows.end(), {{u"左肩", 0}, {u"左腕", 1}, {u"左ひじ", 2}, {u"左手首", 3}});
  else
    rows.insert(rows.end(), {{u"右肩", 0}, {u"右腕", 1}, {u"右ひじ", 2}, {u"右手首", 3}});
  rows.insert(rows.end(), below);
  return rows;
}

// Small skeletons through the whole mapping: what the chain validation, the
// duplicate and competitor removal and the thumb-0 flag leave of each role,
// and the console lines that say so.
struct ChainCase {
  const char* what;
  std::vector<BoneRow> bones;
  bool thumb0;
  std::vector<RoleCheck> checks;
  std::vector<const char*> lines = {};   // printed, each a whole line
  std::vector<const char*> absent = {};  // printed nowhere in the output
};

using RF = RoleField;

TEST(MecanimMapping, ChainCases) {
  // A left hand with a thumb from 親指0 and an index finger.
  const std::vector<BoneRow> leftThumbAndIndex =
      ArmTo(true, {{u"左親指0", 4}, {u"左親指1", 5}, {u"左親指2", 6}, {u"左人指1", 4}, {u"左人指2", 8}, {u"左人指3", 9}});
  const ChainCase cases[] = {
      {"an elbow without a wrist clears the whole arm chain; the body role is never validated",
       {{u"上半身", -1}, {u"左肩", 0}, {u"左腕", 1}, {u"左ひじ", 2}, {u"左ひじ先", 3}},
       true,
       {{0, RF::kArm, 0}, {0, RF::kArmMode, 0}, {0, RF::kSide, 0}, {1, RF::kArm, 0}, {1, RF::kArmMode, 0},
        {1, RF::kSide, 0}, {2, RF::kArm, 0}, {2, RF::kArmMode, 0}, {2, RF::kSide, 0}, {3, RF::kArm, 0},
        {3, RF::kArmMode, 0}, {3, RF::kSide, 0}, {2, RF::kHuman, 0}, {0, RF::kHuman, 8}},
       {"ArmBone(Elbow) 3:左ひじ"},
       {"Level1 Passed"}},
      // Toes and eyes are optional in Unity's humanoid: a leg ends at its
      // foot and the head chain at the head when nothing below carries the
      // optional end. A chain that lacks a required role loses every role.
      {"leg whose toe bone has another name",
       {{u"下半身", -1}, {u"左足", 0}, {u"左ひざ", 1}, {u"左足首", 2}, {u"左つま先EX", 3}},
       true,
       {{1, RF::kLeg, 2}, {1, RF::kHuman, 2}, {2, RF::kLeg, 3}, {2, RF::kHuman, 4}, {3, RF::kLeg, 4},
        {3, RF::kHuman, 6}, {4, RF::kLeg, 0}, {4, RF::kHead, 0}, {4, RF::kHuman, 0}, {4, RF::kSide, 0}}},
      {"leg without a toe bone",
       {{u"下半身", -1}, {u"右足", 0}, {u"右ひざ", 1}, {u"右足首", 2}},
       true,
       {{1, RF::kLeg, 2}, {1, RF::kHuman, 3}, {2, RF::kLeg, 3}, {2, RF::kHuman, 5}, {3, RF::kLeg, 4},
        {3, RF::kHuman, 7}}},
      {"leg without a foot",
       {{u"下半身", -1}, {u"左足", 0}, {u"左ひざ", 1}, {u"左つま先", 2}},
       true,
       {{1, RF::kLeg, 0}, {1, RF::kHuman, 0}, {1, RF::kSide, 0}, {2, RF::kLeg, 0}, {2, RF::kHuman, 0},
        {2, RF::kSide, 0}, {3, RF::kLeg, 0}, {3, RF::kHuman, 0}, {3, RF::kSide, 0}}},
      {"head without eyes",
       {{u"首", -1}, {u"頭", 0}, {u"頭先", 1}},
       true,
       {{0, RF::kLeg, 0}, {0, RF::kHead, 1}, {0, RF::kHuman, 10}, {1, RF::kLeg, 0}, {1, RF::kHead, 2},
        {1, RF::kHuman, 11}}},
      {"eyes without a head",
       {{u"首", -1}, {u"左目", 0}},
       true,
       {{0, RF::kHead, 0}, {0, RF::kHuman, 10}, {1, RF::kLeg, 0}, {1, RF::kHead, 0}, {1, RF::kHuman, 0},
        {1, RF::kSide, 0}}},
      // 右腕捩 sits between 右腕 and the elbow, so it passes validation as an
      // Arm found by prefix; the exact 右腕 above it wins.
      {"a prefix match below an exact one is cleared",
       {{u"上半身", -1}, {u"右肩", 0}, {u"右腕", 1}, {u"右腕捩", 2}, {u"右ひじ", 3}, {u"右手首", 4}},
       true,
       {{2, RF::kArm, kArmArm}, {2, RF::kHuman, 15}, {3, RF::kArm, 0}, {3, RF::kHuman, 0}, {4, RF::kHuman, 17},
        {5, RF::kHuman, 19}},
       {"Level1 Passed 3 - 右腕捩"}},
      {"without the exact bone the prefix match keeps the role",
       {{u"上半身", -1}, {u"右肩", 0}, {u"右腕捩", 1}, {u"右ひじ", 2}, {u"右手首", 3}},
       true,
       {{2, RF::kArm, kArmArm}, {2, RF::kArmMode, kMatchPrefix}, {2, RF::kHuman, 15}}},
      {"two exact elbows in one chain keep the upper one",
       {{u"上半身", -1}, {u"右肩", 0}, {u"右腕", 1}, {u"右ひじ", 2}, {u"右ひじ", 3}, {u"右手首", 4}},
       true,
       {{3, RF::kArm, kArmElbow}, {4, RF::kArm, 0}, {4, RF::kHuman, 0}}},
      // Two sibling arm chains below one shoulder, one named exactly and one
      // only by prefix: the prefix chain is removed whichever comes first.
      {"competing chains, the exact one first",
       ArmTo(false, {{u"右腕B", 1}, {u"右ひじB", 5}, {u"右手首B", 6}}),
       true,
       {{5, RF::kArm, 0}, {5, RF::kHuman, 0}, {6, RF::kArm, 0}, {6, RF::kHuman, 0}, {7, RF::kArm, 0},
        {7, RF::kHuman, 0}, {2, RF::kHuman, 15}, {3, RF::kHuman, 17}, {4, RF::kHuman, 19}},
       {"RemoveHierarchy 3 - 右腕B"}},
      {"competing chains, the prefix one first",
       {{u"上半身", -1}, {u"右肩", 0}, {u"右腕B", 1}, {u"右ひじB", 2}, {u"右手首B", 3}, {u"右腕", 1}, {u"右ひじ", 5},
        {u"右手首", 6}},
       true,
       {{2, RF::kArm, 0}, {2, RF::kHuman, 0}, {3, RF::kArm, 0}, {3, RF::kHuman, 0}, {4, RF::kArm, 0},
        {4, RF::kHuman, 0}, {5, RF::kHuman, 15}, {6, RF::kHuman, 17}, {7, RF::kHuman, 19}},
       {"RemoveHierarchy 3 - 右腕B"}},
      // Body roles are never validated; only the neck with a head below it is
      // the head chain's neck.
      {"two neck bones both keep the body role",
       {{u"上半身", -1}, {u"首", 0}, {u"頭", 1}, {u"左目", 2}, {u"首", 0}},
       true,
       {{1, RF::kBody, kBodyNeck}, {4, RF::kBody, kBodyNeck}, {1, RF::kHuman, 10}, {4, RF::kHuman, 10},
        {1, RF::kHead, kHeadNeck}, {4, RF::kHead, 0}}},
      // With the thumb-0 flag the thumb starts at 親指1, which may hang right
      // below the wrist; without it 親指0 is the first segment.
      {"thumb-0 flag on",
       leftThumbAndIndex,
       true,
       {{5, RF::kHand, 0}, {5, RF::kHuman, 0}, {6, RF::kHand, kHandFinger2}, {6, RF::kHuman, 26},
        {7, RF::kHuman, 27}},
       {"!HandBone(Finger) 5:左親指0"}},
      {"thumb-0 flag off",
       leftThumbAndIndex,
       false,
       {{5, RF::kHand, kHandFinger1}, {5, RF::kHuman, 25}, {6, RF::kHuman, 26}, {7, RF::kHuman, 27}}},
      {"thumb-0 flag on, the thumb's second segment right below the wrist",
       ArmTo(false, {{u"右親指１", 4}, {u"右親指２", 5}, {u"右人指１", 4}, {u"右人指２", 7}, {u"右人指３", 8}}),
       true,
       {{5, RF::kHand, kHandFinger2}, {5, RF::kHuman, 41}, {6, RF::kHuman, 42}}},
      // Other fingers get no such allowance: a second segment right below the
      // wrist is cleared, and so is the segment below it.
      {"a middle finger's second segment right below the wrist",
       ArmTo(false, {{u"右中指２", 4}, {u"右中指３", 5}}),
       true,
       {{5, RF::kHand, 0}, {6, RF::kHand, 0}, {6, RF::kSide, 0}}},
      // The hand chain fails on the wrist, its arm chain does not: the wrist
      // is still the left hand.
      {"a hand without fingers keeps the wrist's side",
       ArmTo(true),
       true,
       {{4, RF::kHand, 0}, {4, RF::kArm, kArmWrist}, {4, RF::kSide, kSideLeft}, {4, RF::kHuman, 18}}},
      // The reader re-parents looping chains to the root; the walks must stay
      // finite even on links it did not repair (a two-bone loop and a bone
      // that is its own parent).
      {"parent loops keep every walk finite",
       ArmTo(false, {{u"左肩", 6}, {u"左腕", 5}, {u"左ひじ", 7}, {u"頭", 8}}),
       true,
       {{2, RF::kHuman, 15}, {5, RF::kArm, 0}, {6, RF::kArm, 0}, {7, RF::kArm, 0}, {8, RF::kHead, 0}}},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto model = BuildModel(c.bones);
    const std::string out = MapAndCapture(*model, c.thumb0);
    for (const RoleCheck& check : c.checks) {
      const PMXBone& b = *model->bones[static_cast<uint32_t>(check.bone)];
      EXPECT_EQ(RoleValue(b, check.field), check.value)
          << "bone " << check.bone << " (" << WideToUtf8(b.nameJp).str() << ") " << RoleFieldName(check.field);
    }
    for (const char* line : c.lines) EXPECT_TRUE(HasLine(out, line)) << line;
    for (const char* text : c.absent) EXPECT_EQ(out.find(text), std::string::npos) << text;
  }
}

TEST(MecanimMapping, StepsOnABoneOutsideAModel) {
  PMXBone bone;
  bone.SetName(WideString(u"左ひじ"));
  {
    const ConsoleCapture quiet;
    for (int level = 0; level <= 4; ++level) MapMecanimBones(level, bone, true);
    AssignHumanBone(bone);
  }
  EXPECT_EQ(bone.armBoneType, 0);  // no chain around it
  EXPECT_EQ(bone.humanType, 0);
}

}  // namespace

// The levels after the names as plain walks of the hierarchy: every bone's
// step walks its ancestors and descendants anew and every other bone is
// scanned. The mapping keeps indexes instead; it must give the same roles
// and the same lines, whatever the evaluation order.
namespace mecanim_walks {

enum Kind { kArm, kLeg, kHand, kHead };

int32_t& Role(PMXBone& b, int kind) {
  int32_t* roles[] = {&b.armBoneType, &b.legBoneType, &b.handBoneType, &b.headBoneType};
  return *roles[kind];
}
int32_t& Mode(PMXBone& b, int kind) {
  int32_t* modes[] = {&b.armBoneMatchMode, &b.legBoneMatchMode, &b.handBoneMatchMode, &b.headBoneMatchMode};
  return *modes[kind];
}
// The role that ends a complete chain (toes and eyes are optional).
int32_t RequiredEnd(int kind) {
  const int32_t ends[] = {kArmWrist, kLegFoot, kHandFinger3, kHeadHead};
  return ends[kind];
}

void Clear(PMXBone& b, int kind) {
  Role(b, kind) = 0;
  Mode(b, kind) = 0;
  if (!b.handBoneType) b.fingerType = kFingerNone;
  if (!b.armBoneType && !b.legBoneType && !b.handBoneType && !b.headBoneType) b.boneSide = kSideNone;
}

bool IsThumb1(const PMXBone& b) {
  return b.nameJp == u"左親指１" || b.nameJp == u"左親指1" || b.nameJp == u"右親指１" || b.nameJp == u"右親指1";
}

struct Walks {
  PMXModel& model;
  std::string lines;

  void Line(const char* what, int32_t role, const PMXBone& b) {
    lines += what + std::to_string(role) + " - " + WideToUtf8(b.nameJp).str() + "\n";
  }
  std::vector<PMXBone*> Children(const PMXBone& b) {
    std::vector<PMXBone*> out;
    for (auto& c : model.bones) {
      if (c->parentBone.get() == &b) out.push_back(c.get());
    }
    return out;
  }
  template <typename F>
  void Descendants(PMXBone& b, F f) {
    for (PMXBone* c : Children(b)) {
      f(*c);
      Descendants(*c, f);
    }
  }
  bool Above(PMXBone& b, int kind, int32_t role) {
    int32_t wanted = role - 1;
    if (kind == kHand && wanted == kHandFinger1 && IsThumb1(b)) wanted = kHandWrist;
    for (PMXBone* a = b.parentBone.get(); a && wanted > 0; a = a->parentBone.get()) {
      if (Role(*a, kind) == wanted) --wanted;
      if (kind == kHand && wanted == kHandFinger1 && IsThumb1(*a)) wanted = kHandWrist;
    }
    return wanted <= 0;
  }
  bool Below(PMXBone& b, int kind, int32_t wanted, int32_t end) {
    for (PMXBone* c : Children(b)) {
      if (Role(*c, kind) == wanted ? wanted == end || Below(*c, kind, wanted + 1, end) : Below(*c, kind, wanted, end))
        return true;
    }
    return false;
  }
  void Validate(PMXBone& b) {
    for (int kind = kArm; kind <= kHead; ++kind) {
      const int32_t role = Role(b, kind), end = RequiredEnd(kind);
      if (!role) continue;
      if ((role == 1 || Above(b, kind, role)) && (role >= end || Below(b, kind, role + 1, end))) {
        Line("Level1 Passed ", role, b);
      } else {
        Clear(b, kind);
      }
    }
  }
  void ClearDuplicates(PMXBone& b) {
    for (int kind = kArm; kind <= kHead; ++kind) {
      const int32_t role = Role(b, kind), mode = Mode(b, kind);
      if (!role) continue;
      const bool torso = kind == kArm && role == kArmTorso;
      for (PMXBone* a = b.parentBone.get(); a; a = a->parentBone.get()) {
        if (Role(*a, kind) == role && (torso || Mode(*a, kind) > mode)) Clear(*a, kind);
      }
      if (torso) continue;
      Descendants(b, [&](PMXBone& d) {
        if (Role(d, kind) == role && Mode(d, kind) >= mode) Clear(d, kind);
      });
    }
  }
  void Settle(PMXBone& b) {
    for (int kind = kArm; kind <= kHead; ++kind) {
      const int32_t role = Role(b, kind);
      if (!role) continue;
      for (auto& o : model.bones) {
        if (o.get() == &b || Role(*o, kind) != role || o->boneSide != b.boneSide || o->fingerType != b.fingerType)
          continue;
        PMXBone& loser = Mode(b, kind) < Mode(*o, kind) ? *o : b;
        if (Mode(b, kind) == Mode(*o, kind)) continue;
        Line("RemoveHierarchy ", Role(loser, kind), loser);
        Clear(loser, kind);
        Descendants(loser, [&](PMXBone& d) { Clear(d, kind); });
        if (&loser == &b) break;
      }
    }
  }
};

// A skeleton grown from chains of name slots, each slot's names found
// exactly, by prefix or not at all: limbs branch, repeat a slot or skip
// one, so that chains fail, duplicate and compete.
std::vector<BoneRow> GrownSkeleton(std::mt19937& random) {
  static const std::vector<std::vector<std::vector<const char16_t*>>> kChains = {
      {{u"上半身", u"上半身2"},
       {u"右肩", u"右肩P"},
       {u"右腕", u"右腕B", u"右うで"},
       {u"右ひじ", u"右ひじB", u"右肘"},
       {u"右手首", u"右手首B"},
       {u"右親指1", u"右親指０"},
       {u"右親指２"}},
      {{u"上半身", u"上半身２"},
       {u"左肩"},
       {u"左腕", u"左腕捩"},
       {u"左ひじ"},
       {u"左手首", u"左手首R"},
       {u"左人指１", u"左親指１", u"左親指0"},
       {u"左人指2", u"左親指2"},
       {u"左人指３"}},
      {{u"下半身"},
       {u"右足", u"右足D"},
       {u"右ひざ"},
       {u"右足首", u"右足首捩"},
       {u"右つま先", u"右足先EX", u"右足ＩＫ"}},
      {{u"首"}, {u"頭"}, {u"左目", u"右目"}},
      {{u"右手首"}, {u"右人差指1", u"右薬指1"}, {u"右人差指2", u"右薬指2"}, {u"右人差指3", u"右薬指3"}},
  };
  std::vector<BoneRow> rows;
  auto grow = [&](auto& self, const auto& chain, size_t slot, int parent, int depth) -> void {
    if (slot >= chain.size() || rows.size() >= 80) return;
    const int me = static_cast<int>(rows.size());
    const auto& names = chain[slot];
    rows.push_back({random() % 8 == 0 ? u"x" : names[random() % names.size()], parent});
    const int branches = 1 + (random() % 4 == 0) + (random() % 8 == 0);
    for (int b = 0; b < branches && depth < 12; ++b) {
      const size_t next = random() % 6 == 0 ? slot : random() % 10 == 0 ? slot + 2 : slot + 1;
      self(self, chain, next, me, depth + 1);
    }
  };
  for (int trees = 1 + static_cast<int>(random() % 4); trees > 0; --trees) {
    const int parent = rows.empty() || random() % 3 == 0 ? -1 : static_cast<int>(random() % rows.size());
    grow(grow, kChains[random() % kChains.size()], 0, parent, 0);
  }
  return rows;
}

TEST(MecanimMapping, IndexesGiveWhatWalksOfTheHierarchyGive) {
  std::mt19937 random(107);
  int differing = 0;
  for (int skeleton = 0; skeleton < 1000 && differing < 3; ++skeleton) {
    const std::vector<BoneRow> rows = GrownSkeleton(random);
    std::vector<int> evaluation(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) evaluation[i] = static_cast<int>(i);
    if (random() % 2) std::shuffle(evaluation.begin(), evaluation.end(), random);
    const bool thumb0 = random() % 2;

    auto indexed = BuildModel(rows, evaluation);
    const std::string mapped = MapAndCapture(*indexed, thumb0);

    auto walked = BuildModel(rows, evaluation);
    Walks walks{*walked, Captured([&] {
                  for (auto& b : walked->sortedBones) MapMecanimBones(0, *b, thumb0);
                })};
    for (auto& b : walked->sortedBones) walks.Validate(*b);
    for (auto& b : walked->sortedBones) walks.ClearDuplicates(*b);
    for (auto& b : walked->sortedBones) walks.Settle(*b);
    for (auto& b : walked->sortedBones) AssignHumanBone(*b);

    bool same = mapped == walks.lines;
    for (uint32_t i = 0; i < indexed->bones.count; ++i) {
      const PMXBone& a = *indexed->bones[i];
      const PMXBone& b = *walked->bones[i];
      same = same && a.armBoneType == b.armBoneType && a.armBoneMatchMode == b.armBoneMatchMode &&
             a.legBoneType == b.legBoneType && a.legBoneMatchMode == b.legBoneMatchMode &&
             a.handBoneType == b.handBoneType && a.handBoneMatchMode == b.handBoneMatchMode &&
             a.headBoneType == b.headBoneType && a.headBoneMatchMode == b.headBoneMatchMode &&
             a.bodyBoneType == b.bodyBoneType && a.boneSide == b.boneSide && a.fingerType == b.fingerType &&
             a.humanType == b.humanType;
    }
    if (!same) {
      ++differing;
      ADD_FAILURE() << "skeleton " << skeleton << " (" << rows.size() << " bones)\n--- indexes\n"
                    << mapped << "--- walks\n"
                    << walks.lines;
    }
  }
}

}  // namespace mecanim_walks
