#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/Kakasi.h"
#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "mmd/export/ExportNames.h"
#include "mmd/export/MecanimMapping.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"

using namespace VELDRUN;
using VELDRUN::Testing::ConsoleCapture;

namespace {

namespace fs = std::filesystem;

XMLConfig MappingConfig() {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  return config;
}

// Loads a model with the default configuration; the console output of the
// load (the mapping lines among it) goes to *out.
bool LoadModel(const fs::path& path, PMXModel& model, std::string* out) {
  ConsoleCapture console;
  bool ok = PMXImporter::Load(model, MappingConfig(), Utf8ToWide(path.string().c_str(), path.string().size()), false,
                              nullptr);
  *out = console.Take();
  return ok;
}

std::set<int> HumanTypes(const PMXModel& model) {
  std::set<int> found;
  for (const auto& bone : model.bones) {
    if (bone->humanType) found.insert(bone->humanType);
  }
  return found;
}

// The roles a humanoid avatar cannot do without: hips, spine, head, both
// upper and lower legs, both feet, both upper and lower arms, both hands.
// Chest and neck are optional (the standard PMD skeleton has no second
// upper body, so no chest), and so are shoulders, toes and fingers.
const int kRequiredHumanBones[] = {1, 8, 11, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19};

TEST(MecanimFiles, SampleModelMapsEveryBodyPart) {
  fs::path sample = fs::path(VELDRUN_SOURCE_DIR) / "samples" / "mannequin.pmx";
  if (!fs::exists(sample)) GTEST_SKIP() << "no sample model";
  PMXModel model;
  std::string out;
  ASSERT_TRUE(LoadModel(sample, model, &out));

  // The mapping lines of the reader's log, recognition before validation.
  for (const char* line : {"BodyBone(HipMaster)", "BodyBone(Torso)", "BodyBone(Neck)", "LegBone(HipMaster)",
                           "ArmBone(Torso)", "ArmBone(Shoulder)", "ArmBone(Wrist)", "LegBone(Toes)",
                           "HandBone(Wrist)", "!HandBone(Finger)", "HandBone(Finger)", "HeadBone(Neck)",
                           "HeadBone(Head)", "Level1 Passed 5 - "}) {
    EXPECT_NE(out.find(line), std::string::npos) << line;
  }

  // Every Unity bone the mannequin has bones for. The head chain ends at the
  // eyes and the chest needs 上半身2, so without those bones neither role can
  // pass; the thumb proximals are added by export naming.
  auto has = [&](const char16_t* name) { return static_cast<bool>(model.FindBone(WideString(name))); };
  const bool eyes = has(u"左目") && has(u"右目");
  const bool chest = has(u"上半身2") || has(u"上半身２");
  const bool jaw = has(u"アゴ") || has(u"あご") || has(u"顎");
  std::set<int> found = HumanTypes(model);
  for (int h = 1; h <= 54; ++h) {
    bool absent = (h == 9 && !chest) || ((h == 11 || h == 22 || h == 23) && !eyes) || (h == 24 && !jaw) ||
                  h == kHumanLeftThumbProximal || h == kHumanRightThumbProximal;
    EXPECT_EQ(found.count(h), absent ? 0u : 1u) << HumanTypeNames[h];
  }

  UnloadKakasi();
  PrepareExportNames(model, MappingConfig(), CpuCeiling());
  ASSERT_TRUE(model.leftThumbBone);
  ASSERT_TRUE(model.rightThumbBone);
  EXPECT_EQ(model.leftThumbBone->humanType, kHumanLeftThumbProximal);
  EXPECT_EQ(model.rightThumbBone->humanType, kHumanRightThumbProximal);
  // Export positions are a permutation of 0 .. count - 1.
  std::vector<int> positions{model.rootBone->sortedBoneID, model.leftThumbBone->sortedBoneID,
                             model.rightThumbBone->sortedBoneID};
  for (const auto& bone : model.bones) positions.push_back(bone->sortedBoneID);
  std::sort(positions.begin(), positions.end());
  ASSERT_EQ(static_cast<int>(positions.size()), GetExportBoneCount(model));
  for (size_t i = 0; i < positions.size(); ++i) EXPECT_EQ(positions[i], static_cast<int>(i));
}

TEST(MecanimFiles, LoopedParentChainsAreMappedOnceTheReaderBreaksThem) {
  // 上半身 names 左手首 as its parent and 下半身 names 右つま先, closing loops
  // through an arm and a leg.
  Testing::PmxModel desc = Testing::MannequinPmxModel();
  auto index = [&](const char* name) {
    for (size_t i = 0; i < desc.bones.size(); ++i) {
      if (desc.bones[i].name == name) return static_cast<int32_t>(i);
    }
    ADD_FAILURE() << name;
    return int32_t{0};
  };
  desc.bones[static_cast<size_t>(index("上半身"))].parent = index("左手首");
  desc.bones[static_cast<size_t>(index("下半身"))].parent = index("右つま先");
  std::vector<uint8_t> bytes = Testing::WritePmx(desc);
  FileBuffer buffer;
  buffer.Resize(static_cast<uint32_t>(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), buffer.bytes.data);
  PMXModel model;
  ConsoleCapture console;
  bool ok = PMXImporter::LoadBuffer(model, MappingConfig(), WideString(u"loop.pmx"), buffer, false, nullptr);
  std::string out = console.Take();
  ASSERT_TRUE(ok) << out;
  auto human = [&](const char16_t* name) { return model.FindBone(WideString(name))->humanType; };
  EXPECT_TRUE(model.FindBone(WideString(u"上半身"))->parentedToRoot);
  EXPECT_EQ(human(u"上半身"), 8);
  EXPECT_EQ(human(u"左肩"), 12);
  EXPECT_EQ(human(u"左腕"), 14);
  EXPECT_EQ(human(u"左ひじ"), 16);
  EXPECT_EQ(human(u"左手首"), 18);
  EXPECT_EQ(human(u"左人指１"), 28);
  EXPECT_EQ(human(u"下半身"), 1);
  EXPECT_EQ(human(u"右足"), 3);
  EXPECT_EQ(human(u"右つま先"), 21);
}

TEST(MecanimFiles, RealModelsHaveTheMainHumanoidBones) {
  const fs::path dir = Testing::RealDataFolder();
  if (!fs::is_directory(dir)) GTEST_SKIP() << "no real models here";
  int models = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".pmx" && ext != ".pmd") continue;
    ++models;
    SCOPED_TRACE(entry.path().string());
    PMXModel model;
    std::string out;
    if (!LoadModel(entry.path(), model, &out)) {
      ADD_FAILURE() << "model did not load";
      continue;
    }
    std::cout << "== " << entry.path().string() << "\n";
    for (const auto& bone : model.bones) {
      if (!bone->humanType) continue;
      std::cout << "  " << bone->index << ":" << WideToUtf8(bone->nameJp).str() << " -> " << HumanTypeNames[bone->humanType]
                << "\n";
    }
    std::set<int> found = HumanTypes(model);
    for (int h : kRequiredHumanBones) EXPECT_EQ(found.count(h), 1u) << "missing " << HumanTypeNames[h];
  }
  if (models == 0) GTEST_SKIP() << "no PMX or PMD files";
}

}  // namespace
