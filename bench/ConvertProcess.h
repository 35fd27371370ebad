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
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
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

// One run of the command watched line by line: its console (standard output
// and error together), the process's CPU and resident memory when it
// printed `marker` (read from /proc as the line arrives, to the kernel's
// tick, the process going on meanwhile), and at its end.
struct WatchedRun {
  int exitCode = -1;        // -1 when it could not run or a signal ended it
  int signal = 0;           // the signal that ended it, 0 when it exited
  double cpuSeconds = 0;    // all its threads, user and system
  double cpuAtMarker = -1;  // -1 when it never printed `marker`
  double rssAtMarkerMiB = -1;
  double wallSeconds = 0;
  double peakMiB = 0;
  std::vector<std::string> lines;
};

// The process's CPU so far (all its threads), in seconds; -1 when unread.
inline double ProcessCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // After the name: state (field 3) ... utime (14), stime (15).
  for (int i = 3; i < 14 && fields >> field; ++i) {}
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return -1;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's resident memory now, in MiB; -1 when unread.
inline double ProcessResidentMiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return -1;
}

// Runs the command under an inherited CPU limit of cpuLimitSeconds (soft
// and hard alike, as `ulimit -t` sets it; none when 0), its console read
// line by line.
inline WatchedRun RunConvertWatched(const std::vector<std::string>& argv, uint64_t cpuLimitSeconds,
                                    const std::string& marker) {
  WatchedRun run;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return run;
  }
  if (child == 0) {
    if (cpuLimitSeconds) {
      const rlimit limit{cpuLimitSeconds, cpuLimitSeconds};
      if (setrlimit(RLIMIT_CPU, &limit) != 0) _exit(126);
    }
    close(pipeEnds[0]);
    dup2(pipeEnds[1], 1);
    dup2(pipeEnds[1], 2);
    close(pipeEnds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  std::string pending;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      run.lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (run.cpuAtMarker < 0 && run.lines.back() == marker) {
        run.cpuAtMarker = ProcessCpuSeconds(child);
        run.rssAtMarkerMiB = ProcessResidentMiB(child);
      }
    }
  }
  if (!pending.empty()) run.lines.push_back(pending);
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace veldrun_bench
