#pragma once

// One take: a named time range whose members are animation layers.

#include "fbx/base/FbxTime.h"
#include "fbx/scene/FbxDocument.h"

class FbxTakeInfo;

class FbxAnimStack : public FbxCollection
{
    FBX_OBJECT_DECLARE(FbxAnimStack, FbxCollection);

public:
    FbxProperty Description;
    FbxProperty LocalStart;
    FbxProperty LocalStop;
    FbxProperty ReferenceStart;
    FbxProperty ReferenceStop;

    FbxTimeSpan GetLocalTimeSpan() const;
    bool SetLocalTimeSpan(const FbxTimeSpan& span);
    FbxTimeSpan GetReferenceTimeSpan() const;
    bool SetReferenceTimeSpan(const FbxTimeSpan& span);
    // Description and times from the take, or cleared without one.
    bool Reset(const FbxTakeInfo* take = nullptr);
    int GetLayerCount() const;

protected:
    FbxAnimStack(FbxManager* manager, const char* name) : FbxCollection(manager, name) {}
    void ConstructProperties(bool forceSet) override;
    void DestructOwnParts(bool recursive) override;
};
