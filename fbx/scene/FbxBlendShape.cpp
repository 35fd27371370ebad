/*
 * Manages a blend shape deformer's channels as source connections of the object, and its geometry
 * as a destination. Channels are added, removed, counted and indexed through that connection list,
 * so channel order is connection order. Copy and Clone both call Reset first, so existing channels
 * are dropped, then rebuild the channels. Copy creates a fresh channel for each source channel and
 * copies into it, unless the object is flagged as being cloned. Clone deep-clones each channel
 * into the container and records each pair in the clone map.
 */
#include "fbx/scene/FbxBlendShape.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxGeometry.h"

FBX_OBJECT_IMPLEMENT(FbxBlendShape)

FbxStringList FbxBlendShape::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("Deformer");
    return flags;
}

bool FbxBlendShape::AddBlendShapeChannel(FbxBlendShapeChannel* channel)
{
    // A null channel gives false without touching connections; otherwise the result is whatever
    // ConnectSrcObject reports.
    return channel && ConnectSrcObject(channel);
}

FbxBlendShapeChannel* FbxBlendShape::RemoveBlendShapeChannel(FbxBlendShapeChannel* channel)
{
    // The same pointer comes back on success, so the caller still holds the channel; null for a
    // null channel or a refused disconnect.
    return channel && DisconnectSrcObject(channel) ? channel : nullptr;
}

int FbxBlendShape::GetBlendShapeChannelCount() const { return GetSrcObjectCount<FbxBlendShapeChannel>(); }

FbxBlendShapeChannel* FbxBlendShape::GetBlendShapeChannel(int index)
{
    return GetSrcObject<FbxBlendShapeChannel>(index);
}

const FbxBlendShapeChannel* FbxBlendShape::GetBlendShapeChannel(int index) const
{
    return GetSrcObject<FbxBlendShapeChannel>(index);
}

FbxGeometry* FbxBlendShape::GetGeometry() const { return GetDstObject<FbxGeometry>(); }

bool FbxBlendShape::SetGeometry(FbxGeometry* geometry) { return FbxMoveToDestination(this, geometry); }

void FbxBlendShape::Reset()
{
    // Collected first: disconnecting changes the source list.
    FbxArray<FbxBlendShapeChannel*> channels;
    for (int i = 0, count = GetBlendShapeChannelCount(); i < count; ++i) channels.Add(GetBlendShapeChannel(i));
    for (FbxBlendShapeChannel* channel : channels) DisconnectSrcObject(channel);
}

FbxObject& FbxBlendShape::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxBlendShape&>(other);
    // Old channels are disconnected before copying, so the result holds only the source's channels
    // and not both sets.
    Reset();
    FbxDeformer::Copy(other);
    // A scene clone connects the cloned channels itself.
    if (GetObjectFlags(eFlagCloning)) return *this;
    for (int i = 0, count = source.GetBlendShapeChannelCount(); i < count; ++i) {
        // A failed creation skips that channel, so the copy can end with fewer channels than the
        // source.
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(GetFbxManager(), "");
        if (!channel) continue;
        channel->Copy(*source.GetBlendShapeChannel(i));
        ConnectSrcObject(channel);
    }
    return *this;
}

FbxObject* FbxBlendShape::Clone(int cloneType, FbxObject* container, FbxCloneMap* cloneMap) const
{
    // Only a deep clone rebuilds channels here; every other clone type takes the base behaviour.
    if (cloneType != eDeepClone) return FbxDeformer::Clone(cloneType, container, cloneMap);
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    auto* blendShape = FbxCast<FbxBlendShape>(manager->CreateObject(GetRuntimeClassId(), GetName(), container));
    if (!blendShape) return nullptr;
    blendShape->Reset();
    // FbxObject's Copy is called rather than this class's, so no channels are built by the copy;
    // they come only from the clones below.
    blendShape->FbxObject::Copy(*this);
    for (int i = 0, count = GetBlendShapeChannelCount(); i < count; ++i) {
        auto* clone = FbxCast<FbxBlendShapeChannel>(GetBlendShapeChannel(i)->Clone(eDeepClone, container, cloneMap));
        if (!clone) continue;
        blendShape->ConnectSrcObject(clone);
        FbxCloneMapRecord(cloneMap, GetBlendShapeChannel(i), clone, FbxCloneEntry(2, 1, 0));
    }
    return blendShape;
}
