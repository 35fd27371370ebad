// Side files that cannot be written: each writer says so in one line naming
// the file, or the folder that can no longer take it, and the cause, returns
// false, leaves no temporary file and never damages a good file that was
// already there; a whole run tries every file and ends with exit code 2.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TemporaryCreatedHook.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/unity/side_file_support.h"
#include "unity/AnimBytes.h"
#include "unity/ExtraBytes.h"
#include "unity/ModelBytes.h"
#include "unity/ModelXml.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

struct Writer {
  const char* suffix;  // what the run puts after the output's base name
  std::function<bool(const PMXModel&, const XMLConfig&, const VMDMotion&, const std::string&)> write;
};

using Path = const std::string&;
std::vector<Writer> Writers() {
  return {
      {".xml", [](const PMXModel& m, const XMLConfig& c, const VMDMotion&, Path p) { return WriteModelXmlAlone(m, c, p); }},
      {".model.bytes",
       [](const PMXModel& m, const XMLConfig& c, const VMDMotion&, Path p) { return WriteModelBytesAlone(m, c, p); }},
      {".extra.bytes",
       [](const PMXModel& m, const XMLConfig& c, const VMDMotion&, Path p) { return WriteExtraBytesAlone(m, c, p); }},
      {".anim.bytes", [](const PMXModel&, const XMLConfig&, const VMDMotion& v, Path p) { return WriteAnimBytesAlone(v, p); }},
  };
}

size_t EntriesIn(const std::string& folder) {
  std::error_code ignored;
  size_t n = 0;
  for (fs::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) ++n;
  return n;
}

class WriteFailureTest : public testing::Test {
 protected:
  void SetUp() override {
    config = DefaultConfig(folder.File("out.fbx"));
    ASSERT_TRUE(LoadNamedModel(model, SmallPmxModel(), config));
    MorphTrack* track = motion.AddMorphMotion(WideString(u"あ"), 0);
    track->keys.PushBack(MorphKey{1.0f, 3});
  }

  // Points every writer at base + suffix and runs it; the console output.
  std::string WriteAll(const std::string& base, const Writer& w, bool* result) {
    config.outputPath = Wide(base + ".fbx");
    motion.path = Wide(base + ".vmd");
    return Captured([&] { *result = w.write(model, config, motion, base + w.suffix); });
  }

  TestFolder folder;
  XMLConfig config;
  PMXModel model;
  VMDMotion motion;
};

// The folder that the hook removes when a temporary is made in it.
std::string gRemovedWhenWritten;
void RemoveWhenWritten(const char* temporary) {
  const std::string path(temporary);
  if (gRemovedWhenWritten.empty() || path.rfind(gRemovedWhenWritten + "/", 0) != 0) return;
  std::error_code ignored;
  fs::remove_all(gRemovedWhenWritten, ignored);
}

TEST_F(WriteFailureTest, UnwritableTargetsAreReported) {
  fs::create_directory(folder.File("dir"));
  struct Target {
    const char* what;
    std::string base;
    int cause;            // 0: any cause the system names
    bool folderLine;      // the line names the output's folder, not the file
    bool goneWhenWritten; // the output's folder is removed once its temporary is made
  };
  const Target targets[] = {
      {"missing folder", folder.File("missing/out"), ENOENT, true, false},
      {"target is a folder", folder.File("dir"), EISDIR, false, false},  // dir.xml etc. are made folders below
      {"system folder", "/proc/veldrun-side-file", 0, false, false},
      {"folder removed while written", folder.File("gone/out"), ENOENT, true, true},
  };
  for (const Writer& w : Writers()) {
    fs::create_directory(folder.File(std::string("dir") + w.suffix));
    fs::create_directory(folder.File(std::string("dir") + w.suffix + "/keep"));
  }
  const size_t before = EntriesIn(folder.path());
  for (const Target& t : targets) {
    for (const Writer& w : Writers()) {
      const std::string gone = fs::path(t.base).parent_path().string();
      if (t.goneWhenWritten) {
        fs::create_directory(gone);
        gRemovedWhenWritten = gone;
        SetTemporaryCreatedHook(&RemoveWhenWritten);
      }
      bool ok = true;
      const std::string out = WriteAll(t.base, w, &ok);
      SetTemporaryCreatedHook(nullptr);
      EXPECT_FALSE(ok) << t.what << " " << w.suffix;
      if (t.goneWhenWritten) {
        EXPECT_FALSE(fs::exists(gone)) << "the temporary was not made " << w.suffix;
      }
      // One line: the file, or its folder, and the cause.
      const std::string line = t.folderLine ? "[Error] Can't write in the output folder " + gone + ": "
                                             : "[Error] Can't write " + t.base + w.suffix + ": ";
      if (t.cause != 0) {
        EXPECT_EQ(out, line + std::strerror(t.cause) + "\n") << t.what;
      } else {
        // One line naming the file or its folder (as the system lets this
        // user in), then a cause.
        EXPECT_EQ(out.rfind("[Error] Can't write ", 0), 0u) << t.what << ": " << out;
        const bool named = out.find(" /proc: ") != std::string::npos ||
                           out.find(" " + t.base + w.suffix + ": ") != std::string::npos;
        EXPECT_TRUE(named) << t.what << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << t.what << ": " << out;
      }
    }
  }
  // The folders in the way are untouched and no temporary file is left.
  for (const Writer& w : Writers()) EXPECT_TRUE(fs::is_directory(folder.File(std::string("dir") + w.suffix + "/keep")));
  EXPECT_EQ(EntriesIn(folder.path()), before);
  EXPECT_FALSE(fs::exists(folder.File("missing")));
  EXPECT_FALSE(fs::exists(folder.File("gone")));
}

// A disk that fills up part way: the write fails, the good file that was
// there stays as it was, and the temporary file is removed.
TEST_F(WriteFailureTest, FullDiskKeepsTheOldFile) {
  const std::string base = folder.File("full");
  const std::vector<uint8_t> good(64, 0x5A);
  for (const Writer& w : Writers()) {
    const std::string target = base + w.suffix;
    ASSERT_TRUE(WriteBytesFile(target, good));
    bool ok = true;
    std::string out;
    {
      // Every side file of the fixture is larger; the captured console line
      // (a file too) is smaller.
      const FileSizeLimit limit(100);
      ASSERT_TRUE(limit.InForce());
      out = WriteAll(base, w, &ok);
    }
    EXPECT_FALSE(ok) << w.suffix;
    EXPECT_EQ(out, "[Error] Can't write " + target + ": " + std::strerror(EFBIG) + "\n");
    EXPECT_EQ(ReadFileBytes(target), good) << w.suffix;
  }
  EXPECT_EQ(EntriesIn(folder.path()), Writers().size());

  // With room again every file is replaced.
  for (const Writer& w : Writers()) {
    bool ok = false;
    WriteAll(base, w, &ok);
    EXPECT_TRUE(ok) << w.suffix;
    EXPECT_NE(ReadFileBytes(base + w.suffix), good) << w.suffix;
  }
}

// The whole program: the side files of a good run, each announced; a side
// file's name taken by a folder is found with the other output checks,
// before anything is written, and the exit code tells that output is
// missing.
TEST(SideFileRun, FailedSideFilesEndTheRunWithExitCodeTwo) {
  TestFolder folder;
  VmdDocument doc;
  doc.morphs.push_back({"あ", "", 10, 1.0f});
  const std::string motion = folder.File("walk.vmd");
  ASSERT_TRUE(SaveVmd(doc, motion));
  const std::string model = VELDRUN_SOURCE_DIR "/samples/mannequin.pmx";

  ProcessResult good = RunVeldrun({model, motion, "-o", folder.File("out.fbx")});
  ASSERT_TRUE(good.started);
  EXPECT_EQ(good.exitCode, 0) << good.out;
  for (const char* name : {"walk.anim.bytes", "out.xml", "out.model.bytes", "out.extra.bytes"}) {
    EXPECT_TRUE(fs::is_regular_file(folder.File(name))) << name;
  }
  const std::vector<std::string> lines = good.Lines();
  std::vector<std::string> exportLines;
  for (const std::string& l : lines) {
    if ((l.rfind("Export ", 0) == 0 && l != "Export FBX.") || l == "End of export.") exportLines.push_back(l);
  }
  EXPECT_EQ(exportLines, (std::vector<std::string>{"Export anim.bytes.", "Export model.xml.", "Export model.bytes.",
                                                   "End of export."}));

  // Each side file's name taken by a folder: the first is named, and
  // nothing is written.
  const std::string lost = folder.File("taken");
  for (const char* suffix : {".xml", ".model.bytes", ".extra.bytes"}) fs::create_directory(lost + suffix);
  fs::remove(folder.File("walk.anim.bytes"));
  ProcessResult bad = RunVeldrun({model, motion, "-o", lost + ".fbx"});
  EXPECT_EQ(bad.exitCode, 2) << bad.out;
  EXPECT_NE(bad.out.find("[Error] The output " + lost + ".xml is a folder, not a file.\n"), std::string::npos)
      << bad.out;
  EXPECT_EQ(bad.out.find("Export FBX."), std::string::npos);
  EXPECT_FALSE(fs::exists(folder.File("walk.anim.bytes")));
  EXPECT_FALSE(fs::exists(lost + ".fbx"));
}

}  // namespace
