#include "platform/Memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/Temporaries.h"

namespace VELDRUN::Platform {
namespace {

// Bytes the process maps now (field 0 of /proc/self/statm) and holds in
// memory (field 1).
struct ProcessBytes {
  uint64_t mapped = 0;
  uint64_t resident = 0;
};

ProcessBytes CurrentBytes() {
  ProcessBytes bytes;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return bytes;
  unsigned long long mapped = 0, resident = 0;
  const int read = std::fscanf(f, "%llu %llu", &mapped, &resident);
  std::fclose(f);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (read == 2 && pageSize > 0) {
    bytes.mapped = mapped * static_cast<uint64_t>(pageSize);
    bytes.resident = resident * static_cast<uint64_t>(pageSize);
  }
  return bytes;
}

uint64_t LimitOf(int resource) {
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return static_cast<uint64_t>(limit.rlim_cur);
}

void OnFailedNew() { ExitOutOfMemory(); }

}  // namespace

void AdviseHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (block && bytes) ::madvise(block, bytes, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

uint64_t MemoryAvailableBytes() {
  const ProcessBytes used = CurrentBytes();
  auto left = [](uint64_t ceiling, uint64_t taken) { return ceiling > taken ? ceiling - taken : 0; };
  // The machine's memory against what the process holds; the limits, which
  // count address space, against what it maps (reservations included).
  uint64_t available = UINT64_MAX;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    available = left((static_cast<uint64_t>(info.totalram) + static_cast<uint64_t>(info.totalswap)) * unit,
                     used.resident);
  }
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    const uint64_t limit = LimitOf(resource);
    if (limit != UINT64_MAX) available = std::min(available, left(limit, used.mapped));
  }
  return available;
}

void ExitOutOfMemory() {
  // No allocation on this road: a fixed line straight to the descriptor,
  // and the half-written outputs' temporary names removed.
  static const char kLine[] = "Out of memory.\n";
  std::fflush(stdout);
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kLine, sizeof(kLine) - 1);
  RemoveTemporariesNow();
  _exit(2);
}

void InstallOutOfMemoryHandler() { std::set_new_handler(OnFailedNew); }

}  // namespace VELDRUN::Platform
