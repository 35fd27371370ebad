// An ordered list on FBX storage whose entries are found by the object they
// name, kept long without walking it: a connection point's lists and the
// manager's object lists.
#pragma once

class FbxObject;
struct FbxConnection;

// What an entry is known by; an entry whose key is null is an emptied place.
template <typename Entry>
struct FbxIndexedListKey;

// Ordered entries; growth is requested (Reserve) before the list changes so
// that a change needing storage either happens or is refused as a whole.
//
// A list that grows long (kIndexFrom entries) keeps an index beside its
// entries: where each key first stands and how often it appears, and which
// places removals emptied. Finding a key, removing an entry and reading by
// position then cost no walk of the list; a removal leaves an empty place
// that is reclaimed once empty places outnumber entries or the storage must
// grow. The order of the entries is the same either way. The index takes
// storage as it grows; when it cannot get it, it is dropped and the list is
// walked, so only Reserve can fail.
template <typename Entry>
class FbxIndexedList
{
public:
    static constexpr int kIndexFrom = 32;

    FbxIndexedList() = default;
    FbxIndexedList(const FbxIndexedList&) = delete;
    FbxIndexedList& operator=(const FbxIndexedList&) = delete;
    ~FbxIndexedList() { Free(); }

    int GetCount() const { return mCount; }
    // Null outside 0..count - 1.
    const Entry* EntryAt(int index) const
    {
        if (index < 0 || index >= mCount) return nullptr;
        return &mData[mEnd == mCount ? index : PlaceOf(index)];
    }
    // The first index at or after `start` whose entry has the key, -1 when none.
    int Find(const void* key, int start = 0) const;
    // Room for `extra` more entries; false when the storage cannot grow.
    bool Reserve(int extra);
    // Needs room (Reserve), else the entry is left out; the index is clamped
    // to 0..count. The entry's key is never null.
    void InsertAt(int index, const Entry& entry);
    void RemoveAt(int index);
    void Free();

    bool HasIndex() const { return mIndex != nullptr; }

private:
    struct Index;
    using Key = FbxIndexedListKey<Entry>;

    int PlaceOf(int index) const;
    int IndexOf(int place) const;
    int Scan(const void* key, int start) const;
    void Compact();
    bool EnsureIndex(int entries);
    bool EnsureTree();
    void DropIndex();
    void RebuildSlots();
    void NoteAdded(const void* key, int place);
    void NoteRemoved(const void* key, int place);
    void MarkEmpty(int place, int delta);
    int EmptyBefore(int place) const;

    Entry* mData = nullptr;
    int mCount = 0;     // entries
    int mEnd = 0;       // places used: entries and emptied places
    int mCapacity = 0;  // places allocated
    Index* mIndex = nullptr;
};

