// Memory running out in any allocator the conversion uses ends the run with
// "Out of memory." and exit code 2: the program's arrays and strings, the
// FBX side's handlers and Bullet's allocator, each tried in a child process
// whose address space is capped just above what it maps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "cli/AllocationFailures.h"
#include "core/AlignedArray.h"
#include "core/WideString.h"
#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"
#include "tests/fixtures/BodiesModel.h"
#include "tests/fixtures/PmxWriter.h"
#include "tests/fixtures/RealData.h"
#include "tests/fixtures/RunProcess.h"
#include "tests/fixtures/Sanitizers.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fixtures/VmdWriter.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace out_of_memory_test {

using namespace VELDRUN;

#if defined(VELDRUN_TEST_SANITIZED)
constexpr bool kSanitized = true;  // the sanitizers reserve more address space than a cap allows
#else
constexpr bool kSanitized = false;
#endif

// The child's set-up: the converter's handlers, its line on standard error
// where the death test reads it, and room for 256 MB more than it maps.
void PrepareStarvedChild() {
  InstallAllocationFailureExits();
  dup2(STDERR_FILENO, STDOUT_FILENO);
  unsigned long long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t cap = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
  rlimit limit{cap, cap};
  setrlimit(RLIMIT_AS, &limit);
}

constexpr uint32_t kGigabyte = 1u << 30;

class OutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the cap allows";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

// Before, a failed reserve emptied the array and the caller went on.
TEST_F(OutOfMemory, ProgramArrayEndsTheRun) {
  EXPECT_EXIT(
      {
        PrepareStarvedChild();
        AlignedArray<uint8_t> bytes;
        bytes.Resize(kGigabyte);
        std::fprintf(stderr, "went on with %u bytes\n", bytes.count);
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "^Out of memory\\.\n$");
}

TEST_F(OutOfMemory, ProgramStringEndsTheRun) {
  EXPECT_EXIT(
      {
        PrepareStarvedChild();
        WideString text;
        text.Reserve(kGigabyte / 4);
        std::fprintf(stderr, "went on with room for %u\n", text.capacity);
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "^Out of memory\\.\n$");
}

// The FBX writer's nothrow allocations reach the same handler.
TEST_F(OutOfMemory, NothrowNewEndsTheRun) {
  EXPECT_EXIT(
      {
        PrepareStarvedChild();
        char* block = new (std::nothrow) char[kGigabyte];
        std::fprintf(stderr, "went on with %p\n", static_cast<void*>(block));
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "^Out of memory\\.\n$");
}

// Before, a string that could not grow kept its old text, and an array
// that could not grow its old size, and the scene was written without them.
TEST_F(OutOfMemory, FbxStringEndsTheRun) {
  EXPECT_EXIT(
      {
        PrepareStarvedChild();
        FbxString text('x', static_cast<int>(kGigabyte));
        std::fprintf(stderr, "went on with %d characters\n", static_cast<int>(text.Length()));
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "^Out of memory\\.\n$");
}

TEST_F(OutOfMemory, FbxArrayEndsTheRun) {
  EXPECT_EXIT(
      {
        PrepareStarvedChild();
        FbxArray<double> values;
        values.Resize(static_cast<int>(kGigabyte / 8));
        std::fprintf(stderr, "went on with %d values\n", values.GetCount());
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "^Out of memory\\.\n$");
}

// Before, Bullet built its objects on the null block and the run ended
// with a signal.
TEST_F(OutOfMemory, BulletAllocationEndsTheRun) {
  EXPECT_EXIT(
      {
        PrepareStarvedChild();
        void* block = btAlignedAlloc(kGigabyte, 16);
        std::fprintf(stderr, "went on with %p\n", block);
        std::exit(0);
      },
      ::testing::ExitedWithCode(2), "^Out of memory\\.\n$");
}

// A resize to 0 bytes answers a block, never null: a container that reads
// null as a failed resize keeps its old block, which glibc's realloc(p, 0)
// has already freed. Run in a child so the handlers stay the child's.
TEST(AllocationHandlers, ResizeToNothingAnswersABlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        InstallAllocationFailureExits();
        void* block = FbxMemResize(FbxMemAlloc(16), 0);
        const bool kept = block != nullptr;
        FbxMemFree(block);
        std::fprintf(stderr, kept ? "block\n" : "null\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "^block\n$");
}

// The real model and motion under address-space caps from far too small to
// enough: every run converts whole, or is refused before the bake where the
// check finds the memory missing (exit code 1, its line last, nothing
// written), or ends with "Out of memory." and exit code 2, leaving no
// temporary file and no partial output; never a signal (a thread that
// could not start used to abort the run).
TEST(OutOfMemoryConversion, RealModelUnderCapsConvertsOrEndsWithTheLine) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the caps allow";
  namespace fs = std::filesystem;
  const fs::path data = VELDRUN::Testing::RealDataFolder();
  if (!fs::is_regular_file(data / "Gene.pmx") || !fs::is_regular_file(data / "gene_stand.vmd"))
    GTEST_SKIP() << "no real files";
  VELDRUN::Testing::TestFolder dir;
  const std::vector<std::string> inputs{"Gene.pmx", "gene_stand.vmd"};
  for (const std::string& name : inputs) fs::copy_file(data / name, fs::path(dir.File(name)));
  const std::vector<std::string> outputs{"out.extra.bytes", "out.fbx", "out.model.bytes", "out.xml"};
  for (const int megabytes : {40, 60, 80, 100, 130, 160, 200, 240, 300}) {
    SCOPED_TRACE(megabytes);
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) fs::remove(entry.path());
    }
    const std::vector<std::string> argv =
        VELDRUN::Testing::VeldrunUnderAddressCap(megabytes, {"Gene.pmx", "gene_stand.vmd", "-o", "out.fbx"});
    VELDRUN::Testing::ProcessOptions options;
    options.workingDirectory = dir.path();
    options.cpuSeconds = 300;
    const VELDRUN::Testing::ProcessResult r = VELDRUN::Testing::RunProcess(argv, options);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.signal, 0) << r.out << r.err;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      if (std::find(inputs.begin(), inputs.end(), name) == inputs.end()) left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    if (r.exitCode == 0) {
      EXPECT_EQ(left, (std::vector<std::string>{"gene_stand.anim.bytes", "out.extra.bytes", "out.fbx",
                                                "out.model.bytes", "out.xml"}));
      continue;
    }
    const std::vector<std::string> lines = r.Lines();
    ASSERT_FALSE(lines.empty());
    if (r.exitCode == 1) {
      // Refused by the model's estimate, or by the motion's when the model
      // fits (in a slower build, more of the cap is mapped by then).
      EXPECT_TRUE(
          VELDRUN::Testing::HasLineMatching(lines.back(), "[Error] Model Gene.pmx: * MB, <n> MB available.") ||
          VELDRUN::Testing::HasLineMatching(lines.back(),
                                            "[Error] Motion gene_stand.vmd: * MB to bake, <n> MB available."))
          << r.out;
      EXPECT_TRUE(left.empty());
      continue;
    }
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_EQ(lines.back(), "Out of memory.");
    // Only outputs finished before memory ran out remain, each under its
    // own name: no temporary is left behind.
    for (const std::string& name : left) {
      EXPECT_TRUE(name == "gene_stand.anim.bytes" || std::find(outputs.begin(), outputs.end(), name) != outputs.end())
          << name;
    }
  }
}

// Gene.pmx with both its motions maps about 200 MB; its threads each used
// to take an allocator arena of 64 MB of address space as well, and under
// a 400 MB cap the run ended "Out of memory." Now it converts whole.
TEST(OutOfMemoryConversion, RealModelWithItsMotionsConvertsUnderACap) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the cap allows";
  namespace fs = std::filesystem;
  const fs::path data = VELDRUN::Testing::RealDataFolder();
  const std::vector<std::string> inputs{"Gene.pmx", "gene_01_happy.vmd", "gene_stand.vmd"};
  for (const std::string& name : inputs)
    if (!fs::is_regular_file(data / name)) GTEST_SKIP() << "no real files";
  VELDRUN::Testing::TestFolder dir;
  for (const std::string& name : inputs) fs::copy_file(data / name, fs::path(dir.File(name)));
  const std::vector<std::string> argv = VELDRUN::Testing::VeldrunUnderAddressCap(
      400, {"Gene.pmx", "gene_01_happy.vmd", "gene_stand.vmd", "-o", "out.fbx"});
  VELDRUN::Testing::ProcessOptions options;
  options.workingDirectory = dir.path();
  options.cpuSeconds = 120;  // far above the few seconds it takes
  const VELDRUN::Testing::ProcessResult r = VELDRUN::Testing::RunProcess(argv, options);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 0) << r.out;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Gene.pmx", "gene_01_happy.anim.bytes", "gene_01_happy.vmd",
                                             "gene_stand.anim.bytes", "gene_stand.vmd", "out.extra.bytes",
                                             "out.fbx", "out.model.bytes", "out.xml"}));
}

// The memory of the physics world is checked twice: before the motions are
// read, for the pairs the bodies make as they enter the world, and in the
// run's estimate, against what the motions read have left. 400 bodies
// that all touch (79,800 pairs, 157 MB) fit under a 250 MB cap as the
// model is read; a motion of 100,000 bone keys, each on curves of its own
// (about 125 MB read), then leaves too little: the estimate refuses the
// physics, after the motion was read, with the same line, and nothing is
// written.
TEST(OutOfMemoryConversion, PhysicsLetInAsTheModelIsReadIsRefusedOnceTheMotionsAreRead) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the cap allows";
  using namespace VELDRUN::Testing;
  VmdDocument vmd;
  for (int i = 0; i < 100000; ++i) {
    VmdBoneKey key;
    key.name = "x";
    key.frame = static_cast<uint32_t>(i);
    key.interpolation =
        VmdInterpolation::Curve(static_cast<uint8_t>(1 + i % 126), static_cast<uint8_t>(1 + i / 126 % 126),
                                static_cast<uint8_t>(1 + i / 15876 % 126), 127);
    vmd.bones.push_back(key);
  }
  TestFolder dir;
  const std::string model = dir.Write("m.pmx", WritePmx(OverlappingBodiesModel(400, 400)));
  const std::string motion = dir.Write("w.vmd", WriteVmd(vmd));
  ProcessOptions options;
  options.workingDirectory = dir.path();
  options.cpuSeconds = 60;  // far above the second it takes
  const ProcessResult r = RunProcess(VeldrunUnderAddressCap(250, {model, motion}), options);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exitCode, 1) << Tail(r.out);
  const std::vector<std::string> lines = r.Lines();
  ASSERT_GE(lines.size(), 2u) << Tail(r.out);
  EXPECT_TRUE(HasLineMatching(lines.back(),
                              "[Error] Model */m.pmx: its 400 rigid bodies, 0 joints and 79800 pairs of bodies that "
                              "touch need 157 MB of physics, <n> MB available."))
      << Tail(r.out);
  EXPECT_NE(r.out.find("Open VMD " + motion), std::string::npos) << Tail(r.out);
  EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"m.pmx", "w.vmd"}));
}

}  // namespace out_of_memory_test
