// Reading VMD files: sections, damaged files, grouping into tracks, key
// order and the conversion to the exported handedness.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/io/VMDFields.h"
#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/ReferenceCounts.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

struct ParseOutcome {
  bool ok = false;
  std::string output;
};

// Copies the bytes into a fresh FileBuffer, leaving it unsized when the input is empty, so the
// "empty" case parses a zero-length buffer. The console is captured only around Parse, so `output`
// holds exactly what parsing printed and an empty string means it printed nothing.
ParseOutcome ParseBytes(VMDMotion& motion, const std::vector<uint8_t>& bytes) {
  FileBuffer buffer;
  if (!bytes.empty()) {
    buffer.Resize(static_cast<uint32_t>(bytes.size()));
    std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
  }
  ConsoleCapture console;
  ParseOutcome r;
  r.ok = motion.Parse(buffer, CpuCeiling());
  r.output = console.Take();
  return r;
}

// Parses into a throwaway motion, for cases that check only the result and the printed text.
ParseOutcome ParseBytes(const std::vector<uint8_t>& bytes) {
  VMDMotion motion;
  return ParseBytes(motion, bytes);
}

// Builds one record in every section: two bone keys on one track at frames 0 and 10, and one key
// each of morph, camera, light and self-shadow. It also adds one show/IK key with two entries.
// With a record in each section, every section boundary and every record can be cut. The later
// bone key makes lastFrame 10.
VmdDocument FullDocument() {
  VmdDocument d;
  VmdBoneKey b;
  b.name = "センター";
  b.frame = 0;
  d.bones.push_back(b);
  b.frame = 10;
  d.bones.push_back(b);
  VmdMorphKey m;
  m.name = "まばたき";
  m.frame = 5;
  m.weight = 1;
  d.morphs.push_back(m);
  d.cameras.push_back(VmdCameraKey());
  d.lights.push_back(VmdLightKey());
  d.selfShadows.push_back(VmdSelfShadowKey());
  VmdShowIKKey s;
  s.entries.push_back({"左足ＩＫ", "", 1});
  s.entries.push_back({"右足ＩＫ", "", 0});
  d.showIK.push_back(s);
  return d;
}

// Takes the bytes by value, so each case cuts its own copy of the full file; every size used here
// is no larger than the file, so resize only shrinks.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// The first 50 bytes of an empty document are the header alone. HostileCounts appends counts after
// it by hand.
std::vector<uint8_t> Header() {
  VmdDocument d;
  std::vector<uint8_t> bytes = WriteVmd(d);
  bytes.resize(50);
  return bytes;
}

}  // namespace

// Every section boundary and every way a section can be cut short.
TEST(VmdReader, SectionsAndTruncation) {
  const std::vector<uint8_t> full = WriteVmd(FullDocument());
  // The offsets follow from the record sizes the writer uses: a 50-byte header, then for each
  // section a 4-byte count and its records. Records are 111 bytes per bone, 23 per morph, 61 per
  // camera, 28 per light and 9 per self-shadow. A show/IK key is 9 bytes plus 21 per entry. For
  // example afterBones = 50 + 4 + 2 × 111 = 276. The ASSERT confirms the writer agrees before any
  // case depends on these numbers.
  const size_t afterBones = 50 + 4 + 2 * 111;
  const size_t afterMorphs = afterBones + 4 + 23;
  const size_t afterCamera = afterMorphs + 4 + 61;
  const size_t afterLight = afterCamera + 4 + 28;
  const size_t afterShadow = afterLight + 4 + 9;
  ASSERT_EQ(full.size(), afterShadow + 4 + 9 + 2 * 21);

  struct Case {
    const char* what;
    size_t size;
    bool ok;
    const char* message;  // expected output, "" for none
  };
  // A cut inside a count prints a Read() line, and a cut inside records prints a ReadLock() line
  // with the count. A file that ends right after the bones fails, but one that ends exactly at any
  // later section boundary succeeds, so every section after the morphs is optional. Input empty or
  // shorter than the header fails and prints nothing.
  const Case cases[] = {
      {"empty", 0, false, ""},
      {"shorter than the header", 49, false, ""},
      {"header only", 50, false, "VMDMotion::Parse(): Read() failed. numTotalBoneKeyFrame\n"},
      {"two bytes of the bone count", 52, false, "VMDMotion::Parse(): Read() failed. numTotalBoneKeyFrame\n"},
      {"bone records cut", afterBones - 1, false, "VMDMotion::Parse(): ReadLock() failed. numTotalBoneKeyFrame 2\n"},
      {"ends after the bones", afterBones, false, "VMDMotion::Parse(): Read() failed. numTotalMorphKeyFrame\n"},
      {"morph records cut", afterMorphs - 5, false,
       "VMDMotion::Parse(): ReadLock() failed. numTotalMorphKeyFrame 1\n"},
      {"ends after the morphs", afterMorphs, true, ""},
      {"two bytes into the camera count", afterMorphs + 2, false,
       "VMDMotion::Parse(): Read() failed. numTotalCameraKeyFrame\n"},
      {"camera records cut", afterCamera - 1, false,
       "VMDMotion::Parse(): ReadLock() failed. numTotalCameraKeyFrame 1\n"},
      {"ends after the camera", afterCamera, true, ""},
      {"light count cut", afterCamera + 3, false, "VMDMotion::Parse(): Read() failed. numTotalLightKeyFrame\n"},
      {"light records cut", afterLight - 1, false, "VMDMotion::Parse(): ReadLock() failed. numTotalLightKeyFrame 1\n"},
      {"ends after the light", afterLight, true, ""},
      {"self-shadow count cut", afterLight + 1, false,
       "VMDMotion::Parse(): Read() failed. numTotalSelfShadowKeyFrame\n"},
      {"self-shadow records cut", afterShadow - 1, false,
       "VMDMotion::Parse(): ReadLock() failed. numTotalSelfShadowKeyFrame 1\n"},
      {"ends after the self-shadow", afterShadow, true, ""},
      {"show/IK count cut", afterShadow + 3, false, "VMDMotion::Parse(): Read() failed. numTotalShowIKKeyFrame\n"},
      {"show/IK key cut", afterShadow + 4 + 8, false, "VMDMotion::Parse(): Read() failed. showIKFrame 0\n"},
      {"show/IK entries cut", full.size() - 1, false, "VMDMotion::Parse(): ReadLock() failed. ikCount 2\n"},
      {"complete", full.size(), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VMDMotion motion;
    ParseOutcome r = ParseBytes(motion, Cut(full, c.size));
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.output, c.message);
    // A failed parse leaves no tracks and a lastFrame of 0, even in cases where the bone and morph
    // sections were read in full before a later section failed.
    if (!c.ok) {
      EXPECT_EQ(motion.boneTracks.count, 0u);
      EXPECT_EQ(motion.morphTracks.count, 0u);
      EXPECT_EQ(motion.lastFrame, 0u);
    }
  }

  // Bytes after the last section are ignored.
  std::vector<uint8_t> longer = full;
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  VMDMotion motion;
  ParseOutcome r = ParseBytes(motion, longer);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(motion.showIKKeys.count, 1u);
  EXPECT_EQ(motion.showIKKeys[0].entries.count, 2u);
  // Ten is the frame of the later bone key; the five extra bytes change nothing.
  EXPECT_EQ(motion.lastFrame, 10u);
}

TEST(VmdReader, Signature) {
  struct Case {
    std::string signature;
    bool accepted;
  };
  // Matching stops at a NUL, so junk after one is accepted. A version, case or length difference
  // without a NUL is refused, and every refusal prints the same line.
  const Case cases[] = {
      {"Vocaloid Motion Data 0002", true},
      {std::string("Vocaloid Motion Data 0002\0junk", 30), true},
      {"Vocaloid Motion Data 0003", false},
      {"vocaloid Motion Data 0002", false},
      {"Vocaloid Motion Data 00022", false},
      {"Vocaloid Motion Data", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    VmdDocument d;
    d.signature = c.signature;
    // Every case writes the same body and only the signature changes, so a refusal can come only
    // from the signature check.
    d.sections = 2;
    ParseOutcome r = ParseBytes(WriteVmd(d));
    EXPECT_EQ(r.ok, c.accepted);
    EXPECT_EQ(r.output, c.accepted ? "" : "VMDMotion::Parse(): Don't supported sign.\n");
  }
}

// Counts whose record bytes wrap around 32 bits must still be refused, and
// no count may size an allocation before it is checked.
TEST(VmdReader, HostileCounts) {
  struct Case {
    const char* what;
    int section;          // 0 bone .. 5 show/IK, 6 IK entries
    uint32_t count;
    size_t tailBytes;     // bytes after the count
    const char* message;
  };
  // In each case the count times the record size passes 2^32 by less than one record. Worked
  // example: 38693400 × 111 = 4294967400, which is 104 past 2^32, so a 32-bit product would be 104
  // and fit in the 111 tail bytes. Likewise 186737709 × 23 leaves 11 and 204522253 × 21 leaves 17.
  // With the show/IK count at its maximum, the 9 zero bytes form one complete key with no entries,
  // so the failure names key 1. Keys are therefore read one by one rather than reserved from the
  // count.
  const Case cases[] = {
      {"bone count wraps", 0, 38693400u, 111, "VMDMotion::Parse(): ReadLock() failed. numTotalBoneKeyFrame 38693400\n"},
      {"bone count maximal", 0, 0xFFFFFFFFu, 200,
       "VMDMotion::Parse(): ReadLock() failed. numTotalBoneKeyFrame 4294967295\n"},
      {"morph count wraps", 1, 186737709u, 23,
       "VMDMotion::Parse(): ReadLock() failed. numTotalMorphKeyFrame 186737709\n"},
      {"camera count wraps", 2, 70409300u, 61,
       "VMDMotion::Parse(): ReadLock() failed. numTotalCameraKeyFrame 70409300\n"},
      {"light count wraps", 3, 153391690u, 28,
       "VMDMotion::Parse(): ReadLock() failed. numTotalLightKeyFrame 153391690\n"},
      {"self-shadow count wraps", 4, 477218589u, 9,
       "VMDMotion::Parse(): ReadLock() failed. numTotalSelfShadowKeyFrame 477218589\n"},
      {"show/IK count maximal", 5, 0xFFFFFFFFu, 9, "VMDMotion::Parse(): Read() failed. showIKFrame 1\n"},
      {"IK entry count wraps", 6, 204522253u, 21, "VMDMotion::Parse(): ReadLock() failed. ikCount 204522253\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = Header();
    // Appends a zero count for each section before the tested one. For the IK entry case, all five
    // sections are empty and one show/IK key follows, whose entry count is the tested value.
    for (int s = 0; s < (c.section == 6 ? 5 : c.section); ++s) AppendU32(bytes, 0);
    if (c.section == 6) {
      AppendU32(bytes, 1);  // one show/IK key
      AppendU32(bytes, 0);  // frame
      bytes.push_back(1);   // show
    }
    AppendU32(bytes, c.count);
    // The tail is zero-filled and sized to about one record (200 bytes for the maximal bone
    // count), so only the size check can refuse the count.
    bytes.insert(bytes.end(), c.tailBytes, 0);
    ParseOutcome r = ParseBytes(bytes);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.output, c.message);
  }
}

// Tracks are identified by name and filled flag together, appear in order
// of first appearance, and hold every key sorted by frame.
TEST(VmdReader, GroupingByNameAndFilledFlag) {
  VmdDocument d;
  const std::string text14 = "abcdefghijklmn";
  // Sets rawName rather than name, so the name field holds exactly these bytes without conversion.
  auto bone = [&](const std::string& raw, uint32_t frame, float x) {
    VmdBoneKey k;
    k.rawName = raw;
    k.frame = frame;
    k.position[0] = x;
    d.bones.push_back(k);
  };
  bone(ToCp932("右腕"), 30, 1);
  // Fourteen letters plus the lone lead byte fill all 15 bytes of the name field. The name reads
  // as the 14 letters with filled set to 1, so it is a separate track from the plain 14-letter
  // name written two lines below.
  bone(text14 + "\x83", 7, 2);  // lone lead byte fills the field
  bone(ToCp932("右腕"), 0, 3);
  bone(text14, 5, 4);
  bone(ToCp932("右腕"), 10, 5);
  VmdMorphKey m;
  m.name = "まばたき";
  m.frame = 40;
  d.morphs.push_back(m);
  m.name = "あ";
  m.frame = 2;
  d.morphs.push_back(m);
  m.name = "まばたき";
  m.frame = 0;
  d.morphs.push_back(m);

  VMDMotion motion;
  ASSERT_TRUE(ParseBytes(motion, WriteVmd(d)).ok);
  // Expects three tracks in order of first appearance: 右腕, the filled 14-letter name, then the
  // plain one.
  ASSERT_EQ(motion.boneTracks.count, 3u);
  EXPECT_EQ(Utf8(motion.boneTracks[0].Name()), "右腕");
  EXPECT_EQ(motion.boneTracks[0].filled, 0);
  EXPECT_EQ(Utf8(motion.boneTracks[1].Name()), text14);
  EXPECT_EQ(motion.boneTracks[1].filled, 1);
  EXPECT_EQ(Utf8(motion.boneTracks[2].Name()), text14);
  EXPECT_EQ(motion.boneTracks[2].filled, 0);

  // The 右腕 keys were written at frames 30, 0 and 10 with x = 1, 3 and 5. After sorting they are
  // frames 0, 10 and 30 with x = 3, 5 and 1, so sorting moves whole keys, not only their frames.
  const BoneTrack& arm = motion.boneTracks[0];
  EXPECT_EQ(arm.keyCounter, 3u);
  ASSERT_EQ(arm.keys.count, 3u);
  EXPECT_EQ(arm.keys[0].frame, 0u);
  EXPECT_EQ(arm.keys[1].frame, 10u);
  EXPECT_EQ(arm.keys[2].frame, 30u);
  EXPECT_EQ(arm.keys[0].position.x, 3.0f);
  EXPECT_EQ(arm.keys[2].position.x, 1.0f);

  // A lookup needs both the name and the filled flag; the same name with flag 1 finds nothing.
  EXPECT_TRUE(motion.FindBoneTrack(WideString(u"右腕"), 0) == &motion.boneTracks[0]);
  EXPECT_TRUE(motion.FindBoneTrack(WideString(u"右腕"), 1) == nullptr);

  // まばたき first appears before あ, so it is track 0. Its keys at frames 40 and 0 are sorted to put 0
  // first, and frame 40 sets lastFrame.
  ASSERT_EQ(motion.morphTracks.count, 2u);
  EXPECT_EQ(Utf8(motion.morphTracks[0].Name()), "まばたき");
  ASSERT_EQ(motion.morphTracks[0].keys.count, 2u);
  EXPECT_EQ(motion.morphTracks[0].keys[0].frame, 0u);
  // The largest frame of bones and morphs.
  EXPECT_EQ(motion.lastFrame, 40u);
}

TEST(VmdReader, NameFieldLength) {
  struct Case {
    std::string field;
    int32_t length;
  };
  // The length counts bytes. A lead byte in the last slot, with no room for a trail byte, is
  // dropped (14). A single-byte character at the end counts (15), and a whole pair in bytes 13 and
  // 14 counts both (15). In the 12 + 3 case, 0x83 followed by 0x20 is counted as one byte, then
  // 0x20 and 'b' follow, giving 15.
  const Case cases[] = {
      {"abc", 3},
      {std::string(15, 'a'), 15},
      {std::string(14, 'a') + "\x83", 14},          // lone lead byte at the end
      {std::string(14, 'a') + "\xB1", 15},          // half-width katakana
      {std::string(13, 'a') + "\x83\x40", 15},      // a whole pair at the end
      {std::string(12, 'a') + "\x83\x20" "b", 15},  // a lead byte without its trail counts alone
      {"\x89\x45\x98\x72", 4},
  };
  for (const Case& c : cases) {
    uint8_t field[15] = {};
    std::memcpy(field, c.field.data(), c.field.size() < 15 ? c.field.size() : 15);
    EXPECT_EQ(Cp932Field15Length(field), c.length) << c.field;
  }
  // Dropping the lone lead byte makes this name convert to the same wide string as the plain 14
  // letters.
  uint8_t lone[15] = {};
  uint8_t plain[15] = {};
  std::memset(lone, 'a', 14);
  std::memset(plain, 'a', 14);
  lone[14] = 0x83;
  EXPECT_TRUE(Cp932Field15ToWide(lone) == Cp932Field15ToWide(plain));
  uint8_t arm[15] = {0x89, 0x45, 0x98, 0x72};
  EXPECT_EQ(Utf8(Cp932Field15ToWide(arm)), "右腕");
}

TEST(VmdReader, ValueConversion) {
  VmdDocument d;
  VmdBoneKey b;
  b.name = "a";
  b.frame = 1;
  // The first key holds ordinary values, to show the axis conversion alone.
  b.position[0] = 1, b.position[1] = 2, b.position[2] = 3;
  b.rotation[0] = 0.1f, b.rotation[1] = 0.2f, b.rotation[2] = 0.3f, b.rotation[3] = 0.9f;
  d.bones.push_back(b);
  b.frame = 2;
  b.position[0] = std::numeric_limits<float>::infinity();
  b.position[1] = 1.8e38f;  // 2^127 and above read as 0
  b.position[2] = -0.0f;
  b.rotation[0] = std::numeric_limits<float>::quiet_NaN();
  b.rotation[1] = 0.0f;
  b.rotation[2] = -std::numeric_limits<float>::infinity();
  b.rotation[3] = 1.0e38f;  // below 2^127: kept
  // PhysicsOff() on linear interpolation gives physicsOff 1. Frame 3 keeps linear interpolation
  // but changes bytes 2 and 3, and must read physicsOff 0.
  b.interpolation = VmdInterpolation::Linear().PhysicsOff();
  d.bones.push_back(b);
  b.frame = 3;
  b.interpolation = VmdInterpolation::Linear();
  b.interpolation.bytes[2] = 99;
  b.interpolation.bytes[3] = 14;
  d.bones.push_back(b);
  VmdCameraKey c;
  c.frame = 4;
  c.distance = 45;
  c.position[0] = 1, c.position[1] = 2, c.position[2] = 3;
  c.rotation[0] = 1;
  c.viewAngle = 30;
  c.perspective = 7;
  d.cameras.push_back(c);
  VmdLightKey l;
  l.frame = 2;
  l.color[0] = std::numeric_limits<float>::infinity();
  l.direction[2] = 0.5f;
  d.lights.push_back(l);
  VmdSelfShadowKey s;
  s.mode = 200;
  s.distance = 0.25f;
  d.selfShadows.push_back(s);
  VmdShowIKKey k;
  k.frame = 9;
  d.showIK.push_back(k);

  VMDMotion motion;
  ASSERT_TRUE(ParseBytes(motion, WriteVmd(d)).ok);
  // All three bone keys share the name "a", so they fill one track, in frame order.
  const AlignedArray<BoneKey>& keys = motion.boneTracks[0].keys;
  ASSERT_EQ(keys.count, 3u);
  EXPECT_EQ(keys[0].position.x, 1.0f);
  EXPECT_EQ(keys[0].position.y, 2.0f);
  // Converting handedness negates position z and rotation x and y, and keeps the rest: 3 becomes
  // -3, 0.1 becomes -0.1, and 0.3 and 0.9 stay.
  EXPECT_EQ(keys[0].position.z, -3.0f);
  EXPECT_EQ(keys[0].position.w, 0.0f);
  EXPECT_EQ(keys[0].rotation.x, -0.1f);
  EXPECT_EQ(keys[0].rotation.y, -0.2f);
  EXPECT_EQ(keys[0].rotation.z, 0.3f);
  EXPECT_EQ(keys[0].rotation.w, 0.9f);
  EXPECT_EQ(keys[0].physicsOff, 0);

  // In key 1, infinity and 1.8e38 read as 0. Both -0 and the negated +0 come out as +0 (signbit
  // false), so negation leaves no negative zeros behind.
  EXPECT_EQ(keys[1].position.x, 0.0f);
  EXPECT_EQ(keys[1].position.y, 0.0f);
  EXPECT_EQ(keys[1].position.z, 0.0f);
  EXPECT_FALSE(std::signbit(keys[1].position.z));
  EXPECT_EQ(keys[1].rotation.x, 0.0f);
  EXPECT_FALSE(std::signbit(keys[1].rotation.y));
  EXPECT_EQ(keys[1].rotation.z, 0.0f);
  EXPECT_EQ(keys[1].rotation.w, 1.0e38f);
  EXPECT_EQ(keys[1].physicsOff, 1);
  EXPECT_EQ(keys[2].physicsOff, 0);
  EXPECT_EQ(keys[0].sampleCount, 65u);
  EXPECT_EQ(keys[0].linearFlags, 15u);

  ASSERT_EQ(motion.cameraKeys.count, 1u);
  const CameraKey& cam = motion.cameraKeys[0];
  // The camera negates distance and position z. Rotation x of 1 becomes -57.29578, negated and
  // scaled by 180/π, while y stays +0. A perspective byte of 7 reads as 1.
  EXPECT_EQ(cam.distance, -45.0f);
  EXPECT_EQ(cam.position.z, -3.0f);
  EXPECT_EQ(cam.rotation.x, -57.29578f);
  EXPECT_EQ(cam.rotation.y, 0.0f);
  EXPECT_FALSE(std::signbit(cam.rotation.y));
  EXPECT_EQ(cam.viewAngle, 30.0f);
  EXPECT_EQ(cam.perspective, 1);
  EXPECT_EQ(cam.linearFlags, 63u);
  ASSERT_EQ(motion.lightKeys.count, 1u);
  // The infinite light colour reads as 0 and light direction z is negated. The self-shadow
  // distance is negated, while its mode byte of 200 is kept as it is.
  EXPECT_EQ(motion.lightKeys[0].color.x, 0.0f);
  EXPECT_EQ(motion.lightKeys[0].direction.z, -0.5f);
  ASSERT_EQ(motion.selfShadowKeys.count, 1u);
  EXPECT_EQ(motion.selfShadowKeys[0].mode, 200u);
  EXPECT_EQ(motion.selfShadowKeys[0].distance, -0.25f);
  // A show/IK key without entries stays.
  ASSERT_EQ(motion.showIKKeys.count, 1u);
  EXPECT_EQ(motion.showIKKeys[0].entries.count, 0u);
  EXPECT_EQ(motion.showIKKeys[0].frame, 9u);
  // Camera, light and show/IK frames do not count towards the last frame.
  EXPECT_EQ(motion.lastFrame, 3u);
}

// Bone key components and morph weights out of range: those read as 0 (a
// NaN, and what the scrubbing replaced) and those clamped to the bound are
// counted on lines of their own, each naming the first and its frame.
TEST(VmdReader, KeyValuesReadAsZeroOrClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    std::vector<std::pair<uint32_t, std::array<float, 7>>> bones;  // frame, position and rotation
    std::vector<std::pair<uint32_t, float>> morphs;                // frame, weight
    const char* output;
  } cases[] = {
      {"in range", {{1, {1, 2, 3, 0, 0, 0, 1}}}, {{1, 0.5f}}, ""},
      {"a bone position beyond the bound", {{10, {1e38f, 0, 0, 0, 0, 0, 1}}}, {},
       "VMDMotion::Parse(): Warning: 1 key values beyond 1e+06 clamped; the first, 1e+38 at frame 10.\n"},
      {"a NaN morph weight", {}, {{5, nan}},
       "VMDMotion::Parse(): Warning: 1 key values read as 0; the first, nan at frame 5.\n"},
      {"a bone position and rotation not finite", {{7, {0, inf, 0, nan, 0, 0, 1}}}, {},
       "VMDMotion::Parse(): Warning: 2 key values read as 0; the first, inf at frame 7.\n"},
      {"each outcome once", {{4, {nan, 0, 0, 0, 0, 0, 1}}}, {{3, inf}},
       "VMDMotion::Parse(): Warning: 1 key values read as 0; the first, nan at frame 4.\n"
       "VMDMotion::Parse(): Warning: 1 key values beyond 1e+06 clamped; the first, inf at frame 3.\n"},
  };
  for (const auto& c : cases) {
    VmdDocument d;
    for (const auto& [frame, values] : c.bones) {
      VmdBoneKey b;
      b.name = "a";
      b.frame = frame;
      for (int i = 0; i < 3; ++i) b.position[i] = values[static_cast<size_t>(i)];
      for (int i = 0; i < 4; ++i) b.rotation[i] = values[static_cast<size_t>(3 + i)];
      d.bones.push_back(b);
    }
    for (const auto& [frame, weight] : c.morphs) {
      VmdMorphKey m;
      m.name = "m";
      m.frame = frame;
      m.weight = weight;
      d.morphs.push_back(m);
    }
    VMDMotion motion;
    const ParseOutcome r = ParseBytes(motion, WriteVmd(d));
    ASSERT_TRUE(r.ok) << c.what;
    EXPECT_EQ(r.output, c.output) << c.what;
    // Whatever was printed, no non-finite value may be left in any bone key or morph weight.
    for (const BoneTrack& track : motion.boneTracks) {
      for (const BoneKey& key : track.keys) {
        for (float v : {key.position.x, key.position.y, key.position.z, key.rotation.x, key.rotation.y,
                        key.rotation.z, key.rotation.w})
          EXPECT_TRUE(std::isfinite(v)) << c.what;
      }
    }
    for (const MorphTrack& track : motion.morphTracks) {
      for (const MorphKey& key : track.keys) EXPECT_TRUE(std::isfinite(key.weight)) << c.what;
    }
  }
}

TEST(VmdReader, ShowIKEntries) {
  // Keys are written at frames 30 then 0 and read back sorted, so frame 0 comes first. A show byte
  // of 3 and an enable byte of 5 both read as 1. The second entry's 20 raw 'x' bytes fill its name
  // field, so it reports nameLength 20 and filled 1.
  VmdDocument d;
  VmdShowIKKey k;
  k.frame = 30;
  k.show = 0;
  k.entries.push_back({"左足ＩＫ", "", 0});
  k.entries.push_back({"", std::string(20, 'x'), 5});
  d.showIK.push_back(k);
  k.frame = 0;
  k.show = 3;
  k.entries.clear();
  d.showIK.push_back(k);
  VMDMotion motion;
  ASSERT_TRUE(ParseBytes(motion, WriteVmd(d)).ok);
  ASSERT_EQ(motion.showIKKeys.count, 2u);
  EXPECT_EQ(motion.showIKKeys[0].frame, 0u);
  EXPECT_EQ(motion.showIKKeys[0].show, 1);
  const ShowIKKey& key = motion.showIKKeys[1];
  EXPECT_EQ(key.show, 0);
  ASSERT_EQ(key.entries.count, 2u);
  EXPECT_EQ(Utf8(key.entries[0].Name()), "左足ＩＫ");
  EXPECT_EQ(key.entries[0].filled, 0);
  EXPECT_EQ(key.entries[0].enable, 0);
  EXPECT_EQ(key.entries[1].nameLength, 20u);
  EXPECT_EQ(key.entries[1].filled, 1);
  EXPECT_EQ(key.entries[1].enable, 1);
}

TEST(VmdReader, LoadFromFile) {
  std::string dir = testing::TempDir();
  std::string good = dir + "/vmd_reader_good.vmd";
  std::string empty = dir + "/vmd_reader_empty.vmd";
  ASSERT_TRUE(SaveVmd(FullDocument(), good));
  ASSERT_TRUE(WriteBytesFile(empty, {}));

  // Loading a good file records the path it was given. The three failing loads print nothing and
  // leave path empty and tracks cleared, even though this same object held the good motion before.
  VMDMotion motion;
  EXPECT_TRUE(motion.Load(Utf8ToWide(good.data(), static_cast<int64_t>(good.size())), CpuCeiling()));
  EXPECT_EQ(Utf8(motion.path), good);
  EXPECT_EQ(motion.boneTracks.count, 1u);

  ConsoleCapture console;
  EXPECT_FALSE(motion.Load(Utf8ToWide(empty.data(), static_cast<int64_t>(empty.size())), CpuCeiling()));
  EXPECT_FALSE(motion.Load(WideString(u"/nonexistent/motion.vmd"), CpuCeiling()));
  EXPECT_FALSE(motion.Load(Utf8ToWide(dir.data(), static_cast<int64_t>(dir.size())), CpuCeiling()));
  EXPECT_EQ(console.Take(), "");
  EXPECT_EQ(motion.path.length, 0u);
  EXPECT_EQ(motion.boneTracks.count, 0u);
  std::remove(good.c_str());
  std::remove(empty.c_str());
}

// Real motions made by others, with their key counts; skipped when absent.
TEST(VmdReader, RealFilesMatchReferenceCounts) {
  std::vector<ReferenceEntry> entries;
  // The reference list is optional, so the test is skipped rather than failed when it cannot be
  // read.
  if (!ReferenceEntries(".vmd", entries)) GTEST_SKIP() << "no real data";
  int checked = 0;
  for (const ReferenceEntry& entry : entries) {
    SCOPED_TRACE(entry.path.string());
    VMDMotion motion;
    std::string ps = entry.path.string();
    ASSERT_TRUE(motion.Load(Utf8ToWide(ps.data(), static_cast<int64_t>(ps.size())), CpuCeiling()));
    ExpectMotionCountsMatch(motion, entry.line);
    ++checked;
  }
  // Guards against a reference list that holds no VMD entries, in which case the loop would pass
  // without checking anything.
  EXPECT_GT(checked, 0) << "no VMD file listed";
}
