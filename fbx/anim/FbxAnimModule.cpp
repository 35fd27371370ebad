#include "fbx/anim/FbxAnimModule.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/KFCurve.h"
#include "fbx/object/FbxManager.h"

namespace {

// Places in the manager's class registration order.
const FbxClassRegistration kAnimClasses[] = {
    {28, "FbxAnimCurveBase", &FbxObject::ClassId, &FbxAnimCurveBase::ClassId, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {29, "FbxAnimCurve", &FbxAnimCurveBase::ClassId, &FbxAnimCurve::ClassId, nullptr, "AnimationCurve", nullptr,
     "AnimCurve::", nullptr},
    {30, "FbxAnimCurveKFCurve", &FbxAnimCurve::ClassId, &FbxAnimCurveKFCurve::ClassId,
     &FbxAnimCurveKFCurve::Allocate, "AnimationCurve", nullptr, nullptr, &FbxAnimCurveKFCurve::RegisterAsCurveClass},
};

const FbxManagerModule kAnimModule = {
    kAnimClasses, static_cast<int>(sizeof(kAnimClasses) / sizeof(kAnimClasses[0])),
    &KFCurve::InitGlobals, &KFCurve::ReleaseGlobals,
    nullptr, nullptr,                            // services
    nullptr, nullptr,                            // per manager
    nullptr, nullptr};

} // namespace

const FbxManagerModule& FbxAnimModule()
{
    return kAnimModule;
}
