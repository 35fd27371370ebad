#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxColor.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/base/FbxVector2.h"
#include "fbx/base/FbxVector4.h"

#include <cstddef>
#include <type_traits>

class FbxLayerContainer;

// Owns the storage block of a layer element array. The block is a 16-byte
// header {count, capacity in blocks of 4 elements} followed by the elements,
// so the data handed out keeps the allocator's 16-byte alignment.
class FbxLayerElementArrayHolder
{
public:
    explicit FbxLayerElementArrayHolder(size_t elementSize) : mElementSize(elementSize) {}
    virtual ~FbxLayerElementArrayHolder();
    // Called when the array is locked and when a write lock ends.
    virtual void Unlock() {}
    virtual void Lock() {}
    // Only the material holder keeps these.
    virtual void SetOwnerInstance(FbxLayerContainer*, int) {}

    static constexpr size_t kHeaderSize = 16;

    size_t GetElementSize() const { return mElementSize; }
    int GetCount() const;
    int GetCapacityBlocks() const;
    void* GetData() const;

    // Inserts one element at index 0..count, doubling the capacity when full.
    bool Insert(int index, const void* value);
    // Appends k zero elements; the capacity becomes at least (count + k + 3) / 4 blocks.
    bool AddZeros(int k);
    // The capacity becomes exactly max(1, (n + 3) / 4) blocks; the tail past the
    // kept elements is zeroed.
    bool SetCount(int n);
    // Lowers the count without touching the block.
    void Truncate(int n);
    // Moves later elements down; the block never shrinks.
    void Remove(int index);
    void ZeroElements();
    void Free();

protected:
    void* mStorage = nullptr;
    size_t mElementSize;

private:
    bool Reallocate(long long capacityBlocks);
};

// A typed, lockable array of one value type, reporting the outcome of its last
// operation in a status code. All access is on one thread; the locks stop a
// caller from changing the storage while a pointer into it is out.
class FbxLayerElementArray
{
public:
    enum ELockAccess { eReadLock = 1, eWriteLock = 2, eReadWriteLock = 3 };

    enum EStatus
    {
        eStatusOk = 0,
        eStatusWrongType = 1,
        eStatusCopyBackFailed = 2,
        eStatusBadArgument = 3,
        eStatusLockConflict = 4,
        eStatusNoWriteLock = 5,
        eStatusNoReadLock = 6,
        eStatusForeignPointer = 7,
        eStatusAccessConflict = 8,
    };

    explicit FbxLayerElementArray(int valueType);
    virtual ~FbxLayerElementArray();

    FbxLayerElementArray(const FbxLayerElementArray&) = delete;
    FbxLayerElementArray& operator=(const FbxLayerElementArray&) = delete;

    virtual void* GetLocked(int lockAccess, int valueType);
    virtual void Release(void** pointer, int valueType);
    virtual int GetStride() const { return mStride; }
    virtual bool ConvertDataType(int valueType, void** outBuffer, int* outStride);

    int GetValueType() const { return mValueType; }
    int GetStatus() const { return mStatus; }
    void ClearStatus() { mStatus = eStatusOk; }

    // Destroys the current holder and installs another (null leaves none); a
    // holder of another element size is refused and destroyed.
    void SetStorageHolder(FbxLayerElementArrayHolder* holder);
    FbxLayerElementArrayHolder* GetStorageHolder() const { return mHolder; }
    void SetOwnerInstance(FbxLayerContainer* owner, int instance);

    int ReadLock();
    int ReadUnlock();
    bool WriteLock();
    void WriteUnlock();
    bool IsInUse() const;
    int GetReadLockCount() const { return mReadLockCount; }
    bool IsWriteLocked() const { return mWriteLocked; }
    int GetLockAccess() const { return mLockAccess; }

    void* GetDirectDataPointer();
    void* GetElementPointer(int index, int valueType);
    void GetWritePointer(int index, void** outPointer, int valueType);

    int GetCount();
    // Capacity in blocks of 4 elements (0 without storage).
    int GetCapacityBlocks() const { return mHolder ? mHolder->GetCapacityBlocks() : 0; }
    void Clear();
    void SetCount(int n);
    void Resize(int n);
    void AddMultiple(int k);

    int InsertAt(int index, const void* value, int valueType);
    int Add(const void* value, int valueType);
    void SetAt(int index, const void* value, int valueType);
    void SetLast(const void* value, int valueType);
    // Copies the removed element into the out buffer (one element of the
    // array's type).
    void RemoveAt(int index, void* outValue, int valueType);
    void RemoveLast(void* outValue, int valueType);
    bool RemoveValue(void* value, int valueType);
    // The out buffer must hold one element of the array's own type; another
    // non-zero value type is refused.
    bool GetAt(int index, void* outValue, int valueType);
    bool GetFirst(void* outValue, int valueType);
    bool GetLast(void* outValue, int valueType);
    int FindAfter(int index, const void* value);
    int FindBefore(int index, const void* value);
    int Find(const void* value, int valueType);
    bool IsEqual(const FbxLayerElementArray& other) const;

    // Typed access: each refuses (status 1) an array of another value type.
    bool GetBoolAt(int index);
    int GetIntAt(int index);
    float GetFloatAt(int index);
    double GetDoubleAt(int index);
    FbxVector2 GetVector2(int index);
    FbxVector4 GetVector4(int index);
    FbxColor GetColorAt(int index);
    void* GetReferenceAt(int index);
    void SetBoolAt(int index, bool value);
    void SetIntAt(int index, int value);
    void SetFloatAt(int index, float value);
    void SetDoubleAt(int index, double value);
    void SetVector2At(int index, const FbxVector2& value);
    void SetVector4At(int index, const FbxVector4& value);
    void SetReferenceAt(int index, void* value);
    int AddInt(int value);
    // Makes this array a copy of another of the same value type.
    void Assign(const FbxLayerElementArray& other);

private:
    struct ConvertedCopy
    {
        void* buffer;
        int valueType;
        int count;
    };

    bool HasStorage() const { return mHolder && mHolder->GetData(); }
    int StorageCount() const { return mHolder ? mHolder->GetCount() : 0; }
    bool TypeMatches(int valueType) const { return valueType == 0 || valueType == mValueType; }
    bool DiscardingWriteLock();
    // The common checks and the write lock of the operations that change
    // elements (index in 0..end-1) or the count; status 0 or 3 after the write.
    bool BeginElementWrite(int index, int end, const void* value, int valueType);
    bool BeginCountChange();
    void EndWrite(bool ok);
    char* ElementAddress(int index) const;
    int Scan(int from, int step, const void* value);
    bool ReadElement(int index, void* outValue, size_t outSize);
    void UndoLock(int access);
    void FreeCopy(const ConvertedCopy& copy);
    bool CopyBack(const ConvertedCopy& copy);
    template <class T>
    T TypedGet(int index, int valueType, T initial);
    template <class T>
    void TypedSet(int index, const T& value, int valueType);

    int mValueType;
    int mStatus = eStatusOk;
    int mReadLockCount = 0;
    bool mWriteLocked = false;
    FbxLayerElementArrayHolder* mHolder = nullptr;
    int mStride;
    int mLockAccess = 0;
    bool mDirectAccess = false;
    FbxArray<ConvertedCopy> mCopies;
};

// The value type code of an element type of the typed arrays.
template <class T>
constexpr int FbxLayerElementValueType()
{
    if constexpr (std::is_pointer_v<T>)
        return eFbxReference;
    else if constexpr (std::is_same_v<T, bool>)
        return eFbxBool;
    else if constexpr (std::is_same_v<T, int>)
        return eFbxInteger;
    else if constexpr (std::is_same_v<T, float>)
        return eFbxFloat;
    else if constexpr (std::is_same_v<T, double>)
        return eFbxNumber;
    else if constexpr (std::is_same_v<T, FbxVector2>)
        return eFbxVector2;
    else if constexpr (std::is_same_v<T, FbxVector4> || std::is_same_v<T, FbxColor>)
        return eFbxVector4;
    else
        static_assert(sizeof(T) == 0, "no layer element value type for this element type");
}

// The array typed by its element type; adds only typed access.
template <class T>
class FbxLayerElementArrayTemplate : public FbxLayerElementArray
{
public:
    static constexpr int kValueType = FbxLayerElementValueType<T>();

    FbxLayerElementArrayTemplate() : FbxLayerElementArray(kValueType) {}

    int Add(const T& value) { return FbxLayerElementArray::Add(&value, kValueType); }
    int InsertAt(int index, const T& value) { return FbxLayerElementArray::InsertAt(index, &value, kValueType); }
    void SetAt(int index, const T& value) { FbxLayerElementArray::SetAt(index, &value, kValueType); }
    void SetLast(const T& value) { FbxLayerElementArray::SetLast(&value, kValueType); }
    // The element, or a zero value when it cannot be read.
    T GetAt(int index)
    {
        T value{};
        FbxLayerElementArray::GetAt(index, &value, kValueType);
        return value;
    }
    T operator[](int index) { return GetAt(index); }
    T GetFirst() { return GetAt(0); }
    T GetLast() { return GetAt(GetCount() - 1); }
    T RemoveAt(int index)
    {
        T value{};
        FbxLayerElementArray::RemoveAt(index, &value, kValueType);
        return value;
    }
    T RemoveLast()
    {
        T value{};
        FbxLayerElementArray::RemoveLast(&value, kValueType);
        return value;
    }
    bool RemoveIt(T value) { return FbxLayerElementArray::RemoveValue(&value, kValueType); }
    int Find(const T& value) { return FbxLayerElementArray::Find(&value, kValueType); }
    int FindAfter(int index, const T& value) { return FbxLayerElementArray::FindAfter(index, &value); }
    int FindBefore(int index, const T& value) { return FbxLayerElementArray::FindBefore(index, &value); }

    T* GetLocked(int lockAccess = eReadWriteLock)
    {
        return static_cast<T*>(FbxLayerElementArray::GetLocked(lockAccess, kValueType));
    }
    void Release(T** pointer)
    {
        void* raw = *pointer;
        FbxLayerElementArray::Release(&raw, kValueType);
        *pointer = static_cast<T*>(raw);
    }
    void Release(const T** pointer)
    {
        void* raw = const_cast<T*>(*pointer);
        FbxLayerElementArray::Release(&raw, kValueType);
        *pointer = static_cast<const T*>(raw);
    }
    using FbxLayerElementArray::GetLocked;
    using FbxLayerElementArray::Release;
};
