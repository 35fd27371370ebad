#include "fbx/anim/FbxAnimModule.h"

#include "fbx/anim/KFCurve.h"
#include "fbx/object/FbxManager.h"

namespace {

const FbxManagerModule kAnimModule = {
    nullptr, 0,                                  // classes
    &KFCurve::InitGlobals, &KFCurve::ReleaseGlobals,
    nullptr, nullptr,                            // services
    nullptr, nullptr,                            // per manager
    nullptr, nullptr};

} // namespace

const FbxManagerModule& FbxAnimModule()
{
    return kAnimModule;
}
