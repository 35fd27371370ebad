/*
 * Declares the general 4x4 matrix: four row vectors, built from sixteen elements, from an
 * FbxAffineMatrix, or from translation, rotation or quaternion, and scale. Element access goes by
 * row and then column with no range check. Buffer exposes the sixteen doubles row after row.
 */
#pragma once

#include "fbx/base/FbxAffineMatrix.h"

// General 4x4 matrix: same storage and conventions as FbxAffineMatrix, but
// the product, the projective transform and the inverse use all sixteen
// elements.
class FbxMatrix
{
public:
    FbxMatrix();
    FbxMatrix(const FbxMatrix&) = default;
    // Not explicit, so an FbxAffineMatrix converts implicitly wherever an FbxMatrix is taken, and
    // its rows are copied as they are.
    FbxMatrix(const FbxAffineMatrix& m);
    // Arguments go row by row, and m30, m31, m32 are the translation, as row 3 is added to points.
    FbxMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
              double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33);
    FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    FbxMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
    ~FbxMatrix() = default;
    FbxMatrix& operator=(const FbxMatrix&) = default;
    FbxMatrix& operator=(const FbxAffineMatrix& m);

    void SetIdentity();
    void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
    void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);

    double Get(int row, int column) const { return mData[row][column]; }
    void Set(int row, int column, double value) { mData[row][column] = value; }
    FbxVector4 GetRow(int index) const { return mData[index]; }
    void SetRow(int index, const FbxVector4& row) { mData[index] = row; }
    FbxVector4 GetColumn(int index) const;
    void SetColumn(int index, const FbxVector4& column);
    FbxVector4& operator[](int row) { return mData[row]; }
    const FbxVector4& operator[](int row) const { return mData[row]; }
    // A row-major run of 16 doubles that relies on the layout the size assertion below checks.
    double* Buffer() { return reinterpret_cast<double*>(mData); }
    const double* Buffer() const { return reinterpret_cast<const double*>(mData); }

    FbxMatrix operator+(const FbxMatrix& b) const;
    FbxMatrix operator-(const FbxMatrix& b) const;
    FbxMatrix& operator+=(const FbxMatrix& b);
    FbxMatrix& operator-=(const FbxMatrix& b);
    FbxMatrix operator*(double s) const;
    FbxMatrix& operator*=(double s);
    FbxMatrix operator-() const;
    FbxMatrix Transpose() const;
    // Returns b times this in ordinary notation, so b acts on a point first.
    FbxMatrix operator*(const FbxMatrix& b) const;
    FbxMatrix& operator*=(const FbxMatrix& b);
    double Determinant() const;
    // Gives the identity when elimination meets a pivot of exactly zero, for example when row 0 is
    // all zero.
    FbxMatrix Inverse() const;
    // p is a row vector. The w from column 3 divides x, y and z, and the result's w is 1.
    FbxVector4 TransformPointProjective(const FbxVector4& p) const;

    void SetLookAtForward(const FbxVector4& eye, const FbxVector4& forward, const FbxVector4& up);
    void SetLookAtBackward(const FbxVector4& eye, const FbxVector4& forward, const FbxVector4& up);
    void SetLookAt(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up);
    void SetLookAtReversed(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up);

    int Compare(const FbxMatrix& b, double tolerance = 1e-6) const;
    bool operator==(const FbxMatrix& b) const;
    bool operator!=(const FbxMatrix& b) const;
    bool operator==(const FbxAffineMatrix& b) const;
    bool operator!=(const FbxAffineMatrix& b) const;

    // sign comes back 1, or -1 when rows 0 to 2 form a mirror. The rotation is read from the
    // orthonormal rows only.
    void GetElements(FbxVector4& translation, FbxVector4& rotation, FbxVector4& shearing, FbxVector4& scaling,
                     double& sign) const;
    void GetElements(FbxVector4& translation, FbxQuaternion& rotation, FbxVector4& shearing, FbxVector4& scaling,
                     double& sign) const;

private:
    FbxAffineMatrix ToAffine() const;
    // Gram-Schmidt on rows 0-2; a zero determinant leaves the sign untouched.
    void Decompose(FbxVector4& t, FbxAffineMatrix& r0, FbxVector4& shear, FbxVector4& s, double& sign) const;

    FbxVector4 mData[4];
};

// Four rows of four doubles with no padding, which Buffer and the memcpy in Inverse depend on.
static_assert(sizeof(FbxMatrix) == 128);
