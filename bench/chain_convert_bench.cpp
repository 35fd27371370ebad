// Deep skeletons: the built veldrun converts a model whose bones form one
// chain (each bone the child of the one before) of 10,000, 20,000 and
// 50,000 bones, with a one-key motion. Each iteration is one process;
// reported are its wall time, its CPU time, the time per bone, its peak
// resident memory and the machine's load when the run began. Goal: the time
// per bone stays flat as the chain grows (linear time), and 50,000 bones
// convert in well under two minutes on 8 cores.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace VELDRUN::Testing;

PmxModel ChainModel(int bones) {
  PmxModel chain;
  chain.name = "chain";
  for (int i = 0; i < 3; ++i) {
    PmxVertex v;
    v.position[0] = static_cast<float>(i == 1);
    v.position[1] = static_cast<float>(i == 2);
    chain.vertices.push_back(v);
  }
  chain.indices = {0, 1, 2};
  PmxMaterial material;
  material.name = "m";
  material.indexCount = 3;
  chain.materials.push_back(material);
  for (int i = 0; i < bones; ++i) {
    PmxBone bone;
    bone.name = "b" + std::to_string(i);
    bone.parent = i - 1;
    bone.position[1] = static_cast<float>(i) * 0.01f;
    chain.bones.push_back(bone);
  }
  return chain;
}

bool WriteChainFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// The executable, the model and motion in a temporary folder, and the output.
bool PrepareChain(int bones, std::string& folder, std::vector<std::string>& argv) {
  const std::string exe = std::string(VELDRUN_BINARY_DIR) + "/veldrun";
  folder = (fs::temp_directory_path() / "veldrun-chain-XXXXXX").string();
  if (!fs::is_regular_file(exe) || !mkdtemp(folder.data())) return false;
  VmdDocument motion;
  VmdBoneKey key;
  key.name = "b0";
  key.frame = 3;
  motion.bones.push_back(key);
  const std::string model = folder + "/chain.pmx";
  const std::string vmd = folder + "/walk.vmd";
  if (!WritePmxFile(model, ChainModel(bones)) || !WriteChainFile(vmd, WriteVmd(motion))) return false;
  argv = {exe, model, vmd, "-o", folder + "/chain.fbx"};
  return true;
}

int RunChainConvert(const std::vector<std::string>& argv, rusage& usage) {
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

// Argument: the number of bones.
void BM_ConvertBoneChain(benchmark::State& state) {
  const int bones = static_cast<int>(state.range(0));
  std::string folder;
  std::vector<std::string> argv;
  if (!PrepareChain(bones, folder, argv)) {
    state.SkipWithError("the executable is absent or the inputs could not be written");
    return;
  }
  double peakMiB = 0, load = 0, cpu = 0, wallSeconds = 0;
  for (auto _ : state) {
    double loads[1] = {0};
    if (getloadavg(loads, 1) == 1) load = loads[0];
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int code = RunChainConvert(argv, usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    wallSeconds = wall.count();
    if (code != 0) {
      state.SkipWithError("the conversion failed");
      break;
    }
    peakMiB = std::max(peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  state.counters["bones"] = bones;
  state.counters["cpu_s"] = cpu;
  state.counters["wall_us_per_bone"] = wallSeconds * 1e6 / bones;
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["load_1min"] = load;
  std::error_code ec;
  fs::remove_all(folder, ec);
}
BENCHMARK(BM_ConvertBoneChain)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
