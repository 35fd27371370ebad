// The whole conversion as the command runs it: the built veldrun converts
// Gene.pmx with gene_stand.vmd repeated to 2,810 frames (physics and IK on;
// also 2 and 4 times as many frames), and Gene.pmx alone (also with its
// vertices, triangles and vertex morphs doubled), writing the FBX file and
// the side files. Each iteration is one process; reported are its wall time,
// its CPU time, its peak resident memory, the FBX file's size and the
// machine's load when the run began. Skipped when the real files or the
// executable are absent. Goals: the dance at most 1.5 s wall and 150 MiB on
// 8 cores, the static model at most 0.25 s and 80 MiB, both growing linearly.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/ConvertProcess.h"
#include "tests/fixtures/PmxDouble.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/VmdRepeat.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace veldrun_bench;

constexpr uint32_t kConvertFrames = 2810;

struct ConvertInput {
  std::string folder;  // temporary: the long motion, the configuration, the outputs
  std::vector<std::string> argv;
  std::string fbx;
};

std::vector<uint8_t> ReadConvertFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A temporary folder for one benchmark's files and the executable's path.
bool MakeConvertInput(ConvertInput& input, std::string& exe) {
  exe = ConvertExecutable();
  if (!MakeConvertFolder("convert", input.folder)) return false;
  input.fbx = input.folder + "/gene.fbx";
  return true;
}

// The long motion and a configuration that bakes its first `frames` frames.
bool PrepareConvertInput(ConvertInput& input, uint32_t frames) {
  const fs::path real = VELDRUN::Testing::RealDataFolder();
  const std::vector<uint8_t> once = ReadConvertFile(real / "gene_stand.vmd");
  std::string exe;
  if (once.empty() || !fs::is_regular_file(real / "Gene.pmx") || !MakeConvertInput(input, exe)) return false;
  // The standing motion ends on frame 120.
  const uint32_t period = 121;
  const std::vector<uint8_t> repeated = VELDRUN::Testing::RepeatVmd(once, (frames + period - 1) / period, period);
  const std::string motion = input.folder + "/gene_stand_long.vmd";
  if (repeated.empty() || !WriteConvertFile(motion, repeated)) return false;
  const std::string conf = input.folder + "/bench.xml";
  VELDRUN::Testing::XmlConfigWriter writer;
  writer.Global("debugAnimBeginFrame", "0").Global("debugAnimEndFrame", std::to_string(frames - 1));
  if (!writer.WriteTo(conf)) return false;
  input.argv = {exe, (real / "Gene.pmx").string(), motion, "-o", input.fbx, "-conf", conf};
  return true;
}

// The model alone, as it is (1) or with its mesh and vertex morphs doubled (2).
bool PrepareStaticInput(ConvertInput& input, int copies) {
  const fs::path real = VELDRUN::Testing::RealDataFolder();
  std::string exe;
  if (!fs::is_regular_file(real / "Gene.pmx") || !MakeConvertInput(input, exe)) return false;
  std::string model = (real / "Gene.pmx").string();
  if (copies == 2) {
    model = input.folder + "/Gene2.pmx";
    const std::vector<uint8_t> doubled = VELDRUN::Testing::DoublePmxMesh(ReadConvertFile(real / "Gene.pmx"));
    if (doubled.empty() || !WriteConvertFile(model, doubled)) return false;
  }
  input.argv = {exe, model, "-o", input.fbx};
  return true;
}

// Runs the prepared conversion for every iteration and reports its figures.
void MeasureConvert(benchmark::State& state, ConvertInput& input) {
  MeasureConvertRuns(state, input.argv);
  std::error_code ec;
  const auto fbxBytes = fs::file_size(input.fbx, ec);
  state.counters["fbx_MiB"] = ec ? 0.0 : static_cast<double>(fbxBytes) / (1024.0 * 1024.0);
  fs::remove_all(input.folder, ec);
}

// Argument: how many times 2,810 frames.
void BM_ConvertGene(benchmark::State& state) {
  const auto frames = static_cast<uint32_t>(kConvertFrames * state.range(0));
  ConvertInput input;
  if (!PrepareConvertInput(input, frames)) {
    state.SkipWithError("the real files or the executable are absent");
    return;
  }
  state.counters["frames"] = frames;
  MeasureConvert(state, input);
}
BENCHMARK(BM_ConvertGene)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Argument: 1 the model as it is, 2 with its mesh and vertex morphs doubled.
void BM_ConvertGeneStatic(benchmark::State& state) {
  ConvertInput input;
  if (!PrepareStaticInput(input, static_cast<int>(state.range(0)))) {
    state.SkipWithError("the real files or the executable are absent");
    return;
  }
  MeasureConvert(state, input);
}
BENCHMARK(BM_ConvertGeneStatic)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
