// Reading a curve's shape. Sections of this file: cubic-solving helpers;
// slope rules of auto, clamped and progressive tangents; tangent sides as
// stored (weights, velocities); TCB bias to derivative and back; the
// weighted segment's parameter and control points; evaluation at a time
// (key search, extrapolation, cache, derivatives); extrema.
#include <cmath>

#include "fbx/anim/KFCurve.h"

namespace {

// Number of ticks in one second. Seconds divides by it, so all slopes and derivatives in this file
// are values per second.
constexpr double kTicks = 46186158000.0;
constexpr double kTwo63 = 9223372036854775808.0;

using Wide = __int128;

// Takes a 128-bit count so that the difference of two int64 key times can be formed without
// overflow before it is turned into seconds.
double Seconds(Wide ticks)
{
    return static_cast<double>(ticks) / kTicks;
}

// Clamps a 128-bit tick count into the int64 range. For example, an extrapolated target past
// INT64_MAX becomes INT64_MAX instead of wrapping.
int64_t Saturate(Wide ticks)
{
    if (ticks > INT64_MAX)
        return INT64_MAX;
    if (ticks < INT64_MIN)
        return INT64_MIN;
    return static_cast<int64_t>(ticks);
}

// Evaluates the cubic by repeated linear blending of its control values. It returns p0 at u=0 and
// p3 at u=1; with controls 0,1,2,3 and u=0.5 it gives 1.5.
float Bezier(float p0, float p1, float p2, float p3, float u)
{
    float a = p0 + (p1 - p0) * u;
    float b = p1 + (p2 - p1) * u;
    float c = p2 + (p3 - p2) * u;
    float d = a + (b - a) * u;
    float e = b + (c - b) * u;
    return d + (e - d) * u;
}

// Derivative of the cubic in its parameter.
float BezierSlope(float p0, float p1, float p2, float p3, float u)
{
    // The derivative is three times the quadratic built from the control differences. With
    // controls 0,1,2,3 every difference is 1, so the slope is 3 for any u.
    float q0 = p1 - p0;
    float q1 = p2 - p1;
    float q2 = p3 - p2;
    float a = q0 + (q1 - q0) * u;
    float b = q1 + (q2 - q1) * u;
    return 3.0f * (a + (b - a) * u);
}

// Blends the two neighbour slopes by a bias given in percent. A bias of 100 gives sL, -100 gives
// sR and 0 gives their average; LinearRight is the mirror image.
double LinearLeft(double a, double sL, double sR)
{
    return ((100.0 + a) / 100.0 * sL + (100.0 - a) / 100.0 * sR) * 0.5;
}

double LinearRight(double a, double sL, double sR)
{
    return ((100.0 - a) / 100.0 * sL + (100.0 + a) / 100.0 * sR) * 0.5;
}

// Snaps magnitudes below 1e-5 to zero, so that nearly flat slopes compare equal in the bias
// inversions.
double ZeroSmall(double x)
{
    return std::fabs(x) < 1e-5 ? 0.0 : x;
}

// The larger or smaller root of h a^2 + g a + c = 0.
double QuadraticRoot(double h, double g, double c, bool larger)
{
    // Both callers pass h = ±1000/250000, so h is never zero and the division below is defined.
    double disc = g * g - 4.0 * h * c;
    if (disc < 0.0)
        disc = 0.0; // rounding at the branch limits
    double root = std::sqrt(disc);
    double r1 = (root - g) / (2.0 * h);
    double r2 = (-root - g) / (2.0 * h);
    return larger ? std::fmax(r1, r2) : std::fmin(r1, r2);
}

} // namespace

// Maps an auto-tangent bias to the left derivative. Between -500 and 500 it is the linear blend;
// beyond that a term k² × 1000 pushes further. For example, with sL=2, sR=0 and a=1000, the base
// is 11, k is 1, and the result is 1011.
double AutoBiasToLeftDerivative(double a, double sL, double sR)
{
    // Returns the exact neighbour slope at ±100, so that blending cannot bring in rounding.
    if (std::fabs(a - 100.0) < 1e-5)
        return sL;
    if (std::fabs(a + 100.0) < 1e-5)
        return sR;
    double base = LinearLeft(a, sL, sR);
    if (a > 500.0)
    {
        double k = (a - 500.0) / 500.0;
        return base + k * k * (sL > sR ? 1000.0 : -1000.0);
    }
    if (a < -500.0)
    {
        double k = (a + 500.0) / 500.0;
        return base + k * k * (sL > sR ? -1000.0 : 1000.0);
    }
    return base;
}

double AutoBiasToRightDerivative(double a, double sL, double sR)
{
    double base = LinearRight(a, sL, sR);
    // Equal slopes within 1e-5 count as rising, which decides the sign of the push beyond ±500.
    bool rising = std::fabs(sL - sR) < 1e-5 ? sL <= sR : sL < sR;
    double g = rising ? 1000.0 : -1000.0;
    if (a > 500.0)
    {
        double k = (a - 500.0) / 500.0;
        return base + k * k * g;
    }
    if (a < -500.0)
    {
        double k = (a + 500.0) / 500.0;
        return base + k * k * -g;
    }
    return base;
}

// Inverts AutoBiasToLeftDerivative. c and d are the derivatives at bias 500 and -500; e beyond
// them picks the quadratic branch, and anything between them is inverted linearly.
double LeftDerivativeToAutoBias(double e, double sL, double sR)
{
    e = ZeroSmall(e);
    double c = ZeroSmall(LinearLeft(500.0, sL, sR));
    double d = ZeroSmall(LinearLeft(-500.0, sL, sR));
    bool high;
    bool quadratic = true;
    if (sL > sR)
    {
        if (e > c)
            high = true;
        else if (e < d)
            high = false;
        else
            quadratic = false;
    }
    else
    {
        if (e < c)
            high = true;
        else if (e > d)
            high = false;
        else
            quadratic = false;
    }
    // Linear inverse of LinearLeft: a = (200e − 100sL − 100sR)/(sL − sR). When the slopes are
    // equal, every bias gives the same derivative, so 0 is returned.
    if (!quadratic)
    {
        if (std::fabs(sL - sR) < 1e-5)
            return 0.0;
        return (200.0 * e - 100.0 * sL - 100.0 * sR) / (sL - sR);
    }
    // Expanding base + k²s with k = (a−500)/500 gives (s/250000)a² + g·a + (mid + s) = e. Example:
    // sL=2, sR=0, e=1011 gives h=0.004, g=−3.99 and c=−10, and the larger root is 1000.
    double mid = (sR + sL) / 2.0;
    if (high)
    {
        double s = sL > sR ? 1000.0 : -1000.0;
        double g = (sL - sR) / 200.0 - 2.0 * s / 500.0;
        return QuadraticRoot(s / 250000.0, g, mid + s - e, true);
    }
    double s = sL > sR ? -1000.0 : 1000.0;
    double g = (sL - sR) / 200.0 + 2.0 * s / 500.0;
    return QuadraticRoot(s / 250000.0, g, mid + s - e, false);
}

// Inverts AutoBiasToRightDerivative. The left formula at ±500 equals the right formula at ∓500, so
// here d is the right derivative at bias 500 and c is the one at -500.
double RightDerivativeToAutoBias(double e, double sL, double sR)
{
    e = ZeroSmall(e);
    double c = ZeroSmall(LinearLeft(500.0, sL, sR));
    double d = ZeroSmall(LinearLeft(-500.0, sL, sR));
    bool high;
    bool quadratic = true;
    if (sL > sR)
    {
        if (e < d)
            high = true;
        else if (e > c)
            high = false;
        else
            quadratic = false;
    }
    else
    {
        if (e > d)
            high = true;
        else if (e < c)
            high = false;
        else
            quadratic = false;
    }
    if (!quadratic)
    {
        if (std::fabs(sL - sR) < 1e-5)
            return 0.0;
        // The linear inverse of LinearRight, with the slope difference reversed compared with the
        // left case.
        return (200.0 * e - 100.0 * sL - 100.0 * sR) / (sR - sL);
    }
    double mid = (sR + sL) / 2.0;
    if (high)
    {
        double s = sL > sR ? -1000.0 : 1000.0;
        double g = (sR - sL) / 200.0 - 2.0 * s / 500.0;
        return QuadraticRoot(s / 250000.0, g, mid + s - e, true);
    }
    double s = sL > sR ? 1000.0 : -1000.0;
    double g = (sR - sL) / 200.0 + 2.0 * s / 500.0;
    return QuadraticRoot(s / 250000.0, g, mid + s - e, false);
}

// Computes the secant slopes per second to the previous key (sL) and the next key (sR). An end key
// copies its one existing slope to the missing side. Example: keys (0 s, 0), (1 s, 2), (3 s, 2)
// give sL=2 and sR=0 at key 1. Fewer than two keys, or an index out of range, leave both slopes at
// zero.
void KFCurve::SlopeValues(int i, double& sL, double& sR) const
{
    sL = sR = 0.0;
    int n = mKeyCount;
    if (n < 2 || i < 0 || i >= n)
        return;
    auto slope = [this](int a, int b) {
        float dv = Entry(b).mValue - Entry(a).mValue;
        // The time span is rounded to float before the division.
        float dt = static_cast<float>(Seconds(static_cast<Wide>(Entry(b).mTime) - Entry(a).mTime));
        return static_cast<double>(dv) / static_cast<double>(dt);
    };
    if (i < n - 1)
        sR = slope(i, i + 1);
    if (i > 0)
        sL = slope(i - 1, i);
    if (i == 0)
        sL = sR;
    if (i == n - 1)
        sR = sL;
}

void KFCurve::KeyGetNeighbourSlopes(int index, double& sL, double& sR) const
{
    SlopeValues(index, sL, sR);
}

// Reports which sides of an auto, clamped key are forced flat. A side is flat when the
// neighbouring value is within 1e-4; the left side counts only after a cubic segment.
void KFCurve::KeyGetClampState(int i, bool& leftFlat, bool& rightFlat) const
{
    leftFlat = rightFlat = false;
    uint32_t flags = Flags(i);
    if (!KFCurveHasBits(flags, KFCurveFlag::TangeantAuto | KFCurveFlag::GenericClamp))
        return;
    bool hasBreak = (flags & KFCurveFlag::GenericBreak) != 0;
    bool previousCubic = i > 0 && (Flags(i - 1) & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic;
    float v = Entry(i).mValue;
    if (previousCubic && std::fabs(v - Entry(i - 1).mValue) <= 1e-4f)
    {
        leftFlat = true;
        // Without the break flag, flatness on one side spreads to the other.
        if (!hasBreak)
        {
            rightFlat = true;
            return;
        }
    }
    if (i < mKeyCount - 1 && std::fabs(v - Entry(i + 1).mValue) <= 1e-4f)
    {
        rightFlat = true;
        if (!hasBreak && previousCubic)
            leftFlat = true;
    }
}

// Computes a progressive clamp derivative from the overall slope s and three times each side
// slope. If the signs disagree, the key turns direction and the result is 0; otherwise the
// smallest magnitude is chosen. Example: values 0, 1, 3 at 0 s, 1 s, 2 s give s=1.5, l=3, r=6, so
// the result is 1.5.
float KFCurve::KeyGetClampProgressiveDerivative(int i) const
{
    if (i <= 0 || i >= mKeyCount - 1)
        return 0.0f;
    const KFCurveKeyEntry& a = Entry(i - 1);
    const KFCurveKeyEntry& b = Entry(i);
    const KFCurveKeyEntry& c = Entry(i + 1);
    auto span = [](int64_t later, int64_t earlier) {
        return static_cast<double>(static_cast<float>(Seconds(static_cast<Wide>(later) - earlier)));
    };
    double s = (c.mValue - a.mValue) / span(c.mTime, a.mTime);
    double r = 3.0 * (c.mValue - b.mValue) / span(c.mTime, b.mTime);
    double l = 3.0 * (b.mValue - a.mValue) / span(b.mTime, a.mTime);
    // Zero counts as positive here.
    auto sign = [](double x) { return x < 0.0 ? -1 : 1; };
    if (sign(l) != sign(r) || sign(r) != sign(s))
        return 0.0f;
    if (r > 0.0)
        return static_cast<float>(std::fmin(r, std::fmin(s, l)));
    return static_cast<float>(std::fmax(r, std::fmax(s, l)));
}

// Chooses the auto right derivative. The progressive clamp has precedence; next, a
// time-independent key with near-zero bias uses the chord from the previous key (or itself, for
// the first key) to the next; otherwise the bias formula applies. Callers must ensure that key i+1
// exists.
float KFCurve::AutoRightRule(int i, double bias) const
{
    uint32_t flags = Flags(i);
    double sL, sR;
    SlopeValues(i, sL, sR);
    if (KFCurveHasBits(flags, KFCurveFlag::GenericClampProgressive))
        return KeyGetClampProgressiveDerivative(i);
    if ((flags & KFCurveFlag::GenericTimeIndependent) && std::fabs(bias) < 0.01)
    {
        int h = i > 0 ? i - 1 : i;
        const KFCurveKeyEntry& next = Entry(i + 1);
        const KFCurveKeyEntry& from = Entry(h);
        return static_cast<float>((next.mValue - from.mValue) / Seconds(static_cast<Wide>(next.mTime) - from.mTime));
    }
    return static_cast<float>(AutoBiasToRightDerivative(bias, sL, sR));
}

// Mirror of AutoRightRule. The flags come from the caller, who passes either this key's flags or
// the previous key's flags; key i-1 must exist.
float KFCurve::AutoLeftRule(int i, uint32_t genericFlags, double bias) const
{
    double sL, sR;
    SlopeValues(i, sL, sR);
    if (KFCurveHasBits(genericFlags, KFCurveFlag::GenericClampProgressive))
        return KeyGetClampProgressiveDerivative(i);
    if ((genericFlags & KFCurveFlag::GenericTimeIndependent) && std::fabs(bias) < 0.01)
    {
        int h = i < mKeyCount - 1 ? i + 1 : i;
        const KFCurveKeyEntry& to = Entry(h);
        const KFCurveKeyEntry& previous = Entry(i - 1);
        return static_cast<float>((to.mValue - previous.mValue) /
                                  Seconds(static_cast<Wide>(to.mTime) - previous.mTime));
    }
    return static_cast<float>(AutoBiasToLeftDerivative(bias, sL, sR));
}

// The last key takes its left derivative. Otherwise the result follows this key's interpolation:
// constant gives 0, linear gives the secant to the next key, and cubic follows the tangent mode.
float KFCurve::KeyGetRightDerivative(int i)
{
    int n = mKeyCount;
    if (i >= n - 1)
        return n > 1 ? KeyGetLeftDerivative(i) : 0.0f;
    if (i < 0)
        return 0.0f;
    const KFCurveKeyAttr& attr = Attr(i);
    uint32_t flags = attr.mFlags;
    double sL, sR;
    SlopeValues(i, sL, sR);
    switch (flags & KFCurveFlag::InterpolationMask)
    {
    case KFCurveFlag::Constant:
        return 0.0f;
    case KFCurveFlag::Linear:
        return static_cast<float>(sR);
    case KFCurveFlag::Cubic:
        break;
    default:
        return 0.0f;
    }
    uint32_t mode = flags & KFCurveFlag::TangentBaseMask;
    if (KFCurveIsUserTangent(flags))
        return attr.GetWordFloat(0);
    if (KFCurveIsAutoTangent(flags))
    {
        if (n < 2)
            return 0.0f;
        bool leftFlat, rightFlat;
        KeyGetClampState(i, leftFlat, rightFlat);
        if (rightFlat)
            return 0.0f;
        return AutoRightRule(i, attr.GetWordFloat(0));
    }
    // With all three words at zero this is the mean of sL and sR, e.g. 1 for sL=2, sR=0. At the
    // first key only the outgoing slope is used, without the halving.
    if (mode == KFCurveFlag::TangeantTCB)
    {
        double t = attr.GetWordFloat(0);
        double c = attr.GetWordFloat(1);
        double b = attr.GetWordFloat(2);
        if (i >= 1)
            return static_cast<float>(((1 + b) * (1 + c) * sL + (1 - b) * (1 - c) * sR) * (1 - t) * 0.5);
        return static_cast<float>((1 - b) * (1 - c) * sR * (1 - t));
    }
    return 0.0f;
}

// Computes the left derivative. The segment that arrives at key i belongs to key i-1, so its
// interpolation and user tangents are read from the previous key; the first key falls back to its
// right derivative.
float KFCurve::KeyGetLeftDerivative(int i)
{
    int n = mKeyCount;
    if (i <= 0)
        return n > 1 && i == 0 ? KeyGetRightDerivative(i) : 0.0f;
    if (i >= n)
        return 0.0f;
    const KFCurveKeyAttr& previous = Attr(i - 1);
    const KFCurveKeyAttr& attr = Attr(i);
    uint32_t pflags = previous.mFlags;
    uint32_t flags = attr.mFlags;
    double sL, sR;
    SlopeValues(i, sL, sR);
    uint32_t pinterp = pflags & KFCurveFlag::InterpolationMask;
    if (pinterp == KFCurveFlag::Linear)
        return static_cast<float>(sL);
    if (pinterp != KFCurveFlag::Cubic)
        return 0.0f;
    bool previousTCB = (pflags & KFCurveFlag::TangentBaseMask) == KFCurveFlag::TangeantTCB;
    auto tcbLeft = [&](const KFCurveKeyAttr& from) {
        double t = from.GetWordFloat(0);
        double c = from.GetWordFloat(1);
        double b = from.GetWordFloat(2);
        if (i < n - 1)
            return static_cast<float>(((1 - c) * (1 + b) * sL + (1 + c) * (1 - b) * sR) * (1 - t) * 0.5);
        return static_cast<float>((1 - c) * (1 + b) * sL * (1 - t));
    };
    uint32_t interp = flags & KFCurveFlag::InterpolationMask;
    if (interp == KFCurveFlag::Cubic)
    {
        uint32_t mode = flags & KFCurveFlag::TangentBaseMask;
        if (mode == KFCurveFlag::TangeantUser)
        {
            if (!previousTCB)
                return previous.GetWordFloat(1);
            return i < n - 1 ? attr.GetWordFloat(0) : 0.0f;
        }
        if (mode == KFCurveFlag::TangeantUserBreak)
            return previousTCB ? tcbLeft(previous) : previous.GetWordFloat(1);
        if (KFCurveIsAutoTangent(flags))
        {
            bool leftFlat, rightFlat;
            KeyGetClampState(i, leftFlat, rightFlat);
            if (leftFlat)
                return 0.0f;
            double b;
            // After a TCB key, a break means bias 100, which reproduces sL exactly; otherwise the
            // bias is the negated word 0 of this key (0 at the last key).
            if (previousTCB)
                b = (flags & KFCurveFlag::GenericBreak) ? 100.0 : (i < n - 1 ? -attr.GetWordFloat(0) : 0.0);
            else
                b = previous.GetWordFloat(1);
            return AutoLeftRule(i, flags, b);
        }
        if (mode == KFCurveFlag::TangeantTCB)
            return tcbLeft(attr);
        return 0.0f;
    }
    // When this key is not cubic, the previous key's tangent settings decide the incoming side.
    if (interp == KFCurveFlag::Linear || interp == KFCurveFlag::Constant)
    {
        if (KFCurveIsUserTangent(pflags))
            return previous.GetWordFloat(1);
        if (KFCurveIsAutoTangent(pflags))
            return AutoLeftRule(i, pflags, previous.GetWordFloat(1));
        if (previousTCB && interp == KFCurveFlag::Linear)
            return i < n - 1 ? KeyGetRightDerivative(i) : 0.0f;
        return 0.0f;
    }
    return 0.0f;
}

// Returns the right auto bias. A cubic auto key whose right side is not clamped flat gives its
// stored bias. Otherwise the actual derivative is converted back to a bias; the last key, if not
// auto, gives 0.
float KFCurve::KeyGetRightAuto(int i, bool applyClamp)
{
    uint32_t flags = Flags(i);
    bool cubicAuto = (flags & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic && KFCurveIsAutoTangent(flags);
    if (cubicAuto)
    {
        bool leftFlat = false, rightFlat = false;
        if (applyClamp)
            KeyGetClampState(i, leftFlat, rightFlat);
        if (!rightFlat)
            return Attr(i).GetWordFloat(0);
    }
    if (cubicAuto || i < mKeyCount - 1)
    {
        double sL, sR;
        SlopeValues(i, sL, sR);
        return static_cast<float>(RightDerivativeToAutoBias(KeyGetRightDerivative(i), sL, sR));
    }
    return 0.0f;
}

// Returns the left auto bias. After a linear segment the bias is 100, because that reproduces sL
// exactly; after a constant segment it is 0.
float KFCurve::KeyGetLeftAuto(int i, bool applyClamp)
{
    if (i < 0 || i >= mKeyCount)
        return 0.0f;
    uint32_t flags = Flags(i);
    bool cubicAuto = (flags & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic && KFCurveIsAutoTangent(flags);
    if (i == 0)
        return cubicAuto ? Attr(0).GetWordFloat(0) : 0.0f;
    const KFCurveKeyAttr& previous = Attr(i - 1);
    uint32_t pinterp = previous.mFlags & KFCurveFlag::InterpolationMask;
    if (pinterp == KFCurveFlag::Constant)
        return 0.0f;
    if (pinterp == KFCurveFlag::Linear)
        return 100.0f;
    if (cubicAuto)
    {
        bool leftFlat = false, rightFlat = false;
        if (applyClamp)
            KeyGetClampState(i, leftFlat, rightFlat);
        if (!leftFlat)
        {
            if (pinterp != KFCurveFlag::Cubic)
                return previous.GetWordFloat(1);
            // A TCB previous key stores no left bias, so it is derived as in KeyGetLeftDerivative.
            if ((previous.mFlags & KFCurveFlag::TangentBaseMask) == KFCurveFlag::TangeantTCB)
                return (flags & KFCurveFlag::GenericBreak) ? 100.0f : -Attr(i).GetWordFloat(0);
            return previous.GetWordFloat(1);
        }
    }
    double sL, sR;
    SlopeValues(i, sL, sR);
    return static_cast<float>(LeftDerivativeToAutoBias(KeyGetLeftDerivative(i), sL, sR));
}

// True only for a cubic key with the auto bit whose left and right biases, read without clamping,
// are both exactly zero.
bool KFCurve::KeyIsFlatAuto(int i)
{
    uint32_t flags = Flags(i);
    if ((flags & KFCurveFlag::InterpolationMask) != KFCurveFlag::Cubic || !(flags & KFCurveFlag::TangeantAuto))
        return false;
    return KeyGetLeftAuto(i, false) == 0.0f && KeyGetRightAuto(i, false) == 0.0f;
}

bool KFCurve::RightSideHas(int i, uint32_t bit) const
{
    // Right weights and velocities count on cubic keys with an auto, user or
    // break tangent (not TCB), never on the last key.
    uint32_t flags = Flags(i);
    return i < mKeyCount - 1 && KFCurveIsCubic(flags) && (flags & 0xD00) != 0 && (flags & bit);
}

// Left-side weight and velocity of key i live in the flags and words of key i-1.
bool KFCurve::LeftSideHas(int i, uint32_t bit) const
{
    return i > 0 && i <= mKeyCount && (Flags(i - 1) & bit);
}

bool KFCurve::KeyIsRightWeighted(int i) const
{
    return RightSideHas(i, KFCurveFlag::WeightedRight);
}

bool KFCurve::KeyIsLeftWeighted(int i) const
{
    return LeftSideHas(i, KFCurveFlag::WeightedNextLeft);
}

float KFCurve::KeyGetRightTangentWeight(int i) const
{
    // Unweighted sides report KFCurveDefaultWeight; sides without velocity report 0.
    return KeyIsRightWeighted(i) ? KFCurveDecodeWeight(Attr(i).GetRightWeightStored()) : KFCurveDefaultWeight;
}

float KFCurve::KeyGetLeftTangentWeight(int i) const
{
    return KeyIsLeftWeighted(i) ? KFCurveDecodeWeight(Attr(i - 1).GetNextLeftWeightStored()) : KFCurveDefaultWeight;
}

bool KFCurve::KeyIsRightVelocity(int i) const
{
    return RightSideHas(i, KFCurveFlag::VelocityRight);
}

bool KFCurve::KeyIsLeftVelocity(int i) const
{
    return LeftSideHas(i, KFCurveFlag::VelocityNextLeft);
}

float KFCurve::KeyGetRightVelocity(int i) const
{
    return KeyIsRightVelocity(i) ? KFCurveDecodeWeight(Attr(i).GetRightVelocityStored()) : 0.0f;
}

float KFCurve::KeyGetLeftVelocity(int i) const
{
    return KeyIsLeftVelocity(i) ? KFCurveDecodeWeight(Attr(i - 1).GetNextLeftVelocityStored()) : 0.0f;
}

// Shared by the four converters below: on an empty curve it gives 0, otherwise it applies the
// formula to key i's neighbour slopes.
float KFCurve::FromSlopes(int i, double x, double (*formula)(double, double, double)) const
{
    if (mKeyCount == 0)
        return 0.0f;
    double sL, sR;
    SlopeValues(i, sL, sR);
    return static_cast<float>(formula(x, sL, sR));
}

float KFCurve::KeyLeftDerivativeFromBias(int i, double bias) const
{
    return FromSlopes(i, bias, &AutoBiasToLeftDerivative);
}

float KFCurve::KeyRightDerivativeFromBias(int i, double bias) const
{
    return FromSlopes(i, bias, &AutoBiasToRightDerivative);
}

float KFCurve::KeyLeftBiasFromDerivative(int i, double derivative) const
{
    return FromSlopes(i, derivative, &LeftDerivativeToAutoBias);
}

float KFCurve::KeyRightBiasFromDerivative(int i, double derivative) const
{
    return FromSlopes(i, derivative, &RightDerivativeToAutoBias);
}

void KFCurve::KeyDerivativesFromBiases(int i, double leftBias, double rightBias, float& left, float& right) const
{
    // On an empty curve the slopes stay zero instead of calling SlopeValues.
    double sL = 0.0, sR = 0.0;
    if (mKeyCount > 0)
        SlopeValues(i, sL, sR);
    KeyDerivativesFromBiases(sL, sR, leftBias, rightBias, left, right);
}

void KFCurve::KeyDerivativesFromBiases(double sL, double sR, double leftBias, double rightBias, float& left,
                                       float& right) const
{
    left = static_cast<float>(AutoBiasToLeftDerivative(leftBias, sL, sR));
    right = static_cast<float>(AutoBiasToRightDerivative(rightBias, sL, sR));
}

void KFCurve::KeyBiasesFromDerivatives(int i, double left, double right, float& leftBias, float& rightBias) const
{
    double sL = 0.0, sR = 0.0;
    if (mKeyCount > 0)
        SlopeValues(i, sL, sR);
    KeyBiasesFromDerivatives(sL, sR, left, right, leftBias, rightBias);
}

void KFCurve::KeyBiasesFromDerivatives(double sL, double sR, double left, double right, float& leftBias,
                                       float& rightBias) const
{
    leftBias = static_cast<float>(LeftDerivativeToAutoBias(left, sL, sR));
    rightBias = static_cast<float>(RightDerivativeToAutoBias(right, sL, sR));
}

// The time along a weighted segment is the cubic 0, wR, 1−wL, 1 in s. Reversing it gives 1, 1−wL,
// wR, 0 in r = 1−s, and the root of g gives s with time fraction u. Example: wR = wL = 1/3 makes
// time linear, so u = 0.25 converges in one step to s = 0.25.
double KFCurve::SolveWeightedParameter(double u, double wR, double wL) const
{
    // Secant steps on r = 1 - s over the time polygon taken backwards.
    float fu = static_cast<float>(u);
    float a = 1.0f - static_cast<float>(wL);
    float b = static_cast<float>(wR);
    auto g = [&](float r) { return Bezier(1.0f, a, b, 0.0f, r) - fu; };
    float g0 = g(0.0f);
    float g1 = g(1.0f);
    float c, p, gc, gp;
    // The secant starts from the end whose residual is smaller.
    if (std::fabs(g1) <= std::fabs(g0))
    {
        c = 1.0f, gc = g1, p = 0.0f, gp = g0;
    }
    else
    {
        c = 0.0f, gc = g0, p = 1.0f, gp = g1;
    }
    float r = c;
    for (int step = 0; step < 15; ++step)
    {
        float d = static_cast<float>((p - c) * gc / (gc - gp));
        r = c + d;
        float gr = g(r);
        // Stops on a tiny step or an exact root. It also stops when the residual no longer
        // changes, since the next division would be by zero.
        if (std::fabs(d) < 1e-6f || gr == 0.0f || gr == gc)
            break;
        p = c, gp = gc;
        c = r, gc = gr;
    }
    return 1.0 - r;
}

// Derivatives are per second, so multiplying by the span in seconds turns them into value offsets.
// Example: a 3 s span with right derivative 2 and no weights puts p1 at p0 + 2; with weights, each
// handle uses its weight instead of 1/3.
void KFCurve::SegmentControls(int i, int j, float& p0, float& p1, float& p2, float& p3, bool& weighted, float& wR,
                              float& wL, float& delta)
{
    const KFCurveKeyEntry& a = Entry(i);
    const KFCurveKeyEntry& b = Entry(j);
    delta = static_cast<float>(Seconds(static_cast<Wide>(b.mTime) - a.mTime));
    uint32_t flags = Flags(i);
    weighted = (flags & KFCurveFlag::WeightedMask) != 0;
    p0 = a.mValue;
    p3 = b.mValue;
    if (weighted)
    {
        wR = KeyGetRightTangentWeight(i);
        wL = KeyGetLeftTangentWeight(j);
        p1 = a.mValue + KeyGetRightDerivative(i) * delta * wR;
        p2 = b.mValue - KeyGetLeftDerivative(j) * delta * wL;
    }
    else
    {
        wR = wL = KFCurveDefaultWeight;
        p1 = a.mValue + KeyGetRightDerivative(i) * delta / 3.0f;
        p2 = b.mValue - KeyGetLeftDerivative(j) * delta / 3.0f;
    }
}

// x is a fractional key index. It is clamped to [0, n−1]; NaN also becomes 0 through the negated
// comparison. The integer part picks the segment and the fraction is its parameter.
float KFCurve::EvaluateIndex(double x)
{
    int n = mKeyCount;
    if (n == 0)
        return mDefaultValue;
    if (n == 1)
        return Entry(0).mValue;
    // Indexes outside the keys (no extrapolation mode) hold the end key.
    if (!(x > 0.0))
        x = 0.0;
    if (x > n - 1)
        x = n - 1;
    int i = static_cast<int>(std::floor(x));
    int j = static_cast<int>(std::ceil(x));
    if (i == j)
        return Entry(i).mValue;
    double u = x - i;
    uint32_t flags = Flags(i);
    switch (flags & KFCurveFlag::InterpolationMask)
    {
    case KFCurveFlag::Constant:
        // ConstantNext holds the next key's value across the segment instead of the current one.
        return (flags & KFCurveFlag::ConstantNext) ? Entry(j).mValue : Entry(i).mValue;
    case KFCurveFlag::Linear:
    {
        float vi = Entry(i).mValue;
        float vj = Entry(j).mValue;
        return static_cast<float>(vi + (vj - vi) * u);
    }
    case KFCurveFlag::Cubic:
    {
        float p0, p1, p2, p3, wR, wL, delta;
        bool weighted;
        SegmentControls(i, j, p0, p1, p2, p3, weighted, wR, wL, delta);
        double s = weighted ? SolveWeightedParameter(u, wR, wL) : u;
        return Bezier(p0, p1, p2, p3, static_cast<float>(s));
    }
    default:
        return 0.0f;
    }
}

// Maps a time outside the keys into them according to the extrapolation mode, then searches; the
// hint defaults to the curve's own. Pre example: t0=0, period 10, t=−3 gives q=0 and offset −3, so
// Repetition looks up 7 and Mirror looks up 3. At t=−13, q is odd and both look up 7.
double KFCurve::KeyFindExtrapolated(FbxTime time, int* hint)
{
    int n = mKeyCount;
    if (n == 0)
        return -1.0;
    int* h = hint ? hint : &mFindHint;
    int64_t t = time.Get();
    int64_t t0 = Entry(0).mTime;
    int64_t tL = Entry(n - 1).mTime;
    Wide period = static_cast<Wide>(tL) - t0;
    if (t < t0)
    {
        int mode = mPreExtrapolation;
        if (mode == KFCurveExtrapolation::Constant)
        {
            *h = 0;
            return 0.0;
        }
        if (mode == KFCurveExtrapolation::Repetition || mode == KFCurveExtrapolation::Mirror)
        {
            // A count of -1 becomes the largest uint32 value, which pushes the limit far back.
            uint32_t count = static_cast<uint32_t>(mPreExtrapolationCount);
            Wide limit = static_cast<Wide>(t0) - static_cast<Wide>(count) * period;
            // Times before the allowed repetitions, or a curve with zero length, hold the first
            // key.
            if (limit > t || period == 0)
            {
                *h = 0;
                return 0.0;
            }
            Wide d = static_cast<Wide>(t) - t0;
            Wide q = d / period;
            Wide offset = d - q * period; // in (-P, 0]
            bool odd = ((-q) & 1) != 0;
            Wide target;
            if (mode == KFCurveExtrapolation::Repetition || odd)
                target = t0 + period + offset;
            else
                target = t0 - offset;
            return KeyFind(FbxTime(Saturate(target)), h);
        }
        return KeyFind(time, h);
    }
    if (t > tL)
    {
        int mode = mPostExtrapolation;
        if (mode == KFCurveExtrapolation::Constant)
        {
            *h = n - 1;
            return n - 1;
        }
        if (mode == KFCurveExtrapolation::Repetition || mode == KFCurveExtrapolation::Mirror)
        {
            uint32_t count = static_cast<uint32_t>(mPostExtrapolationCount);
            // The limit is clamped so that it cannot pass INT64_MAX. Post example: keys at 0 and
            // 10, t=13: Repetition looks up 3 and Mirror looks up 7.
            Wide limit = static_cast<Wide>(count) * period + tL;
            if (limit > INT64_MAX)
                limit = INT64_MAX;
            if (limit <= t || period == 0)
            {
                *h = n - 1;
                return n - 1;
            }
            Wide d = static_cast<Wide>(t) - tL;
            Wide k = d / period;
            Wide offset = d - k * period; // in [0, P)
            Wide target;
            if (mode == KFCurveExtrapolation::Repetition || (k & 1) != 0)
                target = t0 + offset;
            else
                target = tL - offset;
            return KeyFind(FbxTime(Saturate(target)), h);
        }
        return KeyFind(time, h);
    }
    return KeyFind(time, h);
}

// KeepSlope continues linearly from the end key with its outer derivative. Beyond count periods
// the elapsed time is held at the limit, and a count of -1 means no limit. Example: value 5 and
// right derivative 2 at 1.5 s before the first key give 2. Every other case goes through the index
// path.
float KFCurve::Evaluate(FbxTime time, int* hint)
{
    int n = mKeyCount;
    int64_t t = time.Get();
    if (n > 1)
    {
        int64_t t0 = Entry(0).mTime;
        int64_t tL = Entry(n - 1).mTime;
        Wide period = static_cast<Wide>(tL) - t0;
        if (mPreExtrapolation == KFCurveExtrapolation::KeepSlope && t < t0)
        {
            Wide reach = period * mPreExtrapolationCount;
            Wide limit = static_cast<Wide>(t0) - reach;
            double seconds = (t >= limit || mPreExtrapolationCount == -1) ? Seconds(static_cast<Wide>(t) - t0)
                                                                          : Seconds(-reach);
            return static_cast<float>(Entry(0).mValue + seconds * KeyGetRightDerivative(0));
        }
        if (mPostExtrapolation == KFCurveExtrapolation::KeepSlope && t > tL)
        {
            Wide reach = period * mPostExtrapolationCount;
            Wide limit = static_cast<Wide>(tL) + reach;
            double seconds = (t <= limit || mPostExtrapolationCount == -1) ? Seconds(static_cast<Wide>(t) - tL)
                                                                           : Seconds(reach);
            return static_cast<float>(Entry(n - 1).mValue + seconds * KeyGetLeftDerivative(n - 1));
        }
    }
    return EvaluateIndex(KeyFindExtrapolated(time, hint));
}

// A single-entry cache keyed by the exact tick. A hit returns before the search, so the hint is
// left unchanged.
float KFCurve::EvaluateCached(FbxTime time, int* hint)
{
    if (time.Get() == mCachedTime)
        return mCachedValue;
    float value = Evaluate(time, hint);
    mCachedTime = time.Get();
    mCachedValue = value;
    return value;
}

bool KFCurve::ResetEvaluationCache()
{
    // The infinite time works as a sentinel, so only a query at that exact tick can hit the cache.
    mCachedTime = FbxTimeInfinite;
    mCachedValue = 0.0f;
    return true;
}

// Stores a value without evaluating, so a later EvaluateCached at that time returns it unchanged.
void KFCurve::SetEvaluationCache(FbxTime time, double value)
{
    mCachedTime = time.Get();
    mCachedValue = static_cast<float>(value);
}

// No extrapolation is applied here. On a key it gives that key's left derivative; inside a segment
// the curve is smooth, so it uses the right derivative.
float KFCurve::EvaluateLeftDerivative(FbxTime time, int* hint)
{
    int n = mKeyCount;
    if (n < 2)
        return 0.0f;
    double x = KeyFind(time, hint);
    int i = static_cast<int>(std::floor(x));
    int j = static_cast<int>(std::ceil(x));
    if (i < 0)
        return 0.0f;
    if (i == j)
        return KeyGetLeftDerivative(i);
    if (j > n - 1)
        return 0.0f;
    return EvaluateRightDerivative(time, hint);
}

// On a key it gives the key's right derivative. Linear segments give the secant; constant and
// other modes give 0.
float KFCurve::EvaluateRightDerivative(FbxTime time, int* hint)
{
    int n = mKeyCount;
    if (n < 2)
        return 0.0f;
    double x = KeyFind(time, hint);
    int i = static_cast<int>(std::floor(x));
    int j = static_cast<int>(std::ceil(x));
    if (j > n - 1)
        return 0.0f;
    if (i == j)
        return KeyGetRightDerivative(j);
    if (i < 0)
        return 0.0f;
    float u = static_cast<float>(x - i);
    uint32_t flags = Flags(i);
    switch (flags & KFCurveFlag::InterpolationMask)
    {
    case KFCurveFlag::Linear:
    {
        double delta = Seconds(static_cast<Wide>(Entry(j).mTime) - Entry(i).mTime);
        return static_cast<float>((Entry(j).mValue - Entry(i).mValue) / delta);
    }
    case KFCurveFlag::Cubic:
    {
        float p0, p1, p2, p3, wR, wL, delta;
        bool weighted;
        SegmentControls(i, j, p0, p1, p2, p3, weighted, wR, wL, delta);
        // The Bezier slope is per unit parameter, so dividing by the span in seconds gives a
        // derivative per second.
        if (!weighted)
            return BezierSlope(p0, p1, p2, p3, u) / delta;
        // Chain rule: the slope in s is divided by the slope of the time cubic and by the span.
        float s = static_cast<float>(SolveWeightedParameter(u, wR, wL));
        float dValue = BezierSlope(p0, p1, p2, p3, s);
        float dTime = BezierSlope(0.0f, wR, 1.0f - wL, 1.0f, s);
        if (dTime == 0.0f)
            return 0.0f;
        return dValue / (dTime * delta);
    }
    default:
        return 0.0f;
    }
}

// Returns 0 to 2 times where the segment's value derivative vanishes, written in ascending order.
// Example: controls 0, 1, 1, 0 give a=0, b=−6 and c=3, so s=0.5, the middle of the segment.
int KFCurve::FindExtremumTimes(int i, FbxTime& time1, FbxTime& time2)
{
    if (i < 0 || i >= mKeyCount - 1)
        return 0;
    float p0, p1, p2, p3, wR, wL, delta;
    bool weighted;
    SegmentControls(i, i + 1, p0, p1, p2, p3, weighted, wR, wL, delta);
    if (weighted)
    {
        // The extremum search treats the segment as an unweighted cubic.
        p1 = p0 + KeyGetRightDerivative(i) * delta / 3.0f;
        p2 = p3 - KeyGetLeftDerivative(i + 1) * delta / 3.0f;
    }
    // Coefficients of the derivative B'(s) = a s² + b s + c, expanded from the Bernstein form.
    double a = 3.0 * p3 - 9.0 * p2 + 9.0 * p1 - 3.0 * p0;
    double b = 6.0 * p2 - 12.0 * p1 + 6.0 * p0;
    double c = 3.0 * p1 - 3.0 * p0;
    double candidates[2];
    int found = 0;
    if (a == 0.0)
    {
        if (b != 0.0)
            candidates[found++] = -c / b;
    }
    else
    {
        double disc = b * b - 4.0 * a * c;
        if (disc == 0.0)
            candidates[found++] = -b / (2.0 * a);
        else if (disc > 0.0)
        {
            double r = std::sqrt(disc);
            double s1 = (-b - r) / (2.0 * a);
            double s2 = (-b + r) / (2.0 * a);
            candidates[found++] = std::fmin(s1, s2);
            candidates[found++] = std::fmax(s1, s2);
        }
    }
    int64_t start = Entry(i).mTime;
    int64_t end = Entry(i + 1).mTime;
    double span = static_cast<double>(static_cast<Wide>(end) - start);
    FbxTime* out[2] = {&time1, &time2};
    int kept = 0;
    for (int k = 0; k < found; ++k)
    {
        // The parameter maps linearly to ticks, as it does on an unweighted segment.
        double ticks = static_cast<double>(start) + candidates[k] * span;
        if (!(ticks > static_cast<double>(start) && ticks < static_cast<double>(end)))
            continue;
        // A root is kept only if, after truncation to a whole tick, it still lies strictly inside
        // the segment, so the end keys are never reported.
        int64_t at = static_cast<int64_t>(ticks);
        if (at <= start || at >= end)
            continue;
        out[kept++]->Set(at);
    }
    return kept;
}

// Values come from the full Evaluate, weights included. Outputs that no found time covers are left
// untouched.
int KFCurve::FindExtremumValues(int i, float& value1, float& value2)
{
    FbxTime t1, t2;
    int n = FindExtremumTimes(i, t1, t2);
    if (n > 0)
        value1 = Evaluate(t1);
    if (n > 1)
        value2 = Evaluate(t2);
    return n;
}

// Like FindExtremumValues, but it also passes the found times back to the caller.
int KFCurve::FindExtrema(int i, FbxTime& time1, float& value1, FbxTime& time2, float& value2)
{
    int n = FindExtremumTimes(i, time1, time2);
    if (n > 0)
        value1 = Evaluate(time1);
    if (n > 1)
        value2 = Evaluate(time2);
    return n;
}
