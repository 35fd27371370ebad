/*
 * Implements the skeleton node attribute: Size and LimbLength properties, a skeleton type that
 * decides its type name, type flags and whether Color is saved, a limb-node colour, a root test
 * and copy. Construct resets properties only for a fresh object (from is null). eEffector is named
 * and flagged like eRoot.
 */
#include "fbx/scene/FbxSkeleton.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/scene/FbxNode.h"

FBX_OBJECT_IMPLEMENT(FbxSkeleton)

void FbxSkeleton::ConstructProperties(bool forceSet)
{
    FbxNodeAttribute::ConstructProperties(forceSet);
    FbxProperty::InitDouble(Size, this, "Size", FbxNumberDT, 100.0, forceSet);
    FbxProperty::InitDouble(LimbLength, this, "LimbLength", FbxNumberDT, 1.0, forceSet);
    // LimbLength exists on every skeleton but is hidden.
    LimbLength.ModifyFlag(FbxPropertyFlags::eHidden, true);
}

void FbxSkeleton::Construct(const FbxObject* from)
{
    FbxNodeAttribute::Construct(from);
    Reset(from == nullptr);
}

// Must be rerun after each type change; SetSkeletonType and Copy do so.
void FbxSkeleton::UpdateColorSavable() { Color.ModifyFlag(FbxPropertyFlags::eNotSavable, !IsLimbType(mSkeletonType)); }

void FbxSkeleton::Reset(bool resetProperties)
{
    mSkeletonType = eRoot;
    if (resetProperties) {
        Color.Set(FbxDouble3{{0.8, 0.8, 0.8}});
        UpdateColorSavable();
        Size.Set(100.0);
        LimbLength.Set(1.0);
    }
    mLimbNodeColorSet = false;
    mSkeletonTypeSet = false;
}

void FbxSkeleton::SetSkeletonType(EType type)
{
    mSkeletonType = type;
    mSkeletonTypeSet = true;
    UpdateColorSavable();
}

const char* FbxSkeleton::GetTypeName() const
{
    switch (mSkeletonType) {
    case eRoot:
    case eEffector:
        return "Root";
    case eLimb:
        return "Limb";
    case eLimbNode:
        return "LimbNode";
    default:
        // Any value outside the four enumerators gets an empty name.
        return "";
    }
}

FbxStringList FbxSkeleton::GetTypeFlags() const
{
    FbxStringList flags;
    switch (mSkeletonType) {
    case eRoot:
    case eEffector:
        flags.Add("Null");
        flags.Add("Skeleton");
        flags.Add("Root");
        break;
    case eLimb:
    case eLimbNode:
        flags.Add("Skeleton");
        break;
    default:
        break;
    }
    return flags;
}

bool FbxSkeleton::SetLimbNodeColor(const FbxColor& color)
{
    if (!IsLimbType(mSkeletonType)) return false;
    Color.Set(FbxDouble3{{color.mRed, color.mGreen, color.mBlue}});
    mLimbNodeColorSet = true;
    return true;
}

FbxColor FbxSkeleton::GetLimbNodeColor() const
{
    FbxDouble3 rgb = Color.GetDouble3();
    // Alpha is always 1.0 because Color holds only red, green and blue.
    return FbxColor(rgb[0], rgb[1], rgb[2], 1.0);
}

bool FbxSkeleton::IsSkeletonRoot() const
{
    // Only the first node using this attribute is checked; with no node it is not a root.
    FbxNode* node = GetNode(0);
    if (!node) return false;
    FbxNode* parent = node->GetParent();
    return !parent || !parent->GetSkeleton();
}

FbxObject& FbxSkeleton::Copy(const FbxObject& other)
{
    if (!CanCopyFrom(other)) return *this;
    const FbxSkeleton& source = static_cast<const FbxSkeleton&>(other);
    // Defaults are restored before the base copy overwrites properties.
    Reset(true);
    FbxObject::Copy(other);
    mSkeletonType = source.mSkeletonType;
    mSkeletonTypeSet = true;
    UpdateColorSavable();
    // LimbLength is taken from the source only for eLimb.
    if (source.mSkeletonType == eLimb) LimbLength.Set(source.LimbLength.Get());
    if (IsLimbType(source.mSkeletonType)) {
        FbxColor color = source.GetLimbNodeColor();
        if (IsLimbType(mSkeletonType)) {
            Color.Set(FbxDouble3{{color.mRed, color.mGreen, color.mBlue}});
            mLimbNodeColorSet = true;
        }
    }
    // The source's flag replaces the one set just above.
    mLimbNodeColorSet = source.mLimbNodeColorSet;
    return *this;
}
