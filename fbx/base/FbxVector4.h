/*
 * Declares the four-component double vector with conversions from the plain FbxVector4D and
 * FbxVector3D layouts, component arithmetic, 3D geometry, tolerance comparison and Euler angle
 * helpers. Conversion from three components and the default w in construction and Set both give a
 * point with w = 1.
 */
#pragma once

#include "fbx/base/FbxVectorTypes.h"

class FbxQuaternion;

// Four-component double vector: points, directions, Euler angles, scaling and
// the rows of the matrices. The geometric operations use x, y, z only.
class FbxVector4
{
public:
    // The default is all zeros, w included, unlike the componentwise constructor, whose w defaults
    // to 1.
    constexpr FbxVector4() : mData{0.0, 0.0, 0.0, 0.0} {}
    constexpr FbxVector4(double x, double y, double z, double w = 1.0) : mData{x, y, z, w} {}
    constexpr FbxVector4(const FbxVector4&) = default;
    FbxVector4(const FbxVector4D& v) : mData{v[0], v[1], v[2], v[3]} {}
    FbxVector4(const FbxVector3D& v) : mData{v[0], v[1], v[2], 1.0} {}
    ~FbxVector4() = default;

    FbxVector4& operator=(const FbxVector4&) = default;
    FbxVector4& operator=(const FbxVector4D& v);
    FbxVector4& operator=(const FbxVector3D& v);

    void Set(double x, double y, double z, double w = 1.0);
    // No bounds check: i must be 0..3.
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    double* Buffer() { return mData; }
    const double* Buffer() const { return mData; }

    FbxVector4& operator+=(double s);
    FbxVector4& operator-=(double s);
    FbxVector4& operator*=(double s);
    FbxVector4& operator/=(double s);
    FbxVector4& operator+=(const FbxVector4& u);
    FbxVector4& operator-=(const FbxVector4& u);
    FbxVector4& operator*=(const FbxVector4& u);
    FbxVector4& operator/=(const FbxVector4& u);

    FbxVector4 operator+(double s) const;
    FbxVector4 operator-(double s) const;
    FbxVector4 operator*(double s) const;
    FbxVector4 operator/(double s) const;
    FbxVector4 operator+(const FbxVector4& u) const;
    FbxVector4 operator-(const FbxVector4& u) const;
    FbxVector4 operator*(const FbxVector4& u) const;
    FbxVector4 operator/(const FbxVector4& u) const;
    FbxVector4 operator-() const;

    double DotProduct(const FbxVector4& u) const;
    FbxVector4 CrossProduct(const FbxVector4& u) const;
    double SquareLength() const;
    double Length() const;
    double Distance(const FbxVector4& u) const;
    void Normalize();

    // Tolerance 0 compares the bytes of x, y, z; any other tolerance compares
    // the absolute differences. Returns -1, 0 or 1 (only 0 or 1 with tolerance).
    int Compare(const FbxVector4& u, double tolerance = 1e-6) const;
    // Both operators ignore w and accept differences up to 1e-6 per component.
    bool operator==(const FbxVector4& u) const;
    bool operator!=(const FbxVector4& u) const;

    // n counts leading components, clamped to 0..4; the default also checks w.
    bool IsZero(int n = 4) const;
    void FixIncorrectValue();

    void SetEulerFromQuaternion(const FbxQuaternion& q);
    // Writes only angles[0..2] and always returns true.
    static bool AxisAlignmentInEulerAngle(const FbxVector4& origin, const FbxVector4& a, const FbxVector4& b,
                                          FbxVector4& angles);

private:
    // x, y, z, w in order; the static_assert below fixes the size at four doubles with no padding.
    double mData[4];
};

static_assert(sizeof(FbxVector4) == 32);
