/*
 * Keeps the curve engine's process-wide storage: a pool of key attributes with a shared default,
 * and a pool of fixed-size key blocks. Both pools are created on first need, and the bytes of
 * block storage they obtain are tallied in gBlockBytes. KFCurveAllocBlock and KFCurveFreeBlock
 * send blocks of the pool's size through the KFCurveKeyBlockPool queue and blocks of any other
 * size straight to the allocator, keeping the tally in step either way. Attributes are
 * reference-counted: KFCurveAttrNew hands one out at count 1, and KFCurveAttrRelease returns it to
 * the pool at 0, or frees it when the pool is gone. Where storage is required, a failed allocation
 * ends the run through OutOfMemory.
 */
#include "fbx/anim/KFCurvePools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fbx/anim/KFCurve.h"
#include "fbx/base/FbxMemory.h"
#include "platform/Memory.h"

namespace {

KFCurveAttrPool* gAttrPool = nullptr;
KFCurveKeyBlockPool* gKeyBlockPool = nullptr;
// Counts key blocks made by either pool path and blocks of other sizes; holder cells and
// attributes are not counted.
int64_t gBlockBytes = 0;

constexpr int kBlockBytes = 1024;
// This is the number of blocks the key block pool keeps queued after Init. With 1024-byte blocks,
// the tally reads 1024 right after InitGlobals creates the pool.
constexpr int kBlockTarget = 1;

// The engine has no error path for storage it cannot get; the run ends with
// its out-of-memory line and exit code rather than write through null.
[[noreturn]] void OutOfMemory()
{
    VELDRUN::Platform::ExitOutOfMemory();
}

template <class T>
T* NewGlobal()
{
    void* memory = FbxMemAlloc(sizeof(T));
    if (!memory)
        OutOfMemory();
    return new (memory) T();
}

template <class T>
void DeleteGlobal(T*& global)
{
    // This pairs with NewGlobal's FbxMemAlloc and placement new. Nulling the pointer makes
    // KFCurveEnsureGlobals and InitGlobals see the global as absent again.
    if (global)
    {
        global->~T();
        FbxMemFree(global);
        global = nullptr;
    }
}

} // namespace

// Item sizes from 1 up to pointer size are raised to a pointer so that a free item can hold the
// next link; zero stays zero and gives a pool that hands out nothing. An unbounded pool gets no
// prefill and an INT64_MAX limit. A bounded pool prefills up to count items and stops quietly at
// the first failed allocation.
FbxItemPool::FbxItemPool(size_t itemSize, int64_t count, bool unbounded, bool locked)
    : mItemSize(itemSize && itemSize < sizeof(void*) ? sizeof(void*) : itemSize),
      mCount(unbounded ? INT64_MAX : count),
      mUnbounded(unbounded),
      mLocked(locked)
{
    if (mItemSize == 0)
        return;
    for (int64_t i = 0; i < count && !unbounded; ++i)
    {
        void* item = FbxMemAlloc(mItemSize);
        if (!item)
            break;
        Push(item);
        mFreeCount.fetch_add(1, std::memory_order_relaxed);
    }
}

FbxItemPool::~FbxItemPool()
{
    Drain();
}

void FbxItemPool::Push(void* item)
{
    if (mLocked)
    {
        mLockedStore.Push(item);
        return;
    }
    // The old head is written into the item's first word, so free items form a list threaded
    // through themselves; Pop reads that word back to advance.
    memcpy(item, &mHead, sizeof(void*));
    mHead = item;
}

void* FbxItemPool::Pop()
{
    if (mLocked)
        return mLockedStore.Pop();
    void* item = mHead;
    if (item)
        memcpy(&mHead, item, sizeof(void*));
    return item;
}

void* FbxItemPool::Allocate()
{
    void* item = Pop();
    if (item)
    {
        mFreeCount.fetch_sub(1, std::memory_order_relaxed);
        return item;
    }
    // With nothing free, a fresh item is made only for an unbounded pool or while the free count
    // is below the limit; a zero item size yields null.
    if (mUnbounded || mFreeCount.load(std::memory_order_relaxed) < mCount)
        return mItemSize ? FbxMemAlloc(mItemSize) : nullptr;
    return nullptr;
}

void* FbxItemPool::AllocateUncounted()
{
    void* item = Pop();
    if (item)
        return item;
    return mItemSize ? FbxMemAlloc(mItemSize) : nullptr;
}

void FbxItemPool::Release(void* item)
{
    if (!item)
        return;
    Push(item);
    mFreeCount.fetch_add(1, std::memory_order_relaxed);
}

void FbxItemPool::Drain()
{
    while (void* item = Pop())
    {
        FbxMemFree(item);
        mFreeCount.fetch_sub(1, std::memory_order_relaxed);
    }
}

KFCurveAttrPool::KFCurveAttrPool() : mItems(sizeof(KFCurveKeyAttr), 0, true, false)
{
    // The default is an ordinary pool item counted in mInUse. Its reference of 1 belongs to the
    // pool, and keys that share it add their own.
    mDefault = Allocate();
    mDefault->Set(KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, 0.0f, 0.0f, 0, KFCurveDefaultWeight,
                  KFCurveDefaultWeight, 0.0f, 0.0f);
    mDefault->mRefCount = 1;
}

KFCurveAttrPool::~KFCurveAttrPool()
{
    ReleaseDefault();
}

KFCurveKeyAttr* KFCurveAttrPool::Allocate()
{
    void* item = mItems.Allocate();
    // The pool is built unbounded, so null here means memory ran out.
    if (!item)
        OutOfMemory();
    ++mInUse;
    return new (item) KFCurveKeyAttr();
}

void KFCurveAttrPool::Release(KFCurveKeyAttr* attr)
{
    if (!attr)
        return;
    --mInUse;
    mItems.Release(attr);
}

void KFCurveAttrPool::ReleaseDefault()
{
    if (!mDefault)
        return;
    // Keys that still share the default keep it alive; the last of them
    // frees it (the pool is gone by then).
    if (mDefault->mRefCount <= 1)
        Release(mDefault);
    else
        --mDefault->mRefCount;
    mDefault = nullptr;
}

KFCurveKeyBlockPool::~KFCurveKeyBlockPool()
{
    Drain();
}

void* KFCurveKeyBlockPool::NewBlock()
{
    // Give re-zeroes returned blocks, so Take yields a zeroed block whether it is new or recycled.
    void* block = FbxMemAllocZeroed(1, static_cast<size_t>(mBlockSize));
    if (!block)
        OutOfMemory();
    KFCurveCountBytes(mBlockSize);
    return block;
}

void KFCurveKeyBlockPool::FreeBlock(void* block)
{
    FbxMemFree(block);
    KFCurveCountBytes(-mBlockSize);
}

bool KFCurveKeyBlockPool::Enqueue(void* block)
{
    // Holder cells are reused from mSpare before a new one is allocated; only Drain frees cells.
    Cell* cell = mSpare;
    if (cell)
        mSpare = cell->next;
    else
    {
        cell = static_cast<Cell*>(FbxMemAlloc(sizeof(Cell)));
        if (!cell)
            OutOfMemory();
    }
    cell->next = nullptr;
    cell->block = block;
    if (mTail)
        mTail->next = cell;
    else
        mHead = cell;
    mTail = cell;
    ++mPooled;
    return true;
}

void KFCurveKeyBlockPool::Init(int blockSize, int target)
{
    mBlockSize = blockSize;
    mTarget = target;
    Fill();
}

void KFCurveKeyBlockPool::Fill()
{
    while (mPooled < mTarget)
        Enqueue(NewBlock());
}

// An empty queue makes a fresh block instead of failing, and each emptied cell moves to the spare
// list.
void* KFCurveKeyBlockPool::Take()
{
    Cell* cell = mHead;
    if (!cell)
        return NewBlock();
    mHead = cell->next;
    if (!mHead)
        mTail = nullptr;
    void* block = cell->block;
    cell->next = mSpare;
    cell->block = nullptr;
    mSpare = cell;
    --mPooled;
    return block;
}

void KFCurveKeyBlockPool::Give(void* block)
{
    if (!block)
        return;
    memset(block, 0, static_cast<size_t>(mBlockSize));
    // For example, with target 1 and one block already queued, a returned block is freed and its
    // 1024 bytes come off the tally.
    if (mPooled < mTarget)
        Enqueue(block);
    else
        FreeBlock(block);
}

void KFCurveKeyBlockPool::SetTarget(int target)
{
    mTarget = target;
    // Surplus blocks are freed from the head; Fill then tops the queue up when the new target is
    // higher.
    while (mPooled > mTarget && mHead)
    {
        Cell* cell = mHead;
        mHead = cell->next;
        if (!mHead)
            mTail = nullptr;
        FreeBlock(cell->block);
        cell->block = nullptr;
        cell->next = mSpare;
        mSpare = cell;
        --mPooled;
    }
    Fill();
}

// Frees the queued blocks and every holder cell, spare ones included; blocks held by curves are
// untouched.
void KFCurveKeyBlockPool::Drain()
{
    while (Cell* cell = mHead)
    {
        mHead = cell->next;
        FreeBlock(cell->block);
        FbxMemFree(cell);
    }
    mTail = nullptr;
    mPooled = 0;
    while (Cell* cell = mSpare)
    {
        mSpare = cell->next;
        FbxMemFree(cell);
    }
}

KFCurveAttrPool* KFCurveGetAttrPool()
{
    return gAttrPool;
}

KFCurveKeyBlockPool* KFCurveGetKeyBlockPool()
{
    return gKeyBlockPool;
}

void KFCurveEnsureGlobals()
{
    if (!gAttrPool || !gKeyBlockPool)
        KFCurve::InitGlobals();
}

void KFCurveCountBytes(int64_t delta)
{
    gBlockBytes += delta;
}

void KFCurve::InitGlobals()
{
    if (!gAttrPool)
        gAttrPool = NewGlobal<KFCurveAttrPool>();
    // The tally is reset before the key block pool is made, so the block that Init queues is the
    // first thing counted.
    gBlockBytes = 0;
    if (!gKeyBlockPool)
    {
        gKeyBlockPool = NewGlobal<KFCurveKeyBlockPool>();
        gKeyBlockPool->Init(kBlockBytes, kBlockTarget);
    }
}

void KFCurve::ReleaseGlobals()
{
    // Attributes and blocks still held by curves are not freed here; such
    // curves give them back to the system when they go.
    DeleteGlobal(gAttrPool);
    if (gKeyBlockPool)
    {
        gKeyBlockPool->Drain();
        DeleteGlobal(gKeyBlockPool);
    }
    gBlockBytes = 0;
}

int KFCurve::GetBlockSize()
{
    // Falls back to kBlockBytes while the pool is absent.
    return gKeyBlockPool ? gKeyBlockPool->GetBlockSize() : kBlockBytes;
}

int64_t KFCurve::GetBlockBytes()
{
    return gBlockBytes;
}

void* KFCurveAllocBlock(size_t size)
{
    KFCurveEnsureGlobals();
    // Only an exact match with the pool's block size goes through the queue; any other size is a
    // separate zeroed allocation counted at its full size.
    if (size == static_cast<size_t>(gKeyBlockPool->GetBlockSize()))
        return gKeyBlockPool->Take();
    void* block = FbxMemAllocZeroed(1, size);
    if (!block)
        OutOfMemory();
    KFCurveCountBytes(static_cast<int64_t>(size));
    return block;
}

void KFCurveFreeBlock(void* block, size_t size)
{
    if (!block)
        return;
    // Once the pool is gone, a pool-sized block takes the plain path and is subtracted at its
    // size.
    if (gKeyBlockPool && size == static_cast<size_t>(gKeyBlockPool->GetBlockSize()))
    {
        gKeyBlockPool->Give(block);
        return;
    }
    FbxMemFree(block);
    KFCurveCountBytes(-static_cast<int64_t>(size));
}

void KFCurveSetKeyBlockPoolTarget(int target)
{
    if (gKeyBlockPool)
        gKeyBlockPool->SetTarget(target);
}

void KFCurveDrainKeyBlockPool()
{
    if (gKeyBlockPool)
        gKeyBlockPool->Drain();
}

void KFCurveAttrAddRef(KFCurveKeyAttr* attr)
{
    if (attr)
        ++attr->mRefCount;
}

void KFCurveAttrRelease(KFCurveKeyAttr* attr)
{
    // A count already at 0 is left alone rather than wrapped below zero or released again.
    if (!attr || attr->mRefCount == 0)
        return;
    if (--attr->mRefCount > 0)
        return;
    // After ReleaseGlobals there is no pool, so the last reference frees the attribute directly;
    // this is how the default outlives its pool.
    if (gAttrPool)
        gAttrPool->Release(attr);
    else
        FbxMemFree(attr);
}

KFCurveKeyAttr* KFCurveAttrNew()
{
    KFCurveEnsureGlobals();
    KFCurveKeyAttr* attr = gAttrPool->Allocate();
    attr->mRefCount = 1;
    return attr;
}
