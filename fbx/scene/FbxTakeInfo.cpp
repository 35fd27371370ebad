/*
 * Copies and frees a take record whose layer list owns its entries. The copy constructor and
 * assignment both copy the plain fields, then call CopyLayers. CopyLayers frees the current
 * layers, appends a fresh copy of each non-null source layer and copies the current-layer index.
 * The destructor frees the layers the same way.
 */
#include "fbx/scene/FbxTakeInfo.h"


FbxTakeInfo::FbxTakeInfo(const FbxTakeInfo& other)
    : mName(other.mName),
      mAuxiliaryName(other.mAuxiliaryName),
      mDescription(other.mDescription),
      mSelected(other.mSelected),
      mLocalTimeSpan(other.mLocalTimeSpan),
      mReferenceTimeSpan(other.mReferenceTimeSpan),
      mTimeOffset(other.mTimeOffset),
      mTimeOffsetKind(other.mTimeOffsetKind)
{
    CopyLayers(other);
}

FbxTakeInfo& FbxTakeInfo::operator=(const FbxTakeInfo& other)
{
    // Returning early on self-assignment matters here: CopyLayers would otherwise delete the very
    // layers it is about to copy from.
    if (this == &other) return *this;
    mName = other.mName;
    mAuxiliaryName = other.mAuxiliaryName;
    mDescription = other.mDescription;
    mSelected = other.mSelected;
    mLocalTimeSpan = other.mLocalTimeSpan;
    mReferenceTimeSpan = other.mReferenceTimeSpan;
    mTimeOffset = other.mTimeOffset;
    mTimeOffsetKind = other.mTimeOffsetKind;
    CopyLayers(other);
    return *this;
}

FbxTakeInfo::~FbxTakeInfo() { mLayers.DeleteEntriesAndClear(); }

void FbxTakeInfo::CopyLayers(const FbxTakeInfo& other)
{
    mLayers.DeleteEntriesAndClear();
    for (const FbxTakeLayerInfo* source : other.mLayers)
        if (source) FbxAppendNew(mLayers, *source);
    mCurrentLayer = other.mCurrentLayer;
}
