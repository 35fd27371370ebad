// Reading primitives and model loading by path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/ModelReader.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/model/PMXModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> FloatBytes(uint32_t bits) {
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 24)};
}

struct PathOutcome {
  bool ok = false;
  std::string output;
};

PathOutcome LoadPmxPath(PMXModel& model, const std::string& path) {
  testing::internal::CaptureStdout();
  PathOutcome r;
  r.ok = PMXImporter::Load(model, XMLConfig(), Wide(path), false, nullptr);
  r.output = testing::internal::GetCapturedStdout();
  return r;
}

}  // namespace

TEST(ModelReader, PrimitivesAndTheirZeroResults) {
  std::vector<uint8_t> bytes = {0, 0, 0, 0,  // empty text
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // indices 1, 2 and 4 bytes of -1
                                200};
  std::vector<uint8_t> big = FloatBytes(0x7F000000u);  // exponent 254
  bytes.insert(bytes.end(), big.begin(), big.end());
  bytes.insert(bytes.end(), big.begin(), big.end());
  FileBuffer r = BufferOf(bytes);
  EXPECT_TRUE(ReadText(r, 0).empty());
  EXPECT_EQ(r.readPosition, 4);
  EXPECT_EQ(ReadIndex(r, 1), -1);
  EXPECT_EQ(ReadIndex(r, 2), -1);
  EXPECT_EQ(ReadIndex(r, 4), -1);
  EXPECT_EQ(ReadIndex(r, 3), 0);  // unsupported size: nothing read, no failure
  EXPECT_FALSE(r.failed);
  EXPECT_EQ(ReadIndex(r, 1), 200);
  int32_t at = r.readPosition;
  EXPECT_GT(ReadFloat(r), 1.7e38f);  // as stored
  r.readPosition = at;
  Vec2 v = ReadVec2(r);  // scrubbed
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FALSE(r.failed);
  // The first short read fails the reader for good.
  EXPECT_EQ(ReadUInt8(r), 0);
  EXPECT_TRUE(r.failed);
  r.readPosition = 0;
  uint32_t u = 7;
  EXPECT_FALSE(ReadUInt32(r, u));
  Vec4 q = ReadQuaternion(r);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(r.readPosition, 0);

  FileBuffer s = BufferOf({1, 2, 3});
  EXPECT_EQ(ReadBytes(s, 0), nullptr);  // zero bytes fail too
  EXPECT_TRUE(s.failed);

  // Scrubbing covers every vector primitive; infinities and NaNs included.
  std::vector<uint8_t> vec;
  for (uint32_t bits : {0x7F800000u, 0xFFC00000u, 0x3F800000u, 0x7F7FFFFFu}) {
    auto b = FloatBytes(bits);
    vec.insert(vec.end(), b.begin(), b.end());
  }
  FileBuffer t = BufferOf(vec);
  Vec4 w = ReadVec4(t);
  EXPECT_EQ(w.x, 0.0f);
  EXPECT_EQ(w.y, 0.0f);
  EXPECT_EQ(w.z, 1.0f);
  EXPECT_EQ(w.w, 0.0f);
}

TEST(ModelReader, TextEncodingsAndShortTexts) {
  std::vector<uint8_t> bytes = {5, 0, 0, 0, 'A', 0, 'B', 0, 'C',  // odd length: last byte skipped
                                3, 0, 0, 0, 0xE3, 0x81, 0x82,    // UTF-8 "あ"
                                9, 0, 0, 0, 'x'};                // longer than what is left
  FileBuffer r = BufferOf(bytes);
  EXPECT_EQ(Utf8(ReadText(r, 0)), "AB");
  EXPECT_EQ(Utf8(ReadText(r, 1)), "あ");
  EXPECT_TRUE(ReadText(r, 1).empty());
  EXPECT_TRUE(r.failed);

  FileBuffer e = BufferOf({1, 0, 0, 0, 'A'});
  EXPECT_TRUE(ReadText(e, 7).empty());
  EXPECT_TRUE(e.failed);
}

TEST(ModelReader, CountsAreCheckedAgainstTheBytesLeft) {
  FileBuffer r = BufferOf(std::vector<uint8_t>(100, 0));
  EXPECT_TRUE(CountFits(r, 10, 10));
  EXPECT_FALSE(r.failed);
  EXPECT_FALSE(CountFits(r, 11, 10));
  EXPECT_TRUE(r.failed);
  FileBuffer n = BufferOf(std::vector<uint8_t>(100, 0));
  EXPECT_FALSE(CountFits(n, -1, 1));
  FileBuffer h = BufferOf(std::vector<uint8_t>(100, 0));
  EXPECT_FALSE(CountFits(h, 0xFFFFFFFFll, 0xFFFFFFFFull));
}

TEST(PmxLoad, ExtensionsAndUnreadableFiles) {
  TestFolder dir;
  std::vector<uint8_t> bytes = WritePmx(SmallPmxModel());
  PMXModel model;
  EXPECT_TRUE(LoadPmxPath(model, dir.Write("upper.PMX", bytes)).ok);
  EXPECT_EQ(model.fileType, kFileTypePMX);

  PathOutcome longer = LoadPmxPath(model, dir.Write("model.pmxx", bytes));
  EXPECT_FALSE(longer.ok);
  EXPECT_NE(longer.output.find("Unknown extension. " + dir.path() + "/model.pmxx"), std::string::npos);
  EXPECT_EQ(model.fileType, 0);
  PathOutcome none = LoadPmxPath(model, dir.Write("model", bytes));
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.output.find("Unknown extension."), std::string::npos);
  PathOutcome dotted = LoadPmxPath(model, dir.Write("folder.pmx/model", bytes));
  EXPECT_FALSE(dotted.ok);

  // Missing, empty, a folder, a FIFO: false without a message and without waiting.
  PathOutcome missing = LoadPmxPath(model, dir.path() + "/missing.pmx");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.output.empty());
  EXPECT_FALSE(LoadPmxPath(model, dir.Write("empty.pmx", {})).ok);
  fs::create_directories(dir.path() + "/folder2.pmx");
  EXPECT_FALSE(LoadPmxPath(model, dir.path() + "/folder2.pmx").ok);
  std::string fifo = dir.path() + "/pipe.pmx";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(LoadPmxPath(model, fifo).ok);

  // A PMD file goes to the PMD reader.
  EXPECT_FALSE(LoadPmxPath(model, dir.Write("old.pmd", {'P', 'm', 'd'})).ok);
}

TEST(PmxLoad, ConverterLoadsTheSampleAndRefusesBrokenModels) {
  TestFolder dir;
  const std::string sample = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  ProcessOptions options;
  options.workingDirectory = dir.path();
  ProcessResult good = RunVeldrun({sample, "-o", dir.path() + "/out.fbx"}, options);
  ASSERT_TRUE(good.started);
  for (const char* line : {"[Vertices]", "[VertexIndices]", "[Textures]", "[Materials]", "[Bones]", "[Morphs]",
                           "[DisplayFrames]", "[RigidBodies]", "[Joints]", "numJoint 3"}) {
    EXPECT_NE(good.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(good.out.find("Can't open pmd/pmx file."), std::string::npos);

  std::vector<uint8_t> bytes = WritePmx(MannequinPmxModel());
  bytes.resize(bytes.size() * 2 / 3);
  std::string broken = dir.Write("broken.pmx", bytes);
  ProcessResult bad = RunVeldrun({broken}, options);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("Can't open pmd/pmx file. " + broken), std::string::npos) << bad.out;
}
