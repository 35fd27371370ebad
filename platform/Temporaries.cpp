// The signal-safe list of temporary names, the handlers that clear it, and
// the window in which a commit of outputs holds them back.
#include "platform/Temporaries.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/Folders.h"

namespace VELDRUN::Platform {
namespace {

enum SlotState : int { kSlotFree = 0, kSlotClaimed = 1, kSlotFile = 2, kSlotFolder = 3 };

// One listed temporary: a path (folder -1) or a name inside an open folder.
struct TemporarySlot {
  std::atomic<int> state{kSlotFree};
  int folder = -1;
  size_t capacity = 0;  // bytes of text, the NUL included
  char* text = nullptr;
};

// The list grows by blocks, each taken whole when a run sizes it (or when a
// temporary finds no free place) and kept for the process's life: a
// handler walks them without a lock, each published complete.
struct SlotBlock {
  std::atomic<SlotBlock*> next{nullptr};
  int first = 0;  // the index of slots[0]
  int count = 0;
  TemporarySlot* slots = nullptr;
};

std::atomic<SlotBlock*> gBlocks{nullptr};
std::mutex gGrowing;  // one thread adds a block at a time
int gSlotCount = 0;   // under gGrowing
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");
static_assert(std::atomic<SlotBlock*>::is_always_lock_free, "the signal handler walks the blocks");

// A block taken when a temporary finds no free place: a few, so that the
// save's phases and the library's files reuse them.
constexpr int kSlotsAtATime = 4;
constexpr size_t kLeastSlotBytes = 256;

// Temporaries being created and not yet listed, on any thread.
std::atomic<int> gTemporariesCreating{0};

// Where the process stands for its handlers: running, committing its
// outputs (a handler keeps its signal for the commit's end), or ending (a
// handler has begun to remove the list); and, for a run whose outputs are
// all in place, saying its last lines (a handler keeps its signal for
// them), finished (a handler ends the process with exit code 0), or ending
// so.
enum Phase : int { kRunning, kCommitting, kEnding, kCommitted, kFinished, kEndingFinished };
std::atomic<int> gPhase{kRunning};
std::atomic<int> gKeptSignal{0};

// A RunFinish is open; the signal mask the committing thread had before
// its window, while the run's end holds the signals off it.
std::atomic<bool> gRunFinishOpen{false};
sigset_t gFinishMask;
bool gFinishMaskHeld = false;

// A creation that hangs (a file system that stopped answering) must not
// keep the process from ending: the handler waits this long at most.
constexpr int kCreationWaitMilliseconds = 1000;

TemporarySlot* SlotAt(int index) {
  for (SlotBlock* block = gBlocks.load(std::memory_order_acquire); block;
       block = block->next.load(std::memory_order_acquire))
    if (index >= block->first && index < block->first + block->count) return &block->slots[index - block->first];
  return nullptr;
}

int ClaimFree(size_t bytes) {
  for (SlotBlock* block = gBlocks.load(std::memory_order_acquire); block;
       block = block->next.load(std::memory_order_acquire)) {
    for (int i = 0; i < block->count; ++i) {
      TemporarySlot& slot = block->slots[i];
      int expected = kSlotFree;
      if (slot.capacity >= bytes && slot.state.compare_exchange_strong(expected, kSlotClaimed))
        return block->first + i;
    }
  }
  return -1;
}

size_t FreeSlots(size_t bytes) {
  size_t free = 0;
  for (SlotBlock* block = gBlocks.load(std::memory_order_acquire); block;
       block = block->next.load(std::memory_order_acquire))
    for (int i = 0; i < block->count; ++i)
      if (block->slots[i].capacity >= bytes && block->slots[i].state.load() == kSlotFree) ++free;
  return free;
}

// Adds a block of `count` places of `bytes` each, in one allocation that no
// new handler sees (a failure is an answer here); under gGrowing.
bool AddBlock(size_t count, size_t bytes) {
  const size_t capacity = (bytes + 63) / 64 * 64;
  if (count == 0) return true;
  if (count > static_cast<size_t>(INT32_MAX - gSlotCount) || capacity > SIZE_MAX / count / 2) return false;
  const size_t head = (sizeof(SlotBlock) + alignof(TemporarySlot) - 1) / alignof(TemporarySlot) * alignof(TemporarySlot);
  void* memory = std::malloc(head + count * (sizeof(TemporarySlot) + capacity));
  if (!memory) return false;
  SlotBlock* block = new (memory) SlotBlock();
  block->first = gSlotCount;
  block->count = static_cast<int>(count);
  block->slots = reinterpret_cast<TemporarySlot*>(static_cast<char*>(memory) + head);
  char* texts = reinterpret_cast<char*>(block->slots + count);
  for (size_t i = 0; i < count; ++i) {
    TemporarySlot* slot = new (&block->slots[i]) TemporarySlot();
    slot->capacity = capacity;
    slot->text = texts + i * capacity;
  }
  gSlotCount += static_cast<int>(count);
  // Published complete, at the end of the chain.
  std::atomic<SlotBlock*>* link = &gBlocks;
  while (SlotBlock* next = link->load(std::memory_order_acquire)) link = &next->next;
  link->store(block, std::memory_order_release);
  return true;
}

void HoldTerminatingSignals(sigset_t* saved) {
  sigset_t terminating;
  ::sigemptyset(&terminating);
  // SIGXCPU too: the CPU limit's handler ends the process the same way.
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGXCPU}) ::sigaddset(&terminating, signalNumber);
  ::pthread_sigmask(SIG_BLOCK, &terminating, saved);
}

[[noreturn]] void WaitForTheEnd() {
  for (;;) ::pause();
}

void RemoveListedTemporaries(int signalNumber) {
  switch (TakeEndingSignal(signalNumber)) {
    case EndingSignal::kKeep:
      return;  // the commit, or the run's end, acts on it
    case EndingSignal::kEndFinished:
      EndFinishedRun();
    case EndingSignal::kEnd:
      break;
  }
  RemoveTemporariesOnExit();
  // The default action, which ends the process as soon as the handler
  // returns: the signal stays blocked while this runs.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(signalNumber, &action, nullptr);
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
  // No SA_RESETHAND: a signal kept for a commit's end leaves the handler
  // in place for the next one.
  action.sa_flags = 0;
  ::sigaction(signalNumber, &action, nullptr);
}

}  // namespace

void RemoveTemporariesNow() {
  const int savedErrno = errno;
  for (int pass = 0; pass < 2; ++pass) {
    const int wanted = pass == 0 ? kSlotFile : kSlotFolder;
    for (SlotBlock* block = gBlocks.load(std::memory_order_acquire); block;
         block = block->next.load(std::memory_order_acquire)) {
      for (int i = 0; i < block->count; ++i) {
        const TemporarySlot& slot = block->slots[i];
        if (slot.state.load(std::memory_order_acquire) != wanted) continue;
        const int flags = wanted == kSlotFolder ? AT_REMOVEDIR : 0;
        ::unlinkat(slot.folder >= 0 ? slot.folder : AT_FDCWD, slot.text, flags);
      }
    }
  }
  errno = savedErrno;
}

namespace {

// Waits for the creations under way on other threads (their own threads
// hold the signals off) to list their names, then removes the list; poll
// is the wait a handler may use.
void RemoveTemporariesOnceListed() {
  for (int waited = 0; waited < kCreationWaitMilliseconds && gTemporariesCreating.load() > 0; ++waited)
    ::poll(nullptr, 0, 1);
  RemoveTemporariesNow();
}

bool Ending(int phase) { return phase == kEnding || phase == kEndingFinished; }

}  // namespace

void RemoveTemporariesOnExit() {
  gPhase.store(kEnding);
  RemoveTemporariesOnceListed();
}

void EndFinishedRun() {
  gPhase.store(kEndingFinished);
  RemoveTemporariesOnceListed();
  ::_exit(0);
}

EndingSignal TakeEndingSignal(int signalNumber) {
  for (;;) {
    int phase = gPhase.load();
    if (phase == kRunning || phase == kFinished) {
      const int ending = phase == kRunning ? kEnding : kEndingFinished;
      if (!gPhase.compare_exchange_strong(phase, ending)) continue;
      return phase == kRunning ? EndingSignal::kEnd : EndingSignal::kEndFinished;
    }
    if (phase == kEnding) return EndingSignal::kEnd;
    if (phase == kEndingFinished) return EndingSignal::kEndFinished;
    // Committing, or a finished run's last lines: the first signal is kept.
    int none = 0;
    gKeptSignal.compare_exchange_strong(none, signalNumber);
    return EndingSignal::kKeep;
  }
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

bool ReserveTemporaries(size_t count, size_t bytes) {
  if (bytes == 0) bytes = 1;
  std::lock_guard<std::mutex> lock(gGrowing);
  const size_t free = FreeSlots(bytes);
  return free >= count || AddBlock(count - free, bytes);
}

int ClaimTemporarySlot(size_t bytes) {
  if (bytes == 0) bytes = 1;
  int slot = ClaimFree(bytes);
  if (slot >= 0) return slot;
  std::lock_guard<std::mutex> lock(gGrowing);
  slot = ClaimFree(bytes);
  if (slot >= 0 || !AddBlock(kSlotsAtATime, bytes < kLeastSlotBytes ? kLeastSlotBytes : bytes)) return slot;
  return ClaimFree(bytes);
}

void ListClaimedTemporary(int slot, int folder, const char* name, bool isFolder) {
  TemporarySlot* place = SlotAt(slot);
  if (!place || !name || place->state.load() != kSlotClaimed) return;
  const size_t length = std::strlen(name);
  if (length == 0 || length >= place->capacity) return;
  std::memcpy(place->text, name, length + 1);
  place->folder = folder;
  place->state.store(isFolder ? kSlotFolder : kSlotFile, std::memory_order_release);
}

int ListTemporary(const char* path, bool folder) {
  if (!path || !*path) return -1;
  InstallTemporaryCleanup();
  const int slot = ClaimTemporarySlot(std::strlen(path) + 1);
  ListClaimedTemporary(slot, -1, path, folder);
  return slot;
}

void UnlistTemporary(int slot) {
  if (TemporarySlot* place = SlotAt(slot)) place->state.store(kSlotFree, std::memory_order_release);
}

TemporaryCreation::TemporaryCreation() {
  InstallTemporaryCleanup();
  HoldTerminatingSignals(&saved_);
  gTemporariesCreating.fetch_add(1);
  if (Ending(gPhase.load())) {
    // A handler on another thread is removing the list and ending the
    // process: nothing more may be created.
    gTemporariesCreating.fetch_sub(1);
    WaitForTheEnd();
  }
}

TemporaryCreation::~TemporaryCreation() {
  gTemporariesCreating.fetch_sub(1);
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

OutputCommitWindow::OutputCommitWindow() {
  InstallTemporaryCleanup();
  HoldTerminatingSignals(&saved_);
  for (;;) {
    // A run whose outputs are in place may commit again: what it keeps
    // stays kept for its end.
    int phase = gPhase.load();
    if ((phase == kRunning || phase == kCommitted || phase == kFinished) &&
        gPhase.compare_exchange_strong(phase, kCommitting)) {
      previous_ = phase;
      return;
    }
    // A handler has begun to end the process: it ends it. (Another window
    // open on another thread: wait for it to close.)
    if (Ending(phase)) WaitForTheEnd();
    ::poll(nullptr, 0, 1);
  }
}

OutputCommitWindow::~OutputCommitWindow() {
  const int next = previous_ == kRunning && completed_ && gRunFinishOpen.load() ? int{kCommitted} : previous_;
  if (next == kCommitted) {
    // The run's end takes the signals over: still held off this thread,
    // kept by the handlers of the others.
    if (previous_ == kRunning) {
      gFinishMask = saved_;
      gFinishMaskHeld = true;
    }
    gPhase.store(kCommitted);
    return;
  }
  gPhase.store(next);
  const int kept = gKeptSignal.exchange(0);
  // A signal held off this thread comes now; one another thread's handler
  // kept is raised again.
  ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  if (kept != 0) ::raise(kept);
}

namespace {

// Gives the committing thread back the signal mask it had before the
// commit, when the run's end held the signals off it.
void ReleaseFinishMask() {
  if (!gFinishMaskHeld) return;
  gFinishMaskHeld = false;
  ::pthread_sigmask(SIG_SETMASK, &gFinishMask, nullptr);
}

}  // namespace

RunFinish::RunFinish() { gRunFinishOpen.store(true); }

RunFinish::~RunFinish() {
  gRunFinishOpen.store(false);
  for (int phase = gPhase.load(); phase == kCommitted || phase == kFinished; phase = gPhase.load()) {
    if (!gPhase.compare_exchange_strong(phase, kRunning)) continue;
    const int kept = gKeptSignal.exchange(0);
    ReleaseFinishMask();
    if (kept != 0) ::raise(kept);
    return;
  }
}

bool RunFinish::EndAsked() const {
  if (gKeptSignal.load() != 0) return true;
  // Held off this thread and not yet taken by another.
  sigset_t pending;
  if (::sigpending(&pending) != 0) return false;
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGXCPU})
    if (::sigismember(&pending, signalNumber) == 1) return true;
  return false;
}

void RunFinish::Finish() {
  int phase = kCommitted;
  if (!gPhase.compare_exchange_strong(phase, kFinished)) return;
  if (EndAsked()) EndFinishedRun();
  ReleaseFinishMask();
}

bool TemporaryPath::CreateFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  Remove();
  std::string name = JoinNative(folder, prefix + "XXXXXX" + suffix);
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int slot = ClaimTemporarySlot(buffer.size());
  if (slot < 0) return false;
  {
    TemporaryCreation creating;
    const int fd = ::mkstemps(buffer.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
      UnlistTemporary(slot);
      return false;
    }
    ListClaimedTemporary(slot, -1, buffer.data(), false);
    ::close(fd);
  }
  slot_ = slot;
  path_ = buffer.data();
  folder_ = false;
  return true;
}

bool TemporaryPath::CreateFolder(const std::string& parent, const std::string& prefix) {
  Remove();
  std::string name = JoinNative(parent, prefix + "XXXXXX");
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  const int slot = ClaimTemporarySlot(buffer.size());
  if (slot < 0) return false;
  {
    TemporaryCreation creating;
    if (!::mkdtemp(buffer.data())) {
      UnlistTemporary(slot);
      return false;
    }
    ListClaimedTemporary(slot, -1, buffer.data(), true);
  }
  slot_ = slot;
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
