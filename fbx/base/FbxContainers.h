#pragma once

#include <cstddef>
#include <cstdint>

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxMemory.h"

// Binary search over a sorted array. On an element that compares equal it
// stores that index in ioCount and returns true; otherwise false with the
// insertion index (the first element greater than the key). ioCount holds
// the element count on entry. compare(key, element) is <0, 0 or >0.
using FbxCompareProc = int (*)(const void* key, const void* element);
bool FbxBinarySearch(const void* key, const void* array, int& ioCount, size_t elementSize, FbxCompareProc compare);

struct FbxNameMapEntry
{
    char* mName;
    void* mValue;
};

// Sorted array from names (owned copies) to pointers, grown by whole blocks.
// Names compare case-insensitively unless the map is case-sensitive.
class FbxNameMap
{
public:
    explicit FbxNameMap(int blockSize = 20, bool caseSensitive = false);
    ~FbxNameMap();
    FbxNameMap(const FbxNameMap&) = delete;
    FbxNameMap& operator=(const FbxNameMap&) = delete;

    void Clear();
    // Adds an entry (equal names may coexist) and returns the value; null
    // when the storage cannot grow.
    void* Add(const char* name, void* value);
    void* Find(const char* name, int* index = nullptr) const;
    void* GetAt(int index, const char** name = nullptr) const;
    // Null outside 0..count-1.
    void** GetValueSlotAt(int index);
    // False outside 0..count-1.
    bool RemoveAt(int index);
    bool Remove(const char* name);
    FbxNameMapEntry* FindEntry(const char* name) const;

    int GetCount() const { return mCount; }
    void SetCaseSensitive(bool caseSensitive);

private:
    FbxCompareProc Comparison() const;
    void SortIfDirty() const;

    mutable FbxNameMapEntry* mEntries = nullptr;
    int mCount = 0;
    int mBlocks = 0;
    int mBlockSize;
    mutable bool mDirty = false;
    bool mCaseSensitive;
};

// Keys and values are pointer-sized so that addresses are never truncated.
struct FbxPointerMapEntry
{
    uintptr_t mKey;
    uintptr_t mValue;
};

// Sorted array from pointer-sized keys to pointer-sized values, grown by
// whole blocks.
class FbxPointerMap
{
public:
    explicit FbxPointerMap(int blockSize = 1);
    FbxPointerMap(const FbxPointerMap& other);
    FbxPointerMap& operator=(const FbxPointerMap& other);
    ~FbxPointerMap();

    void Clear();
    bool Add(uintptr_t key, uintptr_t value);
    uintptr_t Find(uintptr_t key, int* index = nullptr) const;
    uintptr_t GetAt(int index, uintptr_t* key = nullptr) const;
    bool SetValue(uintptr_t key, uintptr_t value);
    bool RemoveAt(int index);
    bool Remove(uintptr_t key);
    bool RemoveValue(uintptr_t value);
    void SwapKeysAndValues();
    FbxPointerMapEntry* FindEntry(uintptr_t key) const;

    int GetCount() const { return mCount; }

private:
    void SortIfDirty() const;

    mutable FbxPointerMapEntry* mEntries = nullptr;
    int mCount = 0;
    int mBlocks = 0;
    int mBlockSize;
    mutable bool mDirty = false;
};
