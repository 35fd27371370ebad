#pragma once

// Evaluators remember which curve node animates a property in a layer, so
// that the bake's many curve look-ups skip the connection search, and answer
// property values and node transforms at a time over all layers of the
// scene's current stack, cached until the time changes.

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxTime.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/object/FbxObject.h"

#include <cstdint>
#include <map>
#include <memory>

class FbxAnimCurveNode;
class FbxAnimLayer;
class FbxNode;
class FbxNodeTransform;

// A node's transform at the cache's time.
struct FbxNodeEvaluationEntry
{
    bool mValid = false;
    // Entries are found by address; the id tells a node made at a dead
    // node's address from the dead one.
    uint64_t mNodeId = 0;
    FbxVector4 mLocalTranslation;
    FbxVector4 mLocalRotation;
    FbxVector4 mLocalScaling;
    FbxAffineMatrix mLocalTransform;
    FbxAffineMatrix mGlobalTransform;
    FbxNodeTransform* mTransform = nullptr;
};

// A property's value at the cache's time, held in the property's own type.
class FbxPropertyEvaluationEntry
{
public:
    explicit FbxPropertyEvaluationEntry(const FbxProperty& property);
    ~FbxPropertyEvaluationEntry();
    FbxPropertyEvaluationEntry(const FbxPropertyEvaluationEntry&) = delete;
    FbxPropertyEvaluationEntry& operator=(const FbxPropertyEvaluationEntry&) = delete;

    bool mValid = false;
    // The unique id of the property's owner when the entry was made.
    uint64_t mOwnerId = 0;
    // Null for an invalid property or a type without a value.
    void* GetValue() const { return mValue; }
    // Stores values given as type code from; false when they do not convert.
    bool SetValue(const void* values, int from);

private:
    int mType = 0;
    void* mValue = nullptr;
};

class FbxEvaluationCache
{
public:
    FbxAnimCurveNode* GetCurveNode(const FbxProperty& property, FbxAnimLayer* layer);
    void RemoveProperty(const FbxProperty& property);
    void Clear();
    // Moves the cache to the time; true when it changed (every entry then
    // stops being valid).
    bool SetTime(FbxTime time);
    // The entries, made on first use.
    FbxNodeEvaluationEntry* GetNodeEntry(FbxNode* node);
    FbxNodeEvaluationEntry* FindNodeEntry(FbxNode* node);
    FbxPropertyEvaluationEntry* GetPropertyEntry(const FbxProperty& property);

private:
    // A remembered curve node, with the id of the layer it was found in.
    struct LayerCurveNode
    {
        uint64_t mLayerId = 0;
        FbxAnimCurveNode* mCurveNode = nullptr;
    };
    // A property's remembered curve nodes, with the id of its owner.
    struct PropertyCurveNodes
    {
        uint64_t mOwnerId = 0;
        std::map<FbxAnimLayer*, LayerCurveNode> mLayers;
    };

    FbxTime mTime = FbxTime(FbxTimeInfinite);
    std::map<FbxNode*, FbxNodeEvaluationEntry> mNodes;
    std::map<FbxProperty, std::unique_ptr<FbxPropertyEvaluationEntry>> mProperties;
    std::map<FbxProperty, PropertyCurveNodes> mCurveNodes;
};

// q to the power x (quaternions x, y, z, w); the identity stays the identity.
FbxQuaternion FbxAnimQuaternionPower(const FbxQuaternion& q, double x);
// Spherical interpolation from q1 to q2 at t, with its own rule for
// opposite quaternions.
FbxQuaternion FbxAnimQuaternionSlerp(const FbxQuaternion& q1, const FbxQuaternion& q2, double t);

class FbxAnimEvaluator : public FbxObject
{
    FBX_ABSTRACT_OBJECT_DECLARE(FbxAnimEvaluator, FbxObject);

public:
    FbxAnimCurveNode* GetPropertyCurveNode(const FbxProperty& property, FbxAnimLayer* layer);
    // Empties this cache and then that of the manager's default evaluator.
    void Reset();
    void RemovePropertyCache(const FbxProperty& property);
    FbxEvaluationCache* ValidateTime(FbxTime time);
    void InvalidateNode(FbxNode* node);

    // Cached evaluation at a time (the cache moves to the time first).
    FbxNodeEvaluationEntry* GetNodeEntry(FbxNode* node, FbxTime time, int pivotSet = 0, bool applyTarget = false,
                                         bool force = false);
    const FbxAffineMatrix& GetNodeGlobalTransform(FbxNode* node, FbxTime time, int pivotSet = 0,
                                                  bool applyTarget = false, bool force = false);
    const FbxAffineMatrix& GetNodeLocalTransform(FbxNode* node, FbxTime time, int pivotSet = 0,
                                                 bool applyTarget = false, bool force = false);
    FbxVector4 GetNodeLocalTranslation(FbxNode* node, FbxTime time, int pivotSet = 0, bool applyTarget = false,
                                       bool force = false);
    FbxVector4 GetNodeLocalRotation(FbxNode* node, FbxTime time, int pivotSet = 0, bool applyTarget = false,
                                    bool force = false);
    FbxVector4 GetNodeLocalScaling(FbxNode* node, FbxTime time, int pivotSet = 0, bool applyTarget = false,
                                   bool force = false);
    FbxPropertyEvaluationEntry* GetPropertyValueEntry(const FbxProperty& property, FbxTime time, bool force = false);
    // The value in the property's own type; null when there is none.
    void* GetPropertyValue(const FbxProperty& property, FbxTime time, bool force = false);
    // The time clamped into the active stack's local span; 0 without one.
    FbxTime ClampTimeToStack(FbxTime time);

    virtual void EvaluateNodeTransform(FbxNodeEvaluationEntry& entry, FbxNode* node, FbxTime time, int pivotSet,
                                       bool applyTarget) = 0;
    virtual void EvaluatePropertyValue(FbxPropertyEvaluationEntry& entry, const FbxProperty& property,
                                       FbxTime time) = 0;

    // Empties the cache of an evaluator object (the manager's default one
    // through the scene module, the scene's own).
    static void ResetEvaluatorObject(FbxObject* evaluator);
    // RemovePropertyCache on every live evaluator of the manager: a curve
    // node leaving a property reaches the default evaluator and the
    // evaluator of whichever scene the property's owner lies in, not only
    // its own scene's.
    static void RemovePropertyCacheOfAll(const FbxManager* manager, const FbxProperty& property);

protected:
    FbxAnimEvaluator(FbxManager* manager, const char* name);
    ~FbxAnimEvaluator() override;
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;

private:
    FbxEvaluationCache* mCache = nullptr;
};

class FbxAnimEvalClassic : public FbxAnimEvaluator
{
    FBX_OBJECT_DECLARE(FbxAnimEvalClassic, FbxAnimEvaluator);

public:
    bool HasCurveNode(FbxProperty& property, FbxAnimLayer* layer);
    void EvaluateNodeTransform(FbxNodeEvaluationEntry& entry, FbxNode* node, FbxTime time, int pivotSet,
                               bool applyTarget) override;
    void EvaluatePropertyValue(FbxPropertyEvaluationEntry& entry, const FbxProperty& property,
                               FbxTime time) override;

protected:
    FbxAnimEvalClassic(FbxManager* manager, const char* name) : FbxAnimEvaluator(manager, name) {}
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;

private:
    // Kinds of components when a layer is blended in.
    enum BlendKind
    {
        ePlain = 0,
        eRotation = 1,
        eScaling = 2
    };
    // The active stack when the time is finite, else null.
    FbxObject* ActiveStack(FbxTime time) const;
    void EvaluateLocalTRS(FbxNodeEvaluationEntry& entry, FbxNode* node, FbxTime time, int pivotSet);
    // Blends the layer's value of the property into n values of accumulated.
    void BlendLayer(double* accumulated, int n, FbxAnimLayer* layer, const FbxProperty& property, FbxTime time,
                    BlendKind kind, int rotationOrder);
    bool GrowScratch(double*& buffer, int& capacity, int n);

    double* mValueBuffer = nullptr;
    int mValueCapacity = 0;
    double* mLayerBuffer = nullptr;
    int mLayerCapacity = 0;
};
