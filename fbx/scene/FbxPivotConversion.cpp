// Per-sample maths of the pivot conversion: one local translation, rotation
// and scaling re-expressed under other pivots, and its rate of change.
#include "fbx/scene/FbxPivotConversion.h"

#include <cmath>

bool FbxPivotConversionSetup::Reads(int convertedKind, int sourceKind) const
{
    if (convertedKind == sourceKind) return true;
    // Pivots and offsets turn with the rotation and stretch with the scaling.
    return convertedKind == eTranslation && mOffsetsDiffer;
}

void FbxPivotConversionSetup::Convert(FbxVector4 trs[eKindCount], const FbxVector4& reference) const
{
    FbxVector4& t = trs[eTranslation];
    FbxVector4& r = trs[eRotation];
    FbxVector4& s = trs[eScaling];
    // The limits are applied as the evaluator applies them, so that what it
    // showed with them on is what the curves hold once they are off.
    mSource.ApplyLimits(t, r, s, mTranslationLimited, mRotationLimited, mRotationLimitOnly, mScalingLimited);
    if (!mOffsetsDiffer && !mRotationDiffers) return;

    // The whole local rotation (pre-rotation, angles, post-rotation) stays;
    // only how it is split between the angles and the fixed parts changes.
    FbxAffineMatrix rotation;
    mSource.GetRotationSpace().VectorToMatrix(rotation, r);
    if (mOffsetsDiffer) {
        FbxAffineMatrix scaling;
        scaling.ScaleAxes(s);
        FbxVector4 before, after;
        mSource.ComputePivotOffset(before, rotation, scaling);
        mDestination.ComputePivotOffset(after, rotation, scaling);
        for (int i = 0; i < 3; ++i) t[i] += before[i] - after[i];
    }
    if (mRotationDiffers) {
        FbxVector4 angles;
        mDestination.GetRotationSpace().MatrixToVector(angles, rotation);
        mDestination.GetRotationOrder().ClosestEuler(r, angles, reference);
    }
}

void FbxPivotConversionSetup::ConvertRates(FbxVector4 slopes[eKindCount], const FbxVector4 source[eKindCount],
                                           const FbxVector4 rates[eKindCount],
                                           const FbxVector4& convertedRotation) const
{
    double largest = 0.0;
    for (int k = 0; k < eKindCount; ++k)
        for (int i = 0; i < 3; ++i) largest = std::fmax(largest, std::fabs(rates[k][i]));
    for (int k = 0; k < eKindCount; ++k) slopes[k] = FbxVector4();
    if (!(largest > 0.0) || !std::isfinite(largest)) return;
    // A central difference along the rates, with a step far below any key
    // spacing yet far above the rounding of the doubles it works in.
    const double h = 1e-5 / largest;
    FbxVector4 ahead[eKindCount], behind[eKindCount];
    for (int k = 0; k < eKindCount; ++k) {
        ahead[k] = source[k];
        behind[k] = source[k];
        for (int i = 0; i < 3; ++i) {
            ahead[k][i] += rates[k][i] * h;
            behind[k][i] -= rates[k][i] * h;
        }
    }
    Convert(ahead, convertedRotation);
    Convert(behind, convertedRotation);
    for (int k = 0; k < eKindCount; ++k)
        for (int i = 0; i < 3; ++i) slopes[k][i] = (ahead[k][i] - behind[k][i]) / (2.0 * h);
}
