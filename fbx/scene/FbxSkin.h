#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxDeformer.h"

class FbxCluster;
class FbxGeometry;

// The skin deformer: one cluster per influencing bone as sources, a deform
// accuracy, a skinning type and optional per-control-point blend weights.
class FbxSkin : public FbxDeformer
{
    FBX_OBJECT_DECLARE(FbxSkin, FbxDeformer);

public:
    enum EType : int
    {
        eRigid = 0,
        eLinear = 1,
        eDualQuaternion = 2,
        eBlend = 3,
    };

    // The arrays are not copied; the other skin's clusters are copied into
    // new clusters that follow this skin's own.
    FbxObject& Copy(const FbxObject& other) override;
    FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneMap* cloneMap = nullptr) const override;
    FbxStringList GetTypeFlags() const override;
    EDeformerType GetDeformerType() const override { return eSkin; }

    void SetDeformAccuracy(double accuracy) { mDeformAccuracy = accuracy; }
    double GetDeformAccuracy() const { return mDeformAccuracy; }
    void SetSkinningType(EType type) { mSkinningType = type; }
    EType GetSkinningType() const { return mSkinningType; }

    bool AddCluster(FbxCluster* cluster);
    FbxCluster* RemoveCluster(FbxCluster* cluster);
    int GetClusterCount() const;
    FbxCluster* GetCluster(int index);
    const FbxCluster* GetCluster(int index) const;

    // The first geometry this skin is a source of; setting another one
    // moves the skin there.
    FbxGeometry* GetGeometry() const;
    bool SetGeometry(FbxGeometry* geometry);

    void SetControlPointIWCount(int count);
    // Clamps the weight into 0..1; a negative index is ignored.
    void AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    double* GetControlPointBlendWeights() const { return const_cast<double*>(mWeights.GetArray()); }

protected:
    FbxSkin(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}
    void Construct(const FbxObject* from) override;

private:
    double mDeformAccuracy = 50.0;
    EType mSkinningType = eRigid;
    FbxArray<int> mIndices;
    FbxArray<double> mWeights;
};
