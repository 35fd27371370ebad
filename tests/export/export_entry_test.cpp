// The export entries: the one manager with its option tree and version
// line, and the output name.
#include <gtest/gtest.h>

#include <string>

#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"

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
    const WideString out = MakeFbxOutputPath(Utf8ToWideString(NarrowString(row.in)));
    EXPECT_EQ(WideToUtf8(out).str(), row.out) << row.in;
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
  EXPECT_FALSE(ExportFBX(model, motions, config));
}

}  // namespace export_entry_test
