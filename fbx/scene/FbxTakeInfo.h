#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"

#include <cstdint>
#include <new>
#include <utility>

// Makes a record with FbxMemAlloc and appends it to an array that owns its
// entries (FbxArray::DeleteEntriesAndClear); null when either step fails.
template <class T, class... Args>
T* FbxAppendNew(FbxArray<T*>& array, Args&&... args)
{
    void* memory = FbxMemAlloc(sizeof(T));
    if (!memory) return nullptr;
    T* record = new (memory) T(std::forward<Args>(args)...);
    if (array.Add(record) < 0) {
        record->~T();
        FbxMemFree(record);
        return nullptr;
    }
    return record;
}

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
    void CopyLayers(const FbxTakeInfo& other);
};
