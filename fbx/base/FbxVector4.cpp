/*
 * Implements the four-component vector, whose geometric operations treat it as a point or
 * direction in x, y, z. The arithmetic operators touch all four components, while dot, cross,
 * length, distance, normalize, compare and the repair of non-finite values read only the first
 * three. Equality goes through Compare with a 1e-6 tolerance, and the Euler helpers pass through
 * FbxQuaternion and FbxAffineMatrix to turn rotations into angles.
 */
#include "fbx/base/FbxVector4.h"

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxQuaternion.h"

#include <cmath>
#include <cstring>

FbxVector4& FbxVector4::operator=(const FbxVector4D& v)
{
    for (int i = 0; i < 4; ++i) mData[i] = v[i];
    return *this;
}

FbxVector4& FbxVector4::operator=(const FbxVector3D& v)
{
    mData[0] = v[0];
    mData[1] = v[1];
    mData[2] = v[2];
    // A three-component source becomes a point with w = 1, the same as the FbxVector3D
    // constructor.
    mData[3] = 1.0;
    return *this;
}

void FbxVector4::Set(double x, double y, double z, double w)
{
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
}

FbxVector4& FbxVector4::operator+=(double s) { for (double& d : mData) d += s; return *this; }
FbxVector4& FbxVector4::operator-=(double s) { for (double& d : mData) d -= s; return *this; }
FbxVector4& FbxVector4::operator*=(double s) { for (double& d : mData) d *= s; return *this; }
FbxVector4& FbxVector4::operator/=(double s) { for (double& d : mData) d /= s; return *this; }
FbxVector4& FbxVector4::operator+=(const FbxVector4& u) { for (int i = 0; i < 4; ++i) mData[i] += u.mData[i]; return *this; }
FbxVector4& FbxVector4::operator-=(const FbxVector4& u) { for (int i = 0; i < 4; ++i) mData[i] -= u.mData[i]; return *this; }
FbxVector4& FbxVector4::operator*=(const FbxVector4& u) { for (int i = 0; i < 4; ++i) mData[i] *= u.mData[i]; return *this; }
FbxVector4& FbxVector4::operator/=(const FbxVector4& u) { for (int i = 0; i < 4; ++i) mData[i] /= u.mData[i]; return *this; }

FbxVector4 FbxVector4::operator+(double s) const { FbxVector4 r(*this); return r += s; }
FbxVector4 FbxVector4::operator-(double s) const { FbxVector4 r(*this); return r -= s; }
FbxVector4 FbxVector4::operator*(double s) const { FbxVector4 r(*this); return r *= s; }
FbxVector4 FbxVector4::operator/(double s) const { FbxVector4 r(*this); return r /= s; }
FbxVector4 FbxVector4::operator+(const FbxVector4& u) const { FbxVector4 r(*this); return r += u; }
FbxVector4 FbxVector4::operator-(const FbxVector4& u) const { FbxVector4 r(*this); return r -= u; }
FbxVector4 FbxVector4::operator*(const FbxVector4& u) const { FbxVector4 r(*this); return r *= u; }
FbxVector4 FbxVector4::operator/(const FbxVector4& u) const { FbxVector4 r(*this); return r /= u; }
FbxVector4 FbxVector4::operator-() const { return FbxVector4(-mData[0], -mData[1], -mData[2], -mData[3]); }

double FbxVector4::DotProduct(const FbxVector4& u) const
{
    // w is left out, so this is the 3D dot product; example: (1,2,3,9)·(4,5,6,9) = 4+10+18 = 32.
    return (mData[0] * u.mData[0] + mData[1] * u.mData[1]) + mData[2] * u.mData[2];
}

FbxVector4 FbxVector4::CrossProduct(const FbxVector4& u) const
{
    // Cross product of x, y, z; the result gets w = 1 whatever the w of either input.
    return FbxVector4(mData[1] * u.mData[2] - mData[2] * u.mData[1],
                      mData[2] * u.mData[0] - mData[0] * u.mData[2],
                      mData[0] * u.mData[1] - mData[1] * u.mData[0], 1.0);
}

double FbxVector4::SquareLength() const
{
    return (mData[0] * mData[0] + mData[1] * mData[1]) + mData[2] * mData[2];
}

double FbxVector4::Length() const { return std::sqrt(SquareLength()); }

double FbxVector4::Distance(const FbxVector4& u) const
{
    double dx = mData[0] - u.mData[0];
    double dy = mData[1] - u.mData[1];
    double dz = mData[2] - u.mData[2];
    return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

void FbxVector4::Normalize()
{
    double len = Length();
    if (len == 0.0) {
        // Only x, y, z are normalized; w is kept in both branches.
        mData[0] = mData[1] = mData[2] = 0.0;
        return;
    }
    mData[0] /= len;
    mData[1] /= len;
    mData[2] /= len;
}

int FbxVector4::Compare(const FbxVector4& u, double tolerance) const
{
    // With tolerance 0 the result follows the byte order of the x, y, z doubles, not their numeric
    // order, and -0.0 differs from 0.0.
    if (tolerance == 0.0) {
        int c = std::memcmp(mData, u.mData, 3 * sizeof(double));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    for (int i = 0; i < 3; ++i) {
        // Any one of x, y, z differing by more than the tolerance gives 1, and a difference
        // exactly equal to it still matches. Example with 0.001: (1, 0, 0) against (1.0005, 0, 0)
        // gives 0.
        if (std::fabs(mData[i] - u.mData[i]) > tolerance) return 1;
    }
    return 0;
}

// Equality allows 1e-6 per component and ignores w.
bool FbxVector4::operator==(const FbxVector4& u) const { return Compare(u, 1e-6) == 0; }
bool FbxVector4::operator!=(const FbxVector4& u) const { return Compare(u, 1e-6) != 0; }

bool FbxVector4::IsZero(int n) const
{
    // Clamped to 0..4 leading components; the bytes are compared against +0.0, so -0.0 counts as
    // nonzero.
    if (n > 4) n = 4;
    if (n <= 0) return true;
    static const double zeros[4] = {0.0, 0.0, 0.0, 0.0};
    return std::memcmp(mData, zeros, sizeof(double) * n) == 0;
}

static double FixIncorrect(double v)
{
    if (!std::isfinite(v)) return 0.0;
    return v;
}

void FbxVector4::FixIncorrectValue()
{
    // Only x, y, z are repaired; a non-finite w is kept.
    for (int i = 0; i < 3; ++i) mData[i] = FixIncorrect(mData[i]);
}

void FbxVector4::SetEulerFromQuaternion(const FbxQuaternion& q)
{
    FbxAffineMatrix m;
    m.SetQuaternionPart(q);
    *this = m.RotationPartToEuler();
    // w is forced to 0 after the assignment, so the result is an angle triple rather than a point.
    mData[3] = 0.0;
}

// Unit direction from o to p on x, y, z; zero when the points coincide.
static FbxVector4 UnitDirection(const FbxVector4& o, const FbxVector4& p)
{
    double x = p[0] - o[0], y = p[1] - o[1], z = p[2] - o[2];
    double len = std::sqrt((x * x + y * y) + z * z);
    // Coincident points give the zero vector with w = 0 instead of a division by zero.
    if (len == 0.0) return FbxVector4(0.0, 0.0, 0.0, 0.0);
    return FbxVector4(x / len, y / len, z / len, 0.0);
}

bool FbxVector4::AxisAlignmentInEulerAngle(const FbxVector4& origin, const FbxVector4& a, const FbxVector4& b,
                                           FbxVector4& angles)
{
    FbxVector4 ua = UnitDirection(origin, a);
    FbxVector4 ub = UnitDirection(origin, b);
    // Directions within 0.001 per component need no rotation, so the angles are zero. Here and
    // below only angles[0..2] are written; angles[3] keeps its value.
    if (ua.Compare(ub, 0.001) == 0) {
        angles[0] = angles[1] = angles[2] = 0.0;
        return true;
    }
    // Opposite directions are handled on their own: the result is 180 in the first angle and 0 in
    // the others.
    FbxVector4 nb(-ub[0], -ub[1], -ub[2], ub[3]);
    if (ua.Compare(nb, 0.001) == 0) {
        angles[0] = 180.0;
        angles[1] = angles[2] = 0.0;
        return true;
    }
    // In the general case the rotation between the two directions is built as a quaternion, set
    // into a matrix, and its rotation is read back as the angles; every path returns true.
    FbxQuaternion q;
    q.SetFromTwoVectors(ua, ub);
    FbxAffineMatrix m;
    m.SetQuaternion(q);
    FbxVector4 r = m.GetRotation();
    angles[0] = r[0];
    angles[1] = r[1];
    angles[2] = r[2];
    return true;
}
