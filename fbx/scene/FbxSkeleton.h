#pragma once

#include "fbx/base/FbxColor.h"
#include "fbx/scene/FbxNodeAttribute.h"

// The attribute of a bone: the root of a skeleton, a limb or a limb node,
// with its display size and limb length.
class FbxSkeleton : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxSkeleton, FbxNodeAttribute);

public:
    enum EType : int
    {
        eRoot = 0,
        eLimb = 1,
        eLimbNode = 2,
        eEffector = 3,
    };

    FbxPropertyT<double> Size;
    FbxPropertyT<double> LimbLength;

    FbxNodeAttribute::EType GetAttributeType() const override { return FbxNodeAttribute::eSkeleton; }
    const char* GetTypeName() const override;
    FbxStringList GetTypeFlags() const override;
    FbxObject& Copy(const FbxObject& other) override;

    // "Color" is written to files only for limbs and limb nodes.
    void SetSkeletonType(EType type);
    EType GetSkeletonType() const { return mSkeletonType; }
    bool IsSkeletonTypeSet() const { return mSkeletonTypeSet; }
    static EType GetSkeletonTypeDefaultValue() { return eRoot; }
    static double GetLimbLengthDefaultValue() { return 1.0; }
    static double GetSizeDefaultValue() { return 100.0; }
    static FbxColor GetLimbNodeColorDefaultValue() { return FbxColor(0.8, 0.8, 0.8, 1.0); }

    // Only limbs and limb nodes take a colour; false otherwise.
    bool SetLimbNodeColor(const FbxColor& color);
    FbxColor GetLimbNodeColor() const;
    bool IsLimbNodeColorSet() const { return mLimbNodeColorSet; }

    // True when the first node using this skeleton has no parent or a parent
    // that carries no skeleton.
    bool IsSkeletonRoot() const;

    void Reset(bool resetProperties = true);

protected:
    FbxSkeleton(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

private:
    static bool IsLimbType(int type) { return type == eLimb || type == eLimbNode; }
    void UpdateColorSavable();

    EType mSkeletonType = eRoot;
    bool mLimbNodeColorSet = false;
    bool mSkeletonTypeSet = false;
};
