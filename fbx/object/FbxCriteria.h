#pragma once

#include "fbx/object/FbxClassId.h"
#include "fbx/object/FbxConnectionPoint.h"

class FbxProperty;
class FbxCriteriaQuery;

// The face a query shows to connection points.
class FbxCriteriaFilter : public FbxConnectionFilter
{
public:
    explicit FbxCriteriaFilter(FbxCriteriaQuery* query) : mQuery(query) {}
    FbxConnectionFilter* AddRef() override;
    void Release() override;
    unsigned int GetKindId() const override;
    bool Accepts(const FbxConnectionPoint* point) const override;
    bool SameAs(const FbxConnectionFilter* other) const override;

private:
    FbxCriteriaQuery* mQuery;
};

// A reference-counted query; equal queries are one object, interned by the
// process-wide criteria cache.
class FbxCriteriaQuery
{
public:
    enum : unsigned int
    {
        eKindQuery = 0x14000000,
        eKindLogic = 0x14000001,
        eKindNot = 0x14000002,
        eKindClass = 0x14000003,
        eKindExactClass = 0x14000004,
        eKindProperty = 0x14000005,
    };

    FbxCriteriaQuery() : mFilter(this) {}
    virtual unsigned int GetKindId() const { return eKindQuery; }
    virtual bool Test(const FbxProperty& property) const;
    virtual bool SameAs(const FbxCriteriaQuery* other) const { return false; }
    virtual ~FbxCriteriaQuery() {}

    void AddRef() { ++mRefCount; }
    void Release();
    FbxCriteriaFilter* GetFilter() { return &mFilter; }

private:
    FbxCriteriaFilter mFilter;
    int mRefCount = 1;
};

// Names a kind of source or destination: objects of a class, of exactly a
// class, plain properties, and their and/or/not combinations.
class FbxCriteria
{
public:
    FbxCriteria() : mQuery(nullptr) {}
    FbxCriteria(const FbxCriteria& other);
    FbxCriteria& operator=(const FbxCriteria& other);
    ~FbxCriteria();

    static FbxCriteria ObjectType(const FbxClassId& classId);
    static FbxCriteria ExactObjectType(const FbxClassId& classId);
    static FbxCriteria PlainProperty();
    FbxCriteria operator&&(const FbxCriteria& right) const;
    FbxCriteria operator||(const FbxCriteria& right) const;
    FbxCriteria operator!() const;

    FbxCriteriaQuery* GetQuery() const { return mQuery; }
    // What a connection point filters its view with (null: no filter).
    FbxConnectionFilter* GetFilter() const { return mQuery ? mQuery->GetFilter() : nullptr; }

private:
    // Takes over one reference already held on the query.
    static FbxCriteria Adopt(FbxCriteriaQuery* query);
    FbxCriteriaQuery* mQuery;
};

class FbxCriteriaCache
{
public:
    // The cache, made on first use; null only without storage.
    static FbxCriteriaCache* Get();
    // Releases every interned query; criteria still held keep theirs.
    static void Destroy();
};
