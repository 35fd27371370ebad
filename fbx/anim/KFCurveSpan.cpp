#include <cmath>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveEditBlock.h"

namespace {

uint32_t BaseMode(uint32_t flags)
{
    return flags & KFCurveFlag::TangentBaseMask;
}

KeyTangent SmoothRecord(float derivative)
{
    KeyTangent record;
    record.mDerivative = derivative;
    return record;
}

} // namespace

struct KFCurve::SpanEdit
{
    enum Kind
    {
        Plain,
        Offset,
        Scaled
    } kind = Plain;
    float valueOffset = 0.0f;
    float afterOffset = 0.0f;
    bool mirror = false;
    bool mirrorAfter = false;
    float scaleStart = 1.0f;
    float scaleEnd = 1.0f;
};

void KFCurve::KeyAddCached(int* lastIndex, int interpolation, int tangentMode, int continuity, bool setAttributes,
                           FbxTime time, double indexTolerance)
{
    if (time.Get() != FbxTimeInfinite)
        mCachedTime = time.Get();
    if (mCachedTime == FbxTimeInfinite)
        return;
    const FbxTime at(mCachedTime);
    const float value = mCachedValue;
    const bool cubic = (static_cast<uint32_t>(interpolation) & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic;
    const uint32_t mode = static_cast<uint32_t>(tangentMode);
    const bool tcb = cubic && (mode & KFCurveFlag::TangeantTCB);
    const bool autoMode = cubic && !tcb && (mode & KFCurveFlag::TangeantAuto);
    const bool smooth = continuity == ContinuitySmooth || continuity == ContinuityKeepShape;
    const bool jump = continuity == ContinuityTension || continuity == ContinuityBreak;
    // A TCB or auto key with an unknown continuity has no defined shape: nothing is added.
    if ((tcb || autoMode) && !smooth && !jump)
        return;

    float tension = 0.0f, cont = 0.0f;
    if (continuity == ContinuityTension)
        tension = 1.0f;
    if (continuity == ContinuityBreak)
        cont = -1.0f;
    KFCurveKey key;
    if (tcb)
        key.SetTCB(at, value, tension, cont, 0.0f);
    else if (autoMode && jump)
        key.Set(at, value, interpolation, static_cast<int>(mode | KFCurveFlag::GenericBreak), 100.0f, 0.0f);
    else
        key.Set(at, value, interpolation, tangentMode, 0.0f, 0.0f);

    KFCurveEditBlock block(*this);
    if (mKeyCount == 0)
    {
        KeyAdd(at, key, lastIndex);
        return;
    }
    const int n = mKeyCount;
    double f = KeyFind(at, lastIndex);
    int low = static_cast<int>(std::floor(f + indexTolerance));
    int high = static_cast<int>(std::ceil(f - indexTolerance));
    const bool existing = low == high && low >= 0 && low < n;
    if (existing && continuity == ContinuityKeepShape)
        return;

    KeyTangent left, right, prevLeft, prevRight, nextLeft, nextRight;
    int prev = existing ? low - 1 : low;
    int next = existing ? low + 1 : high;
    bool hasPrev = prev >= 0 && prev < n;
    bool hasNext = next >= 0 && next < n && next != prev;
    if (existing)
    {
        left = KeyGetLeftTangent(low);
        right = KeyGetRightTangent(low);
    }
    else
    {
        if (hasPrev)
            prevLeft = prevRight = KeyGetLeftTangent(prev);
        if (hasNext)
            nextLeft = nextRight = KeyGetRightTangent(next);
        if (hasPrev && hasNext)
        {
            prevRight = KeyGetRightTangent(prev);
            nextLeft = KeyGetLeftTangent(next);
        }
        left = right = SmoothRecord(EvaluateLeftDerivative(at));
    }

    int index;
    if (!existing)
    {
        index = KeyAdd(at, key, lastIndex);
        if (index < 0)
            return;
    }
    else
    {
        index = low;
        if (!setAttributes)
        {
            KeySetValue(index, value);
            KeySetTime(index, at);
        }
        else if (tcb)
        {
            KeySetTCB(index, at, value, tension, cont, 0.0f);
        }
        else
        {
            KeySetAll(index, at, value, interpolation, tangentMode, 0.0f, 0.0f, 0, KFCurveDefaultWeight,
                      KFCurveDefaultWeight, 0.0f, 0.0f);
        }
    }

    if (jump)
    {
        left.mDerivative = right.mDerivative = 0.0f;
        left.mAutoValue = right.mAutoValue = 100.0f;
        uint32_t flags = Flags(index);
        if (KFCurveIsCubic(flags))
        {
            if (autoMode)
                KeySetTangentMode(index, static_cast<int>(mode | KFCurveFlag::GenericBreak));
            else if (tcb)
            {
                KeySetTangentMode(index, KFCurveFlag::TangeantTCB);
                KeySetDataFloat(index, 2, 0.0f);
                KeySetDataFloat(index, 0, continuity == ContinuityTension ? 1.0f : 0.0f);
                KeySetDataFloat(index, 1, continuity == ContinuityTension ? 0.0f : -1.0f);
            }
            else if (mode & KFCurveFlag::TangeantUser)
                KeySetTangentMode(index, KFCurveFlag::TangeantUser);
        }
    }

    KeySetLeftTangent(index, left, false);
    KeySetRightTangent(index, right, false);
    if (!existing)
    {
        bool isLast = index == mKeyCount - 1;
        bool isFirst = index == 0;
        if (index + 1 < mKeyCount)
            KeySetLeftTangent(index + 1, nextLeft, false);
        if (isLast && index > 0)
        {
            int p = index - 1;
            uint32_t pf = Flags(p);
            bool force = KFCurveIsUserTangent(pf) || (KFCurveIsAutoTangent(pf) && prevRight.mAutoValue != 0.0f);
            KeySetRightTangent(p, prevRight, force);
            if (KFCurveIsAutoTangent(pf) && (pf & KFCurveFlag::GenericBreak))
                KeySetRightAuto(p, 100.0f);
            if (force && !(pf & KFCurveFlag::GenericBreak))
                KeySetLeftTangent(p, prevRight, true);
        }
        if (isFirst && index + 1 < mKeyCount)
        {
            int q = index + 1;
            uint32_t qf = Flags(q);
            bool force = KFCurveIsUserTangent(qf) || (KFCurveIsAutoTangent(qf) && nextRight.mAutoValue != 0.0f);
            KeySetLeftTangent(q, nextRight, force);
            if (KFCurveIsAutoTangent(qf) && (qf & KFCurveFlag::GenericBreak))
                KeySetLeftAuto(q, 100.0f);
            if (force && !(qf & KFCurveFlag::GenericBreak))
                KeySetRightTangent(q, nextRight, true);
        }
    }

    if (continuity != ContinuityKeepShape || existing || index <= 0 || index + 1 >= mKeyCount)
        return;

    // Keep the shape: split a weighted segment at the new key, then store the
    // tangents that reproduce the saved derivatives.
    int p = index - 1;
    int q = index + 1;
    uint32_t pf = Flags(p);
    uint32_t kf = Flags(index);
    bool splitWeighted = KFCurveIsCubic(kf) && !(kf & KFCurveFlag::TangeantTCB) && KFCurveIsCubic(pf) &&
                         !(pf & KFCurveFlag::TangeantTCB) &&
                         ((pf & KFCurveFlag::WeightedMask) || (kf & KFCurveFlag::WeightedMask));
    if (splitWeighted)
    {
        double wR = prevRight.mWeight;
        double wL = nextLeft.mWeight;
        KeySetTangentWeightMode(p, KFCurveFlag::WeightedMask, KFCurveFlag::WeightedMask);
        KeySetTangentWeightMode(index, KFCurveFlag::WeightedMask, KFCurveFlag::WeightedMask);
        double span = static_cast<double>(KeyGetTime(q).Get() - KeyGetTime(p).Get());
        double s = span != 0.0 ? (KeyGetTime(index).Get() - KeyGetTime(p).Get()) / span : 0.5;
        double u = SolveWeightedParameter(s, wR, wL);
        double a = wR * u;
        double b = wR + (1.0 - wL - wR) * u;
        double c = (1.0 - wL) + wL * u;
        double d = a + (b - a) * u;
        double e = b + (c - b) * u;
        double pt = d + (e - d) * u;
        if (s > 0.0 && s < 1.0)
        {
            prevRight.mWeight = static_cast<float>(a / s);
            left.mWeight = static_cast<float>((pt - d) / s);
            right.mWeight = static_cast<float>((e - pt) / (1.0 - s));
            nextLeft.mWeight = static_cast<float>((1.0 - c) / (1.0 - s));
            prevRight.mWeighted = left.mWeighted = right.mWeighted = nextLeft.mWeighted = true;
        }
    }
    auto refit = [this](int k, KeyTangent& l, KeyTangent& r) {
        uint32_t flags = Flags(k);
        if (!KFCurveIsCubic(flags))
            return;
        if (BaseMode(flags) == 0x100)
        {
            float lb, rb;
            KeyBiasesFromDerivatives(k, l.mDerivative, r.mDerivative, lb, rb);
            l.mAutoValue = lb;
            r.mAutoValue = rb;
        }
        else if (flags & KFCurveFlag::TangeantTCB)
        {
            double t = KeyGetDataFloat(k, 0), c = 0.0, b = 0.0;
            KeyComputeTCBFromDerivatives(t, c, b, l.mDerivative, r.mDerivative, *this, k);
            KeySetDataFloat(k, 0, static_cast<float>(t));
            KeySetDataFloat(k, 1, static_cast<float>(c));
            KeySetDataFloat(k, 2, static_cast<float>(b));
        }
    };
    KeyTangent prevLeftNow = KeyGetLeftTangent(p);
    KeyTangent nextRightNow = KeyGetRightTangent(q);
    refit(p, prevLeftNow, prevRight);
    refit(index, left, right);
    refit(q, nextLeft, nextRightNow);
    KeySetRightTangent(p, prevRight, false);
    KeySetLeftTangent(index, left, false);
    KeySetRightTangent(index, right, false);
    KeySetLeftTangent(q, nextLeft, false);
}

int KFCurve::KeyInsertKeepShape(FbxTime time, int* lastIndex)
{
    if (mKeyCount == 0 || time > KeyGetTime(mKeyCount - 1))
        return KeyInsert(time, lastIndex);
    bool exact;
    int at = FindIndex(time.Get(), lastIndex, exact);
    if (exact)
        return at;
    if (mCachedTime != time.Get())
        SetEvaluationCache(time, Evaluate(time));
    int previous = at > 0 ? at - 1 : 0;
    uint32_t flags = Flags(previous);
    int local = at;
    KeyAddCached(&local, static_cast<int>(flags & KFCurveFlag::InterpolationMask),
                 static_cast<int>(flags & KFCurveFlag::TangentBaseMask), ContinuitySmooth, true,
                 FbxTime(FbxTimeInfinite), 0.0);
    if (lastIndex)
        *lastIndex = local;
    return local;
}

void KFCurve::ReplaceSpan(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, bool fillEmpty,
                          FbxTime timeOffset, const SpanEdit& edit)
{
    if (mKeyCount == 0 && source.mKeyCount == 0)
        return;
    KFCurveEditBlock block(*this);
    const bool openStart = start.Get() == OpenStart;
    const bool openEnd = end.Get() == OpenEnd;
    const int sourceCount = source.mKeyCount;
    int first = 0;
    int last = -1;
    if (sourceCount > 0)
    {
        if (openStart)
            start = source.KeyGetTime(0);
        if (openEnd)
            end = source.KeyGetTime(sourceCount - 1);
        bool exact;
        first = source.FindIndex(start.Get(), nullptr, exact);
        int hint = sourceCount - 1;
        int after = source.FindIndex(end.Get(), &hint, exact);
        last = exact ? after : after - 1;
        if (last > sourceCount - 1)
            last = sourceCount - 1;
        if (!keepSpanTimes && first < sourceCount && last >= 0 && first <= last)
        {
            start = source.KeyGetTime(first);
            end = source.KeyGetTime(last);
        }
    }
    const bool hasSpan = sourceCount > 0 && first < sourceCount && last >= 0 && first <= last;
    FbxTime destStart = sourceCount > 0 ? start + timeOffset : start;
    FbxTime destEnd = sourceCount > 0 ? end + timeOffset : end;

    float leftDerivative = EvaluateLeftDerivative(destStart);
    float rightDerivative = EvaluateRightDerivative(destEnd);
    if (mKeyCount > 0)
    {
        if (edit.kind == SpanEdit::Scaled)
            KeyRemoveBetween(destStart, destEnd + FbxTime(1), false);
        else
            KeyRemoveBetween(destStart - FbxTime(1), destEnd + FbxTime(1), false);
    }

    if (!hasSpan)
    {
        if (!fillEmpty)
            return;
        auto keyAt = [this](FbxTime t, float v) {
            SetEvaluationCache(t, v);
            KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, ContinuitySmooth, true);
        };
        if (!openStart)
            keyAt(destStart - FbxTime(1), Evaluate(destStart - FbxTime(1)));
        if (!openEnd)
            keyAt(destEnd + FbxTime(1), Evaluate(destEnd + FbxTime(1)));
        keyAt(destStart, source.mDefaultValue);
        keyAt(destEnd, source.mDefaultValue);
        auto flatten = [this](FbxTime t) {
            bool exact;
            int k = FindIndex(t.Get(), nullptr, exact);
            if (!exact)
                return;
            if (k > 0)
                KeySetDataValue(k - 1, 1, 0.0f);
            KeySetDataValue(k, 0, 0.0f);
        };
        if (!openStart)
            flatten(destStart);
        if (!openEnd)
            flatten(destEnd);
        return;
    }

    const double spanTicks = static_cast<double>(end.Get() - start.Get());
    int lastAdded = -1;
    int firstAdded = -1;
    for (int k = first; k < sourceCount && source.KeyGetTime(k) <= end; ++k)
    {
        FbxTime sourceTime = source.KeyGetTime(k);
        int index = KeyAddFromCurve(sourceTime + timeOffset, source, k);
        if (index < 0)
            continue;
        if (firstAdded < 0)
            firstAdded = index;
        lastAdded = index;
        float v = source.KeyGetValue(k);
        if (edit.kind == SpanEdit::Offset && std::fabs(edit.valueOffset) > 0.000001f)
        {
            KeySetValue(index, edit.mirror ? edit.valueOffset - v : v + edit.valueOffset);
            if (edit.mirror && KFCurveIsUserTangent(Flags(index)))
            {
                KeySetDataValue(index, 0, -KeyGetDataFloat(index, 0));
                KeySetDataValue(index, 1, -KeyGetDataFloat(index, 1));
            }
        }
        else if (edit.kind == SpanEdit::Scaled)
        {
            double u = spanTicks != 0.0 ? (sourceTime.Get() - start.Get()) / spanTicks : 0.0;
            KeySetValue(index, static_cast<float>(v * ((1.0 - u) * edit.scaleStart + u * edit.scaleEnd)));
        }
    }
    if (edit.kind == SpanEdit::Offset && edit.mirror && std::fabs(edit.valueOffset) > 0.000001f && firstAdded > 0 &&
        KFCurveIsUserTangent(Flags(firstAdded - 1)))
        KeySetDataValue(firstAdded - 1, 1, -KeyGetDataFloat(firstAdded - 1, 1));

    if (!openStart && mKeyCount > 0)
    {
        bool exact;
        int k = FindIndex(destStart.Get(), nullptr, exact);
        if (k < mKeyCount && (Flags(k) & (KFCurveFlag::TangeantUser | KFCurveFlag::TangeantAuto)))
            KeySetLeftDerivative(k, leftDerivative);
    }
    if (!openEnd && lastAdded >= 0 && (Flags(lastAdded) & (KFCurveFlag::TangeantUser | KFCurveFlag::TangeantAuto)))
        KeySetRightDerivative(lastAdded, rightDerivative);

    if (edit.kind == SpanEdit::Offset && std::fabs(edit.afterOffset) > 0.000001f)
    {
        bool exact;
        int from = FindIndex(destEnd.Get(), nullptr, exact);
        if (exact)
            ++from;
        for (int k = from; k < mKeyCount; ++k)
        {
            float v = KeyGetValue(k);
            KeySetValue(k, edit.mirrorAfter ? edit.afterOffset - v : v + edit.afterOffset);
            if (edit.mirrorAfter && KFCurveIsUserTangent(Flags(k)))
            {
                KeySetDataValue(k, 0, -KeyGetDataFloat(k, 0));
                KeySetDataValue(k, 1, -KeyGetDataFloat(k, 1));
            }
        }
        if (edit.mirrorAfter && from > 0 && from < mKeyCount && KFCurveIsUserTangent(Flags(from - 1)))
            KeySetDataValue(from - 1, 1, -KeyGetDataFloat(from - 1, 1));
    }
}

void KFCurve::Replace(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, bool fillEmpty,
                      FbxTime timeOffset)
{
    ReplaceSpan(source, start, end, keepSpanTimes, fillEmpty, timeOffset, SpanEdit());
}

void KFCurve::ReplaceOffset(KFCurve& source, FbxTime start, FbxTime end, float valueOffset, float afterOffset,
                            bool mirror, bool mirrorAfter, bool keepSpanTimes, bool fillEmpty, FbxTime timeOffset)
{
    SpanEdit edit;
    edit.kind = SpanEdit::Offset;
    edit.valueOffset = valueOffset;
    edit.afterOffset = afterOffset;
    edit.mirror = mirror;
    edit.mirrorAfter = mirrorAfter;
    ReplaceSpan(source, start, end, keepSpanTimes, fillEmpty, timeOffset, edit);
}

void KFCurve::ReplaceScaled(KFCurve& source, FbxTime start, FbxTime end, float scaleStart, float scaleEnd,
                            bool keepSpanTimes, bool fillEmpty, FbxTime timeOffset)
{
    SpanEdit edit;
    edit.kind = SpanEdit::Scaled;
    edit.scaleStart = scaleStart;
    edit.scaleEnd = scaleEnd;
    ReplaceSpan(source, start, end, keepSpanTimes, fillEmpty, timeOffset, edit);
}

int KFCurve::ReaddKey(int index, FbxTime time, float valueDelta)
{
    // Out and in again at the new time, pushed on by the minimal gap past
    // any key already there; the left tangents around both places survive.
    const int64_t gap = GetMinimumKeySpacing().Get();
    const int64_t oldTime = KeyGetTime(index).Get();
    const int64_t step = time.Get() >= oldTime ? gap : -gap;
    KFCurveKey key = KeyGet(index);
    key.mValue += valueDelta;
    KeyLeftTangent own = KeyGetLeftTangent(index);
    bool hasAfterOld = index + 1 < mKeyCount;
    int64_t afterOldTime = hasAfterOld ? KeyGetTime(index + 1).Get() : 0;
    KeyLeftTangent afterOld = hasAfterOld ? KeyGetLeftTangent(index + 1) : KeyLeftTangent();
    KeyRemove(index);
    int64_t t = time.Get();
    bool exact = false;
    if (mKeyCount > 0)
        for (FindIndex(t, nullptr, exact); exact; FindIndex(t, nullptr, exact))
            t += step;
    bool hasAfterNew = false;
    int64_t afterNewTime = 0;
    KeyLeftTangent afterNew;
    if (mKeyCount > 0)
    {
        int k = FindIndex(t, nullptr, exact);
        if (k < mKeyCount)
        {
            hasAfterNew = true;
            afterNewTime = KeyGetTime(k).Get();
            afterNew = KeyGetLeftTangent(k);
        }
    }
    key.mTime = t;
    int added = KeyAdd(FbxTime(t), key);
    auto reapply = [this](int64_t at, const KeyLeftTangent& tangent) {
        bool hit;
        int k = FindIndex(at, nullptr, hit);
        if (hit)
            KeySetLeftTangent(k, tangent, false);
    };
    if (added >= 0)
        KeySetLeftTangent(added, own, false);
    if (hasAfterOld)
        reapply(afterOldTime, afterOld);
    if (hasAfterNew)
        reapply(afterNewTime, afterNew);
    bool hit;
    int now = FindIndex(t, nullptr, hit);
    return hit ? now : -1;
}

int KFCurve::KeyMove(int index, FbxTime time)
{
    if (index < 0 || index >= mKeyCount)
        return -1;
    const int64_t gap = GetMinimumKeySpacing().Get();
    const int64_t now = KeyGetTime(index).Get();
    const int64_t t = time.Get();
    bool clear = true;
    if (t > now && index + 1 < mKeyCount)
        clear = KeyGetTime(index + 1).Get() - t >= gap;
    else if (t < now && index > 0)
        clear = t - KeyGetTime(index - 1).Get() >= gap;
    KFCurveEditBlock block(*this);
    if (clear)
    {
        KeySetTime(index, time);
        return index;
    }
    return ReaddKey(index, time, 0.0f);
}

bool KFCurve::KeyOffsetAll(bool selectedOnly, FbxTime deltaTime, float deltaValue)
{
    KFCurveEditBlock block(*this);
    if (mKeyCount == 0)
    {
        if (!selectedOnly)
            SetDefaultValue(mDefaultValue + deltaValue);
        return true;
    }
    const int64_t gap = GetMinimumKeySpacing().Get();
    const int64_t dt = deltaTime.Get();
    const bool up = dt > 0;
    for (int step = 0; step < mKeyCount; ++step)
    {
        int k = up ? mKeyCount - 1 - step : step;
        if (selectedOnly && !(Flags(k) & KFCurveFlag::SelectKey))
            continue;
        int64_t target = KeyGetTime(k).Get() + dt;
        if (selectedOnly)
        {
            bool crowded = false;
            if (dt > 0 && k + 1 < mKeyCount)
                crowded = KeyGetTime(k + 1).Get() - target < gap;
            else if (dt < 0 && k > 0)
                crowded = target - KeyGetTime(k - 1).Get() < gap;
            if (crowded)
            {
                ReaddKey(k, FbxTime(target), deltaValue);
                continue;
            }
        }
        KeySetTime(k, FbxTime(target));
        KeySetValue(k, KeyGetValue(k) + deltaValue);
    }
    return true;
}

void KFCurve::AppendCurve(KFCurve& source, FbxTime firstKeyTime, const KeyLeftTangent& junction)
{
    const int count = source.mKeyCount;
    if (count == 0)
        return;
    KFCurveEditBlock block(*this);
    const FbxTime shift = firstKeyTime - source.KeyGetTime(0);
    if (!IsCompactionHeld())
        KeyReserve(mKeyCount + count, false);
    if (mKeyCount > 0 && source.KeyGetTime(0) + shift <= KeyGetTime(mKeyCount - 1))
    {
        for (int k = 0; k < count; ++k)
        {
            int index = KeyAddFromCurve(source.KeyGetTime(k) + shift, source, k);
            if (index >= 0)
                KeySetLeftTangent(index, k == 0 ? junction : source.KeyGetLeftTangent(k), false);
        }
        return;
    }
    for (int k = 0; k < count; ++k)
    {
        int index = KeyAppendFromCurve(source.KeyGetTime(k) + shift, source, k);
        if (k == 0 && index >= 0)
            KeySetLeftTangent(index, junction, false);
    }
}

void KFCurve::AppendCurve(KFCurve& source, FbxTime firstKeyTime, float derivative, float weight, float velocity,
                          float autoValue, bool weighted, bool velocityMode)
{
    KeyLeftTangent junction;
    junction.mDerivative = derivative;
    junction.mWeight = weight;
    junction.mVelocity = velocity;
    junction.mAutoValue = autoValue;
    junction.mWeighted = weighted;
    junction.mVelocityMode = velocityMode;
    AppendCurve(source, firstKeyTime, junction);
}
