// Deep skeletons: the built veldrun converts a model whose bones form one
// chain (each bone the child of the one before) of 10,000, 20,000 and
// 50,000 bones, with a one-key motion. Each iteration is one process;
// reported are its wall time, its CPU time, the time per bone, its peak
// resident memory and the machine's load when the run began. Goal: the time
// per bone stays flat as the chain grows (linear time), and 50,000 bones
// convert in well under two minutes on 8 cores.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/ConvertProcess.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"

namespace {

using namespace VELDRUN::Testing;
using namespace veldrun_bench;

// The model and motion in a temporary folder, and the command.
bool PrepareChain(int bones, std::string& folder, std::vector<std::string>& argv) {
  if (!MakeConvertFolder("chain", folder)) return false;
  const std::string model = folder + "/chain.pmx";
  const std::string vmd = folder + "/walk.vmd";
  if (!WritePmxFile(model, BoneChainModel(bones)) || !WriteConvertFile(vmd, WriteVmd(OneKeyMotion("b0", 3)))) return false;
  argv = {ConvertExecutable(), model, vmd, "-o", folder + "/chain.fbx"};
  return true;
}

// Argument: the number of bones.
void BM_ConvertBoneChain(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  std::string folder;
  std::vector<std::string> argv;
  if (!PrepareChain(bones, folder, argv)) {
    state.SkipWithError("the executable is absent or the inputs could not be written");
    return;
  }
  const ConvertFigures figures = MeasureConvertRuns(state, argv);
  state.counters["bones"] = bones;
  state.counters["wall_us_per_bone"] = figures.wallSeconds * 1e6 / bones;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ConvertBoneChain)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
