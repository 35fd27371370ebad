// The memory the machine can give: the kernel's MemAvailable and the
// control groups' limits, read from files laid out as the kernel shows them.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Memory.h"
#include "tests/fixtures/Sanitizers.h"

using namespace VELDRUN::Platform;
namespace fs = std::filesystem;

namespace memory_test {

constexpr uint64_t kMB = 1024 * 1024;
constexpr uint64_t kUnknown = UINT64_MAX;

struct FakeFile {
  const char* path;  // under the fake system's folder
  std::string text;
};

struct MemoryCase {
  const char* name;
  std::vector<FakeFile> files;  // "@" in a text stands for the fake system's folder
  uint64_t expected;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// A 24 GB machine with 16 GB that it can give (its swap and what the
// process holds do not count).
const char kMeminfo16G[] =
    "MemTotal:       25165824 kB\nMemFree:         3145728 kB\nMemAvailable:   16777216 kB\n"
    "SwapTotal:       8388608 kB\nSwapFree:        8388608 kB\n";

// Mount tables of a unified (v2) system and of a v1 memory controller,
// with the optional fields and the super options the kernel writes.
const char kUnifiedMounts[] =
    "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
    "31 22 0:28 / @/cgroup rw,nosuid shared:9 - cgroup2 cgroup2 rw,nsdelegate\n";
const char kV1Mounts[] =
    "31 22 0:28 / @/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "32 31 0:29 / @/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "35 31 0:32 / @/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
// A container that sees its own group as the memory hierarchy's root.
const char kV1NestedMounts[] = "35 31 0:32 /docker/c1 @/mem rw,relatime - cgroup cgroup rw,memory\n";

class MachineMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MachineMemory, IsWhatTheKernelAndTheGroupsLeave) {
  char folder[] = "/tmp/veldrun-memory-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string root = folder;
  for (const FakeFile& file : GetParam().files) {
    const fs::path path = root + "/" + file.path;
    fs::create_directories(path.parent_path());
    std::string text = file.text;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) text.replace(at, 1, root);
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string meminfo = root + "/proc/meminfo";
  const std::string cgroup = root + "/proc/self/cgroup";
  const std::string mounts = root + "/proc/self/mountinfo";
  MemorySources sources;
  sources.meminfo = meminfo.c_str();
  sources.selfCgroup = cgroup.c_str();
  sources.mountinfo = mounts.c_str();
  EXPECT_EQ(MachineMemoryAvailableBytes(sources), GetParam().expected);
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, MachineMemory,
    ::testing::Values(
        MemoryCase{"MemAvailableNotTotalPlusSwap", {{"proc/meminfo", kMeminfo16G}}, 16384 * kMB},
        MemoryCase{"NoMeminfoIsUnknown", {}, kUnknown},
        // 1 GB limit, 400 MB charged of which 100 MB are inactive file pages.
        MemoryCase{"UnifiedGroupLimit",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/mountinfo", kUnifiedMounts},
                    {"proc/self/cgroup", "0::/job/run\n"},
                    {"cgroup/job/run/memory.max", "1073741824\n"},
                    {"cgroup/job/run/memory.current", "419430400\n"},
                    {"cgroup/job/run/memory.stat", "anon 314572800\nfile 104857600\ninactive_file 104857600\n"}},
                   724 * kMB},
        // The group itself has no limit; its parent's is the one that holds.
        MemoryCase{"UnifiedParentLimit",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/mountinfo", kUnifiedMounts},
                    {"proc/self/cgroup", "0::/job/run\n"},
                    {"cgroup/job/run/memory.max", "max\n"},
                    {"cgroup/job/run/memory.current", "100\n"},
                    {"cgroup/job/memory.max", "536870912\n"},
                    {"cgroup/job/memory.current", "209715200\n"}},
                   312 * kMB},
        MemoryCase{"UnifiedWithoutLimit",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/mountinfo", kUnifiedMounts},
                    {"proc/self/cgroup", "0::/\n"},
                    {"cgroup/memory.current", "5000\n"}},
                   16384 * kMB},
        MemoryCase{"UsageOverTheLimitLeavesNothing",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/mountinfo", kUnifiedMounts},
                    {"proc/self/cgroup", "0::/full\n"},
                    {"cgroup/full/memory.max", "1000\n"},
                    {"cgroup/full/memory.current", "5000\n"}},
                   0},
        // Hybrid layout: the v1 memory controller limits, the unlimited root
        // (a page-rounded 2^63) does not.
        MemoryCase{"V1MemoryController",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/mountinfo", kV1Mounts},
                    {"proc/self/cgroup", "9:name=systemd:/\n4:memory:/api/p1\n3:cpu,cpuacct:/\n0::/\n"},
                    {"cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
                    {"cgroup/memory/memory.usage_in_bytes", "4698341376\n"},
                    {"cgroup/memory/api/p1/memory.limit_in_bytes", "2147483648\n"},
                    {"cgroup/memory/api/p1/memory.usage_in_bytes", "1610612736\n"},
                    {"cgroup/memory/api/p1/memory.stat", "inactive_file 1\ntotal_inactive_file 104857600\n"}},
                   612 * kMB},
        MemoryCase{"V1GroupAtTheMountRoot",
                   {{"proc/meminfo", kMeminfo16G},
                    {"proc/self/mountinfo", kV1NestedMounts},
                    {"proc/self/cgroup", "4:memory:/docker/c1\n"},
                    {"mem/memory.limit_in_bytes", "268435456\n"},
                    {"mem/memory.usage_in_bytes", "67108864\n"}},
                   192 * kMB}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// The running system: never more than MemAvailable says.
TEST(MachineMemory, RunningSystemIsBoundByMemAvailable) {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) GTEST_SKIP() << "no /proc/meminfo";
  std::fclose(f);
  const uint64_t available = MemoryAvailableBytes();
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  ASSERT_GT(pages, 0);
  EXPECT_LE(available, static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize));
}

#if defined(VELDRUN_TEST_SANITIZED)
constexpr bool kSanitized = true;  // their own allocator, without glibc's arenas
#else
constexpr bool kSanitized = false;
#endif

// Bytes of address space the process maps now (VmSize).
uint64_t MappedBytes() {
  unsigned long long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

// kThreads threads running `body`, each waiting twice at `gathered` once it
// holds what it takes: the address space they took when all had.
constexpr int kThreads = 8;
pthread_barrier_t gathered;

uint64_t GrowthOfThreads(void* (*body)(void*), const pthread_attr_t* attributes) {
  pthread_barrier_init(&gathered, nullptr, kThreads + 1);
  std::vector<pthread_t> threads(kThreads);
  // The heap grown ahead, so that the threads' small records fit in it.
  std::free(std::malloc(96 * 1024));
  const uint64_t before = MappedBytes();
  for (pthread_t& t : threads) {
    if (pthread_create(&t, attributes, body, nullptr) != 0) std::_Exit(3);
  }
  pthread_barrier_wait(&gathered);
  const uint64_t after = MappedBytes();
  pthread_barrier_wait(&gathered);
  for (pthread_t t : threads) pthread_join(t, nullptr);
  return after - before;
}

// Threads that each allocate a little and hold it until all have: the
// address space they took, less their small stacks, is what the allocator
// reserved for them.
void* AllocateAndWait(void*) {
  void* block = std::malloc(256);
  pthread_barrier_wait(&gathered);  // everyone has allocated
  pthread_barrier_wait(&gathered);  // the growth has been read
  std::free(block);
  return nullptr;
}

uint64_t GrowthOfAllocatingThreads() {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  return GrowthOfThreads(AllocateAndWait, &attributes);
}

// A child under an address-space limit of 4 GB more than it maps: with the
// bound, eight allocating threads take a few MB of address space (their
// stacks); without it, the allocator's 64 MB a thread, which a tight limit
// would have refused the conversion's own allocations for.
void ThreadsUnderALimit(bool bound) {
  const rlim_t cap = MappedBytes() + (rlim_t{4} << 30);
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
  if (bound && !BoundAllocatorArenasUnderLimit(1)) std::_Exit(5);
  const uint64_t growth = GrowthOfAllocatingThreads();
  std::fprintf(stderr, "growth %llu MB\n", static_cast<unsigned long long>(growth / kMB));
  const bool small = growth < 64 * kMB;
  std::_Exit(small == bound ? 0 : 1);
}

TEST(AllocatorArenas, BoundUnderALimitKeepsThreadsFromReservingAddressSpace) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers allocate without the C library's arenas";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ThreadsUnderALimit(true), ::testing::ExitedWithCode(0), "");
  // The same threads unbound: what the bound keeps them from.
  EXPECT_EXIT(ThreadsUnderALimit(false), ::testing::ExitedWithCode(0), "");
}

// Threads that start and wait, allocating nothing, on the default
// attributes: the address space they took is their stacks.
void* Wait(void*) {
  pthread_barrier_wait(&gathered);  // everyone has started
  pthread_barrier_wait(&gathered);  // the growth has been read
  return nullptr;
}

// A child under an address-space limit of 4 GB more than it maps: each
// thread started with the default attributes takes exactly the stack the
// run's check counts for it; with the bound that is 256 KB and its guard,
// not the stack limit's 8 MB.
void StacksUnderALimit(bool bound) {
  const rlim_t cap = MappedBytes() + (rlim_t{4} << 30);
  const rlimit limit{cap, cap};
  if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(4);
  if (bound && !BoundThreadStacksUnderLimit(256 * 1024)) std::_Exit(5);
  const uint64_t each = ThreadStackBytesUnderLimit();
  const uint64_t growth = GrowthOfThreads(Wait, nullptr);
  std::fprintf(stderr, "%llu KB a thread, growth %llu KB\n", static_cast<unsigned long long>(each / 1024),
               static_cast<unsigned long long>(growth / 1024));
  if (growth != kThreads * each) std::_Exit(1);
  if (bound && (each < 256 * 1024 || each > 320 * 1024)) std::_Exit(2);
  std::_Exit(0);
}

TEST(ThreadStacks, UnderALimitEachThreadTakesWhatIsCounted) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers give threads stacks of their own";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StacksUnderALimit(true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(StacksUnderALimit(false), ::testing::ExitedWithCode(0), "");
}

// Without a limit the allocator and the threads' stacks are left as they
// are, and a stack counts for nothing.
TEST(AllocatorArenas, NothingChangesWithoutALimit) {
  rlimit as{}, data{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &as), 0);
  ASSERT_EQ(getrlimit(RLIMIT_DATA, &data), 0);
  if (as.rlim_cur != RLIM_INFINITY || data.rlim_cur != RLIM_INFINITY) GTEST_SKIP() << "the tests run under a limit";
  EXPECT_FALSE(BoundAllocatorArenasUnderLimit(1));
  EXPECT_FALSE(BoundThreadStacksUnderLimit(256 * 1024));
  EXPECT_EQ(ThreadStackBytesUnderLimit(), 0u);
}

}  // namespace memory_test
