// Names carrying line breaks, form feeds, tabs and quotes, in bones,
// materials, morphs, a rename list's target and a motion file name: the
// converted FBX still opens in assimp, with the motion as a take.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace names_assimp_test {

using namespace VELDRUN::Testing;

TEST(NamesThroughAssimp, ControlCharactersInNamesKeepTheFileReadable) {
  const std::vector<std::string> odd = {"line\nfeed", "carriage\rreturn", "form\ffeed", "tab\tbed",
                                        "\"quoted\"", "all\r\n\f\t\"of them\""};
  PmxModel pmx = MannequinPmxModel();
  ASSERT_GE(pmx.bones.size(), odd.size() + 2);
  ASSERT_FALSE(pmx.materials.empty());
  for (size_t i = 0; i < odd.size(); ++i) pmx.bones[i + 2].name = odd[i] + std::to_string(i);
  pmx.materials[0].name = "material\n" + odd.back();
  for (size_t i = 0; i < pmx.morphs.size(); ++i) pmx.morphs[i].name = odd[i % odd.size()] + "m" + std::to_string(i);

  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(pmx));
  // The rename list gives the first bone an export name with line breaks.
  ASSERT_TRUE(XmlConfigWriter().Rename(pmx.bones[1].name, "renamed\r\n\fbone").WriteTo(dir.File("m.veldrun.xml")));
  const std::vector<uint8_t> motion = ReadFileBytes(std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd");
  ASSERT_FALSE(motion.empty());
  const std::string vmd = dir.Write("walk\n\r\f\t\"take\".vmd", motion);

  ProcessOptions options;
  options.environment = {"TMPDIR=" + dir.path()};
  ProcessResult r = RunVeldrun({model, vmd, "-o", dir.File("out.fbx")}, options);
  ASSERT_TRUE(r.started);
  ASSERT_EQ(r.exitCode, 0) << r.out;

  // Every comment line holds printable text only.
  std::ifstream fbx(dir.File("out.fbx"), std::ios::binary);
  std::string line;
  size_t comments = 0;
  while (std::getline(fbx, line)) {
    const size_t first = line.find_first_not_of('\t');
    if (first == std::string::npos || line[first] != ';') continue;
    ++comments;
    for (size_t i = first; i < line.size(); ++i)
      EXPECT_GE(static_cast<unsigned char>(line[i]), 0x20u) << line;
  }
  EXPECT_GT(comments, 10u);

  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(dir.File("out.fbx"), 0);
  ASSERT_NE(scene, nullptr) << importer.GetErrorString();
  EXPECT_GE(scene->mNumMeshes, 1u);
  EXPECT_GE(scene->mNumAnimations, 1u);
}

}  // namespace names_assimp_test
