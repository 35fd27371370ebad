#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxGeometryBase.h"

class FbxBlendShapeChannel;
class FbxGeometry;

// A morph target: control points of its own, joined to one blend-shape
// channel as a source, with optional indices into the base geometry.
class FbxShape : public FbxGeometryBase
{
    FBX_OBJECT_DECLARE(FbxShape, FbxGeometryBase);

public:
    FbxObject& Copy(const FbxObject& other) override;
    FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneMap* cloneMap = nullptr) const override;
    FbxStringList GetTypeFlags() const override;
    EType GetAttributeType() const override { return eShape; }

    FbxBlendShapeChannel* GetBlendShapeChannel() const;
    // Leaves the current channel and joins the new one through the channels'
    // own target operations, so that their weights stay parallel.
    bool SetBlendShapeChannel(FbxBlendShapeChannel* channel);
    // The geometry of the blend shape of this shape's channel, or null.
    FbxGeometry* GetBaseGeometry() const;

    // A negative index is ignored.
    void AddControlPointIndex(int index);
    int GetControlPointIndicesCount() const { return mIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mIndices.GetArray()); }
    void SetControlPointIndicesCount(int count);

    // No indices, no channel.
    void Reset();

protected:
    FbxShape(FbxManager* manager, const char* name) : FbxGeometryBase(manager, name) {}

private:
    FbxArray<int> mIndices;
};
