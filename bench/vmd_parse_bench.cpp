// Parsing a large motion: 200,000 bone keys in 191 tracks, one of them
// holding 10,000 keys, a fifth of the keys on curves (from a palette of 16,
// as an editor's presets give, or every curve different).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mmd/motion/VMDMotion.h"
#include "tests/fixtures/VmdWriter.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;

namespace {

// 1 long track of 10000 keys plus short tracks of 1000 until 200000 keys are reached gives (200000
// - 10000) / 1000 = 190 short tracks, 191 in all, the count Parse checks.
constexpr uint32_t kTotalKeys = 200000;
constexpr uint32_t kLongTrack = 10000;
constexpr uint32_t kShortTrack = 1000;

// File order: "sorted" writes every track's keys by ascending frame,
// "shuffled" mixes all records (distinct frames per track).
std::vector<uint8_t> MakeMotion(bool shuffled, bool distinctCurves = false) {
  VmdDocument d;
  std::mt19937 rng(42);
  auto addTrack = [&](const std::string& name, uint32_t keys) {
    for (uint32_t i = 0; i < keys; ++i) {
      VmdBoneKey k;
      k.name = name;
      // Frames step by 2, so each track's frames are distinct and the long track spans frames 0 to
      // 19998.
      k.frame = i * 2;
      k.position[0] = float(i % 17);
      k.rotation[1] = 0.1f;
      k.rotation[3] = 0.995f;
      // With the palette, key i = 0, 5, 10, … gets seed 0, 1, 2, … wrapping at 16; the distinct
      // case draws from rng for every key, curved or not.
      uint32_t seed = distinctCurves ? static_cast<uint32_t>(rng()) : (i / 5) % 16;
      if (i % 5 == 0)
        k.interpolation = VmdInterpolation::Curve(20 + seed % 80, (seed / 80) % 127, 40 + (seed / 7) % 80, 127);
      d.bones.push_back(k);
    }
  };
  addTrack("センター", kLongTrack);
  // The size is checked only between tracks, so the total lands exactly on kTotalKeys only because
  // 190 whole short tracks fill the rest.
  for (uint32_t t = 0; d.bones.size() < kTotalKeys; ++t) addTrack("bone" + std::to_string(t), kShortTrack);
  // The shuffle draws from the same rng as the curves, after all tracks are built, so a given run
  // always yields the same file.
  if (shuffled) std::shuffle(d.bones.begin(), d.bones.end(), rng);
  for (uint32_t i = 0; i < 2000; ++i) d.morphs.push_back({"まばたき", "", i, 0.5f});
  return WriteVmd(d);
}

void Parse(benchmark::State& state, bool shuffled, bool distinctCurves = false) {
  std::vector<uint8_t> bytes = MakeMotion(shuffled, distinctCurves);
  FileBuffer buffer;
  buffer.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
  const CpuCeiling ceiling;
  // Only parsing is timed: the motion bytes are built and copied into the buffer once, before the
  // loop.
  for (auto _ : state) {
    VMDMotion motion;
    // Resetting the read position lets every iteration parse the same bytes from the start.
    buffer.readPosition = 0;
    bool ok = motion.Parse(buffer, ceiling);
    benchmark::DoNotOptimize(ok);
    if (!ok || motion.boneTracks.count != 191) state.SkipWithError("parse failed");
  }
  // Items count bone keys only; the 2000 morph keys are in the bytes measured but not in the
  // items.
  state.SetItemsProcessed(state.iterations() * kTotalKeys);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_VmdParseSorted(benchmark::State& state) { Parse(state, false); }
void BM_VmdParseShuffled(benchmark::State& state) { Parse(state, true); }
void BM_VmdParseDistinctCurves(benchmark::State& state) { Parse(state, false, true); }

// Evaluating the 10,000-key track at every half frame.
void BM_VmdEvaluateLongTrack(benchmark::State& state) {
  std::vector<uint8_t> bytes = MakeMotion(false);
  FileBuffer buffer;
  buffer.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
  VMDMotion motion;
  motion.Parse(buffer, CpuCeiling());
  // In the sorted file the long track's records come first, ahead of every short track.
  const AlignedArray<BoneKey>& keys = motion.boneTracks[0].keys;
  for (auto _ : state) {
    BoneMotionValue v;
    // The times run 0, 0.5, … 9999.5, which is 20000 evaluations per iteration.
    for (uint32_t f = 0; f < 2 * kLongTrack; ++f) {
      VMDMotion::EvaluateBone(v, keys, f * 0.5);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * 2 * kLongTrack);
}

}  // namespace

BENCHMARK(BM_VmdParseSorted)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmdParseShuffled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmdParseDistinctCurves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VmdEvaluateLongTrack)->Unit(benchmark::kMillisecond);
