/*
 * Implements a morph-target shape: its membership in one blend-shape channel, the lookup of its
 * base geometry through that channel's deformer, its list of control-point indices, reset, copy
 * and deep clone. Channel membership changes only through JoinChannel, which uses the channel's
 * own RemoveTargetShape and AddTargetShape so the channel's weights follow its targets. Copy
 * resets this shape, copies the geometry data, rejoins the source's channel at the source's full
 * weight, then takes the indices and moved points. Clone sets the cloning flag around Copy, so a
 * deep clone is not joined to the source's channel.
 */
#include "fbx/scene/FbxShape.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxGeometry.h"

FBX_OBJECT_IMPLEMENT(FbxShape)

namespace {

// Joins a channel with a weight; the channel keeps weights and targets in step.
bool JoinChannel(FbxShape* shape, FbxBlendShapeChannel* channel, double fullWeight)
{
    FbxBlendShapeChannel* current = shape->GetBlendShapeChannel();
    // The `current` test sends a null request with no current channel on to the last line, which
    // returns true.
    if (current == channel && current) return true;
    // The old channel is left before the new one is joined, so a null channel simply detaches the
    // shape.
    if (current) current->RemoveTargetShape(shape);
    return channel ? channel->AddTargetShape(shape, fullWeight) : true;
}

}  // namespace

FbxStringList FbxShape::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("Shape");
    return flags;
}

FbxBlendShapeChannel* FbxShape::GetBlendShapeChannel() const { return GetDstObject<FbxBlendShapeChannel>(); }

// 100.0 is the full weight a shape joins with when set by hand.
bool FbxShape::SetBlendShapeChannel(FbxBlendShapeChannel* channel) { return JoinChannel(this, channel, 100.0); }

FbxGeometry* FbxShape::GetBaseGeometry() const
{
    FbxBlendShapeChannel* channel = GetBlendShapeChannel();
    FbxBlendShape* blendShape = channel ? channel->GetBlendShapeDeformer() : nullptr;
    return blendShape ? blendShape->GetGeometry() : nullptr;
}

void FbxShape::AddControlPointIndex(int index)
{
    // Duplicates are kept; only negative values are dropped.
    if (index >= 0) mIndices.Add(index);
}

void FbxShape::SetControlPointIndicesCount(int count) { mIndices.Resize(count); }

void FbxShape::Reset()
{
    mIndices.Clear();
    if (FbxBlendShapeChannel* channel = GetBlendShapeChannel()) {
        // A channel that does not list the shape as a target (a plain
        // connection made by hand) is let go directly.
        if (!channel->RemoveTargetShape(this)) DisconnectDstObject(channel);
    }
}

FbxObject& FbxShape::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxShape&>(other);
    // Reset runs first so the shape never stays in its previous channel or keeps old indices.
    Reset();
    FbxGeometryBase::Copy(other);
    // Set only while Clone runs, so clones skip this step.
    if (!GetObjectFlags(eFlagCloning)) {
        if (FbxBlendShapeChannel* channel = source.GetBlendShapeChannel()) {
            int index = channel->GetTargetShapeIndex(&source);
            // The source's weight is looked up by its target index in the channel and carried
            // over.
            JoinChannel(this, channel, channel->mFullWeights.GetAt(index, 100.0));
        }
    }
    mIndices = source.mIndices;
    // Must follow FbxGeometryBase::Copy, which would otherwise leave the moved-point state out of
    // step with the copied data.
    CopyMovedPoints(source);
    return *this;
}

FbxObject* FbxShape::Clone(int cloneType, FbxObject* container, FbxCloneMap* cloneMap) const
{
    if (cloneType != eDeepClone) return FbxGeometryBase::Clone(cloneType, container, cloneMap);
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    auto* shape = FbxCast<FbxShape>(manager->CreateObject(GetRuntimeClassId(), GetName(), container));
    if (!shape) return nullptr;
    shape->SetObjectFlags(eFlagCloning, true);
    shape->Copy(*this);
    shape->SetObjectFlags(eFlagCloning, false);
    FbxCloneMapRecord(cloneMap, this, shape, FbxCloneEntry(2, 1, 0));
    return shape;
}
