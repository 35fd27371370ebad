// Entry of every benchmark program: the converter's console lines go to
// standard error, so that standard output carries the benchmark report
// alone and --benchmark_format=json stays JSON.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <string>
#include <vector>

namespace bench_main {

// True when the arguments choose the report's colours themselves.
bool ChoosesColour(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--benchmark_color", 17) == 0) return true;
  return false;
}

}  // namespace bench_main

int main(int argc, char** argv) {
  // The library decides on colours by looking at file 1, which is about to
  // become standard error: decide by the real standard output instead.
  std::vector<char*> args(argv, argv + argc);
  std::string noColour = "--benchmark_color=false";
  if (!isatty(STDOUT_FILENO) && !bench_main::ChoosesColour(argc, argv)) args.push_back(noColour.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  // The report keeps the real standard output through std::cout; the
  // converter writes its console to file 1, now standard error.
  std::cout.flush();
  std::fflush(stdout);
  const int report = dup(STDOUT_FILENO);
  if (report < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return 1;
  __gnu_cxx::stdio_filebuf<char> reportBuffer(report, std::ios::out);
  std::streambuf* const saved = std::cout.rdbuf(&reportBuffer);

  benchmark::Initialize(&count, args.data());
  int status = 0;
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
    status = 1;
  } else {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  std::cout.flush();
  std::cout.rdbuf(saved);
  std::fflush(stdout);
  return status;
}
