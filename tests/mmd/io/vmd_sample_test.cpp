// The committed sample motion, and motions through the program's entry.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// VELDRUN_SOURCE_DIR comes from the build, so the samples are read from the source tree, not the
// working directory.
const std::string kSourceDir = VELDRUN_SOURCE_DIR;
const std::string kSample = kSourceDir + "/samples/walk.vmd";
const std::string kModel = kSourceDir + "/samples/mannequin.pmx";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(SampleMotion, CommittedFileMatchesGenerator) {
  std::ifstream in(kSample, std::ios::binary);
  ASSERT_TRUE(in) << "samples/walk.vmd missing; run make_sample_motion";
  std::vector<uint8_t> committed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Compares the committed file byte for byte with the generator's output; any difference means
  // the sample must be written again.
  EXPECT_TRUE(committed == WriteVmd(SampleWalkMotion())) << "regenerate with make_sample_motion samples/walk.vmd";

  VMDMotion motion;
  ASSERT_TRUE(motion.Load(Wide(kSample), CpuCeiling()));
  EXPECT_EQ(motion.lastFrame, 90u);
  EXPECT_EQ(motion.boneTracks.count, 13u);
  const BoneTrack* centre = motion.FindBoneTrack(WideString(u"センター"), 0);
  const BoneTrack* leftFoot = motion.FindBoneTrack(WideString(u"左足ＩＫ"), 0);
  const BoneTrack* leftArm = motion.FindBoneTrack(WideString(u"左腕"), 0);
  ASSERT_TRUE(centre && leftFoot && leftArm);
  for (const BoneTrack* t : {centre, leftFoot, leftArm}) {
    ASSERT_GT(t->keys.count, 2u);
    // A linearFlags of 0 on key 1 means curved interpolation. The loop checks that frames never
    // decrease along each track.
    EXPECT_EQ(t->keys[1].linearFlags, 0u) << "curves, not straight lines";
    for (uint32_t i = 1; i < t->keys.count; ++i) EXPECT_LE(t->keys[i - 1].frame, t->keys[i].frame);
  }
  const MorphTrack* blink = motion.FindMorphTrack(WideString(u"まばたき"), 0);
  ASSERT_TRUE(blink);
  EXPECT_EQ(blink->keys.count, 6u);
  // Frame 21 evaluates to a weight of 0.5 between the blink keys.
  EXPECT_FLOAT_EQ(VMDMotion::EvaluateMorph(*blink, 21), 0.5f);

  // The left leg's IK chain is off between frames 40 and 60.
  ShowIKState state;
  // The same state object is reused for both frames, so the second call must set enable back to 1
  // itself.
  ASSERT_TRUE(VMDMotion::EvaluateShowIK(state, 50, motion.showIKKeys));
  ASSERT_GE(state.entries.count, 1u);
  EXPECT_TRUE(state.entries[0].Name() == WideString(u"左足ＩＫ"));
  EXPECT_EQ(state.entries[0].enable, 0);
  ASSERT_TRUE(VMDMotion::EvaluateShowIK(state, 75, motion.showIKKeys));
  EXPECT_EQ(state.entries[0].enable, 1);
}

// A good motion is announced; a bad one ends the run with the reader's
// message, the entry's line and exit code 1.
TEST(SampleMotion, ThroughTheEntry) {
  // Everything the runs write stays in a scratch folder, never beside the
  // committed samples.
  TestFolder folder;
  const std::string dir = folder.path();
  const std::string out = folder.File("out.fbx");
  std::ifstream sampleIn(kSample, std::ios::binary);
  const std::string motion =
      folder.Write("walk.vmd", std::vector<uint8_t>(std::istreambuf_iterator<char>(sampleIn), {}));
  std::vector<uint8_t> bytes = WriteVmd(SampleWalkMotion());
  // Sixty bytes cover the 50-byte header, the 4-byte bone count and 6 bytes of the first bone
  // record, which triggers the ReadLock() failure checked below.
  bytes.resize(60);  // into the bone records
  const std::string bad = folder.Write("vmd_sample_bad.vmd", bytes);

  ProcessResult good = RunVeldrun({kModel, motion, "-o", out});
  ASSERT_TRUE(good.started);
  EXPECT_EQ(good.exitCode, 0) << good.out;
  EXPECT_TRUE(Contains(good.out, "Open VMD " + motion + "\n")) << good.out;

  // The bad motion sits between two good ones, so the run must stop at it.
  ProcessResult failed = RunVeldrun({kModel, motion, bad, motion, "-o", out});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(Contains(failed.out, "VMDMotion::Parse(): ReadLock() failed. numTotalBoneKeyFrame")) << failed.out;
  EXPECT_TRUE(Contains(failed.out, "Don't open vmd file. " + bad + "\n")) << failed.out;
  // The motion after the bad one is never tried.
  EXPECT_EQ(CountOf(failed.out, "Open VMD "), 1u);

  // A path that does not exist fails the same way, with exit code 1 and the same message.
  ProcessResult missing = RunVeldrun({kModel, dir + "/no_such_motion.vmd", "-o", out});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(Contains(missing.out, "Don't open vmd file. " + dir + "/no_such_motion.vmd")) << missing.out;
}
