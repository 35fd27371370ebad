// What one physics step of the bake costs on model shapes built to be hard
// in different ways, against the solver passes the physics bound charges
// it (PhysicsStepWork). "per_pass" is the step's CPU time divided by its
// charged passes: the weights in mmd/bake/PhysicsBudget.h are set so that it
// stays within twice the 30 ns a pass the bound's time assumes, on every
// row, at 1, 10 and 100 solver iterations.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <filesystem>

#include "core/ConfigChain.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/CharacterModel.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/TextSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// The sub-step of the bake at rest pose: the bodies take their bones'
// pose, the pairs are counted as the bake's step guard counts them, Bullet
// steps once, the bones take the bodies' results.
void Step(benchmark::State& state, const PmxModel& pmx, const char* file = nullptr) {
  BakeScene scene;
  ApplyDefaultsAndForcedFlags(scene.config);
  scene.config.bulletPhysics.worldSolverInfoNumIterations = static_cast<int32_t>(state.range(0));
  const bool loaded =
      file ? scene.LoadModel(Wide(file)) : scene.LoadModel(WideString(u"/nonexistent/step.pmx"), WritePmx(pmx));
  if (!loaded) {
    state.SkipWithError("model did not load");
    return;
  }
  PMXModel& model = *scene.model;
  const SharedHandle<PhysicsWorld>& world = scene.world;
  const CpuCeiling ceiling;
  model.SetupPhysics(ceiling);
  TouchingPairCounter counter(model);
  const PhysicsStep shape = StepMembers(model, world->DynamicsWorld()->getSolverInfo().m_numIterations,
                                       model.rigidBodies.count, model.joints.count);
  const float dt = world->fixedTimeStep;
  auto step = [&]() {
    model.PushPoseToBodies();
    const PairCount count = counter.CountNow(UINT64_MAX, ceiling);
    world->DynamicsWorld()->stepSimulation(dt, 1, dt);
    model.SyncPhysics(dt);
    PhysicsStep charged = shape;
    SetStepPairs(charged, count);
    return PhysicsStepWork(charged);
  };
  // Half a second for the bodies to fall, meet and settle into contacts.
  for (int i = 0; i < 30; ++i) step();
  double passes = 0;
  for (auto _ : state) passes += static_cast<double>(step());
  state.counters["bodies"] = model.rigidBodies.count;
  state.counters["joints"] = model.joints.count;
  const PairCount last = counter.CountNow(UINT64_MAX, ceiling);
  state.counters["pairs"] = static_cast<double>(last.pairs);
  state.counters["visits"] = static_cast<double>(last.visits);
  state.counters["passes"] = benchmark::Counter(passes, benchmark::Counter::kAvgIterations);
  state.counters["per_pass"] = benchmark::Counter(passes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Iterations(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

// Each body touching its neighbours in a row: many pairs a body.
void BM_StepOverlapping(benchmark::State& state) { Step(state, OverlappingBodiesModel(400, 8)); }
BENCHMARK(BM_StepOverlapping)->Apply(Iterations);

// Every body touching every other.
void BM_StepAllOverlapping(benchmark::State& state) { Step(state, OverlappingBodiesModel(300, 300)); }
BENCHMARK(BM_StepAllOverlapping)->Apply(Iterations);

// A skirt and hair of 600 bodies, each touching the bodies beside it,
// jointed along and across the chains.
void BM_StepCrowded(benchmark::State& state) { Step(state, CrowdedBodiesModel(40, 15)); }
BENCHMARK(BM_StepCrowded)->Apply(Iterations);

// Bars meeting along one axis, none touching: the pair count's own work.
void BM_StepThinBars(benchmark::State& state) { Step(state, ThinBarsModel(5000, 5000.0f)); }
BENCHMARK(BM_StepThinBars)->Apply(Iterations);

// Bars along all three axes: every sweep compares most pairs of boxes.
void BM_StepCrossedBars(benchmark::State& state) { Step(state, CrossedBarsModel(3000, 3000.0f)); }
BENCHMARK(BM_StepCrossedBars)->Apply(Iterations);

// Spheres at rest on the floor plane, none touching another.
void BM_StepRestingOnTheFloor(benchmark::State& state) { Step(state, RestingSpheresModel(4000)); }
BENCHMARK(BM_StepRestingOnTheFloor)->Apply(Iterations);

// Two joints a body.
void BM_StepJointHeavy(benchmark::State& state) { Step(state, JointHeavyModel(3000, 50)); }
BENCHMARK(BM_StepJointHeavy)->Apply(Iterations);

// Two chains of 500 jointed bodies.
void BM_StepDeepChains(benchmark::State& state) { Step(state, CrowdedBodiesModel(2, 500)); }
BENCHMARK(BM_StepDeepChains)->Apply(Iterations);

// Bodies falling onto the floor, each on a leaf under a deep bone chain.
void BM_StepFalling(benchmark::State& state) { Step(state, DeepChainBodiesModel(1000, 3000)); }
BENCHMARK(BM_StepFalling)->Apply(Iterations);

// One body: what a step costs whatever the model.
void BM_StepOneBody(benchmark::State& state) { Step(state, RestingSpheresModel(1)); }
BENCHMARK(BM_StepOneBody)->Apply(Iterations);

// 900 pairs of bodies of two kinds touching: deep and held there by their
// bones (the narrow phase of a deep pair, at every step), or just touching
// and simulated (their contacts solved). The narrow phase costs by the
// kinds of the two shapes.
void BM_StepShapePairs(benchmark::State& state, PmxShape a, PmxShape b, bool deep) {
  Step(state, ShapePairsModel(900, a, b, deep, deep));
}
BENCHMARK_CAPTURE(BM_StepShapePairs, SphereSphereDeep, kPmxSphere, kPmxSphere, true)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, SphereBoxDeep, kPmxSphere, kPmxBox, true)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, SphereCapsuleDeep, kPmxSphere, kPmxCapsule, true)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, BoxBoxDeep, kPmxBox, kPmxBox, true)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, BoxCapsuleDeep, kPmxBox, kPmxCapsule, true)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, CapsuleCapsuleDeep, kPmxCapsule, kPmxCapsule, true)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, SphereSphereShallow, kPmxSphere, kPmxSphere, false)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, SphereBoxShallow, kPmxSphere, kPmxBox, false)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, SphereCapsuleShallow, kPmxSphere, kPmxCapsule, false)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, BoxBoxShallow, kPmxBox, kPmxBox, false)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, BoxCapsuleShallow, kPmxBox, kPmxCapsule, false)->Apply(Iterations);
BENCHMARK_CAPTURE(BM_StepShapePairs, CapsuleCapsuleShallow, kPmxCapsule, kPmxCapsule, false)->Apply(Iterations);

// 300 simulated spheres, boxes and capsules piled in one spot: many
// contact points a pair while the pile spreads.
void BM_StepMixedPile(benchmark::State& state) { Step(state, MixedPileModel(300)); }
BENCHMARK(BM_StepMixedPile)->Apply(Iterations);

// Thousands of joints between the same two touching bodies, 5,000 and
// 20,000: a step of four times the joints should cost four times as much.
void BM_StepJointsOnOnePair(benchmark::State& state) { Step(state, JointsOnOnePairModel(static_cast<int>(state.range(1)))); }
BENCHMARK(BM_StepJointsOnOnePair)->ArgsProduct({{1, 10, 100}, {5000, 20000}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A character of 210 bodies of the three kinds and 229 joints, overlapping
// at rest as a real character's do (CharacterBodiesModel).
void BM_StepCharacter(benchmark::State& state) { Step(state, CharacterBodiesModel()); }
BENCHMARK(BM_StepCharacter)->Apply(Iterations);

// The real model, where present.
void BM_StepRealModel(benchmark::State& state) {
  const std::filesystem::path path = std::filesystem::path(VELDRUN_REALDATA_DIR) / "Gene.pmx";
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("no real data");
    return;
  }
  Step(state, PmxModel{}, path.string().c_str());
}
BENCHMARK(BM_StepRealModel)->Apply(Iterations);

}  // namespace
