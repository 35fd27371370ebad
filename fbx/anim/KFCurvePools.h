#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "fbx/anim/KFCurveKey.h"
#include "fbx/base/FbxSync.h"

// Pool of equal-sized items that are recycled instead of freed. Unlocked
// pools keep free items on a plain list; locked pools on a spin-locked list
// with an atomic free count. Items are at least pointer-sized (a free item's
// first word links the list).
class FbxItemPool
{
public:
    FbxItemPool(size_t itemSize, int64_t count, bool unbounded, bool locked);
    ~FbxItemPool();
    FbxItemPool(const FbxItemPool&) = delete;
    FbxItemPool& operator=(const FbxItemPool&) = delete;

    // A free item (free count - 1), else a new one while the pool may grow;
    // null when it may not or the allocation fails.
    void* Allocate();
    // Takes an item without changing the free count.
    void* AllocateUncounted();
    void Release(void* item);
    // Frees every item held.
    void Drain();

private:
    void* Pop();
    void Push(void* item);

    size_t mItemSize;
    int64_t mCount;
    bool mUnbounded;
    bool mLocked;
    std::atomic<int64_t> mFreeCount{0};
    void* mHead = nullptr;           // unlocked store
    FbxLockedFreeList mLockedStore;  // locked store
};

// The process-wide attribute pool with its default attribute.
class KFCurveAttrPool
{
public:
    KFCurveAttrPool();
    ~KFCurveAttrPool();

    // A zero-filled attribute (in-use count + 1); null only when memory runs out.
    KFCurveKeyAttr* Allocate();
    // Back to the pool (in-use count - 1).
    void Release(KFCurveKeyAttr* attr);

    KFCurveKeyAttr* GetDefault() const { return mDefault; }
    int64_t GetInUseCount() const { return mInUse; }

    // Returns the default attribute unless keys still point at it.
    void ReleaseDefault();

private:
    FbxItemPool mItems;
    KFCurveKeyAttr* mDefault = nullptr;
    int64_t mInUse = 0;
};

// The process-wide pool of key blocks, queued in holder cells that are kept
// for reuse.
class KFCurveKeyBlockPool
{
public:
    KFCurveKeyBlockPool() = default;
    ~KFCurveKeyBlockPool();
    KFCurveKeyBlockPool(const KFCurveKeyBlockPool&) = delete;
    KFCurveKeyBlockPool& operator=(const KFCurveKeyBlockPool&) = delete;

    void Init(int blockSize, int target);
    void* Take();
    void Give(void* block);
    void SetTarget(int target);
    void Fill();
    void Drain();

    int GetBlockSize() const { return mBlockSize; }
    int GetTarget() const { return mTarget; }
    int GetPooledCount() const { return mPooled; }

private:
    struct Cell
    {
        Cell* next;
        void* block;
    };

    void* NewBlock();
    void FreeBlock(void* block);
    bool Enqueue(void* block);

    Cell* mHead = nullptr;
    Cell* mTail = nullptr;
    Cell* mSpare = nullptr;
    int mTarget = 0;
    int mBlockSize = 0;
    int mPooled = 0;
};

// Globals of the curve engine (null while absent).
KFCurveAttrPool* KFCurveGetAttrPool();
KFCurveKeyBlockPool* KFCurveGetKeyBlockPool();
// Creates the pools when they are absent.
void KFCurveEnsureGlobals();

// Bytes of curve storage obtained from the system.
void KFCurveCountBytes(int64_t delta);

// A pool block when size equals the pool's block size, else a counted
// zero-filled allocation; null when memory runs out.
void* KFCurveAllocBlock(size_t size);
// Back to the pool when size equals its block size, else freed; null ignored.
void KFCurveFreeBlock(void* block, size_t size);

// The global pool's target and drain.
void KFCurveSetKeyBlockPoolTarget(int target);
void KFCurveDrainKeyBlockPool();

// Attribute reference helpers: release drops one reference and returns the
// attribute to the pool at 0.
void KFCurveAttrAddRef(KFCurveKeyAttr* attr);
void KFCurveAttrRelease(KFCurveKeyAttr* attr);
// A zero-filled attribute with reference count 1.
KFCurveKeyAttr* KFCurveAttrNew();
