// The ordered entry list of a connection point (sources, destinations or
// views), with an index that a long list keeps beside its entries.
#pragma once

class FbxConnectionPoint;

// One entry of a source or destination list.
struct FbxConnection
{
    FbxConnectionPoint* mPoint;
    int mType;
};

// Ordered list of entries on FBX storage. Growth is requested before any
// list changes so that a link either lands in every list or in none.
//
// A scene's member list holds every object of the scene, so a list that
// grows long (kIndexFrom entries) keeps an index: where each point first
// stands, and which places removals emptied. Finding a point, removing it
// and reading by position then cost no walk of the list; a removal leaves
// an empty place that is reclaimed once empty places outnumber entries or
// the storage must grow. The order of the entries is the same either way.
// The index takes storage as it grows; when it cannot get it, it is dropped
// and the list is walked, so only Reserve can fail.
class FbxConnectionList
{
public:
    static constexpr int kIndexFrom = 32;

    FbxConnectionList() = default;
    FbxConnectionList(const FbxConnectionList&) = delete;
    FbxConnectionList& operator=(const FbxConnectionList&) = delete;
    ~FbxConnectionList() { Free(); }

    int GetCount() const { return mCount; }
    FbxConnectionPoint* GetPoint(int index) const
    {
        const FbxConnection* entry = EntryAt(index);
        return entry ? entry->mPoint : nullptr;
    }
    int GetType(int index) const
    {
        const FbxConnection* entry = EntryAt(index);
        return entry ? entry->mType : 0;
    }
    // The first index at or after `start` holding the point, -1 when none.
    int Find(const FbxConnectionPoint* point, int start = 0) const;
    // Room for `extra` more entries; false when the storage cannot grow.
    bool Reserve(int extra);
    // Needs room (Reserve); the index is clamped to 0..count. The point is never null.
    void InsertAt(int index, FbxConnectionPoint* point, int type);
    void RemoveAt(int index);
    void Free();

    bool HasIndex() const { return mIndex != nullptr; }

    // Steps the lists and points of this thread have taken: entries walked
    // or moved, index slots probed. Tests compare it between inputs of
    // different sizes to see how the work grows.
    static unsigned long long GetWorkCount();
    static void CountWork(unsigned long long steps);

private:
    struct Index;

    const FbxConnection* EntryAt(int index) const
    {
        if (index < 0 || index >= mCount) return nullptr;
        return &mData[mEnd == mCount ? index : PlaceOf(index)];
    }
    int PlaceOf(int index) const;
    int IndexOf(int place) const;
    int Scan(const FbxConnectionPoint* point, int start) const;
    void Compact();
    bool EnsureIndex(int entries);
    bool EnsureTree();
    void DropIndex();
    void RebuildSlots();
    void NoteAdded(const FbxConnectionPoint* point, int place);
    void NoteRemoved(const FbxConnectionPoint* point, int place);
    void MarkEmpty(int place, int delta);
    int EmptyBefore(int place) const;

    FbxConnection* mData = nullptr;
    int mCount = 0;     // entries
    int mEnd = 0;       // places used: entries and emptied places
    int mCapacity = 0;  // places allocated
    Index* mIndex = nullptr;
};
