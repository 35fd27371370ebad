// Arrays of layer elements. Sections of this file: the storage holder; the
// array itself; locks; pointer access; count and size; element access;
// typed access.
#include "fbx/scene/FbxLayerElementArray.h"

#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxDateTime.h"
#include "fbx/base/FbxDistance.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

// The block never holds more elements than an int counts.
constexpr long long kMaxBlocks = INT_MAX / 4;

// Storage starts with a header of ints: slot 0 is the element count, slot 1 is the capacity in
// blocks of four elements, and slots 2 and 3 are zeroed on each reallocation. The elements begin
// kHeaderSize bytes in.
int* Header(void* storage) { return static_cast<int*>(storage); }

// Values of the class types need constructing before a conversion writes into
// them, and destroying when their buffer goes.
void ConstructValues(void* buffer, int type, int count, size_t size)
{
    // The whole buffer is zeroed first, so plain types start at zero. For any type other than the
    // four class types, the loop returns on its first element and only the zeroed bytes remain.
    std::memset(buffer, 0, static_cast<size_t>(count) * size);
    char* at = static_cast<char*>(buffer);
    for (int i = 0; i < count; ++i, at += size)
    {
        switch (type)
        {
        case eFbxKString: new (at) FbxString(); break;
        case eFbxBlob: new (at) FbxBlob(); break;
        case eFbxDistance: new (at) FbxDistance(); break;
        case eFbxDateTime: new (at) FbxDateTime(); break;
        default: return;
        }
    }
}

// Mirrors ConstructValues: destructors run only for the same four class types. Any other type
// returns at once, so a plain buffer needs only FbxMemFree.
void DestroyValues(void* buffer, int type, int count, size_t size)
{
    char* at = static_cast<char*>(buffer);
    for (int i = 0; i < count; ++i, at += size)
    {
        switch (type)
        {
        case eFbxKString: reinterpret_cast<FbxString*>(at)->~FbxString(); break;
        case eFbxBlob: reinterpret_cast<FbxBlob*>(at)->~FbxBlob(); break;
        case eFbxDistance: reinterpret_cast<FbxDistance*>(at)->~FbxDistance(); break;
        case eFbxDateTime: reinterpret_cast<FbxDateTime*>(at)->~FbxDateTime(); break;
        default: return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Storage holder

FbxLayerElementArrayHolder::~FbxLayerElementArrayHolder() { Free(); }

// A holder with no storage reports a count of 0, and the same goes for capacity and data below.
int FbxLayerElementArrayHolder::GetCount() const { return mStorage ? Header(mStorage)[0] : 0; }

int FbxLayerElementArrayHolder::GetCapacityBlocks() const { return mStorage ? Header(mStorage)[1] : 0; }

void* FbxLayerElementArrayHolder::GetData() const
{
    return mStorage ? static_cast<char*>(mStorage) + kHeaderSize : nullptr;
}

// Capacity is counted in blocks of four elements. It is refused when zero or negative, above
// kMaxBlocks (so blocks times four fits an int), when the element size is zero, or when the byte
// total would overflow size_t. Example: 3 blocks of 8-byte elements asks for 12 * 8 + kHeaderSize
// bytes.
bool FbxLayerElementArrayHolder::Reallocate(long long capacityBlocks)
{
    if (capacityBlocks < 1 || capacityBlocks > kMaxBlocks || mElementSize == 0)
        return false;
    unsigned long long elements = static_cast<unsigned long long>(capacityBlocks) * 4;
    if (elements > (SIZE_MAX - kHeaderSize) / mElementSize)
        return false;
    void* storage = FbxMemResize(mStorage, static_cast<size_t>(elements) * mElementSize + kHeaderSize);
    if (!storage)
        return false;
    // Only a fresh allocation gets its count set to zero; a resized one keeps the count already in
    // its header.
    if (!mStorage)
        Header(storage)[0] = 0;
    Header(storage)[1] = static_cast<int>(capacityBlocks);
    Header(storage)[2] = Header(storage)[3] = 0;
    // The new pointer is stored only after success, so a failed resize keeps the old storage and
    // count.
    mStorage = storage;
    return true;
}

bool FbxLayerElementArrayHolder::Insert(int index, const void* value)
{
    int count = GetCount();
    // An index equal to count appends. A count of INT_MAX is refused because the new count would
    // overflow.
    if (index < 0 || index > count || count == INT_MAX)
        return false;
    // The value may lie inside the block that moves.
    char* data = static_cast<char*>(GetData());
    // The range spans the whole capacity, not just the count, so a value pointer anywhere in the
    // block is treated as inside.
    size_t bytes = static_cast<size_t>(GetCapacityBlocks()) * 4 * mElementSize;
    const char* source = static_cast<const char*>(value);
    bool inside = data && source >= data && source < data + bytes;
    // The offset is kept relative because the reallocation below may move the block.
    size_t offset = inside ? static_cast<size_t>(source - data) : 0;
    if (count >= GetCapacityBlocks() * 4LL)
    {
        // Capacity doubles, starting from one block, and is capped at kMaxBlocks; if the cap
        // leaves no room for one more element, the insert fails. Example: 2 blocks holding 8
        // elements grow to 4 blocks with 16 slots.
        long long blocks = GetCapacityBlocks() ? GetCapacityBlocks() * 2LL : 1;
        if (blocks > kMaxBlocks)
            blocks = kMaxBlocks;
        if (blocks * 4 <= count || !Reallocate(blocks))
            return false;
        data = static_cast<char*>(GetData());
        if (inside)
            source = data + offset;
    }
    char* at = data + static_cast<size_t>(index) * mElementSize;
    // Example: inserting at index 2 a value that sits at index 5 of this same array; the tail
    // shift moves it to index 6, so the source follows it.
    if (inside && source >= at)
        source += mElementSize;  // moved up with the tail
    // The tail moves first, then the value is copied into the opened slot.
    std::memmove(at + mElementSize, at, static_cast<size_t>(count - index) * mElementSize);
    std::memmove(at, source, mElementSize);
    Header(mStorage)[0] = count + 1;
    return true;
}

// The sum is checked in 64 bits against INT_MAX. The needed blocks are the rounded-up quarter of
// the new count, at least one so an empty array still gets storage. Example: count 5 plus k 6
// gives 11, so 3 blocks.
bool FbxLayerElementArrayHolder::AddZeros(int k)
{
    int count = GetCount();
    if (k < 0 || static_cast<long long>(count) + k > INT_MAX)
        return false;
    long long needed = (static_cast<long long>(count) + k + 3) / 4;
    if (needed < 1)
        needed = 1;
    if (!mStorage || needed > GetCapacityBlocks())
    {
        // Grows geometrically so that adding a few at a time stays linear.
        long long blocks = GetCapacityBlocks() * 2LL;
        if (blocks < needed)
            blocks = needed;
        // At the cap, Reallocate still fails whenever the blocks fall short of what is needed,
        // since the count must fit.
        if (blocks > kMaxBlocks)
            blocks = kMaxBlocks;
        if (!Reallocate(blocks))
            return false;
    }
    // Only the new slots are zeroed; existing elements are untouched.
    std::memset(static_cast<char*>(GetData()) + static_cast<size_t>(count) * mElementSize, 0,
                static_cast<size_t>(k) * mElementSize);
    Header(mStorage)[0] = count + k;
    return true;
}

// Unlike AddZeros, this reallocates to exactly the rounded-up quarter of n blocks (minimum one),
// shrinking as well as growing. Example: n 10 gives 3 blocks, 12 slots.
bool FbxLayerElementArrayHolder::SetCount(int n)
{
    if (n < 0)
        return false;
    int count = GetCount();
    long long blocks = (static_cast<long long>(n) + 3) / 4;
    if (blocks < 1)
        blocks = 1;
    if (!Reallocate(blocks))
        return false;
    int kept = n < count ? n : count;
    size_t capacityBytes = static_cast<size_t>(blocks) * 4 * mElementSize;
    size_t keptBytes = static_cast<size_t>(kept) * mElementSize;
    // Everything past the kept elements up to capacity is zeroed. Example: count 10 set to 6 gives
    // 2 blocks with 8 slots; slots 6 and 7 become zero.
    std::memset(static_cast<char*>(GetData()) + keptBytes, 0, capacityBytes - keptBytes);
    Header(mStorage)[0] = n;
    return true;
}

// Truncate only lowers the count. Capacity and bytes stay; a negative n or an n not below the
// count does nothing.
void FbxLayerElementArrayHolder::Truncate(int n)
{
    if (mStorage && n >= 0 && n < GetCount())
        Header(mStorage)[0] = n;
}

// An out-of-range index is ignored. The tail shifts down one, and capacity is unchanged.
void FbxLayerElementArrayHolder::Remove(int index)
{
    int count = GetCount();
    if (index < 0 || index >= count)
        return;
    char* at = static_cast<char*>(GetData()) + static_cast<size_t>(index) * mElementSize;
    std::memmove(at, at + mElementSize, static_cast<size_t>(count - index - 1) * mElementSize);
    Header(mStorage)[0] = count - 1;
}

// Only the counted elements are zeroed, not spare capacity.
void FbxLayerElementArrayHolder::ZeroElements()
{
    if (mStorage)
        std::memset(GetData(), 0, static_cast<size_t>(GetCount()) * mElementSize);
}

void FbxLayerElementArrayHolder::Free()
{
    // After this, count and capacity read 0 and the next growth allocates afresh.
    FbxFreeAndNull(mStorage);
}

// ---------------------------------------------------------------------------
// Array

FbxLayerElementArray::FbxLayerElementArray(int valueType)
    : mValueType(valueType), mStride(static_cast<int>(FbxValueSize(valueType)))
{
    // The holder lives in FbxMemAlloc memory built by placement new, so it must be torn down by
    // DestroyHolder. If allocation fails, no holder is made and the methods that check for one
    // report eStatusBadArgument or do nothing.
    void* memory = FbxMemAlloc(sizeof(FbxLayerElementArrayHolder));
    if (memory)
        mHolder = new (memory) FbxLayerElementArrayHolder(FbxValueSize(valueType));
}

FbxLayerElementArray::~FbxLayerElementArray()
{
    // The holder goes first; then every converted copy still handed out is destroyed and freed.
    SetStorageHolder(nullptr);
    for (const ConvertedCopy& copy : mCopies)
        FreeCopy(copy);
    mCopies.Clear();
}

namespace {

void DestroyHolder(FbxLayerElementArrayHolder* holder)
{
    if (holder)
    {
        // The explicit destructor call pairs with the placement new; the memory goes back through
        // FbxMemFree.
        holder->~FbxLayerElementArrayHolder();
        FbxMemFree(holder);
    }
}

}  // namespace

void FbxLayerElementArray::SetStorageHolder(FbxLayerElementArrayHolder* holder)
{
    // Passing the current holder changes nothing. In every other path the array takes ownership: a
    // holder whose element size mismatches is destroyed at once, otherwise the previous holder is
    // destroyed and replaced.
    if (mHolder == holder)
        return;
    // Every element access copies the holder's element size.
    if (holder && holder->GetElementSize() != FbxValueSize(mValueType))
    {
        DestroyHolder(holder);
        mStatus = eStatusBadArgument;
        return;
    }
    DestroyHolder(mHolder);
    mHolder = holder;
}

void FbxLayerElementArray::SetOwnerInstance(FbxLayerContainer* owner, int instance)
{
    if (mHolder)
        mHolder->SetOwnerInstance(owner, instance);
}

// --- locks

int FbxLayerElementArray::ReadLock()
{
    // Returns the new read-lock count; 0 means refused. The refusal is silent while write-locked,
    // and sets eStatusAccessConflict while a GetLocked access holds write access.
    if (mWriteLocked)
        return 0;
    if (mLockAccess & eWriteLock)
    {
        mStatus = eStatusAccessConflict;
        return 0;
    }
    if (mHolder)
        mHolder->Lock();
    return ++mReadLockCount;
}

int FbxLayerElementArray::ReadUnlock()
{
    // Returns the remaining read-lock count, or -1 when refused, including when no read lock is
    // held.
    if (mWriteLocked)
        return -1;
    if (mLockAccess & eWriteLock)
    {
        mStatus = eStatusAccessConflict;
        return -1;
    }
    if (mReadLockCount <= 0)
        return -1;
    return --mReadLockCount;
}

bool FbxLayerElementArray::WriteLock()
{
    // Refused while any read lock is held or GetLocked holds read access. The write flag itself is
    // not checked here, so GetLocked checks it separately.
    if (mReadLockCount > 0)
        return false;
    if (mLockAccess & eReadLock)
    {
        mStatus = eStatusAccessConflict;
        return false;
    }
    if (mHolder)
        mHolder->Lock();
    mWriteLocked = true;
    return true;
}

void FbxLayerElementArray::WriteUnlock()
{
    // Refused while any GetLocked access is recorded, which is why Release clears mLockAccess
    // before it unlocks.
    if (mLockAccess)
    {
        mStatus = eStatusAccessConflict;
        return;
    }
    if (mHolder)
        mHolder->Unlock();
    mWriteLocked = false;
}

bool FbxLayerElementArray::IsInUse() const
{
    // True as soon as GetDirectDataPointer has handed out the storage.
    return mDirectAccess || mWriteLocked || mReadLockCount > 0 || mLockAccess != 0;
}

bool FbxLayerElementArray::DiscardingWriteLock()
{
    // The count stays and every counted element reads zero, for callers that overwrite the whole
    // contents.
    if (!WriteLock())
        return false;
    if (mHolder)
        mHolder->ZeroElements();
    return true;
}

void FbxLayerElementArray::UndoLock(int access)
{
    // Rolls back exactly what GetLocked took when it could produce no pointer; a read lock is
    // given back only if one is counted.
    if (access & eWriteLock)
    {
        if (mHolder)
            mHolder->Unlock();
        mWriteLocked = false;
    }
    else if ((access & eReadLock) && !mWriteLocked && mReadLockCount > 0)
    {
        --mReadLockCount;
    }
}

// --- pointer access

void* FbxLayerElementArray::GetLocked(int lockAccess, int valueType)
{
    // Only the read and write bits count. Read access, write or read-write access, and no access
    // take separate branches.
    lockAccess &= eReadWriteLock;
    if (lockAccess == eReadLock)
    {
        if (mWriteLocked)
        {
            mStatus = eStatusLockConflict;
            return nullptr;
        }
        if (mLockAccess & eWriteLock)
        {
            mStatus = eStatusAccessConflict;
            return nullptr;
        }
        if (mHolder)
            mHolder->Lock();
        ++mReadLockCount;
    }
    else if (lockAccess != 0)
    {
        // Read locks block any write access. Only plain write access sets a status; a read-write
        // request returns null silently.
        if (mReadLockCount > 0)
        {
            if (lockAccess == eWriteLock)
                mStatus = eStatusLockConflict;
            return nullptr;
        }
        // A second write lock would zero or hand out the storage under the
        // first caller's pointer.
        if (mWriteLocked)
        {
            mStatus = eStatusLockConflict;
            return nullptr;
        }
        // Plain write access zeroes the elements, since the caller overwrites them; read-write
        // access keeps the contents.
        if (lockAccess == eWriteLock)
        {
            if (!DiscardingWriteLock())
                return nullptr;
        }
        else
        {
            if (mLockAccess & eReadLock)
            {
                mStatus = eStatusAccessConflict;
                return nullptr;
            }
            if (mHolder)
                mHolder->Lock();
            mWriteLocked = true;
        }
    }

    // The access is recorded for Release. It is set before the pointer is made, so the failure
    // path below can reset it.
    mLockAccess = lockAccess;
    void* result = nullptr;
    // Asking for the array's own type (or 0 on a reference array) gets the storage itself. Any
    // other type gets a converted copy, which Release frees and, for write access, writes back.
    if (valueType == mValueType || (valueType == 0 && mValueType == eFbxReference))
    {
        result = HasStorage() ? mHolder->GetData() : nullptr;
    }
    else
    {
        int stride = mStride;
        // On success mStride holds the size of the requested type until Release resets it.
        if (!ConvertDataType(valueType, &result, &mStride))
            mStride = stride;  // nothing is out in the other type
    }
    // An empty array or a failed conversion yields no pointer, so the lock is undone and the
    // recorded access cleared.
    if (!result)
    {
        mLockAccess = 0;
        UndoLock(lockAccess);
        return nullptr;
    }
    return result;
}

bool FbxLayerElementArray::ConvertDataType(int valueType, void** outBuffer, int* outStride)
{
    if (!outBuffer || !outStride)
        return false;
    *outBuffer = nullptr;
    size_t size = FbxValueSize(valueType);
    *outStride = static_cast<int>(size);
    // An empty array, a zero-size type, missing storage or an overflowing byte count gives false
    // with no buffer.
    int count = StorageCount();
    if (size == 0 || count <= 0 || !HasStorage() || static_cast<size_t>(count) > SIZE_MAX / size)
        return false;
    void* buffer = FbxMemAlloc(static_cast<size_t>(count) * size);
    if (!buffer)
        return false;
    // Class-type values must exist before FbxTypeCopy assigns into them.
    ConstructValues(buffer, valueType, count, size);
    const char* source = static_cast<const char*>(mHolder->GetData());
    size_t sourceSize = mHolder->GetElementSize();
    for (int i = 0; i < count; ++i)
    {
        // One element that fails to convert discards the whole buffer.
        if (!FbxTypeCopy(static_cast<char*>(buffer) + i * size, valueType, source + i * sourceSize, mValueType))
        {
            DestroyValues(buffer, valueType, count, size);
            FbxMemFree(buffer);
            return false;
        }
    }
    // The buffer is recorded so Release can recognise it. If recording fails, it is freed, because
    // Release could never find it.
    if (mCopies.Add({buffer, valueType, count}) < 0)
    {
        DestroyValues(buffer, valueType, count, size);
        FbxMemFree(buffer);
        return false;
    }
    *outBuffer = buffer;
    return true;
}

void FbxLayerElementArray::FreeCopy(const ConvertedCopy& copy)
{
    // The destructors run with the size of the copy's own type, matching how ConvertDataType laid
    // it out.
    DestroyValues(copy.buffer, copy.valueType, copy.count, FbxValueSize(copy.valueType));
    FbxMemFree(copy.buffer);
}

// Converts the copy's values back to the array's type, then replaces the contents and count with
// them.
bool FbxLayerElementArray::CopyBack(const ConvertedCopy& copy)
{
    if (!mHolder)
        return false;
    // Converted aside first: a value that does not convert back leaves the
    // array as it was instead of half rewritten.
    size_t size = FbxValueSize(copy.valueType);
    size_t targetSize = mHolder->GetElementSize();
    void* converted = FbxMemAlloc(static_cast<size_t>(copy.count) * targetSize + 1);
    if (!converted)
        return false;
    std::memset(converted, 0, static_cast<size_t>(copy.count) * targetSize);
    char* target = static_cast<char*>(converted);
    for (int i = 0; i < copy.count; ++i)
    {
        if (!FbxTypeCopy(target + i * targetSize, mValueType, static_cast<const char*>(copy.buffer) + i * size,
                         copy.valueType))
        {
            mStatus = eStatusCopyBackFailed;
            FbxMemFree(converted);
            return false;
        }
    }
    // The write lock is taken only after every value converted. It is refused while read locks are
    // held, and then the array is unchanged and false is returned.
    bool ok = DiscardingWriteLock();
    if (ok)
    {
        // The count becomes the copy's count, with the converted bytes copied over the zeroed
        // storage.
        ok = mHolder->SetCount(copy.count);
        if (ok)
            std::memcpy(mHolder->GetData(), converted, static_cast<size_t>(copy.count) * targetSize);
        WriteUnlock();
    }
    FbxMemFree(converted);
    return ok;
}

void FbxLayerElementArray::Release(void** pointer, int /*valueType*/)
{
    // The recorded access is read before it is changed, so the copy-back decision below still sees
    // write access.
    int released = mLockAccess;
    if (released & eWriteLock)
    {
        // Write access is cleared, and the holder unlocked directly, before any copy-back, so
        // CopyBack's own WriteLock and WriteUnlock can succeed.
        mLockAccess = 0;
        if (mHolder)
            mHolder->Unlock();
        mWriteLocked = false;
    }
    // The read-access bit is cleared only when the last read lock goes.
    if ((released & eReadLock) && !mWriteLocked)
    {
        if (mLockAccess & eWriteLock)
        {
            mStatus = eStatusAccessConflict;
        }
        else
        {
            if (mReadLockCount > 0)
                --mReadLockCount;
            if (mReadLockCount == 0)
                mLockAccess &= ~eReadLock;
        }
    }
    // A null pointer only releases the lock.
    if (!pointer || !*pointer)
        return;
    // Any pointer other than the storage must be a recorded copy. An unknown one sets
    // eStatusForeignPointer and leaves the pointer and mStride unchanged.
    if (!HasStorage() || *pointer != mHolder->GetData())
    {
        int found = -1;
        for (int i = 0; i < mCopies.GetCount(); ++i)
        {
            if (mCopies[i].buffer == *pointer)
            {
                found = i;
                break;
            }
        }
        if (found < 0)
        {
            mStatus = eStatusForeignPointer;
            return;
        }
        ConvertedCopy copy = mCopies[found];
        mCopies.RemoveAt(found);
        // Only write access writes the copy back; a read copy is simply discarded.
        if (released & eWriteLock)
            CopyBack(copy);
        FreeCopy(copy);
    }
    *pointer = nullptr;
    // The stride returns to the size of the array's own type.
    mStride = static_cast<int>(FbxValueSize(mValueType));
}

void* FbxLayerElementArray::GetDirectDataPointer()
{
    // The storage is handed out with no lock taken; the flag makes IsInUse report true from then
    // on.
    mDirectAccess = true;
    return HasStorage() ? mHolder->GetData() : nullptr;
}

// The address comes from a brief write lock and stays valid only while the storage is not
// reallocated.
void* FbxLayerElementArray::GetElementPointer(int index, int valueType)
{
    if (!TypeMatches(valueType))
    {
        mStatus = eStatusWrongType;
        return nullptr;
    }
    if (mReadLockCount > 0)
        return nullptr;
    if (mLockAccess & eReadLock)
    {
        mStatus = eStatusAccessConflict;
        return nullptr;
    }
    if (!HasStorage() || index < 0 || index >= StorageCount())
    {
        mStatus = eStatusBadArgument;
        return nullptr;
    }
    // The write lock checks that no writer holds the array; it is released before the pointer is
    // returned.
    if (!WriteLock())
        return nullptr;
    void* element = ElementAddress(index);
    WriteUnlock();
    mStatus = eStatusOk;
    return element;
}

void FbxLayerElementArray::GetWritePointer(int index, void** outPointer, int valueType)
{
    if (!mHolder || !outPointer)
    {
        mStatus = eStatusBadArgument;
        return;
    }
    if (!TypeMatches(valueType))
    {
        mStatus = eStatusWrongType;
        return;
    }
    *outPointer = nullptr;
    // No lock is taken here; the caller must already hold the write lock, or eStatusNoWriteLock
    // stays.
    mStatus = eStatusNoWriteLock;
    if (!mWriteLocked)
        return;
    if (!HasStorage() || index < 0 || index >= StorageCount())
    {
        mStatus = eStatusBadArgument;
        return;
    }
    *outPointer = ElementAddress(index);
    mStatus = eStatusOk;
}

// --- count and size

int FbxLayerElementArray::GetCount()
{
    // Without a holder the answer is 0. While write-locked it is -1 with eStatusNoReadLock, so
    // callers can tell a refusal from an empty array.
    if (!mHolder)
    {
        mStatus = eStatusBadArgument;
        return 0;
    }
    if (mWriteLocked)
    {
        mStatus = eStatusNoReadLock;
        return -1;
    }
    if (mLockAccess & eWriteLock)
    {
        mStatus = eStatusAccessConflict;
        return -1;
    }
    // The count is read under a momentary read lock.
    ReadLock();
    int count = mHolder->GetCount();
    ReadUnlock();
    mStatus = eStatusOk;
    return count;
}

bool FbxLayerElementArray::BeginCountChange()
{
    if (!mHolder)
    {
        mStatus = eStatusBadArgument;
        return false;
    }
    // The status is preset, so a refused write lock leaves eStatusNoWriteLock unless WriteLock set
    // eStatusAccessConflict.
    mStatus = eStatusNoWriteLock;
    return WriteLock();
}

void FbxLayerElementArray::EndWrite(bool ok)
{
    WriteUnlock();
    // A failed holder operation reports eStatusBadArgument.
    mStatus = ok ? eStatusOk : eStatusBadArgument;
}

void FbxLayerElementArray::Clear()
{
    if (!BeginCountChange())
        return;
    // Storage is released entirely, so count and capacity both read 0.
    mHolder->Free();
    EndWrite(true);
}

void FbxLayerElementArray::SetCount(int n)
{
    if (!BeginCountChange())
        return;
    // A negative count becomes 0, and capacity is fitted exactly.
    EndWrite(mHolder->SetCount(n < 0 ? 0 : n));
}

void FbxLayerElementArray::Resize(int n)
{
    if (!BeginCountChange())
        return;
    int count = mHolder->GetCount();
    bool ok = true;
    // Growth doubles capacity, while shrinking keeps it. Example: from count 10 in 3 blocks,
    // Resize(20) needs 5 blocks and gets 6; Resize(4) stays at 3.
    if (n > count)
        ok = mHolder->AddZeros(n - count);
    else
        mHolder->Truncate(n < 0 ? 0 : n);
    EndWrite(ok);
}

void FbxLayerElementArray::AddMultiple(int k)
{
    // A k of zero or less does nothing and leaves the status unchanged.
    if (k <= 0 || !BeginCountChange())
        return;
    EndWrite(mHolder->AddZeros(k));
}

// --- element access

char* FbxLayerElementArray::ElementAddress(int index) const
{
    // Uses the holder's element size, not mStride, so it addresses stored elements even while a
    // converted copy is out. The index is not checked here; callers check it.
    return static_cast<char*>(mHolder->GetData()) + static_cast<size_t>(index) * mHolder->GetElementSize();
}

bool FbxLayerElementArray::BeginElementWrite(int index, int end, const void* value, int valueType)
{
    // The end bound is exclusive: InsertAt passes count plus one to allow appending, while SetAt
    // and RemoveAt pass the count.
    if (!mHolder || !value || index < 0 || index >= end)
    {
        mStatus = eStatusBadArgument;
        return false;
    }
    if (!TypeMatches(valueType))
    {
        mStatus = eStatusWrongType;
        return false;
    }
    mStatus = eStatusNoWriteLock;
    return WriteLock();
}

int FbxLayerElementArray::InsertAt(int index, const void* value, int valueType)
{
    if (!BeginElementWrite(index, StorageCount() + 1, value, valueType))
        return -1;
    bool ok = mHolder->Insert(index, value);
    EndWrite(ok);
    // Answers the index used, or -1 on any refusal.
    return ok ? index : -1;
}

int FbxLayerElementArray::Add(const void* value, int valueType)
{
    return InsertAt(StorageCount(), value, valueType);
}

void FbxLayerElementArray::SetAt(int index, const void* value, int valueType)
{
    if (!BeginElementWrite(index, StorageCount(), value, valueType))
        return;
    // The value may lie inside the storage itself, so the copy must tolerate overlap.
    std::memmove(ElementAddress(index), value, mHolder->GetElementSize());
    EndWrite(true);
}

void FbxLayerElementArray::SetLast(const void* value, int valueType)
{
    // On an empty array the index is -1, which is refused with eStatusBadArgument.
    SetAt(StorageCount() - 1, value, valueType);
}

void FbxLayerElementArray::RemoveAt(int index, void* outValue, int valueType)
{
    if (!BeginElementWrite(index, StorageCount(), outValue, valueType))
        return;
    // The removed element is copied out before the tail closes over it; a null outValue is
    // refused.
    std::memmove(outValue, ElementAddress(index), mHolder->GetElementSize());
    mHolder->Remove(index);
    EndWrite(true);
}

void FbxLayerElementArray::RemoveLast(void* outValue, int valueType)
{
    RemoveAt(StorageCount() - 1, outValue, valueType);
}

bool FbxLayerElementArray::RemoveValue(void* value, int valueType)
{
    // The same buffer is the search key and receives the removed element, which holds equal bytes.
    int index = Find(value, valueType);
    if (index < 0)
    {
        // Find leaves eStatusOk when it simply found nothing; this turns that into
        // eStatusBadArgument so the status shows the failure.
        if (mStatus == eStatusOk)
            mStatus = eStatusBadArgument;  // not present
        return false;
    }
    RemoveAt(index, value, valueType);
    return mStatus == eStatusOk;
}

bool FbxLayerElementArray::GetAt(int index, void* outValue, int valueType)
{
    if (!mHolder || !outValue)
    {
        mStatus = eStatusBadArgument;
        return false;
    }
    // The buffer is only known to hold one element of the caller's type.
    if (!TypeMatches(valueType))
    {
        mStatus = eStatusWrongType;
        return false;
    }
    return ReadElement(index, outValue, mHolder->GetElementSize());
}

bool FbxLayerElementArray::ReadElement(int index, void* outValue, size_t outSize)
{
    size_t size = mHolder->GetElementSize();
    // At most the smaller of the two sizes is copied.
    if (outSize > size)
        outSize = size;
    if (index < 0 || index >= StorageCount())
    {
        // An out-of-range index zeroes the output rather than leaving it unchanged.
        std::memset(outValue, 0, outSize);
        mStatus = eStatusBadArgument;
        return false;
    }
    mStatus = eStatusNoReadLock;
    if (!ReadLock())
        return false;
    std::memmove(outValue, ElementAddress(index), outSize);
    ReadUnlock();
    mStatus = eStatusOk;
    return true;
}

bool FbxLayerElementArray::GetFirst(void* outValue, int valueType) { return GetAt(0, outValue, valueType); }

bool FbxLayerElementArray::GetLast(void* outValue, int valueType)
{
    return GetAt(StorageCount() - 1, outValue, valueType);
}

// Walks from a start index by a step of 1 or -1 until it leaves the range from 0 to count,
// comparing whole elements byte by byte under one read lock.
int FbxLayerElementArray::Scan(int from, int step, const void* value)
{
    mStatus = eStatusNoReadLock;
    if (!ReadLock())
        return -1;
    size_t size = mHolder->GetElementSize();
    int found = -1;
    for (int i = from, count = StorageCount(); i >= 0 && i < count; i += step)
    {
        if (std::memcmp(ElementAddress(i), value, size) == 0)
        {
            found = i;
            break;
        }
    }
    ReadUnlock();
    mStatus = eStatusOk;
    return found;
}

int FbxLayerElementArray::FindAfter(int index, const void* value)
{
    // An index of -1 is allowed so the scan can start at element 0.
    if (!mHolder || !value || index < -1 || index >= StorageCount())
    {
        mStatus = eStatusBadArgument;
        return -1;
    }
    return Scan(index + 1, 1, value);
}

int FbxLayerElementArray::FindBefore(int index, const void* value)
{
    if (!mHolder || !value || index < 0 || index >= StorageCount())
    {
        mStatus = eStatusBadArgument;
        return -1;
    }
    // Index 0 is accepted; the scan starts at -1, finds nothing and returns -1 with eStatusOk.
    return Scan(index - 1, -1, value);
}

int FbxLayerElementArray::Find(const void* value, int valueType)
{
    if (!TypeMatches(valueType))
    {
        mStatus = eStatusWrongType;
        return -1;
    }
    return FindAfter(-1, value);
}

bool FbxLayerElementArray::IsEqual(const FbxLayerElementArray& other) const
{
    int count = StorageCount();
    if (count != other.StorageCount())
        return false;
    // Two empty arrays are equal whatever their types; otherwise the element sizes and all bytes
    // must match.
    if (count == 0)
        return true;
    size_t size = mHolder->GetElementSize();
    if (size != other.mHolder->GetElementSize())
        return false;
    return std::memcmp(mHolder->GetData(), other.mHolder->GetData(), static_cast<size_t>(count) * size) == 0;
}

// --- typed access

template <class T>
T FbxLayerElementArray::TypedGet(int index, int valueType, T initial)
{
    // The type must match exactly, with no conversion. Wrong type or no holder returns the initial
    // value, but an out-of-range index returns zeros, because ReadElement clears it.
    if (mValueType != valueType)
    {
        mStatus = eStatusWrongType;
        return initial;
    }
    static_assert(std::is_trivially_copyable_v<T>);
    if (!mHolder)
    {
        mStatus = eStatusBadArgument;
        return initial;
    }
    // At most sizeof(T) bytes are copied into the initial value.
    ReadElement(index, &initial, sizeof(T));
    return initial;
}

template <class T>
void FbxLayerElementArray::TypedSet(int index, const T& value, int valueType)
{
    if (mValueType != valueType)
    {
        mStatus = eStatusWrongType;
        return;
    }
    SetAt(index, &value, valueType);
}

bool FbxLayerElementArray::GetBoolAt(int index) { return TypedGet<bool>(index, eFbxBool, false); }
int FbxLayerElementArray::GetIntAt(int index) { return TypedGet<int>(index, eFbxInteger, 0); }
float FbxLayerElementArray::GetFloatAt(int index) { return TypedGet<float>(index, eFbxFloat, 0.0f); }
double FbxLayerElementArray::GetDoubleAt(int index) { return TypedGet<double>(index, eFbxNumber, 0.0); }
void* FbxLayerElementArray::GetReferenceAt(int index) { return TypedGet<void*>(index, eFbxReference, nullptr); }

// Stored as FbxVector2D and rebuilt component by component as an FbxVector2.
FbxVector2 FbxLayerElementArray::GetVector2(int index)
{
    FbxVector2D value = TypedGet<FbxVector2D>(index, eFbxVector2, FbxVector2D());
    return FbxVector2(value[0], value[1]);
}

FbxVector4 FbxLayerElementArray::GetVector4(int index)
{
    return FbxVector4(TypedGet<FbxVector4D>(index, eFbxVector4, FbxVector4D()));
}

FbxColor FbxLayerElementArray::GetColorAt(int index)
{
    // A wrong type or no holder gives (1, 1, 1, 1); an out-of-range index gives all zeros.
    FbxVector4D value = TypedGet<FbxVector4D>(index, eFbxVector4, FbxVector4D{{1.0, 1.0, 1.0, 1.0}});
    // Stored colours come back as they are, not clamped.
    FbxColor color;
    color.mRed = value[0];
    color.mGreen = value[1];
    color.mBlue = value[2];
    color.mAlpha = value[3];
    return color;
}

void FbxLayerElementArray::SetBoolAt(int index, bool value) { TypedSet(index, value, eFbxBool); }
void FbxLayerElementArray::SetIntAt(int index, int value) { TypedSet(index, value, eFbxInteger); }
void FbxLayerElementArray::SetFloatAt(int index, float value) { TypedSet(index, value, eFbxFloat); }
void FbxLayerElementArray::SetDoubleAt(int index, double value) { TypedSet(index, value, eFbxNumber); }
void FbxLayerElementArray::SetReferenceAt(int index, void* value) { TypedSet(index, value, eFbxReference); }

void FbxLayerElementArray::SetVector2At(int index, const FbxVector2& value)
{
    // Converted to the stored layout before the typed store.
    FbxVector2D stored{{value[0], value[1]}};
    TypedSet(index, stored, eFbxVector2);
}

void FbxLayerElementArray::SetVector4At(int index, const FbxVector4& value)
{
    FbxVector4D stored{{value[0], value[1], value[2], value[3]}};
    TypedSet(index, stored, eFbxVector4);
}

int FbxLayerElementArray::AddInt(int value)
{
    // The type is checked first, so a mismatch returns -1 before any lock.
    if (mValueType != eFbxInteger)
    {
        mStatus = eStatusWrongType;
        return -1;
    }
    return Add(&value, eFbxInteger);
}

void FbxLayerElementArray::Assign(const FbxLayerElementArray& other)
{
    // Self-assignment is a no-op, and the value types must match exactly.
    if (&other == this)
        return;
    if (other.mValueType != mValueType)
    {
        mStatus = eStatusWrongType;
        return;
    }
    mStatus = eStatusNoWriteLock;
    // The current elements are zeroed first. If the later growth fails, they stay zero and the
    // status is eStatusBadArgument.
    if (!DiscardingWriteLock())
        return;
    // One block copy in place of an element-by-element copy: the outcome is
    // the same and the holder is locked and unlocked once.
    int count = other.StorageCount();
    bool ok = mHolder != nullptr;
    if (ok)
    {
        // Growing goes through AddZeros with its doubling, while shrinking truncates and keeps
        // capacity.
        if (count > mHolder->GetCount())
            ok = mHolder->AddZeros(count - mHolder->GetCount());
        else
            mHolder->Truncate(count);
    }
    if (ok && count > 0)
        std::memcpy(mHolder->GetData(), other.mHolder->GetData(), static_cast<size_t>(count) * mHolder->GetElementSize());
    WriteUnlock();
    mStatus = ok ? eStatusOk : eStatusBadArgument;
}
