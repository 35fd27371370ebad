// Editing a curve's keys. Sections of this file: single-attribute setters,
// tangent editing (modes, derivatives, Bezier tangents, weights,
// velocities, TCB), adding keys, removing keys, setting keys and whole-curve
// modes, whole-curve copies.
#include <cmath>
#include <cstring>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveEditBlock.h"
#include "fbx/anim/KFCurvePools.h"

namespace {

// Edits the keys of a KFCurve: single-key setters copy the key's attribute bits with
// Attr(index).Bits(), change the copy and commit it with ChangeAttr. Tangent data for the segment
// from key i to key i+1 is kept in key i, with data column 0 holding key i's right side and column
// 1 holding key i+1's left side, so every left-side edit writes into index - 1. Compound edits
// open a KFCurveEditBlock so the setters they call run inside one edit scope. Adding and removing
// keys keeps times strictly sorted through FindIndex, shifts entries with MoveUpFrom and MoveDown,
// balances attribute references with KFCurveAttrAddRef and KFCurveAttrRelease, and reports changes
// through NotifyChange. kEpsilon is the flatness threshold in the TCB solve.
constexpr double kEpsilon = 2.220446049250313e-16;

} // namespace

// ---------------------------------------------------------------------------
// Single-attribute setters (make own, then change).

void KFCurve::KeySetDataValue(int index, int column, float value)
{
    // The column is passed to SetDataFloat unchecked; callers in this file pass 0, 1 and the
    // KFCurveData weight and velocity columns.
    KFCurveKeyBits bits = Attr(index).Bits();
    bits.SetDataFloat(column, value);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetDataFloat(int index, int word, float value)
{
    // Only words 0 to 3 are accepted; any other word returns silently and leaves the key as it
    // was.
    if (word < 0 || word > 3)
        return;
    KFCurveKeyBits bits = Attr(index).Bits();
    bits.SetWordFloat(word, value);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetTangentMode(int index, int mode, bool noTimeIndependent)
{
    KFCurveKeyBits bits = Attr(index).Bits();
    // Bits of mode outside TangentMask are dropped. For a cubic key whose mode carries
    // TangeantAuto, GenericTimeIndependent is added unless noTimeIndependent is set; a linear or
    // constant key never gets it.
    uint32_t m = static_cast<uint32_t>(mode) & KFCurveFlag::TangentMask;
    if (!noTimeIndependent && bits.IsCubic() && (m & KFCurveFlag::TangeantAuto))
        m |= KFCurveFlag::GenericTimeIndependent;
    // Only the tangent field is replaced; interpolation, constant and other flags keep their
    // values.
    bits.mFlags = (bits.mFlags & ~KFCurveFlag::TangentMask) | m;
    ChangeAttr(index, bits);
}

void KFCurve::KeySetTangentWeightMode(int index, int mode, int mask)
{
    KFCurveKeyBits bits = Attr(index).Bits();
    // Only bits set in both mask and WeightedMask change, taking their value from mode. Example:
    // mask WeightedRight with mode 0 clears just the right weighted bit.
    uint32_t m = static_cast<uint32_t>(mask) & KFCurveFlag::WeightedMask;
    bits.mFlags = (static_cast<uint32_t>(mode) & m) | (bits.mFlags & ~m);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetTangentVelocityMode(int index, int mode, int mask)
{
    // Same masked merge as the weight mode, limited to VelocityMask.
    KFCurveKeyBits bits = Attr(index).Bits();
    uint32_t m = static_cast<uint32_t>(mask) & KFCurveFlag::VelocityMask;
    bits.mFlags = (static_cast<uint32_t>(mode) & m) | (bits.mFlags & ~m);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetInterpolation(int index, int interpolation)
{
    // A key with no attribute is skipped instead of being given one.
    if (!Entry(index).mAttr)
        return;
    KFCurveKeyBits bits = Attr(index).Bits();
    bits.SetInterpolation(interpolation);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetConstantMode(int index, int mode)
{
    if (!Entry(index).mAttr)
        return;
    KFCurveKeyBits bits = Attr(index).Bits();
    bits.mFlags = (bits.mFlags & ~KFCurveFlag::ConstantMask) | (static_cast<uint32_t>(mode) & KFCurveFlag::ConstantMask);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetBreak(int index, bool on)
{
    KFCurveKeyBits bits = Attr(index).Bits();
    bits.mFlags = KFCurveSetBits(bits.mFlags, KFCurveFlag::GenericBreak, on);
    ChangeAttr(index, bits);
}

void KFCurve::KeyMultTangent(int index, float factor)
{
    uint32_t flags = Flags(index);
    // A factor of exactly 1 or a non-cubic key returns before any attribute is copied.
    if (factor == 1.0f || !KFCurveIsCubic(flags))
        return;
    KFCurveKeyBits bits = Attr(index).Bits();
    // Word 0, the right side, scales only when this key itself has a user tangent.
    if (KFCurveIsUserTangent(flags))
        bits.SetWordFloat(0, bits.GetWordFloat(0) * factor);
    // Word 1 holds the next key's left side, so it also scales when only the next key is user; the
    // last key has no next key. Example: an auto key followed by a user key with factor 2 doubles
    // word 1 only.
    bool nextUser = index < mKeyCount - 1 && KFCurveIsUserTangent(Flags(index + 1));
    if (KFCurveIsUserTangent(flags) || nextUser)
        bits.SetWordFloat(1, bits.GetWordFloat(1) * factor);
    ChangeAttr(index, bits);
}

// ---------------------------------------------------------------------------
// Tangent editing.

void KFCurve::KeySetRightDerivative(int index, float derivative)
{
    // Only a key with a following key has a right segment, so the last key, out-of-range indices
    // and non-cubic keys are ignored.
    if (index < 0 || index >= mKeyCount - 1 || !KFCurveIsCubic(Flags(index)))
        return;
    uint32_t flags = Flags(index);
    InvalidateCache();
    // Auto tangents store a bias, so the derivative is converted with KeyRightBiasFromDerivative;
    // user tangents store the derivative as is; any other tangent kind is left unchanged.
    if (KFCurveIsAutoTangent(flags))
        KeySetDataValue(index, 0, KeyRightBiasFromDerivative(index, derivative));
    else if (KFCurveIsUserTangent(flags))
        KeySetDataValue(index, 0, derivative);
}

void KFCurve::KeySetRightAuto(int index, float bias)
{
    if (index < 0 || index >= mKeyCount)
        return;
    // The edit block opens before the cubic check, so a non-cubic key opens and closes an edit
    // scope with no change.
    KFCurveEditBlock block(*this);
    uint32_t flags = Flags(index);
    if (!KFCurveIsCubic(flags))
        return;
    // Mirror of KeySetRightDerivative: auto keys store the bias directly, user keys store the
    // derivative computed from it.
    if (index < mKeyCount - 1)
    {
        if (KFCurveIsAutoTangent(flags))
            KeySetDataValue(index, 0, bias);
        else if (KFCurveIsUserTangent(flags))
            KeySetDataValue(index, 0, KeyRightDerivativeFromBias(index, bias));
    }
    else if (KFCurveIsAutoTangent(flags))
    {
        // The last key has no right segment, yet an auto last key still keeps its bias in column
        // 0.
        KeySetDataValue(index, 0, bias);
    }
}

void KFCurve::KeySetLeftDerivative(int index, float derivative)
{
    int n = mKeyCount;
    // index may equal mKeyCount: that left side is stored in column 1 of the last key.
    if (index <= 0 || index > n)
        return;
    KFCurveEditBlock block(*this);
    InvalidateCache();
    uint32_t previous = Flags(index - 1);
    // Past the end there is no key, so its flags read as 0 and it counts as non-cubic.
    uint32_t flags = index < n ? Flags(index) : 0;
    bool keyCubic = index < n && KFCurveIsCubic(flags);
    bool keyUserBit = keyCubic && (flags & KFCurveFlag::TangeantUser);
    uint32_t pinterp = previous & KFCurveFlag::InterpolationMask;
    // Constant and linear segments keep the raw derivative.
    if (pinterp == KFCurveFlag::Constant || pinterp == KFCurveFlag::Linear)
    {
        KeySetDataValue(index - 1, 1, derivative);
    }
    else if (pinterp == KFCurveFlag::Cubic && KFCurveIsAutoTangent(previous))
    {
        // With an auto previous key, the derivative is stored raw when no key exists at index or
        // that key has the user bit; otherwise it becomes a bias through
        // KeyLeftBiasFromDerivative.
        bool raw = index >= n || keyUserBit;
        KeySetDataValue(index - 1, 1, raw ? derivative : KeyLeftBiasFromDerivative(index, derivative));
    }
    else if (pinterp == KFCurveFlag::Cubic && KFCurveIsUserTangent(previous))
    {
        // A user previous key also stores the raw value when the key at index is not cubic.
        bool raw = index >= n || !keyCubic || keyUserBit;
        KeySetDataValue(index - 1, 1, raw ? derivative : KeyLeftBiasFromDerivative(index, derivative));
    }
    // When the key's base tangent bits are exactly TangeantUser, its right side is set to the same
    // derivative so both sides of the key match.
    if (keyCubic && (flags & KFCurveFlag::TangentBaseMask) == KFCurveFlag::TangeantUser)
        KeySetRightDerivative(index, derivative);
}

void KFCurve::KeySetLeftAuto(int index, float bias)
{
    int n = mKeyCount;
    if (index < 1 || index > n)
        return;
    KFCurveEditBlock block(*this);
    uint32_t previous = Flags(index - 1);
    uint32_t flags = index < n ? Flags(index) : 0;
    bool keyCubic = index < n && KFCurveIsCubic(flags);
    bool keyAutoBit = keyCubic && (flags & KFCurveFlag::TangeantAuto);
    uint32_t pinterp = previous & KFCurveFlag::InterpolationMask;
    if (pinterp == KFCurveFlag::Constant || pinterp == KFCurveFlag::Linear)
    {
        KeySetDataValue(index - 1, 1, bias);
    }
    else if (pinterp == KFCurveFlag::Cubic && KFCurveIsAutoTangent(previous))
    {
        // Inverse of KeySetLeftDerivative: an auto previous key stores the bias raw unless the key
        // at index is cubic without the auto bit, in which case a derivative is computed from it.
        bool raw = index >= n || !keyCubic || keyAutoBit;
        KeySetDataValue(index - 1, 1, raw ? bias : KeyLeftDerivativeFromBias(index, bias));
    }
    else if (pinterp == KFCurveFlag::Cubic && KFCurveIsUserTangent(previous))
    {
        // A user previous key stores a derivative whenever a key exists at index and it is not a
        // cubic auto key; past the end the bias is stored as given.
        bool derive = index < n && (!keyCubic || !keyAutoBit);
        KeySetDataValue(index - 1, 1, derive ? KeyLeftDerivativeFromBias(index, bias) : bias);
    }
    // Keeps the key's own right side in step with its left side, as KeySetLeftDerivative does.
    if (keyCubic && (flags & KFCurveFlag::TangentBaseMask) == KFCurveFlag::TangeantUser)
        KeySetRightAuto(index, bias);
}

void KFCurve::KeyIncRightDerivative(int index, float increment)
{
    if (index < 0 || index >= mKeyCount - 1)
        return;
    uint32_t flags = Flags(index);
    // Only cubic user tangents are incremented; auto, TCB and non-cubic keys stay unchanged.
    if (!KFCurveIsCubic(flags) || !KFCurveIsUserTangent(flags))
        return;
    InvalidateCache();
    // Example: a stored 1.5 with increment 0.25 becomes 1.75.
    KeySetDataValue(index, 0, Attr(index).GetWordFloat(0) + increment);
}

void KFCurve::KeyIncLeftDerivative(int index, float increment)
{
    if (index < 1 || index > mKeyCount)
        return;
    uint32_t previous = Flags(index - 1);
    // The left side is stored in the previous key, so that key's flags decide whether it is user.
    if (!KFCurveIsCubic(previous) || !KFCurveIsUserTangent(previous))
        return;
    InvalidateCache();
    KeySetDataValue(index - 1, 1, Attr(index - 1).GetWordFloat(1) + increment);
}

void KFCurve::KeyMultDerivative(int index, float factor)
{
    if (index < 0 || index >= mKeyCount)
        return;
    // Keys that have neither the user nor the break flag are skipped.
    if (!(Flags(index) & (KFCurveFlag::TangeantUser | KFCurveFlag::GenericBreak)))
        return;
    KFCurveEditBlock block(*this);
    // Both sides are scaled within one edit block, each read through its getter and written
    // through the matching setter.
    KeySetRightDerivative(index, KeyGetRightDerivative(index) * factor);
    KeySetLeftDerivative(index, factor * KeyGetLeftDerivative(index));
}

float KFCurve::KeyGetRightBezierTangent(int index)
{
    int n = mKeyCount;
    // Edge cases: no keys give 0, and a single key or a last-key index give that key's value
    // because there is no right segment.
    if (n == 0)
        return 0.0f;
    if (n == 1)
        return Entry(0).mValue;
    if (index >= n - 1)
        return Entry(n - 1).mValue;
    uint32_t interp = Flags(index) & KFCurveFlag::InterpolationMask;
    float v = Entry(index).mValue;
    // A constant segment puts the handle at the key's value; any interpolation other than
    // constant, linear or cubic gives 0.
    if (interp == KFCurveFlag::Constant)
        return v;
    if (interp != KFCurveFlag::Linear && interp != KFCurveFlag::Cubic)
        return 0.0f;
    // The segment length in ticks is divided by the constant that KeyComputeTCBFromDerivatives
    // names seconds.
    double delta = KeyGetTime(index + 1).Get() - KeyGetTime(index).Get();
    delta /= 46186158000.0;
    // The handle lies a third of the segment along the tangent: value + derivative * seconds / 3.
    // Example: value 10, derivative 6, a 1-second segment gives 12.
    return static_cast<float>(v + KeyGetRightDerivative(index) * delta / 3.0);
}

float KFCurve::KeyGetLeftBezierTangent(int index)
{
    int n = mKeyCount;
    if (n == 0)
        return 0.0f;
    // Index 0 has no left segment and returns the first value; the segment's interpolation comes
    // from the previous key.
    if (n == 1 || index <= 0)
        return Entry(0).mValue;
    if (index >= n)
        return Entry(n - 1).mValue;
    uint32_t interp = Flags(index - 1) & KFCurveFlag::InterpolationMask;
    float v = Entry(index).mValue;
    if (interp == KFCurveFlag::Constant)
        return v;
    if (interp != KFCurveFlag::Linear && interp != KFCurveFlag::Cubic)
        return 0.0f;
    double delta = KeyGetTime(index).Get() - KeyGetTime(index - 1).Get();
    delta /= 46186158000.0;
    // The left handle steps back a third of the segment: value - derivative * seconds / 3.
    return static_cast<float>(v - KeyGetLeftDerivative(index) * delta / 3.0);
}

void KFCurve::KeySetRightBezierTangent(int index, float handle)
{
    if (index < 0 || index >= mKeyCount - 1)
        return;
    // Inverts KeyGetRightBezierTangent: derivative = 3 * (handle - value) / seconds. Example:
    // value 10, handle 12, a 1-second segment gives 6.
    double delta = (KeyGetTime(index + 1).Get() - KeyGetTime(index).Get()) / 46186158000.0;
    KeySetRightDerivative(index, static_cast<float>(3.0 * (handle - Entry(index).mValue) / delta));
}

void KFCurve::KeySetLeftBezierTangent(int index, float handle)
{
    if (index < 1 || index >= mKeyCount)
        return;
    double delta = (KeyGetTime(index).Get() - KeyGetTime(index - 1).Get()) / 46186158000.0;
    // Inverse of the left handle, 3 * (value - handle) / seconds, applied through
    // KeySetLeftDerivative so its bias conversion and right-side syncing run.
    KeySetLeftDerivative(index, static_cast<float>(3.0 * (Entry(index).mValue - handle) / delta));
}

void KFCurve::SetTangentSideBit(int index, bool left, uint32_t bit, bool on)
{
    // A right side lives in the key, a left side in the previous key.
    int owner = left ? index - 1 : index;
    // Right sides need a following key, left sides accept indices up to mKeyCount, and the owning
    // key must be cubic.
    bool valid = left ? index >= 1 && index <= mKeyCount : index >= 0 && index < mKeyCount - 1;
    if (!valid || !KFCurveIsCubic(Flags(owner)))
        return;
    KFCurveKeyBits bits = Attr(owner).Bits();
    bits.mFlags = KFCurveSetBits(bits.mFlags, bit, on);
    ChangeAttr(owner, bits);
}

void KFCurve::KeySetRightTangentWeightedMode(int index, bool on)
{
    SetTangentSideBit(index, false, KFCurveFlag::WeightedRight, on);
}

void KFCurve::KeySetLeftTangentWeightedMode(int index, bool on)
{
    // The left weighted bit is set on index - 1 as WeightedNextLeft.
    SetTangentSideBit(index, true, KFCurveFlag::WeightedNextLeft, on);
}

void KFCurve::KeySetRightTangentVelocityMode(int index, bool on)
{
    SetTangentSideBit(index, false, KFCurveFlag::VelocityRight, on);
}

void KFCurve::KeySetLeftTangentVelocityMode(int index, bool on)
{
    SetTangentSideBit(index, true, KFCurveFlag::VelocityNextLeft, on);
}

void KFCurve::KeySetRightTangentWeight(int index, float weight, bool adjustTangent)
{
    if (index < 0 || index >= mKeyCount - 1)
        return;
    uint32_t flags = Flags(index);
    // Non-cubic and TCB keys take no weight.
    if (!KFCurveIsCubic(flags) || KFCurveIsTCB(flags))
        return;
    KFCurveEditBlock block(*this);
    // The weighted flag is switched on first, so any weight written here is marked as in use.
    KeySetTangentWeightMode(index, KFCurveFlag::WeightedRight, KFCurveFlag::WeightedRight);
    if (!adjustTangent)
    {
        // Without adjustTangent only the weight column changes and the tangent data stays as it
        // is.
        KeySetDataValue(index, KFCurveData::RightWeight, weight);
        return;
    }
    KFCurveKeyBits bits = Attr(index).Bits();
    // SetWeightAndAdjustSlope works on the copied bits, which are then committed with ChangeAttr.
    bits.SetWeightAndAdjustSlope(KFCurveData::RightWeight, weight);
    ChangeAttr(index, bits);
}

void KFCurve::KeySetLeftTangentWeight(int index, float weight, bool adjustTangent)
{
    if (index < 1 || index > mKeyCount)
        return;
    uint32_t previous = Flags(index - 1);
    if (!KFCurveIsCubic(previous) || KFCurveIsTCB(previous))
        return;
    KFCurveEditBlock block(*this);
    KeySetTangentWeightMode(index - 1, KFCurveFlag::WeightedNextLeft, KFCurveFlag::WeightedNextLeft);
    if (!adjustTangent)
    {
        KeySetDataValue(index - 1, KFCurveData::NextLeftWeight, weight);
        return;
    }
    KFCurveKeyBits bits = Attr(index - 1).Bits();
    bits.SetWeightAndAdjustSlope(KFCurveData::NextLeftWeight, weight);
    ChangeAttr(index - 1, bits);
}

void KFCurve::KeySetRightTangentVelocity(int index, float velocity)
{
    if (index < 0 || index >= mKeyCount - 1 || !KFCurveIsCubic(Flags(index)))
        return;
    KFCurveEditBlock block(*this);
    // Velocity mode is switched on before the velocity is written.
    KeySetTangentVelocityMode(index, KFCurveFlag::VelocityRight, KFCurveFlag::VelocityRight);
    KeySetDataValue(index, KFCurveData::RightVelocity, velocity);
}

void KFCurve::KeySetLeftTangentVelocity(int index, float velocity)
{
    if (index < 1 || index > mKeyCount)
        return;
    uint32_t previous = Flags(index - 1);
    if (!KFCurveIsCubic(previous) || KFCurveIsTCB(previous))
        return;
    KFCurveEditBlock block(*this);
    KeySetTangentVelocityMode(index - 1, KFCurveFlag::VelocityNextLeft, KFCurveFlag::VelocityNextLeft);
    KeySetDataValue(index - 1, KFCurveData::NextLeftVelocity, velocity);
}

KeyRightTangent KFCurve::KeyGetRightTangent(int index)
{
    // Collects each right-side value whatever the key's mode, so KeySetRightTangent can restore
    // all of them later.
    KeyRightTangent t;
    t.mDerivative = KeyGetRightDerivative(index);
    t.mWeight = KeyGetRightTangentWeight(index);
    t.mVelocity = KeyGetRightVelocity(index);
    t.mAutoValue = KeyGetRightAuto(index, false);
    t.mWeighted = KeyIsRightWeighted(index);
    t.mVelocityMode = KeyIsRightVelocity(index);
    return t;
}

KeyLeftTangent KFCurve::KeyGetLeftTangent(int index)
{
    KeyLeftTangent t;
    t.mDerivative = KeyGetLeftDerivative(index);
    t.mWeight = KeyGetLeftTangentWeight(index);
    t.mVelocity = KeyGetLeftVelocity(index);
    t.mAutoValue = KeyGetLeftAuto(index, false);
    // The left weighted and velocity flags come from the previous key; index 0 reports both as
    // false.
    t.mWeighted = index > 0 && (Flags(index - 1) & KFCurveFlag::WeightedNextLeft);
    t.mVelocityMode = index > 0 && (Flags(index - 1) & KFCurveFlag::VelocityNextLeft);
    return t;
}

void KFCurve::KeySetRightTangent(int index, const KeyRightTangent& tangent, bool forceDerivative)
{
    if (index < 0 || index >= mKeyCount)
        return;
    uint32_t flags = Flags(index);
    // TCB keys are left untouched.
    if (KFCurveIsTCB(flags))
        return;
    KFCurveEditBlock block(*this);
    // Auto mode is read from the key before any setter runs.
    bool cubicAuto = KFCurveIsCubic(flags) && (flags & KFCurveFlag::TangeantAuto);
    if (index < mKeyCount - 1)
    {
        // The weight and velocity setters each turn their mode bit on, so the mode setters run
        // after them to restore the saved state; in the reverse order the saved modes would be
        // overwritten.
        KeySetRightTangentWeight(index, tangent.mWeight, false);
        KeySetRightTangentWeightedMode(index, tangent.mWeighted);
        KeySetRightTangentVelocity(index, tangent.mVelocity);
        KeySetRightTangentVelocityMode(index, tangent.mVelocityMode);
        // forceDerivative overrides auto mode and writes the derivative instead of the bias.
        if (!forceDerivative && cubicAuto)
            KeySetRightAuto(index, tangent.mAutoValue);
        else
            KeySetRightDerivative(index, tangent.mDerivative);
    }
    else if (cubicAuto)
    {
        // The last key keeps only its auto bias.
        KeySetDataValue(index, 0, tangent.mAutoValue);
    }
}

void KFCurve::KeySetLeftTangent(int index, const KeyLeftTangent& tangent, bool useDerivative)
{
    // Here index must be below mKeyCount, so the left side past the end is not reached.
    if (index < 1 || index >= mKeyCount)
        return;
    uint32_t flags = Flags(index);
    if (KFCurveIsTCB(flags))
        return;
    KFCurveEditBlock block(*this);
    KeySetLeftTangentWeight(index, tangent.mWeight, false);
    KeySetLeftTangentWeightedMode(index, tangent.mWeighted);
    KeySetLeftTangentVelocity(index, tangent.mVelocity);
    KeySetLeftTangentVelocityMode(index, tangent.mVelocityMode);
    uint32_t previous = Flags(index - 1);
    // Whether the left side is auto is decided by the key itself when it is cubic, otherwise by
    // the previous key.
    bool autoSide = KFCurveIsCubic(flags) ? (flags & KFCurveFlag::TangeantAuto) != 0
                                        : KFCurveIsCubic(previous) && (previous & KFCurveFlag::TangeantAuto);
    if (!useDerivative && autoSide)
        KeySetLeftAuto(index, tangent.mAutoValue);
    else
        KeySetLeftDerivative(index, tangent.mDerivative);
}

// Solves for tension, continuity and bias that yield the left derivative a and right derivative b
// at key index, using e, the slope of the incoming segment, and f, the slope of the outgoing one.
// tension is also read as input: a value within 0.01 of 1 is reset to 0 before use.
void KFCurve::KeyComputeTCBFromDerivatives(double& tension, double& continuity, double& bias, double a, double b,
                                           const KFCurve& curve, int index)
{
    int n = curve.mKeyCount;
    auto slope = [&curve](int from, int to) {
        const KFCurveKeyEntry& x = curve.Entry(from);
        const KFCurveKeyEntry& y = curve.Entry(to);
        // The subtraction is done in __int128 so a large tick difference cannot overflow before it
        // is converted to double.
        double seconds = static_cast<double>(static_cast<__int128>(y.mTime) - x.mTime) / 46186158000.0;
        return static_cast<double>(y.mValue - x.mValue) / seconds;
    };
    double e;
    double f;
    if (index > 0)
        e = slope(index - 1, index);
    else
    {
        // The first key has no incoming segment, so e and a are zeroed and b is halved; the last
        // key mirrors this with f, b and a.
        e = 0.0;
        a = 0.0;
        b *= 0.5;
    }
    if (index < n - 1)
        f = slope(index, index + 1);
    else
    {
        f = 0.0;
        b = 0.0;
        a *= 0.5;
    }
    // When the neighbour slopes are equal within kEpsilon, the divisor e - f used for bias is
    // zero, so a separate branch applies.
    if (std::fabs(f - e) < kEpsilon)
    {
        if (std::fabs(b - a) < kEpsilon)
        {
            // If the derivatives are also equal, all three results are zero.
            tension = continuity = bias = 0.0;
            return;
        }
        // Example: a = 1, b = 3 gives continuity 4 / 2 = 2, with bias fixed at 1.
        continuity = (a + b) / (b - a);
        bias = 1.0;
        double denominator = (f + e) * (1.0 - continuity);
        // A flat neighbourhood has no tension that reaches the request.
        tension = denominator != 0.0 ? (denominator - a) / denominator : 0.0;
        return;
    }
    // A tension near 1 would make 1 - tension nearly zero in the divisions below.
    if (std::fabs(1.0 - tension) < 0.01)
        tension = 0.0;
    // Example: tension 0, a = b = 1, e = 0, f = 2 gives bias (2 - 2) / (0 - 2) = 0 and continuity
    // 2 - 2 - 0 - 0 = 0.
    bias = ((a + b) / (1.0 - tension) - (f + e)) / (e - f);
    continuity = 2.0 * b / (1.0 - tension) - f - e - (e - f) * bias;
    if (std::fabs(continuity) > kEpsilon)
    {
        // The raw continuity is normalised by bias * (f + e) + (e - f) unless that divisor is
        // zero.
        double denominator = bias * (f + e) + (e - f);
        if (denominator != 0.0)
            continuity /= denominator;
    }
}

// ---------------------------------------------------------------------------
// Adding keys.

int KFCurve::KeyAdd(FbxTime time, const KFCurveKey& key, int* lastIndex)
{
    // The local copy lets the exact-hit path set mTime without changing the caller's key.
    KFCurveKey copy = key;
    // Room for one more key is reserved before the search, even if the time turns out to exist; on
    // failure -1 is returned before the cache is touched.
    if (!EnsureStorage(mKeyCount + 1))
        return -1;
    InvalidateCache();
    int position = 0;
    if (mKeyCount > 0)
    {
        bool exact;
        // FindIndex yields the insertion position and reports whether a key already has this time;
        // lastIndex is also passed to it.
        position = FindIndex(time.Get(), lastIndex, exact);
        // An existing key at the same time is overwritten through KeySet instead of being
        // duplicated, and no Added notification is sent.
        if (exact)
        {
            copy.mTime = time.Get();
            KeySet(position, copy);
            return position;
        }
    }
    // Later entries shift up one slot to free the position.
    if (position < mKeyCount)
        MoveUpFrom(position);
    ++mKeyCount;
    KFCurveKeyEntry& entry = Entry(position);
    entry.mTime = time.Get();
    entry.mValue = copy.mValue;
    // The slot starts with no attribute; KeyAttrSet then attaches one built from the copied key.
    entry.mAttr = nullptr;
    KeyAttrSet(position, copy);
    if (lastIndex)
        *lastIndex = position;
    NotifyChange(KFCurveChange::Added, position);
    return position;
}

int KFCurve::KeyAddFromCurve(FbxTime time, KFCurve& source, int sourceIndex, int* lastIndex)
{
    if (sourceIndex < 0 || sourceIndex >= source.mKeyCount)
        return -1;
    // The source entry is copied by value before this curve's storage grows, so the copy does not
    // depend on the source storage staying in place.
    const KFCurveKeyEntry from = source.Entry(sourceIndex);
    if (!EnsureStorage(mKeyCount + 1))
        return -1;
    InvalidateCache();
    int position = 0;
    if (mKeyCount > 0)
    {
        bool exact;
        position = FindIndex(time.Get(), lastIndex, exact);
        if (exact)
        {
            KFCurveKeyEntry& entry = Entry(position);
            entry.mValue = from.mValue;
            // On an exact hit the source's attribute is shared: the old one is released and the
            // new one gains a reference; if both are already the same pointer, the count is left
            // unchanged.
            if (entry.mAttr != from.mAttr)
            {
                KFCurveAttrRelease(entry.mAttr);
                entry.mAttr = from.mAttr;
                KFCurveAttrAddRef(entry.mAttr);
            }
            return position;
        }
    }
    if (position < mKeyCount)
        MoveUpFrom(position);
    ++mKeyCount;
    KFCurveKeyEntry& entry = Entry(position);
    entry.mTime = time.Get();
    entry.mValue = from.mValue;
    // The new entry shares the source's attribute and takes one reference to it.
    entry.mAttr = from.mAttr;
    KFCurveAttrAddRef(entry.mAttr);
    if (lastIndex)
        *lastIndex = position;
    NotifyChange(KFCurveChange::Added, position);
    return position;
}

int KFCurve::KeyInsert(FbxTime time, int* lastIndex)
{
    KFCurveKey key;
    // The key takes the curve's current value at that time, so inserting it keeps the value there;
    // it is cubic auto with default weights.
    key.Set(time, Evaluate(time), KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto, 0.0f, 0.0f, 0,
            KFCurveDefaultWeight, KFCurveDefaultWeight, 0.0f, 0.0f);
    return KeyAdd(time, key, lastIndex);
}

int KFCurve::KeyAppendFromCurve(FbxTime time, KFCurve& source, int sourceIndex)
{
    if (sourceIndex < 0 || sourceIndex >= source.mKeyCount)
        return -1;
    // Keys stay strictly increasing: a zero-length segment has no slope.
    if (mKeyCount > 0 && time.Get() <= Entry(mKeyCount - 1).mTime)
        return -1;
    const KFCurveKeyEntry from = source.Entry(sourceIndex);
    if (!EnsureStorage(mKeyCount + 1))
        return -1;
    // Appends at the end without FindIndex or MoveUpFrom, since the time check above already puts
    // it after the last key; the whole entry, attribute pointer included, is copied and gains one
    // reference.
    int index = mKeyCount++;
    KFCurveKeyEntry& entry = Entry(index);
    entry = from;
    entry.mTime = time.Get();
    KFCurveAttrAddRef(entry.mAttr);
    NotifyChange(KFCurveChange::Added, index);
    return index;
}

int KFCurve::KeyAppendFast(FbxTime time, float value)
{
    // Same strict ordering rule as KeyAppendFromCurve.
    if (mKeyCount > 0 && time.Get() <= Entry(mKeyCount - 1).mTime)
        return -1;
    if (!EnsureStorage(mKeyCount + 1))
        return -1;
    KFCurveEnsureGlobals();
    // Each fast-appended key shares the pool's default attribute and takes a reference to it.
    KFCurveKeyAttr* fallback = KFCurveGetAttrPool()->GetDefault();
    int index = mKeyCount++;
    KFCurveKeyEntry& entry = Entry(index);
    entry.mTime = time.Get();
    entry.mValue = value;
    entry.mAttr = fallback;
    KFCurveAttrAddRef(fallback);
    // Only the modification count is raised; no NotifyChange is sent for this key.
    ++mModificationCount;
    return index;
}

// ---------------------------------------------------------------------------
// Removing keys.

bool KFCurve::KeyRemove(int index)
{
    if (index < 0 || index >= mKeyCount)
        return false;
    KFCurveEditBlock block(*this);
    KFCurveKeyAttr* removed = Entry(index).mAttr;
    // Removing the only key stores its value as the default value.
    if (mKeyCount == 1)
    {
        mDefaultValue = Entry(0).mValue;
        NotifyChange(KFCurveChange::DefaultValue, -1);
    }
    bool hasNext = index < mKeyCount - 1;
    KeyLeftTangent saved;
    if (hasNext)
    {
        // The following key's left tangent is stored in the key being removed, so it is read
        // before the shift and reapplied to the key that lands at index.
        saved = KeyGetLeftTangent(index + 1);
        MoveDown(index + 1, index, mKeyCount - index - 1);
    }
    // The vacated last slot is reset before the count drops.
    Entry(mKeyCount - 1) = KFCurveKeyEntry{};
    --mKeyCount;
    if (hasNext)
        KeySetLeftTangent(index, saved, false);
    // The removed attribute is released only after the shift and the reapplication.
    KFCurveAttrRelease(removed);
    InvalidateCache();
    NotifyChange(KFCurveChange::Removed, index);
    return true;
}

bool KFCurve::KeyRemoveRange(int first, int last)
{
    // first and last are clamped to the key range; a range that ends up empty still returns true,
    // and a single key goes through KeyRemove.
    if (mKeyCount == 0)
        return false;
    if (first < 0)
        first = 0;
    if (last > mKeyCount - 1)
        last = mKeyCount - 1;
    if (first > last)
        return true;
    if (first == last)
        return KeyRemove(first);
    KFCurveEditBlock block(*this);
    // Removing every key stores the first value as the default and clears the curve.
    if (first == 0 && last == mKeyCount - 1)
    {
        mDefaultValue = Entry(0).mValue;
        NotifyChange(KFCurveChange::DefaultValue, -1);
        KeyClear();
        return true;
    }
    bool hasNext = last + 1 < mKeyCount;
    KeyLeftTangent saved;
    // As in KeyRemove, the next key's left tangent is saved because it is stored in the key at
    // last.
    if (hasNext)
        saved = KeyGetLeftTangent(last + 1);
    for (int i = first; i <= last; ++i)
    {
        // Attributes are released and nulled up front, so the shift that follows moves no live
        // references.
        KFCurveAttrRelease(Entry(i).mAttr);
        Entry(i).mAttr = nullptr;
    }
    int oldCount = mKeyCount;
    int removed = last - first + 1;

    // Whole blocks strictly inside the removed range go back to the pool and
    // the table closes over them.
    int firstBlock = first / KeysPerBlock;
    // Example with 4 keys per block: removing 5..14 gives firstBlock 1 and nextBlock 3, so block 2
    // (keys 8..11) is freed and later blocks move down by one; gap is -1 or 0 when no whole block
    // lies inside the range.
    int nextBlock = (last + 1) / KeysPerBlock;
    int gap = nextBlock - firstBlock - 1;
    if (gap > 0)
    {
        for (int b = firstBlock + 1; b < nextBlock; ++b)
            KFCurveFreeBlock(mBlocks[b], BlockBytes);
        int moved = 0;
        for (int b = nextBlock; b <= mLastBlock; ++b, ++moved)
            mBlocks[firstBlock + 1 + moved] = mBlocks[b];
        for (int b = firstBlock + 1 + moved; b <= mLastBlock; ++b)
            mBlocks[b] = nullptr;
        mLastBlock -= gap;
    }
    else
    {
        gap = 0;
    }
    // Dropping whole blocks already moved later keys down by shifted positions, so the remaining
    // move starts at last + 1 - shifted and runs up to the old count minus shifted.
    int shifted = gap * KeysPerBlock;
    int from = last + 1 - shifted;
    int span = oldCount - shifted;
    MoveDown(from, first, span - from);
    mKeyCount = oldCount - removed;
    // Slots from the new count up to span are reset.
    for (int i = mKeyCount; i < span; ++i)
        Entry(i) = KFCurveKeyEntry{};
    if (hasNext)
        KeySetLeftTangent(first, saved, false);
    InvalidateCache();
    // Two Removed notifications mark the first and last removed index.
    NotifyChange(KFCurveChange::Removed, first);
    NotifyChange(KFCurveChange::Removed, last);
    return true;
}

bool KFCurve::KeyRemoveBetween(FbxTime start, FbxTime end, bool inclusive)
{
    if (mKeyCount == 0)
        return false;
    bool startExact;
    bool endExact;
    int first = FindIndex(start.Get(), nullptr, startExact); // ceil of the fractional index
    int hint = mKeyCount - 1;
    int after = FindIndex(end.Get(), &hint, endExact);
    int last = endExact ? after : after - 1; // floor of the fractional index
    // Exclusive mode drops keys sitting exactly on start or end. Example: keys at 0, 10, 20, 30
    // with start 10 and end 30 remove indices 1..3 inclusive, only 2 exclusive.
    if (!inclusive)
    {
        if (startExact)
            ++first;
        if (endExact)
            --last;
    }
    // A window outside all keys, or one left empty by the exclusions, counts as success.
    if (last < 0 || first > mKeyCount - 1 || first > last)
        return true;
    return KeyRemoveRange(first, last);
}

// ---------------------------------------------------------------------------
// Setting keys.

void KFCurve::KeySetAll(int index, FbxTime time, float value, int interpolation, int tangentMode, float data0,
                        float data1, int weightedMode, float weight0, float weight1, float velocity0, float velocity1)
{
    // Time and value are written in place with no re-sorting and no notification; KeyAttrSet
    // commits the attribute.
    KFCurveKeyEntry& entry = Entry(index);
    entry.mTime = time.Get();
    entry.mValue = value;
    KFCurveKeyBits bits = Attr(index).Bits();
    bits.Set(interpolation, tangentMode, data0, data1, weightedMode, weight0, weight1, velocity0, velocity1);
    KeyAttrSet(index, bits);
}

void KFCurve::KeySetTCB(int index, FbxTime time, float value, float tension, float continuity, float bias)
{
    KFCurveKeyEntry& entry = Entry(index);
    entry.mTime = time.Get();
    entry.mValue = value;
    KFCurveKeyBits bits;
    // The bits start empty, so the key's previous flags and data are discarded; words 0, 1 and 2
    // carry tension, continuity and bias.
    bits.mFlags = KFCurveFlag::Cubic | KFCurveFlag::TangeantTCB;
    bits.SetWordFloat(0, tension);
    bits.SetWordFloat(1, continuity);
    bits.SetWordFloat(2, bias);
    KeyAttrSet(index, bits);
}

void KFCurve::KeySetValue(int index, float value)
{
    KFCurveKeyEntry& entry = Entry(index);
    // An unchanged value sends no notification.
    if (entry.mValue == value)
        return;
    entry.mValue = value;
    NotifyChange(KFCurveChange::Value, index);
}

void KFCurve::KeySetTime(int index, FbxTime time)
{
    KFCurveKeyEntry& entry = Entry(index);
    // The time is changed in place without re-sorting; an unchanged time sends no notification.
    if (entry.mTime == time.Get())
        return;
    entry.mTime = time.Get();
    NotifyChange(KFCurveChange::Time, index);
}

void KFCurve::KeySetInterpolationAll(bool selectedOnly, int interpolation)
{
    KFCurveEditBlock block(*this);
    uint32_t wanted = static_cast<uint32_t>(interpolation) & KFCurveFlag::InterpolationMask;
    for (int i = mKeyCount - 1; i >= 0; --i)
    {
        uint32_t flags = Flags(i);
        if (selectedOnly && !(flags & KFCurveFlag::SelectKey))
            continue;
        if ((flags & KFCurveFlag::InterpolationMask) == wanted)
            continue;
        // The segment's derivatives are read before the data words are zeroed, then written back
        // through the derivative setters, which keep them only where the new mode stores them.
        bool hasNext = i < mKeyCount - 1;
        float right = 0.0f;
        float left = 0.0f;
        if (hasNext)
        {
            right = KeyGetRightDerivative(i);
            left = KeyGetLeftDerivative(i + 1);
        }
        KFCurveKeyAttr& attr = OwnAttr(i);
        attr.SetWordFloat(0, 0.0f);
        attr.SetWordFloat(1, 0.0f);
        attr.SetInterpolation(interpolation);
        // Show bits are cleared on this key and, below, on the next key, which then gets a
        // Selection notification.
        attr.mFlags &= ~KFCurveFlag::TangeantShowMask;
        NotifyChange(KFCurveChange::Attribute, i);
        if (hasNext)
        {
            if (Flags(i + 1) & KFCurveFlag::TangeantShowMask)
            {
                OwnAttr(i + 1).mFlags &= ~KFCurveFlag::TangeantShowMask;
                NotifyChange(KFCurveChange::Selection, i + 1);
            }
            KeySetRightDerivative(i, right);
            KeySetLeftDerivative(i + 1, left);
        }
    }
}

void KFCurve::KeySetTangentModeAll(bool selectedOnly, int tangentMode)
{
    KFCurveEditBlock block(*this);
    uint32_t mode = static_cast<uint32_t>(tangentMode);
    for (int i = mKeyCount - 1; i >= 0; --i)
    {
        uint32_t flags = Flags(i);
        if (selectedOnly && !(flags & KFCurveFlag::SelectKey))
            continue;
        if ((flags & KFCurveFlag::TangentBaseMask) == (mode & KFCurveFlag::TangentBaseMask))
            continue;
        bool hasNext = i < mKeyCount - 1;
        // The right derivative is read even for the last key; KeySetRightDerivative ignores the
        // last key when it is restored.
        float right = KeyGetRightDerivative(i);
        float left = hasNext ? KeyGetLeftDerivative(i + 1) : 0.0f;
        KFCurveKeyAttr& attr = OwnAttr(i);
        attr.SetWordFloat(0, 0.0f);
        attr.SetWordFloat(1, 0.0f);
        uint32_t bits = mode & KFCurveFlag::TangentMask;
        // Same time-independent rule as KeySetTangentMode, with no opt-out.
        if ((attr.mFlags & KFCurveFlag::Cubic) && (mode & KFCurveFlag::TangeantAuto))
            bits |= KFCurveFlag::GenericTimeIndependent;
        attr.mFlags = (attr.mFlags & ~KFCurveFlag::TangentMask) | bits;
        attr.mFlags &= ~KFCurveFlag::TangeantShowMask;
        NotifyChange(KFCurveChange::Attribute, i);
        if (hasNext && (Flags(i + 1) & KFCurveFlag::TangeantShowMask))
        {
            OwnAttr(i + 1).mFlags &= ~KFCurveFlag::TangeantShowMask;
            NotifyChange(KFCurveChange::Selection, i + 1);
        }
        KeySetRightDerivative(i, right);
        if (hasNext)
            KeySetLeftDerivative(i + 1, left);
    }
}

// ---------------------------------------------------------------------------
// Whole-curve copies.

void KFCurve::CopyFrom(KFCurve& source, bool withKeys)
{
    KFCurveEditBlock block(*this);
    // Copying a curve onto itself skips KeyClear and the key copy, so only fields and
    // notifications are repeated.
    bool self = &source == this;
    if (!self)
        KeyClear();
    mDefaultValue = source.mDefaultValue;
    // A DefaultValue notification is sent only when no keys are about to be copied.
    if (!(withKeys && source.mKeyCount > 0))
        NotifyChange(KFCurveChange::DefaultValue, -1);
    if (withKeys && !self && source.mKeyCount > 0)
    {
        int count = source.mKeyCount;
        // Reserving is skipped while compaction is held; EnsureStorage must still succeed, or no
        // keys are copied.
        if (!IsCompactionHeld())
            KeyReserve(count, false);
        if (EnsureStorage(count))
        {
            NotifyChange(KFCurveChange::Removed, 0);
            NotifyChange(KFCurveChange::Removed, mKeyCount - 1);
            mKeyCount = count;
            // Whole blocks are copied byte by byte, so attribute pointers are shared and each
            // gains one reference below. Example: 5 keys with 4 per block give (5 - 1) / 4 + 1 = 2
            // blocks.
            int blocks = (count - 1) / KeysPerBlock + 1;
            for (int b = 0; b < blocks; ++b)
                memcpy(static_cast<void*>(mBlocks[b]), source.mBlocks[b], sizeof(KFCurveKeyEntry) * KeysPerBlock);
            for (int i = 0; i < count; ++i)
                KFCurveAttrAddRef(Entry(i).mAttr);
            NotifyChange(KFCurveChange::Added, 0);
            NotifyChange(KFCurveChange::Added, count - 1);
        }
    }
    // Colour, user value, cached evaluation and extrapolation settings are copied whether or not
    // keys were.
    memcpy(mColor, source.mColor, sizeof mColor);
    mUserInt = source.mUserInt;
    mCachedTime = source.mCachedTime;
    mCachedValue = source.mCachedValue;
    mPreExtrapolation = source.mPreExtrapolation;
    mPreExtrapolationCount = source.mPreExtrapolationCount;
    mPostExtrapolation = source.mPostExtrapolation;
    mPostExtrapolationCount = source.mPostExtrapolationCount;
    NotifyChange(KFCurveChange::Attribute, -1);
}

KFCurve* KFCurve::Copy(FbxTime start, FbxTime end)
{
    KFCurve* copy = Create();
    if (!copy)
        return nullptr;
    // Only the fully open range copies everything; any other range gives a curve carrying the
    // default value, user value, cache and modification count but no keys.
    if (start.Get() == OpenStart && end.Get() == OpenEnd)
    {
        copy->CopyFrom(*this, true);
        return copy;
    }
    copy->mDefaultValue = mDefaultValue;
    copy->mUserInt = mUserInt;
    copy->mCachedTime = mCachedTime;
    copy->mCachedValue = mCachedValue;
    copy->mModificationCount = mModificationCount;
    return copy;
}
