// Whole runs at the edge of their CPU bounds: the built veldrun run as a
// process under an inherited CPU limit (soft and hard alike, as `ulimit -t`
// sets it), its console read as it comes. Each iteration is one process;
// run with --benchmark_repetitions=5 for medians (a default run, one of
// each row, takes about two minutes). VELDRUN_BENCH_CONVERTER names another
// converter to run (another build, for before and after figures). Each
// run's "[Error]" lines, "End of export." and last line go to standard
// error. Figures: Release, an 8-core 2.6 GHz VM with 23 GB, shared with
// other builds (1-minute load given with each); median (min-max) of 5.
//
// BM_ConvertManyMorphs: a 10 MB model of 180,000 vertex morphs (two offsets
// each on a mesh of 3,000 vertices; its run peaks at 1.37 GB resident) with
// a one-key motion. Reported: the run's CPU ("cpu_s"), the CPU it took
// after printing "End of export." ("cpu_after_end_s", -1 without it), its
// exit code or signal, whether it ended within the limit, its outputs (1
// all new, 0 all old, -1 mixed) and the temporaries left. The run ends
// right after its commit; it used to free its scene and model first.
//   limit 41 s (load 4.9-6.3): CPU 13.6 s (11.3-15.2), 0.09 s (0.08-0.14)
//     after "End of export.", exit 0, all new, every run. Before, when the
//     run freed what it held: 17.0 s (14.7-18.5), 2.9 s (2.7-3.1) after
//     the line (load 3.2-4.1).
//   no limit (load 5.2-6.5): CPU 14.8 s (13.0-15.2), 0.12 s (0.10-0.19)
//     after the line; before, 16.8 s (14.8-17.7), 2.8 s (2.7-3.0).
//   limit -1, 2 s past the CPU of the commit, its ceiling about at the
//     commit (limits of 12-14 s, on two cores of the machine beside a
//     build; load 9.4-12.7): exit 0 within the limit (4), or exit 1 with
//     every old output kept and the run's own line at the ceiling (1);
//     never the limit's line. While the blend shapes' making and parts of
//     the FBX writing read no ceiling (limits of 15-18 s; load 5.2-5.5):
//     exit 0 (2), or exit 1 with every old output kept (3), once with the
//     limit's "The run has taken 14 s of CPU, its limit: stopped.". Before
//     the run ended at its commit (limits of 13-16 s): exit 0 (2), killed
//     by the hard limit after "End of export." (2), or two stop lines a
//     second apart (1).
//
// BM_ConvertBoxRow: boxes in a row that follow one bone, with one short
// motion, under a 60 s CPU limit. Reported as above, with the stop lines
// printed ("stop_lines") and how many were the limit's own ("limit_line").
//   90,000 boxes (load 4.1-4.3): refused before the bodies enter the
//     world in 0.22 s (0.22-0.24), exit 1, nothing written, one line: "its
//     90000 rigid bodies enter the physics world 2 times and leave it 1
//     time (4049955000 links of its box tree walked each time by the bodies
//     in a row), at least 137.698 s of CPU even on a fast machine, past
//     the run's ceiling of 58.000 s.". Before, the same line and then
//     "Can't open pmd/pmx file.".
//   55,000 boxes (let in by that count; load 2.3-4.1): stopped as they
//     enter at 58.03 s (58.03-58.06), exit 1, one line: "as its rigid
//     bodies enter the physics world the run has taken 58.0xx s of CPU,
//     past its ceiling of 58.000 s.". Before: 59.0 s, the limit's "The
//     run has taken 59 s of CPU, its limit: stopped." (3 of 3).
//   32,000 boxes under a 20 s limit beside four processes running in
//     bursts on the run's core (load 4.8-9.7): stopped as they enter with
//     the run's own line at 18.004 s (3 of 3) on the clock the limit
//     counts, 13.3 s (13.30-13.40) of CPU as the run's resource use gives
//     it. Before, when the ceiling read the CPU clock alone: ended by the
//     limit's "The run has taken 19 s of CPU, its limit: stopped." after
//     14.1 s (13.90-14.09) of CPU (3 of 3): the kernel charges a whole
//     tick each time one finds the run on the core, far more than it ran.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "bench/ConvertProcess.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/MorphsModel.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/VmdWriter.h"

namespace {

using namespace VELDRUN::Testing;
using namespace veldrun_bench;

const char* const kEndOfExport = "End of export.";

std::string Converter() {
  const char* other = std::getenv("VELDRUN_BENCH_CONVERTER");
  return other && *other ? std::string(other) : ConvertExecutable();
}

// The outputs of m.pmx with w.vmd.
const std::vector<std::string> kOutputs{"m.fbx", "m.xml", "m.model.bytes", "m.extra.bytes", "w.anim.bytes"};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every output holds "old <name>" again, and nothing else is left beside
// the inputs.
bool ResetOutputs(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (name != "m.pmx" && name != "w.vmd") std::filesystem::remove_all(entry.path(), ec);
  }
  bool ok = true;
  for (const std::string& name : kOutputs) ok = (std::ofstream(folder + "/" + name) << "old " << name) && ok;
  return ok;
}

struct OutputsFound {
  int state = -1;  // 1 all new, 0 all old, -1 mixed or missing
  int temporaries = 0;
};

OutputsFound FindOutputs(const std::string& folder) {
  OutputsFound found;
  size_t olds = 0, news = 0;
  for (const std::string& name : kOutputs) {
    const std::string path = folder + "/" + name;
    if (!std::filesystem::is_regular_file(path)) continue;
    (ReadAll(path) == "old " + name ? olds : news) += 1;
  }
  if (olds == kOutputs.size()) found.state = 0;
  if (news == kOutputs.size()) found.state = 1;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().filename().string()[0] == '.') ++found.temporaries;
  return found;
}

bool IsErrorLine(const std::string& line) { return line.rfind("[Error]", 0) == 0; }

// The CPU limit's own line, which names no place.
bool IsLimitLine(const std::string& line) {
  static const std::regex generic(R"(\[Error\] The run has taken \d+ s of CPU, its limit: stopped\.)");
  return std::regex_match(line, generic);
}

// A line that ends the run at its ceiling: the run's own (a refusal up
// front or a stop where it stood) or the limit's.
bool IsStopLine(const std::string& line) {
  return IsErrorLine(line) && (IsLimitLine(line) || line.find("past its ceiling") != std::string::npos ||
                               line.find("past the run's ceiling") != std::string::npos);
}

// The lines worth reading of a run, to standard error.
void PrintLines(const char* row, const WatchedRun& run) {
  std::fprintf(stderr, "--- %s: exit %d, signal %d, CPU %.2f s\n", row, run.exitCode, run.signal, run.cpuSeconds);
  for (const std::string& line : run.lines)
    if (IsErrorLine(line) || line == kEndOfExport) std::fprintf(stderr, "    %s\n", line.c_str());
  if (!run.lines.empty()) std::fprintf(stderr, "    last: %s\n", run.lines.back().c_str());
}

// Runs the prepared folder's m.pmx with w.vmd under the limit once per
// iteration and sets the counters every row reports.
void MeasureBoundedRuns(benchmark::State& state, const std::string& folder, uint64_t limitSeconds, const char* row) {
  const std::vector<std::string> argv{Converter(), folder + "/m.pmx", folder + "/w.vmd"};
  WatchedRun run;
  OutputsFound found;
  double load = 0;
  for (auto _ : state) {
    if (!ResetOutputs(folder)) {
      state.SkipWithError("the old outputs could not be written");
      return;
    }
    double loads[1] = {0};
    if (getloadavg(loads, 1) == 1) load = loads[0];
    run = RunConvertWatched(argv, limitSeconds, kEndOfExport);
    state.SetIterationTime(run.wallSeconds);
    found = FindOutputs(folder);
    PrintLines(row, run);
  }
  int stopLines = 0, limitLines = 0;
  for (const std::string& line : run.lines) {
    stopLines += IsStopLine(line);
    limitLines += IsLimitLine(line);
  }
  state.counters["exit_code"] = run.exitCode;
  state.counters["signal"] = run.signal;
  state.counters["cpu_s"] = run.cpuSeconds;
  state.counters["cpu_after_end_s"] = run.cpuAtMarker < 0 ? -1 : run.cpuSeconds - run.cpuAtMarker;
  state.counters["within_limit"] = limitSeconds == 0 || run.cpuSeconds <= static_cast<double>(limitSeconds);
  state.counters["outputs_new"] = found.state;
  state.counters["temporaries_left"] = found.temporaries;
  state.counters["stop_lines"] = stopLines;
  state.counters["limit_line"] = limitLines;
  state.counters["peak_rss_MiB"] = run.peakMiB;
  state.counters["load_1min"] = load;
}

// Argument: the inherited CPU limit in seconds (0: none; -1: 2 s past
// the CPU at which a run without a limit printed "End of export.", rounded
// up, so that the run's ceiling falls about at its commit and the limit
// a second or two after it).
void BM_ConvertManyMorphs(benchmark::State& state) {
  std::string folder;
  const std::vector<uint8_t> model = WritePmx(VertexMorphsModel(180000, 3000, 2));
  if (!MakeConvertFolder("morphs", folder) || !WriteConvertFile(folder + "/m.pmx", model) ||
      !WriteConvertFile(folder + "/w.vmd", WriteVmd(OneKeyMotion("b0", 3)))) {
    state.SkipWithError("the executable is absent or the inputs could not be written");
    return;
  }
  uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(state.range(0), 0));
  if (state.range(0) < 0) {
    const WatchedRun unlimited =
        ResetOutputs(folder) ? RunConvertWatched({Converter(), folder + "/m.pmx", folder + "/w.vmd"}, 0, kEndOfExport)
                             : WatchedRun{};
    if (unlimited.cpuAtMarker < 0) {
      state.SkipWithError("the run without a limit did not commit");
      return;
    }
    limit = static_cast<uint64_t>(std::ceil(unlimited.cpuAtMarker)) + 2;
  }
  MeasureBoundedRuns(state, folder, limit, limit ? "morphs, CPU limit" : "morphs, no limit");
  state.counters["limit_s"] = static_cast<double>(limit);
  state.counters["model_MB"] = static_cast<double>(model.size()) / 1e6;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ConvertManyMorphs)
    ->Arg(41)
    ->Arg(0)
    ->Arg(-1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Processes that run in short bursts (a few milliseconds of CPU, then a
// sleep of one or two), as a build's compilers and linkers do, all on the
// core this process runs on, which the runs it starts share with them
// while this lives.
class BurstsOnThisCore {
 public:
  explicit BurstsOnThisCore(int count) {
    if (count <= 0 || sched_getaffinity(0, sizeof before_, &before_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) return;
    pinned_ = true;
    for (int i = 0; i < count; ++i) {
      const pid_t child = fork();
      if (child == 0) Burst(static_cast<unsigned>(i));
      if (child > 0) children_.push_back(child);
    }
  }
  ~BurstsOnThisCore() {
    for (const pid_t child : children_) kill(child, SIGKILL);
    for (const pid_t child : children_) waitpid(child, nullptr, 0);
    if (pinned_) sched_setaffinity(0, sizeof before_, &before_);
  }
  BurstsOnThisCore(const BurstsOnThisCore&) = delete;
  BurstsOnThisCore& operator=(const BurstsOnThisCore&) = delete;

 private:
  [[noreturn]] static void Burst(unsigned seed) {
    for (;;) {
      seed = seed * 1103515245u + 12345u;
      const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(seed % 3000);
      while (std::chrono::steady_clock::now() < end) {}
      usleep(200 + (seed >> 8) % 2000);
    }
  }

  cpu_set_t before_{};
  bool pinned_ = false;
  std::vector<pid_t> children_;
};

// Arguments: the boxes, the inherited CPU limit in seconds, the processes
// running in bursts on the run's core beside it (BurstsOnThisCore).
void BM_ConvertBoxRow(benchmark::State& state) {
  std::string folder;
  const int boxes = static_cast<int>(state.range(0));
  if (!MakeConvertFolder("box-row", folder) || !WritePmxFile(folder + "/m.pmx", BoxRowModel(boxes, 1.0f)) ||
      !WriteConvertFile(folder + "/w.vmd", WriteVmd(OneKeyMotion("r0", 10)))) {
    state.SkipWithError("the executable is absent or the inputs could not be written");
    return;
  }
  {
    const BurstsOnThisCore bursts(static_cast<int>(state.range(2)));
    MeasureBoundedRuns(state, folder, static_cast<uint64_t>(state.range(1)), "box row, CPU limit");
  }
  state.counters["limit_s"] = static_cast<double>(state.range(1));
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_ConvertBoxRow)
    ->Args({90000, 60, 0})
    ->Args({55000, 60, 0})
    ->Args({32000, 20, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
