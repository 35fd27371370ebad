// The export entries: the one manager with its option tree and version
// line, the output name, and what an export reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/ConfigChain.h"
#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "mmd/export/ExportNames.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace export_entry_test {

using namespace VELDRUN;

TEST(ExportEntry, OutputNameReplacesOnlyTheFileNameExtension) {
  const struct {
    const char* in;
    const char* out;
  } table[] = {
      {"out.fbx", "out.fbx"},
      {"out", "out.fbx"},
      {"dir/out.dat", "dir/out.fbx"},
      {"dir.v2/out", "dir.v2/out.fbx"},  // a dot in a folder is no extension
      {"/a.b/c.d/model.pmx", "/a.b/c.d/model.fbx"},
      {"name.tar.gz", "name.tar.fbx"},
  };
  for (const auto& row : table) {
    EXPECT_EQ(OutputPath(Utf8ToWideString(NarrowString(row.in)), u".fbx"), row.out) << row.in;
  }
}

TEST(ExportEntry, ASecondManagerReplacesTheFirst) {
  testing::internal::CaptureStdout();
  ASSERT_TRUE(CreateFbxManager());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("FBX version number for this version of the FBX core is 7.4.0"), std::string::npos) << out;
  FbxManager* first = GetFbxManager();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetIOSettings(), nullptr);
  EXPECT_STREQ(first->GetIOSettings()->GetName(), "IOSRoot");

  testing::internal::CaptureStdout();
  ASSERT_TRUE(CreateFbxManager());
  testing::internal::GetCapturedStdout();
  // The first is gone, so the new one is the process's first manager again.
  EXPECT_EQ(FbxManager::GetFirstManager(), GetFbxManager());
  DestroyFbxManager();
  EXPECT_EQ(GetFbxManager(), nullptr);
  EXPECT_EQ(FbxManager::GetFirstManager(), nullptr);
}

TEST(ExportEntry, ExportWithoutManagerFails) {
  DestroyFbxManager();
  auto model = std::make_shared<PMXModel>();
  AlignedArray<SharedHandle<VMDMotion>> motions;
  XMLConfig config;
  RunContext run = MakeRunContext(config, motions, RunEstimate(), UINT64_MAX);
  EXPECT_EQ(ExportFBX(model, run), RunOutcome::WriteFailed);
}

// A model with two bodies and a short motion exported as the driver does:
// the file written, a file that cannot be written, and a bake stopped at its
// physics bounds (no memory left for the bodies) with nothing written.
TEST(ExportEntry, OutcomeTellsWrittenFailedAndStoppedApart) {
  const struct {
    const char* name;
    const char* output;
    uint64_t physicsBytes;
    RunOutcome outcome;
  } table[] = {
      {"Written", "out.fbx", UINT64_MAX, RunOutcome::Completed},
      {"WriteFailed", "missing/out.fbx", UINT64_MAX, RunOutcome::WriteFailed},
      {"StoppedAtBound", "out.fbx", 0, RunOutcome::StoppedAtBound},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    Testing::TestFolder folder;
    const std::string output = folder.File(row.output);
    XMLConfig config;
    ApplyDefaultsAndForcedFlags(config);
    config.globalSettings.debugAnimEndFrame = 3;
    SetFileAndOutputNames(config, Utf8ToWideString(NarrowString(folder.File("m.pmx").c_str())),
                          Utf8ToWideString(NarrowString(output.c_str())));
    auto world = std::make_shared<PhysicsWorld>();
    world->Create(config);
    auto model = std::make_shared<PMXModel>();
    auto motion = std::make_shared<VMDMotion>();
    AlignedArray<SharedHandle<VMDMotion>> motions;
    motions.PushBack(motion);
    Testing::VmdDocument vmd;
    Testing::VmdBoneKey key;
    key.name = "g0";
    key.frame = 3;
    vmd.bones.push_back(key);
    RunOutcome outcome = RunOutcome::Completed;
    {
      Testing::QuietStdout quiet;
      FileBuffer modelBytes = Testing::BufferOf(Testing::WritePmx(Testing::SpreadBodiesModel(2)));
      FileBuffer motionBytes = Testing::BufferOf(Testing::WriteVmd(vmd));
      ASSERT_TRUE(PMXImporter::LoadBuffer(*model, config, Utf8ToWideString(NarrowString(folder.File("m.pmx").c_str())),
                                          modelBytes, true, world));
      ASSERT_TRUE(motion->Parse(motionBytes));
      ApplyVertexScaleForHeight(config, model->boundingBoxSize.y);
      model->SetupPhysics();
      PrepareExportNames(*model, config);
      ASSERT_TRUE(CreateFbxManager());
      RunContext run = MakeRunContext(config, motions, EstimateRun(*model, motions, config), UINT64_MAX);
      run.physics.bytesLimit = row.physicsBytes;
      outcome = ExportFBX(model, run);
      DestroyFbxManager();
    }
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(std::filesystem::exists(output), row.outcome == RunOutcome::Completed);
    model->Clear();
  }
}

}  // namespace export_entry_test
