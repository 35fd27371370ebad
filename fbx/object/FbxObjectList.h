// The manager's lists of its objects and documents, in registration order:
// an indexed list of object pointers with the array operations the manager
// uses, so that unregistering any object costs no walk of the list.
#pragma once

#include "fbx/object/FbxIndexedList.h"

class FbxObject;

template <>
struct FbxIndexedListKey<FbxObject*>
{
    static const void* Of(FbxObject* const& entry) { return entry; }
    static void Clear(FbxObject*& entry) { entry = nullptr; }
};

class FbxObjectList : public FbxIndexedList<FbxObject*>
{
public:
    FbxObject* GetAt(int index, FbxObject* fallback = nullptr) const
    {
        FbxObject* const* entry = EntryAt(index);
        return entry ? *entry : fallback;
    }
    FbxObject* operator[](int index) const { return GetAt(index); }
    // Appends; the new index, -1 when the list cannot grow (or for null).
    int Add(FbxObject* object)
    {
        if (!object || !Reserve(1)) return -1;
        InsertAt(GetCount(), object);
        return GetCount() - 1;
    }
    int Find(const FbxObject* object, int start = 0) const { return FbxIndexedList<FbxObject*>::Find(object, start); }
    // Removes the first entry of the object.
    bool RemoveValue(const FbxObject* object)
    {
        const int at = Find(object);
        if (at < 0) return false;
        RemoveAt(at);
        return true;
    }
};
