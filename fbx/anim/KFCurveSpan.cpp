/*
 * Adds keys to a KFCurve at the cached evaluation time, replaces a time span with keys copied from
 * another curve, and moves, offsets or appends keys. KeyAddCached reads mCachedTime and
 * mCachedValue, saves the tangent records of the key and its neighbours before the curve changes,
 * stores the key, then writes those records back; for keep-shape inserts it also splits a weighted
 * segment and refits the neighbours. ReplaceSpan maps the source range onto this curve with
 * LocateSpan, removes the keys there, then either fills the gap or copies keys under a SpanEdit,
 * and restores the edge derivatives. Each public edit holds a KFCurveEditBlock for its duration.
 * KeyMove and KeyOffsetAll fall back to ReaddKey when a key would land closer than the minimum key
 * spacing to a neighbour.
 */
#include <cmath>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveEditBlock.h"

namespace {

uint32_t BaseMode(uint32_t flags)
{
    // Keeps only the tangent base bits, so RefitKeptShape can compare the mode exactly against
    // TangeantAuto.
    return flags & KFCurveFlag::TangentBaseMask;
}

KeyTangent SmoothRecord(float derivative)
{
    // Only the derivative is set; every other field keeps KeyTangent's default.
    KeyTangent record;
    record.mDerivative = derivative;
    return record;
}

} // namespace

// Says how ReplaceSpan alters copied values. Plain copies them unchanged. Offset shifts span keys
// by valueOffset and later keys by afterOffset. Scaled multiplies each span key by a factor that
// blends scaleStart into scaleEnd across the span. The kind also changes removal: Scaled removes
// from destStart, the others from one tick earlier.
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
    // Mirrored span values become valueOffset - v, and the data slots 0 and 1 of user-tangent keys
    // are negated. Mirroring only happens when valueOffset is not near zero.
    bool mirror = false;
    // Same as mirror, but for keys after the span and with afterOffset.
    bool mirrorAfter = false;
    float scaleStart = 1.0f;
    float scaleEnd = 1.0f;
};

// One keying at the cached time: the key asked for, its place, and the
// tangent records saved before the curve changes.
struct KFCurve::CachedKey
{
    FbxTime at;
    float value = 0.0f;
    int interpolation = 0;
    int tangentMode = 0;
    int continuity = 0;
    // The key's kind.
    bool tcb = false, autoMode = false;
    // True when a key already sits at the time within the tolerance. Then only that key's own
    // records are saved, and the prev/next records stay default.
    bool existing = false;
    // Stays -1 until StoreCachedKey sets the key's place in the curve.
    int index = -1;
    // left and right belong to the keyed time. prev and next belong to the neighbours of a newly
    // inserted key and are filled only in that case.
    KeyTangent left, right, prevLeft, prevRight, nextLeft, nextRight;

    // The rest follows from the arguments.
    uint32_t Mode() const { return static_cast<uint32_t>(tangentMode); }
    // Tension and break continuity both make ApplyContinuityJump zero the key's derivatives.
    bool Jump() const { return continuity == ContinuityTension || continuity == ContinuityBreak; }
    // The tension and continuity of a TCB key.
    float Tension() const { return continuity == ContinuityTension ? 1.0f : 0.0f; }
    // A break gives -1 and anything else gives 0, so a ContinuityBreak TCB key gets tension 0 and
    // continuity -1.
    float Cont() const { return continuity == ContinuityBreak ? -1.0f : 0.0f; }
};

void KFCurve::KeyAddCached(int* lastIndex, int interpolation, int tangentMode, int continuity, bool setAttributes,
                           FbxTime time, double indexTolerance)
{
    // A finite time replaces the cached time. An infinite one means "use the time already cached",
    // with mCachedValue as the value.
    if (time.Get() != FbxTimeInfinite)
        mCachedTime = time.Get();
    // No time was given and none is cached, so there is nothing to key.
    if (mCachedTime == FbxTimeInfinite)
        return;
    CachedKey add;
    add.at = FbxTime(mCachedTime);
    add.value = mCachedValue;
    add.interpolation = interpolation;
    add.tangentMode = tangentMode;
    add.continuity = continuity;
    // TCB and auto handling only applies to cubic keys, and TCB takes priority when both mode bits
    // are set.
    const bool cubic = (static_cast<uint32_t>(interpolation) & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic;
    add.tcb = cubic && (add.Mode() & KFCurveFlag::TangeantTCB);
    add.autoMode = cubic && !add.tcb && (add.Mode() & KFCurveFlag::TangeantAuto);
    const bool smooth = continuity == ContinuitySmooth || continuity == ContinuityKeepShape;
    // A TCB or auto key with an unknown continuity has no defined shape: nothing is added.
    if ((add.tcb || add.autoMode) && !smooth && !add.Jump())
        return;
    const KFCurveKey key = DescribeCachedKey(add);

    // One edit block covers the store, the tangent rewrites and the refit.
    KFCurveEditBlock block(*this);
    // With no keys there are no neighbours or records to save, so the key is added as described.
    if (mKeyCount == 0)
    {
        KeyAdd(add.at, key, lastIndex);
        return;
    }
    // KeyFind gives a fractional index. Whole values mean a key sits exactly at that time.
    double f = KeyFind(add.at, lastIndex);
    // The tolerance widens what counts as a hit. With f = 2.98 and tolerance 0.05, floor(3.03) =
    // ceil(2.93) = 3, so key 3 is updated. With f = 2.4 and tolerance 0, low = 2 and high = 3, so
    // a new key is inserted between them.
    int low = static_cast<int>(std::floor(f + indexTolerance));
    int high = static_cast<int>(std::ceil(f - indexTolerance));
    add.existing = low == high && low >= 0 && low < mKeyCount;
    // A keep-shape keying on an existing key returns without touching the curve.
    if (add.existing && continuity == ContinuityKeepShape)
        return;

    // Records must be read before the key is stored, because storing changes the neighbours' auto
    // and TCB tangents.
    SaveCachedKeyRecords(add, low, high);
    // Only a failed KeyAdd stops the keying. An existing key is always stored.
    if (!StoreCachedKey(add, key, low, lastIndex, setAttributes))
        return;
    if (add.Jump())
        ApplyContinuityJump(add);
    ApplyCachedKeyTangents(add);
    // The shape refit needs a newly inserted key with a neighbour on each side. Edge or existing
    // keys stop after the plain tangent write.
    if (continuity != ContinuityKeepShape || add.existing || add.index <= 0 || add.index + 1 >= mKeyCount)
        return;
    // Keep the shape: split a weighted segment at the new key, then store the
    // tangents that reproduce the saved derivatives.
    SplitWeightedSegment(add);
    RefitKeptShape(add);
}

// A TCB key gets its tension and continuity with bias 0. An auto key with a jump gets the
// GenericBreak bit and auto value 100. Every other key keeps its mode with zero data.
KFCurveKey KFCurve::DescribeCachedKey(const CachedKey& add) const
{
    KFCurveKey key;
    if (add.tcb)
        key.SetTCB(add.at, add.value, add.Tension(), add.Cont(), 0.0f);
    else if (add.autoMode && add.Jump())
        key.Set(add.at, add.value, add.interpolation, static_cast<int>(add.Mode() | KFCurveFlag::GenericBreak), 100.0f,
                0.0f);
    else
        key.Set(add.at, add.value, add.interpolation, add.tangentMode, 0.0f, 0.0f);
    return key;
}

void KFCurve::SaveCachedKeyRecords(CachedKey& add, int low, int high)
{
    const int n = mKeyCount;
    // An existing key keeps its own left and right records. Only its value, time or attributes
    // change.
    if (add.existing)
    {
        add.left = KeyGetLeftTangent(low);
        add.right = KeyGetRightTangent(low);
        return;
    }
    // Without a hit, low is the key before the time and high the key after. Either can fall
    // outside 0..n-1 when the time lies before the first key or after the last.
    int prev = low;
    int next = high;
    bool hasPrev = prev >= 0 && prev < n;
    bool hasNext = next >= 0 && next < n && next != prev;
    // With one neighbour only, both of its records take the side that faces away from the new key:
    // the previous key's left, or the next key's right.
    if (hasPrev)
        add.prevLeft = add.prevRight = KeyGetLeftTangent(prev);
    if (hasNext)
        add.nextLeft = add.nextRight = KeyGetRightTangent(next);
    if (hasPrev && hasNext)
    {
        add.prevRight = KeyGetRightTangent(prev);
        add.nextLeft = KeyGetLeftTangent(next);
    }
    // The new key starts with the curve's incoming slope at its time, measured before insertion,
    // on both sides.
    add.left = add.right = SmoothRecord(EvaluateLeftDerivative(add.at));
}

bool KFCurve::StoreCachedKey(CachedKey& add, const KFCurveKey& key, int low, int* lastIndex, bool setAttributes)
{
    if (!add.existing)
    {
        add.index = KeyAdd(add.at, key, lastIndex);
        return add.index >= 0;
    }
    add.index = low;
    // Without setAttributes only the value and time change, and the key keeps its interpolation,
    // tangent mode and data.
    if (!setAttributes)
    {
        KeySetValue(add.index, add.value);
        KeySetTime(add.index, add.at);
    }
    else if (add.tcb)
    {
        KeySetTCB(add.index, add.at, add.value, add.Tension(), add.Cont(), 0.0f);
    }
    else
    {
        // A full reset clears the data to zero and sets both weights to KFCurveDefaultWeight.
        KeySetAll(add.index, add.at, add.value, add.interpolation, add.tangentMode, 0.0f, 0.0f, 0,
                  KFCurveDefaultWeight, KFCurveDefaultWeight, 0.0f, 0.0f);
    }
    return true;
}

void KFCurve::ApplyContinuityJump(CachedKey& add)
{
    // The records are changed even for a non-cubic key, and ApplyCachedKeyTangents writes them
    // back afterwards.
    add.left.mDerivative = add.right.mDerivative = 0.0f;
    add.left.mAutoValue = add.right.mAutoValue = 100.0f;
    const int index = add.index;
    if (!KFCurveIsCubic(Flags(index)))
        return;
    if (add.autoMode)
    {
        KeySetTangentMode(index, static_cast<int>(add.Mode() | KFCurveFlag::GenericBreak));
    }
    else if (add.tcb)
    {
        KeySetTangentMode(index, KFCurveFlag::TangeantTCB);
        // Slots 0 to 2 are the same ones RefitKeptShape fills from t, c and b. Bias is cleared,
        // and tension and continuity follow the continuity argument.
        KeySetDataFloat(index, 2, 0.0f);
        KeySetDataFloat(index, 0, add.Tension());
        KeySetDataFloat(index, 1, add.Cont());
    }
    else if (add.Mode() & KFCurveFlag::TangeantUser)
    {
        // A user key is reduced to plain TangeantUser, which drops any other mode bits the
        // argument carried.
        KeySetTangentMode(index, KFCurveFlag::TangeantUser);
    }
}

void KFCurve::ApplyCachedKeyTangents(CachedKey& add)
{
    const int index = add.index;
    // Writes without forcing, so the key's tangent mode decides what it takes from the record.
    KeySetLeftTangent(index, add.left, false);
    KeySetRightTangent(index, add.right, false);
    if (add.existing)
        return;
    bool isLast = index == mKeyCount - 1;
    bool isFirst = index == 0;
    // The following key's left side now faces the new key, so its saved left record is put back.
    if (index + 1 < mKeyCount)
        KeySetLeftTangent(index + 1, add.nextLeft, false);
    // At either end of the curve, the single neighbour gets back the side that faces the new key,
    // using the record SaveCachedKeyRecords took from its other side. Interior inserts restore
    // only the next key's left record here.
    if (isLast && index > 0)
        ReapplyNeighbourRecord(index - 1, add.prevRight, true);
    if (isFirst && index + 1 < mKeyCount)
        ReapplyNeighbourRecord(index + 1, add.nextRight, false);
}

// before means key k precedes the new key, so its right side is written; otherwise its left side
// is. A user key, or an auto key whose record has a nonzero auto value, is written forcibly.
void KFCurve::ReapplyNeighbourRecord(int k, const KeyTangent& record, bool before)
{
    const uint32_t flags = Flags(k);
    const bool autoTangent = KFCurveIsAutoTangent(flags);
    const bool broken = (flags & KFCurveFlag::GenericBreak) != 0;
    const bool force = KFCurveIsUserTangent(flags) || (autoTangent && record.mAutoValue != 0.0f);
    if (before)
    {
        KeySetRightTangent(k, record, force);
        if (autoTangent && broken)
            KeySetRightAuto(k, 100.0f);
        if (force && !broken)
            KeySetLeftTangent(k, record, true);
    }
    else
    {
        KeySetLeftTangent(k, record, force);
        if (autoTangent && broken)
            KeySetLeftAuto(k, 100.0f);
        if (force && !broken)
            KeySetRightTangent(k, record, true);
    }
}

void KFCurve::SplitWeightedSegment(CachedKey& add)
{
    const int index = add.index;
    int p = index - 1;
    int q = index + 1;
    uint32_t pf = Flags(p);
    uint32_t kf = Flags(index);
    // Splitting only applies when the previous and new keys are both cubic and not TCB, and at
    // least one of them is weighted. Afterwards both are marked weighted.
    bool splitWeighted = KFCurveIsCubic(kf) && !(kf & KFCurveFlag::TangeantTCB) && KFCurveIsCubic(pf) &&
                         !(pf & KFCurveFlag::TangeantTCB) &&
                         ((pf & KFCurveFlag::WeightedMask) || (kf & KFCurveFlag::WeightedMask));
    if (!splitWeighted)
        return;
    double wR = add.prevRight.mWeight;
    double wL = add.nextLeft.mWeight;
    KeySetTangentWeightMode(p, KFCurveFlag::WeightedMask, KFCurveFlag::WeightedMask);
    KeySetTangentWeightMode(index, KFCurveFlag::WeightedMask, KFCurveFlag::WeightedMask);
    double span = static_cast<double>(KeyGetTime(q).Get() - KeyGetTime(p).Get());
    // s is the new key's fraction of the p..q time span. Keys at 0, 30 and 120 give s = 0.25, and
    // a zero span counts as the middle.
    double s = span != 0.0 ? (KeyGetTime(index).Get() - KeyGetTime(p).Get()) / span : 0.5;
    double u = SolveWeightedParameter(s, wR, wL);
    // de Casteljau steps on the time coordinates 0, wR, 1 - wL and 1 at parameter u: a, b and c
    // first, then d and e, then the split point pt.
    double a = wR * u;
    double b = wR + (1.0 - wL - wR) * u;
    double c = (1.0 - wL) + wL * u;
    double d = a + (b - a) * u;
    double e = b + (c - b) * u;
    double pt = d + (e - d) * u;
    if (s > 0.0 && s < 1.0)
    {
        // Each half's inner handle lengths are rescaled to that half's own time length. With wR =
        // wL = 1/3 and u = 0.5: a = 1/6, d = 1/3, pt = 0.5, e = 2/3 and c = 5/6. At s = 0.5, all
        // four new weights come out as 1/3.
        add.prevRight.mWeight = static_cast<float>(a / s);
        add.left.mWeight = static_cast<float>((pt - d) / s);
        add.right.mWeight = static_cast<float>((e - pt) / (1.0 - s));
        add.nextLeft.mWeight = static_cast<float>((1.0 - c) / (1.0 - s));
        add.prevRight.mWeighted = add.left.mWeighted = add.right.mWeighted = add.nextLeft.mWeighted = true;
    }
}

void KFCurve::RefitKeptShape(CachedKey& add)
{
    const int index = add.index;
    int p = index - 1;
    int q = index + 1;
    // Turns the saved derivatives back into each key's own parameters. Auto keys get biases in
    // mAutoValue, and TCB keys get tension, continuity and bias starting from their current
    // tension. Non-cubic keys are skipped, and other cubic keys keep their records as saved.
    auto refit = [this](int k, KeyTangent& l, KeyTangent& r) {
        uint32_t flags = Flags(k);
        if (!KFCurveIsCubic(flags))
            return;
        if (BaseMode(flags) == KFCurveFlag::TangeantAuto)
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
    // The neighbours' outer sides too: their auto and TCB derivatives follow
    // their neighbours, one of which is now the new key.
    refit(p, add.prevLeft, add.prevRight);
    refit(index, add.left, add.right);
    refit(q, add.nextLeft, add.nextRight);
    // All six records are written unforced after refitting, so each key's mode governs what it
    // keeps.
    KeySetLeftTangent(p, add.prevLeft, false);
    KeySetRightTangent(p, add.prevRight, false);
    KeySetLeftTangent(index, add.left, false);
    KeySetRightTangent(index, add.right, false);
    KeySetLeftTangent(q, add.nextLeft, false);
    KeySetRightTangent(q, add.nextRight, false);
}

int KFCurve::KeyInsertKeepShape(FbxTime time, int* lastIndex)
{
    // With no keys, or a time after the last key, there is no shape to keep, so the key is
    // inserted plainly.
    if (mKeyCount == 0 || time > KeyGetTime(mKeyCount - 1))
        return KeyInsert(time, lastIndex);
    bool exact;
    int at = FindIndex(time.Get(), lastIndex, exact);
    // An exact hit returns that key's index and changes nothing.
    if (exact)
        return at;
    if (mCachedTime != time.Get())
        SetEvaluationCache(time, Evaluate(time));
    // The new key copies the previous key's interpolation and tangent base mode, or key 0's when
    // the time lies before the first key.
    int previous = at > 0 ? at - 1 : 0;
    uint32_t flags = Flags(previous);
    int local = at;
    // The infinite time makes KeyAddCached use the time just cached, and tolerance 0 means only an
    // exact time counts as a hit.
    KeyAddCached(&local, static_cast<int>(flags & KFCurveFlag::InterpolationMask),
                 static_cast<int>(flags & KFCurveFlag::TangentBaseMask), ContinuitySmooth, true,
                 FbxTime(FbxTimeInfinite), 0.0);
    if (lastIndex)
        *lastIndex = local;
    return local;
}

// Where a replaced span lies: its ends in the source's time and in this
// curve's, and the source keys in it.
struct KFCurve::SpanPlace
{
    FbxTime start;
    FbxTime end;
    FbxTime destStart;
    FbxTime destEnd;
    // Set when start or end is the OpenStart or OpenEnd sentinel. An open end snaps to the
    // source's end key and also skips the edge keys and derivative restore on that side.
    bool openStart = false;
    bool openEnd = false;
    // first and last form an inclusive range of source key indices. The defaults 0 and -1 leave it
    // empty.
    int first = 0;
    int last = -1;
    bool hasSpan = false;
};

void KFCurve::ReplaceSpan(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, bool fillEmpty,
                          FbxTime timeOffset, const SpanEdit& edit)
{
    // Returns early only when both curves are empty. An empty source with a non-empty destination
    // still clears the span.
    if (mKeyCount == 0 && source.mKeyCount == 0)
        return;
    KFCurveEditBlock block(*this);
    const SpanPlace place = LocateSpan(source, start, end, keepSpanTimes, timeOffset);

    // Sampled before removal so RestoreSpanDerivatives can give the new edge keys the old curve's
    // slopes.
    float leftDerivative = EvaluateLeftDerivative(place.destStart);
    float rightDerivative = EvaluateRightDerivative(place.destEnd);
    if (mKeyCount > 0)
    {
        if (edit.kind == SpanEdit::Scaled)
            KeyRemoveBetween(place.destStart, place.destEnd + FbxTime(1), false);
        else
            KeyRemoveBetween(place.destStart - FbxTime(1), place.destEnd + FbxTime(1), false);
    }

    // The span keys are already removed, so without fillEmpty the span just stays empty.
    if (!place.hasSpan)
    {
        if (fillEmpty)
            FillEmptySpan(source, place);
        return;
    }
    int lastAdded = CopySpanKeys(source, place, timeOffset, edit);
    RestoreSpanDerivatives(place, leftDerivative, rightDerivative, lastAdded);
    // Keys after the span are shifted only when afterOffset is not near zero.
    if (edit.kind == SpanEdit::Offset && std::fabs(edit.afterOffset) > 0.000001f)
        OffsetKeysAfterSpan(place.destEnd, edit);
}

KFCurve::SpanPlace KFCurve::LocateSpan(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes,
                                       FbxTime timeOffset)
{
    SpanPlace place;
    place.openStart = start.Get() == OpenStart;
    place.openEnd = end.Get() == OpenEnd;
    const int sourceCount = source.mKeyCount;
    if (sourceCount > 0)
    {
        if (place.openStart)
            start = source.KeyGetTime(0);
        if (place.openEnd)
            end = source.KeyGetTime(sourceCount - 1);
        bool exact;
        place.first = source.FindIndex(start.Get(), nullptr, exact);
        int hint = sourceCount - 1;
        int after = source.FindIndex(end.Get(), &hint, exact);
        // A non-exact search for end gives the first key past it, so last steps back one. With
        // keys at 0, 10, 20 and 30 and end 25, a result of 3 gives last = 2.
        place.last = exact ? after : after - 1;
        if (place.last > sourceCount - 1)
            place.last = sourceCount - 1;
        // Unless keepSpanTimes is set, the span shrinks to the times of its first and last source
        // keys.
        if (!keepSpanTimes && place.first < sourceCount && place.last >= 0 && place.first <= place.last)
        {
            start = source.KeyGetTime(place.first);
            end = source.KeyGetTime(place.last);
        }
    }
    place.hasSpan = sourceCount > 0 && place.first < sourceCount && place.last >= 0 && place.first <= place.last;
    place.start = start;
    place.end = end;
    // timeOffset only applies when the source has keys.
    place.destStart = sourceCount > 0 ? start + timeOffset : start;
    place.destEnd = sourceCount > 0 ? end + timeOffset : end;
    return place;
}

void KFCurve::FillEmptySpan(KFCurve& source, const SpanPlace& place)
{
    // Each fill key is cubic, user-tangent, smooth, with attributes, and is placed at the time and
    // value put in the cache.
    auto keyAt = [this](FbxTime t, float v) {
        SetEvaluationCache(t, v);
        KeyAddCached(nullptr, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, ContinuitySmooth, true);
    };
    // Keys one tick outside the span hold the current curve there, so the default-valued span
    // doesn't bend its surroundings.
    if (!place.openStart)
        keyAt(place.destStart - FbxTime(1), Evaluate(place.destStart - FbxTime(1)));
    if (!place.openEnd)
        keyAt(place.destEnd + FbxTime(1), Evaluate(place.destEnd + FbxTime(1)));
    keyAt(place.destStart, source.mDefaultValue);
    keyAt(place.destEnd, source.mDefaultValue);
    auto flatten = [this](FbxTime t) {
        bool exact;
        // Flattening only acts on a key found exactly at t. It zeroes data slot 1 of the key
        // before and slot 0 of the key itself.
        int k = FindIndex(t.Get(), nullptr, exact);
        if (!exact)
            return;
        if (k > 0)
            KeySetDataValue(k - 1, 1, 0.0f);
        KeySetDataValue(k, 0, 0.0f);
    };
    if (!place.openStart)
        flatten(place.destStart);
    if (!place.openEnd)
        flatten(place.destEnd);
}

int KFCurve::CopySpanKeys(KFCurve& source, const SpanPlace& place, FbxTime timeOffset, const SpanEdit& edit)
{
    const int sourceCount = source.mKeyCount;
    // A zero-length span makes every key's scale parameter 0, so scaleStart is used.
    const double spanTicks = static_cast<double>(place.end.Get() - place.start.Get());
    int lastAdded = -1;
    int firstAdded = -1;
    for (int k = place.first; k < sourceCount && source.KeyGetTime(k) <= place.end; ++k)
    {
        FbxTime sourceTime = source.KeyGetTime(k);
        int index = KeyAddFromCurve(sourceTime + timeOffset, source, k);
        // A key that couldn't be added is skipped and is not counted as first or last.
        if (index < 0)
            continue;
        if (firstAdded < 0)
            firstAdded = index;
        lastAdded = index;
        float v = source.KeyGetValue(k);
        if (edit.kind == SpanEdit::Offset && std::fabs(edit.valueOffset) > 0.000001f)
        {
            // Mirroring reflects about valueOffset. With offset 10 and v = 3, the key becomes 7,
            // or 13 without mirroring.
            KeySetValue(index, edit.mirror ? edit.valueOffset - v : v + edit.valueOffset);
            if (edit.mirror && KFCurveIsUserTangent(Flags(index)))
            {
                KeySetDataValue(index, 0, -KeyGetDataFloat(index, 0));
                KeySetDataValue(index, 1, -KeyGetDataFloat(index, 1));
            }
        }
        else if (edit.kind == SpanEdit::Scaled)
        {
            double u = spanTicks != 0.0 ? (sourceTime.Get() - place.start.Get()) / spanTicks : 0.0;
            // The factor blends linearly across the span. With scaleStart 1, scaleEnd 2 and a key
            // a quarter of the way in, the factor is 1.25, so v = 4 becomes 5.
            KeySetValue(index, static_cast<float>(v * ((1.0 - u) * edit.scaleStart + u * edit.scaleEnd)));
        }
    }
    // The key just before the span has its slot 1 negated too, since that side faces the mirrored
    // span.
    if (edit.kind == SpanEdit::Offset && edit.mirror && std::fabs(edit.valueOffset) > 0.000001f && firstAdded > 0 &&
        KFCurveIsUserTangent(Flags(firstAdded - 1)))
        KeySetDataValue(firstAdded - 1, 1, -KeyGetDataFloat(firstAdded - 1, 1));
    return lastAdded;
}

void KFCurve::RestoreSpanDerivatives(const SpanPlace& place, float leftDerivative, float rightDerivative,
                                     int lastAdded)
{
    if (!place.openStart && mKeyCount > 0)
    {
        bool exact;
        // Uses whatever key FindIndex gives for destStart, hit or not. Only user or auto keys take
        // the saved slope.
        int k = FindIndex(place.destStart.Get(), nullptr, exact);
        if (k < mKeyCount && (Flags(k) & (KFCurveFlag::TangeantUser | KFCurveFlag::TangeantAuto)))
            KeySetLeftDerivative(k, leftDerivative);
    }
    // The right slope goes only onto the last key actually added, so a span where every add failed
    // gets nothing.
    if (!place.openEnd && lastAdded >= 0 &&
        (Flags(lastAdded) & (KFCurveFlag::TangeantUser | KFCurveFlag::TangeantAuto)))
        KeySetRightDerivative(lastAdded, rightDerivative);
}

void KFCurve::OffsetKeysAfterSpan(FbxTime destEnd, const SpanEdit& edit)
{
    bool exact;
    int from = FindIndex(destEnd.Get(), nullptr, exact);
    // A key exactly at destEnd belongs to the span and is skipped.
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
    // When mirroring, the last key before the shifted ones has its slot 1 negated as well.
    if (edit.mirrorAfter && from > 0 && from < mKeyCount && KFCurveIsUserTangent(Flags(from - 1)))
        KeySetDataValue(from - 1, 1, -KeyGetDataFloat(from - 1, 1));
}

void KFCurve::Replace(KFCurve& source, FbxTime start, FbxTime end, bool keepSpanTimes, bool fillEmpty,
                      FbxTime timeOffset)
{
    // A default SpanEdit copies the keys unchanged.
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
    // Colliding keys are passed in the direction of travel: forward when moving later or staying
    // put, backward when moving earlier.
    const int64_t step = time.Get() >= oldTime ? gap : -gap;
    KFCurveKey key = KeyGet(index);
    key.mValue += valueDelta;
    // Tangents are saved before removal, and times are kept too because indices shift once the key
    // is removed and re-added.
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
        // The key that will follow the re-added key gets its left tangent saved, since the insert
        // changes what that side faces.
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
    // Tangents are put back by time, because the remove and add have shifted indices.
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
    // Returns the key's index at its final time, or -1 if it isn't found there.
    return hit ? now : -1;
}

int KFCurve::KeyMove(int index, FbxTime time)
{
    // An index out of range returns -1 without opening an edit block.
    if (index < 0 || index >= mKeyCount)
        return -1;
    const int64_t gap = GetMinimumKeySpacing().Get();
    const int64_t now = KeyGetTime(index).Get();
    const int64_t t = time.Get();
    bool clear = true;
    // Only the neighbour in the direction of travel is checked. With keys at 0, 10 and 20 and gap
    // 1, moving key 1 to 19 just sets its time, but moving it to 25 goes through ReaddKey.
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
    // With no keys, only a full offset moves the default value. A selected-only offset changes
    // nothing.
    if (mKeyCount == 0)
    {
        if (!selectedOnly)
            SetDefaultValue(mDefaultValue + deltaValue);
        return true;
    }
    const int64_t gap = GetMinimumKeySpacing().Get();
    const int64_t dt = deltaTime.Get();
    const bool up = dt > 0;
    // Moving later goes from the last key to the first, and moving earlier goes the other way, so
    // each key moves into space already vacated.
    for (int step = 0; step < mKeyCount; ++step)
    {
        int k = up ? mKeyCount - 1 - step : step;
        if (selectedOnly && !(Flags(k) & KFCurveFlag::SelectKey))
            continue;
        int64_t target = KeyGetTime(k).Get() + dt;
        // A full offset keeps every gap unchanged, so only selected-only moves check for crowding.
        if (selectedOnly)
        {
            bool crowded = false;
            if (dt > 0 && k + 1 < mKeyCount)
                crowded = KeyGetTime(k + 1).Get() - target < gap;
            else if (dt < 0 && k > 0)
                crowded = target - KeyGetTime(k - 1).Get() < gap;
            if (crowded)
            {
                // ReaddKey also applies deltaValue, so the continue skips the value change below.
                ReaddKey(k, FbxTime(target), deltaValue);
                continue;
            }
        }
        KeySetTime(k, FbxTime(target));
        KeySetValue(k, KeyGetValue(k) + deltaValue);
    }
    // Always returns true.
    return true;
}

void KFCurve::AppendCurve(KFCurve& source, FbxTime firstKeyTime, const KeyLeftTangent& junction)
{
    const int count = source.mKeyCount;
    if (count == 0)
        return;
    KFCurveEditBlock block(*this);
    // shift puts the source's first key at firstKeyTime, and every other key keeps its distance
    // from that first key.
    const FbxTime shift = firstKeyTime - source.KeyGetTime(0);
    if (!IsCompactionHeld())
        KeyReserve(mKeyCount + count, false);
    // If the shifted keys would not all come after the current last key, they are merged by time.
    // Every merged key gets its left tangent set, the first from junction and the rest from the
    // source.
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
    // Otherwise the keys are appended in order, and only the first key's left tangent is
    // overwritten with junction.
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
    // Bundles the scalar tangent values into the junction record used for the first appended key.
    KeyLeftTangent junction;
    junction.mDerivative = derivative;
    junction.mWeight = weight;
    junction.mVelocity = velocity;
    junction.mAutoValue = autoValue;
    junction.mWeighted = weighted;
    junction.mVelocityMode = velocityMode;
    AppendCurve(source, firstKeyTime, junction);
}
