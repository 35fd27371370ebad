// The plain allocation wrappers and a temporary file stream's error
// operations, one row each.
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxTempFileStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace default_memory_rows_test {

TEST(DefaultMemoryRows, WrappersAllocateZeroAndFree)
{
    const struct
    {
        const char* operation;
        std::function<bool()> holds;
    } rows[] = {
        {"FbxMemDefaultAlloc gives writable storage that FbxMemDefaultFree takes back",
         [] {
             auto* bytes = static_cast<unsigned char*>(FbxMemDefaultAlloc(64));
             if (!bytes) return false;
             std::memset(bytes, 0xA5, 64);
             const bool written = bytes[63] == 0xA5;
             FbxMemDefaultFree(bytes);
             return written;
         }},
        {"FbxMemDefaultAllocZeroed gives count x size zero bytes",
         [] {
             auto* bytes = static_cast<unsigned char*>(FbxMemDefaultAllocZeroed(8, 16));
             if (!bytes) return false;
             bool zero = true;
             for (int i = 0; i < 128; ++i) zero = zero && bytes[i] == 0;
             FbxMemDefaultFree(bytes);
             return zero;
         }},
        {"FbxMemDefaultFree takes null", [] {
             FbxMemDefaultFree(nullptr);
             return true;
         }},
        {"a temporary file stream has no error to clear", [] {
             FbxTempFileStream stream;
             stream.ClearError();
             return stream.GetError() == 0;
         }},
    };
    for (const auto& row : rows) EXPECT_TRUE(row.holds()) << row.operation;
}

}  // namespace default_memory_rows_test
