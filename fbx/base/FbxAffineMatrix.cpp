/*
 * Provides an affine 4x4 matrix stored as four FbxVector4 rows. Rows 0 to 2 hold the rotation axes
 * scaled per row, and row 3 holds the translation. Building operations start from identity and
 * leave column 3 as (0, 0, 0, 1). Points are row vectors, so in a * b the transform of b applies
 * first, then a's. Euler angles are in degrees. SetTranslation, SetRotation and SetScaling
 * decompose the matrix with DecomposeForRebuild and rebuild it through SetTRS. The rotation-order
 * helpers map orders 0 to 5 to axis triples for the InOrder methods.
 */
#include "fbx/base/FbxAffineMatrix.h"

#include <cmath>
#include <cstring>

#include "fbx/base/FbxMathConstants.h"

namespace {

// Determinants within this distance of zero make Inverse return identity.
const double kDetEpsilon = 2.220446049250313e-16;

// Axis triples (i, j, k) of orders 0-5, and the flag words of orders 0-6
// (bit 1 odd parity, bit 0 repeated axis).
const int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}};
const int kOrderFlags[7] = {0, 2, 4, 6, 8, 10, 0};

int OrderFlags(int order)
{
    // Orders outside 0-6 are read as order 0 rather than past the table.
    return (order >= 0 && order <= 6) ? kOrderFlags[order] : 0;
}

}  // namespace

// Orders outside 0 to 5 use order 0's axes.
const int* FbxRotationOrderAxes(int order)
{
    return (order >= 0 && order <= 5) ? kOrderAxes[order] : kOrderAxes[0];
}

// Flags 2, 6 and 10 carry bit 1, so orders 1, 3 and 5 are odd.
bool FbxRotationOrderIsOdd(int order) { return (OrderFlags(order) & 2) != 0; }
// No table value sets bit 0, so this returns false for every order.
bool FbxRotationOrderRepeats(int order) { return (OrderFlags(order) & 1) != 0; }

FbxAffineMatrix::FbxAffineMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s)
{
    // Starting from identity fixes column 3 and the w of the translation row. Each rotation row is
    // then scaled by its axis scale.
    SetIdentity();
    SetRotationPart(r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mData[i][j] *= s[i];
    mData[3].Set(t[0], t[1], t[2], 1.0);
}

FbxAffineMatrix::FbxAffineMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s)
{
    SetIdentity();
    mData[3].Set(t[0], t[1], t[2], 1.0);
    SetQuaternionPart(q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mData[i][j] *= s[i];
}

FbxVector4 FbxAffineMatrix::GetColumn(int index) const
{
    // index must be 0 to 3; it is not checked.
    return FbxVector4(mData[0][index], mData[1][index], mData[2][index], mData[3][index]);
}

void FbxAffineMatrix::SetIdentity()
{
    mData[0].Set(1.0, 0.0, 0.0, 0.0);
    mData[1].Set(0.0, 1.0, 0.0, 0.0);
    mData[2].Set(0.0, 0.0, 1.0, 0.0);
    mData[3].Set(0.0, 0.0, 0.0, 1.0);
}

FbxAffineMatrix& FbxAffineMatrix::operator*=(double s)
{
    // Scalar operations touch only the 3x3 part; the translation row is unchanged.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mData[i][j] *= s;
    return *this;
}

FbxAffineMatrix& FbxAffineMatrix::operator/=(double s) { return *this *= (1.0 / s); }

FbxAffineMatrix FbxAffineMatrix::operator*(double s) const
{
    // r starts as identity, so the product has scaled axes but zero translation.
    FbxAffineMatrix r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.mData[i][j] = mData[i][j] * s;
    return r;
}

FbxAffineMatrix FbxAffineMatrix::operator/(double s) const { return *this * (1.0 / s); }

void FbxAffineMatrix::ScaleAxes(const FbxVector4& s)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mData[i][j] *= s[i];
}

FbxAffineMatrix FbxAffineMatrix::operator-() const
{
    FbxAffineMatrix r;
    // Negates all sixteen elements, including column 3.
    for (int i = 0; i < 4; ++i) r.mData[i] = -mData[i];
    return r;
}

FbxAffineMatrix FbxAffineMatrix::Transpose() const
{
    FbxAffineMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.mData[i][j] = mData[j][i];
    return r;
}

// Row-vector product B * M. Rows 0 to 2 map B's axes through M, and row 3 is B's translation
// mapped through M plus M's translation. For example, B translating (1, 0, 0) and M translating
// (0, 2, 0) give (1, 2, 0). Results go into c first, so out may be this; column 3 of out is never
// written.
void FbxAffineMatrix::MultiplyInto(const FbxAffineMatrix& b, FbxAffineMatrix& out) const
{
    const FbxVector4* M = mData;
    const FbxVector4* B = b.mData;
    double c[4][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) c[i][j] = (B[i][0] * M[0][j] + B[i][1] * M[1][j]) + B[i][2] * M[2][j];
    for (int j = 0; j < 3; ++j) c[3][j] = ((B[3][0] * M[0][j] + B[3][1] * M[1][j]) + B[3][2] * M[2][j]) + M[3][j];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) out.mData[i][j] = c[i][j];
}

FbxAffineMatrix FbxAffineMatrix::operator*(const FbxAffineMatrix& b) const
{
    FbxAffineMatrix r;  // identity: column 3 is (0, 0, 0, 1)
    MultiplyInto(b, r);
    return r;
}

FbxAffineMatrix& FbxAffineMatrix::operator*=(const FbxAffineMatrix& b)
{
    MultiplyInto(b, *this);
    return *this;
}

double FbxAffineMatrix::Determinant() const
{
    const FbxVector4* M = mData;
    // Determinant of the upper-left 3x3 only, expanded along column 0.
    return ((M[1][1] * M[2][2] - M[1][2] * M[2][1]) * M[0][0] - (M[0][1] * M[2][2] - M[0][2] * M[2][1]) * M[1][0]) +
           (M[0][1] * M[1][2] - M[0][2] * M[1][1]) * M[2][0];
}

FbxAffineMatrix FbxAffineMatrix::Inverse() const
{
    FbxAffineMatrix R;
    double det = Determinant();
    // Singular matrices yield identity.
    if (!(det > kDetEpsilon || det < -kDetEpsilon)) return R;
    const FbxVector4* M = mData;
    double inv = 1.0 / det;
    // Cofactor inverse of the 3x3 part.
    R.mData[0][0] = (M[1][1] * M[2][2] - M[2][1] * M[1][2]) * inv;
    R.mData[0][1] = -((M[2][2] * M[0][1] - M[2][1] * M[0][2]) * inv);
    R.mData[0][2] = (M[1][2] * M[0][1] - M[1][1] * M[0][2]) * inv;
    R.mData[1][0] = -((M[2][2] * M[1][0] - M[2][0] * M[1][2]) * inv);
    R.mData[1][1] = (M[2][2] * M[0][0] - M[2][0] * M[0][2]) * inv;
    R.mData[1][2] = -((M[1][2] * M[0][0] - M[1][0] * M[0][2]) * inv);
    R.mData[2][0] = (M[2][1] * M[1][0] - M[2][0] * M[1][1]) * inv;
    R.mData[2][1] = -((M[2][1] * M[0][0] - M[2][0] * M[0][1]) * inv);
    R.mData[2][2] = (M[1][1] * M[0][0] - M[1][0] * M[0][1]) * inv;
    // The new translation is minus the old one mapped through the inverse axes. For example, a
    // pure translation of (1, 2, 3) inverts to (-1, -2, -3).
    for (int j = 0; j < 3; ++j)
        R.mData[3][j] = -((M[3][0] * R.mData[0][j] + M[3][1] * R.mData[1][j]) + M[3][2] * R.mData[2][j]);
    return R;
}

FbxVector4 FbxAffineMatrix::TransformPoint(const FbxVector4& p) const
{
    FbxVector4 r;
    // Translation is always added, whatever p's w; w is passed through unchanged.
    for (int j = 0; j < 3; ++j)
        r[j] = ((p[0] * mData[0][j] + p[1] * mData[1][j]) + p[2] * mData[2][j]) + mData[3][j];
    r[3] = p[3];
    return r;
}

int FbxCompareMatrixElements(const double* a, const double* b, double tolerance)
{
    static_assert(sizeof(FbxVector4) == 4 * sizeof(double), "matrix rows are packed");
    // With zero tolerance, memcmp's byte order gives -1, 0 or 1, so -0.0 and 0.0 differ. With a
    // tolerance, the result is only 0 or 1.
    if (tolerance == 0.0) {
        int c = std::memcmp(a, b, 16 * sizeof(double));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    for (int e = 0; e < 16; ++e) {
        if (std::fabs(a[e] - b[e]) > tolerance) return 1;
    }
    return 0;
}

int FbxAffineMatrix::Compare(const FbxAffineMatrix& b, double tolerance) const
{
    return FbxCompareMatrixElements(Buffer(), b.Buffer(), tolerance);
}

// Equality uses a fixed tolerance of 1e-6.
bool FbxAffineMatrix::operator==(const FbxAffineMatrix& b) const { return Compare(b, 1e-6) == 0; }
bool FbxAffineMatrix::operator!=(const FbxAffineMatrix& b) const { return Compare(b, 1e-6) != 0; }
bool FbxAffineMatrix::IsIdentity(double tolerance) const { return Compare(FbxAffineMatrix(), tolerance) == 0; }

FbxVector4 FbxAffineMatrix::GetTranslation() const { return FbxVector4(mData[3][0], mData[3][1], mData[3][2], 0.0); }

void FbxAffineMatrix::SetTranslationPart(const FbxVector4& t)
{
    mData[3][0] = t[0];
    mData[3][1] = t[1];
    mData[3][2] = t[2];
}

bool FbxAffineMatrix::IsRightHanded() const
{
    // Sign of the triple product of the axis rows; zero counts as right-handed.
    FbxVector4 c = mData[0].CrossProduct(mData[1]);
    double d = (c[0] * mData[2][0] + c[1] * mData[2][1]) + c[2] * mData[2][2];
    return d >= 0.0;
}

FbxVector4 FbxAffineMatrix::GetScaling() const
{
    double s[3];
    // Scale is the length of each axis row, and all three are negated when the axes are
    // left-handed. For example, rows (2, 0, 0), (0, 3, 0) and (0, 0, -1) give (-2, -3, -1).
    for (int i = 0; i < 3; ++i)
        s[i] = std::sqrt((mData[i][0] * mData[i][0] + mData[i][1] * mData[i][1]) + mData[i][2] * mData[i][2]);
    if (!IsRightHanded()) {
        s[0] = -s[0];
        s[1] = -s[1];
        s[2] = -s[2];
    }
    return FbxVector4(s[0], s[1], s[2], 0.0);
}

FbxVector4 FbxAffineMatrix::RotationPartToEuler() const
{
    const FbxVector4* M = mData;
    // c is |cos y|. Below the threshold, z is fixed at 0 and x takes the combined rotation.
    double c = std::sqrt(M[0][0] * M[0][0] + M[0][1] * M[0][1]);
    double x, y, z;
    if (c > 1.9073486328125e-6) {
        x = std::atan2(M[1][2], M[2][2]) * FbxRadiansToDegrees;
        y = std::atan2(-M[0][2], c) * FbxRadiansToDegrees;
        z = std::atan2(M[0][1], M[0][0]) * FbxRadiansToDegrees;
    } else {
        x = std::atan2(-M[2][1], M[1][1]) * FbxRadiansToDegrees;
        y = std::atan2(-M[0][2], c) * FbxRadiansToDegrees;
        z = 0.0;
    }
    return FbxVector4(x, y, z, 0.0);
}

FbxVector4 FbxAffineMatrix::GetRotation() const
{
    FbxVector4 s = GetScaling();
    FbxAffineMatrix a(*this);
    // Removes the signed scale from each row before extracting angles.
    for (int i = 0; i < 3; ++i) a.mData[i] /= s[i];
    return a.RotationPartToEuler();
}

FbxQuaternion FbxAffineMatrix::RotationPartToQuaternion() const
{
    const FbxVector4* M = mData;
    double q[4] = {0.0, 0.0, 0.0, 1.0};
    double t = (M[0][0] + M[1][1]) + M[2][2];
    // A positive trace derives w first. Otherwise the largest diagonal element picks the component
    // to compute first, keeping s away from zero. Identity gives t = 3 and s = 2, so q = (0, 0, 0,
    // 1).
    if (t > 0.0) {
        double s = std::sqrt(t + 1.0);
        q[3] = s * 0.5;
        double f = 0.5 / s;
        q[0] = (M[1][2] - M[2][1]) * f;
        q[1] = (M[2][0] - M[0][2]) * f;
        q[2] = (M[0][1] - M[1][0]) * f;
    } else {
        static const int next[3] = {1, 2, 0};
        int i = 0;
        if (M[1][1] > M[0][0]) i = 1;
        if (M[2][2] > M[i][i]) i = 2;
        int j = next[i];
        int k = next[j];
        double s = std::sqrt(((M[i][i] - M[j][j]) - M[k][k]) + 1.0);
        q[i] = s * 0.5;
        double f = 0.5 / s;
        q[3] = (M[j][k] - M[k][j]) * f;
        q[j] = (M[j][i] + M[i][j]) * f;
        q[k] = (M[k][i] + M[i][k]) * f;
    }
    return FbxQuaternion(q[0], q[1], q[2], q[3]);
}

FbxQuaternion FbxAffineMatrix::GetQuaternion() const
{
    FbxAffineMatrix l;
    // Rebuilding from Euler angles leaves scale out of the quaternion.
    l.SetRotationPart(GetRotation());
    return l.RotationPartToQuaternion();
}

void FbxAffineMatrix::SetRotationPart(const FbxVector4& r)
{
    double cx = std::cos(r[0] * FbxDegreesToRadians), sx = std::sin(r[0] * FbxDegreesToRadians);
    double cy = std::cos(r[1] * FbxDegreesToRadians), sy = std::sin(r[1] * FbxDegreesToRadians);
    double cz = std::cos(r[2] * FbxDegreesToRadians), sz = std::sin(r[2] * FbxDegreesToRadians);
    FbxVector4* M = mData;
    // Writes only the nine rotation entries. For example, r = (0, 0, 90) gives rows (0, 1, 0),
    // (-1, 0, 0) and (0, 0, 1).
    M[0][0] = cy * cz;
    M[0][1] = cy * sz;
    M[0][2] = -sy;
    M[1][0] = (sy * sx) * cz - sz * cx;
    M[1][1] = (sy * sx) * sz + cz * cx;
    M[1][2] = cy * sx;
    M[2][0] = (sy * cx) * cz + sz * sx;
    M[2][1] = (sy * cx) * sz - cz * sx;
    M[2][2] = cy * cx;
}

void FbxAffineMatrix::SetQuaternionPart(const FbxQuaternion& q)
{
    double x = q[0], y = q[1], z = q[2], w = q[3];
    double n = ((x * x + y * y) + z * z) + w * w;
    // Scaling by 2 / n accepts non-unit quaternions; a zero quaternion yields the identity 3x3.
    double s = (n == 0.0) ? 0.0 : 2.0 / n;
    double xs = x * s, ys = y * s, zs = z * s;
    double wx = w * xs, wy = w * ys, wz = w * zs;
    double xx = x * xs, xy = x * ys, xz = x * zs;
    double yy = y * ys, yz = y * zs, zz = z * zs;
    FbxVector4* M = mData;
    M[0][0] = (1.0 - yy) - zz;
    M[0][1] = xy + wz;
    M[0][2] = xz - wy;
    M[1][0] = xy - wz;
    M[1][1] = (1.0 - xx) - zz;
    M[1][2] = yz + wx;
    M[2][0] = xz + wy;
    M[2][1] = yz - wx;
    M[2][2] = (1.0 - xx) - yy;
}

void FbxAffineMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s)
{
    FbxAffineMatrix l;
    l.SetRotationPart(r);
    // Also clears column 3 and sets w to 1, so every element is overwritten.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) mData[i][j] = l.mData[i][j] * s[i];
        mData[i][3] = 0.0;
    }
    mData[3].Set(t[0], t[1], t[2], 1.0);
}

void FbxAffineMatrix::DecomposeForRebuild(FbxVector4& t, FbxVector4& r, FbxVector4& s) const
{
    s = GetScaling();
    FbxAffineMatrix a(*this);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.mData[i][j] *= -s[i];
    r = a.GetRotation();
    a.MultiplyRotation(FbxVector4(-r[0], -r[1], -r[2], -r[3]));
    t = a.GetTranslation();
}

void FbxAffineMatrix::SetTranslation(const FbxVector4& t)
{
    FbxVector4 ot, r, s;
    // Each single-component setter decomposes the matrix, swaps one part, and rebuilds with
    // SetTRS.
    DecomposeForRebuild(ot, r, s);
    SetTRS(t, r, s);
}

void FbxAffineMatrix::SetRotation(const FbxVector4& r)
{
    FbxVector4 t, orr, s;
    DecomposeForRebuild(t, orr, s);
    SetTRS(t, r, s);
}

void FbxAffineMatrix::SetScaling(const FbxVector4& s)
{
    FbxVector4 t, r, os;
    DecomposeForRebuild(t, r, os);
    SetTRS(t, r, s);
}

void FbxAffineMatrix::SetQuaternion(const FbxQuaternion& q)
{
    FbxVector4 s = GetScaling();
    FbxAffineMatrix a(*this);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.mData[i][j] *= -s[i];
    FbxVector4 r = a.GetRotation();
    a.MultiplyRotation(FbxVector4(-r[0], -r[1], -r[2], -r[3]));
    FbxVector4 t = a.GetTranslation();
    // The new rotation part is rescaled by the extracted scale, and the translation is then
    // restored.
    a.SetQuaternionPart(q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a.mData[i][j] *= s[i];
    a.SetTranslation(t);
    *this = a;
}

void FbxAffineMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s)
{
    // Only the 3x3 part is set directly; SetTranslation then rebuilds the whole matrix.
    SetQuaternionPart(q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mData[i][j] *= s[i];
    SetTranslation(t);
}

void FbxAffineMatrix::MultiplyRotation(const FbxVector4& r)
{
    FbxAffineMatrix l;
    l.SetRotationPart(r);
    // Applies the rotation before the existing transform; l has no translation, so row 3 is
    // unchanged.
    MultiplyInto(l, *this);
}

FbxVector4 FbxAffineMatrix::ComposedRotation(const FbxVector4& r) const
{
    FbxAffineMatrix b;
    // Builds b with the given component and returns that component of this * b.
    b.SetRotation(r);
    return (*this * b).GetRotation();
}

FbxVector4 FbxAffineMatrix::ComposedScaling(const FbxVector4& s) const
{
    FbxAffineMatrix b;
    b.SetScaling(s);
    return (*this * b).GetScaling();
}

FbxQuaternion FbxAffineMatrix::MultiplyQuaternion(const FbxQuaternion& q) const
{
    // Uses this matrix's rotation part as is, scale included.
    return RotationPartToQuaternion() * q;
}

FbxAffineMatrix FbxAffineMatrix::Slerp(const FbxAffineMatrix& b, double t) const
{
    FbxQuaternion qa = GetQuaternion();
    FbxQuaternion qb = b.GetQuaternion();
    FbxAffineMatrix r;
    // The result holds only the interpolated rotation; translation and scale of both inputs are
    // dropped.
    r.SetQuaternionPart(qa.Slerp(qb, t));
    return r;
}

FbxVector4 FbxAffineMatrix::GetRotationInOrder(int order) const
{
    const int* ax = FbxRotationOrderAxes(order);
    const int i = ax[0], j = ax[1], k = ax[2];
    const FbxVector4* M = mData;
    // Generalizes RotationPartToEuler to the axis permutation (i, j, k). Odd orders negate all
    // angles, and out-of-range orders use order 0's axes with even parity.
    double cy = std::sqrt(M[i][i] * M[i][i] + M[i][j] * M[i][j]);
    double a0, a1, a2;
    if (cy > 3.552713678800501e-15) {
        a0 = std::atan2(M[j][k], M[k][k]);
        a1 = std::atan2(-M[i][k], cy);
        a2 = std::atan2(M[i][j], M[i][i]);
    } else {
        a0 = std::atan2(-M[k][j], M[j][j]);
        a1 = std::atan2(-M[i][k], cy);
        a2 = 0.0;
    }
    a0 *= FbxRadiansToDegrees;
    a1 *= FbxRadiansToDegrees;
    a2 *= FbxRadiansToDegrees;
    if (FbxRotationOrderIsOdd(order)) {
        a0 = -a0;
        a1 = -a1;
        a2 = -a2;
    }
    return FbxVector4(a0, a1, a2, 0.0);
}

void FbxAffineMatrix::SetRotationInOrder(const FbxVector4& angles, int order)
{
    SetIdentity();
    const int* ax = FbxRotationOrderAxes(order);
    const int i = ax[0], j = ax[1], k = ax[2];
    double a0 = angles[0], a1 = angles[1], a2 = angles[2];
    // Odd orders negate the angles before building, matching the negation in GetRotationInOrder.
    if (FbxRotationOrderIsOdd(order)) {
        a0 = -a0;
        a1 = -a1;
        a2 = -a2;
    }
    double ti = a0 * FbxDegreesToRadians, tj = a1 * FbxDegreesToRadians, th = a2 * FbxDegreesToRadians;
    double ci = std::cos(ti), si = std::sin(ti);
    double cj = std::cos(tj), sj = std::sin(tj);
    double ch = std::cos(th), sh = std::sin(th);
    double cc = ch * ci, cs = sh * ci, sc = ch * si, ss = sh * si;
    FbxVector4* M = mData;
    // Only the permuted nine entries are written into identity; for order 0 these equal what
    // SetRotationPart writes.
    M[i][i] = ch * cj;
    M[j][i] = sc * sj - cs;
    M[k][i] = cc * sj + ss;
    M[i][j] = sh * cj;
    M[j][j] = ss * sj + cc;
    M[k][j] = cs * sj - sc;
    M[i][k] = -sj;
    M[j][k] = cj * si;
    M[k][k] = cj * ci;
}
