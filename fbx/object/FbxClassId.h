#pragma once

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxString.h"
#include "fbx/object/FbxPropertyHandle.h"

class FbxManager;
class FbxObject;

// Makes an instance of a class: storage, constructor, Construct (template),
// FlagInitialized. Null for abstract classes.
using FbxObjectAllocator = FbxObject* (*)(FbxManager* manager, const char* name, const FbxObject* from);

struct FbxClassRecord;

// Handle of a class record; the null id points nowhere. Ids compare equal
// exactly when they name the same record.
class FbxClassId
{
public:
    constexpr FbxClassId() : mRecord(nullptr) {}
    explicit constexpr FbxClassId(FbxClassRecord* record) : mRecord(record) {}

    // A new record (null names become empty); the id is null when no
    // storage can be had.
    void Create(const char* name, const FbxClassId& parent, FbxObjectAllocator allocator, const char* typeName,
                const char* subTypeName);
    // Frees the record (the class root page is not touched); the id becomes null.
    void Destroy();

    bool IsValid() const { return mRecord != nullptr; }
    const char* GetName() const;
    FbxClassId GetParent() const;
    bool SetAllocator(FbxObjectAllocator allocator);
    FbxObject* Create(FbxManager* manager, const char* name, const FbxObject* from) const;
    const char* GetObjectTypeName(bool inherit = false) const;
    const char* GetObjectSubTypeName() const;
    bool SetObjectTypeName(const char* name);
    bool SetObjectSubTypeName(const char* name);
    void SetNamePrefix(const char* prefix);
    const char* GetNamePrefix() const;
    // True when this class is `other` or derives from it.
    bool Is(const FbxClassId& other) const;
    FbxPropertyHandle* GetRootProperty() const;
    int IncrementInstanceRef();
    int DecrementInstanceRef();
    int GetInstanceRef() const;

    bool operator==(const FbxClassId& other) const { return mRecord == other.mRecord; }
    bool operator!=(const FbxClassId& other) const { return mRecord != other.mRecord; }
    bool operator<(const FbxClassId& other) const { return FbxLess<FbxClassRecord*>()(mRecord, other.mRecord); }
    FbxClassRecord* GetRecord() const { return mRecord; }

private:
    FbxClassRecord* mRecord;
};

struct FbxClassRecord
{
    FbxString mName;
    FbxClassRecord* mParent;
    FbxObjectAllocator mAllocator;
    FbxString mTypeName;
    FbxString mSubTypeName;
    FbxString mNamePrefix;
    FbxPropertyHandle mRootProperty;
    int mInstanceCount;
};

// The process class map: class ids by class name (byte order).
class FbxClassMap
{
public:
    using Map = FbxMap<FbxString, FbxClassId>;
    using Record = Map::Record;
    // {node, inserted}; an existing name leaves the map unchanged.
    std::pair<Record*, bool> Insert(const FbxClassId& id) { return mMap.Insert(FbxString(id.GetName()), id); }
    Record* Find(const FbxClassId& id) { return mMap.Find(FbxString(id.GetName())); }
    Record* FindByName(const char* name) { return mMap.Find(FbxString(name ? name : "")); }
    bool Erase(const FbxClassId& id) { return mMap.Erase(FbxString(id.GetName())); }
    Record* Minimum() const { return mMap.Minimum(); }
    static Record* Next(const Record* node) { return Map::Next(node); }
    int GetSize() const { return mMap.GetSize(); }

private:
    Map mMap;
};

// The manager's map from (object type name, sub-type name) to the first
// class offered with that pair.
class FbxFileTypeMap
{
public:
    struct Key
    {
        FbxString mTypeName;
        FbxString mSubTypeName;
        bool operator<(const Key& other) const
        {
            int c = mTypeName.Compare(other.mTypeName);
            return c != 0 ? c < 0 : mSubTypeName.Compare(other.mSubTypeName) < 0;
        }
    };
    using Map = FbxMap<Key, FbxClassId>;
    std::pair<Map::Record*, bool> Insert(const FbxClassId& id) { return mMap.Insert(KeyOf(id), id); }
    Map::Record* Find(const FbxClassId& id) { return mMap.Find(KeyOf(id)); }
    FbxClassId Find(const char* typeName, const char* subTypeName);
    bool Erase(const FbxClassId& id) { return mMap.Erase(KeyOf(id)); }
    int GetSize() const { return mMap.GetSize(); }
    void Clear() { mMap.Clear(); }

private:
    static Key KeyOf(const FbxClassId& id)
    {
        return Key{FbxString(id.GetObjectTypeName(false)), FbxString(id.GetObjectSubTypeName())};
    }
    Map mMap;
};
