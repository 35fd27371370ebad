#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxGeometryBase.h"

class FbxAffineMatrix;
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

    // A shape may hold only the points where it differs from its base
    // geometry (a morph moves a few hundred of tens of thousands): `count`
    // is the shape's point count, every point not listed reads as the base
    // geometry's point of that index (the zero vector without base). A
    // later index given twice replaces the earlier. Any call that needs the
    // whole array (GetControlPoints, a resize, a copy into a plain geometry)
    // expands the shape into a full copy first.
    bool SetMovedPoints(int count, const int* indices, const FbxVector4* points, int listed);
    bool HoldsMovedPointsOnly() const { return mMovedOnly; }
    // The listed points, in increasing index order.
    int GetMovedPointCount() const { return mMovedIndices.GetCount(); }
    const int* GetMovedPointIndices() const { return mMovedIndices.GetArray(); }
    const FbxVector4* GetMovedPoints() const { return mMovedPoints.GetArray(); }
    // Applies the matrix to the listed points only (the others follow the
    // base geometry); a shape holding a full copy transforms every point.
    void TransformPoints(const FbxAffineMatrix& matrix);

    void InitControlPoints(int count) override;
    void SetControlPointAt(const FbxVector4& point, int index) override;
    FbxVector4 GetControlPointAt(int index) const override;
    int GetControlPointsCount() const override;
    FbxVector4* GetControlPoints() const override;
    void SetControlPointCount(int count) override;
    int GetMemoryUsage() const override;
    bool WriteContent(FbxStream& stream) const override;
    bool ReadContent(FbxStream& stream) override;
    void Compact() override;
    void ClearContent() override;

protected:
    FbxShape(FbxManager* manager, const char* name) : FbxGeometryBase(manager, name) {}

private:
    // Turns a shape holding moved points only into a full copy; false when
    // the storage cannot be had (the shape is then left as it was).
    bool ExpandMovedPoints() const;
    void DropMovedPoints();

    FbxArray<int> mIndices;
    bool mMovedOnly = false;
    int mMovedCount = 0;
    FbxArray<int> mMovedIndices;
    FbxArray<FbxVector4> mMovedPoints;
};
