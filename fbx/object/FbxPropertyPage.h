#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxConnectionPoint.h"
#include "fbx/object/FbxPropertyHandle.h"

#include <cstdint>

class FbxObject;
class FbxConnectionFilter;

// Flag bits a page entry defines: `values` holds their state, `mask` says
// which bits this record sets itself (the others are inherited).
struct FbxPropertyFlagRecord
{
    enum : uint32_t { eAllBits = 0x7fffff };
    uint32_t mValues = 0;
    uint32_t mMask = 0;

    void SetBits(uint32_t m, bool on)
    {
        mMask |= m;
        mValues = on ? (mValues | m) : (mValues & ~m);
    }
    void UnsetBits(uint32_t m) { mMask &= ~m; }
    void SetValues(uint32_t values, uint32_t m)
    {
        mMask |= m;
        mValues = (values & m) | (mValues & ~m);
    }
    // Only the bits this record defines override the inherited word; a bit
    // that left the mask inherits again even when its value bit stays.
    uint32_t Combine(uint32_t inherited) const { return (inherited & ~mMask) | (mValues & mMask); }
    bool EqualUnder(const FbxPropertyFlagRecord& other, uint32_t m) const { return (mValues & m) == (other.mValues & m); }
    bool IsInherited(uint32_t m) const { return (mMask & m) == 0; }
};

// A value shared by reference between a template page and the pages that
// read it; copied on the first write.
class FbxPropertyValue
{
public:
    static FbxPropertyValue* Create(const void* data, int typeCode);
    FbxPropertyValue* Clone() const { return Create(mData, mTypeCode); }
    void AddRef() { ++mRefCount; }
    void Release();
    void Destroy();

    bool Get(void* buffer, int typeCode) const;
    bool Set(const void* value, int typeCode);
    int GetTypeCode() const { return mTypeCode; }
    size_t GetSize() const;
    int GetComponentCount() const;

private:
    int mRefCount = 0;
    int mTypeCode = 0;
    void* mData = nullptr;
};

class FbxPropertyPage;

// Description of a property, shared by reference like values.
class FbxPropertyInfo
{
public:
    static FbxPropertyInfo* Create(const char* name, int typeCode);
    static FbxPropertyInfo* Create(const char* name, FbxPropertyPage* typePage);
    FbxPropertyInfo* Clone() const;
    void AddRef() { ++mRefCount; }
    void Release();

    const char* GetName() const;
    const char* GetLabel() const;
    void SetLabel(const char* label) { mLabel = FbxSymbol::FromNullableString(label); }
    const FbxSymbol& GetNameSymbol() const { return mName; }
    int GetTypeCode() const;
    FbxPropertyPage* GetTypePage() const { return mTypePage; }

    bool HasLimit(int slot) const { return slot >= 0 && slot < 4 && mLimits[slot]; }
    bool GetLimit(int slot, void* buffer, int typeCode) const;
    bool SetLimit(int slot, const void* value, int typeCode);

    int AddEnumValue(const char* text);
    void InsertEnumValue(int index, const char* text);
    void SetEnumValue(int index, const char* text);
    void RemoveEnumValue(int index);
    int GetEnumCount() const;
    const char* GetEnumValue(int index) const;

    int mUserTag = 0;
    void* mUserData = nullptr;

private:
    int mRefCount = 0;
    FbxSymbol mName;
    FbxSymbol mLabel;
    int mTypeCode = 0;
    FbxPropertyPage* mTypePage = nullptr;
    void* mLimits[4] = {nullptr, nullptr, nullptr, nullptr};
    FbxStringList* mEnumList = nullptr;
};

// The connection point of one property on one page.
struct FbxPropertyConnectionRecord
{
    static FbxPropertyConnectionRecord* Create(FbxPropertyPage* page, int id);
    void AddRef() { ++mRefCount; }
    void Release();

    int mRefCount = 0;
    FbxConnectionPoint mPoint;
    FbxPropertyPage* mPage;
    int mId;

    FbxPropertyConnectionRecord(FbxPropertyPage* page, int id) : mPoint(this), mPage(page), mId(id) {}
};

struct FbxPropertyEntry
{
    FbxPropertyInfo* mInfo = nullptr;
    FbxPropertyValue* mValue = nullptr;
    FbxPropertyConnectionRecord* mConnection = nullptr;
    int mParentId = -1;
    FbxPropertyFlagRecord mFlags;

    void SetInfo(FbxPropertyInfo* info);
    void SetValue(FbxPropertyValue* value);
    void SetConnection(FbxPropertyConnectionRecord* connection);
    bool IsEmpty() const { return !mInfo && !mValue && !mConnection && mFlags.mMask == 0; }
};

// Ids shared by a page and every page that reads through it.
struct FbxPropertyIdGenerator
{
    int mRefCount = 0;
    int mNextId = 0;
};

// Storage of the properties of one object, class root or data type. What a
// page does not hold itself it reads through its template chain.
class FbxPropertyPage
{
public:
    // A page without template whose root has the name and value type code.
    static FbxPropertyPage* Create(const char* name, int typeCode);
    // A page without template whose root is typed by a data-type page.
    static FbxPropertyPage* Create(const char* name, FbxPropertyPage* typePage);
    // A page that reads everything through the template (null: an unnamed
    // root of type 0 on a fresh page).
    static FbxPropertyPage* CreateInstance(FbxPropertyPage* templatePage);
    // Makes every derived page self-contained, then frees the page.
    void Destroy();

    // Lookup through the template chain.
    FbxPropertyEntry* FindEntry(int id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyInfo* FindInfo(int id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyValue* FindValue(int id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyConnectionRecord* FindConnectionRecord(int id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyFlagRecord* FindFlags(int id, FbxPropertyPage** holder = nullptr) const;
    FbxPropertyPage* GetTopValuePage(int id) const;
    FbxPropertyEntry* GetLocalEntry(int id) const;

    // Ids and hierarchy.
    int GetNextId(int id, FbxPropertyEntry** entry = nullptr) const;
    int GetIdCount() const;
    int GetParentId(int id) const;
    bool IsDescendentOf(int id, int ancestor) const;
    int GetFirstChild(int id) const;
    int GetSibling(int id) const;
    int GetFirstDescendent(int id) const;
    int GetNextDescendent(int ancestor, int from) const;
    int Find(int parentId, const char* name, FbxPropertyPage* typePage, bool caseSensitive) const;
    int FindHierarchical(int parentId, const char* path, FbxPropertyPage* typePage, bool caseSensitive,
                         const char* separators = "|") const;

    // Creation.
    int AddProperty(int parentId, FbxPropertyInfo* info, FbxPropertyValue* value,
                    FbxPropertyConnectionRecord* connection, bool copyTypeChildren);
    int AddChild(int parentId, const char* name, FbxPropertyPage* typePage);
    int AddChild(int parentId, const char* name, int typeCode);
    bool DestroyProperty(int id);
    void BeginCreateBatch();
    void EndCreateBatch();
    bool PushPropertiesToParentInstance();

    // Descriptions.
    const char* GetName(int id) const;
    const char* GetLabel(int id) const;
    bool SetLabel(int id, const char* label);
    int GetTypeCode(int id) const;

    // Values.
    bool GetValue(int id, void* buffer, int typeCode) const;
    bool SetValue(int id, const void* value, int typeCode, bool check);
    bool GetTopValue(int id, void* buffer, int typeCode) const;
    int GetValueInheritType(int id, bool throughReferences) const;
    bool SetValueInheritType(int id, int mode);

    // Flags.
    uint32_t GetFlags(int id) const;
    bool SetFlag(int id, uint32_t mask, bool on, bool check);
    bool GetFlagInheritType(int id, uint32_t mask, bool throughReferences) const;
    bool SetFlagInheritType(int id, uint32_t mask, int mode);

    // Connections, never read through templates.
    bool Connect(int id, FbxPropertyPage* otherPage, int otherId, int type);
    bool Disconnect(int id, FbxPropertyPage* otherPage, int otherId);
    bool IsConnected(int id, FbxPropertyPage* otherPage, int otherId) const;
    int GetSrcCount(int id, FbxConnectionFilter* filter) const;
    int GetDstCount(int id, FbxConnectionFilter* filter) const;
    bool GetSrc(int id, int index, FbxConnectionFilter* filter, FbxPropertyPage** page, int* otherId) const;
    bool GetDst(int id, int index, FbxConnectionFilter* filter, FbxPropertyPage** page, int* otherId) const;
    void ClearConnectCache(int id);
    // Empties this page's own source and destination lists of the property
    // without telling the other ends; a record held above is left alone.
    void WipeConnections(int id);
    FbxConnectionPoint* GetConnectionPoint(int id) const;

    // Inheritance changes (modes 0: hold it here, 1: read it through the template).
    FbxPropertyValue* ChangeValueInheritance(int id, int mode);
    FbxPropertyFlagRecord* ChangeFlagsInheritance(int id, int mode);
    FbxPropertyInfo* ChangeInfoInheritance(int id, int mode);
    FbxPropertyEntry* GetOrCreateLocalEntry(int id);
    void RemoveLocalEntry(int id);

    FbxPropertyPage* GetTemplate() const { return mTemplate; }
    void SetOwner(FbxObject* owner) { mOwner = owner; }
    FbxObject* GetOwner() const { return mOwner; }
    int GetDerivedCount() const { return mDerived.GetCount(); }
    FbxPropertyPage* GetDerived(int index) const { return mDerived.GetAt(index, nullptr); }
    int GetLocalEntryCount() const { return mEntries.GetSize(); }

    // Pages live on FBX storage: made by the Create functions, freed by Destroy.
    FbxPropertyPage() { mEntries.SetNodePool(&mNodePool); }
    ~FbxPropertyPage();

private:
    struct CacheKey
    {
        int mParentId;
        FbxString mName;
        bool operator<(const CacheKey& other) const
        {
            if (mParentId != other.mParentId) return mParentId < other.mParentId;
            return mName.Compare(other.mName) < 0;
        }
    };
    using EntryMap = FbxMap<int, FbxPropertyEntry*>;
    static constexpr int kFirstNodeChunk = 32;

    static FbxPropertyPage* Allocate();
    bool Attach(FbxPropertyPage* templatePage);
    void CacheName(int parentId, const char* name, int id);
    void MakeSelfContained(FbxPropertyPage* derived);
    static void ReleaseEntry(FbxPropertyEntry* entry);
    int LocalNextId(int id, FbxPropertyEntry** entry) const;
    void RemoveIfEmpty(int id);
    uint32_t EffectiveFlags(int id) const;

    // The id map's nodes come from the page's own pool (declared first: it
    // outlives the map).
    FbxNodePool mNodePool{static_cast<size_t>(EntryMap::GetNodeSize()), kFirstNodeChunk};
    EntryMap mEntries;
    FbxPropertyPage* mTemplate = nullptr;
    FbxArray<FbxPropertyPage*> mDerived;
    int mDerivedAt = -1;  // this page's place among its template's derived pages
    FbxObject* mOwner = nullptr;
    int mBatchCount = 0;
    FbxMap<CacheKey, int> mNameCache;
    FbxPropertyIdGenerator* mIds = nullptr;
};
