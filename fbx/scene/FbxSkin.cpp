/*
 * Implements the skin deformer: deform accuracy, skinning type, clusters connected as sources, the
 * geometry it is a source of, and per-control-point indices with blend weights kept in two
 * parallel arrays. Copy copies the settings and, unless cloning, copies each source cluster into a
 * new cluster connected to this skin. Deep Clone sets the cloning flag around Copy and connects
 * deep clones of the clusters, recording each in the clone map.
 */
#include "fbx/scene/FbxSkin.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxGeometry.h"

FBX_OBJECT_IMPLEMENT(FbxSkin)

void FbxSkin::Construct(const FbxObject* from)
{
    FbxDeformer::Construct(from);
    mDeformAccuracy = 50.0;
    mSkinningType = eRigid;
}

FbxStringList FbxSkin::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("Deformer");
    return flags;
}

FbxObject& FbxSkin::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxSkin&>(other);
    FbxDeformer::Copy(other);
    mDeformAccuracy = source.mDeformAccuracy;
    mSkinningType = source.mSkinningType;
    // The clone copies its clusters itself.
    if (GetObjectFlags(eFlagCloning)) return *this;
    for (int i = 0, count = source.GetClusterCount(); i < count; ++i) {
        FbxCluster* cluster = FbxCluster::Create(GetFbxManager(), "");
        // A cluster that cannot be created is skipped; the rest still copy.
        if (!cluster) continue;
        cluster->Copy(*source.GetCluster(i));
        ConnectSrcObject(cluster);
    }
    return *this;
}

FbxObject* FbxSkin::Clone(int cloneType, FbxObject* container, FbxCloneMap* cloneMap) const
{
    if (cloneType != eDeepClone) return FbxDeformer::Clone(cloneType, container, cloneMap);
    FbxManager* manager = GetFbxManager();
    if (!manager) return nullptr;
    auto* skin = FbxCast<FbxSkin>(manager->CreateObject(GetRuntimeClassId(), GetName(), container));
    if (!skin) return nullptr;
    skin->SetObjectFlags(eFlagCloning, true);
    skin->Copy(*this);
    skin->SetObjectFlags(eFlagCloning, false);
    for (int i = 0, count = GetClusterCount(); i < count; ++i) {
        // Cluster clones go into the same container as the skin.
        auto* clone = FbxCast<FbxCluster>(GetCluster(i)->Clone(eDeepClone, container, cloneMap));
        if (!clone) continue;
        skin->ConnectSrcObject(clone);
        FbxCloneMapRecord(cloneMap, GetCluster(i), clone, FbxCloneEntry(2, 1, 0));
    }
    return skin;
}

// A null cluster is rejected; otherwise the connection's result is returned.
bool FbxSkin::AddCluster(FbxCluster* cluster) { return cluster && ConnectSrcObject(cluster); }

FbxCluster* FbxSkin::RemoveCluster(FbxCluster* cluster)
{
    // The cluster is returned only when disconnecting it succeeded.
    return cluster && DisconnectSrcObject(cluster) ? cluster : nullptr;
}

int FbxSkin::GetClusterCount() const { return GetSrcObjectCount<FbxCluster>(); }
FbxCluster* FbxSkin::GetCluster(int index) { return GetSrcObject<FbxCluster>(index); }
const FbxCluster* FbxSkin::GetCluster(int index) const { return GetSrcObject<FbxCluster>(index); }

FbxGeometry* FbxSkin::GetGeometry() const { return GetDstObject<FbxGeometry>(); }

// Disconnects from the current geometry before connecting to the new one.
bool FbxSkin::SetGeometry(FbxGeometry* geometry) { return FbxMoveToDestination(this, geometry); }

void FbxSkin::SetControlPointIWCount(int count)
{
    // Both arrays are resized together so indices and weights stay parallel.
    mIndices.Resize(count);
    mWeights.Resize(count);
}

void FbxSkin::AddControlPointIndex(int index, double weight)
{
    if (index < 0) return;
    mIndices.Add(index);
    // E.g. -0.5 becomes 0.0, 1.7 becomes 1.0 and 0.3 stays; both arrays grow together.
    mWeights.Add(weight <= 0.0 ? 0.0 : (weight >= 1.0 ? 1.0 : weight));
}
