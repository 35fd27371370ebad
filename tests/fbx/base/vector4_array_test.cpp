// Counted vector blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxVector4Array.h"
#include "tests/fixtures/FbxMemoryHandlerGuard.h"

namespace vector4_array_test {

// Counters updated by the handlers below and reset before the counted runs.
int gVector4ArrayAllocs = 0;
int gVector4ArrayFrees = 0;
void* CountingVector4ArrayAlloc(size_t size)
{
    ++gVector4ArrayAllocs;
    return malloc(size);
}
// Always fails, to drive the out-of-memory path.
void* FailingVector4ArrayAlloc(size_t) { return nullptr; }
void CountingVector4ArrayFree(void* block)
{
    // Only non-null blocks are counted.
    if (block) ++gVector4ArrayFrees;
    free(block);
}

}  // namespace vector4_array_test

TEST(FbxVector4Array, OneZeroedBlockReleasedAsAWhole)
{
    using namespace vector4_array_test;
    const FbxMemoryHandlerGuard guard;
    FbxMemHandlers.alloc = &CountingVector4ArrayAlloc;
    FbxMemHandlers.free = &CountingVector4ArrayFree;
    gVector4ArrayAllocs = gVector4ArrayFrees = 0;

    // Each count, including 0, must cost one allocation and one free, so the count and its vectors
    // live in a single block.
    const int counts[] = {0, 1, 5};
    for (int count : counts) {
        SCOPED_TRACE(count);
        FbxVector4* first = FbxVector4Array::Allocate(count);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(FbxVector4Array::GetCount(first), count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % alignof(FbxVector4), 0u);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_EQ(first[i][k], 0.0);
        // Writing the last vector checks that the block covers all count entries.
        if (count > 0) first[count - 1].Set(1, 2, 3, 4);
        FbxVector4Array::Free(first);
    }
    EXPECT_EQ(gVector4ArrayAllocs, 3);
    EXPECT_EQ(gVector4ArrayFrees, 3);

    // A negative count is rejected before the allocator is called.
    EXPECT_EQ(FbxVector4Array::Allocate(-1), nullptr);
    EXPECT_EQ(gVector4ArrayAllocs, 3);
    EXPECT_EQ(FbxVector4Array::GetCount(nullptr), 0);
    FbxVector4Array::Free(nullptr);
    EXPECT_EQ(gVector4ArrayFrees, 3);
    FbxMemHandlers.alloc = &FailingVector4ArrayAlloc;
    // When the allocator fails, Allocate gives null.
    EXPECT_EQ(FbxVector4Array::Allocate(2), nullptr);
}
