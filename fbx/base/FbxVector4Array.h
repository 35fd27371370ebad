#pragma once

#include "fbx/base/FbxVector4.h"

// A counted run of vectors in one block: the count sits in a header before
// the first vector, and the block is released as a whole.
struct FbxVector4Array
{
    // `count` vectors, each (0, 0, 0, 0); null for a negative count, a count
    // too large for one block or no storage. Zero vectors still give a block.
    static FbxVector4* Allocate(int count);
    // The count stored with a block from Allocate; 0 for null.
    static int GetCount(const FbxVector4* first);
    // Releases a block from Allocate (null does nothing).
    static void Free(FbxVector4* first);
};
