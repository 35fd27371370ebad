// The motion side file: the bone-only 76-byte case, morph tracks with their
// keys and shared names, a motion read from a VMD file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/unity/side_file_support.h"
#include "unity/AnimBytes.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Adds a track under the given name and filled flag, appends the keys as given, and raises
// lastFrame to the largest key frame, which the side file's header carries as its third int.
void AddKeys(VMDMotion& motion, const char16_t* name, uint8_t filled, std::vector<MorphKey> keys) {
  MorphTrack* track = motion.AddMorphMotion(WideString(name), filled);
  // A failed ASSERT_NE here ends only this helper; the calling test goes on.
  ASSERT_NE(track, nullptr);
  for (const MorphKey& k : keys) {
    track->keys.PushBack(k);
    if (k.frame > motion.lastFrame) motion.lastFrame = k.frame;
  }
}

// With no morph tracks, the file is only its 64-byte head plus three header ints: 64 + 3 × 4 = 76
// bytes.
TEST(AnimBytes, BoneOnlyMotionIsSeventySixBytes) {
  TestFolder folder;
  VMDMotion motion;
  motion.path = Wide(folder.File("walk.vmd"));
  motion.lastFrame = 120;
  motion.AddBoneMotion(WideString(u"センター"), 0);
  ASSERT_TRUE(WriteAnimBytesAlone(motion, folder.File("walk.anim.bytes")));

  // The head begins with the magic and the header int count (3). Every other head field stays
  // zero, since there are no chunks, floats or strings.
  std::vector<uint8_t> expected = {'A', 'N', 'M', '1', 3, 0, 0, 0};
  expected.resize(64, 0);
  // The header ints are 0, 1 and lastFrame (120), each written little-endian.
  for (uint32_t v : {0u, 1u, 120u}) {
    for (int i = 0; i < 4; ++i) expected.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  EXPECT_EQ(ReadFileBytes(folder.File("walk.anim.bytes")), expected);
}

TEST(AnimBytes, MorphTracksCarryTheirKeysAndShareNames) {
  TestFolder folder;
  VMDMotion motion;
  motion.path = Wide(folder.File("face.vmd"));
  AddKeys(motion, u"まばたき", 0, {{0.0f, 0}, {1.0f, 10}, {0.25f, 30}});
  AddKeys(motion, u"あ", 0, {{0.5f, 7}});
  // The same name once more, told apart by the filled flag of its field.
  AddKeys(motion, u"まばたき", 1, {{0.75f, 40}});
  // The repeated name still makes a third track because its filled flag differs.
  ASSERT_EQ(motion.morphTracks.count, 3u);
  ASSERT_TRUE(WriteAnimBytesAlone(motion, folder.File("face.anim.bytes")));

  ChunkFile f = ParseFile(folder.File("face.anim.bytes"));
  EXPECT_EQ(f.magic, "ANM1");
  EXPECT_EQ(f.headerInts, (std::vector<int32_t>{0, 1, 40}));
  EXPECT_TRUE(f.headerFloats.empty());
  EXPECT_EQ(f.preRecordInts + f.preRecordFloats + f.preRecordBytes, 0);
  ASSERT_EQ(f.chunks.size(), 1u);
  const Chunk& c = f.chunks[0];
  EXPECT_EQ(c.tag, "MRPH");
  EXPECT_EQ(c.intsPerRecord, 6);
  EXPECT_EQ(c.floatsPerRecord, 0);
  EXPECT_EQ(c.bytesPerRecord, 0);
  ASSERT_EQ(c.records.size(), 3u);

  const ChunkRecord& blink = c.records[0];
  // ints[4] is the name's index in the string table. The three keys come back as parallel frame
  // and weight lists, in the order they were pushed.
  EXPECT_EQ(blink.ints, (std::vector<int32_t>{3, 3, 0, 0, 0, 3}));
  EXPECT_EQ(blink.varInts, (std::vector<int32_t>{0, 10, 30}));
  EXPECT_EQ(blink.varFloats, (std::vector<float>{0.0f, 1.0f, 0.25f}));
  EXPECT_EQ(f.String(blink.ints[4]), "まばたき");

  const ChunkRecord& a = c.records[1];
  EXPECT_EQ(a.ints, (std::vector<int32_t>{1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(a.varInts, (std::vector<int32_t>{7}));
  EXPECT_EQ(a.varFloats, (std::vector<float>{0.5f}));
  EXPECT_EQ(f.String(a.ints[4]), "あ");

  EXPECT_EQ(c.records[2].ints[4], blink.ints[4]);
  EXPECT_EQ(c.records[2].varInts, (std::vector<int32_t>{40}));
  // The name shared by the first and third records is stored once.
  EXPECT_EQ(f.strings.size(), 2u);
}

// Loading merges the two 笑い keys into one track ordered by frame. The header's last int becomes
// 20, the largest frame over the bone key (5) and the morph keys.
TEST(AnimBytes, MotionReadFromAFileGetsItsSideFileBesideIt) {
  TestFolder folder;
  VmdDocument doc;
  doc.bones.push_back({"センター", "", 5});
  doc.morphs.push_back({"笑い", "", 20, 1.0f});
  doc.morphs.push_back({"笑い", "", 3, 0.5f});
  doc.morphs.push_back({"お", "", 9, 0.125f});
  const std::string path = folder.File("dance.vmd");
  ASSERT_TRUE(SaveVmd(doc, path));
  VMDMotion motion;
  ASSERT_TRUE(motion.Load(Wide(path), CpuCeiling()));
  ASSERT_TRUE(WriteAnimBytesAlone(motion, folder.File("dance.anim.bytes")));

  ChunkFile f = ParseFile(folder.File("dance.anim.bytes"));
  EXPECT_EQ(f.headerInts, (std::vector<int32_t>{0, 1, 20}));
  const Chunk* c = f.Find("MRPH");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->records.size(), 2u);
  EXPECT_EQ(f.String(c->records[0].ints[4]), "笑い");
  EXPECT_EQ(c->records[0].varInts, (std::vector<int32_t>{3, 20}));  // keys by frame
  EXPECT_EQ(c->records[0].varFloats, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_EQ(f.String(c->records[1].ints[4]), "お");
}

}  // namespace
