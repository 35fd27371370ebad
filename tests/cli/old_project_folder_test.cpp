// The old project folder beside the output (x.fbd beside x.fbx) loses no
// file of the run when the new FBX is in place: one that holds, by its
// path, a file the model names or the converter itself is kept where it is,
// before the bake, with one line naming the first; one that holds a file of
// the run by another name (a hard link, a folder of it bound elsewhere) is
// moved aside and emptied of everything else, and its line names the file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "platform/CpuClock.h"
#include "tests/cli/in_process_run.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/CpuSpin.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/PrivateMounts.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace old_project_folder_test {

namespace fs = std::filesystem;
using namespace VELDRUN::Testing;

// The CPU the converter may spend on a row's one-triangle model, far above
// its need.
constexpr rlim_t kCpuSeconds = 60;

// The model of every row: one triangle whose material has a texture, a
// sphere map and a toon of its own, named inside x.fbd beside the model as
// a model made on Windows names them.
std::vector<uint8_t> TexturedModel() {
  PmxModel pmx = OneTriangleModel("m");
  AppendBones(pmx, 2);
  pmx.textures = {"x.fbd\\tex.png", "x.fbd\\s.sph", "x.fbd\\toon.bmp"};
  PmxMaterial& material = pmx.materials[0];
  material.texture = 0;
  material.sphere = 1;
  material.sphereMode = 1;
  material.sharedToon = 0;
  material.toon = 2;
  return WritePmx(pmx);
}

struct KeepCase {
  const char* name;
  // Laid in a fresh folder beside x.fbd/Project.txt: "path" the model
  // (.pmx) or an image's first bytes, "path=program" a copy of the
  // converter, "path=>other" a hard link of the file laid at other.
  std::vector<std::string> lay;
  // "folder:at": the folder seen at `at` too (a bind mount), in the run's
  // own mount namespace; empty: none.
  std::string bind;
  std::string program;            // the converter the row runs, in the folder; empty: the built one
  std::vector<std::string> args;  // after the program, run in the folder
  // The one line of the old project folder, "<dir>" standing for the
  // folder and XXXXXX for the random letters of a name moved aside.
  std::string line;
  // Every file and folder then left of x.fbd, where it stands, so masked.
  std::vector<std::string> left;
};

void PrintTo(const KeepCase& row, std::ostream* os) { *os << row.name; }

// The entries below the folder, recursively, whose path starts with
// "x.fbd" or ".x.fbd.", sorted, a moved name's letters as XXXXXX.
std::vector<std::string> ProjectEntries(const std::string& folder) {
  std::vector<std::string> entries;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string entry = MaskTemporaryLetters(fs::relative(it->path(), folder).string());
    if (entry.rfind("x.fbd", 0) == 0 || entry.rfind(".x.fbd.", 0) == 0) entries.push_back(entry);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class OldProjectFolderKeeps : public ::testing::TestWithParam<KeepCase> {};

TEST_P(OldProjectFolderKeeps, EveryFileOfTheRun) {
  const KeepCase& row = GetParam();
  TestFolder dir;
  dir.Write("x.fbd/Project.txt", {'o', 'l', 'd'});
  for (const std::string& file : row.lay) {
    const size_t link = file.find("=>");
    const size_t copy = file.find("=program");
    const std::string name = file.substr(0, std::min(link, copy));
    if (link != std::string::npos) {
      fs::create_hard_link(dir.File(file.substr(link + 2)), dir.File(name));
    } else if (copy != std::string::npos) {
      fs::create_directories(fs::path(dir.File(name)).parent_path());
      fs::copy_file(VeldrunExecutable(), dir.File(name));
    } else if (name.back() == '/') {
      fs::create_directories(dir.File(name));
    } else {
      // A sphere map is read for its format: a BMP's first bytes.
      std::vector<uint8_t> bytes{'B', 'M'};
      bytes.resize(18);
      dir.Write(name, name.size() > 4 && name.substr(name.size() - 4) == ".pmx" ? TexturedModel() : bytes);
    }
  }
  const std::string program = row.program.empty() ? VeldrunExecutable() : dir.File(row.program);
  const ProcessResult run = RunInChild([&] {
    const size_t colon = row.bind.find(':');
    const std::string from = dir.File(row.bind.substr(0, colon)), at = dir.File(row.bind.substr(colon + 1));
    if (!row.bind.empty() && (!EnterPrivateMounts() || !BindFolder(from, at))) return kNoPrivateMounts;
    const rlimit cpu{kCpuSeconds, kCpuSeconds};
    if (::chdir(dir.path().c_str()) != 0 || ::setrlimit(RLIMIT_CPU, &cpu) != 0) return 126;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : row.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return 127;
  });
  if (run.exitCode == kNoPrivateMounts) GTEST_SKIP() << "no mount namespace of its own here";
  ASSERT_EQ(run.exitCode, 0) << Tail(run.out);
  std::string line = row.line;
  const std::string real = fs::canonical(dir.path()).string();
  for (size_t at = line.find("<dir>"); at != std::string::npos; at = line.find("<dir>")) line.replace(at, 5, real);
  int found = 0;
  for (const std::string& said : run.Lines()) found += MaskTemporaryLetters(said) == line;
  EXPECT_EQ(found, 1) << Tail(run.out);
  EXPECT_EQ(CountOf(run.out, "old project folder"), 1u) << Tail(run.out);
  EXPECT_EQ(ProjectEntries(dir.path()), row.left);
  EXPECT_TRUE(fs::is_regular_file(dir.File("x.fbx")));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, OldProjectFolderKeeps,
    ::testing::Values(
        KeepCase{"TexturesSphereMapAndToonInIt",
                 {"m.pmx", "x.fbd/tex.png", "x.fbd/s.sph", "x.fbd/toon.bmp"},
                 "",
                 "",
                 {"m.pmx", "-o", "x.fbx"},
                 "[Warning] The old project folder x.fbd is kept: the model names x.fbd/tex.png in it.",
                 {"x.fbd", "x.fbd/Project.txt", "x.fbd/s.sph", "x.fbd/tex.png", "x.fbd/toon.bmp"}},
        KeepCase{"TheConverterRunFromInsideIt",
                 {"m.pmx", "x.fbd/bin/veldrun=program"},
                 "",
                 "x.fbd/bin/veldrun",
                 {"m.pmx", "-o", "x.fbx"},
                 "[Warning] The old project folder x.fbd is kept: the run executes <dir>/x.fbd/bin/veldrun in it.",
                 {"x.fbd", "x.fbd/Project.txt", "x.fbd/bin", "x.fbd/bin/veldrun"}},
        KeepCase{"AHardLinkOfTheConverterInIt",
                 {"m.pmx", "bin/veldrun=program", "x.fbd/veldrun=>bin/veldrun"},
                 "",
                 "bin/veldrun",
                 {"m.pmx", "-o", "x.fbx"},
                 "[Warning] The old project folder x.fbd was not removed whole (the run uses veldrun): what is left "
                 "of it is in .x.fbd.XXXXXX.",
                 {".x.fbd.XXXXXX", ".x.fbd.XXXXXX/veldrun"}},
        KeepCase{"TheModelThroughABindMountOfAFolderInIt",
                 {"x.fbd/sub/m.pmx", "b/"},
                 "x.fbd/sub:b",
                 "",
                 {"b/m.pmx", "-o", "x.fbx"},
                 "[Warning] The old project folder x.fbd was not removed whole (the run uses sub/m.pmx): what is "
                 "left of it is in .x.fbd.XXXXXX.",
                 {".x.fbd.XXXXXX", ".x.fbd.XXXXXX/sub", ".x.fbd.XXXXXX/sub/m.pmx"}}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// The files a model names are looked for within the run's ceiling: a
// model of many textures, the ceiling passed before the run (nothing before
// that phase reads it for this input), stops there with its line, exit
// code 1, nothing written.
TEST(OldProjectFolderKeeps, TheFilesAModelNamesAreLookedForWithinTheCeiling) {
  TestFolder dir;
  PmxModel pmx = OneTriangleModel("m");
  AppendBones(pmx, 1);
  for (int i = 0; i < 1000; ++i) pmx.textures.push_back("t" + std::to_string(i) + ".png");
  const std::string model = dir.Write("m.pmx", WritePmx(pmx));
  const VELDRUN::CpuCeiling ceiling(1000000);  // 1 ms
  while (!ceiling.Passed()) SpendCpu(1000000, &VELDRUN::Platform::ProcessCpuNanoseconds);
  std::string out;
  EXPECT_EQ(ConvertInProcess(dir, {model}, ceiling, out), 1) << Tail(out);
  EXPECT_TRUE(HasLineMatching(out,
                              "[Error] Model */m.pmx: as the files it names are looked for the run has taken "
                              "<n>.<d><d><d> s of CPU, past its ceiling of 0.001 s."))
      << Tail(out);
  EXPECT_EQ(CountOf(out, "the run has taken"), 1u) << Tail(out);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"m.pmx"});
}

}  // namespace old_project_folder_test
