// One pose (forward kinematics with IK) of models whose IK work sits near
// the bound a model may ask for, next to the real models. The counter
// "work" is the bound's measure of the model; time per pose over work
// shows what one unit costs, and that a model just under the bound still
// poses in a few milliseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/ConfigChain.h"
#include "core/TextConvert.h"
#include "mmd/io/IKBudget.h"
#include "mmd/io/PMXImporter.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/RealData.h"

using namespace VELDRUN;
using namespace VELDRUN::Testing;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<PMXModel> LoadModelBytes(const std::vector<uint8_t>& bytes, const std::u16string& name) {
  XMLConfig config;
  ApplyDefaultsAndForcedFlags(config);
  FileBuffer buffer;
  buffer.Resize(static_cast<uint32_t>(bytes.size()));
  std::memcpy(buffer.bytes.data, bytes.data(), bytes.size());
  auto model = std::make_unique<PMXModel>();
  if (!PMXImporter::LoadBuffer(*model, config, WideString(name), buffer, false, {})) return nullptr;
  return model;
}

void Pose(benchmark::State& state, PMXModel* model) {
  if (!model) {
    state.SkipWithError("model did not load");
    return;
  }
  for (auto _ : state) {
    model->ResetPose();
    model->UpdateBones();
  }
  const IKWork work = MeasureIKWork(*model);
  state.counters["work"] = static_cast<double>(work.total);
  state.counters["bones"] = model->bones.count;
  state.counters["ns_per_work"] = benchmark::Counter(
      static_cast<double>(work.total), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Arguments: chains, links, iterations, plain bones.
void BM_PoseLockedChains(benchmark::State& state) {
  IKChainShape shape;
  shape.chains = static_cast<int>(state.range(0));
  shape.links = static_cast<int>(state.range(1));
  shape.iterations = static_cast<int32_t>(state.range(2));
  shape.plainBones = static_cast<int>(state.range(3));
  auto model = LoadModelBytes(WritePmx(LockedIKChainModel(shape)), u"chains.pmx");
  Pose(state, model.get());
}

void BM_PoseFile(benchmark::State& state, const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  if (bytes.empty()) {
    state.SkipWithError("the file is absent");
    return;
  }
  const std::string name = path.filename().string();
  auto model = LoadModelBytes(bytes, std::u16string(name.begin(), name.end()));
  Pose(state, model.get());
}

}  // namespace

// A leg-like model, then four shapes each just under kIKWorkPerPoseLimit:
// one chain at the iteration cap, one long chain, many short chains, many
// IK bones among many bones.
BENCHMARK(BM_PoseLockedChains)
    ->Args({6, 2, 40, 200})
    ->Args({1, 32, 1024, 0})
    ->Args({1, 1390, 1, 0})
    ->Args({50, 10, 100, 0})
    ->Args({200, 1, 1, 4300})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseFile, GenePmx, RealDataFolder() / "Gene.pmx")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseFile, GenePmd, RealDataFolder() / "Gene.pmd")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PoseFile, Sample, fs::path(VELDRUN_SOURCE_DIR) / "samples/mannequin.pmx")
    ->Unit(benchmark::kMicrosecond);
