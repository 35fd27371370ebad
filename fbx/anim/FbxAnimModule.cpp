/*
 * Packages the animation classes and the hooks through which camera, geometry, node, scene and
 * document code reach animation into one module record. The class table gives each animation class
 * its registration place, parent class, allocator and names. ProcessInit sets up the curve
 * engine's globals and then installs the hooks into static slots of those classes. ProcessExit
 * clears the slots and releases the curve globals last. Every node hook finds its evaluator
 * through the node's root property, and falls back to a neutral result when there is none.
 */
#include "fbx/anim/FbxAnimModule.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/anim/FbxPivotCurveFilter.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/base/FbxConvert.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/anim/KFCurve.h"
#include "fbx/object/FbxManager.h"

namespace {

// Places in the manager's class registration order.
const FbxClassRegistration kAnimClasses[] = {
    {25, "FbxAnimStack", &FbxCollection::ClassId, &FbxAnimStack::ClassId, &FbxAnimStack::Allocate, "AnimationStack",
     nullptr, "AnimStack::", nullptr},
    {26, "FbxAnimLayer", &FbxCollection::ClassId, &FbxAnimLayer::ClassId, &FbxAnimLayer::Allocate, "AnimationLayer",
     nullptr, "AnimLayer::", nullptr},
    {27, "FbxAnimCurveNode", &FbxObject::ClassId, &FbxAnimCurveNode::ClassId, &FbxAnimCurveNode::Allocate,
     "AnimationCurveNode", nullptr, "AnimCurveNode::", nullptr},
    {28, "FbxAnimCurveBase", &FbxObject::ClassId, &FbxAnimCurveBase::ClassId, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {29, "FbxAnimCurve", &FbxAnimCurveBase::ClassId, &FbxAnimCurve::ClassId, nullptr, "AnimationCurve", nullptr,
     "AnimCurve::", nullptr},
    {30, "FbxAnimCurveKFCurve", &FbxAnimCurve::ClassId, &FbxAnimCurveKFCurve::ClassId,
     &FbxAnimCurveKFCurve::Allocate, "AnimationCurve", nullptr, nullptr, &FbxAnimCurveKFCurve::RegisterAsCurveClass},
    {31, "FbxAnimEvaluator", &FbxObject::ClassId, &FbxAnimEvaluator::ClassId, nullptr, nullptr, nullptr,
     "AnimEvaluator::", nullptr},
    {32, "FbxAnimEvalClassic", &FbxAnimEvaluator::ClassId, &FbxAnimEvalClassic::ClassId,
     &FbxAnimEvalClassic::Allocate, "AnimationEvaluator", nullptr, nullptr, nullptr},
};

// Looks up without creating, so a camera query never adds a curve node to the current stack.
bool HasCurrentCurveNode(const FbxProperty& property) { return property.GetCurveNodeOfCurrentStack(false) != nullptr; }

// A document's take record reaches the stack of its name through this.
void ResetStackFromTake(FbxObject* stack, const FbxTakeInfo* take)
{
    // Objects that are not animation stacks are ignored. A null take clears the stack, as Reset
    // does.
    if (FbxAnimStack* animStack = FbxCast<FbxAnimStack>(stack)) animStack->Reset(take);
}

// A camera's number property at a time, as the evaluator sees it.
double CameraEvaluateNumber(const FbxProperty& property, const FbxTime& time)
{
    const void* value = property.EvaluateValue(time);
    // Starts from the property's static value, which stands when there is no evaluator or it
    // returns null.
    double number = property.GetDouble();
    // Converts from the property's own data type, so a property that is not stored as a double
    // still comes back as one.
    if (value) FbxTypeCopy(&number, eFbxNumber, value, property.GetPropertyDataType().GetType());
    return number;
}

// Aggregate order follows FbxCameraAnimHooks: the evaluate callback first, then the curve-node
// test.
const FbxCameraAnimHooks kCameraHooks = {&CameraEvaluateNumber, &HasCurrentCurveNode};

// Nodes evaluate through the evaluator of their scene (or the manager's).
FbxAnimEvaluator* NodeEvaluator(FbxNode* node)
{
    // A null node yields no evaluator, so every node hook below returns its fallback.
    return node ? node->RootProperty().GetAnimEvaluator() : nullptr;
}

void NodeInvalidate(FbxNode* node)
{
    if (FbxAnimEvaluator* evaluator = NodeEvaluator(node)) evaluator->InvalidateNode(node);
}

const FbxAffineMatrix& NodeGlobal(FbxNode* node, const FbxTime& time, int set, bool target, bool force)
{
    // The result is returned by reference, so the fallback needs static lifetime rather than a
    // local.
    static const FbxAffineMatrix identity;
    FbxAnimEvaluator* evaluator = NodeEvaluator(node);
    return evaluator ? evaluator->GetNodeGlobalTransform(node, time, set, target, force) : identity;
}

const FbxAffineMatrix& NodeLocal(FbxNode* node, const FbxTime& time, int set, bool target, bool force)
{
    static const FbxAffineMatrix identity;
    FbxAnimEvaluator* evaluator = NodeEvaluator(node);
    return evaluator ? evaluator->GetNodeLocalTransform(node, time, set, target, force) : identity;
}

FbxVector4 NodeTranslation(FbxNode* node, const FbxTime& time, int set, bool target, bool force)
{
    FbxAnimEvaluator* evaluator = NodeEvaluator(node);
    // Without an evaluator, translation and rotation fall back to a default-constructed vector.
    return evaluator ? evaluator->GetNodeLocalTranslation(node, time, set, target, force) : FbxVector4();
}

FbxVector4 NodeRotation(FbxNode* node, const FbxTime& time, int set, bool target, bool force)
{
    FbxAnimEvaluator* evaluator = NodeEvaluator(node);
    return evaluator ? evaluator->GetNodeLocalRotation(node, time, set, target, force) : FbxVector4();
}

FbxVector4 NodeScaling(FbxNode* node, const FbxTime& time, int set, bool target, bool force)
{
    FbxAnimEvaluator* evaluator = NodeEvaluator(node);
    // Scaling falls back to one on each axis rather than the default vector, so a node with no
    // evaluator keeps its size.
    return evaluator ? evaluator->GetNodeLocalScaling(node, time, set, target, force)
                     : FbxVector4(1.0, 1.0, 1.0, 1.0);
}

bool NodeCurveNodeInterval(FbxObject* curveNode, FbxTimeSpan& interval)
{
    // Returns false when the object is not a curve node or reports no interval. The interval is
    // not touched when the cast fails.
    FbxAnimCurveNode* node = FbxCast<FbxAnimCurveNode>(curveNode);
    return node && node->GetAnimationInterval(interval);
}

const FbxNodeEvaluatorHooks kNodeHooks = {&NodeInvalidate, &NodeGlobal,   &NodeLocal,           &NodeTranslation,
                                          &NodeRotation,   &NodeScaling, &NodeCurveNodeInterval};

FbxAnimCurve* GeometryPropertyCurve(const FbxProperty& property, FbxAnimLayer* layer, const char* curveNodeName,
                                    const char* channelName, bool create)
{
    return property.GetCurve(layer, curveNodeName, channelName, create);
}

FbxObject* GeometryPropertyCurveNode(const FbxProperty& property, FbxObject* layer)
{
    FbxAnimLayer* animLayer = FbxCast<FbxAnimLayer>(layer);
    // Only a real animation layer is passed on, and the lookup never creates a curve node.
    return animLayer ? property.GetCurveNode(animLayer, false) : nullptr;
}

const FbxGeometryAnimHooks kGeometryHooks = {&GeometryPropertyCurve, &GeometryPropertyCurveNode};

void ProcessInit()
{
    // The curve engine's globals are set up before any hook is installed.
    KFCurve::InitGlobals();
    FbxScene::sResetEvaluator = &FbxAnimEvaluator::ResetEvaluatorObject;
    FbxDocument::sResetAnimStack = &ResetStackFromTake;
    FbxCamera::SetAnimHooks(&kCameraHooks);
    FbxGeometry::SetAnimHooks(&kGeometryHooks);
    FbxNode::SetEvaluatorHooks(&kNodeHooks);
    FbxSetPivotCurveFilterHooks(&FbxPivotCurveFilter());
}

void ProcessExit()
{
    // The hooks are cleared first and the curve globals are released last, so no installed hook
    // outlives the curve state.
    FbxSetPivotCurveFilterHooks(nullptr);
    FbxNode::SetEvaluatorHooks(nullptr);
    FbxCamera::SetAnimHooks(nullptr);
    FbxDocument::sResetAnimStack = nullptr;
    FbxGeometry::SetAnimHooks(nullptr);
    FbxScene::sResetEvaluator = nullptr;
    KFCurve::ReleaseGlobals();
}

// After the class table and its count come process init and exit, two empty service slots, two
// empty per-manager slots, an empty slot, and the evaluator reset.
const FbxManagerModule kAnimModule = {
    kAnimClasses, static_cast<int>(sizeof(kAnimClasses) / sizeof(kAnimClasses[0])),
    &ProcessInit, &ProcessExit,
    nullptr, nullptr,                            // services
    nullptr, nullptr,                            // per manager
    nullptr, &FbxAnimEvaluator::ResetEvaluatorObject};

} // namespace

const FbxManagerModule& FbxAnimModule()
{
    // Returns the same static record on every call.
    return kAnimModule;
}
