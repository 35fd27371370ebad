/*
 * Implements a skin cluster's setup, reset, copy and accessors. The link is the cluster's first
 * FbxNode source. The associate model is the source of SrcModelReference. Both names are also
 * cached as strings. Reset returns the cluster to its constructed state, and Copy calls it first
 * so nothing of the old state survives. Control point indices and weights sit in parallel arrays
 * that these methods keep paired. Matrices are stored whole and rebuilt from translation, rotation
 * and scaling when read.
 */
#include "fbx/scene/FbxCluster.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxNode.h"

FBX_OBJECT_IMPLEMENT(FbxCluster)

void FbxCluster::ConstructProperties(bool forceSet)
{
    FbxSubDeformer::ConstructProperties(forceSet);
    // The associate model is whatever is connected to this reference as a source; it starts with
    // none.
    FbxProperty::InitReference(SrcModelReference, this, "SrcModelReference", FbxObjectDT, nullptr, forceSet, 0);
}

void FbxCluster::Construct(const FbxObject* from)
{
    FbxSubDeformer::Construct(from);
    // Reset runs after the base, so a cluster built from a model still starts with no link, no
    // associate model and no control points; only Copy carries values over.
    Reset();
}

FbxStringList FbxCluster::GetTypeFlags() const
{
    FbxStringList flags;
    flags.Add("SubDeformer");
    return flags;
}

void FbxCluster::Reset()
{
    mUserDataId = "";
    mUserData = "";
    mLinkMode = eAdditive;
    mTransform.SetIdentity();
    mTransformLink.SetIdentity();
    mTransformAssociateModel.SetIdentity();
    mTransformParent.SetIdentity();
    mIsTransformParentSet = false;
    mIndices.Clear();
    mWeights.Clear();
    mLinkName = "";
    mAssociateModelName = "";
    // Only the node GetLink returns is disconnected; if SetLink was called twice, the second node
    // stays a source and becomes the link.
    if (FbxNode* link = GetLink()) DisconnectSrcObject(link);
    // The reference is emptied only when the property is valid and accepts the set request;
    // otherwise the model stays connected though its cached name is already empty.
    if (SrcModelReference.IsValid() && SrcModelReference.NotifySetRequest()) SrcModelReference.DisconnectAllSrcObject();
}

FbxObject& FbxCluster::Copy(const FbxObject& other)
{
    // A refused copy leaves this cluster untouched, not even reset.
    if (!CanCopyFrom(other)) return *this;
    const auto& source = static_cast<const FbxCluster&>(other);
    // Reset comes first, so this cluster's own link and associate model are dropped and the result
    // holds only the source's connections.
    Reset();
    FbxSubDeformer::Copy(other);
    // Only the source's link is connected, not any other node sources it has.
    if (const FbxNode* link = source.GetLink()) {
        ConnectSrcObject(const_cast<FbxNode*>(link));
        mLinkName = link->GetName();
    }
    SetAssociateModel(source.GetAssociateModel());
    mUserDataId = source.mUserDataId;
    mUserData = source.mUserData;
    mLinkMode = source.mLinkMode;
    mTransform = source.mTransform;
    mTransformLink = source.mTransformLink;
    mTransformAssociateModel = source.mTransformAssociateModel;
    mTransformParent = source.mTransformParent;
    mIsTransformParentSet = source.mIsTransformParentSet;
    mIndices = source.mIndices;
    mWeights = source.mWeights;
    return *this;
}

void FbxCluster::SetLink(const FbxNode* node)
{
    if (!node) return;
    ConnectSrcObject(const_cast<FbxNode*>(node));
    mLinkName = node->GetName();
}

FbxNode* FbxCluster::GetLink() { return GetSrcObject<FbxNode>(); }
const FbxNode* FbxCluster::GetLink() const { return GetSrcObject<FbxNode>(); }

void FbxCluster::SetAssociateModel(FbxNode* node)
{
    if (SrcModelReference.NotifySetRequest()) {
        SrcModelReference.DisconnectAllSrcObject();
        // The inherit type and set notice follow only a successful connection, but the cached name
        // below changes either way.
        if (SrcModelReference.ConnectSrcObject(node)) {
            SrcModelReference.SetValueInheritType(0);
            SrcModelReference.NotifySet();
        }
    }
    mAssociateModelName = node ? node->GetName() : "";
}

FbxNode* FbxCluster::GetAssociateModel() const
{
    SrcModelReference.NotifyGet();
    // Null when the first source is not a node.
    return FbxCast<FbxNode>(SrcModelReference.GetSrcObject());
}

void FbxCluster::SetUserData(const FbxString& identifier, const FbxString& data)
{
    mUserDataId = identifier;
    mUserData = data;
}

FbxString FbxCluster::GetUserData(const FbxString& identifier) const
{
    // With the stored identifier "Id", asking for "ID" returns the data; any other identifier
    // returns an empty string.
    return mUserDataId.CompareIgnoreCase(identifier.Buffer()) == 0 ? mUserData : FbxString();
}

void FbxCluster::SetControlPointIWCount(int count)
{
    // Both arrays are resized together so index i and weight i stay paired.
    mIndices.Resize(count);
    mWeights.Resize(count);
}

void FbxCluster::AddControlPointIndex(int index, double weight)
{
    // The weight is dropped with its index so the arrays stay the same length.
    if (index < 0) return;
    mIndices.Add(index);
    mWeights.Add(weight);
}

FbxAffineMatrix& FbxCluster::Rebuild(const FbxMatrix& stored, FbxAffineMatrix& out)
{
    FbxAffineMatrix affine;
    // The stored rows are copied one by one into an affine matrix, and out is rebuilt from that
    // matrix's translation, rotation and scaling; out is returned too, so a getter can sit inside
    // an expression.
    for (int row = 0; row < 4; ++row) affine.SetRow(row, stored.GetRow(row));
    out.SetTRS(affine.GetTranslation(), affine.GetRotation(), affine.GetScaling());
    return out;
}
