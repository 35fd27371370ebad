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

    // A shape may hold only the points where it differs from a geometry (a
    // morph moves a few hundred of tens of thousands): `count` is the
    // shape's point count, and every point not listed reads as `base`'s point
    // of that index (the zero vector past its points, or without base). A
    // later index given twice replaces the earlier. The points not listed
    // are read from a frozen copy of `base`'s points as they are at this call
    // (one copy for all the shapes made from the same points), so the shape's
    // points change only when the shape is edited, whatever is done to `base`
    // afterwards. Any call that needs the whole array (GetControlPoints, a
    // resize, a copy into a plain geometry) expands the shape into a full
    // copy first.
    bool SetMovedPoints(const FbxGeometry* base, int count, const int* indices, const FbxVector4* points,
                        int listed);
    // The same with the shape's base geometry (GetBaseGeometry) as it is now.
    bool SetMovedPoints(int count, const int* indices, const FbxVector4* points, int listed);
    bool HoldsMovedPointsOnly() const { return mMovedOnly; }
    // Whether the points not listed are that geometry's points as they are
    // now, read from the frozen copy it still stands by.
    bool SharesPointsWith(const FbxGeometryBase& geometry) const { return mMovedOnly && geometry.IsFrozenAs(mUnmoved); }
    // The listed points, in increasing index order.
    int GetMovedPointCount() const { return mMovedIndices.GetCount(); }
    const int* GetMovedPointIndices() const { return mMovedIndices.GetArray(); }
    const FbxVector4* GetMovedPoints() const { return mMovedPoints.GetArray(); }

    void InitControlPoints(int count) override;
    void SetControlPointAt(const FbxVector4& point, int index) override;
    FbxVector4 GetControlPointAt(int index) const override;
    int GetControlPointsCount() const override;
    FbxVector4* GetControlPoints() const override;
    void SetControlPointCount(int count) override;
    const FbxVector4* ReadControlPoints() const override;
    bool WriteContent(FbxStream& stream) const override;
    bool ReadContent(FbxStream& stream) override;
    void Compact() override;
    void ClearContent() override;

protected:
    FbxShape(FbxManager* manager, const char* name) : FbxGeometryBase(manager, name) {}
    ~FbxShape() override;

private:
    friend class FbxGeometry;

    // Turns a shape holding moved points only into a full copy; false when
    // the storage cannot be had (the shape is then left as it was).
    bool ExpandMovedPoints() const;
    void DropMovedPoints();
    // After the base copy: holds the source's moved points, reading the same
    // unmoved points as the source does.
    void CopyMovedPoints(const FbxShape& source);
    // Applies the matrix to every point. With `movedBase`, the geometry whose
    // points this shape shared and which moved them by the same matrix, only
    // the listed points are moved and the others are read as its points now.
    void TransformPoints(const FbxAffineMatrix& matrix, const FbxGeometryBase* movedBase);

    FbxArray<int> mIndices;
    bool mMovedOnly = false;
    int mMovedCount = 0;
    FbxArray<int> mMovedIndices;
    FbxArray<FbxVector4> mMovedPoints;
    // The points read where none is listed (none: the zero vector).
    FrozenPoints* mUnmoved = nullptr;
};
