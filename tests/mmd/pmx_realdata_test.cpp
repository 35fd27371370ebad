// Real PMX models made by others, with their section counts; skipped when
// the folder is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/TextConvert.h"
#include "mmd/PMXImporter.h"
#include "mmd/PMXModel.h"

using namespace VELDRUN;

namespace {

// One flat JSON object per line; the first of the given keys that is present.
std::string StringField(const std::string& line, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    size_t at = line.find("\"" + n + "\"");
    if (at == std::string::npos) continue;
    size_t colon = line.find(':', at + n.size() + 2);
    if (colon == std::string::npos) continue;
    size_t q1 = line.find('"', colon + 1);
    size_t q2 = q1 == std::string::npos ? q1 : line.find('"', q1 + 1);
    if (q2 != std::string::npos) return line.substr(q1 + 1, q2 - q1 - 1);
  }
  return {};
}

bool NumberField(const std::string& line, const std::vector<std::string>& names, long long& value) {
  for (const std::string& n : names) {
    size_t at = line.find("\"" + n + "\"");
    if (at == std::string::npos) continue;
    size_t colon = line.find(':', at + n.size() + 2);
    if (colon == std::string::npos) continue;
    value = std::strtoll(line.c_str() + colon + 1, nullptr, 10);
    return true;
  }
  return false;
}

}  // namespace

TEST(PmxRealData, CountsMatchTheReference) {
  const std::filesystem::path root("/work/shared/realdata");
  const std::filesystem::path list = root / "reference-counts.jsonl";
  if (!std::filesystem::is_directory(root) || !std::filesystem::exists(list)) GTEST_SKIP() << "no real data";
  std::ifstream in(list);
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    std::string file = StringField(line, {"file", "path", "name"});
    std::filesystem::path p = std::filesystem::path(file).is_absolute() ? std::filesystem::path(file) : root / file;
    std::string ext = p.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (file.empty() || ext != ".pmx" || !std::filesystem::exists(p)) continue;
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
      if (NumberField(line, e.keys, want)) {
        EXPECT_EQ(e.actual, want) << e.keys[0];
      }
    }
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no PMX file listed";
}
