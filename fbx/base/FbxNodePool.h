#pragma once
// Storage for the nodes of one tree: equal-sized nodes taken from chunks that
// are freed together when the pool ends.
#include <cstddef>

class FbxNodePool
{
public:
    // The first chunk is made at once (when the memory is there).
    FbxNodePool(size_t nodeSize, int firstChunk);
    ~FbxNodePool();
    FbxNodePool(const FbxNodePool&) = delete;
    FbxNodePool& operator=(const FbxNodePool&) = delete;

    // A node from the newest chunk with room; a node given back earlier is
    // taken first. Without room a chunk of max(capacity / 8, count) nodes is
    // added (2 when capacity / 8 is 0). Null when memory runs out.
    void* Take(int count = 1);
    // Keeps the node for the next Take; its memory stays with the pool.
    void Give(void* node);
    // Frees every chunk; every node handed out is gone.
    void Release();

    size_t GetNodeSize() const { return mNodeSize; }

private:
    struct Chunk;
    bool AddChunk(int nodes);

    size_t mNodeSize;
    Chunk* mChunks = nullptr;  // newest first
    int mCapacity = 0;         // nodes in all chunks
    void* mGiven = nullptr;    // nodes given back, linked through their first word
};
