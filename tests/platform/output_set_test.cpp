// The run's outputs as one set: written whole and held under temporary
// names in folders opened once, put at their names only by the commit, and
// never through a link that took a folder's place after it was opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "platform/OutputSet.h"
#include "platform/Temporaries.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/OldOutputs.h"
#include "tests/fixtures/OutputHooks.h"
#include "tests/fixtures/PendingSignal.h"
#include "tests/fixtures/PrivateMounts.h"
#include "tests/fixtures/ReadOnlyAtFirstRename.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace output_set_test {

using namespace VELDRUN::Platform;
using VELDRUN::Testing::EndedBy;
using VELDRUN::Testing::HoldsATemporary;
using VELDRUN::Testing::kTerminatingSignals;
using VELDRUN::Testing::MaskTemporaryLetters;
using VELDRUN::Testing::NamesIn;
using VELDRUN::Testing::PrepareFor;
using VELDRUN::Testing::ReadFileText;
using VELDRUN::Testing::SignalAtFirstRename;
using VELDRUN::Testing::SignalDelivery;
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
  EXPECT_FALSE(HoldsATemporary(dir.path()));
  for (const std::string& name : names) EXPECT_EQ(ReadFileText(dir.File(name)), "old") << name;
}

// A name taken by a folder is found when the output is held.
TEST(OutputSet, ANameTakenByAFolderIsFoundWhenTheOutputIsHeld) {
  TestFolder dir;
  fs::create_directories(dir.File("out.xml/keep"));
  OutputSet outputs;
  int cause = 0;
  ASSERT_TRUE(outputs.OpenFolderOf(dir.File("out.xml")));
  EXPECT_TRUE(outputs.IsFolderAt(dir.File("out.xml")));
  std::unique_ptr<AtomicFile> taken = outputs.Create(dir.File("out.xml"));
  ASSERT_NE(taken, nullptr);
  EXPECT_FALSE(outputs.Hold(dir.File("out.xml"), std::move(taken), &cause));
  EXPECT_EQ(cause, EISDIR);
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"out.xml"});
  EXPECT_EQ(NamesIn(dir.File("out.xml")), std::vector<std::string>{"keep"});
}

// What goes wrong at the commit (a folder that takes an output's name, an
// output folder removed before it or while it renames) puts no output in
// place: what the renames before it replaced is put back, whether the file
// system exchanges two names in one step or not, every old file is as it
// was, an output that had none is not left, and no temporary stays.
std::string gRemoveAtFirstRename;
void RemoveAtFirstRename(const char*) {
  if (gRemoveAtFirstRename.empty()) return;
  std::error_code ignored;
  fs::remove_all(gRemoveAtFirstRename, ignored);
  gRemoveAtFirstRename.clear();
}

TEST(OutputSet, ACommitThatCannotPlaceEveryOutputKeepsEveryOldFile) {
  enum class When { kBefore, kDuring };
  const struct {
    const char* name;
    When when;
    const char* taken;    // made a folder (kBefore), or removed (its folder)
    bool exchange;        // the file system exchanges two names in one step
    const char* failed;   // the output named by the failure
    int cause;
  } rows[] = {
      {"a folder at a name", When::kBefore, "out.extra.bytes/keep", true, "out.extra.bytes", EISDIR},
      {"a folder at a name, no exchange", When::kBefore, "out.extra.bytes/keep", false, "out.extra.bytes", EISDIR},
      {"a folder removed before", When::kBefore, "", true, "motions/w.anim.bytes", ENOENT},
      {"a folder removed during", When::kDuring, "motions", true, "motions/w.anim.bytes", ENOENT},
      {"a folder removed during, no exchange", When::kDuring, "motions", false, "motions/w.anim.bytes", ENOENT},
  };
  VELDRUN::Testing::ForEachRow(rows, [](const auto& row) {
    TestFolder dir;
    fs::create_directories(dir.File("motions"));
    // In the order they are held: two with an old file, one without, one in
    // another folder.
    const std::vector<std::string> names{"out.fbx", "out.model.bytes", "out.extra.bytes", "motions/w.anim.bytes"};
    for (const std::string& name : names)
      if (name != "out.model.bytes") WriteTestFile(dir.File(name), "old " + name);
    OutputSet outputs;
    for (const std::string& name : names) {
      ASSERT_TRUE(outputs.OpenFolderOf(dir.File(name)));
      ASSERT_TRUE(WriteHeld(outputs, dir.File(name), "new " + name));
    }
    const bool takesAName = std::string(row.taken).find('/') != std::string::npos;
    if (row.when == When::kBefore && takesAName) {
      fs::remove(dir.File("out.extra.bytes"));
      fs::create_directories(dir.File(row.taken));
    } else if (row.when == When::kBefore) {
      fs::remove_all(dir.File("motions"));
    } else {
      gRemoveAtFirstRename = dir.File(row.taken);
      SetOutputRenamedHook(&RemoveAtFirstRename);
    }
    gRefuseRenameExchange.store(!row.exchange);
    const std::vector<OutputSet::Failure> failures = outputs.CommitAll();
    gRefuseRenameExchange.store(false);
    SetOutputRenamedHook(nullptr);
    gRemoveAtFirstRename.clear();

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].target, dir.File(row.failed));
    EXPECT_EQ(failures[0].cause, row.cause) << strerror(failures[0].cause);
    EXPECT_EQ(ReadFileText(dir.File("out.fbx")), "old out.fbx");
    EXPECT_FALSE(fs::exists(dir.File("out.model.bytes")));
    if (takesAName) {
      EXPECT_EQ(NamesIn(dir.File("out.extra.bytes")), std::vector<std::string>{"keep"});
      EXPECT_EQ(ReadFileText(dir.File("motions/w.anim.bytes")), "old motions/w.anim.bytes");
    } else {
      EXPECT_EQ(ReadFileText(dir.File("out.extra.bytes")), "old out.extra.bytes");
      EXPECT_FALSE(fs::exists(dir.File("motions")));
    }
    const std::vector<std::string> left = NamesIn(dir.path());
    const std::vector<std::string> expected =
        takesAName ? std::vector<std::string>{"motions", "out.extra.bytes", "out.fbx"}
                   : std::vector<std::string>{"out.extra.bytes", "out.fbx"};
    EXPECT_EQ(left, expected);
  });
}

// A terminating signal, or the CPU limit's SIGXCPU, that comes while the
// outputs are being renamed (here at the first of 600) waits for the last
// rename: every output is new, no temporary is left, and the signal then
// ends the process as it would have.
TEST(OutputSet, ASignalDuringTheCommitWaitsForItsEnd) {
  constexpr int kOutputs = 600;
  VELDRUN::Testing::ForEachRow(kTerminatingSignals, [&](const SignalDelivery& row) {
    TestFolder dir;
    auto target = [&](int i) { return dir.File("m" + std::to_string(i) + ".anim.bytes"); };
    for (int i = 0; i < kOutputs; ++i) WriteTestFile(target(i), "old");
    const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
      if (!PrepareFor(row)) return 5;
      OutputSet outputs;
      for (int i = 0; i < kOutputs; ++i)
        if (!outputs.OpenFolderOf(target(i)) || !WriteHeld(outputs, target(i), "new")) return 3;
      SignalAtFirstRename(row);
      outputs.CommitAll();
      return 4;  // not reached: the signal ends the process after the commit
    });
    EXPECT_TRUE(EndedBy(ended, row));
    const std::vector<std::string> names = NamesIn(dir.path());
    EXPECT_EQ(names.size(), static_cast<size_t>(kOutputs));
    EXPECT_FALSE(HoldsATemporary(dir.path()));
    int old = 0;
    for (const std::string& name : names) old += ReadFileText(dir.File(name)) == "old";
    EXPECT_EQ(old, 0);
  });
}

// An output whose path is as long as the system takes (4,095 bytes) has a
// temporary whose path is longer: it is listed by its name in its open
// folder, and a signal while it is held removes it.
TEST(OutputSet, TheTemporaryOfTheLongestOutputPathGoesOnASignal) {
  TestFolder dir;
  std::string folder = dir.path();
  while (folder.size() + 1 + 250 + 1 + 100 < 4095) {
    folder += "/" + std::string(250, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder.size();
  }
  const std::string target = folder + "/" + std::string(4095 - folder.size() - 1 - 4, 'n') + ".fbx";
  ASSERT_EQ(target.size(), 4095u);
  const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
    OutputSet outputs;
    if (!outputs.OpenFolderOf(target) || !WriteHeld(outputs, target, "scene")) return 3;
    ::raise(SIGTERM);
    return 4;
  });
  EXPECT_EQ(ended.signal, SIGTERM) << ended.exitCode;
  EXPECT_TRUE(NamesIn(folder).empty());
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
  // The same, among the outputs of a run, each resolved once.
  const std::vector<std::string> targets{dir.File("new.xml"),  dir.File("m.veldrun.xml"), dir.File("sub/new.xml"),
                                         dir.File("link.xml"), dir.File("sub/../new.xml"), dir.File("other.xml"),
                                         dir.File("hard.xml")};
  EXPECT_EQ(OutputSet::SameFiles(targets), (std::vector<std::vector<size_t>>{{0, 4}, {1, 3, 6}}));
}

// What a child process reports of a removal of dir/x.fbd: its outcome, why
// (stopped, or the cause and the first entry left; the first entry kept),
// the names then in dir and in the folder moved aside, a random name as
// ".x.fbd.XXXXXX".
std::string RemovalReport(const OutputSet::FolderRemoval& removal, const TestFolder& dir) {
  using Outcome = OutputSet::FolderRemoval::Outcome;
  const char* outcomes[] = {"nothing", "removed", "not moved", "partly"};
  const struct {
    int number;
    const char* name;
  } causes[] = {{0, "-"},         {EXDEV, "EXDEV"},   {ELOOP, "ELOOP"}, {EMFILE, "EMFILE"},
                {EACCES, "EACCES"}, {EBUSY, "EBUSY"}, {EPERM, "EPERM"}};
  std::string cause = std::to_string(removal.tree.cause);
  for (const auto& known : causes)
    if (known.number == removal.tree.cause) cause = known.name;
  std::string report = std::string(outcomes[static_cast<int>(removal.outcome)]) + " " + cause +
                       (removal.tree.stopped ? " stopped" : "") + " " + removal.tree.left +
                       (removal.tree.kept.empty() ? "" : " kept " + removal.tree.kept) + " |";
  std::string aside;
  for (const std::string& name : NamesIn(dir.path())) {
    const bool moved = name.rfind(".x.fbd.", 0) == 0;
    report += " " + MaskTemporaryLetters(name);
    if (moved) aside = dir.File(name);
  }
  report += " |";
  if (removal.outcome == Outcome::kPartly && removal.aside != aside) report += " (named " + removal.aside + ")";
  if (!aside.empty())
    for (const std::string& name : NamesIn(aside)) report += " " + name;
  return report;
}

// `levels` folders named "d", each in the one before, below `folder`.
void MakeChain(const std::string& folder, int levels) {
  int at = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < levels && at >= 0; ++i) {
    const int next = ::mkdirat(at, "d", 0755) == 0 ? ::openat(at, "d", O_RDONLY | O_DIRECTORY) : -1;
    ::close(at);
    at = next;
  }
  ASSERT_GE(at, 0);
  ::close(at);
}

// The inode of the folder that a row's file-system test calls another
// file system.
ino_t gElsewhereInode = 0;
bool IsTheFolderElsewhere(int, int folder) {
  struct stat st;
  return ::fstat(folder, &st) == 0 && st.st_ino == gElsewhereInode;
}

// The superuser without the capabilities that let it past permission bits,
// as a confined service runs; anyone else as it is. False when they could
// not be dropped.
bool WithoutPermissionOverride() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
    data[capability / 32].effective &= ~(1u << (capability % 32));
    data[capability / 32].permitted &= ~(1u << (capability % 32));
  }
  return ::syscall(SYS_capset, &header, data) == 0;
}

// An old project's side folder goes whole when it can: moved aside first
// under a free name beside it, in one rename, so that no reader of its name
// finds it half emptied, and removed there. What cannot be removed (a
// folder on another file system, never entered; one past the depth bound;
// one past the descriptor limit; a file in a read-only folder; what is left
// when the removal is told to stop) stays under that name, and the removal
// says what and why. A link to a folder inside is removed as a link. A file
// the removal is to keep stays wherever it is met by another name (a hard
// link), with the folders that hold it, and the rest goes. A row whose
// limit cannot be set here is skipped.
struct FolderRemovalCase {
  const char* name;
  void (*prepare)(const TestFolder& dir);
  bool (*limit)();  // in the child, before the removal; false: skip
  bool stop;        // the bounds say stop from the first entry
  bool (*elsewhere)(int root, int folder);
  const char* report;          // a pattern of RemovalReport
  const char* keep = nullptr;  // the file, below dir, whose identity the bounds keep
};

void PrintTo(const FolderRemovalCase& row, std::ostream* os) { *os << row.name; }

class OldProjectFolder : public ::testing::TestWithParam<FolderRemovalCase> {};

TEST_P(OldProjectFolder, GoesAsideAndWhatCannotGoIsNamed) {
  const FolderRemovalCase& row = GetParam();
  TestFolder dir;
  fs::create_directories(dir.File("elsewhere"));
  WriteTestFile(dir.File("elsewhere/kept.png"), "kept");
  fs::create_directories(dir.File("x.fbd"));
  WriteTestFile(dir.File("x.fbd/Project.txt"), "old project");
  row.prepare(dir);
  FileIdentities keep;
  FileIdentity identity;
  if (row.keep) {
    ASSERT_TRUE(IdentityOfPath(dir.File(row.keep), identity));
    keep.insert(identity);
  }
  const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
    OutputSet outputs;
    if (!outputs.OpenFolderOf(dir.File("x.fbx"))) return 3;
    if (row.limit && !row.limit()) return VELDRUN::Testing::kNoPrivateMounts;
    TreeRemovalBounds bounds;
    if (row.stop) bounds.stop = [] { return true; };
    if (row.elsewhere) bounds.elsewhere = row.elsewhere;
    if (row.keep) bounds.keep = &keep;
    std::cout << RemovalReport(outputs.RemoveFolderAt(dir.File("x.fbd"), bounds), dir);
    return 0;
  });
  // Whatever was left can be removed by the test.
  for (auto it = fs::recursive_directory_iterator(dir.path()); it != fs::recursive_directory_iterator(); ++it)
    if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all);
  if (ended.exitCode == VELDRUN::Testing::kNoPrivateMounts) GTEST_SKIP() << "the child cannot be limited so here";
  ASSERT_EQ(ended.exitCode, 0) << ended.out;
  const std::regex pattern(row.report);
  EXPECT_TRUE(std::regex_match(ended.out, pattern)) << ended.out;
  EXPECT_EQ(ReadFileText(dir.File("elsewhere/kept.png")), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Removals, OldProjectFolder,
    ::testing::Values(
        FolderRemovalCase{"EverythingGoes",
                          [](const TestFolder& dir) {
                            fs::create_directories(dir.File("x.fbd/media/deep"));
                            WriteTestFile(dir.File("x.fbd/media/deep/x.png"), "png");
                            fs::create_directory_symlink(dir.File("elsewhere"), dir.File("x.fbd/outside"));
                          },
                          nullptr, false, nullptr, R"(removed -  \| elsewhere \|)"},
        FolderRemovalCase{"AFolderOnAnotherFileSystem",
                          [](const TestFolder& dir) {
                            fs::create_directories(dir.File("x.fbd/a/mnt"));
                            WriteTestFile(dir.File("x.fbd/a/mnt/keep.txt"), "kept");
                            struct stat st;
                            gElsewhereInode = ::stat(dir.File("x.fbd/a/mnt").c_str(), &st) == 0 ? st.st_ino : 0;
                          },
                          nullptr, false, &IsTheFolderElsewhere,
                          R"(partly EXDEV a/mnt \| \.x\.fbd\.XXXXXX elsewhere \| a)"},
        FolderRemovalCase{"PastTheDepthBound", [](const TestFolder& dir) { MakeChain(dir.File("x.fbd"), 600); },
                          nullptr, false, nullptr, R"(partly ELOOP (d/){512}d \| \.x\.fbd\.XXXXXX elsewhere \| d)"},
        FolderRemovalCase{"PastTheDescriptorLimit", [](const TestFolder& dir) { MakeChain(dir.File("x.fbd"), 100); },
                          [] {
                            const int lowest = ::open("/", O_RDONLY | O_DIRECTORY);
                            ::close(lowest);
                            const rlimit few = {static_cast<rlim_t>(lowest + 24), static_cast<rlim_t>(lowest + 24)};
                            return ::setrlimit(RLIMIT_NOFILE, &few) == 0;
                          },
                          false, nullptr, R"(partly EMFILE (d/){10,}d \| \.x\.fbd\.XXXXXX elsewhere \| d)"},
        FolderRemovalCase{"AReadOnlyFolder",
                          [](const TestFolder& dir) {
                            fs::create_directories(dir.File("x.fbd/ro"));
                            WriteTestFile(dir.File("x.fbd/ro/f"), "f");
                            fs::permissions(dir.File("x.fbd/ro"), fs::perms::owner_read | fs::perms::owner_exec);
                          },
                          &WithoutPermissionOverride, false, nullptr,
                          R"(partly EACCES ro/f \| \.x\.fbd\.XXXXXX elsewhere \| ro)"},
        FolderRemovalCase{"ToldToStop", [](const TestFolder& dir) { fs::create_directories(dir.File("x.fbd/media")); },
                          nullptr, true, nullptr,
                          R"(partly - stopped  \| \.x\.fbd\.XXXXXX elsewhere \| Project\.txt media)"},
        // The file kept is met twice by other names, at the top and deep
        // down, in whichever order the folder lists them.
        FolderRemovalCase{"AFileToKeepByAnotherName",
                          [](const TestFolder& dir) {
                            fs::create_directories(dir.File("x.fbd/media/deep"));
                            fs::create_directories(dir.File("x.fbd/gone"));
                            WriteTestFile(dir.File("x.fbd/gone/other.png"), "other");
                            fs::create_hard_link(dir.File("elsewhere/kept.png"), dir.File("x.fbd/k.png"));
                            fs::create_hard_link(dir.File("elsewhere/kept.png"), dir.File("x.fbd/media/deep/k.png"));
                          },
                          nullptr, false, nullptr,
                          R"(partly -  kept (k|media/deep/k)\.png \| \.x\.fbd\.XXXXXX elsewhere \| k\.png media)",
                          "elsewhere/kept.png"}),
    [](const ::testing::TestParamInfo<FolderRemovalCase>& info) { return std::string(info.param.name); });

// A folder mounted inside the old project's folder, a memory file system
// or another folder of the same device bound there, is never entered:
// both keep every file, the rest goes. Skipped where the test cannot mount.
TEST(OutputSet, TheOldProjectFolderIsRemovedWithoutEnteringAMount) {
  TestFolder dir;
  fs::create_directories(dir.File("outside"));
  WriteTestFile(dir.File("outside/keep.txt"), "kept");
  fs::create_directories(dir.File("x.fbd/bound"));
  fs::create_directories(dir.File("x.fbd/memory"));
  WriteTestFile(dir.File("x.fbd/Project.txt"), "old project");
  const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
    using namespace VELDRUN::Testing;
    if (!EnterPrivateMounts() || !BindFolder(dir.File("outside"), dir.File("x.fbd/bound")) ||
        !MountMemoryFolder(dir.File("x.fbd/memory")) || !WriteTestFile(dir.File("x.fbd/memory/m.txt"), "in memory"))
      return kNoPrivateMounts;
    OutputSet outputs;
    if (!outputs.OpenFolderOf(dir.File("x.fbx"))) return 3;
    const OutputSet::FolderRemoval removal = outputs.RemoveFolderAt(dir.File("x.fbd"));
    std::cout << RemovalReport(removal, dir) << " | " << ReadFileText(removal.aside + "/memory/m.txt");
    return 0;
  });
  if (ended.exitCode == VELDRUN::Testing::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace of its own here";
  ASSERT_EQ(ended.exitCode, 0) << ended.out;
  const std::regex pattern(R"(partly EXDEV (bound|memory) \| \.x\.fbd\.XXXXXX outside \| bound memory \| in memory)");
  EXPECT_TRUE(std::regex_match(ended.out, pattern)) << ended.out;
  EXPECT_EQ(ReadFileText(dir.File("outside/keep.txt")), "kept");
}

// Once every output of a run is in place the run is finished: a
// terminating signal, or the CPU limit's SIGXCPU, that came during the
// commit or comes after it is kept while the run says its last lines, and
// then ends the process with exit code 0, not as a stopped run: here the
// last line is said, the commit's signal ends it at Finish, a later one
// quietly.
TEST(OutputSet, OnceEveryOutputIsInPlaceASignalEndsAFinishedRun) {
  const struct Moment {
    const char* name;
    bool afterFinish;  // sent after the last line, not at the commit
  } moments[] = {{"at the commit", false}, {"after the last line", true}};
  VELDRUN::Testing::ForEachRow(moments, [&](const Moment& moment) {
    VELDRUN::Testing::ForEachRow(kTerminatingSignals, [&](const SignalDelivery& row) {
      TestFolder dir;
      const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
        if (!PrepareFor(row)) return 5;
        RunFinish finish;
        OutputSet outputs;
        for (const char* name : {"out.fbx", "out.xml"})
          if (!outputs.OpenFolderOf(dir.File(name)) || !WriteHeld(outputs, dir.File(name), "new")) return 3;
        if (!moment.afterFinish) SignalAtFirstRename(row);
        if (!outputs.CommitAll().empty()) return 6;
        SetOutputRenamedHook(nullptr);
        std::cout << (finish.EndAsked() ? "asked to end" : "not asked") << std::endl;
        std::cout << "End of export." << std::endl;
        finish.Finish();
        if (!moment.afterFinish) return 4;  // not reached: the kept signal ends the process at Finish
        VELDRUN::Testing::PendingSignal now;
        now.Arm(row);
        now.Send();
        return 7;  // not reached either
      });
      EXPECT_EQ(ended.signal, 0);
      EXPECT_EQ(ended.exitCode, 0) << ended.out;
      EXPECT_EQ(ended.out, std::string(moment.afterFinish ? "not asked" : "asked to end") + "\nEnd of export.\n");
      EXPECT_EQ(ReadFileText(dir.File("out.fbx")), "new");
      EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out.fbx", "out.xml"}));
    });
  });
}

// A commit that fails at an output after another was placed, on a file
// system that turned read-only meanwhile, cannot put the first one back nor
// remove the new files' temporaries: it says so, naming the new file that
// stays, where the old one is kept and where each new file that could not
// be removed is left, whether the file system exchanged the old and the
// new file, moved the old one aside first, or had no old file there; no
// file is left that it does not name. Skipped where the test cannot mount.
TEST(OutputSet, ACommitThatCannotPutBackNamesEveryFileItLeft) {
  const struct {
    const char* name;
    bool exchange;  // the file system exchanges two names in one step
    bool oldFirst;  // the first output has an old file
    const char* report;
  } rows[] = {
      {"exchanged", true, true,
       "failed out/b.xml EROFS; new out/a.fbx stays, old kept as out/.a.fbx.XXXXXX (EROFS); new out/b.xml left as "
       "out/.b.xml.XXXXXX (EROFS) | out/.a.fbx.XXXXXX old | out/.b.xml.XXXXXX new | out/a.fbx new | out/b.xml old"},
      {"moved aside first", false, true,
       "failed out/a.fbx EROFS; new out/a.fbx left as out/.a.fbx.XXXXXX, old kept as out/.a.fbx.XXXXXX (EROFS); new "
       "out/b.xml left as out/.b.xml.XXXXXX (EROFS) | out/.a.fbx.XXXXXX new | out/.a.fbx.XXXXXX old | "
       "out/.b.xml.XXXXXX new | out/b.xml old"},
      {"no old file", true, false,
       "failed out/b.xml EROFS; new out/a.fbx stays (EROFS); new out/b.xml left as out/.b.xml.XXXXXX (EROFS) | "
       "out/.b.xml.XXXXXX new | out/a.fbx new | out/b.xml old"},
  };
  VELDRUN::Testing::ForEachRow(rows, [&](const auto& row) {
    TestFolder dir;
    fs::create_directories(dir.File("out"));
    const VELDRUN::Testing::ProcessResult ended = VELDRUN::Testing::RunInChild([&] {
      using namespace VELDRUN::Testing;
      if (!EnterPrivateMounts() || !MountMemoryFolder(dir.File("out"))) return kNoPrivateMounts;
      if (row.oldFirst) WriteTestFile(dir.File("out/a.fbx"), "old");
      WriteTestFile(dir.File("out/b.xml"), "old");
      OutputSet outputs;
      for (const char* name : {"out/a.fbx", "out/b.xml"})
        if (!outputs.OpenFolderOf(dir.File(name)) || !WriteHeld(outputs, dir.File(name), "new")) return 3;
      ReadOnlyAtFirstRename(dir.File("out"));
      gRefuseRenameExchange.store(!row.exchange);
      std::vector<OutputSet::NotPutBack> notPutBack;
      const std::vector<OutputSet::Failure> failures = outputs.CommitAll(&notPutBack);
      gRefuseRenameExchange.store(false);
      SetOutputRenamedHook(nullptr);
      // Paths below the test's folder, a temporary name as XXXXXX.
      auto shown = [&](std::string path) {
        if (path.rfind(dir.path() + "/", 0) == 0) path = path.substr(dir.path().size() + 1);
        return MaskTemporaryLetters(path);
      };
      auto cause = [](int error) { return std::string(error == EROFS ? "EROFS" : std::to_string(error)); };
      std::vector<std::string> named;
      for (const OutputSet::Failure& failure : failures)
        std::cout << "failed " << shown(failure.target) << " " << cause(failure.cause);
      for (const OutputSet::NotPutBack& output : notPutBack) {
        std::vector<std::string> parts;
        if (output.newInPlace) parts.push_back("new " + shown(output.target) + " stays");
        if (!output.newLeftAs.empty())
          parts.push_back("new " + shown(output.target) + " left as " + shown(output.newLeftAs));
        if (!output.oldKeptAs.empty()) parts.push_back("old kept as " + shown(output.oldKeptAs));
        std::cout << ";";
        for (size_t i = 0; i < parts.size(); ++i) std::cout << (i ? ", " : " ") << parts[i];
        std::cout << " (" << cause(output.cause) << ")";
        named.insert(named.end(), {output.target, output.newLeftAs, output.oldKeptAs});
      }
      // Every file left, old or new, and whether a temporary is named.
      std::vector<std::string> files;
      for (const std::string& name : NamesIn(dir.File("out"))) {
        const std::string path = dir.File("out/" + name);
        const bool unnamed = name[0] == '.' && std::find(named.begin(), named.end(), path) == named.end();
        files.push_back(shown(path) + " " + ReadFileText(path) + (unnamed ? " unnamed" : ""));
      }
      std::sort(files.begin(), files.end());
      for (const std::string& file : files) std::cout << " | " << file;
      return 0;
    });
    if (ended.exitCode == VELDRUN::Testing::kNoPrivateMounts) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(ended.exitCode, 0) << ended.out;
    EXPECT_EQ(ended.out, row.report);
  });
}

}  // namespace output_set_test
