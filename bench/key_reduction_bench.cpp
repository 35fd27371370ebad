// Key reduction of a long bake: 300 bones x 9,000 frames; every bone's
// translation stands still and its rotation moves, so half of the channels
// are constant. Run on one worker and on one worker per processor. Then a
// standing pose with a slow sway, noise below the tolerance and now and then
// a lone frame between the two tolerances, so that keys lie far apart: 100
// bones x 2,810 frames times the argument (1, 2, 4), one worker, to show the
// cost growing linearly with the stretches between keys.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <thread>

#include "core/JobQueue.h"
#include "mmd/bake/MotionRecorder.h"
#include "mmd/model/PMXModel.h"
#include "platform/Files.h"
#include "tests/fixtures/RecorderSupport.h"

using namespace VELDRUN;

namespace {

constexpr uint32_t kBones = 300;
constexpr uint32_t kFrames = 9000;

// A recorder for a model of `bones` bones, default tolerances, vertex scale 8.
MotionRecorder* NewRecorder(uint32_t bones, uint32_t frames) {
  auto* r = new MotionRecorder();
  r->Setup(Testing::KeyTolerances(), Testing::ModelWithBones(bones), static_cast<int32_t>(frames));
  return r;
}

MotionRecorder& Recorder() {
  static MotionRecorder* recorder = [] {
    MotionRecorder* r = NewRecorder(kBones, kFrames);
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

// Noise in [-1, 1) that depends on the bone and the frame only, so that
// longer recordings extend shorter ones.
float StandNoise(uint32_t bone, uint32_t frame) {
  uint32_t h = bone * 0x9E3779B9u ^ frame * 0x85EBCA6Bu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return static_cast<float>(h & 0xFFFFFF) / 8388608.0f - 1.0f;
}

MotionRecorder& Standing(uint32_t frames) {
  static std::map<uint32_t, MotionRecorder*> recorders;
  MotionRecorder*& r = recorders[frames];
  if (r) return *r;
  constexpr uint32_t bones = 100;
  r = NewRecorder(bones, frames);
  for (uint32_t b = 0; b < bones; ++b) {
    for (uint32_t f = 0; f < frames; ++f) {
      // Radians: noise of 0.008 degrees, a lone 0.025 degrees every 61 frames.
      const float noise = 1.4e-4f * StandNoise(b, f) + (f % 61 == 17 ? 4.4e-4f : 0.0f);
      Matrix3 m;
      EulerToMatrix3(m, 0.2f + 0.05f * std::sin(0.0007f * f + 0.1f * b) + noise, 0.1f + noise * 0.5f, -0.3f);
      float mat[16] = {};
      for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) mat[4 * row + c] = m.at(row, c);
      mat[12] = 0.5f + 1e-4f * StandNoise(b + bones, f);
      mat[13] = 1.0f + 0.01f * b;
      mat[14] = -0.25f;
      r->GetBone(static_cast<int32_t>(b))->SetFrame(f, mat);
    }
  }
  return *r;
}

void BM_KeyReductionStanding(benchmark::State& state) {
  const uint32_t frames = 2810 * static_cast<uint32_t>(state.range(0));
  MotionRecorder& recorder = Standing(frames);
  LibKW::CachedPararellThreadQueue queue(1);
  const CpuCeiling ceiling;
  for (auto _ : state) recorder.ReduceKeys(queue, ceiling);
  state.counters["frames"] = frames;
  state.SetItemsProcessed(state.iterations() * 100 * frames);
}

void Reduce(benchmark::State& state, unsigned workers) {
  MotionRecorder& recorder = Recorder();
  LibKW::CachedPararellThreadQueue queue(workers);
  const CpuCeiling ceiling;
  for (auto _ : state) recorder.ReduceKeys(queue, ceiling);
  state.counters["workers"] = queue.WorkerCount();
  state.SetItemsProcessed(state.iterations() * kBones * kFrames);
}

void BM_KeyReductionOneThread(benchmark::State& state) { Reduce(state, 1); }
void BM_KeyReductionAllThreads(benchmark::State& state) { Reduce(state, Platform::ProcessorCount()); }

}  // namespace

BENCHMARK(BM_KeyReductionOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyReductionAllThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyReductionStanding)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
