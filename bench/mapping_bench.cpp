// The humanoid mapping of a model whose bones all hold humanoid roles, in
// one chain (HumanoidChainModel): its time at 20,000 and 80,000 bones
// shows how it grows with them. The same chain of bones that hold none
// (BoneChainModel) shows what a bone costs without its console lines.
// "ns_per" is the time of one bone, from which the work units the mapping
// charges between two reads of the ceiling are set.
#include <benchmark/benchmark.h>

#include "core/ConfigChain.h"
#include "core/CpuCeiling.h"
#include "mmd/export/MecanimMapping.h"
#include "mmd/io/PMXImporter.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/LoadSupport.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// Every field the mapping writes back to its state before the mapping.
void ClearRoles(PMXModel& model) {
  for (const auto& bone : model.bones) {
    bone->bodyBoneType = bone->bodyBoneMatchMode = 0;
    bone->armBoneType = bone->armBoneMatchMode = 0;
    bone->legBoneType = bone->legBoneMatchMode = 0;
    bone->handBoneType = bone->handBoneMatchMode = 0;
    bone->headBoneType = bone->headBoneMatchMode = 0;
    bone->boneSide = bone->fingerType = bone->humanType = 0;
  }
}

// Arguments: bones, 1 for humanoid names.
void BM_HumanoidMapping(benchmark::State& state) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  PMXModel model;
  const int bones = static_cast<int>(state.range(0));
  FileBuffer bytes = BufferOf(WritePmx(state.range(1) ? HumanoidChainModel(bones) : BoneChainModel(bones)));
  if (!PMXImporter::LoadBuffer(model, config, WideString(u"/nonexistent/humanoid.pmx"), bytes, false, nullptr)) {
    state.SkipWithError("model not loaded");
    return;
  }
  const CpuCeiling ceiling;
  for (auto _ : state) {
    state.PauseTiming();
    ClearRoles(model);
    state.ResumeTiming();
    benchmark::DoNotOptimize(MapMecanimHumanoid(model, true, ceiling));
  }
  state.counters["ns_per"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HumanoidMapping)->Args({20000, 1})->Args({80000, 1})->Args({80000, 0})->Unit(benchmark::kMillisecond);

}  // namespace
