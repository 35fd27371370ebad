// The heap a scene's objects take, made the way the scene builder makes
// them: a bone's node with its skeleton attribute under the root, a
// bone's cluster in a skin, a bone's six curves of a take (two keys each)
// in their two curve nodes, a morph's shape with its moved points. Each
// row makes 20,000 of one kind in a fresh scene and reports the heap
// (mallinfo2) they added, per object ("bytes_per"); the shape rows, with 0
// and 100 moved points, give a shape's own bytes and those of a point.
// The write rows give the resident peak the FBX writer adds over a scene
// of bones with one take and with two, and the convert rows whole runs'
// peaks per bone (the built veldrun, run as a process).
// The up-front memory estimate of a run's scene
// (mmd/bake/RunBudget.h) is set from these figures.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <fstream>

#include <string>
#include <vector>

#include "bench/ConvertProcess.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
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
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN::Testing;

namespace {

constexpr int kObjects = 20000;
const char* const kChannels[3] = {"X", "Y", "Z"};

// The scene and animation classes, registered with every manager made.
const bool kRegistered = FbxManager::AddModule(&FbxSceneModule()) && FbxManager::AddModule(&FbxIOModule());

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

// Whole conversions of a model of 20,000 bones in a chain with `motions`
// two-key motions, run as a process: its peak resident memory per bone
// ("bytes_per", the model's own records included). Less the objects below,
// what else the run holds a bone until its last side file is written.
// Registered first: a child starts from the resident peak of the process
// that forks it, which the other rows raise.
void BM_SceneConvert(benchmark::State& state) {
  const int motions = static_cast<int>(state.range(0));
  std::string folder;
  if (!veldrun_bench::MakeConvertFolder("scene-memory", folder)) {
    state.SkipWithError("no veldrun built or no temporary folder");
    return;
  }
  PmxModel pmx = OneTriangleModel("bones");
  AppendBones(pmx, kObjects);
  std::vector<std::string> argv{veldrun_bench::ConvertExecutable(), folder + "/m.pmx"};
  bool written = veldrun_bench::WriteConvertFile(argv.back(), WritePmx(pmx));
  for (int i = 0; i < motions; ++i) {
    argv.push_back(folder + "/w" + std::to_string(i) + ".vmd");
    written = written && veldrun_bench::WriteConvertFile(argv.back(), WriteVmd(OneKeyMotion("b0", 1)));
  }
  if (!written) {
    state.SkipWithError("the inputs were not written");
  } else {
    const veldrun_bench::ConvertFigures figures = veldrun_bench::MeasureConvertRuns(state, argv);
    state.counters["bytes_per"] = figures.peakMiB * 1048576.0 / kObjects;
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SceneConvert)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Whole conversions of a model of one bone with a two-key motion whose
// mesh or model records are large: `count` vertices (on one triangle),
// `count` triangles (over three vertices), or one display frame of `count`
// items (count 3: the three vertices of that triangle alone, the base).
// Reported are the run's peak resident memory ("peak_rss_MiB") and that
// peak per vertex, triangle or item ("bytes_per"); two counts of a kind give
// what each more one holds, the mesh's share of the up-front estimate
// (mmd/bake/RunBudget.h). Beside it, the smallest address-space cap under
// which the run converts ("cap_MiB", found by halving): the arrays grow by
// doubling and reserve what they do not touch, so a cap needs more than
// the resident peak, and not in proportion to the count (30,000 vertices
// 94 MiB, 60,000 169 MiB, 240,000 239 MiB on this kind of machine).
enum MeshKind { kVertices, kTriangles, kDisplayItems };
void BM_MeshConvert(benchmark::State& state) {
  const auto kind = static_cast<MeshKind>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  std::string folder;
  if (!veldrun_bench::MakeConvertFolder("mesh-memory", folder)) {
    state.SkipWithError("no veldrun built or no temporary folder");
    return;
  }
  PmxModel pmx = kind == kDisplayItems ? DisplayItemsModel(static_cast<size_t>(count)) : OneTriangleModel("mesh");
  if (kind != kDisplayItems) AppendBones(pmx, 1);
  if (kind == kVertices) {
    pmx.vertices.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) pmx.vertices[static_cast<size_t>(i)].position[0] = 0.001f * static_cast<float>(i);
  } else if (kind == kTriangles) {
    pmx.indices.resize(3 * static_cast<size_t>(count));
    for (size_t i = 0; i < pmx.indices.size(); ++i) pmx.indices[i] = static_cast<uint32_t>(i % 3);
    pmx.materials[0].indexCount = static_cast<int32_t>(pmx.indices.size());
  }
  std::vector<std::string> argv{veldrun_bench::ConvertExecutable(), folder + "/m.pmx", folder + "/w.vmd"};
  if (!veldrun_bench::WriteConvertFile(argv[1], WritePmx(pmx)) ||
      !veldrun_bench::WriteConvertFile(argv[2], WriteVmd(OneKeyMotion("b0", 1)))) {
    state.SkipWithError("the inputs were not written");
  } else {
    const veldrun_bench::ConvertFigures figures = veldrun_bench::MeasureConvertRuns(state, argv);
    state.counters["bytes_per"] = figures.peakMiB * 1048576.0 / count;
    state.counters["cap_MiB"] = veldrun_bench::SmallestAddressCapMiB(argv);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MeshConvert)
    ->Args({kVertices, 3})
    ->Args({kVertices, 120000})
    ->Args({kVertices, 240000})
    ->Args({kTriangles, 410000})
    ->Args({kTriangles, 820000})
    ->Args({kDisplayItems, 1000000})
    ->Args({kDisplayItems, 1990000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Whole conversions whose model has `count` materials, each on one triangle
// and with a texture of its own or all with one texture, or `count`
// textures and one material, or
// whose motion has `count` morph keys,
// each of a name of its own (a track each) or all of one morph (one track,
// in order, frames 0 to 99), on the model of BM_MeshConvert: what the run
// holds for them beyond what it holds when its memory is checked (the
// model and the motion read), from the check to its end. Reported: the
// resident memory when the check's summary line is printed
// ("check_rss_MiB", the process read as the line arrives), the peak
// ("peak_rss_MiB") and the difference per material, track or key
// ("held_per"); two counts of a kind give what each more one holds, the
// up-front estimate's figures (mmd/bake/RunBudget.h). Three motions of
// `count` tracks each ("held_per" still per track of one): each motion's
// side file is freed before the next, so they peak as one does.
//   420,000 tracks (load 19-22), medians of 3: one motion 219 bytes a
//   track (88 MB past the check), three motions 200 (80 MB).
enum HeldKind { kMaterials, kTextures, kMorphTracks, kMorphKeys, kMaterialsOneTexture, kMorphTracksInThreeMotions };
void BM_HeldAfterTheCheck(benchmark::State& state) {
  const auto kind = static_cast<HeldKind>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  std::string folder;
  if (!veldrun_bench::MakeConvertFolder("held-memory", folder)) {
    state.SkipWithError("no veldrun built or no temporary folder");
    return;
  }
  PmxModel pmx = OneTriangleModel("held");
  AppendBones(pmx, 1);
  VmdDocument vmd = OneKeyMotion("b0", 1);
  if (kind == kMaterials || kind == kTextures || kind == kMaterialsOneTexture) {
    pmx.materials.clear();
    pmx.indices.clear();
    for (int i = 0; i < (kind == kMaterialsOneTexture ? 1 : count); ++i)
      pmx.textures.push_back("tex" + std::to_string(i) + ".png");
    for (int i = 0; i < (kind == kTextures ? 1 : count); ++i) {
      PmxMaterial material;
      material.name = "mat" + std::to_string(i);
      material.texture = kind == kMaterialsOneTexture ? 0 : i;
      material.indexCount = 3;
      pmx.materials.push_back(material);
      for (uint32_t v = 0; v < 3; ++v) pmx.indices.push_back(v);
    }
  }
  const bool threeMotions = kind == kMorphTracksInThreeMotions;
  for (int i = 0; i < count && (kind == kMorphTracks || kind == kMorphKeys || threeMotions); ++i) {
    const bool own = kind != kMorphKeys;
    const auto frame = static_cast<uint32_t>(own ? i % 100 : static_cast<int64_t>(i) * 100 / count);
    vmd.morphs.push_back({own ? "u" + std::to_string(i) : "m", "", frame, 0.5f});
  }
  std::vector<std::string> argv{veldrun_bench::ConvertExecutable(), folder + "/m.pmx", folder + "/w.vmd"};
  if (threeMotions) argv.insert(argv.end(), {folder + "/x.vmd", folder + "/y.vmd"});
  bool written = veldrun_bench::WriteConvertFile(argv[1], WritePmx(pmx));
  for (size_t i = 2; i < argv.size(); ++i) written = written && veldrun_bench::WriteConvertFile(argv[i], WriteVmd(vmd));
  if (!written) {
    state.SkipWithError("the inputs were not written");
  } else {
    veldrun_bench::WatchedRun run;
    for (auto _ : state) {
      run = veldrun_bench::RunConvertWatched(argv, 0, "-------- XMLConfig --------------");
      state.SetIterationTime(run.wallSeconds);
      if (run.exitCode != 0 || run.rssAtMarkerMiB < 0) state.SkipWithError("the run failed or showed no summary");
    }
    state.counters["check_rss_MiB"] = run.rssAtMarkerMiB;
    state.counters["peak_rss_MiB"] = run.peakMiB;
    state.counters["held_per"] = (run.peakMiB - run.rssAtMarkerMiB) * 1048576.0 / count;
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_HeldAfterTheCheck)
    ->Args({kMaterials, 10000})
    ->Args({kMaterials, 38000})
    ->Args({kTextures, 10000})
    ->Args({kTextures, 38000})
    ->Args({kMorphTracks, 100000})
    ->Args({kMorphTracks, 420000})
    ->Args({kMorphKeys, 100000})
    ->Args({kMorphKeys, 420000})
    ->Args({kMaterialsOneTexture, 10000})
    ->Args({kMaterialsOneTexture, 38000})
    ->Args({kMorphTracksInThreeMotions, 420000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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

// A bone's six curves of a take as the scene builder makes them: three
// on its translation and three on its rotation (two curve nodes), two
// keys each.
void AddSixCurves(FbxNode& node, FbxAnimLayer* layer) {
  for (int c = 0; c < 6; ++c) {
    FbxProperty& property =
        c < 3 ? static_cast<FbxProperty&>(node.LclTranslation) : static_cast<FbxProperty&>(node.LclRotation);
    const FbxString name = property.GetName();
    FbxAnimCurve* curve = property.GetCurve(layer, name.Buffer(), kChannels[c % 3], true);
    curve->BeginKeyEdit();
    curve->KeyReserve(2);
    for (int k = 0; k < 2; ++k) {
      FbxTime time;
      time.SetSeconds(k / 30.0);
      const int key = curve->KeyAdd(time);
      curve->KeySetValue(key, 1.0f);
      curve->KeySetInterpolation(key, KFCurveFlag::Linear);
    }
    curve->EndKeyEdit();
  }
}

FbxAnimLayer* AddTake(FbxScene& scene, const char* name) {
  FbxAnimStack* stack = FbxAnimStack::Create(&scene, name);
  FbxAnimLayer* layer = FbxAnimLayer::Create(&scene, "Base Layer");
  stack->AddMember(layer);
  return layer;
}

// The six curves of a take on nodes made before the count. Per curve.
void BM_SceneCurve(benchmark::State& state) {
  double perCurve = 0;
  for (auto _ : state) {
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "");
    const std::vector<FbxNode*> nodes = BoneNodes(*scene);
    FbxAnimLayer* layer = AddTake(*scene, "take");
    const uint64_t before = HeapBytes();
    for (FbxNode* node : nodes) AddSixCurves(*node, layer);
    const uint64_t after = HeapBytes();
    perCurve = static_cast<double>(after > before ? after - before : 0) / (6.0 * kObjects);
    manager->Destroy();
  }
  state.counters["bytes_per"] = perCurve;
}
BENCHMARK(BM_SceneCurve)->Iterations(1)->Unit(benchmark::kMillisecond);

// The process's resident bytes now (VmRSS) or at their peak (VmHWM).
uint64_t StatusKilobytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stoull(line.substr(prefix.size())) * 1024;
  return 0;
}

// The FBX file of a scene of bones (node, cluster, six curves a take) with
// `takes` takes written as the converter writes it: the resident peak the
// writing adds over the made scene, per bone. The rows of one take and of
// two give the writing's bytes of a bone and of a curve.
void BM_SceneWrite(benchmark::State& state) {
  const int takes = static_cast<int>(state.range(0));
  double perBone = 0;
  for (auto _ : state) {
    FbxManager* manager = FbxManager::Create();
    FbxIOBase* exporter = FbxIOBase::Create(manager, "Exporter");
    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    FbxScene* scene = FbxScene::Create(manager, "");
    const std::vector<FbxNode*> nodes = BoneNodes(*scene);
    FbxSkin* skin = FbxSkin::Create(scene, "");
    for (FbxNode* node : nodes) {
      FbxCluster* cluster = FbxCluster::Create(scene, "bone");
      cluster->SetLink(node);
      cluster->SetLinkMode(FbxCluster::eNormalize);
      skin->AddCluster(cluster);
    }
    for (int t = 0; t < takes; ++t) {
      FbxAnimLayer* layer = AddTake(*scene, ("take" + std::to_string(t)).c_str());
      for (FbxNode* node : nodes) AddSixCurves(*node, layer);
    }
    std::string pattern = "/tmp/scene-memory-bench-XXXXXX";
    const char* folder = mkdtemp(pattern.data());
    const std::string path = std::string(folder ? folder : "/tmp") + "/scene.fbx";
    // The peak starts again from what is resident now.
    std::ofstream("/proc/self/clear_refs") << "5";
    const uint64_t before = StatusKilobytes("VmRSS");
    FbxWriter* writer = Fbx7WriterCreate(*manager, exporter, 1, 0);
    writer->SetIOSettings(settings);
    if (!writer->FileCreate(path.c_str()) || !writer->Write(scene) || !writer->FileClose())
      state.SkipWithError(exporter->GetStatus().GetMessage().Buffer());
    delete writer;
    const uint64_t peak = StatusKilobytes("VmHWM");
    perBone = static_cast<double>(peak > before ? peak - before : 0) / kObjects;
    unlink(path.c_str());
    if (folder) rmdir(folder);
    manager->Destroy();
  }
  state.counters["bytes_per"] = perBone;
}
BENCHMARK(BM_SceneWrite)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond);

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
