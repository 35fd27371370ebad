/*
 * Converts rotations between angle triples and affine matrices for each rotation order, picks the
 * Euler triple nearest a reference, and wraps both with pre- and post-rotation in
 * FbxRotationSpace. FbxSphericXYZ builds a quaternion from the sines and cosines of the scaled
 * angles and is read back as a swing of the X axis followed by a twist about X. The Euler orders
 * reorder the X Y Z angles into the order's axis sequence, and any other order uses the matrix's
 * plain rotation part. FbxRotationSpace applies pre times order times inverse post on the way in
 * and removes them in reverse on the way out.
 */
#include "fbx/scene/FbxRotationOrder.h"

#include <cmath>

#include "fbx/base/FbxMathConstants.h"
#include "fbx/base/FbxQuaternion.h"

namespace {

// Moves angle by whole turns towards target.
double NearestTurn(double angle, double target)
{
    // For angle 10 and target 725: turns 1.986, whole 1, fraction 0.986 rounds whole up to 2,
    // giving 730.
    double turns = (target - angle) / 360.0;
    double whole = std::trunc(turns);
    double fraction = turns - whole;
    // Exactly half a turn keeps trunc's choice: angle 0 with target 180 stays 0.
    if (fraction > 0.5)
        whole += 1.0;
    else if (fraction < -0.5)
        whole -= 1.0;
    return angle + whole * 360.0;
}

}  // namespace

bool FbxHasNonZeroXYZ(const FbxVector4& v)
{
    // The negated tests count a NaN component as non-zero.
    return !(v[0] == 0.0) || !(v[1] == 0.0) || !(v[2] == 0.0);
}

void FbxRotationOrder::VectorToMatrix(const FbxVector4& angles, FbxAffineMatrix& out) const
{
    if (mOrder == FbxSphericXYZ) {
        const double hx = angles[0] * FbxDegreesToHalfRadians, hy = angles[1] * FbxDegreesToHalfRadians,
                     hz = angles[2] * FbxDegreesToHalfRadians;
        const double cx = std::cos(hx), sx = std::sin(hx);
        const double cy = std::cos(hy), sy = std::sin(hy);
        const double cz = std::cos(hz), sz = std::sin(hz);
        // Deliberately not normalised: the matrix is built from this exact quaternion.
        FbxQuaternion q(sx * cy * cz, cx * sy + sx * sz, cx * sz - sx * sy, cx * cy * cz);
        out.SetQuaternion(q);
    } else if (mOrder >= FbxEulerXZY && mOrder <= FbxEulerZYX) {
        // r maps each position in the order's sequence to an X Y Z index, so the angles are handed
        // over in the sequence's order.
        const int* r = FbxRotationOrderAxes(mOrder);
        out.SetRotationInOrder(FbxVector4(angles[r[0]], angles[r[1]], angles[r[2]], 0.0), mOrder);
    } else {
        out.SetRotationPart(angles);
    }
}

void FbxRotationOrder::MatrixToVector(const FbxAffineMatrix& m, FbxVector4& out) const
{
    if (mOrder == FbxSphericXYZ) {
        // With the first row's X part at or below -0.9999999999 the swing quaternion below shrinks
        // towards zero, so a fixed 180, 180, 180 is answered; the negated test also sends NaN
        // here.
        if (!(m.Get(0, 0) > -0.9999999999)) {
            out[0] = out[1] = out[2] = 180.0;
            return;
        }
        // Swing that carries X onto the matrix's first row, then the twist left about X.
        FbxQuaternion q(0.0, -m.Get(0, 2), m.Get(0, 1), m.Get(0, 0) + 1.0);
        q.Normalize();
        const double c = q[1] * q[1] * q[2] * q[2];
        // When c is 1e-10 or less the scale is taken as 1, so there is no division by a near-zero
        // c.
        const double s = c > 1e-10 ? std::sqrt((1.0 - std::sqrt(1.0 - 4.0 * c)) * (0.5 / c)) : 1.0;
        out[2] = std::asin(q[2] * s) * FbxHalfRadiansToDegrees;
        out[1] = std::asin(q[1] * s) * FbxHalfRadiansToDegrees;
        FbxQuaternion conj(q);
        conj.Conjugate();
        FbxQuaternion d = conj * m.GetQuaternion();
        d.Normalize();
        out[0] = std::atan2(2.0 * (d[1] * d[2] + d[3] * d[0]), 2.0 * (0.5 - d[0] * d[0] - d[2] * d[2])) *
                 FbxRadiansToDegrees;
    } else if (mOrder >= FbxEulerXZY && mOrder <= FbxEulerZYX) {
        const int* r = FbxRotationOrderAxes(mOrder);
        FbxVector4 a = m.GetRotationInOrder(mOrder);
        out[r[0]] = a[0];
        out[r[1]] = a[1];
        out[r[2]] = a[2];
    } else {
        out = m.RotationPartToEuler();
    }
}

bool FbxRotationOrder::ClosestEuler(FbxVector4& out, const FbxVector4& value, const FbxVector4& reference) const
{
    if (mOrder == FbxSphericXYZ) {
        out = value;
        return false;
    }
    return FbxClosestEuler(out, value, reference, FbxRotationOrderAxes(mOrder));
}

bool FbxClosestEuler(FbxVector4& out, const FbxVector4& value, const FbxVector4& reference, const int axes[3])
{
    const int i0 = axes[0], i1 = axes[1], i2 = axes[2];
    double a[3] = {value[i0], value[i1], value[i2]};
    // b is the other Euler triple for the same rotation: first and last angles plus 180, middle
    // mirrored, so XYZ 10, 20, 30 gives 190, 160, 210.
    double b[3] = {value[i0] + 180.0, 180.0 - value[i1], value[i2] + 180.0};
    double ref[3] = {reference[i0], reference[i1], reference[i2]};
    double da = 0.0, db = 0.0;
    for (int k = 0; k < 3; ++k) {
        a[k] = NearestTurn(a[k], ref[k]);
        b[k] = NearestTurn(b[k], ref[k]);
        da += (a[k] - ref[k]) * (a[k] - ref[k]);
        db += (b[k] - ref[k]) * (b[k] - ref[k]);
    }
    // A tie, or a NaN distance, selects the alternative.
    const bool alternative = !(db > da);
    const double* chosen = alternative ? b : a;
    out[i0] = chosen[0];
    out[i1] = chosen[1];
    out[i2] = chosen[2];

    // At the gimbal the first and last angles trade freely; split the
    // difference to the reference between them. Which of their sum and
    // difference fixes the rotation flips with the parity of the axis
    // sequence, so an odd sequence takes the other rule at each pole.
    const bool odd = (i1 - i0 + 3) % 3 != 1;
    // The middle angle is wrapped into [0, 360): -90 becomes 270.
    double e = std::fmod(std::fmod(out[i1], 360.0) + 360.0, 360.0);
    if (odd) e = std::fmod(e + 180.0, 360.0);
    if (std::fabs(e - 90.0) <= 1e-6) {
        const double g = ((reference[i2] - out[i2]) + (reference[i0] - out[i0])) * 0.5;
        out[i0] += g;
        out[i2] += g;
    } else if (std::fabs(e - 270.0) <= 1e-6) {
        const double g = ((reference[i0] - out[i0]) - (reference[i2] - out[i2])) * 0.5;
        out[i0] += g;
        out[i2] -= g;
    }
    // Answers whether the mirrored triple was chosen, before any gimbal adjustment.
    return alternative;
}

bool FbxClosestEulerXYZ(FbxVector4& out, const FbxVector4& value, const FbxVector4& reference)
{
    static const int kXYZ[3] = {0, 1, 2};
    return FbxClosestEuler(out, value, reference, kXYZ);
}

void FbxInverse3x3(FbxMatrix& out, const FbxMatrix& in)
{
    const double a = in.Get(0, 0), b = in.Get(0, 1), c = in.Get(0, 2);
    const double d = in.Get(1, 0), e = in.Get(1, 1), f = in.Get(1, 2);
    const double g = in.Get(2, 0), h = in.Get(2, 1), i = in.Get(2, 2);
    const double c00 = e * i - f * h, c01 = f * g - d * i, c02 = d * h - e * g;
    const double det = a * c00 + b * c01 + c * c02;
    // Each entry is a cofactor over the determinant; the input's upper 3x3 must be invertible, and
    // only that block of out is written.
    out.Set(0, 0, c00 / det);
    out.Set(0, 1, (c * h - b * i) / det);
    out.Set(0, 2, (b * f - c * e) / det);
    out.Set(1, 0, c01 / det);
    out.Set(1, 1, (a * i - c * g) / det);
    out.Set(1, 2, (c * d - a * f) / det);
    out.Set(2, 0, c02 / det);
    out.Set(2, 1, (b * g - a * h) / det);
    out.Set(2, 2, (a * e - b * d) / det);
}

void FbxRotationSpace::SetPreRotation(const FbxVector4& angles)
{
    // The flag lets VectorToMatrix skip the multiply when every pre-rotation angle is zero.
    mFlags = FbxHasNonZeroXYZ(angles) ? (mFlags | HasPreRotationBit) : (mFlags & ~HasPreRotationBit);
    mPreRotation.SetRotationPart(angles);
}

void FbxRotationSpace::SetPostRotation(const FbxVector4& angles)
{
    mFlags = FbxHasNonZeroXYZ(angles) ? (mFlags | HasPostRotationBit) : (mFlags & ~HasPostRotationBit);
    mPostRotation.SetRotationPart(angles);
}

void FbxRotationSpace::VectorToMatrix(FbxAffineMatrix& out, const FbxVector4& angles) const
{
    mRotationOrder.VectorToMatrix(angles, out);
    // Pre-rotation multiplies on the left and inverse post-rotation on the right; MatrixToVector
    // relies on this order to undo them.
    if (HasPreRotation()) out = mPreRotation * out;
    if (HasPostRotation()) out = out * mPostRotation.Inverse();
}

void FbxRotationSpace::MatrixToVector(FbxVector4& out, const FbxAffineMatrix& matrix) const
{
    FbxAffineMatrix p = matrix;
    // The two are removed in the reverse of their application, so the order sees only its own
    // angles.
    if (HasPreRotation()) p = mPreRotation.Inverse() * p;
    if (HasPostRotation()) p = p * mPostRotation;
    mRotationOrder.MatrixToVector(p, out);
}
