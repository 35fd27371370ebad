// Loading PMD files by path: the side file of material names, real models
// when present, and a whole conversion of a PMD model next to its PMX form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/PmdWriter.h"
#include "tests/fixtures/ReferenceCounts.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

// Goes through UTF-16 to produce code page 932 bytes, the encoding in which the side file is
// written.
std::vector<uint8_t> Cp932(const std::string& utf8) {
  std::u16string wide = Platform::Utf8ToUtf16(utf8);
  std::string bytes = Platform::Utf16ToCp932(wide.data(), wide.size());
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Same load as the PMX tests; the output pointer is optional and is filled only when given.
bool LoadPath(PMXModel& model, const std::string& path, std::string* output = nullptr) {
  ConsoleCapture console;
  bool ok = PMXImporter::Load(model, XMLConfig(), Wide(path), false, nullptr);
  std::string out = console.Take();
  if (output) *output = out;
  return ok;
}

// Material names in model order, as UTF-8, for comparison with plain string literals.
std::vector<std::string> MaterialNames(const PMXModel& model) {
  std::vector<std::string> names;
  for (const auto& m : model.materials) names.push_back(Utf8(m->nameJp));
  return names;
}

}  // namespace

TEST(PmdSideFile, LinesNameTheMaterials) {
  struct Row {
    const char* name;
    std::string text;  // UTF-8, written as code page 932
    std::vector<std::string> names;
  };
  // Every expected list has three entries, one per material of the small model: extra lines are
  // dropped, missing lines leave names empty, and only CR directly followed by LF forms a single
  // line end.
  const std::vector<Row> rows = {
      {"CR LF", "顔\r\n目\r\n髪\r\n", {"顔", "目", "髪"}},
      {"CR", "顔\r目\r髪", {"顔", "目", "髪"}},
      {"LF", "顔\n目\n髪\n", {"顔", "目", "髪"}},
      {"more lines than materials", "a\nb\nc\nd\ne\n", {"a", "b", "c"}},
      {"fewer lines", "a\r\n", {"a", "", ""}},
      {"empty line", "a\n\nc", {"a", "", "c"}},
      {"CR CR is two line ends", "a\r\rc", {"a", "", "c"}},
      {"LF CR is two line ends", "a\n\rc", {"a", "", "c"}},
      {"empty file", "", {"", "", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder dir;
    // The side file shares the model's stem, with .txt in place of the extension.
    std::string model = dir.Write("model.pmd", WritePmd(SmallPmdModel()));
    dir.Write("model.txt", Cp932(row.text));
    PMXModel loaded;
    ASSERT_TRUE(LoadPath(loaded, model));
    EXPECT_EQ(MaterialNames(loaded), row.names);
  }
}

TEST(PmdSideFile, PathAndFailures) {
  TestFolder dir;
  // The extension is replaced whatever its case; an invalid byte becomes the
  // replacement character.
  std::string upper = dir.Write("Upper.PMD", WritePmd(SmallPmdModel()));
  dir.Write("Upper.txt", {'a', 0x81, '\n', 'b', '\n'});
  PMXModel model;
  ASSERT_TRUE(LoadPath(model, upper));
  // The bad byte becomes one character after "a", and the line break that follows still ends that
  // line.
  EXPECT_EQ(MaterialNames(model), (std::vector<std::string>{"a・", "b", ""}));

  // No side file, or a folder in its place: names stay empty.
  std::string plain = dir.Write("plain.pmd", WritePmd(SmallPmdModel()));
  ASSERT_TRUE(LoadPath(model, plain));
  EXPECT_EQ(MaterialNames(model), (std::vector<std::string>{"", "", ""}));
  std::string folder = dir.Write("folder.pmd", WritePmd(SmallPmdModel()));
  // A folder named like the side file is treated as no side file at all.
  fs::create_directory(dir.path() + "/folder.txt");
  ASSERT_TRUE(LoadPath(model, folder));
  EXPECT_EQ(MaterialNames(model), (std::vector<std::string>{"", "", ""}));

  // A failed read skips the side file.
  PmdModel broken = SmallPmdModel();
  // This IK bone value makes the PMD read fail.
  broken.iks[0].bone = 0xFFFF;
  std::string failed = dir.Write("failed.pmd", WritePmd(broken));
  dir.Write("failed.txt", {'x', '\n'});
  EXPECT_FALSE(LoadPath(model, failed));
  // fileType is already set to PMD when the read fails, yet no name comes from the side file.
  EXPECT_EQ(model.fileType, kFileTypePMD);
  EXPECT_EQ(MaterialNames(model), (std::vector<std::string>{"", "", ""}));
}

TEST(PmdRealData, CountsMatchTheReference) {
  std::vector<ReferenceEntry> entries;
  // Skipped when no reference list of PMD files is available.
  if (!ReferenceEntries(".pmd", entries)) GTEST_SKIP() << "no real data";
  int checked = 0;
  for (const ReferenceEntry& entry : entries) {
    const fs::path& p = entry.path;
    SCOPED_TRACE(p.string());
    PMXModel model;
    std::string output;
    // On failure only the last 4000 characters of output are shown, so that a long log stays
    // readable.
    ASSERT_TRUE(LoadPath(model, p.string(), &output)) << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
    EXPECT_EQ(model.fileType, kFileTypePMD);
    // Element counts are compared against this file's line in the reference list.
    ExpectModelCountsMatch(model, entry.line);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no PMD file listed";
}

// The sample humanoid as PMD and as PMX, each with the sample motion: after
// the reader's own lines both runs take the same road and write the same
// files.
TEST(PmdConvert, RunsTheSameRoadAsPmx) {
  TestFolder dir;
  const std::string source = std::string(VELDRUN_SOURCE_DIR) + "/samples/";
  std::vector<uint8_t> motion;
  {
    std::ifstream in(source + "walk.vmd", std::ios::binary);
    motion.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(motion.empty());
  fs::create_directory(dir.path() + "/pmd");
  fs::create_directory(dir.path() + "/pmx");
  // The PMD is derived from the same PMX model, and each form gets its own folder and its own copy
  // of the motion, so the outputs can be compared folder by folder.
  const std::string pmd = dir.Write("pmd/mannequin.pmd", WritePmd(PmdFromPmx(MannequinPmxModel())));
  const std::string pmx = dir.Write("pmx/mannequin.pmx", WritePmx(MannequinPmxModel()));
  const std::string pmdMotion = dir.Write("pmd/walk.vmd", motion);
  const std::string pmxMotion = dir.Write("pmx/walk.vmd", motion);
  ProcessOptions options;
  options.workingDirectory = dir.path();
  ProcessResult a = RunVeldrun({pmd, pmdMotion, "-o", dir.path() + "/pmd/out.fbx"}, options);
  ProcessResult b = RunVeldrun({pmx, pmxMotion, "-o", dir.path() + "/pmx/out.fbx"}, options);
  ASSERT_TRUE(a.started && b.started);
  EXPECT_EQ(a.exitCode, 0) << a.out;
  EXPECT_EQ(b.exitCode, 0) << b.out;
  // These importer lines are checked in the PMD run only.
  for (const char* line : {"PMXImporter: ModelName マネキン", "PMXImporter: EnglishName.", "PMXImporter: Joint."}) {
    EXPECT_NE(a.out.find(line), std::string::npos) << line;
  }

  // From the post-load preparation on, and every Mecanim line before it;
  // the motion's own path differs.
  auto road = [](const ProcessResult& r, const std::string& motionPath) {
    std::vector<std::string> lines = r.Lines(), kept;
    bool after = false;
    for (std::string l : lines) {
      after = after || l.rfind("Split Mesh Begin", 0) == 0;
      if (l == "Open VMD " + motionPath) l = "Open VMD";
      if (after || l.rfind("Level", 0) == 0) kept.push_back(l);
    }
    return kept;
  };
  std::vector<std::string> pmdRoad = road(a, pmdMotion), pmxRoad = road(b, pmxMotion);
  EXPECT_NE(std::find(pmdRoad.begin(), pmdRoad.end(), "Open VMD"), pmdRoad.end());
  // More than 40 kept lines guard against two nearly empty roads passing as equal.
  EXPECT_GT(pmdRoad.size(), 40u);
  EXPECT_EQ(pmdRoad, pmxRoad);

  auto written = [](const std::string& folder) {
    std::set<std::string> names;
    // Collects the plain file names in one folder.
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  };
  std::set<std::string> pmdFiles = written(dir.path() + "/pmd");
  EXPECT_EQ(pmdFiles.count("walk.anim.bytes"), 1u);
  EXPECT_EQ(pmdFiles.count("out.xml"), 1u);
  // The input models differ by name, so each is removed before the two sets of written files are
  // compared.
  pmdFiles.erase("mannequin.pmd");
  std::set<std::string> pmxFiles = written(dir.path() + "/pmx");
  pmxFiles.erase("mannequin.pmx");
  EXPECT_EQ(pmdFiles, pmxFiles);
}
