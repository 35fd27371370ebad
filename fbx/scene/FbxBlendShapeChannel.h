#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxSubDeformer.h"

class FbxBlendShape;
class FbxShape;

// One morph of a blend shape: its target shapes as sources, the full weight
// of each target, and the animatable deform percent. The weights stay
// parallel to the targets: weight i belongs to the i-th shape source.
class FbxBlendShapeChannel : public FbxSubDeformer
{
    FBX_OBJECT_DECLARE(FbxBlendShapeChannel, FbxSubDeformer);

public:
    FbxPropertyT<double> DeformPercent;

    FbxObject& Copy(const FbxObject& other) override;
    FbxObject* Clone(int cloneType = eDeepClone, FbxObject* container = nullptr,
                     FbxCloneMap* cloneMap = nullptr) const override;
    FbxStringList GetTypeFlags() const override;
    EType GetSubDeformerType() const override { return eBlendShapeChannel; }

    // Adds weight and connection together, or neither: false for a null
    // shape, a shape already targeted here, or a refused connection.
    bool AddTargetShape(FbxShape* shape, double fullWeight = 100.0);
    // Removes the weight and the connection at the shape's position; null
    // and nothing changed when the shape is not a target.
    FbxShape* RemoveTargetShape(FbxShape* shape);
    int GetTargetShapeCount() const;
    FbxShape* GetTargetShape(int index);
    const FbxShape* GetTargetShape(int index) const;
    int GetTargetShapeIndex(const FbxShape* shape) const;

    double* GetTargetShapeFullWeights() { return mFullWeights.GetArray(); }
    const double* GetTargetShapeFullWeights() const { return mFullWeights.GetArray(); }
    // Exactly count weights, new ones 0.0; a negative count is refused.
    bool ResizeTargetShapeFullWeights(int count);

    FbxBlendShape* GetBlendShapeDeformer(int index = 0) const;
    bool SetBlendShapeDeformer(FbxBlendShape* blendShape);

    // Deform percent 0, no weights, no targets.
    void Reset();

protected:
    FbxBlendShapeChannel(FbxManager* manager, const char* name) : FbxSubDeformer(manager, name) {}
    void Construct(const FbxObject* from) override;
    void ConstructProperties(bool forceSet) override;

private:
    friend class FbxShape;
    void DisconnectAllTargets();

    FbxArray<double> mFullWeights;
};
