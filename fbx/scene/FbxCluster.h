#pragma once

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxMatrix.h"
#include "fbx/base/FbxString.h"
#include "fbx/scene/FbxSubDeformer.h"

class FbxNode;

// A skin's record for one bone: the link node, how its weights combine, the
// control points it moves with their weights, and the bind matrices.
class FbxCluster : public FbxSubDeformer
{
    FBX_OBJECT_DECLARE(FbxCluster, FbxSubDeformer);

public:
    enum ELinkMode : int
    {
        eNormalize = 0,
        eAdditive = 1,
        eTotalOne = 2,
    };

    // The associate model: its first source, when that is a node.
    FbxProperty SrcModelReference;

    FbxObject& Copy(const FbxObject& other) override;
    FbxStringList GetTypeFlags() const override;
    EType GetSubDeformerType() const override { return eCluster; }

    // Back to the state after construction: no link, no associate model,
    // link mode 1, identity matrices and no control points.
    void Reset();

    // The link is the first node source; a second SetLink adds a source but
    // only renames the link.
    void SetLink(const FbxNode* node);
    FbxNode* GetLink();
    const FbxNode* GetLink() const;

    void SetAssociateModel(FbxNode* node);
    FbxNode* GetAssociateModel() const;

    void SetUserData(const FbxString& identifier, const FbxString& data);
    FbxString GetUserDataId() const { return mUserDataId; }
    FbxString GetUserData() const { return mUserData; }
    // The data when the identifier matches the stored one in any letter case.
    FbxString GetUserData(const FbxString& identifier) const;

    void SetLinkMode(ELinkMode mode) { mLinkMode = mode; }
    ELinkMode GetLinkMode() const { return mLinkMode; }

    // Getters rebuild the matrix from its translation, rotation and scaling:
    // shear and a general fourth column do not come back.
    void SetTransformMatrix(const FbxAffineMatrix& matrix) { mTransform = matrix; }
    FbxAffineMatrix& GetTransformMatrix(FbxAffineMatrix& out) const { return Rebuild(mTransform, out); }
    void SetTransformLinkMatrix(const FbxAffineMatrix& matrix) { mTransformLink = matrix; }
    FbxAffineMatrix& GetTransformLinkMatrix(FbxAffineMatrix& out) const { return Rebuild(mTransformLink, out); }
    void SetTransformAssociateModelMatrix(const FbxAffineMatrix& matrix) { mTransformAssociateModel = matrix; }
    FbxAffineMatrix& GetTransformAssociateModelMatrix(FbxAffineMatrix& out) const
    {
        return Rebuild(mTransformAssociateModel, out);
    }
    void SetTransformParentMatrix(const FbxAffineMatrix& matrix)
    {
        mTransformParent = matrix;
        mIsTransformParentSet = true;
    }
    FbxAffineMatrix& GetTransformParentMatrix(FbxAffineMatrix& out) const { return Rebuild(mTransformParent, out); }
    bool IsTransformParentSet() const { return mIsTransformParentSet; }

    void SetControlPointIWCount(int count);
    // Weights are stored as given; a negative index is ignored.
    void AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    double* GetControlPointWeights() const { return const_cast<double*>(mWeights.GetArray()); }

protected:
    FbxCluster(FbxManager* manager, const char* name) : FbxSubDeformer(manager, name) {}
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

private:
    static FbxAffineMatrix& Rebuild(const FbxMatrix& stored, FbxAffineMatrix& out);

    FbxString mLinkName;
    FbxString mAssociateModelName;
    ELinkMode mLinkMode = eAdditive;
    FbxString mUserDataId;
    FbxString mUserData;
    FbxArray<int> mIndices;
    FbxArray<double> mWeights;
    FbxMatrix mTransform;
    FbxMatrix mTransformLink;
    FbxMatrix mTransformAssociateModel;
    FbxMatrix mTransformParent;
    bool mIsTransformParentSet = false;
};
