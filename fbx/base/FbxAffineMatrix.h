#pragma once

#include "fbx/base/FbxQuaternion.h"
#include "fbx/base/FbxVector4.h"

// Rotation-order flags: odd orders (XZY, YXZ, ZYX) negate their angles.
bool FbxRotationOrderIsOdd(int order);
bool FbxRotationOrderRepeats(int order);
// The axes (X 0, Y 1, Z 2) of Euler orders 0-5 in the order their names list
// them; any other order reads order 0's row.
const int* FbxRotationOrderAxes(int order);

// How both matrix classes compare their sixteen elements: bytewise without a
// tolerance, else 0 when every element is within it and 1 otherwise.
int FbxCompareMatrixElements(const double* a, const double* b, double tolerance);

// Affine transform: rows 0-2 are the scaled axes, row 3 the translation.
// A point is x*row0 + y*row1 + z*row2 + row3; A*B applies B first.
// Every formula is evaluated in the documented grouping, one rounding per
// operation, so the bits written to files stay reproducible.
class FbxAffineMatrix
{
public:
    constexpr FbxAffineMatrix()
        : mData{FbxVector4(1.0, 0.0, 0.0, 0.0), FbxVector4(0.0, 1.0, 0.0, 0.0), FbxVector4(0.0, 0.0, 1.0, 0.0),
                FbxVector4(0.0, 0.0, 0.0, 1.0)}
    {
    }
    FbxAffineMatrix(const FbxAffineMatrix&) = default;
    FbxAffineMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    FbxAffineMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
    ~FbxAffineMatrix() = default;
    FbxAffineMatrix& operator=(const FbxAffineMatrix&) = default;

    double Get(int row, int column) const { return mData[row][column]; }
    FbxVector4 GetRow(int index) const { return mData[index]; }
    void SetRow(int index, const FbxVector4& row) { mData[index] = row; }
    FbxVector4 GetColumn(int index) const;
    FbxVector4& operator[](int row) { return mData[row]; }
    const FbxVector4& operator[](int row) const { return mData[row]; }
    double* Buffer() { return reinterpret_cast<double*>(mData); }
    const double* Buffer() const { return reinterpret_cast<const double*>(mData); }

    void SetIdentity();

    FbxAffineMatrix& operator*=(double s);
    FbxAffineMatrix& operator/=(double s);
    FbxAffineMatrix operator*(double s) const;
    FbxAffineMatrix operator/(double s) const;
    void ScaleAxes(const FbxVector4& s);
    FbxAffineMatrix operator-() const;
    FbxAffineMatrix Transpose() const;
    FbxAffineMatrix operator*(const FbxAffineMatrix& b) const;
    FbxAffineMatrix& operator*=(const FbxAffineMatrix& b);
    FbxAffineMatrix Inverse() const;
    double Determinant() const;
    FbxVector4 TransformPoint(const FbxVector4& p) const;

    int Compare(const FbxAffineMatrix& b, double tolerance = 1e-6) const;
    bool operator==(const FbxAffineMatrix& b) const;
    bool operator!=(const FbxAffineMatrix& b) const;
    bool IsIdentity(double tolerance = 1e-6) const;

    FbxVector4 GetTranslation() const;
    void SetTranslationPart(const FbxVector4& t);
    FbxVector4 GetScaling() const;
    bool IsRightHanded() const;
    FbxVector4 GetRotation() const;
    FbxQuaternion GetQuaternion() const;
    FbxVector4 RotationPartToEuler() const;
    FbxQuaternion RotationPartToQuaternion() const;
    void SetRotationPart(const FbxVector4& r);
    void SetQuaternionPart(const FbxQuaternion& q);

    void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
    void SetTranslation(const FbxVector4& t);
    void SetRotation(const FbxVector4& r);
    void SetScaling(const FbxVector4& s);
    void SetQuaternion(const FbxQuaternion& q);

    void MultiplyRotation(const FbxVector4& r);
    FbxVector4 ComposedRotation(const FbxVector4& r) const;
    FbxVector4 ComposedScaling(const FbxVector4& s) const;
    FbxQuaternion MultiplyQuaternion(const FbxQuaternion& q) const;
    FbxAffineMatrix Slerp(const FbxAffineMatrix& b, double t) const;

    FbxVector4 GetRotationInOrder(int order) const;
    void SetRotationInOrder(const FbxVector4& angles, int order);

private:
    // The translation, rotation and scaling of this matrix as the component
    // replacements read them back.
    void DecomposeForRebuild(FbxVector4& t, FbxVector4& r, FbxVector4& s) const;
    // Writes this*b's twelve non-column-3 values into out (column 3 untouched).
    void MultiplyInto(const FbxAffineMatrix& b, FbxAffineMatrix& out) const;

    FbxVector4 mData[4];
};

static_assert(sizeof(FbxAffineMatrix) == 128);
