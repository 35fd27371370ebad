// The bake on a real model: the bones that rigid bodies drive (hair, cloak,
// skirt) move in the written keys although the motion holds no such motion
// of its own beyond its keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/ConfigChain.h"
#include "tests/export/anim_bake_rig.h"
#include "tests/fixtures/RealData.h"

namespace anim_realdata_test {

using namespace anim_bake_rig;
namespace fs = std::filesystem;

// Builds the wide path of a file in the real-data folder, converting the UTF-8 string by its byte
// length.
WideString RealPath(const char* name) {
  const std::string path = (RealDataFolder() / name).string();
  return Utf8ToWide(path.data(), static_cast<int64_t>(path.size()));
}

TEST(SceneAnimationRealData, PhysicsDrivenBonesMoveInTheKeys) {
  const fs::path folder = RealDataFolder();
  // Without either file the test is skipped, not failed.
  if (!fs::is_regular_file(folder / "Gene.pmx") || !fs::is_regular_file(folder / "gene_stand.vmd"))
    GTEST_SKIP() << "no real files";
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  // This constructor loads with physics on, so bones get their rigid bodies.
  AnimRig rig(config, RealPath("Gene.pmx"));
  auto motion = std::make_shared<VMDMotion>();
  ASSERT_TRUE(motion->Load(RealPath("gene_stand.vmd"), CpuCeiling()));
  rig.motions.PushBack(motion);
  rig.Bake();
  FbxAnimLayer* layer = AnimRig::Layer(rig.Stack(0));
  ASSERT_NE(layer, nullptr);

  int driven = 0, moving = 0;
  for (const SharedHandle<PMXBone>& bone : rig.model->bones) {
    // Only bones whose body has a type other than 0 count as driven.
    if (!bone->rigidBody || bone->rigidBody->rigidBodyType == 0) continue;
    ++driven;
    float span = 0;
    // Channels 3 to 5 are rotation; span is the widest key range over them, in degrees.
    for (int c = 3; c < 6; ++c) {
      FbxAnimCurve* curve = ChannelCurve(bone->fbxNode, layer, c);
      if (!curve || curve->KeyGetCount() == 0) continue;
      float low = curve->KeyGetValue(0), high = low;
      for (int k = 0; k < curve->KeyGetCount(); ++k) {
        low = std::min(low, curve->KeyGetValue(k));
        high = std::max(high, curve->KeyGetValue(k));
      }
      span = std::max(span, high - low);
    }
    // Keys from -0.4 to 0.8 give a span of 1.2, so that bone counts as moving.
    if (span > 1.0f) ++moving;
  }
  EXPECT_GT(driven, 40);
  // At least half must move: 41 driven bones need 21 moving, since 42 >= 41.
  EXPECT_GE(moving * 2, driven) << moving << " of " << driven << " driven bones turn by more than a degree";
}

}  // namespace anim_realdata_test
