/*
 * Tests bone export naming. MakeBoneExportName turns a Japanese bone name into export text using
 * the rename list, the joint_/IK_ prefixes and KAKASI when it is loaded. UpdateNodeName builds a
 * bone's node name from its bone number, its weighted vertex count and its export name.
 * PrepareExportNames adds the root, Char and thumb-base bones and gives every exported bone a
 * position and a number. Most tests call UnloadKakasi first, so names the rename list cannot
 * consume stay UTF-8 whether or not the dictionary is installed. BuildHandModel and ExportOrder
 * let the model tests set up a skeleton directly and read back the export sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Kakasi.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "mmd/export/ExportNames.h"
#include "mmd/export/MecanimMapping.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"

using namespace VELDRUN;
using VELDRUN::Testing::ConsoleCapture;

namespace {

// Each test starts from the applied defaults and overrides only the flags it varies. Expectations
// made with an untouched config, such as the joint_ prefix and no Char bone, rely on these
// defaults.
XMLConfig DefaultConfig() {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  return config;
}

// Entries are appended, so the order of calls is the rename list's order; the rows that test
// first-match behaviour depend on this.
void AddRename(XMLConfig& config, const char16_t* from, const char* to) {
  Rename entry;
  entry.from = WideString(from);
  entry.to = NarrowString(to);
  config.renameList.PushBack(entry);
}

// Gives the expected export text for a name that passes through unrenamed and unromanised.
std::string Utf8Text(const char16_t* text) { return WideToUtf8(WideString(text)).str(); }

// Export names without KAKASI: the rename list when it consumes the name,
// else the UTF-8 text, with the prefixes.
struct ExportNameRow {
  const char16_t* name;
  int renameFlag;
  int prefixRenameFlag;
  // Added to the config in vector order, so a row's list order is the order MakeBoneExportName
  // sees.
  std::vector<std::pair<const char16_t*, const char*>> renames;
  std::string expected;
};

TEST(ExportNames, BoneExportNamesWithoutKakasi) {
  // Without KAKASI, a name the rename list does not fully consume comes out as its UTF-8 text
  // rather than romanised.
  UnloadKakasi();
  const ExportNameRow rows[] = {
      {u"右腕", 0, 1, {{u"右", "Right"}, {u"腕", "Arm"}}, Utf8Text(u"右腕")},  // renaming off: the UTF-8 text
      {u"右足ＩＫ", 0, 1, {}, Utf8Text(u"右足ＩＫ")},
      {u"右腕", 1, 1, {}, "joint_" + Utf8Text(u"右腕")},
      {u"右足ＩＫ", 1, 1, {}, "IK_" + Utf8Text(u"右足ＩＫ")},  // the ＩＫ stays in the text
      {u"右足IK", 1, 1, {}, "IK_" + Utf8Text(u"右足IK")},
      {u"右腕", 1, 1, {{u"右", "Right"}, {u"腕", "Arm"}}, "joint_RightArm"},
      {u"右腕", 1, 0, {{u"右", "Right"}, {u"腕", "Arm"}}, "RightArm"},
      {u"右腕", 1, 1, {{u"右", "Right"}}, "joint_" + Utf8Text(u"右腕")},  // never half renamed
      {u"右腕", 1, 0, {{u"右", "Right"}}, Utf8Text(u"右腕")},
      {u"右足ＩＫ", 1, 1, {{u"右", "Right"}, {u"足", "Leg"}}, "IK_RightLeg"},  // ＩＫ taken out first
      {u"右足IK", 1, 0, {{u"右", "Right"}, {u"足", "Leg"}}, Utf8Text(u"右足IK")},  // ... only with the prefix flag
      {u"IK右", 1, 1, {{u"右", "R"}}, "IK_R"},
      {u"IK", 1, 1, {}, "IK_"},  // nothing left to rename
      {u"右腕", 1, 1, {{u"右", "R"}, {u"右腕", "RA"}}, "joint_" + Utf8Text(u"右腕")},  // first entry in list order
      {u"右腕", 1, 1, {{u"右腕", "RA"}, {u"右", "R"}}, "joint_RA"},
      {u"右腕", 1, 1, {{u"", "X"}, {u"右腕", "RA"}}, "joint_RA"},  // empty entries are skipped
      {u"", 1, 1, {}, "joint_Char"},
      {u"", 1, 0, {}, "Char"},
      {u"", 0, 1, {}, ""},
  };
  for (const ExportNameRow& r : rows) {
    // A fresh config for every row, so rename entries from earlier rows never accumulate.
    XMLConfig config = DefaultConfig();
    config.globalSettings.renameFlag = r.renameFlag;
    config.globalSettings.prefixRenameFlag = r.prefixRenameFlag;
    for (auto& [from, to] : r.renames) AddRename(config, from, to);
    // The trace names the row when an expectation fails, since all rows share one EXPECT.
    SCOPED_TRACE(Utf8Text(r.name) + " rename " + std::to_string(r.renameFlag) + " prefix " +
                 std::to_string(r.prefixRenameFlag) + " entries " + std::to_string(r.renames.size()));
    EXPECT_EQ(MakeBoneExportName(WideString(r.name), config).str(), r.expected);
  }
}

TEST(ExportNames, NodeNamesAndHelpers) {
  struct Row {
    // boneNumber and weighted feed the node name; prefixBoneNo adds "<number>." and prefixNull
    // adds "!" only when weighted is zero. For example, 12 with 0 weighted gives "12.!joint_xxx",
    // while 3 weighted drops the "!". Bone number 0 still gets its "0." prefix.
    int boneNumber, weighted, prefixBoneNo, prefixNull;
    const char* expected;
  } rows[] = {
      {12, 0, 1, 1, "12.!joint_xxx"},
      {12, 3, 1, 1, "12.joint_xxx"},
      {12, 0, 0, 1, "!joint_xxx"},
      {12, 0, 1, 0, "12.joint_xxx"},
      {12, 0, 0, 0, "joint_xxx"},
      {0, 0, 1, 1, "0.!joint_xxx"},
  };
  for (const Row& r : rows) {
    XMLConfig config = DefaultConfig();
    config.globalSettings.prefixBoneNoNameFlag = r.prefixBoneNo;
    config.globalSettings.prefixNullBoneNameFlag = r.prefixNull;
    PMXBone bone;
    SetExportName(bone, NarrowString("joint_xxx"));
    bone.boneNumber = r.boneNumber;
    bone.weightedVertexCount = r.weighted;
    // Reads exportName and writes skeletonName; the next two checks show that only the node name
    // changes.
    UpdateNodeName(bone, config);
    EXPECT_EQ(bone.skeletonName.str(), r.expected);
    EXPECT_EQ(bone.exportName.str(), "joint_xxx");
  }

  // The plain setters: each sets its own name as given, and only that one.
  const struct {
    const char* setter;
    // A function pointer lets one loop check both setters against the same expectations.
    void (*set)(PMXBone& bone, const NarrowString& text);
    const char* exportName;
    const char* nodeName;
  } setters[] = {
      {"SetExportName", SetExportName, "12.!joint_x", "node"},
      {"SetNodeName", SetNodeName, "export", "12.!joint_x"},
  };
  for (const auto& setter : setters) {
    PMXBone bone;
    // Both names are pre-filled with distinct text, so a setter that touched the wrong field would
    // be detected.
    bone.exportName = NarrowString("export");
    bone.skeletonName = NarrowString("node");
    setter.set(bone, NarrowString("12.!joint_x"));
    EXPECT_EQ(bone.exportName.str(), setter.exportName) << setter.setter;
    EXPECT_EQ(bone.skeletonName.str(), setter.nodeName) << setter.setter;
  }

  WideString name(u"ＩＫ右ＩＫ");
  // Only the first full-width ＩＫ is removed and the call reports true; the trailing ＩＫ stays.
  EXPECT_TRUE(RemoveFirstOccurrence(WideString(u"ＩＫ"), name));
  EXPECT_EQ(name.str(), u"右ＩＫ");
  // Half-width IK does not match the full-width text: the call returns false and the name is left
  // as it was.
  EXPECT_FALSE(RemoveFirstOccurrence(WideString(u"IK"), name));
  EXPECT_EQ(name.str(), u"右ＩＫ");

  XMLConfig config = DefaultConfig();
  // The default config has prefixRenameFlag on, so joint_ is added; clearing the flag returns the
  // text unchanged.
  EXPECT_EQ(ApplyRenamePrefix(NarrowString("LeftThumb0M"), config).str(), "joint_LeftThumb0M");
  config.globalSettings.prefixRenameFlag = 0;
  EXPECT_EQ(ApplyRenamePrefix(NarrowString("LeftThumb0M"), config).str(), "LeftThumb0M");
}

struct HandBoneRow {
  const char16_t* name;
  // File index of the parent; a negative value hangs the bone below the extra root.
  int parent;
  int handBoneType;
};

// Bones in file order with the given evaluation order; the hand roles are
// set directly, as the mapping would leave them.
std::unique_ptr<PMXModel> BuildHandModel(const std::vector<HandBoneRow>& rows, const std::vector<int>& evaluation) {
  auto model = std::make_unique<PMXModel>();
  model->SetRootBone(std::make_shared<PMXBone>(model.get()));
  // The root sits at (1,2,3) so the Char bone's copied rest position can be checked. Each file
  // bone sits at x equal to its index, so a thumb base's midpoint is predictable.
  model->rootBone->origin = MakeVec4(1, 2, 3);
  for (size_t i = 0; i < rows.size(); ++i) {
    auto bone = std::make_shared<PMXBone>(model.get());
    bone->index = static_cast<int32_t>(i);
    bone->SetName(WideString(rows[i].name));
    bone->handBoneType = rows[i].handBoneType;
    bone->origin = MakeVec4(static_cast<float>(i), 0, 0);
    model->bones.PushBack(bone);
  }
  // Parents are linked in a second pass because a row may name a bone that comes later in the
  // file.
  for (size_t i = 0; i < rows.size(); ++i) {
    PMXBone& bone = *model->bones[static_cast<uint32_t>(i)];
    int parent = rows[i].parent;
    bone.parentBone = parent >= 0 ? model->bones[static_cast<uint32_t>(parent)] : model->rootBone;
    bone.originalParentBoneID = parent;
  }
  // The evaluation list gives each bone its originalSortedBoneID and its place in sortedBones,
  // independent of file order.
  for (size_t i = 0; i < evaluation.size(); ++i) {
    auto& bone = model->bones[static_cast<uint32_t>(evaluation[i])];
    bone->originalSortedBoneID = static_cast<int32_t>(i);
    model->sortedBones.PushBack(bone);
  }
  return model;
}

// Every exported bone (root, Char, file bones, thumb bases) by export position.
std::vector<const PMXBone*> ExportOrder(const PMXModel& model) {
  std::vector<const PMXBone*> all;
  // Extras that were never created are null and are skipped, so the result holds only bones that
  // exist.
  for (auto* extra : {&model.rootBone, &model.charBone, &model.leftThumbBone, &model.rightThumbBone}) {
    if (*extra) all.push_back(extra->get());
  }
  for (const auto& bone : model.bones) all.push_back(bone.get());
  std::sort(all.begin(), all.end(), [](const PMXBone* a, const PMXBone* b) { return a->sortedBoneID < b->sortedBoneID; });
  return all;
}

TEST(ExportNames, ExportOrderWithCharAndBothThumbBases) {
  UnloadKakasi();
  auto model = BuildHandModel(
      {
          {u"センター", -1, 0},     // 0
          {u"上半身", 0, 0},        // 1
          {u"左手首", 1, 1},        // 2
          {u"左親指１", 2, 3},      // 3
          {u"左親指２", 3, 4},      // 4
          {u"右手首", 1, 1},        // 5
          {u"右親指1", 5, 3},       // 6
          {u"右親指2", 6, 4},       // 7
          {u"左足ＩＫ", 0, 0},      // 8
      },
      {0, 8, 1, 2, 3, 4, 5, 6, 7});
  // Weighted vertices make センター's node name lose the "!" that unweighted bones get.
  model->bones[0]->weightedVertexCount = 5;
  XMLConfig config = DefaultConfig();
  config.globalSettings.dummyCharBoneFlag = 1;
  PrepareExportNames(*model, config, CpuCeiling());

  // The expected order is root, then Char, then the file bones in evaluation order. Each thumb
  // base is inserted directly before its side's first thumb segment.
  const char16_t* order[] = {u"ルート", u"キャラ", u"センター", u"左足ＩＫ", u"上半身", u"左手首", u"左親指０Ｍ",
                             u"左親指１", u"左親指２", u"右手首", u"右親指0M", u"右親指1", u"右親指2"};
  std::vector<const PMXBone*> exported = ExportOrder(*model);
  ASSERT_EQ(exported.size(), std::size(order));
  // 9 file bones + root + Char + two thumb bases = 13.
  ASSERT_EQ(GetExportBoneCount(*model), 13);
  std::vector<int> numbers;
  for (size_t i = 0; i < exported.size(); ++i) {
    SCOPED_TRACE(Utf8Text(order[i]));
    EXPECT_EQ(exported[i]->nameJp.str(), std::u16string(order[i]));
    EXPECT_EQ(exported[i]->sortedBoneID, static_cast<int>(i));
    numbers.push_back(exported[i]->boneNumber);
  }
  std::sort(numbers.begin(), numbers.end());
  // The numbers form a permutation of 0..12. The file bones keep their indices 0 to 8, and the
  // extras take 9 to 12: root, Char, left base, right base.
  for (int i = 0; i < 13; ++i) EXPECT_EQ(numbers[static_cast<size_t>(i)], i);

  const PMXBone& root = *model->rootBone;
  EXPECT_EQ(root.nameEn.str(), u"Root");
  EXPECT_EQ(root.exportName.str(), "Root");
  EXPECT_EQ(root.boneNumber, 9);
  EXPECT_EQ(root.skeletonName.str(), "9.!Root");

  const PMXBone& chr = *model->charBone;
  EXPECT_EQ(chr.nameEn.str(), u"Char");
  EXPECT_EQ(chr.exportName.str(), "Char");
  EXPECT_EQ(chr.boneNumber, 10);
  EXPECT_EQ(chr.skeletonName.str(), "10.!Char");
  EXPECT_EQ(chr.origin.y, 2.0f);  // the root's rest position

  const PMXBone& left = *model->leftThumbBone;
  EXPECT_EQ(left.nameEn.str(), u"LeftThumb0M");
  EXPECT_EQ(left.exportName.str(), "joint_LeftThumb0M");
  EXPECT_EQ(left.boneNumber, 11);
  EXPECT_EQ(left.skeletonName.str(), "11.!joint_LeftThumb0M");
  EXPECT_EQ(left.handBoneType, kHandFinger1);
  EXPECT_EQ(left.boneSide, kSideLeft);
  EXPECT_EQ(left.fingerType, kFingerThumb);
  EXPECT_EQ(left.humanType, 25);
  // The right side works the same way: wrist at 5 and thumb1 at 6 give 5.5.
  EXPECT_EQ(left.origin.x, 2.5f);  // midway between wrist (2) and thumb1 (3)
  EXPECT_FALSE(left.parentBone);

  const PMXBone& right = *model->rightThumbBone;
  EXPECT_EQ(right.nameEn.str(), u"RightThumb0M");
  EXPECT_EQ(right.exportName.str(), "joint_RightThumb0M");
  EXPECT_EQ(right.boneNumber, 12);
  EXPECT_EQ(right.boneSide, kSideRight);
  EXPECT_EQ(right.humanType, 40);
  EXPECT_EQ(right.origin.x, 5.5f);

  const PMXBone& center = *model->bones[0];
  EXPECT_EQ(center.exportName.str(), "joint_" + Utf8Text(u"センター"));
  EXPECT_EQ(center.skeletonName.str(), "0.joint_" + Utf8Text(u"センター"));  // it has weighted vertices
  EXPECT_EQ(model->bones[8]->exportName.str(), "IK_" + Utf8Text(u"左足ＩＫ"));
  // 左足ＩＫ has no weighted vertices, so it gets both the number and the "!". It also takes the IK_
  // prefix instead of joint_.
  EXPECT_EQ(model->bones[8]->skeletonName.str(), "8.!IK_" + Utf8Text(u"左足ＩＫ"));

  // A second run gives the same numbering, not a second set of extra bones.
  PrepareExportNames(*model, config, CpuCeiling());
  // The count staying at 13 shows the extras were reused rather than added again.
  EXPECT_EQ(GetExportBoneCount(*model), 13);
  exported = ExportOrder(*model);
  for (size_t i = 0; i < exported.size(); ++i) EXPECT_EQ(exported[i]->sortedBoneID, static_cast<int>(i));
}

TEST(ExportNames, WithoutCharTheFileBonesFollowTheRoot) {
  UnloadKakasi();
  // Evaluation {1, 0} puts 上半身 before センター. Export positions follow it (root 0, 上半身 1, センター 2),
  // while bone numbers stay the file indices.
  auto model = BuildHandModel({{u"センター", -1, 0}, {u"上半身", 0, 0}}, {1, 0});
  PrepareExportNames(*model, DefaultConfig(), CpuCeiling());
  EXPECT_FALSE(model->charBone);
  EXPECT_EQ(model->rootBone->sortedBoneID, 0);
  EXPECT_EQ(model->bones[1]->sortedBoneID, 1);
  EXPECT_EQ(model->bones[0]->sortedBoneID, 2);
  EXPECT_EQ(model->bones[0]->boneNumber, 0);
  EXPECT_EQ(GetExportBoneCount(*model), 3);

  // No extra root: the Char bone comes first.
  auto bare = BuildHandModel({{u"センター", -1, 0}}, {0});
  // With the root removed, the parent link is cleared too, so センター refers to no bone outside the
  // model.
  bare->rootBone.reset();
  bare->bones[0]->parentBone.reset();
  XMLConfig config = DefaultConfig();
  config.globalSettings.dummyCharBoneFlag = 1;
  PrepareExportNames(*bare, config, CpuCeiling());
  EXPECT_EQ(bare->charBone->sortedBoneID, 0);
  // The Char bone is numbered after the single file bone (number 0), even though its export
  // position comes first.
  EXPECT_EQ(bare->charBone->boneNumber, 1);
  EXPECT_EQ(bare->bones[0]->sortedBoneID, 1);
  EXPECT_EQ(GetExportBoneCount(*bare), 2);
}

TEST(ExportNames, WhenAThumbBaseIsAdded) {
  UnloadKakasi();
  struct Row {
    const char* what;
    std::vector<HandBoneRow> bones;
    int handBone4Mecanim, thumb0;
    bool left;
  };
  // A base is added only with hand bones on, a wrist holding the wrist role and a first thumb
  // segment present. With the thumb-0 flag off, any 親指0 (half- or full-width, with or without a
  // role) prevents it. Only left bones exist here, so the right base is never created.
  const Row rows[] = {
      {"wrist and thumb1", {{u"左手首", -1, 1}, {u"左親指1", 0, 3}}, 1, 1, true},
      {"thumb0 off, no 親指0", {{u"左手首", -1, 1}, {u"左親指1", 0, 3}}, 1, 0, true},
      {"thumb0 off, 親指0 present", {{u"左手首", -1, 1}, {u"左親指0", 0, 2}, {u"左親指1", 1, 3}}, 1, 0, false},
      {"thumb0 off, full-width 親指０", {{u"左手首", -1, 1}, {u"左親指０", 0, 0}, {u"左親指1", 1, 3}}, 1, 0, false},
      {"thumb0 on, 親指0 present", {{u"左手首", -1, 1}, {u"左親指0", 0, 0}, {u"左親指1", 1, 3}}, 1, 1, true},
      {"hand bones off", {{u"左手首", -1, 1}, {u"左親指1", 0, 3}}, 0, 1, false},
      {"wrist without hand role", {{u"左手首", -1, 0}, {u"左親指1", 0, 3}}, 1, 1, false},
      {"no thumb1", {{u"左手首", -1, 1}, {u"左親指2", 0, 4}}, 1, 1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int> evaluation;
    // Evaluation order equals file order; these rows test only whether a base is added.
    for (size_t i = 0; i < r.bones.size(); ++i) evaluation.push_back(static_cast<int>(i));
    auto model = BuildHandModel(r.bones, evaluation);
    XMLConfig config = DefaultConfig();
    config.globalSettings.handBone4Mecanim = r.handBone4Mecanim;
    config.globalSettings.handBone4MecanimModThumb0 = r.thumb0;
    PrepareExportNames(*model, config, CpuCeiling());
    EXPECT_EQ(static_cast<bool>(model->leftThumbBone), r.left);
    EXPECT_FALSE(model->rightThumbBone);
    if (model->leftThumbBone) { EXPECT_EQ(model->leftThumbBone->nameJp.str(), u"左親指0M"); }
  }
}

TEST(ExportNames, ThumbBaseTakesTheFirstSegmentRole) {
  UnloadKakasi();
  // An existing first thumb segment hands its role over to the added bone.
  auto model = BuildHandModel(
      {
          {u"左手首", -1, 1},
          {u"左親指0", 0, 2},
          {u"左親指1", 1, 3},
          {u"右手首", -1, 1},
          {u"右親指0", 3, 2},
          {u"右親指1", 4, 3},
      },
      {0, 1, 2, 3, 4, 5});
  // The mapping is not run here, so the side and finger type it would set on the 親指0 bones are
  // filled in by hand.
  for (int i : {1, 4}) {
    model->bones[static_cast<uint32_t>(i)]->fingerType = kFingerThumb;
    model->bones[static_cast<uint32_t>(i)]->boneSide = i == 1 ? kSideLeft : kSideRight;
  }
  PrepareExportNames(*model, DefaultConfig(), CpuCeiling());
  const PMXBone& left0 = *model->bones[1];
  EXPECT_EQ(left0.handBoneType, 0);
  EXPECT_EQ(left0.savedHandBoneType, kHandFinger1);
  EXPECT_EQ(left0.boneSide, 0);
  EXPECT_EQ(left0.fingerType, 0);
  const PMXBone& right0 = *model->bones[4];
  EXPECT_EQ(right0.handBoneType, 0);
  EXPECT_EQ(right0.savedHandBoneType, kHandFinger1);
  EXPECT_EQ(right0.boneSide, kSideRight);
  EXPECT_EQ(right0.fingerType, kFingerThumb);
  ASSERT_TRUE(model->leftThumbBone);
  ASSERT_TRUE(model->rightThumbBone);
  // Each added base is placed immediately before the side's 親指1 in export order.
  EXPECT_EQ(model->leftThumbBone->sortedBoneID + 1, model->bones[2]->sortedBoneID);
  EXPECT_EQ(model->rightThumbBone->sortedBoneID + 1, model->bones[5]->sortedBoneID);
}

TEST(ExportNames, KakasiRomanisesNamesTheRenameListCannotConsume) {
  // The capture keeps KAKASI's load messages off the test output. The test is skipped when KAKASI
  // cannot be loaded.
  ConsoleCapture quiet;
  bool loaded = LoadKakasi();
  quiet.Take();
  if (!loaded) GTEST_SKIP() << "KAKASI or its dictionary is not installed";

  XMLConfig config = DefaultConfig();
  EXPECT_EQ(MakeBoneExportName(WideString(u"右腕"), config).str(), "joint_migiude");
  // With KAKASI the whole name is romanised, including its ＩＫ, and the IK_ prefix still applies.
  EXPECT_EQ(MakeBoneExportName(WideString(u"右足ＩＫ"), config).str(), "IK_migiashiIK");
  // KAKASI leaves characters it does not know as they were; they stay UTF-8.
  EXPECT_EQ(MakeBoneExportName(WideString(u"髙"), config).str(), "joint_" + Utf8Text(u"髙"));
  AddRename(config, u"右", "Right");
  // A rename list covering only 右 does not consume the name, so KAKASI's romanisation is used
  // instead of a partial rename.
  EXPECT_EQ(MakeBoneExportName(WideString(u"右腕"), config).str(), "joint_migiude");
  AddRename(config, u"腕", "Arm");
  EXPECT_EQ(MakeBoneExportName(WideString(u"右腕"), config).str(), "joint_RightArm");
  config.globalSettings.prefixRenameFlag = 0;
  // 左腕 is not covered by the list, so it is romanised, and with the prefix flag off nothing is
  // prepended.
  EXPECT_EQ(MakeBoneExportName(WideString(u"左腕"), config).str(), "hidariude");
  config.globalSettings.renameFlag = 0;
  // With renaming off the UTF-8 text is returned even though KAKASI is loaded.
  EXPECT_EQ(MakeBoneExportName(WideString(u"左腕"), config).str(), Utf8Text(u"左腕"));
  // Unloads KAKASI so later tests see the same state as the other tests in this file.
  UnloadKakasi();
}

}  // namespace
