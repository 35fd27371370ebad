// Whole conversions through the built command: the real models with the real
// motions become FBX files that assimp opens, with one animation per motion
// as long as its motion, beside the side files; a conversion repeated on the
// same input writes the same FBX bytes apart from its time stamp; and an FBX
// file that cannot be written ends the run with exit code 2.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/io/FbxFieldIO.h"
#include "tests/fixtures/AssimpReport.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace convert_fbx_test {

namespace fs = std::filesystem;
using namespace VELDRUN::Testing;

// A fresh folder, removed at the end.
struct ConvertFolder {
  std::string path;
  ConvertFolder() {
    std::string pattern = (fs::temp_directory_path() / "veldrun-fbx-XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~ConvertFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// The sample model, and the sample motion linked into a fresh folder (each
// run writes the motion's .anim.bytes beside it).
struct SampleInput {
  std::string model = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  std::string motion = std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd";
  ConvertFolder folder;
  std::string link;

  bool Ready() {
    if (!fs::is_regular_file(model) || !fs::is_regular_file(motion) || folder.path.empty()) return false;
    link = folder / "walk.vmd";
    fs::create_symlink(motion, link);
    return true;
  }
};

// The text without the lines that carry the file's creation time.
std::string WithoutTimeStamp(const std::string& text) {
  std::istringstream in(text);
  std::string line, out;
  int depth = 0;  // inside the CreationTimeStamp block
  while (std::getline(in, line)) {
    if (depth == 0 && line.find("CreationTimeStamp:") != std::string::npos) depth = 1;
    const bool skip = depth > 0 || line.find("CreationTime:") != std::string::npos;
    if (depth > 0 && line.find('}') != std::string::npos) depth = 0;
    if (!skip) out += line + "\n";
  }
  return out;
}

#ifdef VELDRUN_ASSIMP_REPORT
TEST(ConvertFbx, RealModelsWithRealMotionsOpenInAssimp) {
  std::vector<ReferenceEntry> models, motions;
  if (!ReferenceEntries(".pmx", models) || !ReferenceEntries(".vmd", motions)) GTEST_SKIP() << "no real files";
  std::vector<ReferenceEntry> pmd;
  ReferenceEntries(".pmd", pmd);
  models.insert(models.end(), pmd.begin(), pmd.end());
  for (const ReferenceEntry& model : models) {
    SCOPED_TRACE(model.path.string());
    ConvertFolder folder;
    ASSERT_FALSE(folder.path.empty());
    // The motions are linked into the folder: each run writes its
    // .anim.bytes beside the motion file.
    std::vector<std::string> args{model.path.string()};
    std::map<std::string, long long> lastFrames;
    for (const ReferenceEntry& motion : motions) {
      const std::string link = folder / motion.path.filename().string();
      fs::create_symlink(motion.path, link);
      args.push_back(link);
      // A motion of camera (or light) keys alone moves no bone or morph:
      // its stack holds the first frame only.
      long long maxFrame = 0, boneKeys = 0, morphKeys = 0;
      ASSERT_TRUE(JsonNumberField(motion.line, "maxFrame", maxFrame));
      JsonNumberField(motion.line, "boneKeys", boneKeys);
      JsonNumberField(motion.line, "morphKeys", morphKeys);
      lastFrames[motion.path.stem().string()] = boneKeys + morphKeys > 0 ? maxFrame : 0;
    }
    const std::string fbx = folder / "gene.fbx";
    args.insert(args.end(), {"-o", fbx});
    ProcessOptions options;
    options.cpuSeconds = 900;
    const ProcessResult run = RunVeldrun(args, options);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* side : {"gene.xml", "gene.model.bytes", "gene.extra.bytes"})
      EXPECT_TRUE(fs::is_regular_file(folder / side)) << side;
    for (const auto& [stem, last] : lastFrames) EXPECT_TRUE(fs::is_regular_file(folder / (stem + ".anim.bytes")));

    // assimp reads the file in a child of its own, without the sanitizers.
    const AssimpScene scene = ReadWithAssimp(fbx);
    ASSERT_TRUE(scene.read) << scene.error;
    EXPECT_GT(scene.meshes.size(), 0u);
    // One animation per motion, as long as the motion, plus the "Null" stack
    // of the default configuration.
    std::map<std::string, double> frames;
    for (const AssimpAnimation& a : scene.animations) {
      std::string name = a.name;
      if (name.rfind("AnimStack::", 0) == 0) name = name.substr(11);
      const double perSecond = a.ticksPerSecond > 0 ? a.ticksPerSecond : 30.0;
      frames[name] = a.duration * 30.0 / perSecond;
      if (name != "Null" && a.duration > 0) { EXPECT_GT(a.channels, 20u) << name; }
    }
    EXPECT_EQ(scene.animations.size(), lastFrames.size() + 1);
    EXPECT_EQ(frames.count("Null"), 1u);
    for (const auto& [stem, last] : lastFrames) {
      ASSERT_EQ(frames.count(stem + ".vmd"), 1u) << stem;
      EXPECT_NEAR(frames[stem + ".vmd"], static_cast<double>(last), 0.01) << stem;
    }
  }
}
#endif

TEST(ConvertFbx, RepeatedConversionWritesTheSameBytes) {
  SampleInput sample;
  if (!sample.Ready()) GTEST_SKIP() << "no sample";
  const ConvertFolder& folder = sample.folder;
  const std::string& model = sample.model;
  const std::string& link = sample.link;
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    // The same name both times: the file records its own path.
    const std::string fbx = folder / "run.fbx";
    const ProcessResult run = RunVeldrun({model, link, "-o", fbx});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    texts[i] = ReadFileText(fbx);
  }
  ASSERT_GT(texts[0].size(), 1000u);
  EXPECT_NE(texts[0].find("CreationTime"), std::string::npos);
  const std::string a = WithoutTimeStamp(texts[0]), b = WithoutTimeStamp(texts[1]);
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b);
}

// The output name is taken by a folder: the run is refused before the bake
// with one line, code 2, the folder as it was and nothing written, neither
// beside it nor in the temporary folder.
TEST(ConvertFbx, UnwritableFbxEndsTheRunWithCodeTwo) {
  SampleInput sample;
  if (!sample.Ready()) GTEST_SKIP() << "no sample";
  const ConvertFolder& folder = sample.folder;
  const std::string& model = sample.model;
  const std::string& link = sample.link;
  fs::create_directory(folder / "out.fbx");
  fs::create_directory(folder / "tmp");
  ProcessOptions options;
  options.environment = {"TMPDIR=" + (folder / "tmp")};
  const ProcessResult run = RunVeldrun({model, link, "-o", folder / "out.fbx"}, options);
  EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
  const std::vector<std::string> lines = run.Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "[Error] The output " + (folder / "out.fbx") + " is a folder, not a file."),
            lines.end())
      << run.out;
  EXPECT_EQ(run.out.find("Export FBX."), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_empty(folder / "out.fbx"));
  EXPECT_TRUE(fs::is_empty(folder / "tmp"));
  EXPECT_EQ(NamesIn(folder.path), (std::vector<std::string>{"out.fbx", "tmp", "walk.vmd"}));
}

// An old multi-file project's side folder (out.fbd beside out.fbx) is what
// a read by name takes in place of the file: once the run has put the new
// out.fbx in place, the folder goes with everything in it, nothing outside
// it followed through a link, and the reader reads the new file. A link in
// its place goes as a link; a plain file of that name is no project and
// stays.
TEST(ConvertFbx, TheOldProjectFolderGoesOnceTheNewFbxIsInPlace) {
  enum class Side { kFolder, kLink, kFile };
  for (const Side side : {Side::kFolder, Side::kLink, Side::kFile}) {
    SCOPED_TRACE(static_cast<int>(side));
    SampleInput sample;
    if (!sample.Ready()) GTEST_SKIP() << "no sample";
    const ConvertFolder& folder = sample.folder;
    fs::create_directories(folder / "elsewhere");
    std::ofstream(folder / "elsewhere/kept.png") << "kept";
    std::ofstream(folder / "out.fbx") << "old";
    const std::string project = side == Side::kLink ? folder / "elsewhere" : folder / "out.fbd";
    if (side == Side::kFile) {
      std::ofstream(folder / "out.fbd") << "not a project";
    } else {
      fs::create_directories(project + "/media/deep");
      std::ofstream(project + "/media/deep/x.png") << "png";
      if (side == Side::kFolder) fs::create_directory_symlink(folder / "elsewhere", project + "/outside");
      FbxStatus status;
      FbxFieldIO io(&status);
      ASSERT_TRUE(io.ProjectCreate((project + "/old.fbx").c_str(), nullptr, 7400, false, false));
      io.SetFbx7Mode(true);
      io.WriteHeader();
      io.WriteHeaderExtensionBlock(nullptr);
      io.BeginSection();
      io.FieldWriteNamedS("Content", "old");
      ASSERT_TRUE(io.CloseFile()) << status.GetMessage().Buffer();
      fs::rename(project + "/old.fbx", project + "/Project.txt");
      if (side == Side::kLink) fs::create_directory_symlink(project, folder / "out.fbd");
    }
    const ProcessResult run = RunVeldrun({sample.model, sample.link, "-o", folder / "out.fbx"});
    ASSERT_EQ(run.exitCode, 0) << Tail(run.out);
    EXPECT_EQ(fs::exists(fs::symlink_status(folder / "out.fbd")), side == Side::kFile);
    EXPECT_EQ(ReadFileText(folder / "elsewhere/kept.png"), "kept");
    if (side == Side::kLink) {
      EXPECT_TRUE(fs::is_regular_file(project + "/Project.txt"));
    }
    if (side == Side::kFile) {
      EXPECT_EQ(ReadFileText(folder / "out.fbd"), "not a project");
    }
    FbxStatus status;
    FbxFieldIO io(&status);
    io.SetFbx7Mode(true);
    ASSERT_TRUE(io.ProjectOpen((folder / "out.fbx").c_str())) << status.GetMessage().Buffer();
    EXPECT_EQ(io.FieldReadNamedS("Content", "none"), FbxString("none"));
    EXPECT_TRUE(io.FieldReadBegin("Takes"));
  }
}

// The names in a folder, a temporary's random letters as XXXXXX (a folder
// moved aside shows as ".x.fbd.XXXXXX").
std::vector<std::string> NamesShown(const std::string& folder) {
  std::vector<std::string> names = NamesIn(folder);
  for (std::string& name : names) name = MaskTemporaryLetters(name);
  return names;
}

// The old project's folder x.fbd beside x.fbx goes only where that loses
// none of the run's files and is said when it does not go whole: one that
// holds the model, a motion (read through a link), the folder the run works
// in, or a motion's side file is kept, with one line naming it and why,
// before the bake, every file in it intact; "-o x.fbd" naming it is
// refused, nothing written; one deeper than the removal goes (600 folders)
// is moved aside, out of the readers' way, and named where it is left.
TEST(ConvertFbx, TheOldProjectFolderGoesOnlyWhereNothingOfTheRunIsLost) {
  const struct {
    const char* name;
    std::vector<std::string> files;  // laid in the folder (a "->" target makes a link)
    const char* workIn;              // the folder the run works in, below the fresh one
    std::vector<std::string> args;   // after the program
    int exitCode;
    std::string line;                // in the run's console, ".x.fbd.XXXXXX" standing for the name moved aside
    std::vector<std::string> names;  // then in the fresh folder
    std::vector<std::string> project;  // then in x.fbd
  } rows[] = {
      {"the model and its motion inside it",
       {"x.fbd/m.pmx", "x.fbd/w.vmd"},
       "",
       {"x.fbd/m.pmx", "x.fbd/w.vmd", "-o", "x.fbx"},
       0,
       "[Warning] The old project folder x.fbd is kept: the run reads x.fbd/m.pmx in it.",
       {"x.extra.bytes", "x.fbd", "x.fbx", "x.model.bytes", "x.xml"},
       {"Project.txt", "m.pmx", "w.anim.bytes", "w.vmd"}},
      {"a motion read through a link into it",
       {"m.pmx", "x.fbd/w.vmd", "v.vmd->x.fbd/w.vmd"},
       "",
       {"m.pmx", "v.vmd", "-o", "x.fbx"},
       0,
       "[Warning] The old project folder x.fbd is kept: the run reads v.vmd in it.",
       {"m.pmx", "v.anim.bytes", "v.vmd", "x.extra.bytes", "x.fbd", "x.fbx", "x.model.bytes", "x.xml"},
       {"Project.txt", "w.vmd"}},
      {"the run working in it",
       {"x.fbd/m.pmx"},
       "x.fbd",
       {"m.pmx", "-o", "../x.fbx"},
       0,
       "[Warning] The old project folder ../x.fbd is kept: the run reads m.pmx in it.",
       {"x.extra.bytes", "x.fbd", "x.fbx", "x.model.bytes", "x.xml"},
       {"Project.txt", "m.pmx"}},
      {"a motion's side file written in it",
       {"m.pmx", "motions/w.vmd", "x.fbd/w.vmd->../motions/w.vmd"},
       "x.fbd",
       {"../m.pmx", "w.vmd", "-o", "../x.fbx"},
       0,
       "[Warning] The old project folder ../x.fbd is kept: the run writes w.anim.bytes in it.",
       {"m.pmx", "motions", "x.extra.bytes", "x.fbd", "x.fbx", "x.model.bytes", "x.xml"},
       {"Project.txt", "w.anim.bytes", "w.vmd"}},
      {"-o naming it",
       {"m.pmx"},
       "",
       {"m.pmx", "-o", "x.fbd"},
       2,
       "[Error] The output path x.fbd names a folder, not a file.",
       {"m.pmx", "x.fbd"},
       {"Project.txt"}},
      {"600 folders deep",
       {"m.pmx"},
       "",
       {"m.pmx", "-o", "x.fbx"},
       0,
       [] {
         std::string chain = "d";
         for (int i = 0; i < 512; ++i) chain += "/d";
         return "[Warning] The old project folder x.fbd was not removed whole (" + chain +
                " is more than 512 folders deep): what is left of it is in .x.fbd.XXXXXX.";
       }(),
       {".x.fbd.XXXXXX", "m.pmx", "x.extra.bytes", "x.fbx", "x.model.bytes", "x.xml"},
       {}},
  };
  const std::string model = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  const std::string motion = std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd";
  if (!fs::is_regular_file(model) || !fs::is_regular_file(motion)) GTEST_SKIP() << "no sample";
  ForEachRow(rows, [&](const auto& row) {
    ConvertFolder folder;
    ASSERT_FALSE(folder.path.empty());
    fs::create_directories(folder / "x.fbd");
    std::ofstream(folder / "x.fbd/Project.txt") << "old project";
    if (row.project.empty()) {
      std::string deep = folder / "x.fbd";
      for (int i = 0; i < 600; ++i) {
        deep += "/d";
        ASSERT_TRUE(fs::create_directory(deep));
      }
    }
    for (const std::string& file : row.files) {
      const size_t arrow = file.find("->");
      const std::string name = file.substr(0, arrow);
      fs::create_directories(fs::path(folder / name).parent_path());
      if (arrow != std::string::npos)
        fs::create_symlink(file.substr(arrow + 2), folder / name);
      else
        fs::copy_file(name.size() > 4 && name.substr(name.size() - 4) == ".pmx" ? model : motion, folder / name);
    }
    ProcessOptions options;
    options.workingDirectory = folder / row.workIn;
    const ProcessResult run = RunVeldrun(row.args, options);
    EXPECT_EQ(run.exitCode, row.exitCode) << Tail(run.out);
    int found = 0;
    std::vector<std::string> lines = run.Lines();
    for (std::string& line : lines) {
      line = MaskTemporaryLetters(line);
      found += line == row.line;
    }
    EXPECT_EQ(found, 1) << Tail(run.out);
    // A folder kept is said before the bake; one left, before the run's
    // last line.
    const auto line = std::find(lines.begin(), lines.end(), row.line);
    const bool kept = row.line.find(" is kept: ") != std::string::npos;
    EXPECT_TRUE(line < std::find(lines.begin(), lines.end(), kept ? "Export FBX." : "End of export."))
        << Tail(run.out);
    EXPECT_EQ(NamesShown(folder.path), row.names);
    if (!row.project.empty()) {
      ASSERT_TRUE(fs::is_directory(folder / "x.fbd"));
      EXPECT_EQ(NamesIn(folder / "x.fbd"), row.project);
    }
    for (const std::string& file : row.files) {
      const std::string name = file.substr(0, file.find("->"));
      EXPECT_TRUE(fs::exists(folder / name)) << name;
    }
  });
}

}  // namespace convert_fbx_test
