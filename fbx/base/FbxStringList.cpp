/*
 * Keeps an ordered list of heap-built items, each a text and a pointer-sized value, and converts
 * it to and from a "~"-joined text. Items are placed with placement new in FbxMemAlloc storage and
 * torn down only by DestroyItem. InsertAt is the single way in, so copying and SetText both go
 * through it.
 */
#include "fbx/base/FbxStringList.h"

#include <new>

namespace {

// Pairs with the placement new in InsertAt: the destructor runs first, then the raw storage goes
// back to FbxMemFree.
void DestroyItem(FbxStringListItem* item)
{
    item->~FbxStringListItem();
    FbxMemFree(item);
}

} // namespace

FbxStringList::FbxStringList(const FbxStringList& other)
{
    // Inside the constructor, the Clear and InsertAt that CopyFrom calls are this class's own, not
    // a derived override.
    CopyFrom(other);
}

FbxStringList& FbxStringList::operator=(const FbxStringList& other)
{
    // Without this check, CopyFrom would clear the list before reading it and leave it empty.
    if (this != &other)
        CopyFrom(other);
    return *this;
}

FbxStringList::~FbxStringList()
{
    DestroyItems();
}

void FbxStringList::DestroyItems()
{
    for (FbxStringListItem* item : mList)
        DestroyItem(item);
    mList.Clear();
}

void FbxStringList::CopyFrom(const FbxStringList& other)
{
    Clear();
    for (const FbxStringListItem* item : other.mList)
        InsertAt(GetCount(), item->mString, item->mReference);
}

bool FbxStringList::SetStringAt(int index, const char* text)
{
    FbxStringListItem* item = GetItemAt(index);
    if (!item)
        return false;
    item->mString = text;
    return true;
}

int FbxStringList::InsertAt(int index, const char* text, intptr_t reference)
{
    if (index < 0)
        return -1;
    void* storage = FbxMemAlloc(sizeof(FbxStringListItem));
    if (!storage)
        return -1;
    FbxStringListItem* item = new (storage) FbxStringListItem{FbxString(text), reference};
    int position = mList.InsertAt(index, item);
    if (position < 0)
        DestroyItem(item);
    return position;
}

void FbxStringList::RemoveAt(int index)
{
    FbxStringListItem* item = GetItemAt(index);
    if (!item)
        return;
    mList.RemoveAt(index);
    DestroyItem(item);
}

void FbxStringList::Clear()
{
    DestroyItems();
}

void FbxStringList::GetText(FbxString& text) const
{
    // The target is not cleared: items "a" and "b" appended to "x" give "xa~b".
    for (int i = 0; i < mList.GetCount(); ++i)
    {
        if (i > 0)
            text += '~';
        text += mList[i]->mString;
    }
}

int FbxStringList::SetText(const char* text)
{
    // Copied first: the text may belong to one of our own items.
    FbxString copy(text);
    Clear();
    char* data = copy.MutableData();
    if (copy.IsEmpty())
        return 0;
    int result = 0;
    char* piece = data;
    // Each "~" is overwritten with NUL in place, ending the current piece. "a~~b" yields "a", ""
    // and "b". A trailing "~" adds no empty last item, so "a~" yields one.
    for (char* p = data; *p; ++p)
    {
        if (*p == '~')
        {
            *p = 0;
            result = InsertAt(GetCount(), piece, 0);
            piece = p + 1;
        }
    }
    if (*piece)
        result = InsertAt(GetCount(), piece, 0);
    return result;
}

const char* FbxStringList::GetStringAt(int index) const
{
    FbxStringListItem* item = GetItemAt(index);
    return item ? item->mString.Data() : "";
}

intptr_t FbxStringList::GetReferenceAt(int index) const
{
    FbxStringListItem* item = GetItemAt(index);
    return item ? item->mReference : 0;
}

bool FbxStringList::SetReferenceAt(int index, intptr_t reference)
{
    FbxStringListItem* item = GetItemAt(index);
    if (!item)
        return false;
    item->mReference = reference;
    return true;
}
