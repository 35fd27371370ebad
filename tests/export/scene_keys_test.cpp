// Key writing from a filled recorder: a key exactly where a channel's keep
// flag is set, with the recorded value, and no curve (nor curve node) for a
// channel that keeps nothing.
#include <gtest/gtest.h>

#include <vector>

#include "export/SceneAnimation.h"
#include "tests/export/anim_bake_rig.h"

namespace scene_keys_test {

using namespace anim_bake_rig;

struct ChannelFill {
  std::vector<uint8_t> keep;  // one flag per frame
  float base;                 // value at frame j: base + j
};

void FillRecord(MotionRecorder::Bone& record, const ChannelFill (&channels)[6], uint32_t frames) {
  record.translations.Resize(frames);
  record.rotations.Resize(frames);
  for (int c = 0; c < 6; ++c) {
    AlignedArray<uint8_t>& keep = c < 3 ? record.keepTranslation[c] : record.keepRotation[c - 3];
    keep.Resize(frames);
    for (uint32_t j = 0; j < frames; ++j) {
      keep[j] = channels[c].keep.empty() ? 0 : channels[c].keep[j];
      Vec4& v = c < 3 ? record.translations[j] : record.rotations[j];
      (c % 3 == 0 ? v.x : c % 3 == 1 ? v.y : v.z) = channels[c].base + static_cast<float>(j);
    }
  }
}

TEST(SceneKeys, KeysStandWhereTheKeepFlagsAreSet) {
  AnimRig rig(AnimRigConfig());
  constexpr uint32_t kFrames = 5;
  MotionRecorder recorder;
  recorder.Setup(rig.config, rig.model, kFrames - 1);
  const CpuCeiling ceiling;
  RunContext run(rig.config, ceiling);
  SceneBuilder builder(rig.model, rig.manager, rig.scene, run);
  SceneAnimationWalk walk;
  SceneBuilder::PrepareAnimationWalk(builder, rig.root, recorder, walk);

  // center: translation X on frames 0, 2, 4 and rotation Z on 0, 1, 4;
  // arm: nothing kept anywhere; every other record empty.
  const ChannelFill center[6] = {{{1, 0, 1, 0, 1}, 10}, {{}, 20}, {{}, 30}, {{}, 40}, {{}, 50}, {{1, 1, 0, 0, 1}, 60}};
  const ChannelFill arm[6] = {{{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}, {{}, 0}};
  FillRecord(*recorder.GetBone(0), center, kFrames);
  FillRecord(*recorder.GetBone(1), arm, kFrames);

  FbxAnimStack* stack = FbxAnimStack::Create(rig.scene, "keys");
  FbxAnimLayer* layer = FbxAnimLayer::Create(rig.scene, "Base Layer");
  stack->AddMember(layer);
  ASSERT_TRUE(SceneBuilder::BindAnimationCurves(walk, layer));
  SceneBuilder::WriteKeys(builder, walk, static_cast<int32_t>(kFrames));

  FbxNode* centerNode = rig.Node(u"center");
  for (int c = 0; c < 6; ++c) {
    SCOPED_TRACE(c);
    FbxAnimCurve* curve = ChannelCurve(centerNode, layer, c);
    if (center[c].keep.empty()) {
      EXPECT_EQ(curve, nullptr);
      continue;
    }
    ASSERT_NE(curve, nullptr);
    std::vector<int64_t> expected;
    for (uint32_t j = 0; j < kFrames; ++j)
      if (center[c].keep[j]) expected.push_back(j);
    ASSERT_EQ(curve->KeyGetCount(), static_cast<int>(expected.size()));
    for (int k = 0; k < curve->KeyGetCount(); ++k) {
      EXPECT_EQ(curve->KeyGetTime(k).Get(), expected[static_cast<size_t>(k)] * kTicksPerFrame);
      EXPECT_EQ(curve->KeyGetValue(k), center[c].base + static_cast<float>(expected[static_cast<size_t>(k)]));
      EXPECT_EQ(curve->KeyGetInterpolation(k), static_cast<int>(KFCurveFlag::Linear));
    }
  }
  // Two curve nodes in the layer: the center's translation and rotation.
  EXPECT_EQ(layer->GetSrcObjectCount(FbxAnimCurveNode::ClassId), 2);
  EXPECT_EQ(rig.Node(u"arm")->LclTranslation.GetCurveNode(layer), nullptr);
  EXPECT_EQ(rig.Node(u"arm")->LclRotation.GetCurveNode(layer), nullptr);
}

}  // namespace scene_keys_test
