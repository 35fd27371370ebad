/*
 * Implements the key curve. Each key entry holds a time, a value and a pointer to a
 * reference-counted attribute record, which keys with identical flags and words can share. Writers
 * unshare a record before changing it (OwnAttr), and KeyAttrMerge can re-share neighbours later.
 * NotifyChange folds every change into one pending change record. That record goes to the
 * registered callbacks at once while bit 0x1 of mState is set; otherwise it is batched between
 * BeginKeyEdit and EndKeyEdit, which clear and restore that bit. Time lookups walk from a hint so
 * that sweeps stay cheap.
 */
#include "fbx/anim/KFCurve.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fbx/anim/KFCurvePools.h"
#include "fbx/base/FbxMemory.h"

namespace {

// Process-wide rather than per curve.
FbxTime gMinimumKeySpacing;

// Attr returns this for keys with no attribute record, so readers never see a null.
const KFCurveKeyAttr kNoAttr{};

} // namespace

FbxTime KFCurve::GetMinimumKeySpacing()
{
    return gMinimumKeySpacing;
}

KFCurve* KFCurve::Create()
{
    // Placement new on FbxMemAlloc memory, so a failed allocation gives null rather than throwing.
    // Free it only with Destroy, which pairs the destructor with FbxMemFree.
    void* memory = FbxMemAlloc(sizeof(KFCurve));
    return memory ? new (memory) KFCurve() : nullptr;
}

void KFCurve::Destroy(KFCurve* curve)
{
    if (!curve)
        return;
    curve->~KFCurve();
    FbxMemFree(curve);
}

// mState starts at 3: bit 0x1 delivers changes immediately and bit 0x2 allows merging in
// EndKeyEdit. Merging also needs more than mMergeThreshold keys.
KFCurve::KFCurve()
    : mColor{1.0f, 1.0f, 1.0f},
      mDefaultValue(0.0f),
      mModificationCount(0),
      mState(3),
      mMergeThreshold(16),
      mEditNesting(0),
      mBlocks(nullptr),
      mKeyCount(0),
      mCapacity(0),
      mLastBlock(-1),
      mPreExtrapolation(KFCurveExtrapolation::Constant),
      mPreExtrapolationCount(0),
      mPostExtrapolation(KFCurveExtrapolation::Constant),
      mPostExtrapolationCount(0),
      mUserInt(0),
      mFindHint(0),
      mCachedTime(FbxTimeInfinite),
      mCachedValue(0.0f),
      mChange{0, 0, -1, -1, 0}
{
    // Each construction rewrites the shared spacing to 1e-5 seconds.
    gMinimumKeySpacing.SetSeconds(1e-5);
}

KFCurve::~KFCurve()
{
    KeyClear();
    // Forcing bit 0x1 makes the Destroyed notice go out at once, before the listener lists are
    // emptied.
    mState |= 0x1;
    NotifyChange(KFCurveChange::Destroyed, -1);
    mCallbacks.Clear();
    mCallbackData.Clear();
}

const KFCurveKeyAttr& KFCurve::Attr(int index) const
{
    const KFCurveKeyAttr* attr = Entry(index).mAttr;
    return attr ? *attr : kNoAttr;
}

int KFCurve::KeyGetTangentMode(int index, bool withGeneric) const
{
    // withGeneric selects the full tangent mask over the base one.
    return static_cast<int>(Flags(index) & (withGeneric ? KFCurveFlag::TangentMask : KFCurveFlag::TangentBaseMask));
}

float KFCurve::KeyGetDataFloat(int index, int word) const
{
    // Only words 0 to 3 exist. Any other index reads as 0.
    return (word >= 0 && word < 4) ? Attr(index).GetWordFloat(word) : 0.0f;
}

KFCurveKey KFCurve::KeyGet(int index) const
{
    const KFCurveKeyEntry& entry = Entry(index);
    KFCurveKey key;
    // The shared flags and words are copied first, then the entry's own time and value.
    static_cast<KFCurveKeyBits&>(key) = Attr(index).Bits();
    key.mTime = entry.mTime;
    key.mValue = entry.mValue;
    return key;
}

// Returns the index of the first key at or after time, or mKeyCount past the last key, and sets
// exact when a key lies exactly at time. The hint is clamped into range, so a stale hint is
// harmless. There must be at least one key, because the clamp would otherwise give -1. Example:
// keys at 0, 10 and 20 with hint 0: time 15 walks forward and returns 2 with exact false.
int KFCurve::FindIndex(int64_t time, int* hint, bool& exact)
{
    // Walks from the hint, so that sweeps in time cost constant time per call.
    int* h = hint ? hint : &mFindHint;
    exact = false;
    int count = mKeyCount;
    int s = *h;
    if (s < 0)
        s = 0;
    if (s >= count)
        s = count - 1;
    int64_t ts = Entry(s).mTime;
    if (time == ts)
    {
        *h = s;
        exact = true;
        return s;
    }
    if (time > ts)
    {
        for (int i = s; i < count - 1; ++i)
        {
            int64_t next = Entry(i + 1).mTime;
            if (time <= next)
            {
                *h = i + 1;
                exact = time == next;
                return i + 1;
            }
        }
        *h = count;
        return count;
    }
    for (int i = s; i > 0; --i)
    {
        int64_t previous = Entry(i - 1).mTime;
        if (time >= previous)
        {
            *h = i - 1;
            exact = time == previous;
            return exact ? i - 1 : i;
        }
    }
    *h = 0;
    return 0;
}

// KeyFind uses only the ratio of two of these, so the divisor cancels there.
static double SecondsBetween(int64_t later, int64_t earlier)
{
    // The exact tick difference, even where it would overflow 64 bits.
    return static_cast<double>(static_cast<__int128>(later) - earlier) / 46186158000.0;
}

double KFCurve::KeyFind(FbxTime time, int* hint)
{
    if (mKeyCount == 0)
        return -1.0;
    bool exact;
    int64_t t = time.Get();
    int index = FindIndex(t, hint, exact);
    if (exact)
        return index;
    if (index == 0)
        return -0.5;
    if (index == mKeyCount)
        return mKeyCount - 0.5;
    int64_t t0 = Entry(index - 1).mTime;
    int64_t t1 = Entry(index).mTime;
    double fraction = SecondsBetween(t, t0) / SecondsBetween(t1, t0);
    // Between keys the result is never whole, however long the interval.
    double result = (index - 1) + fraction;
    // Rounding can push a fraction just under 1 up to index; nextafter pulls it back below, so
    // flooring still gives index - 1.
    if (result >= index)
        result = std::nextafter(static_cast<double>(index), 0.0);
    return result;
}

// Writes the key at index, or appends it when index equals mKeyCount. Its time must lie strictly
// between its neighbours; otherwise the call returns false and only the cache has changed.
bool KFCurve::KeySet(int index, const KFCurveKey& key)
{
    InvalidateCache();
    if (index < 0 || index > mKeyCount)
        return false;
    if (index > 0 && Entry(index - 1).mTime >= key.mTime)
        return false;
    if (index < mKeyCount - 1 && key.mTime >= Entry(index + 1).mTime)
        return false;
    if (index == mKeyCount && !EnsureStorage(mKeyCount + 1))
        return false;
    KFCurveKeyEntry& entry = Entry(index);
    entry.mTime = key.mTime;
    entry.mValue = key.mValue;
    // KeyAttrSet raises mKeyCount on an append and sends the notice, so none is sent here.
    KeyAttrSet(index, key);
    return true;
}

// Shares the source key's attribute record with an added reference instead of copying it. The same
// ordering rules as KeySet apply.
bool KFCurve::KeySetFromCurve(int index, KFCurve& source, int sourceIndex)
{
    InvalidateCache();
    if (index < 0 || index > mKeyCount || sourceIndex < 0 || sourceIndex >= source.mKeyCount)
        return false;
    const KFCurveKeyEntry& from = source.Entry(sourceIndex);
    if (index > 0 && Entry(index - 1).mTime >= from.mTime)
        return false;
    if (index < mKeyCount - 1 && from.mTime >= Entry(index + 1).mTime)
        return false;
    if (index == mKeyCount && !EnsureStorage(mKeyCount + 1))
        return false;
    KFCurveKeyEntry& entry = Entry(index);
    entry.mTime = from.mTime;
    entry.mValue = from.mValue;
    if (entry.mAttr != from.mAttr)
    {
        // The old record is released before reassigning and the new one gains a reference after,
        // so both counts stay exact.
        KFCurveAttrRelease(entry.mAttr);
        entry.mAttr = from.mAttr;
        KFCurveAttrAddRef(entry.mAttr);
    }
    if (index < mKeyCount)
    {
        NotifyChange(KFCurveChange::WholeKey, index);
    }
    else
    {
        int old = mKeyCount;
        // On an append, the two Added notices widen the pending range from the old count to the
        // new key.
        mKeyCount = index + 1;
        NotifyChange(KFCurveChange::Added, old);
        NotifyChange(KFCurveChange::Added, index);
    }
    return true;
}

// Gives the key an attribute equal to contents. A matching record is kept, a shared one is
// replaced by a fresh one, and a missing one is allocated.
void KFCurve::KeyAttrSet(int index, const KFCurveKeyBits& contents)
{
    KFCurveKeyEntry& entry = Entry(index);
    KFCurveKeyAttr* attr = entry.mAttr;
    if (attr)
    {
        // Returns with no notice when the record already matches, including when contents is the
        // record itself.
        if (&attr->Bits() == &contents || attr->SameContents(contents))
            return;
        if (attr->mRefCount > 1)
        {
            // Other keys keep the shared record; this key drops its reference and takes a new one.
            --attr->mRefCount;
            attr = entry.mAttr = KFCurveAttrNew();
        }
    }
    else
    {
        attr = entry.mAttr = KFCurveAttrNew();
    }
    attr->Bits() = contents;
    attr->mRefCount = 1;

    if (index < mKeyCount)
    {
        NotifyChange(KFCurveChange::WholeKey, index);
        return;
    }
    int old = mKeyCount;
    mKeyCount = index + 1;
    // For an index past mKeyCount, the keys in between get the pool's default record, each holding
    // a reference.
    KFCurveKeyAttr* fallback = KFCurveGetAttrPool()->GetDefault();
    for (int i = old; i < index; ++i)
    {
        Entry(i).mAttr = fallback;
        KFCurveAttrAddRef(fallback);
    }
    NotifyChange(KFCurveChange::Added, old);
    NotifyChange(KFCurveChange::Added, index);
}

void KFCurve::SetDefaultValue(float value)
{
    mDefaultValue = value;
    NotifyChange(KFCurveChange::DefaultValue, -1);
}

// A null color leaves the color unchanged. No notice is sent either way.
void KFCurve::SetColor(const float* color)
{
    if (!color)
        return;
    mColor[0] = color[0];
    mColor[1] = color[1];
    mColor[2] = color[2];
}

// Makes the key the sole owner of its record: allocates one when there is none, copies a shared
// one, and leaves a sole-owned one alone.
void KFCurve::KeyAttrUnshare(int index)
{
    KFCurveKeyEntry& entry = Entry(index);
    KFCurveKeyAttr* old = entry.mAttr;
    if (!old)
    {
        entry.mAttr = KFCurveAttrNew();
        return;
    }
    if (old->mRefCount <= 1)
        return;
    --old->mRefCount;
    KFCurveKeyAttr* own = KFCurveAttrNew();
    own->Bits() = old->Bits();
    own->mRefCount = 1;
    entry.mAttr = own;
}

KFCurveKeyAttr& KFCurve::OwnAttr(int index)
{
    KeyAttrUnshare(index);
    return *Entry(index).mAttr;
}

bool KFCurve::ChangeAttr(int index, const KFCurveKeyBits& contents)
{
    const KFCurveKeyAttr& current = Attr(index);
    // Returns false with no notice when nothing differs. A key without a record always gets one.
    if (Entry(index).mAttr && current.mFlags == contents.mFlags &&
        memcmp(current.mWords, contents.mWords, sizeof contents.mWords) == 0)
        return false;
    OwnAttr(index).Bits() = contents;
    NotifyChange(KFCurveChange::Attribute, index);
    return true;
}

// Re-shares records between neighbours over keys first to last + 1. A record equal to the previous
// key's is swapped for that record; otherwise one equal to the pool default is swapped for the
// default. The range is clamped to the keys. Example: first -1 and last 5 on 10 keys compares the
// pairs (0,1) through (5,6).
void KFCurve::KeyAttrMerge(int first, int last)
{
    int start = first > 0 ? first : 0;
    int end = last;
    if (last >= mKeyCount - 1)
        end = mKeyCount - 2;
    if (start > end)
        return;
    KFCurveAttrPool* pool = KFCurveGetAttrPool();
    KFCurveKeyAttr* fallback = pool ? pool->GetDefault() : nullptr;
    for (int i = start + 1; i <= end + 1; ++i)
    {
        KFCurveKeyAttr* p = Entry(i - 1).mAttr;
        KFCurveKeyAttr* q = Entry(i).mAttr;
        // Skips keys without a record, keys already sharing with their neighbour, and keys already
        // on the default.
        if (!p || !q || p == q || q == fallback)
            continue;
        if (q->SameContents(*p))
        {
            KFCurveAttrRelease(q);
            Entry(i).mAttr = p;
            KFCurveAttrAddRef(p);
        }
        else if (fallback && q->SameContents(*fallback))
        {
            KFCurveAttrRelease(q);
            Entry(i).mAttr = fallback;
            KFCurveAttrAddRef(fallback);
        }
    }
}

void KFCurve::Deliver()
{
    // Listeners may unregister themselves while they run.
    for (int i = 0; i < mCallbacks.GetCount(); ++i)
    {
        KFCurveCallback callback = mCallbacks[i];
        if (callback)
            callback(this, &mChange, mCallbackData[i]);
    }
    // Cleared only after every listener has run, so each one sees the same accumulated change.
    ResetChangeInfo();
}

// Accumulates flags, count and index range into the pending record. Index -1 marks a whole-curve
// change and becomes the first index. Selection changes add 0x10000 to the modification counter
// and all others add 1.
void KFCurve::NotifyChange(uint32_t flags, int index)
{
    mChange.mFlags |= flags;
    ++mChange.mCount;
    if (index < mChange.mFirstIndex || mChange.mFirstIndex == -1)
        mChange.mFirstIndex = index;
    if (index > mChange.mLastIndex)
        mChange.mLastIndex = index;
    mModificationCount += (flags & KFCurveChange::Selection) ? 0x10000u : 1u;
    // Delivered at once only outside an edit bracket.
    if (mState & 0x1)
        Deliver();
}

void KFCurve::BeginKeyEdit()
{
    // Brackets nest. Immediate delivery stays off until the outermost EndKeyEdit.
    ++mEditNesting;
    mState &= ~0x1u;
}

void KFCurve::EndKeyEdit()
{
    // Inner brackets only unwind. The outermost one merges, invalidates the cache and delivers.
    if (--mEditNesting > 0)
        return;
    // An unmatched EndKeyEdit is clamped at zero and still runs the end steps.
    if (mEditNesting < 0)
        mEditNesting = 0;
    // Merges only when bit 0x2 is set, bits 0x4 and 0x8 are clear, and keys were added or
    // attributes changed on a curve with more than mMergeThreshold keys. The range starts one key
    // early so the first changed key can join its left neighbour.
    if ((mState & 0x2) && !(mState & 0xC) && mChange.mCount != 0 && mKeyCount > mMergeThreshold &&
        (mChange.mFlags & (KFCurveChange::KeyAdded | KFCurveChange::KeyAttribute)))
        KeyAttrMerge(mChange.mFirstIndex - 1, mChange.mLastIndex);
    InvalidateCache();
    // If bit 0x1 is already on, changes went out as they happened, so nothing is delivered again.
    if (mState & 0x1)
        return;
    if (mChange.mCount > 0)
        Deliver();
    mState |= 0x1;
}

void KFCurve::CallbackRegister(KFCurveCallback callback, void* data)
{
    mCallbacks.Add(callback);
    mCallbackData.Add(data);
}

void KFCurve::CallbackUnregister(KFCurveCallback callback, void* data)
{
    // Searches from the end and removes one matching registration only. A pair registered twice
    // needs two calls.
    for (int i = mCallbacks.GetCount() - 1; i >= 0; --i)
    {
        if (mCallbacks[i] == callback && mCallbackData[i] == data)
        {
            mCallbacks.RemoveAt(i);
            mCallbackData.RemoveAt(i);
            return;
        }
    }
}

void KFCurve::SetNotifyImmediate(bool on)
{
    if (((mState & 0x1) != 0) == on)
        return;
    if (on)
    {
        // Switching immediate delivery on first flushes any pending change.
        if (mChange.mCount > 0)
            Deliver();
        mState |= 0x1;
    }
    else
    {
        mState &= ~0x1u;
    }
}

void KFCurve::ResetChangeInfo()
{
    mChange.mFlags = 0;
    mChange.mFirstIndex = -1;
    mChange.mLastIndex = -1;
    mChange.mCount = 0;
}

void KFCurve::KeySelectAll()
{
    BeginKeyEdit();
    // Selects each key and clears its left and right tangent selection. A record is unshared only
    // when its flags actually change, and one Selection notice covers the whole curve.
    for (int i = 0; i < mKeyCount; ++i)
    {
        KFCurveKeyBits bits = Attr(i).Bits();
        bits.mFlags = (bits.mFlags | KFCurveFlag::SelectKey) & ~(KFCurveFlag::SelectLeft | KFCurveFlag::SelectRight);
        if (bits.mFlags != Flags(i))
            OwnAttr(i).mFlags = bits.mFlags;
    }
    NotifyChange(KFCurveChange::Selection, -1);
    EndKeyEdit();
}

void KFCurve::KeyUnselectAll()
{
    BeginKeyEdit();
    // Skips keys that are not selected, and sends one notice for each key it deselects.
    for (int i = 0; i < mKeyCount; ++i)
    {
        if (!(Flags(i) & KFCurveFlag::SelectKey))
            continue;
        OwnAttr(i).mFlags &= ~KFCurveFlag::SelectMask;
        NotifyChange(KFCurveChange::Selection, i);
    }
    EndKeyEdit();
}

int KFCurve::KeyGetSelectionCount() const
{
    int n = 0;
    for (int i = 0; i < mKeyCount; ++i)
        if (Flags(i) & KFCurveFlag::SelectKey)
            ++n;
    return n;
}

void KFCurve::KeyTangentHideAll()
{
    BeginKeyEdit();
    for (int i = 0; i < mKeyCount; ++i)
        if (Flags(i) & KFCurveFlag::TangeantShowMask)
            OwnAttr(i).mFlags &= ~KFCurveFlag::TangeantShowMask;
    NotifyChange(KFCurveChange::Selection, -1);
    EndKeyEdit();
}

bool KFCurve::KeySetValueAll(bool selectedOnly, float value)
{
    InvalidateCache();
    BeginKeyEdit();
    // With no keys and selectedOnly false, the value becomes the default instead. Always returns
    // true.
    if (mKeyCount == 0 && !selectedOnly)
        SetDefaultValue(value);
    for (int i = 0; i < mKeyCount; ++i)
    {
        if (selectedOnly && !(Flags(i) & KFCurveFlag::SelectKey))
            continue;
        Entry(i).mValue = value;
        NotifyChange(KFCurveChange::Value, i);
    }
    EndKeyEdit();
    return true;
}

void KFCurve::ScaleValues(bool selectedOnly, float factor, bool tangents, bool values)
{
    BeginKeyEdit();
    // Whole-curve calls also scale the default value, unless only tangents are scaled on a curve
    // with no keys.
    if (!selectedOnly && (values || mKeyCount > 0))
        SetDefaultValue(mDefaultValue * factor);
    for (int i = 0; i < mKeyCount; ++i)
    {
        if (selectedOnly && !(Flags(i) & KFCurveFlag::SelectKey))
            continue;
        if (values)
        {
            Entry(i).mValue *= factor;
            NotifyChange(KFCurveChange::Value, i);
        }
        if (tangents)
            KeyMultTangent(i, factor);
    }
    EndKeyEdit();
}

bool KFCurve::KeyScaleValue(bool selectedOnly, float factor)
{
    ScaleValues(selectedOnly, factor, false, true);
    return true;
}

bool KFCurve::KeyScaleValueAndTangent(bool selectedOnly, float factor)
{
    ScaleValues(selectedOnly, factor, true, true);
    return true;
}

bool KFCurve::KeyScaleTangent(bool selectedOnly, float factor)
{
    ScaleValues(selectedOnly, factor, true, false);
    return true;
}

void KFCurve::KeyFindValueRange(FbxArray<int>& indexes, int first, int last, float low, float high) const
{
    // Clamps the range to the keys and treats both bounds as inclusive. Matches are appended to
    // indexes, which is not cleared first.
    int from = first > 0 ? first : 0;
    int to = last < mKeyCount - 1 ? last : mKeyCount - 1;
    for (int i = from; i <= to; ++i)
    {
        float v = Entry(i).mValue;
        if (low <= v && v <= high)
            indexes.Add(i);
    }
}

void KFCurve::KeyGetIntervalStats(FbxTime& mean, FbxTime& shortest, FbxTime& longest) const
{
    // With fewer than two keys, mean and shortest are infinite and longest is zero.
    if (mKeyCount < 2)
    {
        mean = FbxTime(FbxTimeInfinite);
        shortest = FbxTime(FbxTimeInfinite);
        longest = FbxTime(0);
        return;
    }
    int64_t low = FbxTimeInfinite;
    int64_t high = 0;
    // 128-bit so that many long intervals cannot overflow before the division. Example: keys at 0,
    // 10 and 30 give mean 15, shortest 10 and longest 20.
    __int128 sum = 0;
    for (int i = 1; i < mKeyCount; ++i)
    {
        int64_t d = Entry(i).mTime - Entry(i - 1).mTime;
        if (d < low)
            low = d;
        if (d > high)
            high = d;
        sum += d;
    }
    mean = FbxTime(static_cast<int64_t>(sum / (mKeyCount - 1)));
    shortest = FbxTime(low);
    longest = FbxTime(high);
}

int KFCurve::IsUniformlySampled(FbxTime& firstTime, FbxTime& interval) const
{
    // Returns 0 when a key after the first adds an interpolation bit its predecessor lacks, or is
    // cubic with a tangent that is not auto. Returns 1 when the keys qualify but an interval
    // differs from the first by more than one tick, or when there are fewer than two keys. Returns
    // 2 otherwise. firstTime and interval are always filled in.
    firstTime = FbxTime(mKeyCount > 0 ? Entry(0).mTime : 0);
    interval = FbxTime(mKeyCount > 1 ? Entry(1).mTime - Entry(0).mTime : 0);
    for (int i = 1; i < mKeyCount; ++i)
    {
        uint32_t flags = Flags(i);
        uint32_t previous = Flags(i - 1);
        if ((flags & KFCurveFlag::InterpolationMask) & ~(previous & KFCurveFlag::InterpolationMask))
            return 0;
        uint32_t mode = flags & KFCurveFlag::TangentBaseMask;
        if ((flags & KFCurveFlag::Cubic) && mode != KFCurveFlag::TangeantAuto && mode != KFCurveFlag::TangeantAutoBreak)
            return 0;
    }
    if (mKeyCount < 2)
        return 1;
    int64_t first = interval.Get();
    for (int i = 2; i < mKeyCount; ++i)
    {
        int64_t d = Entry(i).mTime - Entry(i - 1).mTime;
        if (d < first - 1 || d > first + 1)
            return 1;
    }
    return 2;
}

bool KFCurve::HasFlatAutoKey() const
{
    // Key 0 is not examined. Only a later key that is cubic, has a plain auto tangent and has both
    // words zero counts.
    for (int i = 1; i < mKeyCount; ++i)
    {
        const KFCurveKeyAttr& a = Attr(i);
        if (a.IsCubic() && (a.mFlags & KFCurveFlag::TangentBaseMask) == KFCurveFlag::TangeantAuto && a.GetWordFloat(0) == 0.0f &&
            a.GetWordFloat(1) == 0.0f)
            return true;
    }
    return false;
}

int KFCurve::KeyGetCountAll() const
{
    // Counts the keys plus each extrapolation copy, and every copy adds keyCount - 1 keys.
    // Example: 4 keys with 2 pre copies and 1 post copy give 3*3 + 4 = 13.
    return (mPreExtrapolationCount + mPostExtrapolationCount) * (mKeyCount - 1) + mKeyCount;
}

// Maps an index in the extended sequence to a real key and sets region: 0 invalid, 1 before, 2 on
// the keys, 3 after, 4 beyond. Example: 3 keys (span 2) with one repeated pre copy: n = 0 gives
// key 0, n = 1 gives key 1, and n = 2 gives key 0 in region 2.
int KFCurve::KeyMapExtendedIndex(int n, int& region) const
{
    int keys = mKeyCount;
    int span = keys - 1;
    // A single key gives span 0 and so no copies, which keeps the divisions below away from zero.
    int pre = span > 0 ? mPreExtrapolationCount * span : 0;
    int post = span > 0 ? mPostExtrapolationCount * span : 0;
    if (n < 0 || keys == 0)
    {
        region = 0;
        return 0;
    }
    if (n < pre)
    {
        region = 1;
        int fromStart = pre - n; // distance before key 0, in keys
        int copy = (fromStart - 1) / span;
        int offset = fromStart - copy * span; // 1..span
        switch (mPreExtrapolation)
        {
        case KFCurveExtrapolation::Repetition:
            return span - offset;
        case KFCurveExtrapolation::Mirror:
            return (copy % 2 == 0) ? offset : span - offset;
        default:
            return 0;
        }
    }
    n -= pre;
    if (n < keys)
    {
        region = 2;
        return n;
    }
    n -= keys;
    if (n < post)
    {
        region = 3;
        int copy = n / span;
        int offset = n - copy * span + 1; // 1..span past the last key
        switch (mPostExtrapolation)
        {
        case KFCurveExtrapolation::Repetition:
            return offset;
        case KFCurveExtrapolation::Mirror:
            return (copy % 2 == 0) ? span - offset : offset;
        default:
            return span;
        }
    }
    region = 4;
    return span;
}

bool KFCurve::CheckBlockTable() const
{
    // Blocks 0 through mLastBlock must be allocated and every later block unallocated, with
    // mLastBlock inside the table. An empty table with mLastBlock -1 passes.
    int entries = GetTableEntries();
    if (entries > 0 && !mBlocks)
        return false;
    for (int b = 0; b < entries; ++b)
    {
        bool allocated = mBlocks[b] != nullptr;
        if (allocated != (b <= mLastBlock))
            return false;
    }
    return mLastBlock < entries;
}
