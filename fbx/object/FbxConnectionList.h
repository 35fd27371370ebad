// The ordered entry list of a connection point (sources, destinations or
// views): an indexed list of {point, connection type}.
#pragma once

#include "fbx/object/FbxIndexedList.h"

class FbxConnectionPoint;

// One entry of a source or destination list.
struct FbxConnection
{
    FbxConnectionPoint* mPoint;
    int mType;
};

template <>
struct FbxIndexedListKey<FbxConnection>
{
    static const void* Of(const FbxConnection& entry) { return entry.mPoint; }
    static void Clear(FbxConnection& entry) { entry.mPoint = nullptr; }
};

// A scene's member list holds every object of the scene: its lists stay
// cheap to search and shorten however long they grow (see FbxIndexedList).
class FbxConnectionList : public FbxIndexedList<FbxConnection>
{
public:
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
    int Find(const FbxConnectionPoint* point, int start = 0) const
    {
        return FbxIndexedList<FbxConnection>::Find(point, start);
    }
    // Needs room (Reserve); the index is clamped to 0..count. The point is never null.
    void InsertAt(int index, FbxConnectionPoint* point, int type)
    {
        FbxIndexedList<FbxConnection>::InsertAt(index, FbxConnection{point, type});
    }

};
