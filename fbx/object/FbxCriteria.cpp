/*
 * Builds criteria queries as reference-counted objects and interns them in one process-wide cache,
 * so building the same criteria again from the same parts yields the same query object. Each
 * factory looks up a class record, an operand or an operand pair in the cache maps and creates the
 * query on a miss; the cache holds one reference on every value and on every query used as a key,
 * and every returned FbxCriteria holds one more reference of its own. Logic and not queries hold
 * references on their operands, so a combined query keeps its parts alive. FbxCriteriaFilter lets
 * a query act as a connection-point filter, and FbxCriteriaCache::Destroy drops every reference
 * the cache holds.
 */
#include "fbx/object/FbxCriteria.h"

#include "fbx/base/FbxMap.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxPropertyPage.h"

#include <new>

namespace {

class LogicQuery : public FbxCriteriaQuery
{
public:
    // Each operand gains one reference for the lifetime of this query; the destructor gives both
    // back.
    LogicQuery(FbxCriteriaQuery* left, FbxCriteriaQuery* right, int op) : mLeft(left), mRight(right), mOperator(op)
    {
        mLeft->AddRef();
        mRight->AddRef();
    }
    ~LogicQuery() override
    {
        mLeft->Release();
        mRight->Release();
    }
    unsigned int GetKindId() const override { return eKindLogic; }
    bool Test(const FbxProperty& property) const override
    {
        // Operator 0 means and, and any other value acts as or; both forms short-circuit, so the
        // right operand is never tested once the left decides the result.
        if (mOperator == 0) return mLeft->Test(property) && mRight->Test(property);
        return mLeft->Test(property) || mRight->Test(property);
    }
    // Comparison is structural: kind, then operator, then each operand in turn. The downcast is
    // valid only because the kind is checked first, and within this file only LogicQuery reports
    // eKindLogic.
    bool SameAs(const FbxCriteriaQuery* other) const override
    {
        if (other->GetKindId() != eKindLogic) return false;
        auto* o = static_cast<const LogicQuery*>(other);
        return o->mOperator == mOperator && mLeft->SameAs(o->mLeft) && mRight->SameAs(o->mRight);
    }

private:
    FbxCriteriaQuery* mLeft;
    FbxCriteriaQuery* mRight;
    int mOperator;  // 0 and, 1 or
};

class NotQuery : public FbxCriteriaQuery
{
public:
    explicit NotQuery(FbxCriteriaQuery* inner) : mInner(inner) { mInner->AddRef(); }
    ~NotQuery() override { mInner->Release(); }
    unsigned int GetKindId() const override { return eKindNot; }
    bool Test(const FbxProperty& property) const override { return !mInner->Test(property); }
    bool SameAs(const FbxCriteriaQuery* other) const override
    {
        return other->GetKindId() == eKindNot && mInner->SameAs(static_cast<const NotQuery*>(other)->mInner);
    }

private:
    FbxCriteriaQuery* mInner;
};

class ClassQuery : public FbxCriteriaQuery
{
public:
    ClassQuery(const FbxClassId& classId, bool exact) : mClassId(classId), mExact(exact) {}
    // One class yields two kinds, so an exact and a non-exact query on the same class never
    // compare as equal in SameAs.
    unsigned int GetKindId() const override { return mExact ? eKindExactClass : eKindClass; }
    bool Test(const FbxProperty& property) const override
    {
        // Only a root property, which stands for its owning object, can match a class query; a
        // child property always fails, which is the reverse of PropertyQuery.
        if (!property.IsRoot()) return false;
        FbxObject* owner = property.GetOwnerObject();
        if (!owner) return false;
        return mExact ? owner->GetRuntimeClassId() == mClassId : owner->Is(mClassId);
    }
    bool SameAs(const FbxCriteriaQuery* other) const override
    {
        return other->GetKindId() == GetKindId() && static_cast<const ClassQuery*>(other)->mClassId == mClassId;
    }

private:
    FbxClassId mClassId;
    bool mExact;
};

class PropertyQuery : public FbxCriteriaQuery
{
public:
    unsigned int GetKindId() const override { return eKindProperty; }
    bool Test(const FbxProperty& property) const override { return !property.IsRoot(); }
    bool SameAs(const FbxCriteriaQuery* other) const override { return other->GetKindId() == eKindProperty; }
};

template <class T, class... Args>
FbxCriteriaQuery* NewQuery(Args&&... args)
{
    // The query is placement-constructed in FbxMemAlloc storage because Release later runs the
    // destructor by hand and calls FbxMemFree. A failed allocation yields null, and every caller
    // checks for it.
    void* memory = FbxMemAlloc(sizeof(T));
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

using QueryMap = FbxMap<FbxCriteriaQuery*, FbxCriteriaQuery*>;
using ClassMap = FbxMap<FbxClassRecord*, FbxCriteriaQuery*>;

// The class maps are keyed by class record. The and and or maps have two levels: left operand,
// then right operand, then the query. The not map is keyed by its operand.
struct Cache
{
    ClassMap classQueries;
    ClassMap exactQueries;
    FbxCriteriaQuery* propertyQuery = nullptr;
    FbxMap<FbxCriteriaQuery*, QueryMap*> andQueries;
    FbxMap<FbxCriteriaQuery*, QueryMap*> orQueries;
    QueryMap notQueries;
};

Cache* gCache = nullptr;

// The cache is made lazily; if allocation fails, null is returned and the next call tries again.
Cache* GetCache()
{
    if (!gCache) {
        void* memory = FbxMemAlloc(sizeof(Cache));
        if (memory) gCache = new (memory) Cache();
    }
    return gCache;
}

// All nodes are released while walking the map and only then cleared, since Clear removes the
// nodes the walk relies on.
void ReleaseValues(QueryMap& map, bool keysHoldReferences)
{
    for (auto* node = map.Minimum(); node; node = QueryMap::Next(node)) {
        if (keysHoldReferences) node->mFirst->Release();
        node->mSecond->Release();
    }
    map.Clear();
}

void ReleaseLogicMap(FbxMap<FbxCriteriaQuery*, QueryMap*>& outer)
{
    for (auto* node = outer.Minimum(); node; node = FbxMap<FbxCriteriaQuery*, QueryMap*>::Next(node)) {
        ReleaseValues(*node->mSecond, true);
        // Inner maps are placement-constructed in InternLogic, so each one is destroyed by hand
        // and freed before its left key gives up its reference.
        node->mSecond->~QueryMap();
        FbxMemFree(node->mSecond);
        node->mFirst->Release();
    }
    outer.Clear();
}

FbxCriteriaQuery* InternClass(ClassMap& map, const FbxClassId& classId, bool exact)
{
    // A cached query is returned without a new reference; the public factories add the one their
    // returned criteria will own.
    if (auto* node = map.Find(classId.GetRecord())) return node->mSecond;
    FbxCriteriaQuery* query = NewQuery<ClassQuery>(classId, exact);  // one reference: the map's
    if (!query) return nullptr;
    // If the insert fails, the new query's only reference is dropped, which destroys it.
    if (!map.Insert(classId.GetRecord(), query).first) {
        query->Release();
        return nullptr;
    }
    return query;
}

FbxCriteriaQuery* InternLogic(FbxMap<FbxCriteriaQuery*, QueryMap*>& outer, FbxCriteriaQuery* left,
                              FbxCriteriaQuery* right, int op)
{
    QueryMap* inner = nullptr;
    if (auto* node = outer.Find(left)) {
        inner = node->mSecond;
        if (auto* found = inner->Find(right)) return found->mSecond;
    } else {
        void* memory = FbxMemAlloc(sizeof(QueryMap));
        if (!memory) return nullptr;
        inner = new (memory) QueryMap();
        if (!outer.Insert(left, inner).first) {
            inner->~QueryMap();
            FbxMemFree(inner);
            return nullptr;
        }
        // The left key gains a reference only when its inner map is created, so it holds exactly
        // one reference however many right operands share that map.
        left->AddRef();
    }
    FbxCriteriaQuery* query = NewQuery<LogicQuery>(left, right, op);
    if (!query) return nullptr;
    if (!inner->Insert(right, query).first) {
        query->Release();
        return nullptr;
    }
    // For example, the first time A and B are combined, A gains two references (as outer key and
    // from the LogicQuery constructor) and B gains two (as inner key and from the constructor),
    // while the new query starts at 1, held by the map.
    right->AddRef();
    return query;
}

}  // namespace

bool FbxCriteriaQuery::Test(const FbxProperty&) const { return true; }

void FbxCriteriaQuery::Release()
{
    if (--mRefCount > 0) return;
    this->~FbxCriteriaQuery();
    FbxMemFree(this);
}

FbxConnectionFilter* FbxCriteriaFilter::AddRef()
{
    mQuery->AddRef();
    return this;
}

// The filter lives inside its query and has no count of its own, so adding or releasing a
// reference on the filter keeps the whole query alive or lets it go.
void FbxCriteriaFilter::Release() { mQuery->Release(); }

unsigned int FbxCriteriaFilter::GetKindId() const { return mQuery->GetKindId(); }

bool FbxCriteriaFilter::Accepts(const FbxConnectionPoint* point) const
{
    // A null point, or a point with no data, is rejected before any query runs.
    auto* record = point ? static_cast<const FbxPropertyConnectionRecord*>(point->GetData()) : nullptr;
    if (!record) return false;
    return mQuery->Test(FbxProperty(FbxPropertyHandle(record->mPage, record->mId)));
}

bool FbxCriteriaFilter::SameAs(const FbxConnectionFilter* other) const
{
    if (!other || other->GetKindId() != GetKindId()) return false;
    return mQuery->SameAs(static_cast<const FbxCriteriaFilter*>(other)->mQuery);
}

FbxCriteria::FbxCriteria(const FbxCriteria& other) : mQuery(other.mQuery)
{
    if (mQuery) mQuery->AddRef();
}

// The reference is added before the old one is released, so assigning a criteria to itself cannot
// free the query in between.
FbxCriteria& FbxCriteria::operator=(const FbxCriteria& other)
{
    if (other.mQuery) other.mQuery->AddRef();
    if (mQuery) mQuery->Release();
    mQuery = other.mQuery;
    return *this;
}

FbxCriteria::~FbxCriteria()
{
    if (mQuery) mQuery->Release();
}

// No reference is added here; every caller has already added the one this criteria now owns.
FbxCriteria FbxCriteria::Adopt(FbxCriteriaQuery* query)
{
    FbxCriteria criteria;
    criteria.mQuery = query;
    return criteria;
}


FbxCriteria FbxCriteria::ObjectType(const FbxClassId& classId)
{
    Cache* cache = GetCache();
    // Worked example: the first call for a class creates the query with count 1 (the map's), and
    // AddRef raises it to 2, one of which the returned criteria owns.
    FbxCriteriaQuery* query = cache ? InternClass(cache->classQueries, classId, false) : nullptr;
    if (query) query->AddRef();
    return Adopt(query);
}

FbxCriteria FbxCriteria::ExactObjectType(const FbxClassId& classId)
{
    Cache* cache = GetCache();
    FbxCriteriaQuery* query = cache ? InternClass(cache->exactQueries, classId, true) : nullptr;
    if (query) query->AddRef();
    return Adopt(query);
}

FbxCriteria FbxCriteria::PlainProperty()
{
    Cache* cache = GetCache();
    if (!cache) return FbxCriteria();
    if (!cache->propertyQuery) cache->propertyQuery = NewQuery<PropertyQuery>();
    if (cache->propertyQuery) cache->propertyQuery->AddRef();
    return Adopt(cache->propertyQuery);
}

FbxCriteria FbxCriteria::operator&&(const FbxCriteria& right) const
{
    Cache* cache = GetCache();
    // Without a cache, or when either side is empty, no logic query is made: the result is this
    // criteria if it has a query, otherwise right, and an empty right gives an empty result.
    if (!cache || !mQuery || !right.mQuery) return mQuery ? *this : right;
    FbxCriteriaQuery* query = InternLogic(cache->andQueries, mQuery, right.mQuery, 0);
    if (query) query->AddRef();
    return Adopt(query);
}

FbxCriteria FbxCriteria::operator||(const FbxCriteria& right) const
{
    Cache* cache = GetCache();
    if (!cache || !mQuery || !right.mQuery) return mQuery ? *this : right;
    FbxCriteriaQuery* query = InternLogic(cache->orQueries, mQuery, right.mQuery, 1);
    if (query) query->AddRef();
    return Adopt(query);
}

FbxCriteria FbxCriteria::operator!() const
{
    Cache* cache = GetCache();
    // Negating an empty criteria gives an empty criteria.
    if (!cache || !mQuery) return FbxCriteria();
    FbxCriteriaQuery* query = nullptr;
    if (auto* node = cache->notQueries.Find(mQuery)) {
        query = node->mSecond;
    } else {
        query = NewQuery<NotQuery>(mQuery);
        if (query && !cache->notQueries.Insert(mQuery, query).first) {
            query->Release();
            query = nullptr;
        } else if (query) {
            mQuery->AddRef();  // the key's reference
        }
    }
    if (query) query->AddRef();
    return Adopt(query);
}

// The returned pointer is the internal cache reinterpreted, and it is null exactly when that cache
// could not be allocated.
FbxCriteriaCache* FbxCriteriaCache::Get() { return reinterpret_cast<FbxCriteriaCache*>(GetCache()); }

void FbxCriteriaCache::Destroy()
{
    if (!gCache) return;
    // The class map keys are class records, not queries, so only the values carry references to
    // drop.
    for (ClassMap* map : {&gCache->classQueries, &gCache->exactQueries}) {
        for (auto* node = map->Minimum(); node; node = ClassMap::Next(node)) node->mSecond->Release();
        map->Clear();
    }
    ReleaseLogicMap(gCache->andQueries);
    ReleaseLogicMap(gCache->orQueries);
    ReleaseValues(gCache->notQueries, true);
    if (gCache->propertyQuery) gCache->propertyQuery->Release();
    gCache->~Cache();
    FbxMemFree(gCache);
    // The pointer is reset so that a later GetCache builds a fresh, empty cache.
    gCache = nullptr;
}
