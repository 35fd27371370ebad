// Chunked node storage: the first chunk, the growth rule, reuse of nodes
// given back, and a map drawing its nodes from a pool.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxNodePool.h"
#include "tests/fixtures/FbxMemoryHandlerGuard.h"

namespace node_pool_test {

// Counts the allocations of the memory handlers while alive.
struct AllocationCounter
{
    static inline int count = 0;
    static void* Count(size_t size)
    {
        ++count;
        return malloc(size);
    }
    FbxMemoryHandlerGuard guard;
    AllocationCounter()
    {
        count = 0;
        FbxMemSetAllocHandler(&Count);
    }
};

TEST(FbxNodePool, ChunksGrowByAnEighthOfTheCapacitySoFar)
{
    struct Row
    {
        int firstChunk;
        int takes;  // single nodes
        int capacity;
        int chunks;
    };
    const Row rows[] = {
        {32, 0, 32, 1},  {32, 32, 32, 1},  // the first chunk serves 32
        {32, 33, 36, 2},                   // then 32 / 8 = 4
        {32, 37, 40, 3},                   // 36 / 8 = 4
        {32, 40, 40, 3},   {32, 41, 45, 4},  // 40 / 8 = 5
        {0, 1, 2, 1},                      // nothing yet: chunks of 2
        {0, 5, 6, 3},      {7, 8, 9, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.firstChunk << " then " << row.takes);
        AllocationCounter counter;  // one allocation a chunk
        FbxNodePool pool(48, row.firstChunk);
        std::set<void*> distinct;
        for (int i = 0; i < row.takes; ++i) {
            void* node = pool.Take();
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(node) % alignof(std::max_align_t), 0u);
            distinct.insert(node);
        }
        EXPECT_EQ(static_cast<int>(distinct.size()), row.takes);
        const int chunks = AllocationCounter::count;
        EXPECT_EQ(chunks, row.chunks);
        // The capacity: the takes served before the next chunk.
        int spare = 0;
        for (;;) {
            ASSERT_NE(pool.Take(), nullptr);
            if (AllocationCounter::count != chunks) break;
            ++spare;
        }
        EXPECT_EQ(row.takes + spare, row.capacity);
    }
}

TEST(FbxNodePool, ALargerRequestGetsAChunkOfItsOwnSizeAndGivenNodesComeBackFirst)
{
    AllocationCounter counter;
    FbxNodePool pool(24, 32);
    ASSERT_NE(pool.Take(30), nullptr);
    ASSERT_NE(pool.Take(10), nullptr);  // 2 left in the first chunk: a chunk of max(32 / 8, 10)
    EXPECT_EQ(AllocationCounter::count, 2);
    void* a = pool.Take();              // the first chunk still has room
    EXPECT_NE(pool.Take(), nullptr);
    EXPECT_EQ(AllocationCounter::count, 2);
    pool.Give(a);
    EXPECT_EQ(pool.Take(), a);
    EXPECT_EQ(pool.Take(0), nullptr);
}

TEST(FbxNodePool, AMapOnAPoolStaysValidAndReusesErasedNodes)
{
    using Map = FbxMap<int, int>;
    FbxNodePool pool(static_cast<size_t>(Map::GetNodeSize()), 32);
    {
        Map map;
        ASSERT_TRUE(map.SetNodePool(&pool));
        std::map<int, int> reference;
        std::mt19937 random(7);
        AllocationCounter counter;
        for (int step = 0; step < 5000; ++step) {
            const int key = static_cast<int>(random() % 24);
            if (random() % 2) {
                map.Insert(key, step);
                reference.emplace(key, step);
            } else {
                EXPECT_EQ(map.Erase(key), reference.erase(key) == 1);
            }
        }
        // Never more than 24 keys at once: the first chunk is enough.
        EXPECT_EQ(AllocationCounter::count, 0);
        ASSERT_EQ(map.GetSize(), static_cast<int>(reference.size()));
        auto it = reference.begin();
        for (auto* node = map.Minimum(); node; node = Map::Next(node), ++it) {
            ASSERT_NE(it, reference.end());
            EXPECT_EQ(node->GetKey(), it->first);
            EXPECT_EQ(node->GetValue(), it->second);
        }
        EXPECT_FALSE(map.SetNodePool(nullptr));  // only while empty
    }
    // A pool whose nodes are too small for the map is refused.
    FbxNodePool small(8, 4);
    Map other;
    EXPECT_FALSE(other.SetNodePool(&small));
}

}  // namespace node_pool_test
