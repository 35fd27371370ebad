// The one atomic writer under hostile conditions: a temporary swapped for a
// symbolic link, names at the length limit, replaced set-id files, a
// file-size limit and terminating signals in the middle of a write.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Files.h"
#include "platform/Temporaries.h"
#include "platform/TextCodec.h"
#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/PendingSignal.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TemporaryCreatedHook.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace atomic_output_test {

using namespace VELDRUN::Platform;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;


class AtomicOutput : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  void TearDown() override { SetTemporaryCreatedHook(nullptr); }
  std::vector<std::string> Names() const { return NamesIn(dir); }
  const TestFolder folder;
  const std::string dir = folder.path();
};

// The victim of the swap: a file of another user's choice.
std::string gSwapVictim;

void SwapTemporaryForLink(const char* temporary) {
  ::unlink(temporary);
  ASSERT_EQ(::symlink(gSwapVictim.c_str(), temporary), 0);
}

TEST_F(AtomicOutput, TemporarySwappedForALinkDoesNotRedirectTheWrite) {
  gSwapVictim = dir + "/victim";
  WriteTestFile(gSwapVictim, "precious");
  ASSERT_EQ(chmod(gSwapVictim.c_str(), 0600), 0);
  const std::string target = dir + "/out.bytes";
  WriteTestFile(target, "old");
  SetTemporaryCreatedHook(&SwapTemporaryForLink);

  AtomicFile file;
  ASSERT_TRUE(file.OpenNative(target));
  std::string big(1 << 20, 'x');
  EXPECT_TRUE(file.Write(big.data(), big.size()));
  EXPECT_FALSE(file.Commit());
  EXPECT_EQ(file.ErrorNumber(), EEXIST);

  struct stat st;
  ASSERT_EQ(stat(gSwapVictim.c_str(), &st), 0);
  EXPECT_EQ(ReadFileText(gSwapVictim), "precious");
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileText(target), "old");
  ASSERT_EQ(lstat(target.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

// The temporary's name must fit wherever the final name fits: cut names stay
// within the limit, keep their start, and never end inside a character.
TEST(AtomicOutputNames, TemporaryNameFitsTheLimit) {
  const std::string kana = "\xE3\x81\x82";  // one three-byte character
  struct Row {
    std::string name;
    size_t limit;
  } rows[] = {
      {"a.fbx", 255},
      {std::string(247, 'n'), 255},  // exactly fits uncut
      {std::string(248, 'n'), 255},
      {std::string(255, 'n'), 255},
      {std::string(250, 'n') + ".fbx", 255},
      {"x" + [&] { std::string s; for (int i = 0; i < 84; ++i) s += kana; return s; }(), 255},
      {std::string(30, 'n'), 20},
  };
  for (const Row& row : rows) {
    const std::string temp = AtomicFile::TemporaryTemplate(row.name, row.limit);
    EXPECT_LE(temp.size(), row.limit) << row.name.size();
    EXPECT_EQ(temp.front(), '.');
    EXPECT_EQ(temp.substr(temp.size() - 7), ".XXXXXX");
    const std::string kept = temp.substr(1, temp.size() - 8);
    EXPECT_EQ(row.name.compare(0, kept.size(), kept), 0);
    if (row.name.size() + 8 <= row.limit) {
      EXPECT_EQ(kept, row.name);
    }
    EXPECT_EQ(Utf8ToUtf16(kept).find(kUtf8Replacement), std::u16string::npos) << kept;
  }
}

TEST_F(AtomicOutput, LongestNamesAreWritten) {
  for (size_t length : {233u, 243u, 250u, 255u}) {
    const std::string target = dir + "/" + std::string(length - 6, 'L') + ".bytes";
    int cause = 0;
    EXPECT_TRUE(WriteFileAtomically(Utf8ToUtf16(target), "abc", 3, &cause)) << length << ": " << strerror(cause);
    EXPECT_EQ(ReadFileText(target), "abc");
    fs::remove(target);
  }
  // One byte more than the folder takes: the cause is named.
  int cause = 0;
  EXPECT_FALSE(WriteFileAtomically(Utf8ToUtf16(dir + "/" + std::string(256, 'L')), "abc", 3, &cause));
  EXPECT_EQ(cause, ENAMETOOLONG);
  EXPECT_TRUE(Names().empty());
}

// One mode rule for every output: the permission bits of the file replaced,
// else 0666 less the umask; never a set-id or sticky bit.
TEST_F(AtomicOutput, ModeFollowsTheReplacedFileWithoutSetIdBits) {
  const mode_t mask = umask(022);
  struct Row {
    int oldMode;  // -1: no old file
    mode_t expected;
  } rows[] = {{-1, 0644}, {0600, 0600}, {04755, 0755}, {02750, 0750}, {06777, 0777}, {01644, 0644}};
  for (const Row& row : rows) {
    const std::string target = dir + "/m.fbx";
    fs::remove(target);
    if (row.oldMode >= 0) {
      WriteTestFile(target, "old");
      ASSERT_EQ(chmod(target.c_str(), static_cast<mode_t>(row.oldMode)), 0);
    }
    ASSERT_TRUE(WriteFileAtomically(Utf8ToUtf16(target), "new", 3));
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.expected) << std::oct << row.oldMode;
  }
  umask(mask);
}

PendingSignal gSignalInHook;
void SignalInHook(const char*) { gSignalInHook.Send(); }

// A terminating signal, or the CPU limit's SIGXCPU, between creation and
// commit removes every listed temporary (files and folders) before it ends
// the process.
TEST_F(AtomicOutput, TerminatingSignalRemovesTheTemporaries) {
  ForEachRow(kTerminatingSignals, [&](const SignalDelivery& row) {
    const std::string target = dir + "/out.fbx";
    WriteTestFile(target, "old");
    const ProcessResult ended = RunInChild([&]() -> int {
      if (!PrepareFor(row)) _exit(5);
      TemporaryPath folder;
      if (!folder.CreateFolder(dir, "VNQ")) _exit(3);
      TemporaryPath reserved;
      if (!reserved.CreateFile(dir, "VNQ", ".tmp")) _exit(3);
      AtomicFile first;
      if (!first.OpenNative(dir + "/side.bytes") || !first.Write("abc", 3)) _exit(3);
      gSignalInHook.Arm(row);
      SetTemporaryCreatedHook(&SignalInHook);
      AtomicFile second;
      second.OpenNative(target);
      _exit(4);  // not reached
    });
    EXPECT_TRUE(EndedBy(ended, row));
    EXPECT_EQ(Names(), std::vector<std::string>{"out.fbx"});
    EXPECT_EQ(ReadFileText(target), "old");
  });
}

// A file-size limit is a full disk: the write fails with EFBIG, the process
// lives on and the temporary is gone.
TEST_F(AtomicOutput, FileSizeLimitFailsTheWriteAndLeavesNoTemporary) {
  const std::string target = dir + "/big.bytes";
  WriteTestFile(target, "old");
  const ProcessResult ended = RunInChild([&] {
    struct rlimit limit = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
    std::string big(1 << 16, 'x');
    int cause = 0;
    if (WriteFileAtomically(Utf8ToUtf16(target), big.data(), big.size(), &cause)) return 4;
    return cause == EFBIG ? 0 : 5;
  });
  ASSERT_GE(ended.exitCode, 0) << ended.signal;  // it exited
  EXPECT_EQ(ended.exitCode, 0);
  EXPECT_EQ(Names(), std::vector<std::string>{"big.bytes"});
  EXPECT_EQ(ReadFileText(target), "old");
}

}  // namespace atomic_output_test
