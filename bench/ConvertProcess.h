#pragma once
// The benchmarks that time whole conversions run the built veldrun as a
// process: its inputs in a temporary folder, its output discarded, and the
// figures every one of them reports (wall and CPU time, peak memory, load).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace veldrun_bench {

// The built executable.
inline std::string ConvertExecutable() { return std::string(VELDRUN_BINARY_DIR) + "/veldrun"; }

// A new temporary folder "veldrun-<tag>-…"; false when the executable is
// absent or the folder could not be made.
inline bool MakeConvertFolder(const std::string& tag, std::string& folder) {
  folder = (std::filesystem::temp_directory_path() / ("veldrun-" + tag + "-XXXXXX")).string();
  return std::filesystem::is_regular_file(ConvertExecutable()) && mkdtemp(folder.data());
}

inline bool WriteConvertFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Runs the command with its output discarded, under an address-space cap
// of capBytes when it is not 0; the child's exit code (-1 when it could not
// run or ended by a signal) and resource use.
inline int RunConvert(const std::vector<std::string>& argv, rusage& usage, uint64_t capBytes = 0) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (capBytes) {
      const rlimit cap{capBytes, capBytes};
      if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(126);
    }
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

struct ConvertFigures {
  double wallSeconds = 0;  // of the last run
  double cpuSeconds = 0;   // of the last run, all its threads
  double peakMiB = 0;      // the largest of all runs
  double load = 0;         // the machine's 1-minute load when the last run began
};

// Runs the command once per iteration, timed by hand (UseManualTime); on a
// failed run the benchmark is skipped with an error. Sets the counters
// "peak_rss_MiB", "load_1min" and "cpu_s".
inline ConvertFigures MeasureConvertRuns(benchmark::State& state, const std::vector<std::string>& argv) {
  ConvertFigures figures;
  for (auto _ : state) {
    double loads[1] = {0};
    if (getloadavg(loads, 1) == 1) figures.load = loads[0];
    rusage usage{};
    const auto start = std::chrono::steady_clock::now();
    const int code = RunConvert(argv, usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(wall.count());
    figures.wallSeconds = wall.count();
    if (code != 0) {
      state.SkipWithError("the conversion failed");
      break;
    }
    figures.peakMiB = std::max(figures.peakMiB, static_cast<double>(usage.ru_maxrss) / 1024.0);
    figures.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  }
  state.counters["peak_rss_MiB"] = figures.peakMiB;
  state.counters["load_1min"] = figures.load;
  state.counters["cpu_s"] = figures.cpuSeconds;
  return figures;
}

// The smallest address-space cap, in MiB (to 2 MiB), under which the
// command converts (exit code 0), between loMiB (where it does not) and
// hiMiB (where it does); 0 when it does not even at hiMiB.
inline int SmallestAddressCapMiB(const std::vector<std::string>& argv, int loMiB = 16, int hiMiB = 4096) {
  rusage usage{};
  if (RunConvert(argv, usage, uint64_t(hiMiB) << 20) != 0) return 0;
  while (hiMiB - loMiB > 2) {
    const int mid = (loMiB + hiMiB) / 2;
    (RunConvert(argv, usage, uint64_t(mid) << 20) == 0 ? hiMiB : loMiB) = mid;
  }
  return hiMiB;
}

}  // namespace veldrun_bench
