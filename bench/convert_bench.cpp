// The whole conversion as the command runs it: the built veldrun converts
// Gene.pmx with gene_stand.vmd repeated to 2,810 frames (physics and IK on),
// writing the FBX file and the side files. Each iteration is one process;
// reported are its wall time, its CPU time, its peak resident memory, the FBX file's size
// and the machine's load when the run began. Skipped when the real files or
// the executable are absent.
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

// The long motion and a configuration that bakes its first 2,810 frames.
bool PrepareConvertInput(ConvertInput& input) {
  const fs::path real = VELDRUN::Testing::kRealDataFolder;
  std::ifstream in(real / "gene_stand.vmd", std::ios::binary);
  const std::string exe = std::string(VELDRUN_BINARY_DIR) + "/veldrun";
  if (!in || !fs::is_regular_file(real / "Gene.pmx") || !fs::is_regular_file(exe)) return false;
  const std::vector<uint8_t> once((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The standing motion ends on frame 120.
  const uint32_t period = 121;
  const std::vector<uint8_t> repeated =
      VELDRUN::Testing::RepeatVmd(once, (kConvertFrames + period - 1) / period, period);
  std::string folder = (fs::temp_directory_path() / "veldrun-convert-XXXXXX").string();
  if (repeated.empty() || !mkdtemp(folder.data())) return false;
  input.folder = folder;
  const std::string motion = folder + "/gene_stand_long.vmd";
  std::ofstream(motion, std::ios::binary).write(reinterpret_cast<const char*>(repeated.data()),
                                                static_cast<std::streamsize>(repeated.size()));
  const std::string conf = folder + "/bench.xml";
  VELDRUN::Testing::XmlConfigWriter writer;
  writer.Global("debugAnimBeginFrame", "0").Global("debugAnimEndFrame", std::to_string(kConvertFrames - 1));
  if (!writer.WriteTo(conf)) return false;
  input.fbx = folder + "/gene.fbx";
  input.argv = {exe, (real / "Gene.pmx").string(), motion, "-o", input.fbx, "-conf", conf};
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

void BM_ConvertGene(benchmark::State& state) {
  ConvertInput input;
  if (!PrepareConvertInput(input)) {
    state.SkipWithError("the real files or the executable are absent");
    return;
  }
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
  state.counters["frames"] = kConvertFrames;
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["fbx_MiB"] = fbxMiB;
  state.counters["load_1min"] = load;
  state.counters["cpu_s"] = cpu;  // of the last run, all its threads
  std::error_code ec;
  fs::remove_all(input.folder, ec);
}
BENCHMARK(BM_ConvertGene)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
