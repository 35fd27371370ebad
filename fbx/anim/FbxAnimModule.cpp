#include "fbx/anim/FbxAnimModule.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxGeometry.h"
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

bool HasCurrentCurveNode(const FbxProperty& property) { return property.GetCurveNodeOfCurrentStack(false) != nullptr; }

// A document's take record reaches the stack of its name through this.
void ResetStackFromTake(FbxObject* stack, const FbxTakeInfo* take)
{
    if (FbxAnimStack* animStack = FbxCast<FbxAnimStack>(stack)) animStack->Reset(take);
}

const FbxCameraAnimHooks kCameraHooks = {nullptr, &HasCurrentCurveNode};

FbxAnimCurve* GeometryPropertyCurve(const FbxProperty& property, FbxAnimLayer* layer, const char* curveNodeName,
                                    const char* channelName, bool create)
{
    return property.GetCurve(layer, curveNodeName, channelName, create);
}

FbxObject* GeometryPropertyCurveNode(const FbxProperty& property, FbxObject* layer)
{
    FbxAnimLayer* animLayer = FbxCast<FbxAnimLayer>(layer);
    return animLayer ? property.GetCurveNode(animLayer, false) : nullptr;
}

const FbxGeometryAnimHooks kGeometryHooks = {&GeometryPropertyCurve, &GeometryPropertyCurveNode};

void ProcessInit()
{
    KFCurve::InitGlobals();
    FbxScene::sResetEvaluator = &FbxAnimEvaluator::ResetEvaluatorObject;
    FbxDocument::sResetAnimStack = &ResetStackFromTake;
    FbxCamera::SetAnimHooks(&kCameraHooks);
    FbxGeometry::SetAnimHooks(&kGeometryHooks);
}

void ProcessExit()
{
    FbxCamera::SetAnimHooks(nullptr);
    FbxDocument::sResetAnimStack = nullptr;
    FbxGeometry::SetAnimHooks(nullptr);
    FbxScene::sResetEvaluator = nullptr;
    KFCurve::ReleaseGlobals();
}

const FbxManagerModule kAnimModule = {
    kAnimClasses, static_cast<int>(sizeof(kAnimClasses) / sizeof(kAnimClasses[0])),
    &ProcessInit, &ProcessExit,
    nullptr, nullptr,                            // services
    nullptr, nullptr,                            // per manager
    nullptr, &FbxAnimEvaluator::ResetEvaluatorObject};

} // namespace

const FbxManagerModule& FbxAnimModule()
{
    return kAnimModule;
}
