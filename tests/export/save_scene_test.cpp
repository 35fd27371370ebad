// The save with its fallback phases: a complete new file replaces the old
// one, a failing export leaves the old file as it was and no temporary file
// behind, and the phases report in order.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "export/ExportFbx.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "platform/AtomicFile.h"
#include "platform/OutputSet.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/FbxTestTempDir.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TemporaryCreatedHook.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace save_scene_test {

namespace fs = std::filesystem;
using namespace VELDRUN;
using VELDRUN::Testing::Captured;
using VELDRUN::Testing::ConsoleCapture;

void WriteWhole(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The global manager, a small scene, and a private temporary directory so
// that leftovers of the temporary phases can be seen.
class SaveSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Valid() && temp.Valid());
    const char* old = std::getenv("TMPDIR");
    if (old) savedTmp = old;
    hadTmp = old != nullptr;
    setenv("TMPDIR", temp.Path().c_str(), 1);
    bool made = false;
    Captured([&] { made = CreateFbxManager(); });
    ASSERT_TRUE(made);
    scene = FbxScene::Create(GetFbxManager(), "");
    ASSERT_NE(scene, nullptr);
    scene->SetDocumentInfo(FbxDocumentInfo::Create(GetFbxManager(), "SceneInfo"));
  }
  void TearDown() override {
    DestroyFbxManager();
    if (hadTmp)
      setenv("TMPDIR", savedTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The save as the run makes it, then the run's commit, which puts the
  // file at its name.
  bool Save(const std::string& path, const CpuCeiling& ceiling = CpuCeiling()) {
    ConsoleCapture capture;
    const bool ok = SaveSceneWithFallback(*GetFbxManager(), path, scene, ceiling, outputs) &&
                    outputs.CommitAll().empty();
    console = capture.Take();
    return ok;
  }

  Platform::OutputSet outputs;
  FbxTestTempDir folder;
  FbxTestTempDir temp;
  std::string savedTmp;
  bool hadTmp = false;
  FbxScene* scene = nullptr;
  std::string console;
};

TEST_F(SaveSceneTest, NewFileReplacesTheOldOneInTheFirstPhase) {
  for (const char* name : {"out.fbx", "出力モデル.fbx"}) {
    const std::string target = folder / name;
    WriteWhole(target, "old file");
    ASSERT_TRUE(Save(target)) << console;
    const std::string written = Testing::ReadFileText(target);
    EXPECT_EQ(written.rfind("; FBX 7.4.0 project file", 0), 0u) << written.substr(0, 80);
    EXPECT_EQ(console.find("[Warning]"), std::string::npos) << console;
  }
  EXPECT_EQ(Testing::NamesIn(folder.Path()), (std::vector<std::string>{"out.fbx", "出力モデル.fbx"}));
  EXPECT_TRUE(Testing::NamesIn(temp.Path()).empty());
}

// The run's ceiling passed while the file is written: the writing stops at
// the next object, no fallback phase is tried, the old file stays and no
// temporary is left in either folder; within the ceiling the file is
// written as without one.
TEST_F(SaveSceneTest, TheCeilingStopsTheWritingWithoutFallback) {
  const std::string target = folder / "out.fbx";
  for (int i = 0; i < 40; ++i) scene->GetRootNode()->AddChild(FbxNode::Create(scene, "padding"));
  WriteWhole(target, "old file");
  const CpuCeiling tiny(1);
  EXPECT_FALSE(Save(target, tiny));
  EXPECT_TRUE(tiny.Stopped());
  EXPECT_EQ(console.find("Saving phase"), std::string::npos) << console;
  EXPECT_EQ(Testing::ReadFileText(target), "old file");
  EXPECT_EQ(Testing::NamesIn(folder.Path()), (std::vector<std::string>{"out.fbx"}));
  EXPECT_TRUE(Testing::NamesIn(temp.Path()).empty());

  const CpuCeiling generous;
  ASSERT_TRUE(Save(target, generous)) << console;
  EXPECT_EQ(Testing::ReadFileText(target).rfind("; FBX 7.4.0 project file", 0), 0u);
  EXPECT_EQ(Testing::NamesIn(folder.Path()), (std::vector<std::string>{"out.fbx"}));
}

// A first export that fails for a cause no other name or place mends (a
// full disk as a file-size limit shows it; no descriptor left for the file)
// is said in one line naming the file and the cause, and no phase is tried:
// the old file stays as it was, and nothing is left in either folder. The
// limit is set once the console is captured (its file open by then) and
// lifted before it is read; the folder is opened first, as the run's check
// opens it.
TEST_F(SaveSceneTest, ACauseNoPhaseMendsIsOneLineAndNoPhase) {
  const struct {
    const char* name;
    int resource;
    int cause;
  } rows[] = {
      {"file-size limit", RLIMIT_FSIZE, EFBIG},
      {"descriptor limit", RLIMIT_NOFILE, EMFILE},
  };
  for (int i = 0; i < 40; ++i) scene->GetRootNode()->AddChild(FbxNode::Create(scene, "padding"));
  VELDRUN::Testing::ForEachRow(rows, [&](const auto& row) {
    const std::string target = folder / "out.fbx";
    WriteWhole(target, "old file");
    ASSERT_TRUE(outputs.OpenFolderOf(target));
    struct rlimit saved;
    ASSERT_EQ(getrlimit(row.resource, &saved), 0);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    ConsoleCapture capture;
    struct rlimit tight = saved;
    if (row.resource == RLIMIT_FSIZE) {
      tight.rlim_cur = 1024;  // room for the console, far too little for the file
    } else {
      // Every descriptor from the lowest free one on is refused.
      const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (lowestFree >= 0) ::close(lowestFree);
      tight.rlim_cur = lowestFree >= 0 ? static_cast<rlim_t>(lowestFree) : saved.rlim_cur;
    }
    const bool limited = tight.rlim_cur != saved.rlim_cur && setrlimit(row.resource, &tight) == 0;
    const bool ok = SaveSceneWithFallback(*GetFbxManager(), target, scene, CpuCeiling(), outputs) &&
                    outputs.CommitAll().empty();
    setrlimit(row.resource, &saved);
    console = capture.Take();
    signal(SIGXFSZ, previous);
    ASSERT_TRUE(limited);

    EXPECT_FALSE(ok);
    EXPECT_EQ(console, "[Error] Can't write " + target + ": " + std::strerror(row.cause) + "\n");
    EXPECT_EQ(Testing::ReadFileText(target), "old file");
    EXPECT_EQ(Testing::NamesIn(folder.Path()), std::vector<std::string>{"out.fbx"});
    EXPECT_TRUE(Testing::NamesIn(temp.Path()).empty());
  });
}

// The phases are for a name the writer cannot create: here every file made
// for the scene is swapped for a link by another user of the folders (see
// TemporarySwappedForALinkIsNeverWrittenThrough), so each phase is tried and
// fails, and the three warnings and the error come in order; the link's
// target is never written, the old file stays as it was and no file the
// save wrote is left in either folder.
std::string gVictim;
int gSwaps = 0;
void SwapEveryTemporary(const char* temporary) {
  ++gSwaps;
  ::unlink(temporary);
  if (::symlink(gVictim.c_str(), temporary) != 0) std::abort();
}

TEST_F(SaveSceneTest, ANameNoPhaseGivesReportsEveryPhaseInOrder) {
  gVictim = folder / "victim.txt";
  WriteWhole(gVictim, "not yours");
  const std::string target = folder / "out.fbx";
  WriteWhole(target, "old file");
  gSwaps = 0;
  SetTemporaryCreatedHook(&SwapEveryTemporary);
  const bool ok = Save(target);
  SetTemporaryCreatedHook(nullptr);

  EXPECT_FALSE(ok);
  EXPECT_GE(gSwaps, 2);
  EXPECT_EQ(Testing::ReadFileText(gVictim), "not yours");
  EXPECT_EQ(Testing::ReadFileText(target), "old file");
  // What is left is the other user's links, which are theirs to remove.
  for (const std::string& root : {folder.Path(), temp.Path()}) {
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (root == folder.Path() && (name == "out.fbx" || name == "victim.txt")) continue;
      EXPECT_TRUE(fs::is_symlink(entry.symlink_status()) || fs::is_directory(entry.symlink_status()))
          << entry.path();
    }
  }
  const char* lines[] = {"[Warning] Saving phase 2.( Create to Temporary Directory & Final Name )\n",
                         "[Warning] Saving phase 3.( Create to Final Directory & Temporary Name )\n",
                         "[Warning] Saving phase 4.( Create to Temporary Directory & Temporary Name )\n",
                         "[Error] FileName is invalid.(Contains not supported string.) "};
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = console.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << console;
    at = found + 1;
  }
}

// The output folder goes after the run opened it: the first export fails,
// and as every phase would end in that folder, one line names the folder and
// why (what stands at its name now); no phase is tried and nothing is left
// behind.
TEST_F(SaveSceneTest, AFolderGoneAfterTheCheckIsSaidOnce) {
  const struct {
    const char* name;
    void (*go)(const std::string& sub);
    const char* cause;
  } rows[] = {
      {"removed", [](const std::string& sub) { ASSERT_EQ(rmdir(sub.c_str()), 0); }, "No such file or directory"},
      {"replaced by a file",
       [](const std::string& sub) {
         ASSERT_EQ(rmdir(sub.c_str()), 0);
         WriteWhole(sub, "a file");
       },
       "Not a directory"},
  };
  VELDRUN::Testing::ForEachRow(rows, [&](const auto& row) {
    const std::string sub = folder / row.name;
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    ASSERT_TRUE(outputs.OpenFolderOf(sub + "/out.fbx"));
    row.go(sub);
    EXPECT_FALSE(Save(sub + "/out.fbx"));
    EXPECT_EQ(console, "[Error] Can't write in the output folder " + sub + ": " + row.cause + "\n");
    EXPECT_TRUE(Testing::NamesIn(temp.Path()).empty());
  });
  EXPECT_EQ(Testing::ReadFileText(folder / "replaced by a file"), "a file");
}

// A folder the user cannot write (made read-only after the check): the same
// one line. Run as an unprivileged user when the tests run as root, since
// root writes anywhere.
TEST_F(SaveSceneTest, ReadOnlyFolderKeepsTheOldFile) {
  const std::string locked = folder / "locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string target = locked + "/out.fbx";
  WriteWhole(target, "old file");
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(temp.Path().c_str(), 0777), 0);

  int result = -1;
  if (geteuid() != 0) {
    result = Save(target) ? 1 : 0;
  } else {
    // The child's console comes back through a pipe.
    const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
      if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
      return SaveSceneWithFallback(*GetFbxManager(), target, scene, CpuCeiling(), outputs) ? 1 : 0;
    });
    console = ended.out;
    ASSERT_GE(ended.exitCode, 0) << ended.signal;  // it exited
    result = ended.exitCode;
  }
  chmod(locked.c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(console, "[Error] Can't write in the output folder " + locked + ": Permission denied\n");
  EXPECT_EQ(Testing::ReadFileText(target), "old file");
  EXPECT_EQ(Testing::NamesIn(locked), std::vector<std::string>{"out.fbx"});
  EXPECT_TRUE(Testing::NamesIn(temp.Path()).empty());
}

// Another user of a shared folder swaps the temporary for a symbolic link
// once, between its creation and the write: the link's target is neither
// written nor changed in mode, and a later phase still saves the file.
void SwapFirstTemporary(const char* temporary) {
  if (gSwaps++ > 0) return;
  ::unlink(temporary);
  if (::symlink(gVictim.c_str(), temporary) != 0) std::abort();
}

TEST_F(SaveSceneTest, TemporarySwappedForALinkIsNeverWrittenThrough) {
  gVictim = folder / "victim.txt";
  WriteWhole(gVictim, "not yours");
  ASSERT_EQ(chmod(gVictim.c_str(), 0600), 0);
  const std::string target = folder / "out.fbx";
  gSwaps = 0;
  SetTemporaryCreatedHook(&SwapFirstTemporary);
  const bool ok = Save(target);
  SetTemporaryCreatedHook(nullptr);

  EXPECT_EQ(gSwaps > 1, true);
  EXPECT_TRUE(ok) << console;
  EXPECT_EQ(Testing::ReadFileText(gVictim), "not yours");
  struct stat st;
  ASSERT_EQ(stat(gVictim.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(Testing::ReadFileText(target).rfind("; FBX 7.4.0 project file", 0), 0u);
  EXPECT_NE(console.find("Saving phase 2"), std::string::npos) << console;
}

// The new file keeps the permissions of the one it replaces, but never its
// set-user-id, set-group-id or sticky bit.
TEST_F(SaveSceneTest, ReplacedSetIdFileDoesNotPassItsBitsOn) {
  const std::string target = folder / "out.fbx";
  WriteWhole(target, "old file");
  ASSERT_EQ(chmod(target.c_str(), 06755), 0);
  ASSERT_TRUE(Save(target)) << console;
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(SaveSceneTest, MoveOrCopyFileReplacesTheTargetOnlyWithAnExistingFile) {
  const std::string target = folder / "final.fbx";
  WriteWhole(target, "old");
  // No temporary file: nothing happens.
  EXPECT_FALSE(MoveOrCopyFile("", ""));
  EXPECT_FALSE(MoveOrCopyFile(target, folder / "missing.tmp"));
  EXPECT_EQ(Testing::ReadFileText(target), "old");

  // Within one file system: renamed over the target.
  const std::string same = folder / "VNQsame.tmp";
  WriteWhole(same, "new");
  EXPECT_TRUE(MoveOrCopyFile(target, same));
  EXPECT_EQ(Testing::ReadFileText(target), "new");
  EXPECT_FALSE(fs::exists(same));

  // Across file systems: copied beside the target, then renamed; the
  // temporary file goes either way.
  struct stat a, b;
  if (stat("/dev/shm", &b) != 0 || stat(folder.Path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system";
  char other[] = "/dev/shm/VNQXXXXXX";
  const int fd = mkstemp(other);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "copied", 6), 6);
  close(fd);
  EXPECT_TRUE(MoveOrCopyFile(target, other));
  EXPECT_EQ(Testing::ReadFileText(target), "copied");
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(Testing::NamesIn(folder.Path()), std::vector<std::string>{"final.fbx"});
}

}  // namespace save_scene_test
