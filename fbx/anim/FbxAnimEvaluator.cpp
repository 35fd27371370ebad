#include "fbx/anim/FbxAnimEvaluator.h"

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"

#include <new>

FBX_ABSTRACT_OBJECT_IMPLEMENT(FbxAnimEvaluator)
FBX_OBJECT_IMPLEMENT(FbxAnimEvalClassic)

// ---------------------------------------------------------------- cache

FbxAnimCurveNode* FbxEvaluationCache::GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer)
{
    auto found = mCurveNodes.find(property);
    if (found != mCurveNodes.end()) {
        auto inner = found->second.find(layer);
        if (inner != found->second.end()) return inner->second;
    }
    // The first curve node of the property that the layer holds; a miss is
    // not remembered, so a node made later is found.
    for (int i = 0, n = property.GetSrcObjectCount<FbxAnimCurveNode>(); i < n; ++i) {
        FbxAnimCurveNode* node = property.GetSrcObject<FbxAnimCurveNode>(i);
        if (layer && layer->IsMember(node)) {
            mCurveNodes[property][layer] = node;
            return node;
        }
    }
    return nullptr;
}

void FbxEvaluationCache::Clear()
{
    mTime = FbxTime(FbxTimeInfinite);
    mCurveNodes.clear();
}

bool FbxEvaluationCache::SetTime(FbxTime time)
{
    if (time == mTime) return false;
    mTime = time;
    return true;
}

// ---------------------------------------------------------------- evaluator

void FbxAnimEvaluator::Construct(const FbxObject* from)
{
    FbxObject::Construct(from);
    void* memory = FbxMemAlloc(sizeof(FbxEvaluationCache));
    mCache = memory ? new (memory) FbxEvaluationCache() : nullptr;
}

void FbxAnimEvaluator::Destruct(bool recursive)
{
    FbxScene* scene = GetScene();
    if (scene && scene->GetEvaluator() == this) scene->SetEvaluator(nullptr);
    if (mCache) {
        mCache->~FbxEvaluationCache();
        FbxMemFree(mCache);
        mCache = nullptr;
    }
    FbxObject::Destruct(recursive);
}

FbxAnimCurveNode* FbxAnimEvaluator::GetPropertyCurveNode(const FbxProperty& property, FbxAnimLayer* layer)
{
    return mCache ? mCache->GetCurveNode(property, layer) : nullptr;
}

void FbxAnimEvaluator::Reset()
{
    FbxAnimEvaluator* evaluator = this;
    while (evaluator) {
        if (evaluator->mCache) evaluator->mCache->Clear();
        FbxManager* manager = evaluator->GetFbxManager();
        FbxObject* next = manager ? manager->GetDefaultEvaluatorObject() : nullptr;
        if (!next || next == evaluator) break;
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
    if (mCache) mCache->SetTime(time);
    return mCache;
}

void FbxAnimEvaluator::ResetEvaluatorObject(FbxObject* object)
{
    if (auto* evaluator = FbxCast<FbxAnimEvaluator>(object)) evaluator->Reset();
}

void FbxAnimEvalClassic::Construct(const FbxObject* from)
{
    FbxAnimEvaluator::Construct(from);
    SetObjectFlags(0x4, false);
}

bool FbxAnimEvalClassic::HasCurveNode(FbxProperty& property, FbxAnimLayer* layer)
{
    return property.GetCurveNode(layer, false) != nullptr;
}
