// Key reduction of a long bake: 300 bones x 9,000 frames; every bone's
// translation stands still and its rotation moves, so half of the channels
// are constant. Run on one worker and on one worker per processor.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <thread>

#include "core/JobQueue.h"
#include "mmd/MotionRecorder.h"
#include "mmd/PMXModel.h"
#include "platform/Files.h"

using namespace VELDRUN;

namespace {

constexpr uint32_t kBones = 300;
constexpr uint32_t kFrames = 9000;

MotionRecorder& Recorder() {
  static MotionRecorder* recorder = [] {
    auto model = std::make_shared<PMXModel>();
    for (uint32_t i = 0; i < kBones; ++i) model->bones.PushBack(std::make_shared<PMXBone>(model.get()));
    model->rootBone = std::make_shared<PMXBone>(model.get());
    XMLConfig config;
    config.globalSettings.vertexScale = 8.0;
    config.globalSettings.animKeyTranslationEpsilon1 = 0.002;
    config.globalSettings.animKeyTranslationEpsilon2 = 0.003;
    config.globalSettings.animKeyRotationEpsilon1 = 0.02;
    config.globalSettings.animKeyRotationEpsilon2 = 0.03;
    auto* r = new MotionRecorder();
    r->Setup(config, model, kFrames);
    for (uint32_t b = 0; b < kBones; ++b) {
      float speed = 0.002f + 0.0001f * (b % 37), phase = 0.1f * b;
      for (uint32_t f = 0; f < kFrames; ++f) {
        Matrix3 m;
        EulerToMatrix3(m, 0.6f * std::sin(phase + speed * f), 0.3f * std::sin(phase + 2 * speed * f),
                       0.2f * std::cos(speed * f));
        float mat[16] = {};
        for (int row = 0; row < 3; ++row)
          for (int c = 0; c < 3; ++c) mat[4 * row + c] = m.at(row, c);
        mat[12] = 0.5f;
        mat[13] = 1.0f + 0.01f * b;
        mat[14] = -0.25f;
        r->GetBone(static_cast<int32_t>(b))->SetFrame(f, mat);
      }
    }
    return r;
  }();
  return *recorder;
}

void Reduce(benchmark::State& state, unsigned workers) {
  MotionRecorder& recorder = Recorder();
  LibKW::CachedPararellThreadQueue queue(workers);
  for (auto _ : state) recorder.ReduceKeys(queue);
  state.counters["workers"] = queue.WorkerCount();
  state.SetItemsProcessed(state.iterations() * kBones * kFrames);
}

void BM_KeyReductionOneThread(benchmark::State& state) { Reduce(state, 1); }
void BM_KeyReductionAllThreads(benchmark::State& state) { Reduce(state, Platform::ProcessorCount()); }

}  // namespace

BENCHMARK(BM_KeyReductionOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyReductionAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
