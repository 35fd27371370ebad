/*
 * Quaternion arithmetic on four doubles stored as x, y, z, w, with w the scalar part. Adding or
 * subtracting a scalar changes w alone, while multiplying scales all four. Product is the Hamilton
 * product with this on the left, and division multiplies by the Inverse of the right operand.
 * SetAxisAngle, SetFromTwoVectors and ComposeSphericalXYZ build rotations, DecomposeSphericalXYZ
 * recovers angles from the form ComposeSphericalXYZ builds, and Slerp interpolates between two
 * quaternions.
 */
#include "fbx/base/FbxQuaternion.h"

#include <cmath>
#include <cstring>

#include "fbx/base/FbxMathConstants.h"

FbxQuaternion::FbxQuaternion(const FbxVector4& axis, double degrees) : mData{0.0, 0.0, 0.0, 0.0}
{
    SetAxisAngle(axis, degrees);
}

void FbxQuaternion::Set(double x, double y, double z, double w)
{
    mData[0] = x;
    mData[1] = y;
    mData[2] = z;
    mData[3] = w;
}

// Example: (0, 0, 0, 1) + 2 gives (0, 0, 0, 3).
FbxQuaternion& FbxQuaternion::operator+=(double s) { mData[3] += s; return *this; }
FbxQuaternion& FbxQuaternion::operator-=(double s) { mData[3] -= s; return *this; }
FbxQuaternion FbxQuaternion::operator+(double s) const { FbxQuaternion r(*this); return r += s; }
FbxQuaternion FbxQuaternion::operator-(double s) const { FbxQuaternion r(*this); return r -= s; }
FbxQuaternion& FbxQuaternion::operator*=(double s) { for (double& d : mData) d *= s; return *this; }
FbxQuaternion FbxQuaternion::operator*(double s) const { FbxQuaternion r(*this); return r *= s; }

FbxQuaternion& FbxQuaternion::operator/=(double s)
{
    double r = 1.0 / s;
    for (double& d : mData) d *= r;
    return *this;
}

FbxQuaternion FbxQuaternion::operator/(double s) const { FbxQuaternion r(*this); return r /= s; }

FbxQuaternion& FbxQuaternion::operator+=(const FbxQuaternion& p) { for (int i = 0; i < 4; ++i) mData[i] += p.mData[i]; return *this; }
FbxQuaternion& FbxQuaternion::operator-=(const FbxQuaternion& p) { for (int i = 0; i < 4; ++i) mData[i] -= p.mData[i]; return *this; }
FbxQuaternion FbxQuaternion::operator+(const FbxQuaternion& p) const { FbxQuaternion r(*this); return r += p; }
FbxQuaternion FbxQuaternion::operator-(const FbxQuaternion& p) const { FbxQuaternion r(*this); return r -= p; }
FbxQuaternion FbxQuaternion::operator-() const { return FbxQuaternion(-mData[0], -mData[1], -mData[2], -mData[3]); }

void FbxQuaternion::Product(const FbxQuaternion& p, FbxQuaternion& out) const
{
    // All inputs are read into locals before out is written, so out may be this object or p.
    const double x1 = mData[0], y1 = mData[1], z1 = mData[2], w1 = mData[3];
    const double x2 = p.mData[0], y2 = p.mData[1], z2 = p.mData[2], w2 = p.mData[3];
    // Example: i times j gives k, that is (1, 0, 0, 0) * (0, 1, 0, 0) = (0, 0, 1, 0).
    double x = ((x1 * w2 + x2 * w1) + y1 * z2) - z1 * y2;
    double y = ((y2 * w1 - z2 * x1) + y1 * w2) + z1 * x2;
    double z = ((y2 * x1 + z2 * w1) - y1 * x2) + z1 * w2;
    double w = ((w2 * w1 - x1 * x2) - y2 * y1) - z1 * z2;
    out.Set(x, y, z, w);
}

FbxQuaternion FbxQuaternion::operator*(const FbxQuaternion& p) const
{
    FbxQuaternion r;
    Product(p, r);
    return r;
}

FbxQuaternion& FbxQuaternion::operator*=(const FbxQuaternion& p)
{
    FbxQuaternion r;
    Product(p, r);
    *this = r;
    return *this;
}

FbxQuaternion FbxQuaternion::operator/(const FbxQuaternion& p) const
{
    FbxQuaternion inv(p);
    inv.Inverse();
    // The inverse goes on the right: a / b is a * Inverse(b).
    return *this * inv;
}

FbxQuaternion& FbxQuaternion::operator/=(const FbxQuaternion& p)
{
    *this = *this / p;
    return *this;
}

double FbxQuaternion::DotProduct(const FbxQuaternion& p) const
{
    return ((mData[0] * p.mData[0] + mData[1] * p.mData[1]) + mData[2] * p.mData[2]) + mData[3] * p.mData[3];
}

double FbxQuaternion::Length() const
{
    return std::sqrt(((mData[0] * mData[0] + mData[1] * mData[1]) + mData[2] * mData[2]) + mData[3] * mData[3]);
}

void FbxQuaternion::Normalize()
{
    double len = Length();
    // Requires a nonzero length, since 0 / 0 would make every component NaN.
    for (double& d : mData) d /= len;
}

void FbxQuaternion::Conjugate()
{
    mData[0] = -mData[0];
    mData[1] = -mData[1];
    mData[2] = -mData[2];
}

void FbxQuaternion::Inverse()
{
    double n = ((mData[0] * mData[0] + mData[1] * mData[1]) + mData[2] * mData[2]) + mData[3] * mData[3];
    // A zero quaternion has no inverse and stays all zeros. A unit one needs only its conjugate.
    // Otherwise the conjugate is divided by the squared length, so (0, 0, 0, 2) becomes (0, 0, 0,
    // 0.5).
    if (n == 0.0) {
        Set(0.0, 0.0, 0.0, 0.0);
    } else if (n == 1.0) {
        Conjugate();
    } else {
        double r = 1.0 / n;
        mData[0] = -(mData[0] * r);
        mData[1] = -(mData[1] * r);
        mData[2] = -(mData[2] * r);
        mData[3] = mData[3] * r;
    }
}

int FbxQuaternion::Compare(const FbxQuaternion& p, double tolerance) const
{
    // With zero tolerance the bytes are compared, giving -1, 0 or 1 in memory order rather than
    // numeric order, and 0.0 and -0.0 differ. With a tolerance, only 0 (every component within it)
    // or 1 is returned.
    if (tolerance == 0.0) {
        int c = std::memcmp(mData, p.mData, sizeof(mData));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    for (int i = 0; i < 4; ++i) {
        if (std::fabs(mData[i] - p.mData[i]) > tolerance) return 1;
    }
    return 0;
}

bool FbxQuaternion::operator==(const FbxQuaternion& p) const { return Compare(p, 1e-6) == 0; }
bool FbxQuaternion::operator!=(const FbxQuaternion& p) const { return Compare(p, 1e-6) != 0; }

void FbxQuaternion::SetAxisAngle(const FbxVector4& axis, double degrees)
{
    // The result is divided by its length, so it is unit. Its angle equals degrees only for a unit
    // axis: axis (0, 0, 2) at 90 degrees gives w of about 0.447, a rotation of about 127 degrees.
    double h = (degrees * FbxDegreesToRadians) * 0.5;
    double sn = std::sin(h);
    mData[0] = axis[0] * sn;
    mData[1] = axis[1] * sn;
    mData[2] = axis[2] * sn;
    mData[3] = std::cos(h);
    double n = Length();
    for (double& d : mData) d /= n;
}

void FbxQuaternion::SetFromTwoVectors(const FbxVector4& a, const FbxVector4& b)
{
    FbxVector4 c = a.CrossProduct(b);
    mData[0] = c[0];
    mData[1] = c[1];
    mData[2] = c[2];
    // The result is not normalized, because its length grows with |a| and |b|; it is a unit
    // rotation only after Normalize.
    mData[3] = a.DotProduct(b) + a.Length() * b.Length();
}

void FbxQuaternion::ComposeSphericalXYZ(const FbxVector4& angles)
{
    const double h0 = angles[0] * 0.008726646259971648;
    const double h1 = angles[1] * 0.008726646259971648;
    const double h2 = angles[2] * 0.008726646259971648;
    const double c0 = std::cos(h0), s0 = std::sin(h0);
    const double c1 = std::cos(h1), s1 = std::sin(h1);
    const double c2 = std::cos(h2), s2 = std::sin(h2);
    double X = (c1 * s0) * c2;
    double Y = s2 * s0 + s1 * c0;
    double Z = s2 * c0 - s1 * s0;
    double W = (c1 * c0) * c2;
    // Dividing by n makes the result unit length.
    double n = std::sqrt(((X * X + Y * Y) + Z * Z) + W * W);
    Set(X / n, Y / n, Z / n, W / n);
}

FbxVector4 FbxQuaternion::DecomposeSphericalXYZ() const
{
    // With q = k * (c1 s0 c2, s2 s0 + s1 c0, s2 c0 - s1 s0, c1 c0 c2) and |q| = 1:
    // h0 follows from x and w, k*s1 and k*s2 from rotating (y, z) back by h0,
    // and k^2 is the larger root of u^2 - u + (k s1)^2 (k s2)^2 = 0.
    FbxQuaternion q(*this);
    double len = q.Length();
    // A zero or NaN length gives all-zero angles instead of dividing by zero.
    if (!(len > 0.0)) return FbxVector4(0.0, 0.0, 0.0, 0.0);
    for (double& d : q.mData) d /= len;
    // atan2 uses the signs of both x and w, so h0 lands in the right quadrant.
    double h0 = std::atan2(q.mData[0], q.mData[3]);
    double c0 = std::cos(h0), s0 = std::sin(h0);
    double a = q.mData[1] * c0 - q.mData[2] * s0;  // k * s1
    double b = q.mData[1] * s0 + q.mData[2] * c0;  // k * s2
    double disc = 1.0 - 4.0 * (a * a) * (b * b);
    // Rounding can push the discriminant slightly below 0; clamping keeps sqrt real.
    if (disc < 0.0) disc = 0.0;
    double k = std::sqrt((1.0 + std::sqrt(disc)) * 0.5);
    double s1 = a / k, s2 = b / k;
    // Clamping keeps asin in its domain when rounding leaves k slightly too small.
    if (s1 > 1.0) s1 = 1.0;
    if (s1 < -1.0) s1 = -1.0;
    if (s2 > 1.0) s2 = 1.0;
    if (s2 < -1.0) s2 = -1.0;
    return FbxVector4(h0 * FbxHalfRadiansToDegrees, std::asin(s1) * FbxHalfRadiansToDegrees,
                      std::asin(s2) * FbxHalfRadiansToDegrees, 0.0);
}

FbxQuaternion FbxQuaternion::Slerp(const FbxQuaternion& p, double t) const
{
    const double x1 = mData[0], y1 = mData[1], z1 = mData[2], w1 = mData[3];
    const double x2 = p.mData[0], y2 = p.mData[1], z2 = p.mData[2], w2 = p.mData[3];
    FbxQuaternion r(0.0, 0.0, 0.0, 1.0);
    double cs = ((x1 * x2 + y1 * y2) + z1 * z2) + w1 * w2;
    // Main case: the two quaternions are not nearly opposite, so cs is not close to -1.
    if (cs + 1.0 > 1e-6) {
        bool negate = false;
        // A negative dot means the arc toward p is the long way round. Negating k1 interpolates
        // toward -p, the same rotation, along the shorter arc.
        if (cs < 0.0) {
            cs = -cs;
            negate = true;
        }
        double k0, k1;
        // Near cs = 1, sin(om) approaches 0, so linear weights are used instead; the sine weights
        // tend to these as om shrinks.
        if (1.0 - cs > 1e-6) {
            // Clamping keeps acos defined if rounding puts cs above 1.
            double c = cs < -1.0 ? -1.0 : (cs > 1.0 ? 1.0 : cs);
            double om = std::acos(c);
            double so = std::sin(om);
            k0 = std::sin((1.0 - t) * om) / so;
            k1 = std::sin(om * t) / so;
        } else {
            k0 = 1.0 - t;
            k1 = t;
        }
        if (negate) k1 = -k1;
        // The result is not renormalized, which shows most in the linear case.
        r.Set(x1 * k0 + x2 * k1, y1 * k0 + y2 * k1, z1 * k0 + z2 * k1, w1 * k0 + w2 * k1);
        return r;
    }
    const double eps = 2.220446049250313e-16;
    // When this is the identity and p's w is its negative, p is returned unchanged.
    if (std::fabs(w1 + w2) < eps && std::fabs(w1 - 1.0) < eps && std::fabs(x1) < eps && std::fabs(y1) < eps &&
        std::fabs(z1) < eps) {
        return p;
    }
    double s0 = std::sin((0.5 - t) * FbxPi);
    double s1 = std::sin(t * FbxPi);
    r.Set(x1 * s0 - s1 * y1, x1 * s1 + y1 * s0, z1 * s0 - s1 * w1, z1);
    return r;
}
