#include "fbx/scene/FbxTakeInfo.h"

#include "fbx/base/FbxMemory.h"

#include <new>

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

FbxTakeInfo::~FbxTakeInfo() { ClearLayers(); }

void FbxTakeInfo::ClearLayers()
{
    for (FbxTakeLayerInfo* layer : mLayers) {
        if (!layer) continue;
        layer->~FbxTakeLayerInfo();
        FbxMemFree(layer);
    }
    mLayers.Clear();
}

void FbxTakeInfo::CopyLayers(const FbxTakeInfo& other)
{
    ClearLayers();
    for (const FbxTakeLayerInfo* source : other.mLayers) {
        if (!source) continue;
        void* memory = FbxMemAlloc(sizeof(FbxTakeLayerInfo));
        if (!memory) continue;
        FbxTakeLayerInfo* layer = new (memory) FbxTakeLayerInfo;
        layer->mName = source->mName;
        layer->mId = source->mId;
        if (mLayers.Add(layer) < 0) {
            layer->~FbxTakeLayerInfo();
            FbxMemFree(layer);
        }
    }
    mCurrentLayer = other.mCurrentLayer;
}
