// The plain allocation wrappers and a temporary file stream's error
// operations, one row each.
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxPathUtils.h"
#include "fbx/base/FbxTempFileStream.h"
#include "tests/fixtures/FbxMemoryHandlerGuard.h"
#include "tests/fixtures/FbxTestTempDir.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace default_memory_rows_test {

int gFreeCalls = 0;
void CountingFree(void* memory)
{
    ++gFreeCalls;
    std::free(memory);
}

TEST(DefaultMemoryRows, WrappersAllocateZeroAndFree)
{
    VELDRUN::Testing::RunRows({
        {"FbxMemDefaultAlloc gives writable storage that FbxMemDefaultFree takes back",
         [] {
             auto* bytes = static_cast<unsigned char*>(FbxMemDefaultAlloc(64));
             ASSERT_NE(bytes, nullptr);
             std::memset(bytes, 0xA5, 64);
             EXPECT_EQ(bytes[63], 0xA5);
             FbxMemDefaultFree(bytes);
         }},
        {"FbxMemDefaultAllocZeroed gives count x size zero bytes",
         [] {
             auto* bytes = static_cast<unsigned char*>(FbxMemDefaultAllocZeroed(8, 16));
             ASSERT_NE(bytes, nullptr);
             for (int i = 0; i < 128; ++i) EXPECT_EQ(bytes[i], 0) << "byte " << i;
             FbxMemDefaultFree(bytes);
         }},
        // The entry points go through the installed handler; the default
        // wrapper is the C runtime's free itself (a handler may call it).
        {"FbxMemDefaultFree calls free, never the installed handler, and takes null",
         [] {
             FbxMemoryHandlerGuard guard;
             gFreeCalls = 0;
             FbxMemSetFreeHandler(&CountingFree);
             FbxMemDefaultFree(std::malloc(32));  // the leak check sees a block not freed
             FbxMemDefaultFree(nullptr);
             EXPECT_EQ(gFreeCalls, 0);
             FbxMemFree(std::malloc(32));
             EXPECT_EQ(gFreeCalls, 1) << "the handler was in place";
         }},
        // The stream's clear-error operation is the one without effect: it
        // leaves the file, the place in it and the bytes as they were.
        {"a temporary file stream's ClearError changes nothing",
         [] {
             FbxTestPrivateTempDir folder;
             ASSERT_TRUE(folder.Valid());
             FbxTempFileStream stream;
             stream.ClearError();
             EXPECT_EQ(stream.GetState(), FbxStream::eClosed) << "nothing opened";
             ASSERT_TRUE(stream.Open());
             const std::string name = stream.GetFileName();
             ASSERT_EQ(stream.Write("abc", 3), 3u);
             ASSERT_EQ(stream.Seek(0, 2), 0);
             char past = 0;
             EXPECT_EQ(stream.Read(&past, 1), 0u);  // the file's end reached
             stream.ClearError();
             EXPECT_EQ(stream.GetError(), 0);
             EXPECT_EQ(stream.GetState(), FbxStream::eOpen);
             EXPECT_EQ(stream.GetFileName(), name);
             EXPECT_EQ(stream.GetPosition(), 3);
             stream.SetPosition(0);
             char back[3] = {};
             EXPECT_EQ(stream.Read(back, 3), 3u);
             EXPECT_EQ(std::string(back, 3), "abc");
             EXPECT_TRUE(stream.Flush());
         }},
    });
}

}  // namespace default_memory_rows_test
