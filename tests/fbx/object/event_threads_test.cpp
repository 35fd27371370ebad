// Event classes take their type ids on first use, from whichever thread
// asks first: threads asking at once for classes nobody has asked for yet
// get one id per class, and ThreadSanitizer sees no race on the cached id
// or on the registry behind it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fbx/object/FbxEmitter.h"

namespace event_threads_test {

struct FirstAskedA : FbxEvent<FirstAskedA>
{
    static const char* EventName() { return "EventTypeIdThreads first A"; }
};

struct FirstAskedB : FbxEvent<FirstAskedB>
{
    static const char* EventName() { return "EventTypeIdThreads first B"; }
};

TEST(EventTypeIdThreads, FirstUseFromManyThreadsGivesOneIdPerClass)
{
    constexpr int kThreads = 8;
    std::vector<int> a(kThreads), b(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // All start together; half ask for A first, half for B, so both
            // classes' first uses meet in the registry.
            waiting.fetch_sub(1);
            while (waiting.load() > 0) std::this_thread::yield();
            if (t % 2 == 0) {
                a[t] = FirstAskedA::TypeId();
                b[t] = FirstAskedB::TypeId();
            } else {
                b[t] = FirstAskedB::TypeId();
                a[t] = FirstAskedA::TypeId();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(a[t], a[0]) << t;
        EXPECT_EQ(b[t], b[0]) << t;
    }
    EXPECT_GE(a[0], 2);
    EXPECT_GE(b[0], 2);
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(FbxEventBase::GetStaticTypeId("EventTypeIdThreads first A"), a[0]);
}

}  // namespace event_threads_test
