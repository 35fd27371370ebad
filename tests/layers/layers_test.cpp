// Holds the layering of the source folders: a folder may include only the
// folders below it in the layer table, never one above it.
#include "LayerTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace layers;

// The header a line includes in quotes ('#include "a/b.h"', with spaces
// anywhere between), or "" for any other line.
std::string QuotedInclude(const std::string& line) {
  // Returns the first index at or after i that is not a blank, tab, carriage return, vertical tab
  // or form feed, or line.size() when only such characters remain, so each caller checks for the
  // end before reading line[i].
  auto skip_spaces = [&](size_t i) {
    while (i < line.size() &&
           (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\v' || line[i] == '\f'))
      ++i;
    return i;
  };
  // Spaces may stand before '#', after it and after "include": in '  #  include "a.h"' the '#' is
  // at 2, "include" at 5 and the quote at 13.
  size_t i = skip_spaces(0);
  if (i == line.size() || line[i] != '#') return "";
  i = skip_spaces(i + 1);
  if (line.compare(i, 7, "include") != 0) return "";
  i = skip_spaces(i + 7);
  if (i == line.size() || line[i] != '"') return "";
  // An include with no closing quote gives "" and is skipped; otherwise the text between the
  // quotes is end - i - 1 characters long.
  const size_t end = line.find('"', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// "file:line includes <header> (folder X may not include Y)" for every upward include.
std::vector<std::string> FindUpwardIncludes(const fs::path& root) {
  std::vector<std::string> found;
  std::vector<fs::path> files;
  // Directories whose name starts with "build" or a dot are not entered, so generated trees such
  // as build/core/Gen.h in the planted test are never read.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (it->is_regular_file() && (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc")) {
      files.push_back(it->path());
    }
  }
  // Sorting by path fixes the report's order, which the planted test's expected list depends on.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string rel = fs::relative(file, root).generic_string();
    // Files outside every known folder are skipped; a file in fbx/anim is held to fbx/scene's
    // allowances, since LayerOf maps the shared folder to its layer.
    const std::string folder = FolderOf(rel);
    if (folder.empty()) continue;
    const std::string layer = LayerOf(folder);
    const auto& allowed = AllowedIncludes().at(layer);
    std::ifstream in(file);
    std::string line;
    // Counted from 1, so a report names the line as an editor shows it.
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string header = QuotedInclude(line);
      if (header.empty()) continue;
      // Only the header's spelling from the root places it: "High2.h" or a quoted third-party
      // header lies in no known folder and is ignored.
      const std::string target = FolderOf(header);
      // An include into the includer's own layer always passes, so fbx/scene and fbx/anim include
      // each other; any other layer must be in the includer's set.
      if (target.empty() || LayerOf(target) == layer || allowed.count(LayerOf(target))) continue;
      found.push_back(rel + ":" + std::to_string(number) + " includes " + header + " (" + folder + " may not include " +
                      target + ")");
    }
  }
  return found;
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The unnamed stream is flushed and closed at the end of this statement, before any scan reads
  // the file.
  std::ofstream(path) << text;
}

// One include planted in a file of an empty tree, and whether it may stand.
struct PlantedInclude {
  // Path relative to the planted tree's root, as the scan reports it.
  const char* file;
  const char* header;
  // True when the scan must report nothing for this include.
  bool allowed;
};

// Plants each include on its own and checks that it passes or is reported.
template <size_t N>
void ExpectPlantedIncludes(const PlantedInclude (&cases)[N]) {
  for (const PlantedInclude& c : cases) {
    // mkdtemp rewrites the X's in place, so the pattern is a fresh writable array for each case,
    // and each include is scanned alone in its own empty tree.
    char pattern[] = "/tmp/veldrun-layers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root(pattern);
    WriteFile(root / c.file, std::string("#include \"") + c.header + "\"\n");
    const auto found = FindUpwardIncludes(root);
    // The tree is removed before the expectation is checked, so a failing case leaves no directory
    // behind.
    fs::remove_all(root);
    EXPECT_EQ(found.empty(), c.allowed) << c.file << " includes " << c.header;
  }
}

}  // namespace

TEST(Layers, NoFolderIncludesOneAboveIt) {
  const auto found = FindUpwardIncludes(VELDRUN_SOURCE_DIR);
  std::string report;
  for (const auto& f : found) report += f + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

TEST(Layers, PlantedUpwardIncludeIsReportedWithFileAndLine) {
  char pattern[] = "/tmp/veldrun-layers-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root(pattern);
  WriteFile(root / "platform/Low.h", "#pragma once\n\n#include \"core/High.h\"\n");
  WriteFile(root / "core/High.h", "#pragma once\n#include \"platform/Low.h\"\n#include \"High2.h\"\n");
  WriteFile(root / "fbx/object/Obj.cpp", "#include \"fbx/base/Base.h\"\n#include \"fbx/anim/Curve.h\"\n");
  WriteFile(root / "tests/mmd/x_test.cpp", "#include \"tests/fixtures/W.h\"\n#include \"mmd/M.h\"\n#include \"unity/U.h\"\n");
  // Never scanned: the build directory is pruned, though a file of core including cli would
  // otherwise be reported.
  WriteFile(root / "build/core/Gen.h", "#include \"cli/Entry.h\"\n");
  const auto found = FindUpwardIncludes(root);
  fs::remove_all(root);
  const std::vector<std::string> expected = {
      "fbx/object/Obj.cpp:2 includes fbx/anim/Curve.h (fbx/object may not include fbx/anim)",
      "platform/Low.h:3 includes core/High.h (platform may not include core)",
      "tests/mmd/x_test.cpp:3 includes unity/U.h (tests/mmd may not include unity)",
  };
  // The expected lines follow the sorted file order: fbx/object, then platform, then tests.
  EXPECT_EQ(found, expected);
}

// The model side's folders keep their own order: each include below is
// planted on its own and either passes or is reported.
TEST(Layers, ModelSideFoldersIncludeOnlyTheLayersBelow) {
  // tests/mmd/bake may include tests/mmd/pose because each model-side test folder gets every other
  // one; fuzz and bench take every folder the table held when they were added, yet no folder's set
  // holds them.
  const PlantedInclude cases[] = {
      {"mmd/io/Reader.cpp", "mmd/bake/Bake.h", false},
      {"mmd/physics/World.cpp", "mmd/io/PMXImporter.h", false},
      {"mmd/model/Record.h", "mmd/pose/BonePose.h", false},
      {"mmd/pose/Pose.cpp", "mmd/physics/PhysicsWorld.h", false},
      {"mmd/export/Names.cpp", "mmd/physics/PhysicsWorld.h", false},
      {"mmd/io/Reader.cpp", "mmd/physics/PhysicsWorld.h", true},
      {"mmd/bake/Bake.cpp", "mmd/motion/VMDMotion.h", true},
      {"mmd/bake/Bake.cpp", "mmd/io/PMXImporter.h", true},
      {"mmd/io/VMDMotion.cpp", "mmd/motion/VMDMotion.h", true},
      {"mmd/motion/VMDMotion.cpp", "mmd/io/VMDFields.h", false},
      {"mmd/motion/MotionTrack.h", "mmd/model/PMXTypes.h", false},
      {"mmd/model/PMXBone.h", "mmd/motion/MotionTrack.h", false},
      {"mmd/pose/BonePose.cpp", "mmd/motion/VMDMotion.h", false},
      {"unity/AnimBytes.h", "mmd/motion/VMDMotion.h", true},
      {"tests/mmd/motion/x_test.cpp", "mmd/io/VMDFields.h", true},
      {"mmd/physics/World.cpp", "mmd/pose/BonePose.h", true},
      {"unity/Side.cpp", "mmd/bake/MotionRecorder.h", true},
      {"tests/mmd/x_test.cpp", "mmd/bake/Bake.h", true},
      {"tests/mmd/physics/x_test.cpp", "mmd/io/PMXImporter.h", true},
      {"tests/mmd/bake/x_test.cpp", "tests/mmd/pose/pose_rig.h", true},
      {"tests/mmd/pose/x_test.cpp", "unity/AnimBytes.h", false},
      {"tests/mmd/io/x_test.cpp", "tests/export/anim_bake_rig.h", false},
      {"core/Text.cpp", "mmd/model/PMXModel.h", false},
      {"fuzz/model_fuzz.cpp", "tests/fixtures/PmxWriter.h", true},
      {"fuzz/model_fuzz.cpp", "cli/Convert.h", true},
      {"bench/x_bench.cpp", "tests/fbx/io/Scenes.h", true},
      {"mmd/io/Reader.cpp", "fuzz/FuzzInput.h", false},
      {"cli/Convert.cpp", "bench/BenchSupport.h", false},
  };
  ExpectPlantedIncludes(cases);
}

// The scene and animation folders are one layer: they include each other
// freely, and the layers above and below see them as one.
TEST(Layers, SceneAndAnimationFoldersAreOneLayer) {
  // tests/fbx/anim maps to tests/fbx/scene, so it shares that layer's allowances and may not reach
  // tests/fbx/io.
  const PlantedInclude cases[] = {
      {"fbx/scene/FbxNode.cpp", "fbx/anim/FbxAnimEvaluator.h", true},
      {"fbx/anim/FbxAnimStack.h", "fbx/scene/FbxDocument.h", true},
      {"tests/fbx/scene/node_test.cpp", "fbx/anim/FbxAnimCurve.h", true},
      {"tests/fbx/anim/x_test.cpp", "tests/fbx/scene/NodeTestManager.h", true},
      {"fbx/io/Fbx7Writer.cpp", "fbx/anim/FbxAnimCurve.h", true},
      {"fbx/object/FbxObject.cpp", "fbx/anim/FbxAnimCurve.h", false},
      {"fbx/object/FbxObject.cpp", "fbx/scene/FbxScene.h", false},
      {"fbx/anim/FbxAnimCurve.cpp", "fbx/io/FbxFieldIO.h", false},
      {"fbx/scene/FbxNode.cpp", "fbx/io/FbxExporter.h", false},
      {"tests/fbx/anim/x_test.cpp", "tests/fbx/io/ManagerTestSupport.h", false},
  };
  ExpectPlantedIncludes(cases);
}
