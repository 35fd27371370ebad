#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"

#include <cstdint>

// One named layer of a take.
struct FbxTakeLayerInfo
{
    FbxString mName;
    int mId = 0;
};

// A plain record describing one take of a document; it owns its layers.
class FbxTakeInfo
{
public:
    FbxTakeInfo() = default;
    FbxTakeInfo(const FbxTakeInfo& other);
    FbxTakeInfo& operator=(const FbxTakeInfo& other);
    virtual ~FbxTakeInfo();

    FbxString mName;
    FbxString mAuxiliaryName;
    FbxString mDescription;
    bool mSelected = true;
    FbxTimeSpan mLocalTimeSpan;
    FbxTimeSpan mReferenceTimeSpan;
    int64_t mTimeOffset = 0;
    int mTimeOffsetKind = 1;
    FbxArray<FbxTakeLayerInfo*> mLayers;
    int mCurrentLayer = -1;

private:
    void ClearLayers();
    void CopyLayers(const FbxTakeInfo& other);
};
