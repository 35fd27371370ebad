#pragma once

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxMatrix.h"
#include "fbx/base/FbxVector4.h"

// Rotation order numbers as the "RotationOrder" property lists them.
enum FbxEulerOrder
{
    FbxEulerXYZ = 0,
    FbxEulerXZY = 1,
    FbxEulerYZX = 2,
    FbxEulerYXZ = 3,
    FbxEulerZXY = 4,
    FbxEulerZYX = 5,
    FbxSphericXYZ = 6,
};

// A rotation order and its conversions between angles (degrees, X Y Z in
// slots 0-2 whatever the order) and rotation matrices. Orders outside 0-6
// are stored as given and converted like order 0.
class FbxRotationOrder
{
public:
    explicit FbxRotationOrder(int order = FbxEulerXYZ) : mOrder(order) {}

    int GetOrder() const { return mOrder; }
    void SetOrder(int order) { mOrder = order; }

    void VectorToMatrix(const FbxVector4& angles, FbxAffineMatrix& out) const;
    void MatrixToVector(const FbxAffineMatrix& matrix, FbxVector4& out) const;
    // Among the triples equivalent to value, the one nearest reference;
    // true when the alternative triple was taken. Order 6 copies value.
    bool ClosestEuler(FbxVector4& out, const FbxVector4& value, const FbxVector4& reference) const;

private:
    int mOrder;
};

// Closest equivalent Euler triple for the axis sequence axes (X, Y, Z
// components only); true when the alternative triple (a+180, 180-b, c+180)
// was chosen.
bool FbxClosestEuler(FbxVector4& out, const FbxVector4& value, const FbxVector4& reference, const int axes[3]);
bool FbxClosestEulerXYZ(FbxVector4& out, const FbxVector4& value, const FbxVector4& reference);

// Writes the inverse of in's upper-left 3x3 block into out's; a singular
// block is not detected.
void FbxInverse3x3(FbxMatrix& out, const FbxMatrix& in);

// A rotation order with a pre-rotation applied before and a post-rotation
// undone after it.
class FbxRotationSpace
{
public:
    enum : unsigned char
    {
        HasPreRotationBit = 0x1,
        HasPostRotationBit = 0x2,
    };

    FbxRotationSpace() = default;

    void SetPreRotation(const FbxVector4& angles);
    void SetPostRotation(const FbxVector4& angles);
    bool HasPreRotation() const { return (mFlags & HasPreRotationBit) != 0; }
    bool HasPostRotation() const { return (mFlags & HasPostRotationBit) != 0; }
    void GetPreRotationMatrix(FbxAffineMatrix& out) const { out = mPreRotation; }
    void GetPostRotationMatrix(FbxAffineMatrix& out) const { out = mPostRotation; }

    FbxRotationOrder& GetRotationOrder() { return mRotationOrder; }
    const FbxRotationOrder& GetRotationOrder() const { return mRotationOrder; }

    void VectorToMatrix(FbxAffineMatrix& out, const FbxVector4& angles) const;
    void MatrixToVector(FbxVector4& out, const FbxAffineMatrix& matrix) const;

private:
    unsigned char mFlags = 0;
    FbxAffineMatrix mPreRotation;
    FbxAffineMatrix mPostRotation;
    FbxRotationOrder mRotationOrder;
};

// True when X, Y or Z is not 0.0 (a NaN counts as not zero).
bool FbxHasNonZeroXYZ(const FbxVector4& v);
