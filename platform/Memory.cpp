#include "platform/Memory.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <new>

namespace VELDRUN::Platform {
namespace {

// Bytes the process maps now (the size field of /proc/self/statm).
uint64_t MappedBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long pages = 0;
  const int read = std::fscanf(f, "%llu", &pages);
  std::fclose(f);
  const long pageSize = sysconf(_SC_PAGESIZE);
  return read == 1 && pageSize > 0 ? pages * static_cast<uint64_t>(pageSize) : 0;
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
  uint64_t machine = UINT64_MAX;
  struct sysinfo info {};
  if (sysinfo(&info) == 0) {
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    machine = (static_cast<uint64_t>(info.totalram) + static_cast<uint64_t>(info.totalswap)) * unit;
  }
  uint64_t ceiling = machine;
  if (const uint64_t as = LimitOf(RLIMIT_AS); as < ceiling) ceiling = as;
  if (const uint64_t data = LimitOf(RLIMIT_DATA); data < ceiling) ceiling = data;
  const uint64_t used = MappedBytes();
  return ceiling > used ? ceiling - used : 0;
}

void ExitOutOfMemory() {
  // No allocation on this road: a fixed line straight to the descriptor.
  static const char kLine[] = "Out of memory.\n";
  std::fflush(stdout);
  [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kLine, sizeof(kLine) - 1);
  _exit(2);
}

void InstallOutOfMemoryHandler() { std::set_new_handler(OnFailedNew); }

}  // namespace VELDRUN::Platform
