/*
 * Keeps, for each evaluator, a cache of node transforms, property values and the curve node that
 * animates each property in each layer, plus a process-wide list of live evaluators. Values are
 * read through GetNodeEntry or GetPropertyValueEntry. ValidateTime first moves the cache to the
 * requested time, which marks every entry stale, and a stale or forced entry is then refilled by
 * the subclass's EvaluateNodeTransform or EvaluatePropertyValue. Entries are keyed by address and
 * checked against the owner's unique id, so an entry left by a destroyed object is rebuilt rather
 * than reused. The cache is made in Construct and freed in DestructOwnParts; without it, lookups
 * answer null or a default value.
 */
#include "fbx/anim/FbxAnimEvaluator.h"

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxConvert.h"
#include "fbx/base/FbxSync.h"
#include "fbx/base/FbxValueType.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

#include <algorithm>
#include <new>
#include <vector>

FBX_ABSTRACT_OBJECT_IMPLEMENT(FbxAnimEvaluator)
FBX_OBJECT_IMPLEMENT(FbxAnimEvalClassic)

// ---------------------------------------------------------------- entries

namespace {

// The cache finds objects and properties by address, and a destroyed
// object's address is soon given to a new one; the owner's unique id, never
// reused, tells them apart.
uint64_t EvaluatorOwnerId(const FbxProperty& property)
{
    const FbxObject* owner = property.GetOwnerObject();
    // A property without an owner yields UINT64_MAX, so all ownerless properties share one id and
    // their entries are never judged stale by id.
    return owner ? owner->GetUniqueID() : UINT64_MAX;
}

uint64_t EvaluatorObjectId(const FbxObject* object)
{
    return object ? object->GetUniqueID() : UINT64_MAX;
}

} // namespace

FbxPropertyEvaluationEntry::FbxPropertyEvaluationEntry(const FbxProperty& property)
    : mOwnerId(EvaluatorOwnerId(property))
{
    // An invalid property keeps type 0 and no value, so GetValue gives null and SetValue false;
    // mOwnerId is still set, so the entry is reused rather than rebuilt on each lookup.
    if (!property.IsValid()) return;
    mType = property.GetPropertyDataType().GetType();
    mValue = FbxValueCreate(mType);
    // A failed creation also resets the type, leaving the same empty state as an invalid property.
    if (!mValue) mType = 0;
}

FbxPropertyEvaluationEntry::~FbxPropertyEvaluationEntry()
{
    // The value is freed through the type it was created with; an entry without a value frees
    // nothing.
    if (mValue) FbxValueDestroy(mType, mValue);
}

bool FbxPropertyEvaluationEntry::SetValue(const void* values, int from)
{
    // Conversion from type code from into the entry's own type is left to FbxTypeCopy; an entry
    // without a value refuses.
    return mValue && FbxTypeCopy(mValue, mType, values, from);
}

// ---------------------------------------------------------------- cache

FbxAnimCurveNode* FbxEvaluationCache::GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer)
{
    const uint64_t ownerId = EvaluatorOwnerId(property);
    auto found = mCurveNodes.find(property);
    if (found != mCurveNodes.end()) {
        // A different owner id means the owner was destroyed and its address reused, so all of the
        // property's layer records are dropped together.
        if (found->second.mOwnerId != ownerId) {
            mCurveNodes.erase(found);
        } else {
            auto inner = found->second.mLayers.find(layer);
            if (inner != found->second.mLayers.end()) {
                // A hit counts only while the layer is still the same object; a reused layer
                // address drops just that layer's record and falls through to the search.
                if (inner->second.mLayerId == EvaluatorObjectId(layer)) return inner->second.mCurveNode;
                found->second.mLayers.erase(inner);
            }
        }
    }
    // The first curve node of the property that the layer holds; a miss is
    // not remembered, so a node made later is found.
    for (int i = 0, n = property.GetSrcObjectCount<FbxAnimCurveNode>(); i < n; ++i) {
        FbxAnimCurveNode* node = property.GetSrcObject<FbxAnimCurveNode>(i);
        // A null layer never matches, so it always gets null and nothing is remembered.
        if (layer && layer->IsMember(node)) {
            // operator[] makes the property's record on the first hit, and the owner id is
            // refreshed with it.
            PropertyCurveNodes& nodes = mCurveNodes[property];
            nodes.mOwnerId = ownerId;
            nodes.mLayers[layer] = LayerCurveNode{EvaluatorObjectId(layer), node};
            return node;
        }
    }
    return nullptr;
}

void FbxEvaluationCache::RemoveProperty(const FbxProperty& property)
{
    auto found = mProperties.find(property);
    // The value entry is only marked stale, not erased, so a pointer already handed out stays
    // usable and is refilled on the next request; remembered curve nodes are dropped outright.
    if (found != mProperties.end()) found->second->mValid = false;
    mCurveNodes.erase(property);
}

void FbxEvaluationCache::Clear()
{
    // Returning to the infinite time makes the next SetTime with a finite time report a change.
    mTime = FbxTime(FbxTimeInfinite);
    mNodes.clear();
    mProperties.clear();
    mCurveNodes.clear();
}

bool FbxEvaluationCache::SetTime(FbxTime time)
{
    // At the same time, entries keep their validity. Otherwise each entry is only marked stale
    // here, and recomputation waits until that entry is asked for.
    if (time == mTime) return false;
    mTime = time;
    for (auto& node : mNodes) node.second.mValid = false;
    for (auto& property : mProperties) property.second->mValid = false;
    return true;
}

FbxNodeEvaluationEntry* FbxEvaluationCache::GetNodeEntry(FbxNode* node)
{
    const uint64_t nodeId = EvaluatorObjectId(node);
    // operator[] inserts a default entry with a null transform pointer, which fails the check
    // below and is set up like a stale one.
    FbxNodeEvaluationEntry& entry = mNodes[node];
    // A null node keeps a null transform pointer, so its entry is rebuilt on every call.
    if (entry.mTransform && entry.mNodeId == nodeId) return &entry;
    // New, or left by a destroyed node at this address: start afresh.
    entry = FbxNodeEvaluationEntry();
    entry.mNodeId = nodeId;
    // mValid stays false after the reset, so the caller evaluates the entry before it is used.
    entry.mTransform = node ? &node->GetTransform() : nullptr;
    return &entry;
}

FbxNodeEvaluationEntry* FbxEvaluationCache::FindNodeEntry(FbxNode* node)
{
    auto found = mNodes.find(node);
    // Unlike GetNodeEntry this never inserts, so invalidating a node that was never evaluated
    // leaves the map unchanged; a stale id counts as absent.
    if (found == mNodes.end() || found->second.mNodeId != EvaluatorObjectId(node)) return nullptr;
    return &found->second;
}

FbxPropertyEvaluationEntry* FbxEvaluationCache::GetPropertyEntry(const FbxProperty& property)
{
    auto found = mProperties.find(property);
    if (found != mProperties.end() && found->second->mOwnerId == EvaluatorOwnerId(property))
        return found->second.get();
    // A destroyed owner's entry may hold another type: it is made again.
    std::unique_ptr<FbxPropertyEvaluationEntry> entry(new (std::nothrow) FbxPropertyEvaluationEntry(property));
    // If allocation fails, the lookup answers null and any stale entry stays in the map untouched.
    if (!entry) return nullptr;
    FbxPropertyEvaluationEntry* made = entry.get();
    // Replacing through the unique_ptr destroys the old entry, freeing its value in its old type.
    if (found != mProperties.end())
        found->second = std::move(entry);
    else
        mProperties.emplace(property, std::move(entry));
    return made;
}

// ---------------------------------------------------------------- evaluator

namespace {

// Every evaluator alive in the process, so that a curve node leaving a
// property can reach each one that may remember it, the manager's default
// evaluator included. Managers may live on different threads: the list is
// locked, and each caller touches only its own manager's evaluators.
struct LiveEvaluatorList
{
    FbxSpinLock lock;
    std::vector<FbxAnimEvaluator*> evaluators;
};

LiveEvaluatorList& LiveEvaluators()
{
    // A function-local static is built on first use, with initialisation made thread-safe by the
    // language.
    static LiveEvaluatorList list;
    return list;
}

} // namespace

FbxAnimEvaluator::FbxAnimEvaluator(FbxManager* manager, const char* name) : FbxObject(manager, name)
{
    LiveEvaluatorList& live = LiveEvaluators();
    live.lock.Acquire();
    // The list holds each evaluator from its constructor until its destructor.
    live.evaluators.push_back(this);
    live.lock.Release();
}

FbxAnimEvaluator::~FbxAnimEvaluator()
{
    LiveEvaluatorList& live = LiveEvaluators();
    live.lock.Acquire();
    auto found = std::find(live.evaluators.begin(), live.evaluators.end(), this);
    if (found != live.evaluators.end()) live.evaluators.erase(found);
    live.lock.Release();
}

void FbxAnimEvaluator::RemovePropertyCacheOfAll(const FbxManager* manager, const FbxProperty& property)
{
    LiveEvaluatorList& live = LiveEvaluators();
    live.lock.Acquire();
    // The lock is held while each matching evaluator drops the property, so no evaluator can leave
    // the list mid-walk; evaluators of other managers are skipped.
    for (FbxAnimEvaluator* evaluator : live.evaluators)
        if (evaluator->GetFbxManager() == manager) evaluator->RemovePropertyCache(property);
    live.lock.Release();
}

void FbxAnimEvaluator::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    // The cache lives in FbxMemAlloc memory and is built in place. An allocation failure leaves
    // mCache null, which the methods below check.
    void* memory = FbxMemAlloc(sizeof(FbxEvaluationCache));
    mCache = memory ? new (memory) FbxEvaluationCache() : nullptr;
}

void FbxAnimEvaluator::DestructOwnParts(bool recursive)
{
    FbxScene* scene = GetScene();
    // The scene stops pointing at this evaluator before the evaluator's cache goes away.
    if (scene && scene->GetEvaluator() == this) scene->SetEvaluator(nullptr);
    if (mCache) {
        // Because the cache was built in place, it is destroyed by an explicit destructor call and
        // its memory returned with FbxMemFree; mCache is nulled so later calls see no cache.
        mCache->~FbxEvaluationCache();
        FbxMemFree(mCache);
        mCache = nullptr;
    }
    FbxObject::DestructOwnParts(recursive);
}

FbxAnimCurveNode* FbxAnimEvaluator::GetPropertyCurveNode(const FbxProperty& property, FbxAnimLayer* layer)
{
    return mCache ? mCache->GetCurveNode(property, layer) : nullptr;
}

void FbxAnimEvaluator::Reset()
{
    FbxAnimEvaluator* evaluator = this;
    // Example: for a scene evaluator A whose manager's default is D, A is cleared, then D; at D
    // the default is D itself, so the loop stops.
    while (evaluator) {
        if (evaluator->mCache) evaluator->mCache->Clear();
        FbxManager* manager = evaluator->GetFbxManager();
        FbxObject* next = manager ? manager->GetDefaultEvaluatorObject() : nullptr;
        if (!next || next == evaluator) break;
        // A default object that is not an evaluator casts to null and ends the loop; coming back
        // to this evaluator also ends it.
        evaluator = FbxCast<FbxAnimEvaluator>(next);
        if (evaluator == this) break;
    }
}

void FbxAnimEvaluator::RemovePropertyCache(const FbxProperty& property)
{
    if (mCache) mCache->RemoveProperty(property);
}

FbxEvaluationCache* FbxAnimEvaluator::ValidateTime(FbxTime time)
{
    // SetTime's result is ignored, because callers learn staleness from each entry's mValid.
    if (mCache) mCache->SetTime(time);
    return mCache;
}

void FbxAnimEvaluator::InvalidateNode(FbxNode* node)
{
    if (!mCache) return;
    // Only an existing entry for the same live node is marked stale, and it is recomputed on its
    // next request.
    if (FbxNodeEvaluationEntry* entry = mCache->FindNodeEntry(node)) entry->mValid = false;
}

FbxNodeEvaluationEntry* FbxAnimEvaluator::GetNodeEntry(FbxNode* node, FbxTime time, int pivotSet, bool applyTarget,
                                                       bool force)
{
    FbxEvaluationCache* cache = ValidateTime(time);
    // The time is applied before the null check on node, so even a null node moves the cache and
    // marks its entries stale.
    if (!cache || !node) return nullptr;
    FbxNodeEvaluationEntry* entry = cache->GetNodeEntry(node);
    // Entries are keyed by node only. pivotSet and applyTarget are not remembered, so a request at
    // the same time with other values returns the earlier result unless force is set.
    if (!entry->mValid || force) EvaluateNodeTransform(*entry, node, time, pivotSet, applyTarget);
    return entry;
}

namespace {

const FbxAffineMatrix& EvaluatorIdentity()
{
    // A static identity lets the transform getters return a reference even when there is no entry.
    static const FbxAffineMatrix identity;
    return identity;
}

} // namespace

const FbxAffineMatrix& FbxAnimEvaluator::GetNodeGlobalTransform(FbxNode* node, FbxTime time, int pivotSet,
                                                                bool applyTarget, bool force)
{
    FbxNodeEvaluationEntry* entry = GetNodeEntry(node, time, pivotSet, applyTarget, force);
    // The reference points into the cache entry, so its contents change when the node is evaluated
    // again.
    return entry ? entry->mGlobalTransform : EvaluatorIdentity();
}

const FbxAffineMatrix& FbxAnimEvaluator::GetNodeLocalTransform(FbxNode* node, FbxTime time, int pivotSet,
                                                               bool applyTarget, bool force)
{
    FbxNodeEvaluationEntry* entry = GetNodeEntry(node, time, pivotSet, applyTarget, force);
    return entry ? entry->mLocalTransform : EvaluatorIdentity();
}

FbxVector4 FbxAnimEvaluator::GetNodeLocalTranslation(FbxNode* node, FbxTime time, int pivotSet, bool applyTarget,
                                                     bool force)
{
    FbxNodeEvaluationEntry* entry = GetNodeEntry(node, time, pivotSet, applyTarget, force);
    return entry ? entry->mLocalTranslation : FbxVector4();
}

FbxVector4 FbxAnimEvaluator::GetNodeLocalRotation(FbxNode* node, FbxTime time, int pivotSet, bool applyTarget,
                                                  bool force)
{
    FbxNodeEvaluationEntry* entry = GetNodeEntry(node, time, pivotSet, applyTarget, force);
    return entry ? entry->mLocalRotation : FbxVector4();
}

FbxVector4 FbxAnimEvaluator::GetNodeLocalScaling(FbxNode* node, FbxTime time, int pivotSet, bool applyTarget,
                                                 bool force)
{
    FbxNodeEvaluationEntry* entry = GetNodeEntry(node, time, pivotSet, applyTarget, force);
    // Without an entry, scaling defaults to 1 on each axis, unlike the default-constructed vectors
    // the other getters return.
    return entry ? entry->mLocalScaling : FbxVector4(1.0, 1.0, 1.0, 1.0);
}

FbxPropertyEvaluationEntry* FbxAnimEvaluator::GetPropertyValueEntry(const FbxProperty& property, FbxTime time,
                                                                    bool force)
{
    FbxEvaluationCache* cache = ValidateTime(time);
    if (!cache) return nullptr;
    FbxPropertyEvaluationEntry* entry = cache->GetPropertyEntry(property);
    // A null entry, from a failed allocation, is passed back unchanged.
    if (entry && (!entry->mValid || force)) EvaluatePropertyValue(*entry, property, time);
    return entry;
}

void* FbxAnimEvaluator::GetPropertyValue(const FbxProperty& property, FbxTime time, bool force)
{
    FbxPropertyEvaluationEntry* entry = GetPropertyValueEntry(property, time, force);
    // The pointer refers to storage inside the entry, in the property's own data type.
    return entry ? entry->GetValue() : nullptr;
}

FbxTime FbxAnimEvaluator::ClampTimeToStack(FbxTime time)
{
    FbxScene* scene = GetScene();
    FbxAnimStack* stack = scene ? FbxCast<FbxAnimStack>(scene->GetActiveAnimStack()) : nullptr;
    if (!stack) return FbxTime(0);
    FbxTimeSpan span = stack->GetLocalTimeSpan();
    // Example: with a span of 2s to 10s, a time of 12s gives 10s, 1s gives 2s, and 5s is returned
    // unchanged.
    if (time < span.GetStart()) return span.GetStart();
    if (time > span.GetStop()) return span.GetStop();
    return time;
}

void FbxAnimEvaluator::ResetEvaluatorObject(FbxObject* object)
{
    // Objects that are not evaluators are ignored.
    if (auto* evaluator = FbxCast<FbxAnimEvaluator>(object)) evaluator->Reset();
}

void FbxAnimEvalClassic::Construct(const FbxObject* from)
{
    FbxAnimEvaluator::Construct(from);
    SetObjectFlags(0x4, false);
}

bool FbxAnimEvalClassic::HasCurveNode(FbxProperty& property, FbxAnimLayer* layer)
{
    // Asks the property's own connections for the layer, bypassing the evaluator's remembered
    // curve nodes.
    return property.GetCurveNode(layer, false) != nullptr;
}
