// The naming work of big models, which reads the run's ceiling as it goes:
// the bones' export names (KAKASI loaded or not) for bones with long kanji
// names, their nodes in the scene, and the materials' names (KAKASI loaded
// or not) with their Phong materials. "ns_per" is the time of one bone or
// one material, from which the work units the phases charge between two
// reads of the ceiling are set (10 ms' worth in the scene, a few
// milliseconds' in the naming); "ns_per_read" is the price of one read.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "core/Kakasi.h"
#include "export/RunContext.h"
#include "export/SceneBuilder.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "mmd/export/ExportNames.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/LoadSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

const bool kRegistered = FbxManager::AddModule(&FbxSceneModule()) && FbxManager::AddModule(&FbxIOModule());

// A name of `length` kanji, different for every i.
std::string KanjiName(int i, int length) {
  static const char* const kKanji[] = {"右", "左", "腕", "足", "首", "指", "親", "中", "薬", "小",
                                       "肩", "頭", "髪", "体", "顔", "胸", "腰", "膝", "目", "口"};
  std::string name;
  for (int k = 0; k < length; ++k) {
    name += kKanji[i % 20];
    i = i / 3 + k * 7 + 1;
  }
  return name;
}

// OneTriangleModel with `bones` bones named by KanjiName(i, 16) at the root
// level and `materials` textured materials named by KanjiName(i, 8), the
// first of them on the triangle.
PmxModel NamesModel(int bones, int materials) {
  PmxModel pmx = OneTriangleModel("names");
  BoneRun run;
  run.chain = false;
  AppendBones(pmx, bones, run);
  for (int i = 0; i < bones; ++i) pmx.bones[static_cast<size_t>(i)].name = KanjiName(i, 16);
  pmx.materials.clear();
  for (int i = 0; i < materials; ++i) {
    pmx.textures.push_back("t" + std::to_string(i) + ".png");
    PmxMaterial material;
    material.name = KanjiName(i, 8);
    material.texture = i;
    material.indexCount = i == 0 ? 3 : 0;
    pmx.materials.push_back(material);
  }
  return pmx;
}

struct Loaded {
  XMLConfig config;
  SharedHandle<PMXModel> model = std::make_shared<PMXModel>();
  bool ok = false;
};

void Load(Loaded& loaded, const PmxModel& pmx) {
  ApplyDefaultsAndForcedFlags(loaded.config);
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(loaded.config);
  FileBuffer bytes = BufferOf(WritePmx(pmx));
  loaded.ok = PMXImporter::LoadBuffer(*loaded.model, loaded.config, WideString(u"/nonexistent/names.pmx"), bytes,
                                      true, world);
}

// KAKASI for the run of one benchmark when `on`; false when asked for and
// not installed.
bool UseKakasi(bool on) {
  UnloadKakasi();
  return !on || LoadKakasi();
}

// Arguments: bones, 1 with KAKASI.
void BM_BoneExportNames(benchmark::State& state) {
  Loaded loaded;
  Load(loaded, NamesModel(static_cast<int>(state.range(0)), 1));
  if (!loaded.ok || !UseKakasi(state.range(1) != 0)) {
    state.SkipWithError("model or KAKASI not loaded");
    return;
  }
  const CpuCeiling ceiling;
  for (auto _ : state) benchmark::DoNotOptimize(PrepareExportNames(*loaded.model, loaded.config, ceiling));
  UnloadKakasi();
  state.counters["ns_per"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoneExportNames)->Args({15000, 0})->Args({15000, 1})->Unit(benchmark::kMillisecond);

// The whole scene of a model without motion, its time going to what the
// arguments make many: bones (their nodes and clusters) or materials
// (their names and Phong materials). Arguments: bones, materials, 1 with
// KAKASI.
void BM_SceneOfManyNames(benchmark::State& state) {
  Loaded loaded;
  Load(loaded, NamesModel(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
  if (!loaded.ok || !UseKakasi(state.range(2) != 0)) {
    state.SkipWithError("model or KAKASI not loaded");
    return;
  }
  const CpuCeiling ceiling;
  PrepareExportNames(*loaded.model, loaded.config, ceiling);
  RunContext run(loaded.config, ceiling);
  for (auto _ : state) {
    state.PauseTiming();
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "");
    state.ResumeTiming();
    benchmark::DoNotOptimize(SceneBuilder::CreateScene(loaded.model, manager, scene, run));
    state.PauseTiming();
    manager->Destroy();
    state.ResumeTiming();
  }
  UnloadKakasi();
  state.counters["ns_per"] = benchmark::Counter(static_cast<double>(state.range(0) + state.range(1)),
                                                benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_SceneOfManyNames)
    ->Args({15000, 1, 0})
    ->Args({1, 38000, 0})
    ->Args({1, 38000, 1})
    ->Unit(benchmark::kMillisecond);

// One read of the process's CPU clock, the price of a ceiling read.
void BM_CeilingRead(benchmark::State& state) {
  const CpuCeiling ceiling;
  for (auto _ : state) benchmark::DoNotOptimize(ceiling.Passed());
  state.counters["ns_per_read"] = benchmark::Counter(
      1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CeilingRead);

}  // namespace
