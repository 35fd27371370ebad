/*
 * Builds the translation, rotation and scale-shear pieces of a node's matrices from offsets,
 * pivots, limits and the inherit type, and stores pivot sets. FbxNodeTransform keeps a bit per
 * non-zero offset or pivot, set in StoreFlagged, so ComputePivotOffset adds only the terms that
 * are present; UsesRotationSpace decides whether rotations go through the rotation space.
 * FbxNodePivot allocates each vector slot on first write and frees them all in Reset.
 * FbxNodePivots makes a set's record lazily in Get and otherwise answers reads with one static
 * default record.
 */
#include "fbx/scene/FbxNodeTransform.h"

#include <new>

#include "fbx/base/FbxMemory.h"

void FbxNodeTransform::StoreFlagged(FbxVector4& slot, const FbxVector4& v, unsigned char bit)
{
    // The bit is recomputed on every store, so storing a zero vector clears it and the term is
    // skipped again.
    mFlags = static_cast<unsigned char>(FbxHasNonZeroXYZ(v) ? (mFlags | bit) : (mFlags & ~bit));
    slot = v;
}

// The scaling pivot term is (1 − s) · pivot per axis, taken from S's diagonal only. The scaling
// offset is added, the sum is turned about the rotation pivot by R, and the unrotated rotation
// offset is added last. Example: scaling pivot (2, 0, 0) with S scaling x by 3 gives x = −4; a
// rotation pivot (1, 0, 0) and R a half turn about z give −4 − 1 = −5, turned to 5, plus 1 = 6.
void FbxNodeTransform::ComputePivotOffset(FbxVector4& out, const FbxAffineMatrix& R, const FbxAffineMatrix& S) const
{
    out.Set(0.0, 0.0, 0.0, 0.0);
    if (Has(ScalingPivotBit)) {
        out[0] = (1.0 - S.Get(0, 0)) * mScalingPivot[0];
        out[1] = (1.0 - S.Get(1, 1)) * mScalingPivot[1];
        out[2] = (1.0 - S.Get(2, 2)) * mScalingPivot[2];
    }
    if (Has(ScalingOffsetBit)) out += mScalingOffset;
    if (Has(RotationPivotBit)) {
        out -= mRotationPivot;
        out = R.TransformPoint(out);
        out = mRotationPivot + out;
    } else if (Has(ScalingOffsetBit) || Has(ScalingPivotBit)) {
        out = R.TransformPoint(out);
    }
    if (Has(RotationOffsetBit)) out += mRotationOffset;
}

void FbxNodeTransform::ComputeRotationOffsetVector(FbxVector4& out, const FbxVector4& translation,
                                                   const FbxAffineMatrix& R, const FbxAffineMatrix& S) const
{
    FbxVector4 offset;
    ComputePivotOffset(offset, R, S);
    out = translation + offset;
}

// Undoes ComputeRotationOffsetVector for the same R and S.
void FbxNodeTransform::SubtractRotationOffsetVector(FbxVector4& out, const FbxVector4& translation,
                                                    const FbxAffineMatrix& R, const FbxAffineMatrix& S) const
{
    FbxVector4 offset;
    ComputePivotOffset(offset, R, S);
    out = translation - offset;
}

// The rotation space applies only when rotation limits are on and, if it is kept for limits only,
// only when forced.
bool FbxNodeTransform::UsesRotationSpace(bool force) const
{
    return mRotationLimits.GetActive() && (!mRotationSpaceForLimitOnly || force);
}

void FbxNodeTransform::ApplyLimits(FbxVector4& t, FbxVector4& r, FbxVector4& s, bool translationOn, bool rotationOn,
                                   bool rotationLimitOnly, bool scalingOn) const
{
    if (translationOn) mTranslationLimits.Apply(t, t);
    if (rotationOn) {
        if (rotationLimitOnly) {
            FbxAffineMatrix full;
            mRotationSpace.VectorToMatrix(full, r);
            FbxVector4 limited = full.RotationPartToEuler();
            mRotationLimits.Apply(limited, limited);
            FbxAffineMatrix clamped;
            clamped.SetRotationPart(limited);
            mRotationSpace.MatrixToVector(r, clamped);
        } else {
            mRotationLimits.Apply(r, r);
        }
    }
    if (scalingOn) mScalingLimits.Apply(s, s);
}

void FbxNodeTransform::ComputeRotationWithLimits(FbxAffineMatrix& out, const FbxVector4& rotation, bool force) const
{
    // Without the rotation space, the rotation space's order and its pre- and post-rotation are
    // not used.
    if (UsesRotationSpace(force))
        mRotationSpace.VectorToMatrix(out, rotation);
    else
        out.SetRotationPart(rotation);
}

void FbxNodeTransform::ComputeLimitedRotation(FbxVector4& out, const FbxAffineMatrix& matrix, bool force) const
{
    if (UsesRotationSpace(force))
        mRotationSpace.MatrixToVector(out, matrix);
    else
        out = matrix.RotationPartToEuler();
}

void FbxNodeTransform::ComputeLocalMatrix(FbxAffineMatrix& out, const FbxAffineMatrix& PS, const FbxAffineMatrix& S,
                                          const FbxAffineMatrix& R, const FbxVector4& ps) const
{
    // Translation parts are stripped so that only the 3×3 parts combine. RrSs applies the parent's
    // scale-shear directly, RSrs conjugates it by the local rotation, and Rrs also divides out the
    // parent's scaling ps. An unknown type leaves out as the caller passed it.
    const FbxVector4 origin(0.0, 0.0, 0.0, 1.0);
    FbxAffineMatrix ps3 = PS, s3 = S, r3 = R;
    ps3.SetTranslationPart(origin);
    s3.SetTranslationPart(origin);
    r3.SetTranslationPart(origin);
    switch (mInheritType) {
    case FbxInheritRrSs:
        out = ps3 * s3;
        break;
    case FbxInheritRSrs:
        out = r3.Inverse() * ps3 * r3 * s3;
        break;
    case FbxInheritRrs: {
        FbxAffineMatrix parentScaling;
        parentScaling.ScaleAxes(ps);
        out = r3.Inverse() * ps3 * parentScaling.Inverse() * r3 * s3;
        break;
    }
    default:
        break;
    }
}

void FbxNodeTransform::ComputeGlobalMatrix(FbxAffineMatrix& out, const FbxVector4& T, const FbxAffineMatrix& R,
                                           const FbxAffineMatrix& SS) const
{
    // RrSs replaces R's translation with T, while the other two types put a pure translation
    // before R. An unknown type leaves out unchanged.
    switch (mInheritType) {
    case FbxInheritRrSs:
        out = R;
        out.SetTranslationPart(T);
        out = out * SS;
        break;
    case FbxInheritRSrs:
    case FbxInheritRrs:
        out.SetIdentity();
        out.SetTranslationPart(T);
        out = out * R;
        out = out * SS;
        break;
    default:
        break;
    }
}

const FbxVector4& FbxNodePivot::Zero()
{
    static const FbxVector4 zero(0.0, 0.0, 0.0, 0.0);
    return zero;
}

const FbxVector4& FbxNodePivot::One()
{
    static const FbxVector4 one(1.0, 1.0, 1.0, 1.0);
    return one;
}

void FbxNodePivot::Reset()
{
    for (FbxVector4*& v : mVectors) {
        FbxMemFree(v);
        v = nullptr;
    }
    mRotationOrder = 0;
    mRotationSpaceForLimitOnly = false;
    mQuaternionInterpolation = 0;
    mState = 1;
}

const FbxVector4& FbxNodePivot::GetValue(FbxPivotSlot slot) const
{
    // Unset geometric scaling reads as one, so an unset set does not collapse the geometry.
    if (mVectors[slot]) return *mVectors[slot];
    return slot == FbxPivotGeometricScaling ? One() : Zero();
}

void FbxNodePivot::SetSlot(FbxPivotSlot slot, const FbxVector4& value)
{
    if (!mVectors[slot]) {
        void* storage = FbxMemAlloc(sizeof(FbxVector4));
        if (!storage) return;
        mVectors[slot] = new (storage) FbxVector4();
    }
    *mVectors[slot] = value;
}

// Records are built by placement new in FbxMemAlloc storage, so they are destroyed by hand and
// freed with FbxMemFree; the destructor's Reset frees their slots.
FbxNodePivots::~FbxNodePivots()
{
    for (FbxNodePivot*& pivot : mPivots) {
        if (pivot) {
            pivot->~FbxNodePivot();
            FbxMemFree(pivot);
            pivot = nullptr;
        }
    }
}

const FbxNodePivot& FbxNodePivots::DefaultRecord()
{
    static const FbxNodePivot record;
    return record;
}

FbxNodePivot* FbxNodePivots::Get(int set)
{
    if (!ValidSet(set)) return nullptr;
    if (!mPivots[set]) {
        void* storage = FbxMemAlloc(sizeof(FbxNodePivot));
        if (!storage) return nullptr;
        mPivots[set] = new (storage) FbxNodePivot();
    }
    // Handing out a record ends the default mark and copies the set's state into it, so a record
    // made after SetState still carries that state.
    mDefault[set] = false;
    mPivots[set]->SetState(mState[set]);
    return mPivots[set];
}

const FbxNodePivot& FbxNodePivots::Read(int set) const
{
    if (ValidSet(set) && mPivots[set]) return *mPivots[set];
    return DefaultRecord();
}

void FbxNodePivots::SetState(int set, int state)
{
    if (!ValidSet(set)) return;
    mState[set] = state;
    if (mPivots[set]) mPivots[set]->SetState(state);
}

void FbxNodePivots::Reset()
{
    for (int set = 0; set < SetCount; ++set) {
        mDefault[set] = true;
        mState[set] = 1;
        // Records are kept, so Read keeps returning them rather than the shared default record
        // even though IsDefault now says true.
        if (mPivots[set]) mPivots[set]->Reset();
    }
}
