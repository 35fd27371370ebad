/*
 * Stores a 4x4 matrix as four row vectors and gives it element arithmetic, a full product,
 * transpose, inverse, projective point transform, look-at builders, tolerance comparison and a
 * split into translation, rotation, shear and scale. Points are row vectors multiplied on the
 * left, so row 3 holds the translation. Building from translation, rotation and scale is handed to
 * FbxAffineMatrix, and so are the determinant and the rotation read-back.
 */
#include "fbx/base/FbxMatrix.h"

#include <cmath>
#include <cstring>

FbxMatrix::FbxMatrix() { SetIdentity(); }

FbxMatrix::FbxMatrix(const FbxAffineMatrix& m)
{
    for (int i = 0; i < 4; ++i) mData[i] = m[i];
}

FbxMatrix::FbxMatrix(double m00, double m01, double m02, double m03, double m10, double m11, double m12, double m13,
                     double m20, double m21, double m22, double m23, double m30, double m31, double m32, double m33)
{
    mData[0].Set(m00, m01, m02, m03);
    mData[1].Set(m10, m11, m12, m13);
    mData[2].Set(m20, m21, m22, m23);
    mData[3].Set(m30, m31, m32, m33);
}

FbxMatrix::FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) { SetTRS(t, r, s); }
FbxMatrix::FbxMatrix(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) { SetTQS(t, q, s); }

FbxMatrix& FbxMatrix::operator=(const FbxAffineMatrix& m)
{
    for (int i = 0; i < 4; ++i) mData[i] = m[i];
    return *this;
}

void FbxMatrix::SetIdentity()
{
    mData[0].Set(1.0, 0.0, 0.0, 0.0);
    mData[1].Set(0.0, 1.0, 0.0, 0.0);
    mData[2].Set(0.0, 0.0, 1.0, 0.0);
    mData[3].Set(0.0, 0.0, 0.0, 1.0);
}

void FbxMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s)
{
    // The affine builder does the work, and the assignment then copies its four rows across.
    FbxAffineMatrix a;
    a.SetTRS(t, r, s);
    *this = a;
}

void FbxMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s)
{
    *this = FbxAffineMatrix(t, q, s);
}

FbxAffineMatrix FbxMatrix::ToAffine() const
{
    FbxAffineMatrix a;
    for (int i = 0; i < 4; ++i) a[i] = mData[i];
    return a;
}

FbxVector4 FbxMatrix::GetColumn(int index) const
{
    return FbxVector4(mData[0][index], mData[1][index], mData[2][index], mData[3][index]);
}

void FbxMatrix::SetColumn(int index, const FbxVector4& column)
{
    for (int r = 0; r < 4; ++r) mData[r][index] = column[r];
}

FbxMatrix FbxMatrix::operator+(const FbxMatrix& b) const { FbxMatrix r(*this); return r += b; }
FbxMatrix FbxMatrix::operator-(const FbxMatrix& b) const { FbxMatrix r(*this); return r -= b; }
FbxMatrix& FbxMatrix::operator+=(const FbxMatrix& b) { for (int i = 0; i < 4; ++i) mData[i] += b.mData[i]; return *this; }
FbxMatrix& FbxMatrix::operator-=(const FbxMatrix& b) { for (int i = 0; i < 4; ++i) mData[i] -= b.mData[i]; return *this; }
FbxMatrix FbxMatrix::operator*(double s) const { FbxMatrix r(*this); return r *= s; }
FbxMatrix& FbxMatrix::operator*=(double s) { for (int i = 0; i < 4; ++i) mData[i] *= s; return *this; }

FbxMatrix FbxMatrix::operator-() const
{
    FbxMatrix r;
    for (int i = 0; i < 4; ++i) r.mData[i] = -mData[i];
    return r;
}

FbxMatrix FbxMatrix::Transpose() const
{
    FbxMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.mData[i][j] = mData[j][i];
    return r;
}

// Element (i, j) is row i of b times column j of this, so the result is b times this in ordinary
// notation. Applied to a point, it applies b first and then this.
FbxMatrix FbxMatrix::operator*(const FbxMatrix& b) const
{
    const FbxVector4* M = mData;
    const FbxVector4* B = b.mData;
    FbxMatrix c;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            c.mData[i][j] = ((B[i][0] * M[0][j] + B[i][1] * M[1][j]) + B[i][2] * M[2][j]) + B[i][3] * M[3][j];
    return c;
}

// Reuses operator*, so this becomes b applied before the old this.
FbxMatrix& FbxMatrix::operator*=(const FbxMatrix& b)
{
    *this = *this * b;
    return *this;
}

double FbxMatrix::Determinant() const { return ToAffine().Determinant(); }

// Gaussian elimination with column pivoting on a copy. Each row in turn picks its largest
// remaining column as pivot, turns its other entries into multipliers and subtracts multiples of
// the pivot column, while perm keeps the column order. Only a pivot of exactly zero stops it.
FbxMatrix FbxMatrix::Inverse() const
{
    FbxMatrix result;  // identity, kept when a pivot is exactly zero
    double A[4][4];
    std::memcpy(A, mData, sizeof(A));
    // The column order is held as doubles, and P converts it back, which is exact for 0 to 3.
    FbxVector4 perm(0.0, 1.0, 2.0, 3.0);
    auto P = [&perm](int k) { return static_cast<int>(perm[k]); };
    auto swap = [&perm](int a, int b) {
        double t = perm[a];
        perm[a] = perm[b];
        perm[b] = t;
    };

    // First pivot: the largest magnitude of row 0.
    {
        double x0 = std::fabs(A[0][0]), x1 = std::fabs(A[0][1]), x2 = std::fabs(A[0][2]), x3 = std::fabs(A[0][3]);
        int p;
        // Row 0 = (1, -5, 2, 0) gives magnitudes 1, 5, 2, 0 and picks column 1. An all-zero row
        // also picks 1 and then returns at the zero check.
        if (x0 > x1) {
            if (x0 > x2) p = (x0 > x3) ? 0 : 3;
            else p = (x3 > x2) ? 3 : 2;
        } else {
            if (x2 > x1) p = (x2 > x3) ? 2 : 3;
            else p = (x3 > x1) ? 3 : 1;
        }
        swap(0, p);
        if (A[0][P(0)] == 0.0) return result;
        double f = 1.0 / A[0][P(0)];
        for (int k = 1; k < 4; ++k) {
            int c = P(k);
            A[0][c] = A[0][c] * f;
            // Column c loses multiplier times the pivot column. Row 0 keeps the multiplier where
            // the zero would be, for the solve below.
            for (int r = 1; r < 4; ++r) A[r][c] = A[r][c] - A[r][P(0)] * A[0][c];
        }
    }
    // Second pivot.
    {
        double y1 = std::fabs(A[1][P(1)]), y2 = std::fabs(A[1][P(2)]), y3 = std::fabs(A[1][P(3)]);
        int q;
        if (y1 > y2) q = (y1 > y3) ? 1 : 3;
        else q = (y3 > y2) ? 3 : 2;
        swap(1, q);
        if (A[1][P(1)] == 0.0) return result;
        double g = 1.0 / A[1][P(1)];
        for (int k = 2; k < 4; ++k) {
            int c = P(k);
            A[1][c] = A[1][c] * g;
            A[2][c] = A[2][c] - A[1][c] * A[2][P(1)];
            A[3][c] = A[3][c] - A[1][c] * A[3][P(1)];
        }
    }
    // Third and fourth pivots.
    if (!(std::fabs(A[2][P(2)]) > std::fabs(A[2][P(3)]))) swap(2, 3);
    // A tie between the last two columns swaps them, since the test above asks for strictly
    // greater.
    if (A[2][P(2)] == 0.0) return result;
    {
        double h = A[2][P(3)] / A[2][P(2)];
        A[2][P(3)] = h;
        A[3][P(3)] = A[3][P(3)] - A[3][P(2)] * h;
    }
    if (A[3][P(3)] == 0.0) return result;

    const int p0 = P(0), p1 = P(1), p2 = P(2), p3 = P(3);
    // Row r of the inverse is the row vector x with x times this equal to e_r. The stored
    // multipliers are applied to e_r in pivot order, then x3 down to x0 come by back substitution.
    // Rows are never swapped, so x goes in as is. For the identity every multiplier is 0 and each
    // row comes back as e_r.
    for (int r = 0; r < 4; ++r) {
        double b[4] = {0.0, 0.0, 0.0, 0.0};
        b[r] = 1.0;
        b[p1] -= A[0][p1] * b[p0];
        b[p2] -= A[0][p2] * b[p0];
        b[p3] -= A[0][p3] * b[p0];
        b[p2] -= A[1][p2] * b[p1];
        b[p3] -= A[1][p3] * b[p1];
        b[p3] -= A[2][p3] * b[p2];
        double x3 = b[p3] / A[3][p3];
        double x2 = (b[p2] - x3 * A[3][p2]) / A[2][p2];
        double x1 = ((b[p1] - A[2][p1] * x2) - A[3][p1] * x3) / A[1][p1];
        double x0 = (((b[p0] - A[1][p0] * x1) - A[2][p0] * x2) - A[3][p0] * x3) / A[0][p0];
        result.mData[r].Set(x0, x1, x2, x3);
    }
    return result;
}

FbxVector4 FbxMatrix::TransformPointProjective(const FbxVector4& p) const
{
    const FbxVector4* M = mData;
    // p[3] is never read, and d is one over the w taken from column 3. With column 3 = (0, 0, 0,
    // 1), d is 1 and the result is p times the upper 3x3 plus row 3.
    double d = 1.0 / (((p[0] * M[0][3] + p[1] * M[1][3]) + p[2] * M[2][3]) + M[3][3]);
    FbxVector4 r;
    for (int j = 0; j < 3; ++j) r[j] = (((p[0] * M[0][j] + p[1] * M[1][j]) + p[2] * M[2][j]) + M[3][j]) * d;
    r[3] = 1.0;
    return r;
}

// Columns 0 to 2 take the side axis r, the rebuilt up u and the unit forward f. Row 3 holds minus
// each axis's product with eye, so a point gives its products with r, u and f less those of eye.
// The up passed in only forms r.
void FbxMatrix::SetLookAtForward(const FbxVector4& eye, const FbxVector4& forward, const FbxVector4& up)
{
    FbxVector4 f(forward);
    f.Normalize();
    FbxVector4 r = up.CrossProduct(f);
    r.Normalize();
    FbxVector4 u = f.CrossProduct(r);
    for (int i = 0; i < 3; ++i) {
        mData[i][0] = r[i];
        mData[i][1] = u[i];
        mData[i][2] = f[i];
        mData[i][3] = 0.0;
    }
    mData[3].Set(-r.DotProduct(eye), -u.DotProduct(eye), -f.DotProduct(eye), 1.0);
}

void FbxMatrix::SetLookAtBackward(const FbxVector4& eye, const FbxVector4& forward, const FbxVector4& up)
{
    SetLookAtForward(eye, -forward, up);
}

void FbxMatrix::SetLookAt(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up)
{
    // Forward runs from eye to target, and its length does not matter, as f is normalised.
    SetLookAtForward(eye, target - eye, up);
}

void FbxMatrix::SetLookAtReversed(const FbxVector4& eye, const FbxVector4& target, const FbxVector4& up)
{
    SetLookAtForward(eye, eye - target, up);
}

int FbxMatrix::Compare(const FbxMatrix& b, double tolerance) const
{
    // The operators below read a zero result as equal, all of them at tolerance 1e-6.
    return FbxCompareMatrixElements(Buffer(), b.Buffer(), tolerance);
}

bool FbxMatrix::operator==(const FbxMatrix& b) const { return Compare(b, 1e-6) == 0; }
bool FbxMatrix::operator!=(const FbxMatrix& b) const { return Compare(b, 1e-6) != 0; }
bool FbxMatrix::operator==(const FbxAffineMatrix& b) const { return Compare(FbxMatrix(b), 1e-6) == 0; }
bool FbxMatrix::operator!=(const FbxAffineMatrix& b) const { return Compare(FbxMatrix(b), 1e-6) != 0; }

// Row 3 gives the translation with w set to 1. Rows 0 to 2 are orthonormalised in order: each
// row's remaining length is its scale, and each dot product removed, divided by the later row's
// scale, is a shear. Rows (2, 0, 0), (1, 3, 0), (0, 0, 4) give scale (2, 3, 4), shear (1/3, 0, 0)
// and r0 the identity.
void FbxMatrix::Decompose(FbxVector4& t, FbxAffineMatrix& r0, FbxVector4& shear, FbxVector4& s, double& sign) const
{
    t.Set(mData[3][0], mData[3][1], mData[3][2], 1.0);
    FbxVector4 a = mData[0], b = mData[1], c = mData[2];
    s[0] = a.Length();
    a.Normalize();
    double d01 = a.DotProduct(b);
    b = b - a * d01;
    s[1] = b.Length();
    b.Normalize();
    shear[0] = d01 / s[1];
    double d02 = c.DotProduct(a);
    double d12 = c.DotProduct(b);
    c = c - a * d02;
    c = c - b * d12;
    s[2] = c.Length();
    c.Normalize();
    shear[1] = d02 / s[2];
    shear[2] = d12 / s[2];

    r0.SetRow(0, a);
    r0.SetRow(1, b);
    r0.SetRow(2, c);
    r0.SetRow(3, FbxVector4(0.0, 0.0, 0.0, 1.0));
    double det = r0.Determinant();
    // A mirror shows as a negative determinant. r0 is negated into a rotation and sign carries the
    // flip, so the scales stay positive. Row 2 = (0, 0, -4) keeps scale 4 and turns r0 into rows
    // (-1, 0, 0), (0, -1, 0), (0, 0, 1).
    if (det > 0.0) {
        sign = 1.0;
    } else if (det < 0.0) {
        sign = -1.0;
        r0 = -r0;
        // The negation flipped this element to -1.
        r0[3][3] = 1.0;
    }
}

void FbxMatrix::GetElements(FbxVector4& translation, FbxVector4& rotation, FbxVector4& shearing, FbxVector4& scaling,
                            double& sign) const
{
    FbxAffineMatrix r0;
    Decompose(translation, r0, shearing, scaling, sign);
    // Read from r0, which lacks the scale and shear, not from this.
    rotation = r0.GetRotation();
}

void FbxMatrix::GetElements(FbxVector4& translation, FbxQuaternion& rotation, FbxVector4& shearing,
                            FbxVector4& scaling, double& sign) const
{
    FbxAffineMatrix r0;
    Decompose(translation, r0, shearing, scaling, sign);
    rotation = r0.GetQuaternion();
}
