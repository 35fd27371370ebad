// The names of a whole export: bones and materials romanised alike, in
// UTF-8; and the phases that make them (the bones' names, their nodes, the
// materials), each reading the run's ceiling.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Kakasi.h"
#include "core/TextConvert.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PassedCeiling.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace scene_names_test {

using namespace export_test_support;

// A model of one triangle with a bone and a material of each name, the
// first material on the triangle.
Testing::PmxModel NamesModel(const std::vector<std::string>& names) {
  Testing::PmxModel pmx = Testing::OneTriangleModel("names");
  pmx.materials.clear();
  for (const std::string& name : names) {
    Testing::PmxMaterial material;
    material.name = name;
    material.indexCount = pmx.materials.empty() ? 3 : 0;
    pmx.materials.push_back(material);
    pmx.bones.push_back(Testing::RigBone(name, 0, 0, 0, -1));
  }
  return pmx;
}

// `pmx` loaded as <folder>/m.pmx with `config`, its output <folder>/m.fbx,
// then handed to `step` (WriteFailed, with a failure, when it did not
// load); the console in `out`.
RunOutcome AfterLoading(const Testing::TestFolder& folder, const Testing::PmxModel& pmx, XMLConfig config,
                        const std::function<RunOutcome(const SharedHandle<PMXModel>&, XMLConfig&)>& step,
                        std::string& out) {
  const WideString modelPath = Utf8ToWideString(NarrowString(folder.File("m.pmx").c_str()));
  SetFileAndOutputNames(config, modelPath, Utf8ToWideString(NarrowString(folder.File("m.fbx").c_str())));
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  auto model = std::make_shared<PMXModel>();
  FileBuffer bytes = Testing::BufferOf(Testing::WritePmx(pmx));
  RunOutcome outcome = RunOutcome::WriteFailed;
  bool loaded = false;
  out = Testing::Captured([&] {
    loaded = PMXImporter::LoadBuffer(*model, config, modelPath, bytes, true, world);
    if (loaded) outcome = step(model, config);
    DestroyFbxManager();
  });
  EXPECT_TRUE(loaded) << out;
  model->Clear();
  return outcome;
}

// The driver's export of a loaded model within `ceiling`.
std::function<RunOutcome(const SharedHandle<PMXModel>&, XMLConfig&)> Exported(const CpuCeiling& ceiling) {
  return [&ceiling](const SharedHandle<PMXModel>& model, XMLConfig& config) {
    return ExportLoadedModel(model, {}, config, ceiling);
  };
}

// With KAKASI loaded, what it reads becomes romaji and what it has no
// reading for (黑, 髙: code page 932 0xFC4B, 0xFBFC) comes back as code
// page 932 bytes: materials carry those over in UTF-8 as bones do, so the
// whole FBX file is UTF-8 and each name is the same text in both. What code
// page 932 cannot hold (颜, 刘, 𠮷) never reaches KAKASI: it stays in UTF-8
// in its place, and the runs around it are romanised as today; only ASCII
// punctuation becomes "_" in a material's name. Left to guess, the library
// settles the code page of everything it reads from the first text it is
// given: a model whose first name it cannot read must still romanise the
// rest.
TEST(SceneNames, NamesKakasiCannotReadStayUtf8ForMaterialsAndBonesAlike) {
  Testing::Captured(LoadKakasi);
  if (!KakasiLoaded()) GTEST_SKIP() << "KAKASI is not installed";
  UnloadKakasi();
  const struct {
    const char* name;
    const char* text;      // after "joint_"
    const char* material;  // after "<material number>.", when not the text
  } rows[] = {
      {"顔", "kao", nullptr},
      {"黑", "黑", nullptr},
      {"黑1", "黑1", nullptr},
      {"右黑", "migi黑", nullptr},
      {"髙", "髙", nullptr},
      {"センター", "senta^", nullptr},
      {"颜", "颜", nullptr},
      {"刘?", "刘?", "刘_"},
      {"颜右腕", "颜migiude", nullptr},
      {"右腕𠮷センター", "migiude𠮷senta^", nullptr},
  };
  const struct {
    const char* name;
    std::vector<size_t> order;  // of the rows, as the model names them
  } orders[] = {
      {"a name KAKASI reads first", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a name KAKASI cannot read first", {1, 0, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"a name of the extension kanji first", {4, 5, 0, 1, 2, 3, 6, 7, 8, 9}},
      {"a name code page 932 cannot hold first", {8, 0, 1, 2, 3, 4, 5, 6, 7, 9}},
  };
  Testing::ForEachRow(orders, [&](const auto& order) {
    std::vector<std::string> names;
    for (size_t row : order.order) names.push_back(rows[row].name);
    Testing::TestFolder folder;
    XMLConfig config;
    ApplyDefaultsAndForcedFlags(config);
    const CpuCeiling ceiling;
    std::string out;
    Testing::Captured(LoadKakasi);
    const RunOutcome outcome = AfterLoading(folder, NamesModel(names), config, Exported(ceiling), out);
    UnloadKakasi();
    ASSERT_EQ(outcome, RunOutcome::Completed) << out;

    const std::string fbx = Testing::ReadFileText(folder.File("m.fbx"));
    EXPECT_TRUE(Testing::IsUtf8(fbx));
    for (size_t i = 0; i < order.order.size(); ++i) {
      const auto& row = rows[order.order[i]];
      SCOPED_TRACE(row.name);
      const std::string material = row.material ? row.material : row.text;
      EXPECT_NE(fbx.find("\"Material::" + std::to_string(i) + "." + material + "\""), std::string::npos);
      EXPECT_NE(fbx.find("joint_" + std::string(row.text) + "\""), std::string::npos);
    }
  });
}

// A run already past its ceiling when the 1,000 bones of its model are
// named, when their nodes are made (the names within it), or, without a
// skeleton, when its 1,000 materials are made: each phase reads the
// ceiling as its work goes (a model of this size, at least once in each),
// and the run stops there with its one stop line naming where it stood;
// nothing is written.
TEST(SceneNames, EachNamingPhaseStopsARunPastItsCeiling) {
  std::vector<std::string> names;
  for (int i = 0; i < 1000; ++i) names.push_back("名" + std::to_string(i));
  const Testing::PmxModel pmx = NamesModel(names);
  const struct {
    const char* name;
    int skeleton;       // createSkeletonFlag
    bool namesAlone;    // the bones' names, before the export
    const char* where;  // the stop line's place, after the folder
  } rows[] = {
      {"bone names", 1, true, "Model <dir>/m.pmx: as its bones are named"},
      {"bone nodes", 1, false, "FBX <dir>/m.fbx: as its bone nodes are made"},
      {"materials", 0, false, "FBX <dir>/m.fbx: as its materials are made"},
  };
  Testing::ForEachRow(rows, [&](const auto& row) {
    Testing::TestFolder folder;
    XMLConfig config;
    ApplyDefaultsAndForcedFlags(config);
    config.globalSettings.createSkeletonFlag = row.skeleton;
    const Testing::PassedCeiling passed;
    const auto namesAlone = [&passed](const SharedHandle<PMXModel>& model, XMLConfig& c) {
      return PrepareExportNames(*model, c, passed) ? RunOutcome::Completed : RunOutcome::StoppedAtBound;
    };
    std::string out;
    const RunOutcome outcome =
        AfterLoading(folder, pmx, config, row.namesAlone ? namesAlone : Exported(passed), out);
    EXPECT_EQ(outcome, RunOutcome::StoppedAtBound);
    const std::vector<std::string> errors = Testing::LinesStartingWith(out, {"[Error]"});
    std::string where = row.where;
    where.replace(where.find("<dir>"), 5, folder.path());
    ASSERT_EQ(errors.size(), 1u) << out;
    EXPECT_TRUE(Testing::MatchesPattern(
        errors[0], "[Error] " + where + " the run has taken <n>.<d><d><d> s of CPU, past its ceiling of 0.000 s."))
        << errors[0];
    EXPECT_EQ(Testing::NamesIn(folder.path()), std::vector<std::string>{});
  });
}

}  // namespace scene_names_test
