/*
 * Class records live in FbxMemAlloc storage built with placement new, and FbxClassId is only a
 * pointer onto one, so every copy of an id shares the record and Destroy through any copy frees it
 * for all. Each accessor answers an empty string, null, false or 0 on a null id instead of
 * touching memory. The inherited type name, the name prefix and Is all walk the mParent chain up
 * to a record with no parent.
 */
#include "fbx/object/FbxClassId.h"

#include "fbx/base/FbxMemory.h"

#include <new>

void FbxClassId::Create(const char* name, const FbxClassId& parent, FbxObjectAllocator allocator,
                        const char* typeName, const char* subTypeName)
{
    // Allocation failure leaves the id null rather than throwing; a new record has no prefix, an
    // empty root property and an instance count of 0.
    void* memory = FbxMemAlloc(sizeof(FbxClassRecord));
    if (!memory) {
        mRecord = nullptr;
        return;
    }
    // A null parent id gives a record with no parent, which is where every chain walk ends.
    mRecord = new (memory) FbxClassRecord{FbxString(name ? name : ""), parent.mRecord, allocator,
                                          FbxString(typeName ? typeName : ""), FbxString(subTypeName ? subTypeName : ""),
                                          FbxString(), FbxPropertyHandle(), 0};
}

void FbxClassId::Destroy()
{
    if (!mRecord) return;
    // The destructor is run by hand because the storage came from FbxMemAlloc, not from new.
    mRecord->~FbxClassRecord();
    FbxMemFree(mRecord);
    mRecord = nullptr;
}

const char* FbxClassId::GetName() const { return mRecord ? mRecord->mName.Buffer() : ""; }

FbxClassId FbxClassId::GetParent() const { return FbxClassId(mRecord ? mRecord->mParent : nullptr); }

bool FbxClassId::SetAllocator(FbxObjectAllocator allocator)
{
    if (!mRecord) return false;
    mRecord->mAllocator = allocator;
    return true;
}


// Both a null id and a class with a null allocator give null instead of an object.
FbxObject* FbxClassId::Create(FbxManager* manager, const char* name, const FbxObject* from) const
{
    return (mRecord && mRecord->mAllocator) ? mRecord->mAllocator(manager, name, from) : nullptr;
}

// With inherit, the walk climbs only while the type name is empty and stops at the first ancestor
// that has one or at the root; without it an empty own name is returned as it is.
const char* FbxClassId::GetObjectTypeName(bool inherit) const
{
    const FbxClassRecord* record = mRecord;
    if (!record) return "";
    while (inherit && record->mTypeName.IsEmpty() && record->mParent) record = record->mParent;
    return record->mTypeName.Buffer();
}

const char* FbxClassId::GetObjectSubTypeName() const { return mRecord ? mRecord->mSubTypeName.Buffer() : ""; }

bool FbxClassId::SetObjectTypeName(const char* name)
{
    if (!mRecord) return false;
    mRecord->mTypeName = name;
    return true;
}

bool FbxClassId::SetObjectSubTypeName(const char* name)
{
    if (!mRecord) return false;
    mRecord->mSubTypeName = name;
    return true;
}

void FbxClassId::SetNamePrefix(const char* prefix)
{
    if (mRecord) mRecord->mNamePrefix = prefix;
}

// Unlike the type name, the prefix is always inherited: a class with none takes the nearest
// ancestor's.
const char* FbxClassId::GetNamePrefix() const
{
    const FbxClassRecord* record = mRecord;
    if (!record) return "";
    while (record->mNamePrefix.IsEmpty() && record->mParent) record = record->mParent;
    return record->mNamePrefix.Buffer();
}

// With C derived from B derived from A, C.Is(A) walks C, B, A and matches, while A.Is(C) reaches
// A's null parent and fails. A class is its own match.
bool FbxClassId::Is(const FbxClassId& other) const
{
    if (!mRecord || !other.mRecord) return false;
    for (const FbxClassRecord* record = mRecord; record; record = record->mParent)
        if (record == other.mRecord) return true;
    return false;
}

FbxPropertyHandle* FbxClassId::GetRootProperty() const { return mRecord ? &mRecord->mRootProperty : nullptr; }

// The count lives on the record, so every id naming the same class reads and changes the same
// number.
int FbxClassId::IncrementInstanceRef() { return mRecord ? ++mRecord->mInstanceCount : 0; }
int FbxClassId::DecrementInstanceRef() { return mRecord ? --mRecord->mInstanceCount : 0; }
int FbxClassId::GetInstanceRef() const { return mRecord ? mRecord->mInstanceCount : 0; }

// Null names are looked up as empty strings, the same way records made with null names are keyed;
// no entry gives the null id.
FbxClassId FbxFileTypeMap::Find(const char* typeName, const char* subTypeName)
{
    auto* node = mMap.Find(Key{FbxString(typeName ? typeName : ""), FbxString(subTypeName ? subTypeName : "")});
    return node ? node->mSecond : FbxClassId();
}
