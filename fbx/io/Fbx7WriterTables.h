#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxBlob.h"
#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxClassId.h"

// One object type of the Definitions section.
struct Fbx7DefinitionEntry
{
    // Class of the first object counted under the name; its class root
    // gives the property template.
    FbxClassId mClassId;
    FbxString mTypeName;
    bool mBuiltInClass = true;
    int mCount = 1;
    // Written by the writer of the remaining objects.
    bool mGenericWriting = true;
    // A template is written and the type's objects omit default values.
    bool mTemplate = true;
};

// Object types in the order they were first counted, found by name.
class Fbx7Definitions
{
public:
    Fbx7Definitions() = default;
    virtual ~Fbx7Definitions();
    Fbx7Definitions(const Fbx7Definitions&) = delete;
    Fbx7Definitions& operator=(const Fbx7Definitions&) = delete;

    int GetCount() const { return mEntries.GetCount(); }
    Fbx7DefinitionEntry* GetAt(int index) const { return mEntries.GetAt(index, nullptr); }
    Fbx7DefinitionEntry* Find(const char* typeName) const;
    // Counts one object under the name (an empty name counts nothing).
    bool Add(const char* typeName, const FbxClassId& classId, bool builtIn);
    int GetTotal() const { return mTotal; }

private:
    FbxArray<Fbx7DefinitionEntry*> mEntries;
    FbxMap<FbxString, Fbx7DefinitionEntry*> mByName;
    int mTotal = 0;
};

class FbxObject;

// Objects of one class loop, ordered by reference depth (referenced objects
// first), source order among equal depths.
class Fbx7ClassObjectList
{
public:
    struct Entry
    {
        FbxObject* mObject;
        int mDepth;
    };
    int GetCount() const { return mEntries.GetCount(); }
    const Entry& operator[](int index) const { return mEntries[index]; }
    // Inserts behind the last entry whose depth is at most depth.
    void AddByDepth(FbxObject* object, int depth);

private:
    FbxArray<Entry> mEntries;
};

// One blob value handed out in chunks straight from its storage.
class FbxBlobValueHolder
{
public:
    explicit FbxBlobValueHolder(const FbxBlob& blob) : mBlob(blob) {}
    virtual ~FbxBlobValueHolder() = default;
    virtual int GetSize() const { return mBlob.GetSize(); }
    // A null data pointer restarts at the first byte. False once every byte
    // was handed out.
    virtual bool ReadChunk(const void*& data, int& size, int largest);

private:
    FbxBlob mBlob;
    int mCursor = 0;
};

// Owned records {number, name}, freed with the list.
class Fbx7NamedRecordList
{
public:
    struct Record
    {
        int mNumber;
        FbxString mName;
    };
    Fbx7NamedRecordList() = default;
    virtual ~Fbx7NamedRecordList();
    Fbx7NamedRecordList(const Fbx7NamedRecordList&) = delete;
    Fbx7NamedRecordList& operator=(const Fbx7NamedRecordList&) = delete;

    int GetCount() const { return mRecords.GetCount(); }
    const Record* GetAt(int index) const { return mRecords.GetAt(index, nullptr); }
    // False when storage runs out (nothing is appended then).
    bool Append(int number, const char* name);

private:
    FbxArray<Record*> mRecords;
};
