// File names that are not UTF-8 (Shift_JIS names unpacked from an archive,
// Latin-1 bytes): the model, the motion and the output are found by the very
// bytes the shell passed, and outputs written beside them keep those bytes;
// the FBX file names its own path as UTF-8 text all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/ChunkReader.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/XmlConfigWriter.h"

using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

TEST(FileNames, BytesThatAreNotUtf8ReachTheFilesUnchanged) {
  TestFolder dir;
  // 95 5C is 表 in Shift_JIS (its second byte a backslash), 83 5C is ソ,
  // 82 A0 is あ; E9 and FF are Latin-1 bytes (FF is never part of UTF-8).
  const std::string folder = "d\x95\x5C\xE9";
  const std::vector<uint8_t> motion = ReadFileBytes(std::string(VELDRUN_SOURCE_DIR) + "/samples/walk.vmd");
  ASSERT_FALSE(motion.empty());
  const std::string model = dir.Write(folder + "/m\xE9\xFF.pmx", WritePmx(MannequinPmxModel()));
  const std::string vmd = dir.Write(folder + "/w\x83\x5C.vmd", motion);
  const std::string output = dir.File(folder + "/o\x82\xA0\xFF.fbx");

  ProcessOptions options;
  options.workingDirectory = dir.path();
  ProcessResult r = RunVeldrun({model, vmd, "-o", output}, options);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out.find("Can't open pmd/pmx file"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Export anim.bytes."), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("Export FBX."), r.out.find("Export anim.bytes.")) << r.out;  // the FBX file comes first

  const fs::path at = fs::path(dir.path()) / folder;
  for (const char* name :
       {"o\x82\xA0\xFF.fbx", "o\x82\xA0\xFF.xml", "o\x82\xA0\xFF.model.bytes", "o\x82\xA0\xFF.extra.bytes",
        "w\x83\x5C.anim.bytes"}) {
    EXPECT_TRUE(fs::is_regular_file(at / name)) << name;
  }
  // Nothing else was written: no name with replacement characters, no file
  // outside the folder.
  const std::vector<std::string> names = NamesIn(at);
  EXPECT_EQ(names.size(), 7u);
  for (const std::string& name : names) EXPECT_EQ(name.find("\xEF\xBF\xBD"), std::string::npos) << name;
  EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{folder});

  // Inside, the path is text: each byte that is not part of UTF-8 is one
  // U+FFFD, the rest as given.
  const std::string fbx = ReadFileText((at / "o\x82\xA0\xFF.fbx").string());
  EXPECT_TRUE(IsUtf8(fbx));
  const std::string url = dir.path() + "/d\uFFFD\\\uFFFD/o\uFFFD\uFFFD\uFFFD.fbx";
  for (const char* property : {"DocumentUrl", "SrcDocumentUrl"}) {
    EXPECT_NE(fbx.find("P: \"" + std::string(property) + "\", \"KString\", \"Url\", \"\", \"" + url + "\"\n"),
              std::string::npos)
        << property;
  }
}

}  // namespace
