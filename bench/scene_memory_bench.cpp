// The heap a scene's objects take, made the way the scene builder makes
// them: a bone's node with its skeleton attribute under the root, a
// bone's cluster in a skin, a bone's translation or rotation curve with
// two keys in a take's layer, a morph's shape with its moved points. Each
// row makes 20,000 of one kind in a fresh scene and reports the heap
// (mallinfo2) they added, per object ("bytes_per"); the shape rows, with 0
// and 100 moved points, give a shape's own bytes and those of a point.
// The up-front memory estimate of a run's scene
// (mmd/bake/RunBudget.h) is set from these figures.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"

namespace {

constexpr int kObjects = 20000;

// The scene and animation classes, registered with every manager made.
const bool kRegistered = FbxManager::AddModule(&FbxSceneModule());

uint64_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}

// Runs `make` (which makes kObjects objects in the scene) once per
// iteration and reports the heap it added per object.
template <typename Make>
void Measure(benchmark::State& state, Make make) {
  double perObject = 0;
  for (auto _ : state) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "");
    const uint64_t before = HeapBytes();
    make(*scene);
    const uint64_t after = HeapBytes();
    perObject = static_cast<double>(after > before ? after - before : 0) / kObjects;
    manager->Destroy();
  }
  state.counters["bytes_per"] = perObject;
}

std::vector<FbxNode*> BoneNodes(FbxScene& scene) {
  std::vector<FbxNode*> nodes;
  nodes.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    const std::string name = "bone" + std::to_string(i);
    FbxSkeleton* skeleton = FbxSkeleton::Create(&scene, name.c_str());
    FbxNode* node = FbxNode::Create(&scene, name.c_str());
    node->SetNodeAttribute(skeleton);
    scene.GetRootNode()->AddChild(node);
    nodes.push_back(node);
  }
  return nodes;
}

void BM_SceneNode(benchmark::State& state) { Measure(state, [](FbxScene& scene) { BoneNodes(scene); }); }
BENCHMARK(BM_SceneNode)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SceneCluster(benchmark::State& state) {
  FbxManager* manager = FbxManager::Create();
  FbxScene* nodesScene = FbxScene::Create(manager, "");
  const std::vector<FbxNode*> nodes = BoneNodes(*nodesScene);
  Measure(state, [&](FbxScene& scene) {
    FbxSkin* skin = FbxSkin::Create(&scene, "");
    for (int i = 0; i < kObjects; ++i) {
      FbxCluster* cluster = FbxCluster::Create(&scene, "bone");
      cluster->SetLink(nodes[static_cast<size_t>(i)]);
      cluster->SetLinkMode(FbxCluster::eNormalize);
      skin->AddCluster(cluster);
    }
  });
  manager->Destroy();
}
BENCHMARK(BM_SceneCluster)->Iterations(1)->Unit(benchmark::kMillisecond);

// A bone's node with one curve: one of the six a bone's take holds, two
// keys each, and its curve node. Less the node row: a curve's bytes.
void BM_SceneCurve(benchmark::State& state) {
  Measure(state, [](FbxScene& scene) {
    FbxAnimStack* stack = FbxAnimStack::Create(&scene, "take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(&scene, "Base Layer");
    stack->AddMember(layer);
    for (FbxNode* node : BoneNodes(scene)) {
      FbxAnimCurve* curve = node->LclTranslation.GetCurve(layer, "T", "X", true);
      curve->BeginKeyEdit();
      for (int k = 0; k < 2; ++k) {
        FbxTime time;
        time.SetSeconds(k / 30.0);
        const int key = curve->KeyAdd(time);
        curve->KeySetValue(key, 1.0f);
        curve->KeySetInterpolation(key, KFCurveFlag::Linear);
      }
      curve->EndKeyEdit();
    }
  });
}
BENCHMARK(BM_SceneCurve)->Iterations(1)->Unit(benchmark::kMillisecond);

// A morph's shape and channel with `points` moved points of a mesh of
// 1,000 points.
void BM_SceneShape(benchmark::State& state) {
  const int points = static_cast<int>(state.range(0));
  Measure(state, [points](FbxScene& scene) {
    FbxMesh* mesh = FbxMesh::Create(&scene, "mesh");
    mesh->InitControlPoints(1000);
    FbxBlendShape* blend = FbxBlendShape::Create(&scene, "MorphBlends");
    std::vector<int> indices(static_cast<size_t>(points));
    std::vector<FbxVector4> moved(static_cast<size_t>(points), FbxVector4(1, 2, 3, 0));
    for (int i = 0; i < points; ++i) indices[static_cast<size_t>(i)] = i;
    for (int i = 0; i < kObjects; ++i) {
      FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(&scene, "morph");
      FbxShape* shape = FbxShape::Create(&scene, "morph");
      shape->SetMovedPoints(mesh, 1000, indices.data(), moved.data(), points);
      blend->AddBlendShapeChannel(channel);
      channel->AddTargetShape(shape, 100.0);
    }
  });
}
BENCHMARK(BM_SceneShape)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
