#pragma once
// A small model and a scene made around it for the animation bake tests:
// the model is read from a written PMX file, every file bone gets a node
// under the root bone's node (the skeleton shape the bake walks), and the
// bake runs through SceneBuilder::CreateAnimations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/TextConvert.h"
#include "core/XMLConfig.h"
#include "export/SceneBuilder.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/ConsoleCapture.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"

namespace anim_bake_rig {

using namespace VELDRUN;
using namespace VELDRUN::Testing;

// FBX ticks of one frame at 30 frames per second.
constexpr int64_t kTicksPerFrame = 1539538600;

// center at the origin, arm (0, 1, 0) and hand (0, 2, 0) below it, an
// unweighted "null" bone at (1, 1, 0) with "finger" (1, 2, 0) below it.
// Every bone but "null" carries a vertex.
inline PmxModel AnimRigModel() {
  PmxModel m;
  struct BoneRow {
    const char* name;
    float x, y;
    int32_t parent;
  };
  const BoneRow rows[] = {{"center", 0, 0, -1}, {"arm", 0, 1, 0}, {"hand", 0, 2, 1}, {"null", 1, 1, 0},
                          {"finger", 1, 2, 3}};
  for (const BoneRow& row : rows) {
    PmxBone b;
    b.name = row.name;
    b.position[0] = row.x;
    b.position[1] = row.y;
    b.parent = row.parent;
    b.flags |= kPmxBoneMovable;
    m.bones.push_back(b);
  }
  for (int32_t bone : {0, 1, 2, 4}) {
    PmxVertex v;
    v.position[0] = rows[bone].x;
    v.position[1] = rows[bone].y;
    v.bones[0] = bone;
    m.vertices.push_back(v);
  }
  m.indices = {0, 1, 2, 1, 2, 3};
  PmxMaterial mat;
  mat.name = "skin";
  mat.indexCount = 6;
  m.materials.push_back(mat);
  return m;
}

inline VmdBoneKey RigBoneKey(const char* name, uint32_t frame, float x, float zDegrees) {
  VmdBoneKey k;
  k.name = name;
  k.frame = frame;
  k.position[0] = x;
  const float half = zDegrees * 3.14159265358979f / 360.0f;
  k.rotation[2] = std::sin(half);
  k.rotation[3] = std::cos(half);
  return k;
}

inline XMLConfig AnimRigConfig(int32_t rate = 30, int32_t awake = 0) {
  XMLConfig config;
  config.globalSettings.ApplyDefaults();
  config.bulletPhysics.ApplyDefaults();
  config.bulletPhysics.framePerSecond = rate;
  config.bulletPhysics.worldAddFloorPlane = 0;
  config.globalSettings.animAwakeWaitingTime = awake;
  config.globalSettings.vertexScale = 2.0;
  config.globalSettings.animNullAnimationFlag = 0;
  config.globalSettings.addMotionNameExtFlag = 0;
  return config;
}

// The model, its world, a scene with the bone nodes, and the bake's output.
struct AnimRig {
  XMLConfig config;
  SharedHandle<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
  SharedHandle<PMXModel> model = std::make_shared<PMXModel>();
  AlignedArray<SharedHandle<VMDMotion>> motions;
  FbxManager* manager = nullptr;
  FbxScene* scene = nullptr;
  FbxNode* root = nullptr;
  std::string console;

  explicit AnimRig(const XMLConfig& c, const PmxModel& pmx = AnimRigModel()) : config(c) {
    world->Create(config);
    FileBuffer bytes = BufferOf(WritePmx(pmx));
    ConsoleCapture quiet;
    const bool ok = PMXImporter::LoadBuffer(*model, config, WideString(u"/nonexistent/rig.pmx"), bytes,
                                            !pmx.bodies.empty(), world);
    quiet.Take();
    EXPECT_TRUE(ok);
    BuildNodes();
  }

  // A model file, with physics.
  AnimRig(const XMLConfig& c, const WideString& path) : config(c) {
    world->Create(config);
    ConsoleCapture quiet;
    const bool ok = PMXImporter::Load(*model, config, path, true, world);
    quiet.Take();
    EXPECT_TRUE(ok);
    BuildNodes();
  }

  void BuildNodes() {
    FbxManager::AddModule(&FbxSceneModule());
    manager = FbxManager::Create();
    scene = FbxScene::Create(manager, "");
    root = FbxNode::Create(scene, "Root");
    model->rootBone->fbxNode = root;
    for (const SharedHandle<PMXBone>& bone : model->bones) {
      const NarrowString name = WideToUtf8(bone->nameJp);
      bone->fbxNode = FbxNode::Create(scene, name.c_str());
    }
    for (const SharedHandle<PMXBone>& bone : model->bones) {
      FbxNode* parent = bone->parentBone && bone->parentBone->fbxNode ? bone->parentBone->fbxNode : root;
      parent->AddChild(bone->fbxNode);
    }
  }
  ~AnimRig() {
    manager->Destroy();
    FbxManager::RemoveModule(&FbxSceneModule());
    model->Clear();
  }

  void AddMotion(const VmdDocument& document, const char16_t* path) {
    auto motion = std::make_shared<VMDMotion>();
    FileBuffer bytes = BufferOf(WriteVmd(document));
    EXPECT_TRUE(motion->Parse(bytes, CpuCeiling()));
    motion->path = WideString(path);
    motions.PushBack(motion);
  }

  // Runs the bake of every motion, as a run without bounds but its own,
  // and keeps the console text; how it ended.
  RunOutcome Bake() {
    const CpuCeiling ceiling;
    RunContext run = MakeRunContext(config, EstimateRun(*model, motions, config, ceiling), UINT64_MAX, ceiling);
    SceneBuilder builder(model, manager, scene, run);
    ConsoleCapture capture;
    const RunOutcome outcome = SceneBuilder::CreateAnimations(builder, root);
    console = capture.Take();
    return outcome;
  }

  FbxNode* Node(const char16_t* boneName) const { return model->FindBone(WideString(boneName))->fbxNode; }

  int StackCount() const { return scene->GetSrcObjectCount(FbxAnimStack::ClassId); }
  FbxAnimStack* Stack(int i) const { return static_cast<FbxAnimStack*>(scene->GetSrcObject(FbxAnimStack::ClassId, i)); }
  static FbxAnimLayer* Layer(FbxAnimStack* stack) {
    return stack ? static_cast<FbxAnimLayer*>(stack->GetSrcObject(FbxAnimLayer::ClassId, 0)) : nullptr;
  }
};

// Channel c (0-2 translation, 3-5 rotation) of a node in a layer, or null.
inline FbxAnimCurve* ChannelCurve(FbxNode* node, FbxAnimLayer* layer, int c) {
  static const char* const axes[3] = {"X", "Y", "Z"};
  FbxProperty property = c < 3 ? static_cast<FbxProperty>(node->LclTranslation)
                               : static_cast<FbxProperty>(node->LclRotation);
  const FbxString name = property.GetName();
  return property.GetCurve(layer, name.Buffer(), axes[c % 3], false);
}

}  // namespace anim_bake_rig
