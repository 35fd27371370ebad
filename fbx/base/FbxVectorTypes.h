#pragma once

// Plain storage layouts of the vector and matrix value types of the property
// system. No behaviour beyond exact comparison.
// True when a and b lie within the tolerance of each other.
inline bool FbxEqualWithin(double a, double b, double tolerance)
{
    return tolerance >= (a > b ? a - b : b - a);
}

struct FbxVector2D
{
    double mData[2] = {0.0, 0.0};
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const FbxVector2D& o) const { return mData[0] == o.mData[0] && mData[1] == o.mData[1]; }
    bool operator!=(const FbxVector2D& o) const { return !(*this == o); }
};

struct FbxVector3D
{
    double mData[3] = {0.0, 0.0, 0.0};
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const FbxVector3D& o) const
    {
        return mData[0] == o.mData[0] && mData[1] == o.mData[1] && mData[2] == o.mData[2];
    }
    bool operator!=(const FbxVector3D& o) const { return !(*this == o); }
};

struct FbxVector4D
{
    double mData[4] = {0.0, 0.0, 0.0, 0.0};
    double& operator[](int i) { return mData[i]; }
    const double& operator[](int i) const { return mData[i]; }
    bool operator==(const FbxVector4D& o) const
    {
        return mData[0] == o.mData[0] && mData[1] == o.mData[1] && mData[2] == o.mData[2] && mData[3] == o.mData[3];
    }
    bool operator!=(const FbxVector4D& o) const { return !(*this == o); }
};

// Four rows of four doubles, the value of the matrix data type.
struct FbxMatrix4x4
{
    FbxVector4D mRows[4];
    FbxVector4D& operator[](int r) { return mRows[r]; }
    const FbxVector4D& operator[](int r) const { return mRows[r]; }
    FbxMatrix4x4& operator=(const FbxMatrix4x4& o) = default;
    bool operator==(const FbxMatrix4x4& o) const
    {
        return mRows[0] == o.mRows[0] && mRows[1] == o.mRows[1] && mRows[2] == o.mRows[2] && mRows[3] == o.mRows[3];
    }
    bool operator!=(const FbxMatrix4x4& o) const { return !(*this == o); }
};

static_assert(sizeof(FbxVector2D) == 16 && sizeof(FbxVector3D) == 24 && sizeof(FbxVector4D) == 32);
static_assert(sizeof(FbxMatrix4x4) == 128);
