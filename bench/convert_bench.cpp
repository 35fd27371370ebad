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
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixtures/PmxDouble.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/VmdRepeat.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace {

namespace fs = std::filesystem;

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

bool WriteConvertFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A temporary folder for one benchmark's files and the executable's path.
bool MakeConvertFolder(ConvertInput& input, std::string& exe) {
  exe = std::string(VELDRUN_BINARY_DIR) + "/veldrun";
  std::string folder = (fs::temp_directory_path() / "veldrun-convert-XXXXXX").string();
  if (!fs::is_regular_file(exe) || !mkdtemp(folder.data())) return false;
  input.folder = folder;
  input.fbx = folder + "/gene.fbx";
  return true;
}

// The long motion and a configuration that bakes its first `frames` frames.
bool PrepareConvertInput(ConvertInput& input, uint32_t frames) {
  const fs::path real = VELDRUN::Testing::kRealDataFolder;
  const std::vector<uint8_t> once = ReadConvertFile(real / "gene_stand.vmd");
  std::string exe;
  if (once.empty() || !fs::is_regular_file(real / "Gene.pmx") || !MakeConvertFolder(input, exe)) return false;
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
  const fs::path real = VELDRUN::Testing::kRealDataFolder;
  std::string exe;
  if (!fs::is_regular_file(real / "Gene.pmx") || !MakeConvertFolder(input, exe)) return false;
  std::string model = (real / "Gene.pmx").string();
  if (copies == 2) {
    model = input.folder + "/Gene2.pmx";
    const std::vector<uint8_t> doubled = VELDRUN::Testing::DoublePmxMesh(ReadConvertFile(real / "Gene.pmx"));
    if (doubled.empty() || !WriteConvertFile(model, doubled)) return false;
  }
  input.argv = {exe, model, "-o", input.fbx};
  return true;
}

// Runs the command with its output discarded; the child's exit code and
// resource use.
int RunConvert(const std::vector<std::string>& argv, rusage& usage) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs the prepared conversion for every iteration and reports its figures.
void MeasureConvert(benchmark::State& state, ConvertInput& input) {
  double peakMiB = 0, fbxMiB = 0, load = 0, cpu = 0;
  for (auto _ : state) {
    double loads[1] = {0};
    if (getloadavg(loads, 1) == 1) load = loads[0];
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int code = RunConvert(input.argv, usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    if (code != 0) {
      state.SkipWithError("the conversion failed");
      break;
    }
    peakMiB = std::max(peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::error_code ec;
    fbxMiB = static_cast<double>(fs::file_size(input.fbx, ec)) / (1024.0 * 1024.0);
  }
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["fbx_MiB"] = fbxMiB;
  state.counters["load_1min"] = load;
  state.counters["cpu_s"] = cpu;  // of the last run, all its threads
  std::error_code ec;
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
