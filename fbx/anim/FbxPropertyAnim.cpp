// The property handle's animation access, defined here because it needs the
// curve, layer and evaluator classes of this layer.

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxScene.h"

// Prefers the owner's scene evaluator, and only an owner outside any scene uses the manager's
// default. A scene evaluator that is not an FbxAnimEvaluator yields null, not the default.
FbxAnimEvaluator* FbxProperty::GetAnimEvaluator() const
{
    FbxObject* owner = GetOwnerObject();
    if (!owner) return nullptr;
    if (FbxScene* scene = owner->GetScene()) return FbxCast<FbxAnimEvaluator>(scene->GetEvaluator());
    FbxManager* manager = owner->GetFbxManager();
    return manager ? manager->GetDefaultAnimEvaluator() : nullptr;
}

const void* FbxProperty::EvaluateValue(const FbxTime& time, bool forceEval) const
{
    FbxAnimEvaluator* evaluator = GetAnimEvaluator();
    // Null means there is no evaluator, not that the value is null.
    return evaluator ? evaluator->GetPropertyValue(*this, time, forceEval) : nullptr;
}

FbxAnimCurveNode* FbxProperty::CreateCurveNode(FbxAnimLayer* layer) const
{
    if (!layer) return nullptr;
    FbxProperty self = *this;
    return layer->CreateCurveNode(self);
}

FbxAnimCurveNode* FbxProperty::GetCurveNode(FbxAnimLayer* layer, bool create) const
{
    // An invalid handle, an ownerless property or a null layer returns null even when create is
    // set.
    if (!IsValid() || !GetOwnerObject() || !layer) return nullptr;
    FbxAnimEvaluator* evaluator = GetAnimEvaluator();
    FbxAnimCurveNode* node = evaluator ? evaluator->GetPropertyCurveNode(*this, layer) : nullptr;
    // Creation is tried only after the evaluator finds no node, so an existing node is never
    // duplicated.
    if (node || !create) return node;
    return CreateCurveNode(layer);
}

FbxAnimCurve* FbxProperty::GetCurve(FbxAnimLayer* layer, const char* curveNodeName, const char* channelName,
                                    bool create) const
{
    if (!IsValid() || !layer || !curveNodeName || !*curveNodeName) return nullptr;
    FbxAnimCurveNode* node = GetCurveNode(layer, create);
    if (!node && create) node = CreateCurveNode(layer);
    if (!node) return nullptr;
    // A channel name the node lacks ends the lookup with null, even with create.
    const int channel = node->GetChannelIndex(channelName);
    if (channel < 0) return nullptr;
    FbxAnimCurve* curve = node->GetCurve(channel, 0, curveNodeName);
    if (curve || !create) return curve;
    return node->CreateCurve(curveNodeName, channelName);
}

namespace {

FbxAnimLayer* OwnerLayer(FbxObject* owner) { return FbxCast<FbxAnimLayer>(owner); }

} // namespace

FbxAnimCurveNode* FbxProperty::GetCurveNodeOfCurrentStack(bool create) const
{
    FbxObject* owner = GetOwnerObject();
    FbxScene* scene = IsValid() && owner ? owner->GetScene() : nullptr;
    if (!scene) return nullptr;
    // A property owned by a layer resolves to that layer and skips the choice of stack.
    FbxAnimLayer* layer = OwnerLayer(owner);
    if (!layer) {
        // Falls back from the active stack to the scene's first stack, and then uses only that
        // stack's first layer.
        auto* stack = FbxCast<FbxAnimStack>(scene->GetActiveAnimStack());
        if (!stack) stack = scene->GetSrcObject<FbxAnimStack>(0);
        if (!stack) return nullptr;
        layer = stack->GetSrcObject<FbxAnimLayer>(0);
    }
    return GetCurveNode(layer, create);
}

FbxAnimCurveNode* FbxProperty::GetCurveNodeOfStack(FbxAnimStack* stack, bool create) const
{
    FbxObject* owner = GetOwnerObject();
    FbxScene* scene = IsValid() && owner ? owner->GetScene() : nullptr;
    if (!scene) return nullptr;
    // A null stack means the scene's first stack.
    if (!stack) stack = scene->GetSrcObject<FbxAnimStack>(0);
    FbxAnimLayer* layer = OwnerLayer(owner);
    // With no stack, or a stack without layers, layer stays null and GetCurveNode returns null.
    if (!layer) layer = stack ? stack->GetSrcObject<FbxAnimLayer>(0) : nullptr;
    return GetCurveNode(layer, create);
}

bool FbxProperty::IsAnimated(FbxAnimLayer* layer) const
{
    // A null layer means the current stack's first layer. Neither path creates a curve node.
    FbxAnimCurveNode* node = layer ? GetCurveNode(layer, false) : GetCurveNodeOfCurrentStack(false);
    return node && node->IsAnimated(false);
}
