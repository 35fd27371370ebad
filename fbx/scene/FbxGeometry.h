#pragma once

#include <functional>
#include <memory>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/scene/FbxDeformer.h"
#include "fbx/scene/FbxGeometryBase.h"

class FbxAnimCurve;
class FbxAnimLayer;
class FbxBlendShapeChannel;
class FbxShape;

// Geometry that deformers (skins, blend shapes) act on, with an optional
// pivot matrix.
class FbxGeometry : public FbxGeometryBase
{
    FBX_OBJECT_DECLARE(FbxGeometry, FbxGeometryBase);

public:
    // Deformers, in connection order; type 0 means any type.
    int GetDeformerCount() const;
    int GetDeformerCount(int type) const;
    FbxDeformer* GetDeformer(int index, FbxStatus* status = nullptr) const;
    FbxDeformer* GetDeformer(int index, int type, FbxStatus* status = nullptr) const;
    // The new deformer's index; -1 for null or a refused connection.
    int AddDeformer(FbxDeformer* deformer);
    FbxDeformer* RemoveDeformer(int index, FbxStatus* status = nullptr);
    void DisconnectBlendShapes();

    // Target shapes through the blend shapes; a blend shape index counts
    // blend-shape deformers only.
    int GetShapeCount() const;
    int GetShapeCount(int blendShapeIndex, int channelIndex, FbxStatus* status = nullptr) const;
    FbxShape* GetShape(int blendShapeIndex, int channelIndex, int shapeIndex, FbxStatus* status = nullptr);
    const FbxShape* GetShape(int blendShapeIndex, int channelIndex, int shapeIndex,
                             FbxStatus* status = nullptr) const;
    bool AddShape(int blendShapeIndex, int channelIndex, FbxShape* shape, double fullWeight = 100.0,
                  FbxStatus* status = nullptr);
    // The curve of a channel's "DeformPercent" in an animation layer.
    FbxAnimCurve* GetShapeChannel(int blendShapeIndex, int channelIndex, FbxAnimLayer* layer, bool create = false,
                                  FbxStatus* status = nullptr);
    void SetChannelDeformPercent(int blendShapeIndex, int channelIndex, double percent);
    double GetChannelDeformPercent(int blendShapeIndex, int channelIndex) const;

    // Shape names of older file formats, per shape index: each shape's own
    // name, the name it takes while converted, and that name with " (Shape)".
    // The forms without an index do every shape when a node uses this geometry.
    void ClearShapeNames();
    void RecordShapeNames(const FbxString& take, int shapeIndex);
    void RecordShapeNames(const FbxString& take);
    void RestoreShapeNames(const FbxString& take, int shapeIndex);
    void RestoreShapeNames(const FbxString& take);
    // The per-shape conversion of an older format's reader, which owns it:
    // called with this geometry, a shape index and the object the reader
    // gave. No reader of such a format is built here, so none is supplied.
    using ShapePropertyConversion = std::function<void(FbxGeometry& geometry, int shapeIndex, FbxObject* object)>;
    // When a node uses this geometry, runs the conversion once for every
    // shape index; without a conversion nothing changes.
    void ConvertShapeProperties(FbxObject* object, const ShapePropertyConversion& conversion = {});

    // The identity when there is no pivot.
    FbxAffineMatrix GetPivot() const;
    void SetPivot(const FbxAffineMatrix& pivot);
    void CopyPivot(const FbxGeometry& other);
    // Moves the control points, the target shapes of the same point count
    // and layer 0's normals by the pivot.
    void ApplyPivot();

    // A "Number" property of that name, animatable, 0.0; kept when present.
    void AddDoubleProperty(const char* name);

    FbxObject& Copy(const FbxObject& other) override;
    FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneMap* cloneMap = nullptr) const override;

protected:
    FbxGeometry(FbxManager* manager, const char* name) : FbxGeometryBase(manager, name) {}
    ~FbxGeometry() override;
    void Construct(const FbxObject* from) override;
    void DestructOwnParts(bool recursive) override;
    // The layer container's step, only when the document changes from none
    // or to none.
    bool JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first) override;

private:
    void CopyDeformers(const FbxGeometry& other);
    FbxBlendShapeChannel* FindShapeChannel(int blendShapeIndex, int channelIndex) const;
    FbxShape* ShapeAt(int shapeIndex) const;
    FbxProperty ShapeProperty(const FbxShape& shape) const;
    FbxObject* TakeCurveNode(const FbxString& take, const FbxProperty& property) const;
    bool StoreShapeNames(int shapeIndex, const FbxString& name, const FbxString& shortName,
                         const FbxString& nodeName);
    void DeletePivot();

    FbxArray<FbxString*> mShapeNames;
    FbxArray<FbxString*> mShortShapeNames;
    FbxArray<FbxString*> mNodeShapeNames;
    FbxAffineMatrix* mPivot = nullptr;
};
