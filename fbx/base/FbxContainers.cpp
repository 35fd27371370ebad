/*
 * Two sorted-array maps built on one binary search: FbxNameMap from owned name copies to pointers
 * and FbxPointerMap from pointer-sized keys to values, both keeping their entries in one block
 * grown a whole block at a time. Add places each entry at the binary-search insertion point and
 * shifts the tail up. A dirty flag marks the array as out of order; lookups and index reads run
 * SortIfDirty first, so indices from Find and those GetAt accepts refer to sorted order.
 */
#include "fbx/base/FbxContainers.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

bool FbxBinarySearch(const void* key, const void* array, int& ioCount, size_t elementSize, FbxCompareProc compare)
{
    const unsigned char* base = static_cast<const unsigned char*>(array);
    int low = 0;
    int high = ioCount;
    while (low < high)
    {
        // Overflow-free midpoint. Example: elements 1, 3, 5 searched for 4 check index 1 (3, go
        // right), then index 2 (5, go left), and end with ioCount 2.
        int middle = low + (high - low) / 2;
        int result = compare(key, base + static_cast<size_t>(middle) * elementSize);
        if (result == 0)
        {
            ioCount = middle;
            return true;
        }
        if (result < 0)
            high = middle;
        else
            low = middle + 1;
    }
    // On a miss low is where the key would be inserted; with duplicates a hit may land on any of
    // the equal elements.
    ioCount = low;
    return false;
}

namespace {

// Grows a block-allocated entry array by one block; false when it cannot.
template <class Entry>
bool GrowByBlock(Entry*& entries, int& blocks, int blockSize)
{
    // Computed in long long so blocks times blockSize cannot wrap before the INT_MAX check; a
    // failed resize leaves entries and blocks as they were.
    long long capacity = (static_cast<long long>(blocks) + 1) * blockSize;
    if (capacity > INT_MAX)
        return false;
    void* storage = FbxMemResize(entries, sizeof(Entry) * static_cast<size_t>(capacity));
    if (!storage)
        return false;
    entries = static_cast<Entry*>(storage);
    ++blocks;
    return true;
}

int CompareNamesExact(const void* key, const void* element)
{
    return strcmp(static_cast<const FbxNameMapEntry*>(key)->mName, static_cast<const FbxNameMapEntry*>(element)->mName);
}

int CompareNamesIgnoreCase(const void* key, const void* element)
{
    // Compares the two names ignoring letter case.
    return strcasecmp(static_cast<const FbxNameMapEntry*>(key)->mName,
                      static_cast<const FbxNameMapEntry*>(element)->mName);
}

int CompareKeys(const void* key, const void* element)
{
    uintptr_t a = static_cast<const FbxPointerMapEntry*>(key)->mKey;
    uintptr_t b = static_cast<const FbxPointerMapEntry*>(element)->mKey;
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

// ---------------------------------------------------------------------------
// FbxNameMap

FbxNameMap::FbxNameMap(int blockSize, bool caseSensitive)
    : mBlockSize(blockSize < 1 ? 1 : blockSize), mCaseSensitive(caseSensitive)
{
}

FbxNameMap::~FbxNameMap()
{
    Clear();
}

void FbxNameMap::Clear()
{
    // Names are copies made by Add, so each is freed before the entry array.
    for (int i = 0; i < mCount; ++i)
        FbxMemFree(mEntries[i].mName);
    FbxMemFree(mEntries);
    mEntries = nullptr;
    mCount = 0;
    mBlocks = 0;
    mDirty = false;
}

FbxCompareProc FbxNameMap::Comparison() const
{
    return mCaseSensitive ? &CompareNamesExact : &CompareNamesIgnoreCase;
}

void FbxNameMap::SetCaseSensitive(bool caseSensitive)
{
    if (caseSensitive != mCaseSensitive)
    {
        mCaseSensitive = caseSensitive;
        // An order that held under the old comparison may not hold under the new one, so the next
        // sorted read re-sorts.
        mDirty = true;
    }
}

void FbxNameMap::SortIfDirty() const
{
    if (!mDirty)
        return;
    FbxCompareProc compare = Comparison();
    // Const lookups may reorder the entries, which is why the array and the flag are mutable.
    std::sort(mEntries, mEntries + mCount,
              [compare](const FbxNameMapEntry& a, const FbxNameMapEntry& b) { return compare(&a, &b) < 0; });
    mDirty = false;
}

void* FbxNameMap::Add(const char* name, void* value)
{
    // Full when the count reaches blocks times block size; growing happens before the name copy,
    // so a failed copy leaves the grown storage unused.
    if (mCount == mBlocks * mBlockSize && !GrowByBlock(mEntries, mBlocks, mBlockSize))
        return nullptr;
    char* copy = FbxStrDup(name ? name : "");
    if (!copy)
        return nullptr;
    FbxNameMapEntry key = {copy, value};
    int index = mCount;
    // A null name is stored as the empty string; when an equal name is present, the new entry goes
    // at the found index, ahead of that one.
    FbxBinarySearch(&key, mEntries, index, sizeof(FbxNameMapEntry), Comparison());
    memmove(mEntries + index + 1, mEntries + index, sizeof(FbxNameMapEntry) * static_cast<size_t>(mCount - index));
    mEntries[index] = key;
    ++mCount;
    return value;
}

void* FbxNameMap::Find(const char* name, int* index) const
{
    SortIfDirty();
    FbxNameMapEntry* entry = FindEntry(name);
    if (index)
        *index = entry ? static_cast<int>(entry - mEntries) : -1;
    return entry ? entry->mValue : nullptr;
}

FbxNameMapEntry* FbxNameMap::FindEntry(const char* name) const
{
    FbxNameMapEntry key = {const_cast<char*>(name ? name : ""), nullptr};
    int index = mCount;
    if (!FbxBinarySearch(&key, mEntries, index, sizeof(FbxNameMapEntry), Comparison()))
        return nullptr;
    return mEntries + index;
}

void* FbxNameMap::GetAt(int index, const char** name) const
{
    if (index < 0 || index >= mCount)
        return nullptr;
    // The range check against mCount can come before the sort because sorting changes no count;
    // the index is then read in sorted order.
    SortIfDirty();
    if (name)
        *name = mEntries[index].mName;
    return mEntries[index].mValue;
}

void** FbxNameMap::GetValueSlotAt(int index)
{
    if (index < 0 || index >= mCount)
        return nullptr;
    SortIfDirty();
    return &mEntries[index].mValue;
}

bool FbxNameMap::RemoveAt(int index)
{
    if (index < 0 || index >= mCount)
        return false;
    SortIfDirty();
    FbxMemFree(mEntries[index].mName);
    memmove(mEntries + index, mEntries + index + 1, sizeof(FbxNameMapEntry) * static_cast<size_t>(mCount - index - 1));
    --mCount;
    return true;
}

bool FbxNameMap::Remove(const char* name)
{
    int index = -1;
    // Find leaves -1 on a miss, which RemoveAt rejects.
    Find(name, &index);
    return RemoveAt(index);
}

// ---------------------------------------------------------------------------
// FbxPointerMap

FbxPointerMap::FbxPointerMap(int blockSize) : mBlockSize(blockSize < 1 ? 1 : blockSize)
{
}

// mBlockSize is set before the assignment, so a failed allocation in it still leaves a usable
// block size.
FbxPointerMap::FbxPointerMap(const FbxPointerMap& other) : mBlockSize(other.mBlockSize < 1 ? 1 : other.mBlockSize)
{
    *this = other;
}

FbxPointerMap& FbxPointerMap::operator=(const FbxPointerMap& other)
{
    if (this == &other)
        return *this;
    Clear();
    // Capacity is copied as whole blocks so later Adds see the same block arithmetic; on
    // allocation failure the map stays empty after Clear.
    if (other.mBlocks > 0)
    {
        size_t capacity = static_cast<size_t>(other.mBlocks) * static_cast<size_t>(other.mBlockSize);
        void* storage = FbxMemAlloc(sizeof(FbxPointerMapEntry) * capacity);
        if (!storage)
            return *this;
        mEntries = static_cast<FbxPointerMapEntry*>(storage);
        memcpy(mEntries, other.mEntries, sizeof(FbxPointerMapEntry) * static_cast<size_t>(other.mCount));
    }
    mCount = other.mCount;
    mBlocks = other.mBlocks;
    mBlockSize = other.mBlockSize;
    mDirty = other.mDirty;
    return *this;
}

FbxPointerMap::~FbxPointerMap()
{
    Clear();
}

void FbxPointerMap::Clear()
{
    FbxMemFree(mEntries);
    mEntries = nullptr;
    mCount = 0;
    mBlocks = 0;
    mDirty = false;
}

void FbxPointerMap::SortIfDirty() const
{
    if (!mDirty)
        return;
    std::sort(mEntries, mEntries + mCount,
              [](const FbxPointerMapEntry& a, const FbxPointerMapEntry& b) { return a.mKey < b.mKey; });
    mDirty = false;
}

bool FbxPointerMap::Add(uintptr_t key, uintptr_t value)
{
    if (mCount == mBlocks * mBlockSize && !GrowByBlock(mEntries, mBlocks, mBlockSize))
        return false;
    FbxPointerMapEntry entry = {key, value};
    int index = mCount;
    FbxBinarySearch(&entry, mEntries, index, sizeof(FbxPointerMapEntry), &CompareKeys);
    // An entry landing past the last one is appended and marks the array for sorting before the
    // next sorted read; any other position shifts the tail up one.
    if (index == mCount)
        mDirty = true;
    else
        memmove(mEntries + index + 1, mEntries + index, sizeof(FbxPointerMapEntry) * static_cast<size_t>(mCount - index));
    mEntries[index] = entry;
    ++mCount;
    return true;
}

FbxPointerMapEntry* FbxPointerMap::FindEntry(uintptr_t key) const
{
    FbxPointerMapEntry entry = {key, 0};
    int index = mCount;
    if (!FbxBinarySearch(&entry, mEntries, index, sizeof(FbxPointerMapEntry), &CompareKeys))
        return nullptr;
    return mEntries + index;
}

uintptr_t FbxPointerMap::Find(uintptr_t key, int* index) const
{
    SortIfDirty();
    FbxPointerMapEntry* entry = FindEntry(key);
    if (index)
        *index = entry ? static_cast<int>(entry - mEntries) : -1;
    // A miss returns 0, the same as a stored 0 value; the index output, -1 on a miss, tells them
    // apart.
    return entry ? entry->mValue : 0;
}

uintptr_t FbxPointerMap::GetAt(int index, uintptr_t* key) const
{
    if (index < 0 || index >= mCount)
        return 0;
    SortIfDirty();
    if (key)
        *key = mEntries[index].mKey;
    return mEntries[index].mValue;
}

bool FbxPointerMap::SetValue(uintptr_t key, uintptr_t value)
{
    SortIfDirty();
    FbxPointerMapEntry* entry = FindEntry(key);
    if (!entry)
        return false;
    entry->mValue = value;
    return true;
}

bool FbxPointerMap::RemoveAt(int index)
{
    if (index < 0 || index >= mCount)
        return false;
    // No sort here: the index refers to the current storage order, which Remove has just sorted
    // through Find.
    memmove(mEntries + index, mEntries + index + 1, sizeof(FbxPointerMapEntry) * static_cast<size_t>(mCount - index - 1));
    --mCount;
    return true;
}

bool FbxPointerMap::Remove(uintptr_t key)
{
    int index = -1;
    Find(key, &index);
    return RemoveAt(index);
}

bool FbxPointerMap::RemoveValue(uintptr_t value)
{
    SortIfDirty();
    int kept = 0;
    // Compacts in place, keeping order and dropping every entry with the value; values 7, 9, 7
    // removing 7 leave one entry and return true.
    for (int i = 0; i < mCount; ++i)
        if (mEntries[i].mValue != value)
            mEntries[kept++] = mEntries[i];
    bool removed = kept != mCount;
    mCount = kept;
    return removed;
}

void FbxPointerMap::SwapKeysAndValues()
{
    for (int i = 0; i < mCount; ++i)
        std::swap(mEntries[i].mKey, mEntries[i].mValue);
    // Keys are now the old values, so the array is re-sorted by them at once.
    mDirty = true;
    SortIfDirty();
}
