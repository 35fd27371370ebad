/*
 * Implements the take object. Five properties hold its description and its local and reference
 * time spans, and the span accessors read or write their start and stop pairs. Reset fills all
 * five from a take record or zeroes them. Destruction first detaches the stack from its scene when
 * it is the active one.
 */
#include "fbx/anim/FbxAnimStack.h"

#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxTakeInfo.h"

FBX_OBJECT_IMPLEMENT(FbxAnimStack)

void FbxAnimStack::ConstructProperties(bool forceSet)
{
    FbxCollection::ConstructProperties(forceSet);
    FbxProperty::DefineString(Description, this, "Description", FbxKStringDT, "", forceSet, 0);
    // All four times default to zero, so a new stack has empty spans.
    FbxProperty::DefineTime(LocalStart, this, "LocalStart", FbxTimeDT, FbxTime(0), forceSet, 0);
    FbxProperty::DefineTime(LocalStop, this, "LocalStop", FbxTimeDT, FbxTime(0), forceSet, 0);
    FbxProperty::DefineTime(ReferenceStart, this, "ReferenceStart", FbxTimeDT, FbxTime(0), forceSet, 0);
    FbxProperty::DefineTime(ReferenceStop, this, "ReferenceStop", FbxTimeDT, FbxTime(0), forceSet, 0);
}

void FbxAnimStack::DestructOwnParts(bool recursive)
{
    FbxScene* scene = GetScene();
    // The scene's active stack is cleared before the base destruction, so the scene is not left
    // pointing at this stack.
    if (scene && scene->GetActiveAnimStack() == this) scene->SetActiveAnimStack(nullptr);
    FbxCollection::DestructOwnParts(recursive);
}

FbxTimeSpan FbxAnimStack::GetLocalTimeSpan() const { return FbxTimeSpan(LocalStart.GetTime(), LocalStop.GetTime()); }

bool FbxAnimStack::SetLocalTimeSpan(const FbxTimeSpan& span)
{
    LocalStart.SetTime(span.GetStart());
    // Only the stop's result is returned. The start is set whatever that result is.
    return LocalStop.SetTime(span.GetStop());
}

FbxTimeSpan FbxAnimStack::GetReferenceTimeSpan() const
{
    return FbxTimeSpan(ReferenceStart.GetTime(), ReferenceStop.GetTime());
}

bool FbxAnimStack::SetReferenceTimeSpan(const FbxTimeSpan& span)
{
    ReferenceStart.SetTime(span.GetStart());
    return ReferenceStop.SetTime(span.GetStop());
}

bool FbxAnimStack::Reset(const FbxTakeInfo* take)
{
    // Every field is cleared first, so a null take leaves an empty description and zero spans.
    Description.SetString(take ? take->mName : FbxString(""));
    LocalStart.SetTime(FbxTime(0));
    LocalStop.SetTime(FbxTime(0));
    ReferenceStart.SetTime(FbxTime(0));
    bool result = ReferenceStop.SetTime(FbxTime(0));
    // With a take, the zeros are overwritten. The result is that of the last time written.
    if (take) {
        LocalStart.SetTime(take->mLocalTimeSpan.GetStart());
        LocalStop.SetTime(take->mLocalTimeSpan.GetStop());
        ReferenceStart.SetTime(take->mReferenceTimeSpan.GetStart());
        result = ReferenceStop.SetTime(take->mReferenceTimeSpan.GetStop());
    }
    return result;
}

// Counts only the layers connected as sources. Other member types are not counted.
int FbxAnimStack::GetLayerCount() const { return GetSrcObjectCount<FbxAnimLayer>(); }
