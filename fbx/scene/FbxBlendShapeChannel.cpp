/*
 * Implements one morph channel: target shapes held as source connections, a parallel array of full
 * weights, and the animatable DeformPercent. AddTargetShape and RemoveTargetShape change a
 * connection and its weight together, so weight i stays with the i-th shape source. Construct ends
 * with Reset, so a new channel has percent 0, no weights and no targets. Copy and Clone reset and
 * then rebuild the targets: Copy creates and copies fresh shapes, while Clone deep-clones each
 * shape and records it in the clone map.
 */
#include "fbx/scene/FbxBlendShapeChannel.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxShape.h"

FBX_OBJECT_IMPLEMENT(FbxBlendShapeChannel)

void FbxBlendShapeChannel::ConstructProperties(bool forceSet)
{
    FbxSubDeformer::ConstructProperties(forceSet);
    FbxProperty::InitDouble(DeformPercent, this, "DeformPercent", FbxNumberDT, 0.0, forceSet,
                            FbxPropertyFlags::eAnimatable);
}

void FbxBlendShapeChannel::Construct(const FbxObject* from)
{
    FbxSubDeformer::Construct(from);
    Reset();
}

FbxStringList FbxBlendShapeChannel::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("SubDeformer");
    return flags;
}

bool FbxBlendShapeChannel::AddTargetShape(FbxShape* shape, double fullWeight)
{
    // A second connection of the same shape would not add a source, and the
    // weight appended for it would belong to no target.
    if (!shape || GetTargetShapeIndex(shape) >= 0) return false;
    // A negative index from Add means the weight was not stored; nothing is connected yet, so
    // there is nothing to undo.
    if (mFullWeights.Add(fullWeight) < 0) return false;
    // The new shape must land as the last shape source, at the index of the weight just added.
    // Example: with 2 targets the weight count becomes 3, so GetTargetShape(2) must return this
    // shape.
    if (ConnectSrcObject(shape) && GetTargetShape(mFullWeights.GetCount() - 1) == shape) return true;
    // Refused: take the weight back and any stray connection with it.
    if (IsConnectedSrcObject(shape)) DisconnectSrcObject(shape);
    mFullWeights.RemoveLast();
    return false;
}

FbxShape* FbxBlendShapeChannel::RemoveTargetShape(FbxShape* shape)
{
    // The index is found before disconnecting, because afterwards the shape is no longer a source
    // and the weight's position would be lost.
    int index = GetTargetShapeIndex(shape);
    if (index < 0) return nullptr;
    // When the disconnect fails the weights are left alone, so they stay parallel to the remaining
    // targets.
    if (!DisconnectSrcObject(shape)) return nullptr;
    mFullWeights.RemoveAt(index);
    return shape;
}

int FbxBlendShapeChannel::GetTargetShapeCount() const { return GetSrcObjectCount<FbxShape>(); }
FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) { return GetSrcObject<FbxShape>(index); }
const FbxShape* FbxBlendShapeChannel::GetTargetShape(int index) const { return GetSrcObject<FbxShape>(index); }

int FbxBlendShapeChannel::GetTargetShapeIndex(const FbxShape* shape) const
{
    if (!shape) return -1;
    // The search runs from the last source down; -1 means a null shape or a shape not connected
    // here.
    for (int i = GetTargetShapeCount() - 1; i >= 0; --i)
        if (GetTargetShape(i) == shape) return i;
    return -1;
}

// Only the weights change, never the connections, so afterwards the weight count can differ from
// GetTargetShapeCount.
bool FbxBlendShapeChannel::ResizeTargetShapeFullWeights(int count) { return mFullWeights.Resize(count); }

FbxBlendShape* FbxBlendShapeChannel::GetBlendShapeDeformer(int index) const
{
    return GetDstObject<FbxBlendShape>(index);
}

bool FbxBlendShapeChannel::SetBlendShapeDeformer(FbxBlendShape* blendShape)
{
    return FbxMoveToDestination(this, blendShape);
}

void FbxBlendShapeChannel::DisconnectAllTargets()
{
    FbxArray<FbxShape*> shapes;
    // The shapes are collected before any disconnect because disconnecting changes the source list
    // being indexed.
    for (int i = 0, count = GetTargetShapeCount(); i < count; ++i) shapes.Add(GetTargetShape(i));
    for (FbxShape* shape : shapes) DisconnectSrcObject(shape);
}

void FbxBlendShapeChannel::Reset()
{
    if (DeformPercent.IsValid()) DeformPercent.Set(0.0);
    mFullWeights.Clear();
    DisconnectAllTargets();
}

FbxObject& FbxBlendShapeChannel::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxBlendShapeChannel&>(other);
    Reset();
    FbxSubDeformer::Copy(other);
    DeformPercent.Set(source.DeformPercent.Get());
    // A scene clone connects the cloned shapes itself, in the source's order,
    // so the weights stay parallel to them.
    if (GetObjectFlags(eFlagCloning)) {
        // The whole weight array is taken over unchanged, since the cloned shapes arrive in the
        // source's order.
        mFullWeights = source.mFullWeights;
        return *this;
    }
    const double* weights = source.GetTargetShapeFullWeights();
    for (int i = 0, count = source.GetTargetShapeCount(); i < count; ++i) {
        FbxShape* shape = FbxShape::Create(GetFbxManager(), "");
        if (!shape) continue;
        // Copied as a clone is, so that the new shape does not also join the
        // source's channel.
        shape->SetObjectFlags(eFlagCloning, true);
        shape->Copy(*source.GetTargetShape(i));
        shape->SetObjectFlags(eFlagCloning, false);
        // A target with no weight of its own gets 100.0, the default of AddTargetShape. Example: 3
        // targets but 2 weights gives the third 100.0. A shape whose creation failed is skipped
        // along with its weight.
        AddTargetShape(shape, i < source.mFullWeights.GetCount() ? weights[i] : 100.0);
    }
    return *this;
}

FbxObject* FbxBlendShapeChannel::Clone(int cloneType, FbxObject* container, FbxCloneMap* cloneMap) const
{
    // Only a deep clone rebuilds targets here; other clone types take the base behaviour.
    if (cloneType != eDeepClone) return FbxSubDeformer::Clone(cloneType, container, cloneMap);
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    auto* channel = FbxCast<FbxBlendShapeChannel>(manager->CreateObject(GetRuntimeClassId(), GetName(), container));
    if (!channel) return nullptr;
    channel->Reset();
    // FbxObject's Copy is used so that no shapes are created by copying; the targets come only
    // from the clones below.
    channel->FbxObject::Copy(*this);
    const double* weights = GetTargetShapeFullWeights();
    for (int i = 0, count = GetTargetShapeCount(); i < count; ++i) {
        auto* clone = FbxCast<FbxShape>(GetTargetShape(i)->Clone(eDeepClone, container, cloneMap));
        // A target whose clone failed takes its weight with it.
        if (!clone) continue;
        // The same fallback as in Copy: a target past the end of the weights gets 100.0.
        channel->AddTargetShape(clone, i < mFullWeights.GetCount() ? weights[i] : 100.0);
        FbxCloneMapRecord(cloneMap, GetTargetShape(i), clone, FbxCloneEntry(2, 1, 0));
    }
    channel->DeformPercent.Set(DeformPercent.Get());
    return channel;
}
