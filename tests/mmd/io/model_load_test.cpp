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
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/XmlConfigWriter.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

// Splits the 32-bit pattern into four bytes, lowest first, so that a float's exact bits can be
// placed in a test buffer; for example, 0x7F000000 gives 00 00 00 7F.
std::vector<uint8_t> FloatBytes(uint32_t bits) {
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
          static_cast<uint8_t>(bits >> 24)};
}

// Result of one load by path: whether the importer returned true, and all console text printed
// during the call.
struct PathOutcome {
  bool ok = false;
  std::string output;
};

// Loads with a default XMLConfig while a ConsoleCapture is alive, so that importer messages can be
// searched afterwards; the model passed in is filled in place.
PathOutcome LoadPmxPath(PMXModel& model, const std::string& path) {
  ConsoleCapture console;
  PathOutcome r;
  r.ok = PMXImporter::Load(model, XMLConfig(), Wide(path), false, nullptr);
  r.output = console.Take();
  return r;
}

}  // namespace

TEST(ModelReader, PrimitivesAndTheirZeroResults) {
  // The bytes are consumed in this order: a zero length for the text, then 1, 2 and 4 bytes of
  // 0xFF for three index reads, then the byte 200, then two copies of a large float.
  std::vector<uint8_t> bytes = {0, 0, 0, 0,  // empty text
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // indices 1, 2 and 4 bytes of -1
                                200};
  // The same two floats are read twice: once as a plain float, which keeps the value, and once as
  // a Vec2, which replaces each component with zero.
  std::vector<uint8_t> big = FloatBytes(0x7F000000u);  // exponent 254
  bytes.insert(bytes.end(), big.begin(), big.end());
  bytes.insert(bytes.end(), big.begin(), big.end());
  FileBuffer rFile = BufferOf(bytes);
  ModelReader r(rFile);
  EXPECT_TRUE(ReadText(r, 0).empty());
  // An empty text still consumes its 4-byte length prefix.
  EXPECT_EQ(r.buffer.readPosition, 4);
  EXPECT_EQ(ReadIndex(r, 1), -1);
  EXPECT_EQ(ReadIndex(r, 2), -1);
  EXPECT_EQ(ReadIndex(r, 4), -1);
  EXPECT_EQ(ReadIndex(r, 3), 0);  // unsupported size: nothing read, no failure
  EXPECT_FALSE(r.failed);
  // The size-3 read left the position alone, so this read gets the byte 200 and returns it as 200,
  // not as a negative index.
  EXPECT_EQ(ReadIndex(r, 1), 200);
  // The position is saved so that the same eight bytes can be read again through the vector
  // primitive.
  int32_t at = r.buffer.readPosition;
  EXPECT_GT(ReadFloat(r), 1.7e38f);  // as stored
  r.buffer.readPosition = at;
  Vec2 v = ReadVec2(r);  // scrubbed
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_FALSE(r.failed);
  // The first short read fails the reader for good.
  EXPECT_EQ(ReadUInt8(r), 0);
  EXPECT_TRUE(r.failed);
  // Rewinding does not clear the failure: with every byte available again, ReadUInt32 still
  // reports false, and ReadQuaternion returns w of 1 without moving the position.
  r.buffer.readPosition = 0;
  uint32_t u = 7;
  EXPECT_FALSE(ReadUInt32(r, u));
  Vec4 q = ReadQuaternion(r);
  EXPECT_EQ(q.w, 1.0f);
  EXPECT_EQ(r.buffer.readPosition, 0);

  // Three bytes are available, so a non-zero read would fit; only the zero length makes this read
  // fail.
  FileBuffer sFile = BufferOf({1, 2, 3});
  ModelReader s(sFile);
  EXPECT_EQ(ReadBytes(s, 0), nullptr);  // zero bytes fail too
  EXPECT_TRUE(s.failed);

  // Scrubbing covers every vector primitive; infinities and NaNs included.
  std::vector<uint8_t> vec;
  // Four floats for one Vec4: the infinity, the NaN and the largest finite value all come back as
  // zero, and only the 1.0 in z is kept.
  for (uint32_t bits : {0x7F800000u, 0xFFC00000u, 0x3F800000u, 0x7F7FFFFFu}) {
    auto b = FloatBytes(bits);
    vec.insert(vec.end(), b.begin(), b.end());
  }
  FileBuffer tFile = BufferOf(vec);
  ModelReader t(tFile);
  Vec4 w = ReadVec4(t);
  EXPECT_EQ(w.x, 0.0f);
  EXPECT_EQ(w.y, 0.0f);
  EXPECT_EQ(w.z, 1.0f);
  EXPECT_EQ(w.w, 0.0f);
}

// Each read keeps its own tallies: what a scrubbing primitive replaced is
// counted, by kind, in the reader it read through and in no other, with the
// first value as it stood and its element.
TEST(ModelReader, ScrubbedValuesAreTalliedInTheirOwnReader) {
  // The element name that the site hands over and that the tally is expected to keep.
  const WideString name(u"髪");
  const struct {
    const char* what;
    std::vector<uint32_t> bits;  // the floats the file holds
    // Each case widens its result to Vec4 so that every primitive fits one function-pointer type.
    Vec4 (*read)(ModelReader& r, const ScrubSite& site);
    ScrubKind kind;
    uint32_t count;       // components read as 0
    uint32_t firstBits;   // the first of them, as stored
  } cases[] = {
      {"vec2", {0x7FC00000u, 0x3F800000u},
       [](ModelReader& r, const ScrubSite& s) {
         Vec2 v = ReadVec2(r, s);
         // The Vec2 is widened with zero as its third component.
         return MakeVec4(v.x, v.y, 0.0f);
       },
       ScrubKind::eVertexUV, 1, 0x7FC00000u},
      {"vec3", {0x3F800000u, 0xFF800000u, 0x7F000000u}, [](ModelReader& r, const ScrubSite& s) { return ReadVec3(r, s); },
       ScrubKind::eVertexNormal, 2, 0xFF800000u},
      {"vec4", {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
       [](ModelReader& r, const ScrubSite& s) { return ReadVec4(r, s); }, ScrubKind::eMaterialColour, 4, 0x7F800000u},
      {"quaternion", {0, 0, 0x7F7FFFFFu, 0x3F800000u},
       [](ModelReader& r, const ScrubSite& s) { return ReadQuaternion(r, s); }, ScrubKind::eBoneMorphOffset, 1,
       0x7F7FFFFFu},
      {"nothing scrubbed", {0x3F800000u, 0x49742400u, 0xC9742400u},
       [](ModelReader& r, const ScrubSite& s) { return ReadVec3(r, s); }, ScrubKind::eJointSpring, 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    for (uint32_t bits : c.bits) {
      auto b = FloatBytes(bits);
      bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // Two reads at once, the other one over clean bytes: neither counts into
    // the other.
    FileBuffer file = BufferOf(bytes);
    // Sixteen zero bytes hold one Vec4 of zeros, which is never scrubbed, so any count in outer
    // would have to come from r.
    FileBuffer cleanFile = BufferOf(std::vector<uint8_t>(16, 0));
    ModelReader outer(cleanFile);
    ModelReader r(file);
    // The site carries the kind, element 3 and the name, and the tally is expected to record them
    // along with the first replaced value.
    c.read(r, {c.kind, 3, &name});
    ReadVec4(outer, {c.kind, 9, nullptr});
    const ValueTally& tally = r.scrubbed.Of(c.kind);
    EXPECT_EQ(tally.count, c.count) << c.what;
    EXPECT_EQ(outer.scrubbed.Of(c.kind).count, 0u) << c.what;
    if (c.count) {
      uint32_t first;
      // The first value is compared by bit pattern, because a NaN never compares equal as a float.
      std::memcpy(&first, &tally.first, 4);
      EXPECT_EQ(first, c.firstBits) << c.what;
      EXPECT_EQ(tally.at, 3u) << c.what;
      EXPECT_EQ(tally.name, "髪") << c.what;
    }
    // A read of no kind counts nowhere.
    ModelReader plain(file);
    plain.buffer.readPosition = 0;
    c.read(plain, {});
    // Every kind from 0 up to eCount is checked for a count of zero.
    for (int k = 0; k < static_cast<int>(ScrubKind::eCount); ++k)
      EXPECT_EQ(plain.scrubbed.Of(static_cast<ScrubKind>(k)).count, 0u) << c.what;
  }
}

TEST(ModelReader, TextEncodingsAndShortTexts) {
  std::vector<uint8_t> bytes = {5, 0, 0, 0, 'A', 0, 'B', 0, 'C',  // odd length: last byte skipped
                                3, 0, 0, 0, 0xE3, 0x81, 0x82,    // UTF-8 "あ"
                                9, 0, 0, 0, 'x'};                // longer than what is left
  FileBuffer rFile = BufferOf(bytes);
  ModelReader r(rFile);
  // Encoding 0 reads little-endian 16-bit units: a length of 5 holds two whole units, "AB", and
  // the fifth byte is consumed but dropped.
  EXPECT_EQ(Utf8(ReadText(r, 0)), "AB");
  EXPECT_EQ(Utf8(ReadText(r, 1)), "あ");
  // A length of 9 with one byte left gives an empty text and fails the reader.
  EXPECT_TRUE(ReadText(r, 1).empty());
  EXPECT_TRUE(r.failed);

  FileBuffer eFile = BufferOf({1, 0, 0, 0, 'A'});
  ModelReader e(eFile);
  // Encoding 7 is neither of the two shown, so even a length that fits yields empty text and a
  // failed reader.
  EXPECT_TRUE(ReadText(e, 7).empty());
  EXPECT_TRUE(e.failed);
}

TEST(ModelReader, CountsAreCheckedAgainstTheBytesLeft) {
  FileBuffer rFile = BufferOf(std::vector<uint8_t>(100, 0));
  ModelReader r(rFile);
  // Ten elements of 10 bytes fill the 100 bytes exactly; eleven would need 110, which fails the
  // reader.
  EXPECT_TRUE(CountFits(r, 10, 10));
  EXPECT_FALSE(r.failed);
  EXPECT_FALSE(CountFits(r, 11, 10));
  EXPECT_TRUE(r.failed);
  FileBuffer nFile = BufferOf(std::vector<uint8_t>(100, 0));
  ModelReader n(nFile);
  // A negative count is refused outright.
  EXPECT_FALSE(CountFits(n, -1, 1));
  FileBuffer hFile = BufferOf(std::vector<uint8_t>(100, 0));
  ModelReader h(hFile);
  // Both factors at their 32-bit maximum ask for far more than 100 bytes and are refused.
  EXPECT_FALSE(CountFits(h, 0xFFFFFFFFll, 0xFFFFFFFFull));
}

TEST(PmxLoad, ExtensionsAndUnreadableFiles) {
  TestFolder dir;
  std::vector<uint8_t> bytes = WritePmx(SmallPmxModel());
  PMXModel model;
  // The extension check ignores case.
  EXPECT_TRUE(LoadPmxPath(model, dir.Write("upper.PMX", bytes)).ok);
  EXPECT_EQ(model.fileType, kFileTypePMX);

  // A longer extension is refused, and the message carries the full path.
  PathOutcome longer = LoadPmxPath(model, dir.Write("model.pmxx", bytes));
  EXPECT_FALSE(longer.ok);
  EXPECT_NE(longer.output.find("Unknown extension. " + dir.path() + "/model.pmxx"), std::string::npos);
  // A refused load leaves fileType at 0, even after an earlier successful load into the same
  // model.
  EXPECT_EQ(model.fileType, 0);
  PathOutcome none = LoadPmxPath(model, dir.Write("model", bytes));
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.output.find("Unknown extension."), std::string::npos);
  // A dot in a folder name does not count as the file's extension.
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
  // A FIFO has no writer here, so a load that blocked on it would hang the test.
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
  // Runs the converter program on the sample model from a fresh working directory.
  ProcessResult good = RunVeldrun({sample, "-o", dir.path() + "/out.fbx"}, options);
  ASSERT_TRUE(good.started);
  // Each section header must show up in the program output, along with the sample's joint count.
  for (const char* line : {"[Vertices]", "[VertexIndices]", "[Textures]", "[Materials]", "[Bones]", "[Morphs]",
                           "[DisplayFrames]", "[RigidBodies]", "[Joints]", "numJoint 3"}) {
    EXPECT_NE(good.out.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(good.out.find("Can't open pmd/pmx file."), std::string::npos);

  std::vector<uint8_t> bytes = WritePmx(MannequinPmxModel());
  // Cutting the file to two thirds of its length leaves the reader short of bytes; the program
  // must exit with 1 and name the file in its message.
  bytes.resize(bytes.size() * 2 / 3);
  std::string broken = dir.Write("broken.pmx", bytes);
  ProcessResult bad = RunVeldrun({broken}, options);
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.out.find("Can't open pmd/pmx file. " + broken), std::string::npos) << bad.out;
}
