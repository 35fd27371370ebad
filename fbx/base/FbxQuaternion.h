/*
 * Declares a quaternion value of four doubles, x, y, z then w, held in one array that operator[],
 * GetAt, SetAt and Buffer expose directly. The component constructor defaults w to 1, so
 * FbxQuaternion(0, 0, 0) is the identity, as is a default-built value. Arithmetic, comparison and
 * the rotation helpers that take or give an FbxVector4, with angles in degrees, are declared here
 * and defined out of line.
 */
#pragma once

#include "fbx/base/FbxVector4.h"

// Rotation quaternion (x, y, z, w), w the scalar part. Not kept normalised.
class FbxQuaternion
{
public:
    FbxQuaternion() : mData{0.0, 0.0, 0.0, 1.0} {}
    FbxQuaternion(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
    FbxQuaternion(const FbxQuaternion&) = default;
    FbxQuaternion(const FbxVector4& axis, double degrees);
    FbxQuaternion& operator=(const FbxQuaternion&) = default;

    void Set(double x, double y, double z, double w = 1.0);
    // Indices 0 to 3 map to x, y, z, w; nothing here checks the range, so callers must stay within
    // it.
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    double GetAt(int i) const { return mData[i]; }
    void SetAt(int i, double v) { mData[i] = v; }
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

    // Scalar addition and subtraction act on w only.
    FbxQuaternion& operator+=(double s);
    FbxQuaternion& operator-=(double s);
    FbxQuaternion operator+(double s) const;
    FbxQuaternion operator-(double s) const;
    FbxQuaternion& operator*=(double s);
    FbxQuaternion operator*(double s) const;
    FbxQuaternion& operator/=(double s);
    FbxQuaternion operator/(double s) const;

    FbxQuaternion& operator+=(const FbxQuaternion& p);
    FbxQuaternion& operator-=(const FbxQuaternion& p);
    FbxQuaternion operator+(const FbxQuaternion& p) const;
    FbxQuaternion operator-(const FbxQuaternion& p) const;
    FbxQuaternion operator-() const;

    FbxQuaternion operator*(const FbxQuaternion& p) const;
    FbxQuaternion& operator*=(const FbxQuaternion& p);
    void Product(const FbxQuaternion& p, FbxQuaternion& out) const;
    FbxQuaternion operator/(const FbxQuaternion& p) const;
    FbxQuaternion& operator/=(const FbxQuaternion& p);

    double DotProduct(const FbxQuaternion& p) const;
    double Length() const;
    void Normalize();
    void Conjugate();
    void Inverse();

    int Compare(const FbxQuaternion& p, double tolerance = 1e-6) const;
    bool operator==(const FbxQuaternion& p) const;
    bool operator!=(const FbxQuaternion& p) const;

    void SetAxisAngle(const FbxVector4& axis, double degrees);
    void SetFromTwoVectors(const FbxVector4& a, const FbxVector4& b);
    void ComposeSphericalXYZ(const FbxVector4& angles);
    FbxVector4 DecomposeSphericalXYZ() const;
    FbxQuaternion Slerp(const FbxQuaternion& p, double t) const;

private:
    double mData[4];
};

// Four doubles with no padding, so Buffer() can be handed on as a plain run of four doubles, 32
// bytes.
static_assert(sizeof(FbxQuaternion) == 32);
