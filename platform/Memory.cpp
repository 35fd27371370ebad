#include "platform/Memory.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/Temporaries.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELDRUN_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDRUN_LEAK_CHECKER 1
#endif
#endif
#ifdef VELDRUN_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace VELDRUN::Platform {
namespace {

// Bytes the process maps now (field 0 of /proc/self/statm).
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

// Whether an address-space or data limit counts what the process maps.
bool MappingLimited() { return LimitOf(RLIMIT_AS) != UINT64_MAX || LimitOf(RLIMIT_DATA) != UINT64_MAX; }

// Every line of a text file (none when it cannot be opened).
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return lines;
  char* line = nullptr;
  size_t capacity = 0;
  ssize_t length;
  while ((length = ::getline(&line, &capacity, f)) >= 0) {
    std::string text(line, static_cast<size_t>(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    lines.push_back(std::move(text));
  }
  std::free(line);
  std::fclose(f);
  return lines;
}

// The leading decimal number of a text; false without one.
bool ParseBytes(std::string_view text, uint64_t& value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return false;
  uint64_t parsed = 0;
  if (std::from_chars(text.data() + i, text.data() + text.size(), parsed).ec != std::errc()) return false;
  value = parsed;
  return true;
}

// A file holding one number ("max" and other words: none).
bool ReadNumberFile(const std::string& path, uint64_t& value) {
  const std::vector<std::string> lines = FileLines(path);
  return !lines.empty() && ParseBytes(lines[0], value);
}

// The value of "key value" in a file of such lines (memory.stat), else 0.
uint64_t StatValue(const std::string& path, std::string_view key) {
  for (const std::string& line : FileLines(path)) {
    const std::string_view text(line);
    uint64_t value = 0;
    if (text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == ' ' &&
        ParseBytes(text.substr(key.size() + 1), value))
      return value;
  }
  return 0;
}

// MemAvailable of /proc/meminfo, in bytes; UINT64_MAX without it.
uint64_t MeminfoAvailable(const char* path) {
  constexpr std::string_view kKey = "MemAvailable:";
  for (const std::string& line : FileLines(path)) {
    const std::string_view text(line);
    uint64_t kilobytes = 0;
    if (text.substr(0, kKey.size()) == kKey && ParseBytes(text.substr(kKey.size()), kilobytes))
      return kilobytes > UINT64_MAX / 1024 ? UINT64_MAX : kilobytes * 1024;
  }
  return UINT64_MAX;
}

// One control-group hierarchy that can limit memory.
struct MemoryHierarchy {
  bool unified = false;  // v2; else the v1 memory controller
  std::string mountPoint;
  std::string mountRoot;  // the hierarchy's folder shown at mountPoint
};

std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) fields.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

bool ListHas(std::string_view list, std::string_view word) {
  size_t at = 0;
  while (at <= list.size()) {
    const size_t end = std::min(list.find(',', at), list.size());
    if (list.substr(at, end - at) == word) return true;
    at = end + 1;
  }
  return false;
}

// The cgroup2 mount and the v1 mounts of the memory controller.
std::vector<MemoryHierarchy> MemoryHierarchies(const char* mountinfo) {
  std::vector<MemoryHierarchy> found;
  for (const std::string& line : FileLines(mountinfo)) {
    const std::vector<std::string> f = Fields(line);
    // id parent device root mount-point options [optional...] - type source super-options
    size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    if (dash + 3 >= f.size()) continue;
    const std::string& type = f[dash + 1];
    MemoryHierarchy h;
    h.mountRoot = f[3];
    h.mountPoint = f[4];
    if (type == "cgroup2") {
      h.unified = true;
      found.push_back(h);
    } else if (type == "cgroup" && ListHas(f[dash + 3], "memory")) {
      found.push_back(h);
    }
  }
  return found;
}

// What one group and those above it (up to the mount) still give:
// limit less usage, the inactive file pages counted as free, as the
// kernel reclaims them before it fails an allocation.
uint64_t GroupAvailable(const MemoryHierarchy& h, std::string path) {
  const char* limitFile = h.unified ? "/memory.max" : "/memory.limit_in_bytes";
  const char* usageFile = h.unified ? "/memory.current" : "/memory.usage_in_bytes";
  const char* inactiveKey = h.unified ? "inactive_file" : "total_inactive_file";
  // A v1 group without a limit reads as a page-rounded 2^63.
  constexpr uint64_t kNoLimit = uint64_t{1} << 62;
  const size_t rootSize = h.mountRoot.size();
  if (h.mountRoot != "/" && path.compare(0, rootSize, h.mountRoot) == 0 &&
      (path.size() == rootSize || path[rootSize] == '/'))
    path.erase(0, rootSize);
  uint64_t available = UINT64_MAX;
  while (true) {
    const std::string folder = h.mountPoint + (path == "/" ? "" : path);
    uint64_t limit = 0, usage = 0;
    if (ReadNumberFile(folder + limitFile, limit) && limit < kNoLimit && ReadNumberFile(folder + usageFile, usage)) {
      const uint64_t inactive = std::min(StatValue(folder + "/memory.stat", inactiveKey), usage);
      const uint64_t used = usage - inactive;
      available = std::min(available, limit > used ? limit - used : 0);
    }
    if (path.empty() || path == "/") break;
    const size_t slash = path.rfind('/');
    path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
  }
  return available;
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

uint64_t MachineMemoryAvailableBytes(const MemorySources& sources) {
  uint64_t available = MeminfoAvailable(sources.meminfo);
  const std::vector<MemoryHierarchy> hierarchies = MemoryHierarchies(sources.mountinfo);
  if (hierarchies.empty()) return available;
  // hierarchy-id:controllers:path; v2 has id 0 and no controllers.
  for (const std::string& line : FileLines(sources.selfCgroup)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string_view controllers = std::string_view(line).substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    const bool unified = line.compare(0, first, "0") == 0 && controllers.empty();
    if (!unified && !ListHas(controllers, "memory")) continue;
    for (const MemoryHierarchy& h : hierarchies)
      if (h.unified == unified) available = std::min(available, GroupAvailable(h, path));
  }
  return available;
}

uint64_t MemoryAvailableBytes() {
  auto left = [](uint64_t ceiling, uint64_t taken) { return ceiling > taken ? ceiling - taken : 0; };
  uint64_t available = MachineMemoryAvailableBytes(MemorySources{});
  if (available == UINT64_MAX) {
    // A kernel without MemAvailable: free and buffer memory.
    struct sysinfo info {};
    if (sysinfo(&info) == 0) {
      const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
      available = (static_cast<uint64_t>(info.freeram) + static_cast<uint64_t>(info.bufferram)) * unit;
    }
  }
  // The limits count address space: against what the process maps,
  // reservations included.
  const uint64_t mapped = MappedBytes();
  for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    const uint64_t limit = LimitOf(resource);
    if (limit != UINT64_MAX) available = std::min(available, left(limit, mapped));
  }
  return available;
}

bool BoundAllocatorArenasUnderLimit(int arenas) {
  if (!MappingLimited()) return false;
#if defined(M_ARENA_MAX)
  return mallopt(M_ARENA_MAX, std::max(arenas, 1)) == 1;
#else
  return false;
#endif
}

bool BoundThreadStacksUnderLimit(uint64_t bytes) {
  if (!MappingLimited()) return false;
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t least = static_cast<uint64_t>(PTHREAD_STACK_MIN);
  const uint64_t size = std::max((bytes + page - 1) / page * page, least);
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return false;
  const bool set = pthread_attr_setstacksize(&attributes, static_cast<size_t>(size)) == 0 &&
                   pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  return set;
}

uint64_t ThreadStackBytesUnderLimit() {
  if (!MappingLimited()) return 0;
  pthread_attr_t attributes;
  if (pthread_getattr_default_np(&attributes) != 0) return 0;
  size_t stack = 0, guard = 0;
  const bool read = pthread_attr_getstacksize(&attributes, &stack) == 0 &&
                    pthread_attr_getguardsize(&attributes, &guard) == 0;
  pthread_attr_destroy(&attributes);
  return read ? uint64_t{stack} + guard : 0;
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

void CheckLeaksBeforeExit() {
#ifdef VELDRUN_LEAK_CHECKER
  __lsan_do_leak_check();
#endif
}

}  // namespace VELDRUN::Platform
