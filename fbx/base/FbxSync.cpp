/*
 * Implements the locking, waiting, atomic and timing helpers over the C++ standard library and the
 * POSIX monotonic clock. The mutex and wait objects keep their std state in FbxMemAlloc storage,
 * built with placement new and destroyed by hand. A null pointer there turns each call into a
 * no-op or false. The atomic functions view a plain int through std::atomic_ref with sequentially
 * consistent ordering. The counter scales clock readings by a frequency stored once per process.
 */
#include "fbx/base/FbxSync.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>
#include <time.h>

#include "fbx/base/FbxMemory.h"

// ---------------------------------------------------------------------------
// Spin lock and free list

void FbxSpinLock::Acquire()
{
    // The exchange returns the previous value, so only the thread that swaps 0 for 1 leaves the
    // loop. Acquire ordering lets it see the previous owner's writes.
    while (mLock.exchange(1, std::memory_order_acquire) != 0)
        FbxSleep(0);
}

void FbxLockedFreeList::Push(void* block)
{
    // The block's own first word becomes its link, so a pushed block must hold a pointer and stay
    // untouched until popped.
    mLock.Acquire();
    *static_cast<void**>(block) = mHead.load(std::memory_order_relaxed);
    mHead.store(block, std::memory_order_relaxed);
    mLock.Release();
}

void* FbxLockedFreeList::Pop()
{
    if (!mHead.load(std::memory_order_relaxed))
        return nullptr;
    mLock.Acquire();
    // Decided again under the lock: the list may have emptied meanwhile.
    void* block = mHead.load(std::memory_order_relaxed);
    if (block)
        mHead.store(*static_cast<void**>(block), std::memory_order_relaxed);
    mLock.Release();
    return block;
}

// ---------------------------------------------------------------------------
// Mutex

FbxMutex::FbxMutex(bool lockNow) : mSection(nullptr)
{
    void* storage = FbxMemAlloc(sizeof(std::recursive_mutex));
    if (!storage)
        return;
    mSection = new (storage) std::recursive_mutex;
    // Locks only when the allocation above succeeded.
    if (lockNow)
        Lock();
}

FbxMutex::~FbxMutex()
{
    if (mSection)
    {
        static_cast<std::recursive_mutex*>(mSection)->~recursive_mutex();
        FbxMemFree(mSection);
        mSection = nullptr;
    }
}

void FbxMutex::Lock()
{
    if (mSection)
        static_cast<std::recursive_mutex*>(mSection)->lock();
}

void FbxMutex::Unlock()
{
    if (mSection)
        static_cast<std::recursive_mutex*>(mSection)->unlock();
}

bool FbxMutex::SpinLock()
{
    if (!mSection)
        return true;
    // A recursive mutex's try_lock succeeds again for a thread that already holds it, adding a
    // level that needs its own Unlock.
    while (!static_cast<std::recursive_mutex*>(mSection)->try_lock())
    {
    }
    return true;
}

// ---------------------------------------------------------------------------
// Wait objects

struct FbxWaitObject::Cell
{
    std::mutex mutex;
    std::condition_variable condition;
    long long count = 0;
    bool event = false;
    bool signalled = false;

    // An event stays ready while signalled, since Consume leaves it alone. A semaphore is ready
    // while its count is positive, and each Consume takes one unit.
    bool Ready() const { return event ? signalled : count > 0; }
    void Consume()
    {
        if (!event)
            --count;
    }
};

namespace {
constexpr long long kSemaphoreMaximum = 0x7fffffff;
}

FbxWaitObject::FbxWaitObject(EKind kind) : mCell(nullptr)
{
    void* storage = FbxMemAlloc(sizeof(Cell));
    if (!storage)
        return;
    mCell = new (storage) Cell;
    mCell->event = kind == eEvent;
}

FbxWaitObject::~FbxWaitObject()
{
    if (mCell)
    {
        mCell->~Cell();
        FbxMemFree(mCell);
        mCell = nullptr;
    }
}

bool FbxWaitObject::Wait(int count)
{
    if (!mCell)
        return false;
    std::unique_lock<std::mutex> lock(mCell->mutex);
    // Units are taken one at a time. The predicate form of wait rechecks Ready after every
    // wake-up, so spurious wake-ups sleep again. A count of 0 or less returns true at once.
    for (int i = 0; i < count; ++i)
    {
        mCell->condition.wait(lock, [this] { return mCell->Ready(); });
        mCell->Consume();
    }
    return true;
}

bool FbxWaitObject::TryWait()
{
    if (!mCell)
        return false;
    std::lock_guard<std::mutex> lock(mCell->mutex);
    if (!mCell->Ready())
        return false;
    mCell->Consume();
    return true;
}

bool FbxWaitObject::Release(int count)
{
    if (!mCell || mCell->event || count <= 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(mCell->mutex);
        // Checked before adding, so an overflowing release changes nothing: with 0x7ffffff0 held,
        // Release(0x20) returns false.
        if (mCell->count + count > kSemaphoreMaximum)
            return false;
        mCell->count += count;
    }
    // All waiters are woken because a release of several units can satisfy several of them.
    mCell->condition.notify_all();
    return true;
}

bool FbxWaitObject::Set()
{
    if (!mCell || !mCell->event)
        return false;
    {
        std::lock_guard<std::mutex> lock(mCell->mutex);
        mCell->signalled = true;
    }
    mCell->condition.notify_all();
    return true;
}

bool FbxWaitObject::Reset()
{
    if (!mCell || !mCell->event)
        return false;
    std::lock_guard<std::mutex> lock(mCell->mutex);
    // No notification: clearing the flag can let no waiter proceed.
    mCell->signalled = false;
    return true;
}

// ---------------------------------------------------------------------------
// Interlocked operations

namespace {

using Ref = std::atomic_ref<int>;

// Bitwise updates loop on compare-and-exchange; returns {old, new}.
template <class Op>
std::pair<int, int> Update(int* p, Op op)
{
    Ref ref(*p);
    int old = ref.load();
    int updated;
    // On failure compare_exchange_weak writes the current value into old, so op is recomputed from
    // fresh data. A spurious failure just loops.
    do
        updated = op(old);
    while (!ref.compare_exchange_weak(old, updated));
    return {old, updated};
}

// The additions are done unsigned, where overflow wraps by definition: 0x7fffffff plus 1 gives
// 0x80000000, read back as the most negative int.
unsigned U(int v) { return static_cast<unsigned>(v); }
int I(unsigned v) { return static_cast<int>(v); }

} // namespace

int FbxAtomicExchange(int* p, int value) { return Ref(*p).exchange(value); }
int FbxAtomicExchangeOne(int* p) { return Ref(*p).exchange(1); }
int FbxAtomicFetchAdd(int* p) { return FbxAtomicFetchAddN(p, 1); }
int FbxAtomicFetchSub(int* p) { return FbxAtomicFetchSubN(p, 1); }
// Atomic signed additions wrap, as the processor's do.
int FbxAtomicFetchAddN(int* p, int n) { return Ref(*p).fetch_add(n); }
int FbxAtomicFetchSubN(int* p, int n) { return Ref(*p).fetch_sub(n); }
int FbxAtomicAddFetch(int* p) { return FbxAtomicAddFetchN(p, 1); }
int FbxAtomicSubFetch(int* p) { return FbxAtomicSubFetchN(p, 1); }
int FbxAtomicAddFetchN(int* p, int n) { return I(U(Ref(*p).fetch_add(n)) + U(n)); }
int FbxAtomicSubFetchN(int* p, int n) { return I(U(Ref(*p).fetch_sub(n)) - U(n)); }
int FbxAtomicFetchOr(int* p, int value) { return Ref(*p).fetch_or(value); }
int FbxAtomicFetchAnd(int* p, int value) { return Ref(*p).fetch_and(value); }
int FbxAtomicFetchXor(int* p, int value) { return Ref(*p).fetch_xor(value); }
// std::atomic has no fetch_nand, so NAND goes through the compare-and-exchange loop.
int FbxAtomicFetchNand(int* p, int value) { return Update(p, [value](int v) { return ~(v & value); }).first; }
int FbxAtomicOrFetch(int* p, int value) { return Update(p, [value](int v) { return v | value; }).second; }
int FbxAtomicAndFetch(int* p, int value) { return Update(p, [value](int v) { return v & value; }).second; }
int FbxAtomicXorFetch(int* p, int value) { return Update(p, [value](int v) { return v ^ value; }).second; }
int FbxAtomicNandFetch(int* p, int value) { return Update(p, [value](int v) { return ~(v & value); }).second; }

bool FbxAtomicCompareExchange(int* p, int expected, int desired)
{
    // expected is a local copy, so the value seen on failure is not handed back to the caller.
    return Ref(*p).compare_exchange_strong(expected, desired);
}

int* FbxAtomicIncrement(int* p)
{
    FbxAtomicFetchAdd(p);
    return p;
}

int* FbxAtomicDecrement(int* p)
{
    FbxAtomicFetchSub(p);
    return p;
}

bool FbxAtomicAdd(int* p, int n)
{
    FbxAtomicFetchAddN(p, n);
    return true;
}

bool FbxAtomicSub(int* p, int n)
{
    FbxAtomicFetchSubN(p, n);
    return true;
}

bool FbxAtomicAnd(int* p, int value)
{
    FbxAtomicFetchAnd(p, value);
    return true;
}

bool FbxAtomicOr(int* p, int value)
{
    FbxAtomicFetchOr(p, value);
    return true;
}

bool FbxAtomicNand(int* p, int value)
{
    FbxAtomicFetchNand(p, value);
    return true;
}

bool FbxAtomicXor(int* p, int value)
{
    FbxAtomicFetchXor(p, value);
    return true;
}

// ---------------------------------------------------------------------------
// Time

void FbxSleep(unsigned int milliseconds)
{
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {
std::atomic<int64_t> gPerformanceFrequency{0};
constexpr int64_t kNanosecondsPerSecond = 1000000000;
}

int64_t FbxGetPerformanceCounter()
{
    FbxInitPerformanceFrequency();
    const int64_t frequency = gPerformanceFrequency.load(std::memory_order_relaxed);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds and their fraction apart: no overflow up to a tick a nanosecond.
    return static_cast<int64_t>(now.tv_sec) * frequency +
           static_cast<int64_t>(now.tv_nsec) * frequency / kNanosecondsPerSecond;
}

void FbxInitPerformanceFrequency()
{
    if (gPerformanceFrequency.load(std::memory_order_relaxed) != 0)
        return;
    // The monotonic clock's ticks a second, from its resolution.
    timespec resolution{};
    int64_t frequency = 1;
    // A resolution of a second or more keeps frequency 1. The counter then counts whole seconds,
    // since tv_nsec / 1e9 truncates to 0.
    if (clock_getres(CLOCK_MONOTONIC, &resolution) == 0 && resolution.tv_sec == 0 && resolution.tv_nsec > 0)
        frequency = kNanosecondsPerSecond / resolution.tv_nsec;
    gPerformanceFrequency.store(frequency, std::memory_order_relaxed);
}

