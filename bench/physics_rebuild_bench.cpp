// The physics rebuild at the start of each motion's bake (every body and
// joint out of the world and back) on crowded models and on models whose
// bodies overlap. Taking them out costs bodies plus pairs; putting them back
// costs the pairs Bullet finds and, per body, the depth of Bullet's box
// tree, which grows with the bodies when they stand in a row (the physics
// bound counts it as bodies x bodies).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "mmd/io/PMXImporter.h"
#include "mmd/physics/BoxTreeEntry.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/LoadSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

void Rebuild(benchmark::State& state, const PmxModel& pmx) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  PMXModel model;
  FileBuffer bytes = BufferOf(WritePmx(pmx));
  if (!PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/rebuild.pmx"), bytes, true, world)) {
    state.SkipWithError("model did not load");
    return;
  }
  const CpuCeiling ceiling;
  for (auto _ : state) model.SetupPhysics(ceiling);
  const btOverlappingPairCache* cache = world->DynamicsWorld()->getBroadphase()->getOverlappingPairCache();
  state.counters["bodies"] = model.rigidBodies.count;
  state.counters["joints"] = model.joints.count;
  state.counters["pairs"] = cache->getNumOverlappingPairs();
  model.Clear();
}

// Arguments: chains, links (a skirt and hair, each body touching its
// neighbours, joined along and across the chains).
void BM_RebuildCrowdedBodies(benchmark::State& state) {
  Rebuild(state, CrowdedBodiesModel(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_RebuildCrowdedBodies)->Args({40, 25})->Args({80, 50})->Unit(benchmark::kMillisecond);

// Arguments: bodies, bodies each one reaches on either side.
void BM_RebuildOverlappingBodies(benchmark::State& state) {
  Rebuild(state, OverlappingBodiesModel(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_RebuildOverlappingBodies)
    ->Args({1000, 8})
    ->Args({4000, 8})
    ->Args({1000, 1000})
    ->Args({2000, 2000})
    ->Unit(benchmark::kMillisecond);

// Bodies in a row: each enters Bullet's box tree at its far end, so the
// tree is one chain and each body walks it down to its end and back up,
// widening every box above it; taken out in the world's order (the first
// body, then from the last back), each body leaves at the chain's end and
// every box above it narrows. Arguments: bodies, spacing in thousandths
// (below about 570 each touches its neighbours), 1 to time the entry or 0
// the taking out (the other untimed). "ns_per_link": the time over the
// links walked, bodies x (bodies - 1) / 2 (CountChainedEntryLinks).
void BM_BoxRowTree(benchmark::State& state) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  auto world = std::make_shared<PhysicsWorld>();
  world->Create(config);
  PMXModel model;
  const int bodies = static_cast<int>(state.range(0));
  FileBuffer bytes = BufferOf(WritePmx(BoxRowModel(bodies, static_cast<float>(state.range(1)) / 1000.0f)));
  if (!PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/row.pmx"), bytes, true, world)) {
    state.SkipWithError("model did not load");
    return;
  }
  const bool entry = state.range(2) != 0;
  const CpuCeiling ceiling;
  model.EnterPhysicsWorld(ceiling);
  const btOverlappingPairCache* cache = world->DynamicsWorld()->getBroadphase()->getOverlappingPairCache();
  const double pairs = cache->getNumOverlappingPairs();
  model.TearDownPhysics();
  for (auto& body : model.rigidBodies) body->CreateBody();
  const double links = static_cast<double>(CountChainedEntryLinks(model));
  model.EnterPhysicsWorld(ceiling);
  for (auto _ : state) {
    if (entry) {
      state.PauseTiming();
      model.TearDownPhysics();
      for (auto& body : model.rigidBodies) body->CreateBody();
      state.ResumeTiming();
      model.EnterPhysicsWorld(ceiling);
    } else {
      model.TearDownPhysics();
      state.PauseTiming();
      for (auto& body : model.rigidBodies) body->CreateBody();
      model.EnterPhysicsWorld(ceiling);
      state.ResumeTiming();
    }
  }
  state.counters["bodies"] = bodies;
  state.counters["pairs"] = pairs;
  state.counters["links"] = links;
  state.counters["ns_per_link"] = benchmark::Counter(links * static_cast<double>(state.iterations()) / 1e9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  model.Clear();
}
BENCHMARK(BM_BoxRowTree)
    ->ArgsProduct({{2000, 8000, 32000}, {1000}, {1, 0}})
    ->Args({8000, 500, 1})
    ->Args({8000, 500, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
