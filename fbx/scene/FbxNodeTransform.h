#pragma once

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/scene/FbxRotationOrder.h"
#include "fbx/scene/FbxTransformLimits.h"

class FbxNode;

// Inherit types as the "InheritType" property lists them.
enum FbxTransformInheritType
{
    FbxInheritRrSs = 0,
    FbxInheritRSrs = 1,
    FbxInheritRrs = 2,
};

// The plain data from which a node's local and global matrices are built.
class FbxNodeTransform
{
public:
    FbxNodeTransform() = default;
    FbxNodeTransform(const FbxNodeTransform&) = default;
    FbxNodeTransform& operator=(const FbxNodeTransform&) = default;

    int GetInheritType() const { return mInheritType; }
    void SetInheritType(int type) { mInheritType = type; }

    FbxRotationOrder& GetRotationOrder() { return mRotationSpace.GetRotationOrder(); }
    const FbxRotationOrder& GetRotationOrder() const { return mRotationSpace.GetRotationOrder(); }
    FbxRotationSpace& GetRotationSpace() { return mRotationSpace; }
    const FbxRotationSpace& GetRotationSpace() const { return mRotationSpace; }

    FbxTransformLimits& GetTranslationLimits() { return mTranslationLimits; }
    FbxTransformLimits& GetRotationLimits() { return mRotationLimits; }
    FbxTransformLimits& GetScalingLimits() { return mScalingLimits; }
    const FbxTransformLimits& GetTranslationLimits() const { return mTranslationLimits; }
    const FbxTransformLimits& GetRotationLimits() const { return mRotationLimits; }
    const FbxTransformLimits& GetScalingLimits() const { return mScalingLimits; }

    bool GetRotationSpaceForLimitOnly() const { return mRotationSpaceForLimitOnly; }
    void SetRotationSpaceForLimitOnly(bool limitOnly) { mRotationSpaceForLimitOnly = limitOnly; }

    // Each setter also records whether the value is non-zero, so the matrix
    // computations can skip the offsets and pivots that are not there.
    void SetRotationOffset(const FbxVector4& v) { StoreFlagged(mRotationOffset, v, RotationOffsetBit); }
    void SetRotationPivot(const FbxVector4& v) { StoreFlagged(mRotationPivot, v, RotationPivotBit); }
    void SetScalingOffset(const FbxVector4& v) { StoreFlagged(mScalingOffset, v, ScalingOffsetBit); }
    void SetScalingPivot(const FbxVector4& v) { StoreFlagged(mScalingPivot, v, ScalingPivotBit); }
    const FbxVector4& GetRotationOffset() const { return mRotationOffset; }
    const FbxVector4& GetRotationPivot() const { return mRotationPivot; }
    const FbxVector4& GetScalingOffset() const { return mScalingOffset; }
    const FbxVector4& GetScalingPivot() const { return mScalingPivot; }
    void SetPreRotation(const FbxVector4& degrees) { mRotationSpace.SetPreRotation(degrees); }
    void SetPostRotation(const FbxVector4& degrees) { mRotationSpace.SetPostRotation(degrees); }
    bool HasPreRotation() const { return mRotationSpace.HasPreRotation(); }
    bool HasPostRotation() const { return mRotationSpace.HasPostRotation(); }

    // The translation that the offsets and pivots add for rotation R and scaling S.
    void ComputePivotOffset(FbxVector4& out, const FbxAffineMatrix& R, const FbxAffineMatrix& S) const;
    void ComputeRotationOffsetVector(FbxVector4& out, const FbxVector4& translation, const FbxAffineMatrix& R,
                                     const FbxAffineMatrix& S) const;
    void SubtractRotationOffsetVector(FbxVector4& out, const FbxVector4& translation, const FbxAffineMatrix& R,
                                      const FbxAffineMatrix& S) const;
    void ComputeRotationWithLimits(FbxAffineMatrix& out, const FbxVector4& rotation, bool force) const;
    void ComputeLimitedRotation(FbxVector4& out, const FbxAffineMatrix& matrix, bool force) const;
    // Clamps local values to the limits of each kind that is switched on;
    // with rotationLimitOnly the rotation is clamped as plain angles of the
    // whole rotation (rotation space included) and turned back.
    void ApplyLimits(FbxVector4& t, FbxVector4& r, FbxVector4& s, bool translationOn, bool rotationOn,
                     bool rotationLimitOnly, bool scalingOn) const;
    // Scale-shear part of the global matrix from the parent's scale-shear PS,
    // the local scaling S and rotation R, and the parent's scaling ps.
    void ComputeLocalMatrix(FbxAffineMatrix& out, const FbxAffineMatrix& PS, const FbxAffineMatrix& S,
                            const FbxAffineMatrix& R, const FbxVector4& ps) const;
    void ComputeGlobalMatrix(FbxAffineMatrix& out, const FbxVector4& T, const FbxAffineMatrix& R,
                             const FbxAffineMatrix& SS) const;

private:
    enum : unsigned char
    {
        RotationOffsetBit = 0x1,
        RotationPivotBit = 0x2,
        ScalingOffsetBit = 0x4,
        ScalingPivotBit = 0x8,
    };

    void StoreFlagged(FbxVector4& slot, const FbxVector4& v, unsigned char bit);
    bool Has(unsigned char bit) const { return (mFlags & bit) != 0; }
    bool UsesRotationSpace(bool force) const;

    unsigned char mFlags = 0;
    int mInheritType = FbxInheritRrSs;
    FbxVector4 mRotationOffset;
    FbxVector4 mRotationPivot;
    FbxVector4 mScalingOffset;
    FbxVector4 mScalingPivot;
    FbxTransformLimits mTranslationLimits;
    FbxTransformLimits mRotationLimits;
    FbxTransformLimits mScalingLimits;
    bool mRotationSpaceForLimitOnly = false;
    FbxRotationSpace mRotationSpace;
};

// The vector slots of a pivot set.
enum FbxPivotSlot
{
    FbxPivotRotationOffset = 0,
    FbxPivotRotationPivot,
    FbxPivotPreRotation,
    FbxPivotPostRotation,
    FbxPivotScalingOffset,
    FbxPivotScalingPivot,
    FbxPivotGeometricTranslation,
    FbxPivotGeometricRotation,
    FbxPivotGeometricScaling,
    FbxPivotSlotCount
};

// One pivot set. A slot has storage only once written; an unset slot reads
// as zero, or as one for geometric scaling.
class FbxNodePivot
{
public:
    FbxNodePivot() = default;
    ~FbxNodePivot() { Reset(); }
    FbxNodePivot(const FbxNodePivot&) = delete;
    FbxNodePivot& operator=(const FbxNodePivot&) = delete;

    void Reset();

    // The slot's value, or the unset default.
    const FbxVector4& GetValue(FbxPivotSlot slot) const;
    // Copies value into the slot; a slot whose storage cannot be had stays unset.
    void SetSlot(FbxPivotSlot slot, const FbxVector4& value);

    void SetRotationOffset(const FbxVector4& v) { SetSlot(FbxPivotRotationOffset, v); }
    void SetRotationPivot(const FbxVector4& v) { SetSlot(FbxPivotRotationPivot, v); }
    void SetPreRotation(const FbxVector4& v) { SetSlot(FbxPivotPreRotation, v); }
    void SetPostRotation(const FbxVector4& v) { SetSlot(FbxPivotPostRotation, v); }
    void SetScalingOffset(const FbxVector4& v) { SetSlot(FbxPivotScalingOffset, v); }
    void SetScalingPivot(const FbxVector4& v) { SetSlot(FbxPivotScalingPivot, v); }
    void SetGeometricTranslation(const FbxVector4& v) { SetSlot(FbxPivotGeometricTranslation, v); }
    void SetGeometricRotation(const FbxVector4& v) { SetSlot(FbxPivotGeometricRotation, v); }
    void SetGeometricScaling(const FbxVector4& v) { SetSlot(FbxPivotGeometricScaling, v); }

    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int order) { mRotationOrder = order; }
    bool GetRotationSpaceForLimitOnly() const { return mRotationSpaceForLimitOnly; }
    void SetRotationSpaceForLimitOnly(bool limitOnly) { mRotationSpaceForLimitOnly = limitOnly; }
    int GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
    void SetQuaternionInterpolation(int mode) { mQuaternionInterpolation = mode; }
    void SetState(int state) { mState = state; }

    // (0, 0, 0, 0) and (1, 1, 1, 1), the values of unset slots.
    static const FbxVector4& Zero();
    static const FbxVector4& One();

private:
    FbxVector4* mVectors[FbxPivotSlotCount] = {};
    int mRotationOrder = 0;
    bool mRotationSpaceForLimitOnly = false;
    int mQuaternionInterpolation = 0;
    int mState = 1;
};

// A node's two pivot sets: 0 the source set, 1 the destination set. A set
// that was never written has no record and reads as the shared default
// record, which is never handed out for writing.
class FbxNodePivots
{
public:
    enum
    {
        SourceSet = 0,
        DestinationSet = 1,
        SetCount = 2
    };

    FbxNodePivots() = default;
    ~FbxNodePivots();
    FbxNodePivots(const FbxNodePivots&) = delete;
    FbxNodePivots& operator=(const FbxNodePivots&) = delete;

    // The set's record for writing: made on first use (the set then stops
    // being default). Null for a set other than 0 or 1 or when no storage
    // can be had.
    FbxNodePivot* Get(int set);
    // The set's record for reading: its own, or the shared default record.
    const FbxNodePivot& Read(int set) const;

    bool IsDefault(int set) const { return !ValidSet(set) || mDefault[set]; }
    int GetState(int set) const { return ValidSet(set) ? mState[set] : 1; }
    // Stores the state in the set and in its record when it has one.
    void SetState(int set, int state);

    // Both sets back to default state 1; existing records are reset but kept.
    void Reset();

    void SetNode(FbxNode* node) { mNode = node; }

    static const FbxNodePivot& DefaultRecord();

private:
    static bool ValidSet(int set) { return set == SourceSet || set == DestinationSet; }

    FbxNodePivot* mPivots[SetCount] = {nullptr, nullptr};
    int mState[SetCount] = {1, 1};
    bool mDefault[SetCount] = {true, true};
    FbxNode* mNode = nullptr;
};
