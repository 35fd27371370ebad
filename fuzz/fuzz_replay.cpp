// Replays kept fuzz inputs through the fuzz targets without the fuzzer, so
// that the ordinary and the sanitizer builds run them as tests:
//   fuzz_replay <target> <file or folder>...
// Every file is handed to the target once, in name order; a fault ends the
// run through the sanitizer or the signal it raises. A folder holding no file
// fails, so that a misplaced corpus cannot pass.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each target's entry, renamed from the fuzzer's by the build.
#define VELDRUN_FUZZ_TARGETS(X) X(pmx) X(pmd) X(vmd) X(config) X(fbx_field) X(physics)
#define VELDRUN_FUZZ_DECLARE(t) extern "C" int VeldrunFuzz_##t(const uint8_t* data, size_t size);
VELDRUN_FUZZ_TARGETS(VELDRUN_FUZZ_DECLARE)

namespace {

namespace fs = std::filesystem;

using Entry = int (*)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Entry entry;
};

#define VELDRUN_FUZZ_ROW(t) {#t, &VeldrunFuzz_##t},
const Target kTargets[] = {VELDRUN_FUZZ_TARGETS(VELDRUN_FUZZ_ROW)};

// The files named, a folder standing for the regular files in it.
std::vector<fs::path> Inputs(int argc, char** argv) {
  std::vector<fs::path> files;
  for (int i = 2; i < argc; ++i) {
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      std::vector<fs::path> inside;
      for (const auto& entry : fs::directory_iterator(argv[i], error)) {
        if (entry.is_regular_file()) inside.push_back(entry.path());
      }
      if (inside.empty()) std::fprintf(stderr, "fuzz_replay: %s holds no input\n", argv[i]);
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
      if (inside.empty()) return {};
    } else {
      files.emplace_back(argv[i]);
    }
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  const Target* target = nullptr;
  for (const Target& t : kTargets) {
    if (argc > 1 && std::strcmp(argv[1], t.name) == 0) target = &t;
  }
  if (!target || argc < 3) {
    std::fprintf(stderr, "usage: fuzz_replay <target> <file or folder>...; targets:");
    for (const Target& t : kTargets) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 1;
  }
  const std::vector<fs::path> files = Inputs(argc, argv);
  if (files.empty()) return 1;
  // The readers report what they read on standard output, as in a conversion.
  if (!std::freopen("/dev/null", "w", stdout)) return 1;
  double slowest = 0;
  std::string slowestName;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "fuzz_replay: can't read %s\n", file.c_str());
      return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Announced first, so that a fault's report follows the input's name.
    std::fprintf(stderr, "%s\n", file.filename().c_str());
    // An empty input still comes with a valid address, as from the fuzzer.
    static const uint8_t kNothing = 0;
    const auto start = std::chrono::steady_clock::now();
    target->entry(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > slowest) {
      slowest = ms;
      slowestName = file.filename().string();
    }
  }
  std::fprintf(stderr, "fuzz_replay %s: %zu inputs, slowest %.1f ms (%s)\n", target->name, files.size(), slowest,
               slowestName.c_str());
  return 0;
}
