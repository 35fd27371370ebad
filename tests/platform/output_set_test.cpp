// The run's outputs as one set: written whole and held under temporary
// names in folders opened once, put at their names only by the commit, and
// never through a link that took a folder's place after it was opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/OutputSet.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace output_set_test {

using namespace VELDRUN::Platform;
using VELDRUN::Testing::NamesIn;
using VELDRUN::Testing::ReadFileText;
using VELDRUN::Testing::TestFolder;
using VELDRUN::Testing::WriteTestFile;
namespace fs = std::filesystem;


// Writes `bytes` as the set's output at target and holds it.
bool WriteHeld(OutputSet& outputs, const std::string& target, const std::string& bytes) {
  std::unique_ptr<AtomicFile> file = outputs.Create(target);
  return file && file->Write(bytes.data(), bytes.size()) && outputs.Hold(target, std::move(file));
}

// Until the commit every old file stays as it was, whatever is held; a set
// let go of uncommitted leaves nothing behind; the commit puts every held
// output at its name.
TEST(OutputSet, HeldOutputsReplaceTheOldOnesOnlyAtTheCommit) {
  TestFolder dir;
  fs::create_directories(dir.File("motions"));
  const std::vector<std::string> targets{dir.File("out.fbx"), dir.File("out.xml"), dir.File("motions/w.anim.bytes")};
  for (const std::string& target : targets) WriteTestFile(target, "old");
  for (bool commit : {false, true}) {
    OutputSet outputs;
    for (const std::string& target : targets) {
      ASSERT_TRUE(outputs.OpenFolderOf(target));
      ASSERT_TRUE(WriteHeld(outputs, target, "new " + target));
      EXPECT_TRUE(outputs.Holds(target));
    }
    for (const std::string& target : targets) EXPECT_EQ(ReadFileText(target), "old");
    if (commit) {
      EXPECT_TRUE(outputs.CommitAll().empty());
    }
  }
  for (const std::string& target : targets) EXPECT_EQ(ReadFileText(target), "new " + target);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"motions", "out.fbx", "out.xml"}));
  EXPECT_EQ(NamesIn(dir.File("motions")), std::vector<std::string>{"w.anim.bytes"});
}

// The output folder's name taken by a link after the folder was opened
// (the check before a long bake): the outputs are made, written and renamed
// in the folder that was opened, and the link's target gets nothing.
TEST(OutputSet, AFolderSwappedForALinkIsNotFollowed) {
  TestFolder dir;
  fs::create_directories(dir.File("out"));
  fs::create_directories(dir.File("elsewhere"));
  const std::string target = dir.File("out/m.fbx");
  OutputSet outputs;
  ASSERT_TRUE(outputs.OpenFolderOf(target));
  fs::rename(dir.File("out"), dir.File("opened"));
  fs::create_directory_symlink(dir.File("elsewhere"), dir.File("out"));

  ASSERT_TRUE(WriteHeld(outputs, target, "scene"));
  const std::vector<OutputSet::Failure> failures = outputs.CommitAll();
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(NamesIn(dir.File("opened")), std::vector<std::string>{"m.fbx"});
  EXPECT_EQ(ReadFileText(dir.File("opened/m.fbx")), "scene");
  EXPECT_TRUE(NamesIn(dir.File("elsewhere")).empty());
}

// A run of many motions holds an output for each until the commit; a
// terminating signal meanwhile removes every one of them, and the old files
// stay as they were.
TEST(OutputSet, TerminatingSignalRemovesEveryHeldOutput) {
  TestFolder dir;
  constexpr int kOutputs = 300;
  for (int i = 0; i < kOutputs; ++i) WriteTestFile(dir.File("m" + std::to_string(i) + ".anim.bytes"), "old");
  const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
    OutputSet outputs;
    for (int i = 0; i < kOutputs; ++i) {
      const std::string target = dir.File("m" + std::to_string(i) + ".anim.bytes");
      if (!outputs.OpenFolderOf(target) || !WriteHeld(outputs, target, "new")) return 3;
    }
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_EQ(ended.signal, SIGTERM) << ended.exitCode;
  const std::vector<std::string> names = NamesIn(dir.path());
  EXPECT_EQ(names.size(), static_cast<size_t>(kOutputs));
  for (const std::string& name : names) {
    EXPECT_NE(name[0], '.') << name;
    EXPECT_EQ(ReadFileText(dir.File(name)), "old") << name;
  }
}

// A name taken by a folder is found when the output is held; one taken
// after that, by the commit, which still puts every other output in place
// and removes the temporary it could not rename.
TEST(OutputSet, NamesTakenByFoldersFailTheirOutputOnly) {
  TestFolder dir;
  fs::create_directories(dir.File("out.xml/keep"));
  OutputSet outputs;
  int cause = 0;
  ASSERT_TRUE(outputs.OpenFolderOf(dir.File("out.xml")));
  std::unique_ptr<AtomicFile> taken = outputs.Create(dir.File("out.xml"));
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(outputs.Hold(dir.File("out.xml"), std::move(taken), &cause));
  EXPECT_EQ(cause, EISDIR);
  for (const char* name : {"out.fbx", "out.extra.bytes", "out.model.bytes"})
    ASSERT_TRUE(WriteHeld(outputs, dir.File(name), name));
  fs::create_directories(dir.File("out.extra.bytes/keep"));
  const std::vector<OutputSet::Failure> failures = outputs.CommitAll();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].target, dir.File("out.extra.bytes"));
  EXPECT_EQ(failures[0].cause, EISDIR);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out.extra.bytes", "out.fbx", "out.model.bytes", "out.xml"}));
  EXPECT_EQ(ReadFileText(dir.File("out.model.bytes")), "out.model.bytes");
  EXPECT_EQ(NamesIn(dir.File("out.xml")), std::vector<std::string>{"keep"});
}

// A file made elsewhere (the save's phases in the temporary folder) joins
// the set: copied into the output's folder, held, its source gone; a held
// output can take another name of its folder before the commit.
TEST(OutputSet, AdoptedAndRenamedOutputsAreHeldLikeTheOthers) {
  TestFolder dir;
  fs::create_directories(dir.File("tmp"));
  WriteTestFile(dir.File("tmp/made.fbx"), "made elsewhere");
  OutputSet outputs;
  ASSERT_TRUE(outputs.OpenFolderOf(dir.File("out.fbx")));
  ASSERT_TRUE(outputs.Adopt(dir.File("tmp/made.fbx"), dir.File("out.fbx")));
  EXPECT_TRUE(NamesIn(dir.File("tmp")).empty());
  ASSERT_TRUE(WriteHeld(outputs, dir.File("VNQabcdef.tmp"), "renamed"));
  EXPECT_FALSE(outputs.Rename(dir.File("VNQabcdef.tmp"), dir.File("tmp/out.xml")));  // another folder
  EXPECT_FALSE(outputs.Rename(dir.File("VNQabcdef.tmp"), dir.File("tmp")));          // a folder's name
  ASSERT_TRUE(outputs.Rename(dir.File("VNQabcdef.tmp"), dir.File("out.xml")));
  EXPECT_TRUE(outputs.CommitAll().empty());
  EXPECT_EQ(ReadFileText(dir.File("out.fbx")), "made elsewhere");
  EXPECT_EQ(ReadFileText(dir.File("out.xml")), "renamed");
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out.fbx", "out.xml", "tmp"}));
}

// What the set says of a folder that cannot take files: when it is opened,
// and after it went.
TEST(OutputSet, FoldersThatCannotTakeFilesAreNamedWithTheirCause) {
  TestFolder dir;
  WriteTestFile(dir.File("plain.txt"), "x");
  OutputSet outputs;
  int cause = 0;
  EXPECT_FALSE(outputs.OpenFolderOf(dir.File("missing/out.fbx"), &cause));
  EXPECT_EQ(cause, ENOENT);
  EXPECT_FALSE(outputs.OpenFolderOf(dir.File("plain.txt/out.fbx"), &cause));
  EXPECT_EQ(cause, ENOTDIR);
  EXPECT_EQ(outputs.Create(dir.File("missing/out.fbx"), &cause), nullptr);
  EXPECT_EQ(cause, ENOENT);

  fs::create_directories(dir.File("gone"));
  ASSERT_TRUE(outputs.OpenFolderOf(dir.File("gone/out.fbx")));
  EXPECT_GE(outputs.NameMaxOf(dir.File("gone/out.fbx")), 255u);
  fs::remove(dir.File("gone"));
  EXPECT_FALSE(outputs.CanStillCreateFor(dir.File("gone/out.fbx"), &cause));
  EXPECT_EQ(cause, ENOENT);
  WriteTestFile(dir.File("gone"), "a file now");
  EXPECT_FALSE(outputs.OpenFolderOf(dir.File("gone/out.fbx"), &cause));
  EXPECT_EQ(cause, ENOTDIR);
}

// Two paths of one file, however they reach it, and two files that only
// look alike.
TEST(OutputSet, SameFileByInodeOrResolvedPath) {
  TestFolder dir;
  fs::create_directories(dir.File("sub"));
  WriteTestFile(dir.File("m.veldrun.xml"), "settings");
  WriteTestFile(dir.File("other.xml"), "settings");
  fs::create_symlink(dir.File("m.veldrun.xml"), dir.File("link.xml"));
  fs::create_hard_link(dir.File("m.veldrun.xml"), dir.File("hard.xml"));
  const struct {
    const char* name;
    std::string a, b;
    bool same;
  } rows[] = {
      {"one path", dir.File("m.veldrun.xml"), dir.File("m.veldrun.xml"), true},
      {"through ..", dir.File("m.veldrun.xml"), dir.File("sub/../m.veldrun.xml"), true},
      {"symbolic link", dir.File("link.xml"), dir.File("m.veldrun.xml"), true},
      {"hard link", dir.File("hard.xml"), dir.File("m.veldrun.xml"), true},
      {"same bytes", dir.File("other.xml"), dir.File("m.veldrun.xml"), false},
      {"neither exists yet", dir.File("new.xml"), dir.File("sub/../new.xml"), true},
      {"another folder", dir.File("new.xml"), dir.File("sub/new.xml"), false},
  };
  VELDRUN::Testing::ForEachRow(rows, [](const auto& row) {
    EXPECT_EQ(SameFileNative(row.a, row.b), row.same) << row.a << " " << row.b;
  });
}

}  // namespace output_set_test
