// Deep skeletons: the built veldrun converts a model whose bones form one
// chain (each bone the child of the one before) of 10,000, 20,000 and
// 50,000 bones, with a one-key motion. Each iteration is one process;
// reported are its wall time, its CPU time, the time per bone, its peak
// resident memory and the machine's load when the run began. Goal: the time
// per bone stays flat as the chain grows (linear time), and 50,000 bones
// convert in well under two minutes on 8 cores. Beside them, one long run
// of IK work that the run's ceiling, not a count, holds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/ConvertProcess.h"
#include "tests/fixtures/BoneModel.h"
#include "tests/fixtures/IKChainModel.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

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

// One run whose IK work sits past the bound a run used to have (10,000,000,000
// counted bone updates) and well inside the ceiling even here: one chain
// of 1,390 links at one iteration (988,989 counted updates a pose, about
// 27 ns each on this kind of machine), posed 12,539 times (the warm-up's
// first pose and 6,269 frames of two sub-steps, no warm-up time): 1.24e10
// updates, some 335 s. It converts, exit code 0; reported are its wall and
// CPU time and the CPU per counted update.
void BM_ConvertIKRun(benchmark::State& state) {
  std::string folder;
  std::vector<std::string> argv;
  IKChainShape shape;
  shape.links = 1390;
  shape.iterations = 1;
  if (!MakeConvertFolder("ik-run", folder) || !WritePmxFile(folder + "/m.pmx", LockedIKChainModel(shape)) ||
      !WriteConvertFile(folder + "/w.vmd", WriteVmd(OneKeyMotion("ik0", 6268))) ||
      !XmlConfigWriter().Global("animAwakeWaitingTime", "0").WriteTo(folder + "/m.veldrun.xml")) {
    state.SkipWithError("the executable is absent or the inputs could not be written");
    return;
  }
  argv = {ConvertExecutable(), folder + "/m.pmx", folder + "/w.vmd"};
  const ConvertFigures figures = MeasureConvertRuns(state, argv);
  constexpr double kUpdates = 12539.0 * 988989.0;
  state.counters["updates"] = kUpdates;
  state.counters["ns_per_update"] = figures.cpuSeconds * 1e9 / kUpdates;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ConvertIKRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
