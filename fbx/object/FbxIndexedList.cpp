// The indexed list: its entries, and for a long list a table from key to
// the place of its first entry and its number of entries, and a binary
// indexed tree counting emptied places, through which an entry's index and
// the place of the n-th entry are found in logarithmic time.
#include "fbx/object/FbxIndexedList.h"

#include "fbx/object/FbxConnectionList.h"
#include "fbx/object/FbxObjectList.h"

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxWorkCount.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

namespace indexed_list {

// Slot count of at most 0.7 load for `keys` keys, as a power of two.
int SlotBitsFor(long long keys)
{
    int bits = 6;
    while ((1LL << bits) * 7 < keys * 10 + 10) ++bits;
    return bits;
}

int TreeSizeFor(int capacity)
{
    int size = 1;
    while (size < capacity) size *= 2;
    return size;
}

}  // namespace indexed_list

template <typename Entry>
struct FbxIndexedList<Entry>::Index
{
    struct Slot
    {
        const void* mKey;
        int mFirst;  // place of the first entry
        int mCount;  // entries of the key
    };

    Slot* mSlots = nullptr;
    int mSlotBits = 0;
    int mKeys = 0;
    int* mEmptied = nullptr;  // binary indexed tree: 1 per emptied place
    int mTreeSize = 0;        // a power of two, at least the capacity

    int SlotCount() const { return 1 << mSlotBits; }
    int Home(const void* key) const
    {
        // Every bit of the address mixed in: objects allocated at a steady
        // stride would otherwise crowd into runs of slots.
        uint64_t bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
        bits ^= bits >> 33;
        bits *= 0xFF51AFD7ED558CCDULL;
        bits ^= bits >> 33;
        bits *= 0xC4CEB9FE1A85EC53ULL;
        bits ^= bits >> 33;
        return static_cast<int>(bits >> (64 - mSlotBits));
    }
    Slot* Lookup(const void* key, unsigned long long& work) const
    {
        const int mask = SlotCount() - 1;
        for (int i = Home(key);; i = (i + 1) & mask) {
            ++work;
            if (mSlots[i].mKey == key) return &mSlots[i];
            if (!mSlots[i].mKey) return nullptr;
        }
    }
    // The key's slot, or the empty slot where it goes.
    Slot* Place(const void* key, unsigned long long& work)
    {
        const int mask = SlotCount() - 1;
        for (int i = Home(key);; i = (i + 1) & mask) {
            ++work;
            if (mSlots[i].mKey == key || !mSlots[i].mKey) return &mSlots[i];
        }
    }
    // Linear probing: later slots of the run move back into the hole.
    void Erase(Slot* slot, unsigned long long& work)
    {
        const int mask = SlotCount() - 1;
        int hole = static_cast<int>(slot - mSlots);
        for (int j = (hole + 1) & mask; mSlots[j].mKey; j = (j + 1) & mask) {
            ++work;
            const int home = Home(mSlots[j].mKey);
            // The entry at j may fill the hole when its home does not lie in (hole, j].
            const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!between) {
                mSlots[hole] = mSlots[j];
                hole = j;
            }
        }
        mSlots[hole].mKey = nullptr;
        --mKeys;
    }
};

template <typename Entry>
void FbxIndexedList<Entry>::MarkEmpty(int place, int delta)
{
    int* tree = mIndex->mEmptied;
    const int size = mIndex->mTreeSize;
    unsigned long long work = 0;
    for (int i = place + 1; i <= size; i += i & -i) {
        tree[i - 1] += delta;
        ++work;
    }
    FbxCountWork(FbxWork::eIndexedList, work);
}

template <typename Entry>
int FbxIndexedList<Entry>::EmptyBefore(int place) const
{
    const int* tree = mIndex->mEmptied;
    int sum = 0;
    unsigned long long work = 0;
    for (int i = place; i > 0; i -= i & -i) {
        sum += tree[i - 1];
        ++work;
    }
    FbxCountWork(FbxWork::eIndexedList, work);
    return sum;
}

template <typename Entry>
int FbxIndexedList<Entry>::IndexOf(int place) const { return mEnd == mCount ? place : place - EmptyBefore(place); }

template <typename Entry>
int FbxIndexedList<Entry>::PlaceOf(int index) const
{
    if (mEnd == mCount) return index;
    // The longest prefix of places holding at most `index` entries ends just
    // before the entry sought.
    const int* tree = mIndex->mEmptied;
    const int size = mIndex->mTreeSize;
    int place = 0;
    int rest = index;
    unsigned long long work = 0;
    for (int step = size; step > 0; step >>= 1) {
        ++work;
        const int next = place + step;
        if (next > size) continue;
        const int held = step - tree[next - 1];
        if (held <= rest) {
            place = next;
            rest -= held;
        }
    }
    FbxCountWork(FbxWork::eIndexedList, work);
    return place;
}

template <typename Entry>
int FbxIndexedList<Entry>::Scan(const void* key, int start) const
{
    int index = start;
    int place = PlaceOf(start);
    const int first = place;
    int found = -1;
    for (; place < mEnd; ++place) {
        const void* entry = Key::Of(mData[place]);
        if (!entry) continue;
        if (entry == key) {
            found = index;
            break;
        }
        ++index;
    }
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(place - first + 1));
    return found;
}

template <typename Entry>
int FbxIndexedList<Entry>::Find(const void* key, int start) const
{
    if (start < 0) start = 0;
    if (!key || start >= mCount) return -1;
    if (!mIndex) return Scan(key, start);
    unsigned long long work = 0;
    const typename Index::Slot* slot = mIndex->Lookup(key, work);
    FbxCountWork(FbxWork::eIndexedList, work);
    if (!slot) return -1;
    const int first = IndexOf(slot->mFirst);
    if (first >= start) return first;
    return slot->mCount > 1 ? Scan(key, start) : -1;
}

template <typename Entry>
void FbxIndexedList<Entry>::NoteAdded(const void* key, int place)
{
    unsigned long long work = 0;
    typename Index::Slot* slot = mIndex->Place(key, work);
    FbxCountWork(FbxWork::eIndexedList, work);
    if (!slot->mKey) {
        *slot = typename Index::Slot{key, place, 1};
        ++mIndex->mKeys;
        return;
    }
    ++slot->mCount;
    if (place < slot->mFirst) slot->mFirst = place;
}

template <typename Entry>
void FbxIndexedList<Entry>::NoteRemoved(const void* key, int place)
{
    unsigned long long work = 0;
    typename Index::Slot* slot = mIndex->Lookup(key, work);
    if (slot) {
        if (slot->mCount == 1) {
            mIndex->Erase(slot, work);
        } else {
            --slot->mCount;
            if (slot->mFirst == place) {
                // The key is listed more than once: its next entry becomes the first.
                int next = place + 1;
                while (next < mEnd && Key::Of(mData[next]) != key) ++next;
                work += static_cast<unsigned long long>(next - place);
                slot->mFirst = next;
            }
        }
    }
    FbxCountWork(FbxWork::eIndexedList, work);
}

template <typename Entry>
void FbxIndexedList<Entry>::RebuildSlots()
{
    if (!mIndex->mSlots) return;
    memset(static_cast<void*>(mIndex->mSlots), 0, sizeof(typename Index::Slot) * static_cast<size_t>(mIndex->SlotCount()));
    mIndex->mKeys = 0;
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mIndex->SlotCount()));
    for (int place = 0; place < mEnd; ++place)
        if (Key::Of(mData[place])) NoteAdded(Key::Of(mData[place]), place);
}

template <typename Entry>
void FbxIndexedList<Entry>::Compact()
{
    int kept = 0;
    for (int place = 0; place < mEnd; ++place)
        if (Key::Of(mData[place])) mData[kept++] = mData[place];
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mEnd));
    mEnd = kept;
    if (mIndex) {
        if (mIndex->mEmptied) {
            memset(mIndex->mEmptied, 0, sizeof(int) * static_cast<size_t>(mIndex->mTreeSize));
            FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mIndex->mTreeSize));
        }
        RebuildSlots();
    }
}

template <typename Entry>
bool FbxIndexedList<Entry>::EnsureIndex(int entries)
{
    if (!mIndex) {
        void* memory = FbxMemAlloc(sizeof(Index));
        if (!memory) return false;
        mIndex = new (memory) Index();
    }
    if (!mIndex->mSlots || static_cast<long long>(entries) * 10 > static_cast<long long>(mIndex->SlotCount()) * 7) {
        const int bits = indexed_list::SlotBitsFor(entries);
        if (bits > 30) return false;
        void* slots = FbxMemAllocZeroed(static_cast<size_t>(1) << bits, sizeof(typename Index::Slot));
        if (!slots) return false;
        FbxMemFree(mIndex->mSlots);
        mIndex->mSlots = static_cast<typename Index::Slot*>(slots);
        mIndex->mSlotBits = bits;
        RebuildSlots();
    }
    return true;
}

template <typename Entry>
bool FbxIndexedList<Entry>::EnsureTree()
{
    if (mIndex->mEmptied && mIndex->mTreeSize >= mCapacity) return true;
    // Storage grows only after its emptied places were reclaimed, so there
    // are none to carry over.
    if (mEnd != mCount) Compact();
    const int size = indexed_list::TreeSizeFor(mCapacity);
    void* tree = FbxMemAllocZeroed(static_cast<size_t>(size), sizeof(int));
    if (!tree) return false;
    FbxMemFree(mIndex->mEmptied);
    mIndex->mEmptied = static_cast<int*>(tree);
    mIndex->mTreeSize = size;
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(size));
    return true;
}

template <typename Entry>
void FbxIndexedList<Entry>::DropIndex()
{
    if (!mIndex) return;
    // Without the index every place holds an entry.
    int kept = 0;
    for (int place = 0; place < mEnd; ++place)
        if (Key::Of(mData[place])) mData[kept++] = mData[place];
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mEnd));
    mEnd = kept;
    FbxMemFree(mIndex->mSlots);
    FbxMemFree(mIndex->mEmptied);
    mIndex->~Index();
    FbxMemFree(mIndex);
    mIndex = nullptr;
}

template <typename Entry>
bool FbxIndexedList<Entry>::Reserve(int extra)
{
    if (extra <= 0) return true;
    const long long wanted = mCount + static_cast<long long>(extra);
    // Emptied places are reclaimed when enough of them make the room.
    if (mEnd + static_cast<long long>(extra) > mCapacity && wanted <= mCapacity && mEnd - mCount >= mCapacity / 8)
        Compact();
    if (mEnd + static_cast<long long>(extra) > mCapacity) {
        long long capacity = mCapacity * 2LL;
        if (capacity < wanted) capacity = wanted;
        if (capacity > INT_MAX / 2) return false;
        void* storage = FbxMemResize(mData, sizeof(Entry) * static_cast<size_t>(capacity));
        if (!storage) return false;
        mData = static_cast<Entry*>(storage);
        mCapacity = static_cast<int>(capacity);
        if (mEnd != mCount) Compact();
    }
    return true;
}

template <typename Entry>
void FbxIndexedList<Entry>::InsertAt(int index, const Entry& entry)
{
    if (index < 0 || index > mCount) index = mCount;
    if (mEnd >= mCapacity && mEnd != mCount) Compact();
    if (mEnd >= mCapacity) return;  // no room was reserved: left out
    // The index is an aid: without storage for it the list is walked.
    if ((mIndex || mCount + 1 >= kIndexFrom) && !EnsureIndex(mCount + 1)) DropIndex();
    if (index == mCount) {
        mData[mEnd] = entry;
        if (mIndex) NoteAdded(Key::Of(entry), mEnd);
        ++mEnd;
        ++mCount;
        FbxCountWork(FbxWork::eIndexedList, 1);
        return;
    }
    if (mEnd != mCount) Compact();
    memmove(static_cast<void*>(mData + index + 1), mData + index, sizeof(Entry) * static_cast<size_t>(mCount - index));
    FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mCount - index + 1));
    mData[index] = entry;
    ++mCount;
    ++mEnd;
    if (mIndex) RebuildSlots();
}

template <typename Entry>
void FbxIndexedList<Entry>::RemoveAt(int index)
{
    if (index < 0 || index >= mCount) return;
    if (mIndex && !EnsureTree()) DropIndex();
    if (!mIndex) {
        memmove(static_cast<void*>(mData + index), mData + index + 1,
                sizeof(Entry) * static_cast<size_t>(mCount - index - 1));
        FbxCountWork(FbxWork::eIndexedList, static_cast<unsigned long long>(mCount - index));
        --mCount;
        --mEnd;
        return;
    }
    const int place = PlaceOf(index);
    const void* key = Key::Of(mData[place]);
    Key::Clear(mData[place]);
    --mCount;
    NoteRemoved(key, place);
    if (place == mEnd - 1) {
        // The last place: it and the emptied places before it are given back.
        --mEnd;
        while (mEnd > mCount && !Key::Of(mData[mEnd - 1])) {
            MarkEmpty(mEnd - 1, -1);
            --mEnd;
        }
        return;
    }
    MarkEmpty(place, 1);
    const int emptied = mEnd - mCount;
    if (emptied > mCount && emptied >= mCapacity / 8) Compact();
}

template <typename Entry>
void FbxIndexedList<Entry>::Free()
{
    FbxMemFree(mData);
    mData = nullptr;
    mCount = mEnd = mCapacity = 0;
    if (mIndex) {
        FbxMemFree(mIndex->mSlots);
        FbxMemFree(mIndex->mEmptied);
        mIndex->~Index();
        FbxMemFree(mIndex);
        mIndex = nullptr;
    }
}

template class FbxIndexedList<FbxConnection>;
template class FbxIndexedList<FbxObject*>;
