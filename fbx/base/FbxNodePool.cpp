// Chunked node storage of the property pages' id maps.
#include "fbx/base/FbxNodePool.h"

#include <climits>
#include <cstdint>

#include "fbx/base/FbxMemory.h"

// The header sits at the start of each chunk block, and its nodes follow kChunkHeader bytes later.
// mUsed only grows.
struct FbxNodePool::Chunk
{
    Chunk* mNext;
    int mNodes;
    int mUsed;
};

namespace {

constexpr size_t kNodeAlign = alignof(std::max_align_t);

// Rounds up to a multiple of the alignment; with an alignment of 16, RoundUp(20) is 32.
constexpr size_t RoundUp(size_t size) { return (size + kNodeAlign - 1) / kNodeAlign * kNodeAlign; }

constexpr size_t kChunkHeader = RoundUp(sizeof(void*) + 2 * sizeof(int));

}  // namespace

// A node must hold a pointer, as given-back nodes store the free-list link in their first word.
// With 8-byte pointers, a nodeSize of 4 becomes 8 before rounding.
FbxNodePool::FbxNodePool(size_t nodeSize, int firstChunk)
    : mNodeSize(RoundUp(nodeSize < sizeof(void*) ? sizeof(void*) : nodeSize))
{
    if (firstChunk > 0) AddChunk(firstChunk);
}

FbxNodePool::~FbxNodePool() { Release(); }

// Frees blocks only; nothing is run on the nodes inside them.
void FbxNodePool::Release()
{
    while (mChunks) {
        Chunk* next = mChunks->mNext;
        FbxMemFree(mChunks);
        mChunks = next;
    }
    mCapacity = 0;
    mGiven = nullptr;
}


bool FbxNodePool::AddChunk(int nodes)
{
    // Refuses counts whose bytes would overflow size_t or that would push the capacity past
    // INT_MAX.
    if (nodes <= 0 || static_cast<size_t>(nodes) > (SIZE_MAX - kChunkHeader) / mNodeSize ||
        nodes > INT_MAX - mCapacity)
        return false;
    void* storage = FbxMemAlloc(kChunkHeader + static_cast<size_t>(nodes) * mNodeSize);
    if (!storage) return false;
    Chunk* chunk = static_cast<Chunk*>(storage);
    chunk->mNext = mChunks;
    chunk->mNodes = nodes;
    chunk->mUsed = 0;
    mChunks = chunk;
    mCapacity += nodes;
    return true;
}

void* FbxNodePool::Take(int count)
{
    if (count <= 0) return nullptr;
    // Only single-node takes reuse given-back nodes; a run of several always comes from chunk
    // room.
    if (count == 1 && mGiven) {
        void* node = mGiven;
        mGiven = *static_cast<void**>(node);
        return node;
    }
    Chunk* chunk = mChunks;
    while (chunk && chunk->mNodes - chunk->mUsed < count) chunk = chunk->mNext;
    if (!chunk) {
        // With 64 nodes in all, share is 8, so a take of 20 adds a 20-node chunk and a take of 1
        // adds an 8-node chunk. An empty pool grows by 2.
        int share = mCapacity / 8;
        if (share == 0) share = 2;
        if (!AddChunk(share > count ? share : count)) return nullptr;
        chunk = mChunks;
    }
    char* nodes = reinterpret_cast<char*>(chunk) + kChunkHeader;
    void* node = nodes + static_cast<size_t>(chunk->mUsed) * mNodeSize;
    chunk->mUsed += count;
    return node;
}

void FbxNodePool::Give(void* node)
{
    if (!node) return;
    *static_cast<void**>(node) = mGiven;
    mGiven = node;
}
