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
#include "mmd/io/PMXImporter.h"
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
  for (auto _ : state) model.SetupPhysics();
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

}  // namespace
