// The side files' and the mesh's memory in a whole run under an
// address-space cap: a model whose model XML is larger than the memory at
// hand converts, the document going to its temporary as it is made; a
// mesh that cannot fit what is left after the model is read is refused
// before anything is made, with a line naming it, rather than ending "Out
// of memory." after the work.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/Sanitizers.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/unity/side_file_support.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

// The last `count` bytes of a file.
std::string FileTail(const std::string& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  const std::streamoff from = size > static_cast<std::streamoff>(count) ? size - static_cast<std::streamoff>(count) : 0;
  in.seekg(from);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A model of one bone ("b0") and `vertices` vertices on one triangle, or
// `triangles` triangles over three vertices.
PmxModel MeshModel(int vertices, int triangles) {
  PmxModel pmx = OneTriangleModel("mesh");
  AppendBones(pmx, 1);
  if (vertices) {
    pmx.vertices.resize(static_cast<size_t>(vertices));
    for (size_t i = 0; i < pmx.vertices.size(); ++i) pmx.vertices[i].position[0] = 0.001f * static_cast<float>(i);
  }
  if (triangles) {
    pmx.indices.resize(3 * static_cast<size_t>(triangles));
    for (size_t i = 0; i < pmx.indices.size(); ++i) pmx.indices[i] = static_cast<uint32_t>(i % 3);
    pmx.materials[0].indexCount = static_cast<int32_t>(pmx.indices.size());
  }
  return pmx;
}

// A 9.95 MB model with one display frame of 1,990,000 items: five bytes an
// item, as in the model reported.
PmxModel ManyDisplayItems() {
  PmxModel pmx = DisplayItemsModel(1990000);
  pmx.boneIndexSize = 4;
  return pmx;
}

// A model of one bone ("b0") and `materials` materials, each on one
// triangle and with a texture of its own: a 3.7 MB file for 38,000.
PmxModel MaterialsModel(int materials) {
  PmxModel pmx = MeshModel(0, 0);
  pmx.materials.clear();
  pmx.indices.clear();
  for (int i = 0; i < materials; ++i) {
    pmx.textures.push_back("tex" + std::to_string(i) + ".png");
    PmxMaterial material;
    material.name = "mat" + std::to_string(i);
    material.texture = i;
    material.indexCount = 3;
    pmx.materials.push_back(material);
    for (uint32_t v = 0; v < 3; ++v) pmx.indices.push_back(v);
  }
  return pmx;
}

// Each row used to do all its work and end "Out of memory." with exit
// code 2: the 250 MB model XML was built whole and copied (525 MB
// resident), and the estimate saw neither the mesh, the side files, the
// materials nor a motion's morph tracks.
TEST(SideFileMemory, UnderACapTheRunConvertsOrIsRefusedBeforeTheWork) {
#if defined(VELDRUN_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limits allow";
#endif
  const struct {
    const char* name;
    PmxModel (*model)();
    int megabytes;
    const char* refusal;  // the line of a run refused; null for one that converts
    VmdDocument (*motion)() = [] { return OneKeyMotion("b0", 10); };
  } rows[] = {
      {"a 250 MB model XML converts under 400 MB", ManyDisplayItems, 400, nullptr},
      {"240,000 vertices are refused under 150 MB", [] { return MeshModel(240000, 0); }, 150,
       "[Error] Model */m.pmx: its mesh of 240000 vertices and 1 triangles and its 0 display frame items in the "
       "scene and the side files need 121 MB, <n> MB available."},
      {"820,000 triangles are refused under 80 MB", [] { return MeshModel(0, 820000); }, 80,
       "[Error] Model */m.pmx: its mesh of 3 vertices and 820000 triangles and its 0 display frame items in the "
       "scene and the side files need 69 MB, <n> MB available."},
      // 222 MB resident at its peak.
      {"38,000 materials with their textures are refused under 150 MB", [] { return MaterialsModel(38000); }, 150,
       "[Error] Model */m.pmx: its 38000 materials in the scene need 186 MB, <n> MB available."},
      {"38,000 materials with their textures convert under 450 MB", [] { return MaterialsModel(38000); }, 450, nullptr},
      // 142 MB resident at its peak.
      {"420,000 morph tracks are refused under 110 MB", [] { return MeshModel(0, 0); }, 110,
       "[Error] Motion */w.vmd: its 420000 morph tracks of 420000 keys need 90 MB, <n> MB available.",
       [] { return MorphNamesMotion(420000); }},
      {"420,000 morph tracks convert under 350 MB", [] { return MeshModel(0, 0); }, 350, nullptr,
       [] { return MorphNamesMotion(420000); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    const std::string model = dir.Write("m.pmx", WritePmx(row.model()));
    const std::string motion = dir.Write("w.vmd", WriteVmd(row.motion()));
    ProcessOptions options;
    options.workingDirectory = dir.path();
    // Far above the second either takes; a refusal comes before the work.
    options.cpuSeconds = row.refusal ? 10 : 120;
    const ProcessResult r = RunProcess(VeldrunUnderAddressCap(row.megabytes, {model, motion}), options);
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0);
    if (row.refusal) {
      EXPECT_EQ(r.exitCode, 1) << Tail(r.out);
      EXPECT_TRUE(HasLineMatching(r.out, row.refusal)) << Tail(r.out);
      EXPECT_EQ(r.out.find("Export FBX."), std::string::npos) << Tail(r.out);
      EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.pmx", "w.vmd"}));
      continue;
    }
    EXPECT_EQ(r.exitCode, 0) << Tail(r.out);
    EXPECT_NE(r.out.find("End of export."), std::string::npos) << Tail(r.out);
    EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.extra.bytes", "m.fbx", "m.model.bytes", "m.pmx",
                                                             "m.xml", "w.anim.bytes", "w.vmd"}));
    if (row.model != ManyDisplayItems) continue;
    // The document whole: its items, and the root's end last.
    const std::string xml = dir.File("m.xml");
    EXPECT_GT(fs::file_size(xml), 1990000u * 100);
    const std::string tail = FileTail(xml, 200);
    EXPECT_NE(tail.find("</Item>\r\n"), std::string::npos) << tail;
    EXPECT_NE(tail.find("</displayFrameList>\r\n"), std::string::npos) << tail;
    EXPECT_EQ(tail.substr(tail.size() - 13), "</MMDModel>\r\n") << tail;
  }
}

}  // namespace
