/*
 * Reference-counted byte blocks: each block is paired with a separately allocated count that every
 * sharing FbxBlob raises on copy or assignment and lowers through Clear, which frees both block
 * and count when the last holder lets go. GetWritableData detaches a shared blob by copying its
 * bytes through Assign before handing out a mutable pointer.
 */
#include "fbx/base/FbxBlob.h"

#include "fbx/base/FbxMemory.h"

#include <cstring>

FbxBlob::FbxBlob(int size) : FbxBlob()
{
    // Zero or negative sizes leave the default empty blob, with no count; no bytes of a new block
    // are written here.
    if (size <= 0) return;
    int* count = static_cast<int*>(FbxMemAlloc(sizeof(int)));
    void* data = FbxMemAlloc(static_cast<size_t>(size));
    if (!count || !data) {
        // Storage failures leave the blob empty rather than half made.
        FbxMemFree(count);
        FbxMemFree(data);
        return;
    }
    *count = 1;
    mRefCount = count;
    mData = data;
    mSize = size;
}

FbxBlob::FbxBlob(const void* data, int size) : FbxBlob() { Assign(data, size); }

FbxBlob::FbxBlob(const FbxBlob& other) : mRefCount(other.mRefCount), mData(other.mData), mSize(other.mSize)
{
    if (mRefCount) ++*mRefCount;
}

FbxBlob::~FbxBlob() { Clear(); }

FbxBlob& FbxBlob::operator=(const FbxBlob& other)
{
    if (this == &other) return *this;
    Clear();
    mRefCount = other.mRefCount;
    mData = other.mData;
    mSize = other.mSize;
    if (mRefCount) ++*mRefCount;
    return *this;
}

void FbxBlob::Assign(const void* data, int size)
{
    // The source may be this blob's own shared bytes: they stay alive while
    // another blob holds them, which is the only case that copies them.
    Clear();
    if (size <= 0) return;
    int* count = static_cast<int*>(FbxMemAlloc(sizeof(int)));
    void* copy = FbxMemAlloc(static_cast<size_t>(size));
    if (!count || !copy) {
        FbxMemFree(count);
        FbxMemFree(copy);
        return;
    }
    if (data) std::memcpy(copy, data, static_cast<size_t>(size));
    *count = 1;
    mRefCount = count;
    mData = copy;
    mSize = size;
}

void FbxBlob::Clear()
{
    if (mRefCount) {
        // Post-decrement: an old value of 1 means this was the last holder, so the block and its
        // count are freed; otherwise only the count drops.
        if ((*mRefCount)-- == 1) {
            FbxMemFree(mData);
            FbxMemFree(mRefCount);
        }
    }
    mRefCount = nullptr;
    mData = nullptr;
    mSize = 0;
}

void* FbxBlob::GetWritableData()
{
    // A count above 1 means other blobs share the block; Assign copies the bytes into a fresh
    // block with count 1, which this blob alone then owns.
    if (mRefCount && *mRefCount > 1) Assign(mData, mSize);
    return mData;
}

bool FbxBlob::operator==(const FbxBlob& other) const
{
    if (mSize != other.mSize) return false;
    if (mSize == 0 || mData == other.mData) return true;
    return std::memcmp(mData, other.mData, static_cast<size_t>(mSize)) == 0;
}
