// The signal-safe list of temporary names and the handlers that clear it.
#include "platform/Temporaries.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/Folders.h"

namespace VELDRUN::Platform {
namespace {

enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotFile = 2, kSlotFolder = 3 };

// A run holds every output under its temporary name until it commits them
// all: the model's four files and one a motion, for runs of a few hundred
// motions.
constexpr int kTemporarySlots = 512;
constexpr size_t kTemporaryPathBytes = 4096;

struct TemporarySlot {
  std::atomic<int> state{kSlotFree};
  char path[kTemporaryPathBytes];
};

TemporarySlot gTemporarySlots[kTemporarySlots];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

// Temporaries being created and not yet listed, on any thread; and whether
// a handler has begun to end the process.
std::atomic<int> gTemporariesCreating{0};
std::atomic<bool> gTemporariesEnding{false};

// A creation that hangs (a file system that stopped answering) must not
// keep the process from ending: the handler waits this long at most.
constexpr int kCreationWaitMilliseconds = 1000;

void RemoveListedTemporaries(int signalNumber) {
  RemoveTemporariesOnExit();
  // SA_RESETHAND has restored the default action; the signal stays blocked
  // while this runs and ends the process as soon as the handler returns.
  ::raise(signalNumber);
}

void InstallCleanupHandler(int signalNumber) {
  struct sigaction previous;
  if (::sigaction(signalNumber, nullptr, &previous) != 0) return;
  if ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveListedTemporaries;
  ::sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void RemoveTemporariesNow() {
  const int savedErrno = errno;
  for (TemporarySlot& slot : gTemporarySlots)
    if (slot.state.load(std::memory_order_acquire) == kSlotFile) ::unlink(slot.path);
  for (TemporarySlot& slot : gTemporarySlots)
    if (slot.state.load(std::memory_order_acquire) == kSlotFolder) ::rmdir(slot.path);
  errno = savedErrno;
}

void RemoveTemporariesOnExit() {
  gTemporariesEnding.store(true);
  // A creation under way on another thread (its own thread holds the
  // signals off) lists its name first; poll is the wait a handler may use.
  for (int waited = 0; waited < kCreationWaitMilliseconds && gTemporariesCreating.load() > 0; ++waited)
    ::poll(nullptr, 0, 1);
  RemoveTemporariesNow();
}

void InstallTemporaryCleanup() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) InstallCleanupHandler(signalNumber);
    struct sigaction previous;
    if (::sigaction(SIGXFSZ, nullptr, &previous) == 0 && !(previous.sa_flags & SA_SIGINFO) &&
        previous.sa_handler == SIG_DFL)
      ::signal(SIGXFSZ, SIG_IGN);
  });
}

TemporaryCreation::TemporaryCreation() {
  InstallTemporaryCleanup();
  sigset_t terminating;
  ::sigemptyset(&terminating);
  // SIGXCPU too: the CPU limit's handler ends the process the same way.
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGXCPU}) ::sigaddset(&terminating, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &terminating, &saved_);
  gTemporariesCreating.fetch_add(1);
  if (gTemporariesEnding.load()) {
    // A handler on another thread is removing the list and ending the
    // process: nothing more may be created.
    gTemporariesCreating.fetch_sub(1);
    for (;;) ::pause();
  }
}

TemporaryCreation::~TemporaryCreation() {
  gTemporariesCreating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

int ListTemporary(const char* path, bool folder) {
  if (!path) return -1;
  const size_t length = std::strlen(path);
  if (length == 0 || length >= kTemporaryPathBytes) return -1;
  InstallTemporaryCleanup();
  for (int i = 0; i < kTemporarySlots; ++i) {
    int expected = kSlotFree;
    if (!gTemporarySlots[i].state.compare_exchange_strong(expected, kSlotFilling)) continue;
    std::memcpy(gTemporarySlots[i].path, path, length + 1);
    gTemporarySlots[i].state.store(folder ? kSlotFolder : kSlotFile, std::memory_order_release);
    return i;
  }
  return -1;
}

void UnlistTemporary(int slot) {
  if (slot >= 0 && slot < kTemporarySlots) gTemporarySlots[slot].state.store(kSlotFree, std::memory_order_release);
}

bool TemporaryPath::CreateFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  Remove();
  std::string name = JoinNative(folder, prefix + "XXXXXX" + suffix);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  {
    TemporaryCreation creating;
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return false;
    slot_ = ListTemporary(buffer.data(), false);
    ::close(fd);
  }
  path_ = buffer.data();
  folder_ = false;
  return true;
}

bool TemporaryPath::CreateFolder(const std::string& parent, const std::string& prefix) {
  Remove();
  std::string name = JoinNative(parent, prefix + "XXXXXX");
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  {
    TemporaryCreation creating;
    if (!::mkdtemp(buffer.data())) return false;
    slot_ = ListTemporary(buffer.data(), true);
  }
  path_ = buffer.data();
  folder_ = true;
  return true;
}

void TemporaryPath::Adopt(const std::string& path, bool folder) {
  Remove();
  path_ = path;
  folder_ = folder;
  slot_ = ListTemporary(path_.c_str(), folder);
}

void TemporaryPath::Release() {
  UnlistTemporary(slot_);
  slot_ = -1;
  path_.clear();
}

void TemporaryPath::Remove() {
  if (!path_.empty()) {
    const int savedErrno = errno;
    if (folder_)
      ::rmdir(path_.c_str());
    else
      ::unlink(path_.c_str());
    errno = savedErrno;
  }
  Release();
}

}  // namespace VELDRUN::Platform
