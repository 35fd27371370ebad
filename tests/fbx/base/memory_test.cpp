/*
 * Checks the FbxMemory layer: the replaceable allocation, zeroed-allocation, resize and free
 * handlers; the string duplicators; and the helpers that free or delete and then null a pointer.
 * Tests that install handlers hold an FbxMemoryHandlerGuard for their whole body, and the counting
 * handlers reset their counters first, so each test counts only its own calls. With null handlers
 * installed, every entry point must still allocate and free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "fbx/base/FbxMemory.h"
#include "tests/fixtures/FbxMemoryHandlerGuard.h"

namespace {

int gAllocCalls = 0;
void* CountingAlloc(size_t size)
{
    ++gAllocCalls;
    return malloc(size);
}

} // namespace

TEST(FbxMemory, DefaultsAreTheCRuntime)
{
    // Before any test installs a handler, each current handler equals its default.
    EXPECT_EQ(FbxMemGetAllocHandler(), FbxMemGetDefaultAllocHandler());
    EXPECT_EQ(FbxMemGetAllocZeroedHandler(), FbxMemGetDefaultAllocZeroedHandler());
    EXPECT_EQ(FbxMemGetResizeHandler(), FbxMemGetDefaultResizeHandler());
    EXPECT_EQ(FbxMemGetFreeHandler(), FbxMemGetDefaultFreeHandler());
}

TEST(FbxMemory, NullAndResizeEdges)
{
    FbxMemFree(nullptr);
    // Resizing a null pointer allocates. Growing from 16 to 64 bytes keeps the first 16, so byte
    // 15 is still 1.
    void* block = FbxMemResize(nullptr, 16);
    ASSERT_NE(block, nullptr);
    memset(block, 1, 16);
    block = FbxMemResize(block, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[15], 1);
    FbxMemFree(block);

    int* zeroed = static_cast<int*>(FbxMemAllocZeroed(8, sizeof(int)));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(zeroed[i], 0);
    // FbxFreeAndNull frees the block and nulls the pointer, and a second call on the null pointer
    // does nothing.
    FbxFreeAndNull(zeroed);
    EXPECT_EQ(zeroed, nullptr);
    FbxFreeAndNull(zeroed);
}

TEST(FbxMemory, InstalledAndNullHandlers)
{
    FbxMemoryHandlerGuard guard;
    gAllocCalls = 0;
    FbxMemSetAllocHandler(&CountingAlloc);
    EXPECT_EQ(FbxMemGetAllocHandler(), &CountingAlloc);
    void* a = FbxMemAlloc(10);
    char* d = FbxStrDup("xyz");
    EXPECT_EQ(gAllocCalls, 2); // the duplicate goes through the handler too
    FbxMemFree(a);
    FbxMemFree(d);

    FbxMemSetAllocHandler(nullptr);
    FbxMemSetAllocZeroedHandler(nullptr);
    FbxMemSetResizeHandler(nullptr);
    FbxMemSetFreeHandler(nullptr);
    // With all four handlers set to null, allocation, resizing, zeroed allocation and duplication
    // still succeed.
    void* b = FbxMemAlloc(10);
    EXPECT_NE(b, nullptr);
    b = FbxMemResize(b, 20);
    EXPECT_NE(b, nullptr);
    FbxMemFree(b);
    void* z = FbxMemAllocZeroed(2, 2);
    EXPECT_NE(z, nullptr);
    FbxMemFree(z);
    char* s = FbxStrDup("q");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "q");
    FbxMemFree(s);
}

TEST(FbxMemory, StringDuplicates)
{
    // A null input gives null, while "" gives a fresh one-byte string holding only the terminator.
    EXPECT_EQ(FbxStrDup(nullptr), nullptr);
    char* empty = FbxStrDup("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], 0);
    FbxMemFree(empty);
    char* text = FbxStrDup("hello");
    EXPECT_STREQ(text, "hello");
    FbxMemFree(text);

    EXPECT_EQ(FbxStrDupWide(nullptr), nullptr);
    char16_t* wide = FbxStrDupWide(u"h\u00e9");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide[0], u'h');
    EXPECT_EQ(wide[1], u'\u00e9');
    EXPECT_EQ(wide[2], 0);
    FbxMemFree(wide);
}

namespace memory_delete_test {

int gFreeCalls = 0;
void CountingFree(void* memory)
{
    ++gFreeCalls;
    free(memory);
}

struct Base
{
    virtual ~Base() {}
};
struct Derived : Base
{
    explicit Derived(int* ended) : mEnded(ended) {}
    ~Derived() override { ++*mEnded; }
    int* mEnded;
};

} // namespace memory_delete_test

// The derived destructor runs through the base slot, the block goes back
// through the free handler, and the slot is left empty.
TEST(FbxMemory, DeleteAndResetEndsTheObjectOnce)
{
    using namespace memory_delete_test;
    FbxMemoryHandlerGuard guard;
    gFreeCalls = 0;
    FbxMemSetFreeHandler(&CountingFree);
    int ended = 0;
    // The object is placed in storage from FbxMemAlloc and held through its Base pointer, so the
    // delete must go through the virtual destructor.
    Base* slot = new (FbxMemAlloc(sizeof(Derived))) Derived(&ended);
    FbxDeleteAndReset(slot);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(gFreeCalls, 1);
    // With the slot already null, the second call neither runs the destructor nor frees anything.
    FbxDeleteAndReset(slot);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(gFreeCalls, 1);
}
