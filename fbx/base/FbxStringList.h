#pragma once

#include <cstdint>

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"

// One item: a text and a pointer-sized value the owner uses as it likes.
struct FbxStringListItem
{
    FbxString mString;
    intptr_t mReference;
};

// Ordered list of owned items; duplicates allowed, nothing sorted. Its text
// form joins the items with "~".
class FbxStringList
{
public:
    FbxStringList() = default;
    FbxStringList(const FbxStringList& other);
    FbxStringList& operator=(const FbxStringList& other);
    virtual ~FbxStringList();

    void CopyFrom(const FbxStringList& other);

    // False outside 0..count-1.
    virtual bool SetStringAt(int index, const char* text);
    // Index past the end appends; -1 for a negative index or when the
    // storage cannot grow.
    virtual int InsertAt(int index, const char* text, intptr_t reference = 0);
    // Nothing outside 0..count-1.
    virtual void RemoveAt(int index);
    virtual void Clear();
    // Appends the "~"-joined items to the given string.
    virtual void GetText(FbxString& text) const;
    // Replaces the list by the items of a "~"-joined text; the result of
    // the last insertion, or 0 for an empty text.
    virtual int SetText(const char* text);

    int Add(const char* text, intptr_t reference = 0) { return InsertAt(GetCount(), text, reference); }
    int GetCount() const { return mList.GetCount(); }
    // Null outside 0..count-1.
    FbxStringListItem* GetItemAt(int index) const { return mList.GetAt(index, nullptr); }
    // The empty text outside 0..count-1.
    const char* GetStringAt(int index) const;
    // 0 outside 0..count-1.
    intptr_t GetReferenceAt(int index) const;
    bool SetReferenceAt(int index, intptr_t reference);

protected:
    void DestroyItems();

    FbxArray<FbxStringListItem*> mList;
};
