#pragma once

// Evaluators remember which curve node animates a property in a layer, so
// that the bake's many curve look-ups skip the connection search.

#include "fbx/base/FbxTime.h"
#include "fbx/object/FbxObject.h"

#include <map>

class FbxAnimCurveNode;
class FbxAnimLayer;

class FbxEvaluationCache
{
public:
    FbxAnimCurveNode* GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer);
    void RemoveProperty(const FbxProperty& property) { mCurveNodes.erase(property); }
    void Clear();
    FbxTime GetTime() const { return mTime; }
    // Moves the cache to the time; true when it changed.
    bool SetTime(FbxTime time);

private:
    FbxTime mTime = FbxTime(FbxTimeInfinite);
    std::map<FbxProperty, std::map<FbxAnimLayer*, FbxAnimCurveNode*>> mCurveNodes;
};

class FbxAnimEvaluator : public FbxObject
{
    FBX_ABSTRACT_OBJECT_DECLARE(FbxAnimEvaluator, FbxObject);

public:
    FbxAnimCurveNode* GetPropertyCurveNode(const FbxProperty& property, FbxAnimLayer* layer);
    // Empties this cache and then that of the manager's default evaluator.
    void Reset();
    void RemovePropertyCache(const FbxProperty& property);
    FbxEvaluationCache* ValidateTime(FbxTime time);

    // The manager's and the scene's reset hooks.
    static void ResetEvaluatorObject(FbxObject* evaluator);

protected:
    FbxAnimEvaluator(FbxManager* manager, const char* name) : FbxObject(manager, name) {}
    void Construct(const FbxObject* from) override;
    void Destruct(bool recursive) override;

private:
    FbxEvaluationCache* mCache = nullptr;
};

class FbxAnimEvalClassic : public FbxAnimEvaluator
{
    FBX_OBJECT_DECLARE(FbxAnimEvalClassic, FbxAnimEvaluator);

public:
    bool HasCurveNode(FbxProperty& property, FbxAnimLayer* layer);

protected:
    FbxAnimEvalClassic(FbxManager* manager, const char* name) : FbxAnimEvaluator(manager, name) {}
    void Construct(const FbxObject* from) override;
};
