/*
 * Exercises FbxSync's free list, atomic helpers, mutex, wait objects and performance counter. The
 * first tests run on one thread with exact results; the later ones loop on two threads, where
 * final totals show whether any update was lost. clock_getres is defined here, so the program's
 * calls reach a counting wrapper that forwards to the C library's version found through
 * dlsym(RTLD_NEXT). gResolutionQueries is shared by all tests, so the once-only test works from
 * differences rather than absolute counts.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fbx/base/FbxProgress.h"
#include "fbx/base/FbxSync.h"

namespace sync_test {
// Atomic because clock_getres may be called from any thread.
std::atomic<int> gResolutionQueries{0};
}

// The system's clock resolution, counted: it is the counter frequency's
// query. This program's definition comes before the C library's.
extern "C" int clock_getres(clockid_t clock, timespec* resolution) noexcept
{
    // The query is counted before it is forwarded, so calls that fail still count.
    ++sync_test::gResolutionQueries;
    using Query = int (*)(clockid_t, timespec*);
    // A static local, so the lookup runs once and its initialization is thread-safe. RTLD_NEXT
    // finds the next definition in search order after this one. If none is found, the call returns
    // -1.
    static const Query system = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "clock_getres"));
    return system ? system(clock, resolution) : -1;
}

// The list pops in LIFO order, last pushed first, and an empty list pops null.
TEST(FbxSync, FreeListOrder)
{
    FbxLockedFreeList list;
    EXPECT_EQ(list.Pop(), nullptr);
    void* a[1];
    void* b[1];
    list.Push(a);
    list.Push(b);
    EXPECT_EQ(list.Pop(), b);
    EXPECT_EQ(list.Pop(), a);
    EXPECT_EQ(list.Pop(), nullptr);
}

TEST(FbxSync, AtomicOperations)
{
    int v = 12; // 0b1100
    // NAND: 12 & 10 = 8, and ~8 = 0xFFFFFFF7. The call returns the old value, 12.
    EXPECT_EQ(FbxAtomicFetchNand(&v, 10), 12);
    EXPECT_EQ(static_cast<unsigned>(v), 0xFFFFFFF7u);

    struct Row
    {
        const char* name;
        int (*op)(int*, int);
        int start;
        int argument;
        int result;
        int after;
    };
    const Row rows[] = {
        {"Exchange", &FbxAtomicExchange, 5, 9, 5, 9},
        {"FetchAddN", &FbxAtomicFetchAddN, 5, 3, 5, 8},
        {"FetchSubN", &FbxAtomicFetchSubN, 5, 3, 5, 2},
        {"AddFetchN", &FbxAtomicAddFetchN, 5, 3, 8, 8},
        {"SubFetchN", &FbxAtomicSubFetchN, 5, 3, 2, 2},
        {"FetchOr", &FbxAtomicFetchOr, 12, 10, 12, 14},
        {"FetchAnd", &FbxAtomicFetchAnd, 12, 10, 12, 8},
        {"FetchXor", &FbxAtomicFetchXor, 12, 10, 12, 6},
        {"OrFetch", &FbxAtomicOrFetch, 12, 10, 14, 14},
        {"AndFetch", &FbxAtomicAndFetch, 12, 10, 8, 8},
        {"XorFetch", &FbxAtomicXorFetch, 12, 10, 6, 6},
        {"NandFetch", &FbxAtomicNandFetch, 12, 10, ~8, ~8},
        {"AddFetchN wraps", &FbxAtomicAddFetchN, 0x7fffffff, 1, INT32_MIN, INT32_MIN},
    };
    // Fetch* rows return the value before the operation and *Fetch rows the value after: FetchAnd
    // on 12 with 10 returns 12 and leaves 8, while AndFetch returns 8. The last row expects
    // 0x7fffffff + 1 to wrap to INT32_MIN.
    for (const Row& row : rows)
    {
        int value = row.start;
        EXPECT_EQ(row.op(&value, row.argument), row.result) << row.name;
        EXPECT_EQ(value, row.after) << row.name;
    }

    int w = 0;
    // The argument-less forms step by one. Trace: 0 exchanges to 1; FetchAdd returns 1 (now 2);
    // AddFetch returns 3; FetchSub returns 3 (now 2); SubFetch returns 1.
    EXPECT_EQ(FbxAtomicExchangeOne(&w), 0);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(FbxAtomicFetchAdd(&w), 1);
    EXPECT_EQ(FbxAtomicAddFetch(&w), 3);
    EXPECT_EQ(FbxAtomicFetchSub(&w), 3);
    EXPECT_EQ(FbxAtomicSubFetch(&w), 1);
    // Increment and Decrement return the pointer they were given.
    EXPECT_EQ(FbxAtomicIncrement(&w), &w);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(FbxAtomicDecrement(&w), &w);
    EXPECT_EQ(w, 1);
    // The boolean forms: 1 + 4 - 2 = 3; then 3 | 4 = 7, 7 & 6 = 6, 6 ^ 1 = 7; NAND of 7 with 7
    // gives ~7.
    EXPECT_TRUE(FbxAtomicAdd(&w, 4));
    EXPECT_TRUE(FbxAtomicSub(&w, 2));
    EXPECT_EQ(w, 3);
    EXPECT_TRUE(FbxAtomicOr(&w, 4));
    EXPECT_TRUE(FbxAtomicAnd(&w, 6));
    EXPECT_TRUE(FbxAtomicXor(&w, 1));
    EXPECT_EQ(w, 7);
    EXPECT_TRUE(FbxAtomicNand(&w, 7));
    EXPECT_EQ(w, ~7);

    int c = 4;
    // The arguments are pointer, expected and desired. Expected 5 does not match 4, so the call
    // fails and leaves c untouched.
    EXPECT_FALSE(FbxAtomicCompareExchange(&c, 5, 9));
    EXPECT_EQ(c, 4);
    EXPECT_TRUE(FbxAtomicCompareExchange(&c, 4, 9));
    EXPECT_EQ(c, 9);
}

TEST(FbxSync, MutexAndWaitObjects)
{
    FbxMutex mutex(true);
    mutex.Lock(); // recursive, as a critical section is
    mutex.Unlock();
    mutex.Unlock();
    EXPECT_TRUE(mutex.SpinLock());
    mutex.Unlock();

    // The default object acts as a counting semaphore: Release(n) adds n and Wait(n) takes n.
    // Release(0) and Set both fail.
    FbxWaitObject semaphore;
    EXPECT_FALSE(semaphore.TryWait());
    EXPECT_TRUE(semaphore.Release(2));
    EXPECT_TRUE(semaphore.Wait(2));
    EXPECT_FALSE(semaphore.TryWait());
    EXPECT_FALSE(semaphore.Release(0));
    EXPECT_TRUE(semaphore.Release(1));
    EXPECT_FALSE(semaphore.Release(0x7fffffff)); // above the maximum with one counted
    EXPECT_FALSE(semaphore.Set());
    EXPECT_TRUE(semaphore.WaitOne());

    // As an event, Release fails. Set signals it until Reset, so repeated waits succeed.
    FbxWaitObject event(FbxWaitObject::eEvent);
    EXPECT_FALSE(event.TryWait());
    EXPECT_FALSE(event.Release(1));
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.Wait(3)); // manual reset: stays signalled
    EXPECT_TRUE(event.TryWait());
    EXPECT_TRUE(event.Reset());
    EXPECT_FALSE(event.TryWait());
}

TEST(FbxSync, SleepAndCounter)
{
    FbxSleep(0);
    int64_t before = FbxGetPerformanceCounter();
    FbxSleep(1);
    // The counter must have advanced across FbxSleep(1).
    EXPECT_GT(FbxGetPerformanceCounter(), before);
}

// Only the first call in the process may query the resolution, once. The second call must add no
// query. Counts are taken relative to before because earlier tests may already have made the first
// call.
TEST(FbxSync, TheCounterFrequencyIsQueriedOnce)
{
    const int before = sync_test::gResolutionQueries.load();
    FbxInitPerformanceFrequency();
    const int first = sync_test::gResolutionQueries.load() - before;
    EXPECT_LE(first, 1) << "the first call of the process queries; an earlier test may have made it";
    FbxInitPerformanceFrequency();
    const int64_t start = FbxGetPerformanceCounter();
    FbxSleep(2);
    EXPECT_GT(FbxGetPerformanceCounter(), start) << "the counter ticks at the stored frequency";
    // The total since before still equals the first call's share, so the second call made no
    // query.
    EXPECT_EQ(sync_test::gResolutionQueries.load() - before, first) << "queried again";
}

// ---------------------------------------------------------------------------
// Two-thread stress tests, run under ThreadSanitizer as well.

namespace {
constexpr int kIterations = 20000;

// body(1) runs on a new thread while body(0) runs on the caller's thread. The join before
// returning keeps the captured locals alive for both.
template <class Body>
void RunTwoThreads(Body body)
{
    std::thread other(body, 1);
    body(0);
    other.join();
}
} // namespace

TEST(ThreadStress, SpinLockGuardsPlainData)
{
    FbxSpinLock lock;
    long long counter = 0; // plain data: only the lock orders the accesses
    RunTwoThreads([&](int) {
        for (int i = 0; i < kIterations; ++i)
        {
            lock.Acquire();
            ++counter;
            lock.Release();
        }
    });
    // Two threads, each adding kIterations: 40000.
    EXPECT_EQ(counter, 2LL * kIterations);
}

TEST(ThreadStress, FreeListKeepsEveryBlock)
{
    struct Block
    {
        void* link;
        int owner;
    };
    constexpr int kBlocks = 64;
    static Block blocks[kBlocks];
    FbxLockedFreeList list;
    for (Block& block : blocks)
        list.Push(&block);
    std::atomic<int> popped{0};
    RunTwoThreads([&](int id) {
        for (int i = 0; i < kIterations; ++i)
        {
            Block* block = static_cast<Block*>(list.Pop());
            // An empty pop is skipped rather than counted.
            if (!block)
                continue;
            block->owner = id; // a block is never handed to both threads
            popped.fetch_add(1, std::memory_order_relaxed);
            list.Push(block);
        }
    });
    EXPECT_GT(popped.load(), 0);
    int count = 0;
    // Draining afterwards must give back exactly the 64 pushed blocks.
    while (list.Pop())
        ++count;
    EXPECT_EQ(count, kBlocks);
}

TEST(ThreadStress, AtomicCounters)
{
    int counter = 0;
    int bits = 0;
    RunTwoThreads([&](int id) {
        for (int i = 0; i < kIterations; ++i)
        {
            FbxAtomicIncrement(&counter);
            FbxAtomicAddFetchN(&counter, 2);
            FbxAtomicFetchSub(&counter);
            FbxAtomicXor(&bits, 1 << id);
        }
    });
    // Each iteration nets +1 + 2 - 1 = 2 per thread: 2 threads × 2 × 20000 = 80000.
    EXPECT_EQ(counter, 2 * 2 * kIterations);
    EXPECT_EQ(bits, 0); // each thread flipped its bit an even number of times
}

TEST(ThreadStress, ProgressPolledWhileUpdated)
{
    FbxProgress progress;
    // The total equals the iteration count, so kIterations updates of 1 bring the percent to 100.
    progress.SetTotal(static_cast<float>(kIterations));
    std::atomic<bool> done{false};
    std::thread poller([&] {
        FbxString status;
        float last = 0.0f;
        while (!done.load())
        {
            float percent = progress.GetProgress(&status);
            // The poller reads the progress and status while the main thread updates them; the
            // percent must never go backwards.
            EXPECT_GE(percent, last);
            last = percent;
        }
    });
    for (int i = 0; i < kIterations; ++i)
        progress.Update(1.0f, i % 2 ? "odd" : "even");
    done.store(true);
    poller.join();
    EXPECT_EQ(progress.GetPercent(), 100.0f);
}
