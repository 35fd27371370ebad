#pragma once
// The older form of a curve node: a tree of named legacy nodes whose leaves
// each point at one curve engine. A leaf either borrows its engine (that of
// a curve object) or owns it (a temporary engine made for a channel without
// a curve). Only quaternion evaluation uses it here.

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxString.h"
#include "fbx/base/FbxTime.h"

class KFCurve;

class KFCurveNode
{
public:
    enum EType { eOther = 0, eTranslation = 1, eRotation = 2, eScaling = 3, eQuaternion = 4 };
    // Quaternion interpolation modes; 0 interpolates each angle on its own.
    enum EQuatMode { eQuatOff = 0, eQuatClassic = 1, eQuatSlerp = 2, eQuatCubic = 3, eQuatTangentDependent = 4 };

    KFCurveNode(const char* name, int type);
    // Children go with the node, and so do the engines it owns.
    ~KFCurveNode();
    KFCurveNode(const KFCurveNode&) = delete;
    KFCurveNode& operator=(const KFCurveNode&) = delete;

    const FbxString& GetName() const { return mName; }
    int GetType() const { return mType; }

    // Takes ownership of the child.
    void Add(KFCurveNode* child);
    int GetCount() const { return mChildren.GetCount(); }
    KFCurveNode* Get(int index) const;
    // The leaves in order: the children, or the node itself when it has none.
    int GetLeafCount() const { return GetCount() > 0 ? GetCount() : 1; }
    KFCurveNode* GetLeaf(int index);

    KFCurve* FCurveGet() const { return mEngine; }
    // An owned engine is destroyed with the node or when replaced.
    void FCurveSet(KFCurve* engine, bool owned);
    bool OwnsFCurve() const { return mOwnsEngine; }
    // Hands an owned engine over to the caller (the leaf keeps pointing at it).
    void DisownFCurve() { mOwnsEngine = false; }
    // Forgets every borrowed engine in the tree; owned ones stay.
    void DetachBorrowed();

    void SetQuaternionInterpolation(int mode) { mQuaternionInterpolation = mode; }
    int GetQuaternionInterpolation() const { return mQuaternionInterpolation; }

    // One value per leaf at the time (a leaf without engine gives 0). A
    // rotation node of three leaves with a quaternion mode interpolates
    // between the keys of its three curves as one rotation (XYZ angles in
    // degrees) and gives the angles nearest to the per-angle result.
    void Evaluate(double* values, FbxTime time);

private:
    void EvaluateEach(double* values, FbxTime time);
    bool EvaluateAsRotation(double* values, FbxTime time);

    FbxString mName;
    int mType;
    FbxArray<KFCurveNode*> mChildren;
    KFCurve* mEngine = nullptr;
    bool mOwnsEngine = false;
    int mQuaternionInterpolation = eQuatOff;
};
