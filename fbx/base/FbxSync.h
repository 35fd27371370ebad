#pragma once

#include <atomic>
#include <cstdint>

// Spin lock for critical sections of a few instructions: a waiting thread
// yields its time slice between attempts and never blocks in the kernel.
class FbxSpinLock
{
public:
    FbxSpinLock() = default;
    FbxSpinLock(const FbxSpinLock&) = delete;
    FbxSpinLock& operator=(const FbxSpinLock&) = delete;

    void Acquire();
    // A release-ordered store, so that the protected writes are visible to
    // the next owner on any processor.
    void Release() { mLock.store(0, std::memory_order_release); }

private:
    std::atomic<int32_t> mLock{0};
};

// Free list of blocks guarded by a spin lock. A free block's first
// pointer-sized word links to the next block.
class FbxLockedFreeList
{
public:
    FbxLockedFreeList() = default;
    FbxLockedFreeList(const FbxLockedFreeList&) = delete;
    FbxLockedFreeList& operator=(const FbxLockedFreeList&) = delete;

    void Push(void* block);
    // Null at once, without the lock, when the list is empty.
    void* Pop();

private:
    FbxSpinLock mLock;
    std::atomic<void*> mHead{nullptr};
};

// Recursive lock over storage from the FBX memory handlers. When that
// allocation failed, locking does nothing.
class FbxMutex
{
public:
    explicit FbxMutex(bool lockNow = false);
    virtual ~FbxMutex();
    FbxMutex(const FbxMutex&) = delete;
    FbxMutex& operator=(const FbxMutex&) = delete;

    void Lock();
    void Unlock();
    // Busy-waits on try-lock until it succeeds.
    bool SpinLock();

private:
    void* mSection;
};

// Waitable semaphore (initial count 0, maximum 0x7fffffff) or manual-reset
// event (initially not signalled). Operations that do not apply to the
// kind, or to a failed construction, return false.
class FbxWaitObject
{
public:
    enum EKind { eSemaphore, eEvent };

    explicit FbxWaitObject(EKind kind = eSemaphore);
    virtual ~FbxWaitObject();
    FbxWaitObject(const FbxWaitObject&) = delete;
    FbxWaitObject& operator=(const FbxWaitObject&) = delete;

    bool Wait(int count);
    bool WaitOne() { return Wait(1); }
    bool TryWait();
    bool Release(int count = 1);
    bool Set();
    bool Reset();

private:
    struct Cell;
    Cell* mCell;
};

// Interlocked operations on a 32-bit integer, each with a full barrier.
int FbxAtomicExchange(int* p, int value);
int FbxAtomicExchangeOne(int* p);
int FbxAtomicFetchAdd(int* p);
int FbxAtomicFetchSub(int* p);
int FbxAtomicFetchAddN(int* p, int n);
int FbxAtomicFetchSubN(int* p, int n);
int FbxAtomicAddFetch(int* p);
int FbxAtomicSubFetch(int* p);
int FbxAtomicAddFetchN(int* p, int n);
int FbxAtomicSubFetchN(int* p, int n);
int FbxAtomicFetchOr(int* p, int value);
int FbxAtomicFetchAnd(int* p, int value);
int FbxAtomicFetchXor(int* p, int value);
int FbxAtomicFetchNand(int* p, int value);
int FbxAtomicOrFetch(int* p, int value);
int FbxAtomicAndFetch(int* p, int value);
int FbxAtomicXorFetch(int* p, int value);
int FbxAtomicNandFetch(int* p, int value);
bool FbxAtomicCompareExchange(int* p, int expected, int desired);
int* FbxAtomicIncrement(int* p);
int* FbxAtomicDecrement(int* p);
bool FbxAtomicAdd(int* p, int n);
bool FbxAtomicSub(int* p, int n);
bool FbxAtomicAnd(int* p, int value);
bool FbxAtomicOr(int* p, int value);
bool FbxAtomicNand(int* p, int value);
bool FbxAtomicXor(int* p, int value);

// Sleeps; 0 gives up the rest of the time slice.
void FbxSleep(unsigned int milliseconds);
// Monotonic high-resolution counter, in ticks of the frequency that
// FbxInitPerformanceFrequency stores (stored on the first call here).
int64_t FbxGetPerformanceCounter();
// Stores the counter frequency, the monotonic clock's ticks a second by its
// resolution (1 when the system cannot tell); once: later calls do nothing.
void FbxInitPerformanceFrequency();
