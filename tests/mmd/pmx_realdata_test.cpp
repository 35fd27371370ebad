// Real PMX models made by others, with their section counts; skipped when
// the folder is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/TextConvert.h"
#include "mmd/PMXImporter.h"
#include "mmd/PMXModel.h"
#include "tests/fixtures/RealData.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

TEST(PmxRealData, CountsMatchTheReference) {
  std::vector<ReferenceEntry> entries;
  if (!ReferenceEntries(".pmx", entries)) GTEST_SKIP() << "no real data";
  int checked = 0;
  for (const ReferenceEntry& entry : entries) {
    const std::filesystem::path& p = entry.path;
    SCOPED_TRACE(p.string());
    PMXModel model;
    std::string ps = p.string();
    testing::internal::CaptureStdout();
    bool ok = PMXImporter::Load(model, XMLConfig(), Utf8ToWide(ps.data(), static_cast<int64_t>(ps.size())), false,
                                nullptr);
    std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    struct Expect {
      std::vector<std::string> keys;
      long long actual;
    } expects[] = {
        {{"vertices", "vertexCount", "numVertex", "vertex_count"}, model.numVertex},
        {{"faces", "faceCount", "triangles", "face_count"}, model.numIndex / 3},
        {{"indices", "indexCount", "numIndex", "index_count"}, model.numIndex},
        {{"materials", "materialCount", "material_count"}, model.materials.count},
        {{"bones", "boneCount", "bone_count"}, model.bones.count},
        {{"morphs", "morphCount", "morph_count"}, model.morphs.count},
        {{"rigidBodies", "rigidBodyCount", "rigid_bodies", "bodies"}, model.rigidBodies.count},
        {{"joints", "jointCount", "joint_count"}, model.joints.count},
    };
    for (const Expect& e : expects) {
      long long want = 0;
      if (JsonNumberField(entry.line, e.keys, want)) {
        EXPECT_EQ(e.actual, want) << e.keys[0];
      }
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no PMX file listed";
}
