#pragma once

#include <climits>
#include <cstring>
#include <memory>
#include <type_traits>

#include "fbx/base/FbxMemory.h"

class FbxString;

// Growable array of plain elements: count, capacity, storage from the FBX
// memory handlers. Elements are copied bytewise and never constructed or
// destroyed by the array; storage failures are reported by results.
template <class T>
class FbxArray
{
public:
    FbxArray() = default;
    FbxArray(const FbxArray& other) { CopyFrom(other); }
    FbxArray(FbxArray&& other) noexcept
        : mCount(other.mCount), mCapacity(other.mCapacity), mData(other.mData)
    {
        other.mCount = other.mCapacity = 0;
        other.mData = nullptr;
    }
    FbxArray& operator=(const FbxArray& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }
    FbxArray& operator=(FbxArray&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            mCount = other.mCount;
            mCapacity = other.mCapacity;
            mData = other.mData;
            other.mCount = other.mCapacity = 0;
            other.mData = nullptr;
        }
        return *this;
    }
    ~FbxArray() { Clear(); }

    // Inserts at min(index, count); -1 for a negative index or when the
    // storage cannot grow. Inserting one of the array's own elements is safe.
    int InsertAt(int index, const T& value, bool growByOne = false)
    {
        if (index < 0)
            return -1;
        // Copied first: the value may live in the storage that moves.
        alignas(T) unsigned char saved[sizeof(T)];
        memcpy(saved, static_cast<const void*>(&value), sizeof(T));
        if (index > mCount)
            index = mCount;
        if (mCount == mCapacity)
        {
            long long capacity = growByOne ? mCapacity + 1LL : mCapacity * 2LL;
            if (capacity < 1)
                capacity = 1;
            if (!Reallocate(capacity))
                return -1;
        }
        T* at = mData + index;
        memmove(static_cast<void*>(at + 1), static_cast<const void*>(at), sizeof(T) * static_cast<size_t>(mCount - index));
        memcpy(static_cast<void*>(at), saved, sizeof(T));
        ++mCount;
        return index;
    }

    int Add(const T& value) { return InsertAt(mCount, value); }

    // Sets count and capacity to exactly n; new elements are zero-filled.
    bool Resize(int n)
    {
        if (n == mCount && n == mCapacity)
            return true;
        if (n == 0)
        {
            Clear();
            return true;
        }
        if (n < 0)
            return false;
        int oldCount = mCount;
        if (!Reallocate(n))
            return false;
        if (n > oldCount)
            memset(static_cast<void*>(mData + oldCount), 0, sizeof(T) * static_cast<size_t>(n - oldCount));
        mCount = n;
        return true;
    }

    void Clear()
    {
        if (mData)
        {
            FbxMemFree(mData);
            mData = nullptr;
        }
        mCount = 0;
        mCapacity = 0;
    }

    int GetCount() const { return mCount; }
    int Size() const { return mCount; }
    int GetCapacity() const { return mCapacity; }
    T* GetArray() { return mData; }
    const T* GetArray() const { return mData; }
    T* begin() { return mData; }
    T* end() { return mData + mCount; }
    const T* begin() const { return mData; }
    const T* end() const { return mData + mCount; }

    // Unchecked element access for the hot paths; callers keep 0..count-1.
    T& operator[](int index) { return mData[index]; }
    const T& operator[](int index) const { return mData[index]; }

    bool IsValidIndex(int index) const { return index >= 0 && index < mCount; }

    // Checked access: the element, or the fallback outside 0..count-1.
    T GetAt(int index, const T& fallback = T()) const { return IsValidIndex(index) ? mData[index] : fallback; }
    bool SetAt(int index, const T& value)
    {
        if (!IsValidIndex(index))
            return false;
        memcpy(static_cast<void*>(mData + index), static_cast<const void*>(&value), sizeof(T));
        return true;
    }

    // Removes the element at an index, moving the rest down; false outside
    // 0..count-1.
    bool RemoveAt(int index)
    {
        if (!IsValidIndex(index))
            return false;
        memmove(static_cast<void*>(mData + index), static_cast<const void*>(mData + index + 1),
                sizeof(T) * static_cast<size_t>(mCount - index - 1));
        --mCount;
        return true;
    }

    bool RemoveLast() { return RemoveAt(mCount - 1); }

    int Find(const T& value, int start = 0) const
    {
        for (int i = start < 0 ? 0 : start; i < mCount; ++i)
            if (mData[i] == value)
                return i;
        return -1;
    }

    // Removes the first element equal to the value.
    bool RemoveValue(const T& value) { return RemoveAt(Find(value)); }

    // For arrays of owned FbxString pointers.
    void DeleteStringsAndClear()
    {
        static_assert(std::is_same_v<std::remove_cv_t<std::remove_pointer_t<T>>, FbxString>,
                      "only for arrays of FbxString pointers");
        DeleteAndClear();
    }

    // For arrays of owned records (whose destructor releases their string).
    void DeleteEntriesAndClear()
    {
        static_assert(std::is_pointer_v<T>, "only for arrays of owned record pointers");
        DeleteAndClear();
    }

private:
    bool Reallocate(long long capacity)
    {
        if (capacity > INT_MAX || static_cast<unsigned long long>(capacity) > SIZE_MAX / sizeof(T))
            return false;
        void* storage = FbxMemResize(mData, sizeof(T) * static_cast<size_t>(capacity));
        if (!storage)
            return false;
        mData = static_cast<T*>(storage);
        mCapacity = static_cast<int>(capacity);
        if (mCount > mCapacity)
            mCount = mCapacity;
        return true;
    }

    void CopyFrom(const FbxArray& other)
    {
        if (other.mCount == 0)
        {
            Clear();
            return;
        }
        if (mCapacity < other.mCount && !Reallocate(other.mCount))
            return; // keeps the previous content
        memcpy(static_cast<void*>(mData), static_cast<const void*>(other.mData), sizeof(T) * static_cast<size_t>(other.mCount));
        mCount = other.mCount;
    }

    void DeleteAndClear()
    {
        for (int i = 0; i < mCount; ++i)
        {
            if (mData[i])
            {
                std::destroy_at(mData[i]);
                FbxMemFree(const_cast<void*>(static_cast<const void*>(mData[i])));
            }
        }
        Clear();
    }

    int mCount = 0;
    int mCapacity = 0;
    T* mData = nullptr;
};
