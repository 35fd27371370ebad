// The bake of one motion with physics and IK, recording and key reduction
// included. Two workloads: the largest real model (Gene.pmx) with its
// standing motion repeated end to end to 2,810 frames, skipped when the
// real files are absent; and a two-minute walk (the sample walk repeated)
// on the sample model. Beside them, the physics of a whole run of five
// dances on a character of 210 bodies against its charge checked before. The argument multiplies the frames (1, 2, 4) so that
// the cost can be seen to grow linearly. Reports wall time per bake and the
// process's peak resident memory: run one benchmark per process
// (--benchmark_filter) for a peak of that workload alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/bake/RunBudget.h"
#include "platform/CpuClock.h"
#include "tests/fixtures/CharacterModel.h"
#include "tests/fixtures/LoadSupport.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RecorderBake.h"
#include "tests/fixtures/TextSupport.h"
#include "tests/fixtures/VmdRepeat.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kGeneFrames = 2810;
constexpr int32_t kWalkFrames = 3600;

std::unique_ptr<VMDMotion> ParseMotion(const std::vector<uint8_t>& bytes) {
  FileBuffer buffer = BufferOf(bytes);
  auto motion = std::make_unique<VMDMotion>();
  if (!motion->Parse(buffer, CpuCeiling())) return nullptr;
  return motion;
}

// The sample walk (90 frames) repeated end to end.
std::unique_ptr<VMDMotion> SampleWalk(uint32_t copies) {
  const VmdDocument walk = SampleWalkMotion();
  VmdDocument d = walk;
  d.bones.clear();
  d.morphs.clear();
  for (uint32_t r = 0; r < copies; ++r) {
    for (VmdBoneKey k : walk.bones) {
      k.frame += r * 90;
      d.bones.push_back(k);
    }
    for (VmdMorphKey k : walk.morphs) {
      k.frame += r * 90;
      d.morphs.push_back(k);
    }
  }
  return ParseMotion(WriteVmd(d));
}

struct Workload {
  std::string model;
  std::unique_ptr<VMDMotion> motion;
  int32_t frames = 0;  // baked frames, 0 for all of the motion
};

// Gene.pmx with gene_stand.vmd repeated until it covers `frames` frames.
Workload Gene(int32_t frames) {
  Workload w;
  const fs::path folder = RealDataFolder();
  std::ifstream in(folder / "gene_stand.vmd", std::ios::binary);
  if (!in || !fs::is_regular_file(folder / "Gene.pmx")) return w;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unique_ptr<VMDMotion> once = ParseMotion(bytes);
  if (!once) return w;
  const uint32_t period = once->lastFrame + 1;
  const uint32_t copies = (static_cast<uint32_t>(frames) + period - 1) / period;
  w.motion = ParseMotion(RepeatVmd(bytes, copies, period));
  w.model = (folder / "Gene.pmx").string();
  w.frames = frames;
  return w;
}

Workload Walk(int32_t frames) {
  Workload w;
  w.model = std::string(VELDRUN_SOURCE_DIR) + "/samples/mannequin.pmx";
  w.motion = SampleWalk(static_cast<uint32_t>(frames / 90));
  return w;
}

// reduce: with the key reduction of the recorded frames (the whole bake as
// the export runs it), else recording only.
void Bake(benchmark::State& state, const Workload& w, bool reduce) {
  if (!w.motion) {
    state.SkipWithError("the real files are absent");
    return;
  }
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  if (w.frames > 0) {
    config.globalSettings.debugAnimBeginFrame = 0;
    config.globalSettings.debugAnimEndFrame = w.frames - 1;
  }
  uint32_t bones = 0, bodies = 0;
  int32_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<BakeScene>(config);
    if (!scene->LoadModel(Wide(w.model))) {
      state.SkipWithError("model did not load");
      return;
    }
    scene->Ready();
    const SharedHandle<PMXModel>& model = scene->model;
    const XMLConfig& run = scene->config;
    bones = model->bones.count;
    bodies = model->rigidBodies.count;
    state.ResumeTiming();

    MotionRecorder recorder;
    if (reduce) {
      PhysicsAllowance unbounded;
      BakeMotionToRecorder(model, *w.motion, run, recorder, unbounded);
    } else {
      BakeFrameSink sink;
      BakeCallbacks callbacks;
      callbacks.begin = [&](PMXModel&, const BakeRange& r) { BeginRecording(sink, recorder, model, run, r); };
      callbacks.frame = [&](PMXModel&, const BakeFrame& f) { sink.RecordFrame(f.index); };
      PhysicsAllowance unbounded;
      BakeMotion(*model, *w.motion, run, callbacks, unbounded, CpuCeiling());
    }
    frames = recorder.frameCount + 1;
    benchmark::DoNotOptimize(recorder.rootRecord.get());

    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["frames"] = frames;
  state.counters["bones"] = bones;
  state.counters["bodies"] = bodies;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_BakeGene(benchmark::State& state) {
  Bake(state, Gene(kGeneFrames * static_cast<int32_t>(state.range(0))), true);
}
void BM_BakeGeneWithoutReduction(benchmark::State& state) {
  Bake(state, Gene(kGeneFrames * static_cast<int32_t>(state.range(0))), false);
}
void BM_BakeWalk(benchmark::State& state) {
  Bake(state, Walk(kWalkFrames * static_cast<int32_t>(state.range(0))), true);
}
void BM_BakeWalkWithoutReduction(benchmark::State& state) {
  Bake(state, Walk(kWalkFrames * static_cast<int32_t>(state.range(0))), false);
}

// CharacterBodiesModel (210 bodies, 229 joints, overlapping at rest) with
// five dances of the lengths of real ones, 6,733 + 5,597 + 5,597 + 3,064 +
// 2,654 frames, each divided by the argument, baked as the driver bakes a
// run (recording and key reduction included) with every step counted.
// Reports the physics work checked before the run ("upfront", what the
// bakes will at least spend), the work the bakes counted ("counted"), their
// ratio, the process's CPU of the bakes ("cpu_s") and "exit", 0 when every
// bake completed and 1 when one stopped.
void BM_BakeCharacterDances(benchmark::State& state) {
  const uint32_t lengths[] = {6733, 5597, 5597, 3064, 2654};
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  double upfront = 0, counted = 0, cpu = 0, stopped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<BakeScene>(config);
    if (!scene->LoadModel(WideString(u"/nonexistent/character.pmx"), WritePmx(CharacterBodiesModel()))) {
      state.SkipWithError("model did not load");
      return;
    }
    scene->Ready();
    const SharedHandle<PMXModel>& model = scene->model;
    const XMLConfig& run = scene->config;
    for (uint32_t i = 0; i < 5; ++i)
      scene->AddMotion(WriteVmd(CharacterDance(lengths[i] / static_cast<uint32_t>(state.range(0)), i)),
                       WideString(u"dance.vmd"));
    const AlignedArray<SharedHandle<VMDMotion>>& motions = scene->motions;
    const CpuCeiling ceiling;
    const RunEstimate estimate = EstimateRun(*model, motions, run, ceiling);
    PhysicsAllowance physics;
    physics.workDone = PhysicsRebuildWork(model->rigidBodies.count);
    const uint64_t start = Platform::ProcessCpuNanoseconds();
    state.ResumeTiming();

    for (const SharedHandle<VMDMotion>& motion : motions) {
      MotionRecorder recorder;
      if (BakeMotionToRecorder(model, *motion, run, recorder, physics) != BakeResult::Finished) stopped = 1;
    }

    state.PauseTiming();
    cpu = static_cast<double>(Platform::ProcessCpuNanoseconds() - start) / 1e9;
    upfront = static_cast<double>(estimate.physics.total);
    counted = static_cast<double>(physics.workDone);
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["upfront"] = upfront;
  state.counters["counted"] = counted;
  state.counters["ratio"] = upfront > 0 ? counted / upfront : 0;
  state.counters["cpu_s"] = cpu;
  state.counters["exit"] = stopped;
}

}  // namespace

BENCHMARK(BM_BakeCharacterDances)->Arg(10)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BakeGene)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BakeGeneWithoutReduction)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BakeWalk)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_BakeWalkWithoutReduction)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
