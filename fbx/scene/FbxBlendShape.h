#pragma once

#include "fbx/scene/FbxDeformer.h"

class FbxBlendShapeChannel;
class FbxGeometry;

// The morph deformer of a geometry: one channel per morph as sources, each
// channel holding its target shapes.
class FbxBlendShape : public FbxDeformer
{
    FBX_OBJECT_DECLARE(FbxBlendShape, FbxDeformer);

public:
    FbxObject& Copy(const FbxObject& other) override;
    FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneMap* cloneMap = nullptr) const override;
    FbxStringList GetTypeFlags() const override;
    EDeformerType GetDeformerType() const override { return eBlendShape; }

    bool AddBlendShapeChannel(FbxBlendShapeChannel* channel);
    FbxBlendShapeChannel* RemoveBlendShapeChannel(FbxBlendShapeChannel* channel);
    int GetBlendShapeChannelCount() const;
    FbxBlendShapeChannel* GetBlendShapeChannel(int index);
    const FbxBlendShapeChannel* GetBlendShapeChannel(int index) const;

    // The first geometry this blend shape is a source of; setting another
    // one moves the blend shape there.
    FbxGeometry* GetGeometry() const;
    bool SetGeometry(FbxGeometry* geometry);

    // Disconnects every channel.
    void Reset();

protected:
    FbxBlendShape(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}
};
