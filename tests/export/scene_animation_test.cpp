// The bake of motions into animation stacks, observed on the curves it
// leaves in the scene: one stack per motion with a "Base Layer", linear keys
// on the 30 fps grid that follow the motion, the bone classes, the frame
// range, the progress lines, the sub-steps and the "Null" stack.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "export/SceneAnimation.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "tests/export/anim_bake_rig.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/TextSearch.h"

namespace scene_animation_test {

using namespace anim_bake_rig;

// The motion's value at a frame between piecewise-linear keys.
double Piecewise(const std::vector<std::pair<double, double>>& keys, double frame) {
  for (size_t i = 1; i < keys.size(); ++i) {
    if (frame <= keys[i].first) {
      const double t = (frame - keys[i - 1].first) / (keys[i].first - keys[i - 1].first);
      return keys[i - 1].second + t * (keys[i].second - keys[i - 1].second);
    }
  }
  return keys.back().second;
}

const std::vector<std::pair<double, double>> kCenterX = {{0, 0}, {10, 3}, {20, -1}, {30, 2}};
const std::vector<std::pair<double, double>> kArmZ = {{0, 0}, {10, 40}, {20, -30}, {30, 10}};

VmdDocument SyntheticMotion() {
  VmdDocument d;
  for (size_t i = 0; i < kCenterX.size(); ++i) {
    const auto frame = static_cast<uint32_t>(kCenterX[i].first);
    d.bones.push_back(RigBoneKey("center", frame, static_cast<float>(kCenterX[i].second), 0));
    d.bones.push_back(RigBoneKey("arm", frame, 0, static_cast<float>(kArmZ[i].second)));
  }
  return d;
}

// Frames (key time / one frame) of a curve's keys; fails on off-grid times.
std::vector<int64_t> KeyFrames(FbxAnimCurve* curve) {
  std::vector<int64_t> frames;
  for (int k = 0; curve && k < curve->KeyGetCount(); ++k) {
    const int64_t ticks = curve->KeyGetTime(k).Get();
    EXPECT_EQ(ticks % kTicksPerFrame, 0) << ticks;
    frames.push_back(ticks / kTicksPerFrame);
  }
  return frames;
}

TEST(SceneAnimation, SyntheticMotionBecomesLinearKeysOnTheFrameGrid) {
  AnimRig rig(AnimRigConfig());
  rig.AddMotion(SyntheticMotion(), u"/motions/dance.vmd");
  rig.Bake();

  ASSERT_EQ(rig.StackCount(), 1);
  FbxAnimStack* stack = rig.Stack(0);
  EXPECT_STREQ(stack->GetName(), "dance");
  ASSERT_EQ(stack->GetSrcObjectCount(FbxAnimLayer::ClassId), 1);
  FbxAnimLayer* layer = AnimRig::Layer(stack);
  EXPECT_STREQ(layer->GetName(), "Base Layer");
  EXPECT_EQ(rig.scene->GetGlobalSettings()->GetTimeMode(), 6);

  // Translation in scene units (vertexScale 2), rotation in degrees, each
  // key where it stands in the motion.
  FbxAnimCurve* centerX = ChannelCurve(rig.Node(u"center"), layer, 0);
  FbxAnimCurve* armZ = ChannelCurve(rig.Node(u"arm"), layer, 5);
  ASSERT_TRUE(centerX && armZ);
  for (auto [curve, motion, scale] : {std::tuple{centerX, &kCenterX, 2.0}, std::tuple{armZ, &kArmZ, 1.0}}) {
    const std::vector<int64_t> frames = KeyFrames(curve);
    for (int64_t corner : {0, 10, 20, 30})
      EXPECT_NE(std::find(frames.begin(), frames.end(), corner), frames.end()) << corner;
    for (int k = 0; k < curve->KeyGetCount(); ++k) {
      EXPECT_NEAR(curve->KeyGetValue(k), scale * Piecewise(*motion, static_cast<double>(frames[k])), 2e-3)
          << "frame " << frames[k];
      EXPECT_EQ(curve->KeyGetInterpolation(k), static_cast<int>(KFCurveFlag::Linear));
    }
    // Straight stretches between the motion's keys need no keys of their own.
    EXPECT_LT(curve->KeyGetCount(), 31);
  }
  // The hand only follows the arm: its rotation stays at rest.
  for (int c = 3; c < 6; ++c)
    if (FbxAnimCurve* curve = ChannelCurve(rig.Node(u"hand"), layer, c)) {
      for (int k = 0; k < curve->KeyGetCount(); ++k) EXPECT_NEAR(curve->KeyGetValue(k), 0.0f, 1e-3);
    }
  // The rest offset of the arm from the center, scaled.
  FbxAnimCurve* armY = ChannelCurve(rig.Node(u"arm"), layer, 1);
  ASSERT_NE(armY, nullptr);
  for (int k = 0; k < armY->KeyGetCount(); ++k) EXPECT_NEAR(armY->KeyGetValue(k), 2.0f, 1e-4);

  // Progress: "Phase1" to "Phase3", every phase closed by "30/30".
  const std::string& out = rig.console;
  EXPECT_LT(out.find("Create Animation Begin."), out.find("CreateAnimation dance"));
  EXPECT_LT(out.find("Phase1"), out.find("Phase2"));
  EXPECT_LT(out.find("Phase2"), out.find("Phase3"));
  EXPECT_LT(out.find("Phase3"), out.find("Create Animation End."));
  EXPECT_EQ(CountLines(out, "0/30"), 2) << out;
  EXPECT_EQ(CountLines(out, "30/30"), 2) << out;
  EXPECT_EQ(CountLines(out, "15/30"), 2) << out;
}

TEST(SceneAnimation, StackNamesFollowTheMotionFilesAndTheNullStackComesLast) {
  struct Case {
    int32_t extFlag;
    int32_t nullFlag;
    std::vector<std::string> names;
  };
  for (const Case& c : {Case{0, 0, {"dance", "walk"}}, Case{1, 1, {"dance.vmd", "walk.vmd", "Null"}}}) {
    XMLConfig config = AnimRigConfig();
    config.globalSettings.addMotionNameExtFlag = c.extFlag;
    config.globalSettings.animNullAnimationFlag = c.nullFlag;
    AnimRig rig(config);
    VmdDocument one;
    one.bones.push_back(RigBoneKey("center", 0, 1, 0));
    rig.AddMotion(one, u"/m/dance.VMD");
    rig.AddMotion(one, u"walk.vmd");
    rig.Bake();
    ASSERT_EQ(rig.StackCount(), static_cast<int>(c.names.size()));
    for (int i = 0; i < rig.StackCount(); ++i) {
      EXPECT_EQ(rig.Stack(i)->GetName(), c.names[static_cast<size_t>(i)]);
      EXPECT_STREQ(AnimRig::Layer(rig.Stack(i))->GetName(), "Base Layer");
    }
    if (!c.nullFlag) continue;
    // "Null": one constant key 0 at time 0 on the root's translation Z, and
    // nothing else in its layer.
    FbxAnimLayer* layer = AnimRig::Layer(rig.Stack(rig.StackCount() - 1));
    EXPECT_EQ(layer->GetSrcObjectCount(FbxAnimCurveNode::ClassId), 1);
    FbxAnimCurve* z = ChannelCurve(rig.root, layer, 2);
    ASSERT_NE(z, nullptr);
    ASSERT_EQ(z->KeyGetCount(), 1);
    EXPECT_EQ(z->KeyGetTime(0).Get(), 0);
    EXPECT_EQ(z->KeyGetValue(0), 0.0f);
    EXPECT_EQ(z->KeyGetInterpolation(0), static_cast<int>(KFCurveFlag::Constant));
    EXPECT_EQ(ChannelCurve(rig.root, layer, 0), nullptr);
  }
}

// Which bones get curves: an unweighted bone passes its parent's transform
// on; a frozen bone gets none, and its subtree none when frozen recursively.
TEST(SceneAnimation, BoneClassesDecideWhichNodesAreKeyed) {
  struct Case {
    const char* name;
    int32_t nullBoneAnimation;
    int32_t freezeRecursively;  // -2: no freeze entry
    std::map<std::u16string, bool> keyed;
  };
  const Case cases[] = {
      {"all recorded", 1, -2, {{u"center", true}, {u"arm", true}, {u"hand", true}, {u"null", true}, {u"finger", true}}},
      {"null passes", 0, -2, {{u"center", true}, {u"arm", true}, {u"hand", true}, {u"null", false}, {u"finger", true}}},
      {"frozen alone", 1, 0, {{u"center", true}, {u"arm", false}, {u"hand", true}, {u"null", true}, {u"finger", true}}},
      {"frozen subtree", 1, 1, {{u"center", true}, {u"arm", false}, {u"hand", false}, {u"null", true}, {u"finger", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XMLConfig config = AnimRigConfig();
    config.globalSettings.nullBoneAnimationFlag = c.nullBoneAnimation;
    if (c.freezeRecursively != -2) {
      FreezeEntry entry;
      entry.boneName = WideString(u"arm");
      entry.recursively = c.freezeRecursively;
      config.freezeMotionList.PushBack(entry);
    }
    AnimRig rig(config);
    VmdDocument d;
    for (const char* bone : {"center", "arm", "hand", "null", "finger"}) {
      d.bones.push_back(RigBoneKey(bone, 0, 0, 0));
      d.bones.push_back(RigBoneKey(bone, 10, 0.5f, 30));
    }
    rig.AddMotion(d, u"m.vmd");
    rig.Bake();
    FbxAnimLayer* layer = AnimRig::Layer(rig.Stack(0));
    for (const auto& [bone, keyed] : c.keyed) {
      FbxNode* node = rig.Node(bone.c_str());
      EXPECT_EQ(node->LclRotation.GetCurveNode(layer) != nullptr, keyed) << node->GetName();
    }
    // Children of a bone without keys measure from the transform it passes
    // on, the rest position of the skipped bone: at frame 0 the finger stands
    // (0, 1, 0) from the null bone, the hand (0, 1, 0) from the frozen arm.
    const char16_t* child = !c.keyed.at(u"null") ? u"finger" : c.freezeRecursively == 0 ? u"hand" : nullptr;
    if (child) {
      FbxAnimCurve* y = ChannelCurve(rig.Node(child), layer, 1);
      ASSERT_NE(y, nullptr);
      EXPECT_NEAR(y->KeyGetValue(0), 2.0f, 1e-4);
    }
  }
}

// A node under the skeleton root that no bone owns is named once and left
// out of the walk with everything below it; the bones beside it are keyed
// as before.
TEST(SceneAnimation, ANodeWithoutBoneIsNamedAndLeftOutWithItsSubtree) {
  AnimRig rig(AnimRigConfig());
  FbxNode* stray = FbxNode::Create(rig.scene, "stray");
  rig.root->AddChild(stray);
  stray->AddChild(rig.Node(u"finger"));  // a bone node below it
  VmdDocument d;
  for (const char* bone : {"center", "arm", "finger"}) {
    d.bones.push_back(RigBoneKey(bone, 0, 0, 0));
    d.bones.push_back(RigBoneKey(bone, 10, 0.5f, 30));
  }
  rig.AddMotion(d, u"m.vmd");
  EXPECT_EQ(rig.Bake(), RunOutcome::Completed);
  EXPECT_EQ(CountLines(rig.console, "Nothing bone. stray"), 1) << rig.console;
  FbxAnimLayer* layer = AnimRig::Layer(rig.Stack(0));
  EXPECT_EQ(stray->LclRotation.GetCurveNode(layer), nullptr);
  EXPECT_EQ(rig.Node(u"finger")->LclRotation.GetCurveNode(layer), nullptr);
  EXPECT_NE(rig.Node(u"arm")->LclRotation.GetCurveNode(layer), nullptr);
}

// The rig with null takes on and one motion of one key, its run's context
// and the scene builder over them: the takes' entries called one by one.
struct OneMotionTakes {
  static XMLConfig NullTakesConfig() {
    XMLConfig config = AnimRigConfig();
    config.globalSettings.animNullAnimationFlag = 1;
    return config;
  }
  static RunContext RunOf(AnimRig& rig, const CpuCeiling& ceiling) {
    VmdDocument d;
    d.bones.push_back(RigBoneKey("center", 0, 1, 0));
    rig.AddMotion(d, u"m.vmd");
    return MakeRunContext(rig.config, EstimateRun(*rig.model, rig.motions, rig.config, ceiling), UINT64_MAX,
                          ceiling);
  }

  AnimRig rig{NullTakesConfig()};
  const CpuCeiling ceiling;
  RunContext run{RunOf(rig, ceiling)};
  SceneBuilder builder{rig.model, rig.manager, rig.scene, run};
};

// Without a skeleton root there is nothing to key: each entry of the bake
// says so and answers that the scene was not made, with no take left in it.
TEST(SceneAnimation, TakesWithoutASkeletonRootLeaveTheSceneNotMade) {
  OneMotionTakes takes;
  AnimRig& rig = takes.rig;
  RunContext& run = takes.run;
  SceneBuilder& builder = takes.builder;
  const std::function<RunOutcome()> entries[] = {
      [&] { return SceneBuilder::CreateAnimations(builder, nullptr); },
      [&] { return SceneBuilder::CreateAnimation(builder, nullptr, run.motions[0]); },
      [&] { return SceneBuilder::CreateNullAnimation(builder, nullptr); },
  };
  for (const auto& entry : entries) {
    ConsoleCapture console;
    EXPECT_EQ(entry(), RunOutcome::SceneNotMade);
    const std::string out = console.Take();
    EXPECT_EQ(CountLines(out, "[Error] FBX: the animation stacks have no skeleton root to key."), 1) << out;
    EXPECT_EQ(rig.StackCount(), 0);
  }
}

// A take asked for without the scene to hold it, or without its motion,
// would leave a file that passes for one with every motion: each entry
// says what could not be made and answers that the scene was not made.
TEST(SceneAnimation, TakesWithoutTheirSceneOrMotionLeaveTheSceneNotMade) {
  OneMotionTakes takes;
  AnimRig& rig = takes.rig;
  RunContext& run = takes.run;
  SceneBuilder& builder = takes.builder;
  const RunMotion missing;  // an entry whose motion is not there
  const struct {
    const char* name;
    bool scene;
    std::function<RunOutcome()> entry;
    const char* line;
  } rows[] = {
      {"motion missing", true, [&] { return SceneBuilder::CreateAnimation(builder, rig.root, missing); },
       "[Error] FBX: the animation stack of a missing motion could not be made."},
      {"scene missing", false, [&] { return SceneBuilder::CreateAnimation(builder, rig.root, run.motions[0]); },
       "[Error] FBX: the scene could not be made."},
      {"scene missing, Null", false, [&] { return SceneBuilder::CreateNullAnimation(builder, rig.root); },
       "[Error] FBX: the scene could not be made."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    builder.scene = row.scene ? rig.scene : nullptr;
    ConsoleCapture console;
    EXPECT_EQ(row.entry(), RunOutcome::SceneNotMade);
    const std::string out = console.Take();
    EXPECT_EQ(CountLines(out, row.line), 1) << out;
    EXPECT_EQ(rig.StackCount(), 0);
  }
}

TEST(SceneAnimation, MotionWithLastFrameZeroBakesOneFrame) {
  AnimRig rig(AnimRigConfig());
  VmdDocument d;
  d.bones.push_back(RigBoneKey("center", 0, 1.5f, 20));
  rig.AddMotion(d, u"pose.vmd");
  rig.Bake();
  FbxAnimLayer* layer = AnimRig::Layer(rig.Stack(0));
  FbxAnimCurve* x = ChannelCurve(rig.Node(u"center"), layer, 0);
  ASSERT_NE(x, nullptr);
  ASSERT_EQ(x->KeyGetCount(), 1);
  EXPECT_EQ(x->KeyGetTime(0).Get(), 0);
  EXPECT_NEAR(x->KeyGetValue(0), 3.0f, 1e-4);
  EXPECT_EQ(CountLines(rig.console, "0/0"), 2) << rig.console;
}

TEST(SceneAnimation, DebugRangeStartsTheStackAtTimeZero) {
  XMLConfig config = AnimRigConfig();
  config.globalSettings.debugAnimBeginFrame = 100;
  config.globalSettings.debugAnimEndFrame = 200;
  AnimRig rig(config);
  VmdDocument d;
  d.bones.push_back(RigBoneKey("center", 0, 0, 0));
  d.bones.push_back(RigBoneKey("center", 150, 15, 0));
  rig.AddMotion(d, u"long.vmd");
  rig.Bake();
  FbxAnimLayer* layer = AnimRig::Layer(rig.Stack(0));
  const std::vector<int64_t> frames = KeyFrames(ChannelCurve(rig.Node(u"center"), layer, 0));
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front(), 0);
  EXPECT_EQ(frames.back(), 50);
  // Frame 100 of the motion lies at time 0: x = 10, scaled.
  EXPECT_NEAR(ChannelCurve(rig.Node(u"center"), layer, 0)->KeyGetValue(0), 20.0f, 1e-3);
  EXPECT_EQ(CountLines(rig.console, "100/150"), 2) << rig.console;
  EXPECT_EQ(CountLines(rig.console, "150/150"), 2) << rig.console;
}

// Bullet steps per frame: rate / 30 sub-steps of 1/rate s, at least one;
// settling adds 30 x animAwakeWaitingTime + 1 whole frames to the warm-up's.
struct SubStepRig {
  static void OnTick(btDynamicsWorld* world, btScalar) { ++*static_cast<int*>(world->getWorldUserInfo()); }
};

TEST(SceneAnimation, SubStepsFollowThePhysicsRate) {
  struct Case {
    int32_t rate;
    int32_t awake;
    int expectedTicks;  // 21 frames
    bool unsupported;
  };
  const Case cases[] = {{120, 0, 21 * 4, false},
                        {45, 0, 21 * 1, false},
                        {20, 0, 21 * 1, true},
                        {120, 3, 21 * 4 + (90 + 91) * 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    AnimRig rig(AnimRigConfig(c.rate, c.awake));
    int ticks = 0;
    rig.world->DynamicsWorld()->setInternalTickCallback(&SubStepRig::OnTick, &ticks, true);
    VmdDocument d;
    d.bones.push_back(RigBoneKey("center", 0, 0, 0));
    d.bones.push_back(RigBoneKey("center", 20, 20, 0));
    rig.AddMotion(d, u"m.vmd");
    rig.Bake();
    EXPECT_EQ(ticks, c.expectedTicks);
    EXPECT_EQ(rig.console.find("Unsupported FramePerSecond " + std::to_string(c.rate)) != std::string::npos,
              c.unsupported);
  }
}

// Physics reaches the keys: a free body under gravity drags its bone down.
TEST(SceneAnimation, PhysicsDrivenBoneMovesInTheKeys) {
  PmxModel pmx = AnimRigModel();
  PmxRigidBody body;
  body.name = "hair";
  body.bone = 2;
  body.shape = 0;
  body.size[0] = 0.2f;
  body.position[1] = 2;
  body.mode = 1;
  body.mass = 1;
  pmx.bodies.push_back(body);
  AnimRig rig(AnimRigConfig(60), pmx);
  VmdDocument d;
  d.bones.push_back(RigBoneKey("center", 0, 0, 0));
  d.bones.push_back(RigBoneKey("center", 30, 0, 0));
  rig.AddMotion(d, u"still.vmd");
  rig.Bake();
  FbxAnimCurve* y = ChannelCurve(rig.Node(u"hand"), AnimRig::Layer(rig.Stack(0)), 1);
  ASSERT_NE(y, nullptr);
  ASSERT_GE(y->KeyGetCount(), 2);
  // The motion holds still; the hand, 1 above the arm at rest (2 in scene
  // units), falls with its body.
  float lowest = y->KeyGetValue(0);
  for (int k = 0; k < y->KeyGetCount(); ++k) lowest = std::min(lowest, y->KeyGetValue(k));
  EXPECT_LT(lowest, 1.5f);
}

}  // namespace scene_animation_test
