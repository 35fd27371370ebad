// Reading a curve body back: the key arrays of key versions 4007 and 4008,
// the older per-key list, and the tangent conversion of the oldest files.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveFieldReader.h"
#include "fbx/anim/KFCurvePools.h"

namespace {

// Maps a side block's Type letter to its extrapolation mode. Any other letter gives 0, including
// the '0' used when Type is absent.
int RetrieveExtrapolationMode(char letter)
{
    switch (letter)
    {
    case 'C':
        return KFCurveExtrapolation::Constant;
    case 'R':
        return KFCurveExtrapolation::Repetition;
    case 'M':
        return KFCurveExtrapolation::Mirror;
    case 'K':
        return KFCurveExtrapolation::KeepSlope;
    default:
        return 0;
    }
}

// An attribute nobody points at yet goes back to the pool.
void RetrieveDropUnusedAttr(KFCurveKeyAttr* attr)
{
    // KFCurveAttrNew gives count 1, but RetrieveShareAttrs resets it to 0 before counting keys. An
    // attribute that no key took is raised back to 1 so that KFCurveAttrRelease, which ignores a
    // count of 0, brings it to 0 and returns it to the pool.
    if (attr->mRefCount != 0)
        return;
    attr->mRefCount = 1;
    KFCurveAttrRelease(attr);
}

void RetrieveSetTangent(KFCurveKeyAttr& attr, uint32_t mode)
{
    // Only the tangent base bits are replaced; interpolation, weight and clamp bits stay.
    attr.mFlags = (attr.mFlags & ~KFCurveFlag::TangentBaseMask) | mode;
}

double RetrieveSeconds(int64_t from, int64_t to)
{
    FbxTime dt(to - from);
    return dt.GetSeconds();
}

// An unsigned array field, at most limit entries of it; empty when absent.
std::vector<uint32_t> RetrieveUIntArray(KFCurveFieldReader& in, const char* name, size_t limit)
{
    std::vector<uint32_t> values;
    if (in.FieldReadBegin(name))
    {
        int n = 0;
        const unsigned int* data = in.FieldReadArrayUI(n);
        // A count of zero or less, or a null array, leaves the result empty; entries beyond limit
        // are cut off.
        size_t used = n > 0 ? static_cast<size_t>(n) : 0;
        if (used > limit)
            used = limit;
        if (data && used > 0)
            values.assign(data, data + used);
        in.FieldReadEnd();
    }
    return values;
}

// The four data words of each attribute (size words in all), read as floats
// or integers by the file's form and kept as their bits.
std::vector<uint32_t> RetrieveAttrWords(KFCurveFieldReader& in, int keyVersion, size_t size)
{
    // The vector is sized from the flags, so every flag has its four words even when the file's
    // array is short, and missing words stay 0. Binary files and key version 4007 store floats,
    // while other text files store integers; either way only the 32-bit patterns are kept.
    std::vector<uint32_t> words(size, 0u);
    if (in.FieldReadBegin("KeyAttrDataFloat"))
    {
        int n = 0;
        const void* data;
        if (in.IsBinary() || keyVersion == 4007)
            data = in.FieldReadArrayF(n);
        else
            data = in.FieldReadArrayI(n);
        size_t used = n > 0 ? static_cast<size_t>(n) : 0;
        if (used > words.size())
            used = words.size();
        if (data && used > 0)
            memcpy(words.data(), data, used * sizeof(uint32_t));
        in.FieldReadEnd();
    }
    return words;
}

} // namespace

// ---------------------------------------------------------------------------
// Entry points

bool KFCurve::Retrieve(KFCurveFieldReader& in, bool onlyDefault, bool withColor)
{
    // Without a Default field the curve is not touched and the result is false.
    if (!in.FieldReadBegin("Default"))
        return false;
    return RetrieveFromFile(in, onlyDefault, withColor);
}

KFCurve* KFCurve::CreateOrRetrieve(KFCurveFieldReader& in, KFCurve* curve, bool onlyDefault, bool withColor)
{
    // A missing Default field gives null and leaves a passed-in curve as it was.
    if (!in.FieldReadBegin("Default"))
        return nullptr;
    if (curve)
        curve->KeyClear();
    else
        curve = KFCurve::Create();
    if (!curve)
        return nullptr;
    curve->RetrieveFromFile(in, onlyDefault, withColor);
    return curve;
}

KFCurve* KFCurve::CreateFromFile(KFCurveFieldReader& in, bool onlyDefault, bool withColor)
{
    return CreateOrRetrieve(in, nullptr, onlyDefault, withColor);
}

bool KFCurve::RetrieveFromFile(KFCurveFieldReader& in, bool onlyDefault, bool withColor)
{
    // The read is one change that notifies nobody: the block stays open
    // throughout, so no inner edit reaches the outermost close.
    bool immediate = (mState & 0x1) != 0;
    // Nesting is raised and bit 0 of mState is cleared for the whole read. Both are restored
    // before the attribute merge and cache reset, so those two run under the caller's state.
    ++mEditNesting;
    mState &= ~0x1u;

    KeyClear();
    // KeyClear has already dropped the old keys; the default is read as a double and stored as a
    // float.
    mDefaultValue = static_cast<float>(in.FieldReadD());
    NotifyChange(KFCurveChange::DefaultValue, -1);
    in.FieldReadEnd();

    if (!onlyDefault)
    {
        // Key version 4007 and later stores parallel arrays. Older versions store one per-key
        // list, read only when KeyCount is positive. A missing KeyVer reads as 0, which also sends
        // a body with keys through the legacy tangent passes.
        int keyVersion = in.FieldReadNamedI("KeyVer", 0);
        FbxArray<int> bad;
        if (keyVersion >= 4007)
        {
            RetrieveKeyArrays(in, keyVersion);
        }
        else
        {
            int count = in.FieldReadNamedI("KeyCount", 0);
            if (count > 0)
            {
                RetrieveOldKeyList(in, keyVersion, count, bad);
                RetrieveExtrapolation(&in);
            }
        }
        if (withColor && in.FieldReadBegin("Color"))
        {
            for (float& c : mColor)
                c = static_cast<float>(in.FieldReadD());
            in.FieldReadEnd();
        }
        // Dropping the last good key must not turn a bad key's value into
        // the default.
        float keepDefault = mDefaultValue;
        // Bad indices were added in rising order, so removing from the last one keeps the earlier
        // indices valid.
        for (int i = bad.GetCount() - 1; i >= 0; --i)
            KeyRemove(bad[i]);
        mDefaultValue = keepDefault;
        // The passes index the last key, so they run only when there is at least one.
        if (keyVersion < 4000 && mKeyCount > 0)
            ConvertLegacyTangents();
    }

    ResetChangeInfo();
    --mEditNesting;
    if (immediate)
        mState |= 0x1;
    KeyAttrMerge(0, mKeyCount - 1);
    InvalidateCache();
    return true;
}

// ---------------------------------------------------------------------------
// Key arrays

// The attribute arrays of a curve body: flag words, four data words each,
// and the number of keys each goes to.
struct KFCurve::RetrievedAttrs
{
    std::vector<uint32_t> flags;
    // There are four words per flag, zero where the file ran short, so indices a*4 to a*4+3 exist
    // for every flag a.
    std::vector<uint32_t> words;
    std::vector<uint32_t> runs;
};

void KFCurve::RetrieveKeyArrays(KFCurveFieldReader& in, int keyVersion)
{
    // The key times decide the count; when there are no times, the values, attributes and
    // extrapolation fields are not read.
    const int count = RetrieveKeyTimes(in);
    if (count == 0)
        return;
    mKeyCount = count;
    RetrieveKeyValues(in, count);
    // The arrays are copied at once: a reader's array lives until the next
    // read. More attributes than keys could never be used.
    RetrievedAttrs attrs;
    attrs.flags = RetrieveUIntArray(in, "KeyAttrFlags", static_cast<size_t>(count));
    attrs.words = RetrieveAttrWords(in, keyVersion, attrs.flags.size() * 4);
    // Runs are not capped here; RetrieveShareAttrs stops each run at the last key.
    attrs.runs = RetrieveUIntArray(in, "KeyAttrRefCount", SIZE_MAX);
    RetrieveShareAttrs(attrs, count);
    RetrieveExtrapolation(&in);
}

int KFCurve::RetrieveKeyTimes(KFCurveFieldReader& in)
{
    int count = 0;
    if (in.FieldReadBegin("KeyTime"))
    {
        int n = 0;
        const long long* times = in.FieldReadArrayLL(n);
        // Storage for all n keys is secured first; if that fails, nothing is written and the
        // result is 0. Each key starts with no attribute and value 0, so short value or attribute
        // arrays still leave defined entries.
        if (times && n > 0 && EnsureStorage(mKeyCount + n))
        {
            for (int i = 0; i < n; ++i)
            {
                KFCurveKeyEntry& entry = Entry(i);
                entry.mTime = times[i];
                entry.mAttr = nullptr;
                entry.mValue = 0.0f;
            }
            count = n;
        }
        in.FieldReadEnd();
    }
    return count;
}

void KFCurve::RetrieveKeyValues(KFCurveFieldReader& in, int count)
{
    // Floats, else doubles; keys past a short array read 0.
    if (in.FieldReadBegin("KeyValueFloat"))
    {
        int n = 0;
        const float* values = in.FieldReadArrayF(n);
        // Values beyond the key count are ignored.
        for (int i = 0; values && i < n && i < count; ++i)
            Entry(i).mValue = values[i];
        in.FieldReadEnd();
    }
    else if (in.FieldReadBegin("KeyValueDouble"))
    {
        int n = 0;
        const double* values = in.FieldReadArrayD(n);
        for (int i = 0; values && i < n && i < count; ++i)
            Entry(i).mValue = static_cast<float>(values[i]);
        in.FieldReadEnd();
    }
}

void KFCurve::RetrieveShareAttrs(const RetrievedAttrs& attrs, int count)
{
    const std::vector<uint32_t>& flags = attrs.flags;
    const std::vector<uint32_t>& words = attrs.words;
    const std::vector<uint32_t>& runs = attrs.runs;
    // Each attribute goes to the next run of keys. The file's counts are not
    // trusted: references are counted as keys are given the attribute, runs
    // stop at the last key, and keys no run reaches get the default attribute.
    int key = 0;
    // For example, with two flags, runs {3, 5} and 6 keys, the first attribute goes to keys 0 to 2
    // with count 3. The second goes to keys 3 to 5 with count 3, because its run is cut at the
    // last key. With runs {2} and 4 keys, the second flag's run reads as 0, so that attribute is
    // dropped and keys 2 and 3 get the default.
    for (size_t a = 0; a < flags.size() && key < count; ++a)
    {
        KFCurveKeyAttr* attr = KFCurveAttrNew();
        attr->mFlags = flags[a];
        memcpy(attr->mWords, &words[a * 4], sizeof attr->mWords);
        // The count is rebuilt from the keys actually given this attribute.
        attr->mRefCount = 0;
        uint32_t run = a < runs.size() ? runs[a] : 0u;
        for (uint32_t j = 0; j < run && key < count; ++j)
        {
            Entry(key++).mAttr = attr;
            ++attr->mRefCount;
        }
        RetrieveDropUnusedAttr(attr);
    }
    if (key < count)
    {
        KFCurveEnsureGlobals();
        // Each key adds a reference to the one shared default rather than getting an attribute of
        // its own.
        KFCurveKeyAttr* fallback = KFCurveGetAttrPool()->GetDefault();
        for (; key < count; ++key)
        {
            Entry(key).mAttr = fallback;
            KFCurveAttrAddRef(fallback);
        }
    }
}

void KFCurve::RetrieveExtrapolation(KFCurveFieldReader* in)
{
    if (!in)
        return;
    struct Side
    {
        const char* name;
        int* mode;
        int* count;
    };
    const Side sides[] = {{"Pre-Extrapolation", &mPreExtrapolation, &mPreExtrapolationCount},
                          {"Post-Extrapolation", &mPostExtrapolation, &mPostExtrapolationCount}};
    for (const Side& side : sides)
    {
        // Each side is optional; a missing side keeps the mode and count it had.
        if (!in->FieldReadBegin(side.name))
            continue;
        if (in->FieldReadBlockBegin())
        {
            *side.mode = RetrieveExtrapolationMode(in->FieldReadNamedC("Type", '0'));
            NotifyChange(KFCurveChange::Attribute, -1);
            *side.count = in->FieldReadNamedI("Repetition", 0);
            NotifyChange(KFCurveChange::Attribute, -1);
            in->FieldReadBlockEnd();
        }
        in->FieldReadEnd();
    }
}

// ---------------------------------------------------------------------------
// The old per-key list

struct KFCurve::OldKeyReader
{
    OldKeyReader(KFCurve& c, KFCurveFieldReader& reader, int keyVersion)
        : curve(c), in(reader), version(keyVersion), binary(reader.IsBinary())
    {
    }

    KFCurve& curve;
    KFCurveFieldReader& in;
    int version;
    bool binary;
    // Holds the type of the list's first value. In binary files, ReadKey uses it to find where
    // each key's time starts.
    char firstType = 0;
    // The first letter of every key read, for the oldest forms.
    std::vector<char> letters;
    // Set when the current key is malformed. ReadKey clears it for each key, and the caller
    // records the index.
    bool bad = false;

    KFCurveKeyAttr& AttrOf(int index) { return *curve.Entry(index).mAttr; }
    bool NextIs(char type) const { return in.FieldReadGetType() == type; }
    // In binary files a value of another type is not consumed and gives 0, which ReadKey's switch
    // treats as a bad key.
    char Letter()
    {
        // Binary files give a letter only as a char value.
        if (binary && !NextIs('C'))
            return 0;
        return in.FieldReadC();
    }
    float Double() { return static_cast<float>(in.FieldReadD()); }

    void ReadWeights(KFCurveKeyAttr& attr)
    {
        char w = in.FieldReadC();
        // 'a' sets the whole weighted mask, 'l' only the next-left bit and 'r' only the right bit,
        // while any other letter clears them. Weights follow as right, then next-left, each
        // encoded into its half of word 2.
        uint32_t bits = w == 'a'   ? KFCurveFlag::WeightedMask
                        : w == 'l' ? KFCurveFlag::WeightedNextLeft
                        : w == 'r' ? KFCurveFlag::WeightedRight
                                   : 0u;
        attr.mFlags = (attr.mFlags & ~KFCurveFlag::WeightedMask) | bits;
        if (bits & KFCurveFlag::WeightedRight)
            attr.SetHalf(2, false, KFCurveEncodeWeight(in.FieldReadD()));
        if (bits & KFCurveFlag::WeightedNextLeft)
            attr.SetHalf(2, true, KFCurveEncodeWeight(in.FieldReadD()));
    }

    void ReadClamp(KFCurveKeyAttr& attr)
    {
        char c = in.FieldReadC();
        uint32_t bits = 0;
        // 'n' clears the bits this field owns and 'c' sets the generic clamp; from 4006, 'b' and
        // 'i' are also accepted. Any other letter marks the key bad and clears those bits.
        if (c == 'n')
            bits = 0;
        else if (c == 'c')
            bits = KFCurveFlag::GenericClamp;
        else if (version >= 4006 && c == 'b')
            bits = 0x3000;
        else if (version >= 4006 && c == 'i')
            bits = KFCurveFlag::GenericTimeIndependent;
        else
            bad = true;
        attr.mFlags = (attr.mFlags & ~0x7000u) | bits;
    }

    // The previous key's next-left weight back to the default, unweighted.
    void UnweightPrevious(int n)
    {
        // The first key has no previous key to change.
        if (n == 0)
            return;
        KFCurveKeyAttr& prev = AttrOf(n - 1);
        prev.mFlags &= ~KFCurveFlag::WeightedNextLeft;
        prev.SetHalf(2, true, KFCurveDefaultWeightStored);
    }

    void CubicTangent(int n, KFCurveKeyAttr& attr)
    {
        // When the next binary value is not a char, nothing is consumed and the key reads as auto.
        char t = binary && !NextIs('C') ? 'a' : in.FieldReadC();
        bool hasPrev = n > 0;
        uint32_t prevFlags = hasPrev ? AttrOf(n - 1).mFlags : 0u;
        switch (t)
        {
        case 'A':
        case 'a':
            RetrieveSetTangent(attr, KFCurveFlag::TangeantAuto);
            attr.SetWordFloat(1, 0.0f);
            // Before 4004, an auto key after a linear key gets right slope -100 instead of 0.
            attr.SetWordFloat(0, version < 4004 && hasPrev && (prevFlags & KFCurveFlag::InterpolationMask) ==
                                                                   KFCurveFlag::Linear
                                     ? -100.0f
                                     : 0.0f);
            // From 4002, an auto key drops the previous key's next-left weight. Before 4004 it
            // also zeroes the next-left slope of a previous cubic user key. Only 4000 stores an
            // explicit next-left slope, and from 4005 a clamp letter follows.
            if (version >= 4002)
                UnweightPrevious(n);
            if (version < 4004 && hasPrev && KFCurveIsCubic(prevFlags) &&
                (prevFlags & KFCurveFlag::TangentBaseMask) == KFCurveFlag::TangeantUser)
                AttrOf(n - 1).SetWordFloat(1, 0.0f);
            if (version == 4000)
                attr.SetWordFloat(1, Double());
            if (version >= 4005)
                ReadClamp(attr);
            break;
        case 'D':
        case 'd':
            RetrieveSetTangent(attr, KFCurveFlag::TangeantAuto);
            attr.SetWordFloat(1, Double());
            attr.SetWordFloat(0, 0.0f);
            if (version >= 4002)
            {
                UnweightPrevious(n);
                // Before 4002, weights follow only when the previous key's letter was 'B'.
                ReadWeights(attr);
            }
            else if (hasPrev && letters[static_cast<size_t>(n - 1)] == 'B')
            {
                ReadWeights(attr);
            }
            if (version >= 4005)
                ReadClamp(attr);
            break;
        case 'P':
        case 'p':
            RetrieveSetTangent(attr, KFCurveFlag::TangeantAuto);
            attr.SetWordFloat(0, Double());
            attr.SetWordFloat(1, Double());
            // Both slopes come from the file. When this key's left and right auto values do not
            // sum to within 0.001 of zero, the key becomes auto with break.
            if (hasPrev && std::fabs(curve.KeyGetLeftAuto(n) + curve.KeyGetRightAuto(n)) > 0.001f)
                RetrieveSetTangent(attr, KFCurveFlag::TangeantAutoBreak);
            ReadWeights(attr);
            if (version >= 4005)
                ReadClamp(attr);
            break;
        case 'Q':
        case 'q':
            RetrieveSetTangent(attr, KFCurveFlag::TangeantAutoBreak);
            attr.SetWordFloat(0, Double());
            attr.SetWordFloat(1, Double());
            ReadWeights(attr);
            if (version >= 4005)
                ReadClamp(attr);
            break;
        case 'S':
        case 's':
        case 'B':
        case 'b':
            RetrieveSetTangent(attr, (t == 'S' || t == 's') ? KFCurveFlag::TangeantUser : KFCurveFlag::TangeantUserBreak);
            attr.SetWordFloat(0, Double());
            attr.SetWordFloat(1, Double());
            // Before 4000, a previous cubic auto key takes this key's right slope as its next-left
            // slope.
            if (version < 4000 && hasPrev && KFCurveIsCubic(prevFlags) && KFCurveIsAutoTangent(prevFlags))
                AttrOf(n - 1).SetWordFloat(1, attr.GetWordFloat(0));
            if (version >= 4002)
                ReadWeights(attr);
            break;
        case 'T':
        case 't':
            RetrieveSetTangent(attr, KFCurveFlag::TangeantTCB);
            // TCB keys store three parameters in words 0 to 2 and read no weights or clamp.
            for (int w = 0; w < 3; ++w)
                attr.SetWordFloat(w, Double());
            break;
        default:
            bad = true;
            break;
        }
    }

    // The oldest forms: a cubic key whose letter also names its tangent.
    void OldestCubic(int n, char letter, KFCurveKeyAttr& attr)
    {
        attr.SetInterpolation(KFCurveFlag::Cubic);
        bool hasPrev = n > 0;
        // A previous TCB key's words hold its parameters, so slopes read here are not written into
        // it.
        bool prevTCB = hasPrev && KFCurveIsTCB(AttrOf(n - 1).mFlags);
        if (letter == 'T')
        {
            RetrieveSetTangent(attr, KFCurveFlag::TangeantTCB);
            for (int w = 0; w < 3; ++w)
                attr.SetWordFloat(w, Double());
        }
        else
        {
            char second = in.FieldReadC();
            if (second == 'A' || second == 'a')
            {
                RetrieveSetTangent(attr, KFCurveFlag::TangeantAuto);
            }
            else if (second == 'B' || second == 'b')
            {
                RetrieveSetTangent(attr, KFCurveFlag::TangeantUserBreak);
                float nextLeft = Double();
                if (hasPrev && !prevTCB)
                    AttrOf(n - 1).SetWordFloat(1, nextLeft);
                attr.SetWordFloat(0, Double());
            }
            else
            {
                RetrieveSetTangent(attr, KFCurveFlag::TangeantUser);
                float slope = Double();
                if (hasPrev && !prevTCB)
                    AttrOf(n - 1).SetWordFloat(1, slope);
                attr.SetWordFloat(0, slope);
            }
        }
        // After a 'B' key, that key's words are turned into slopes over the time between the two
        // keys. For example, with previous value 1, word 0 at 2 and keys 0.5 s apart, word 0
        // becomes 3 × (2 − 1) / 0.5 = 6. Word 1 gets the matching change only when this key is
        // also 'B', and is 0 otherwise; with zero or negative time both stay as read.
        if (hasPrev && letters[static_cast<size_t>(n - 1)] == 'B')
        {
            KFCurveKeyEntry& prev = curve.Entry(n - 1);
            KFCurveKeyEntry& self = curve.Entry(n);
            double dt = RetrieveSeconds(prev.mTime, self.mTime);
            if (dt > 0.0)
            {
                KFCurveKeyAttr& p = *prev.mAttr;
                p.SetWordFloat(0, static_cast<float>(3.0 * (p.GetWordFloat(0) - prev.mValue) / dt));
                p.SetWordFloat(1, letter == 'B'
                                      ? static_cast<float>(-3.0 * (p.GetWordFloat(1) - self.mValue) / dt)
                                      : 0.0f);
            }
        }
    }

    void ReadKey(int n)
    {
        bad = false;
        KFCurveKeyAttr* attr = KFCurveAttrNew();
        // Words 0, 1 and 3 start at 0 and both weights start at the default, so a key that reads
        // no weights keeps the default weight.
        attr->mFlags = 0;
        attr->mWords[0] = attr->mWords[1] = attr->mWords[3] = 0;
        attr->SetHalf(2, false, KFCurveDefaultWeightStored);
        attr->SetHalf(2, true, KFCurveDefaultWeightStored);
        KFCurveKeyEntry& entry = curve.Entry(n);
        entry.mAttr = attr;
        entry.mTime = 0;
        entry.mValue = 0.0f;
        // The count covers this key before its fields are read, since the tangent code queries and
        // sets key n of the curve.
        curve.mKeyCount = n + 1;

        // Time.
        if (binary)
            while (in.FieldReadGetCount() > 0 && !NextIs(firstType))
                in.FieldReadD();
        // In binary files, values not of the time type (leftovers from the previous key) were
        // skipped just above. If no value of that type remains, the key is bad and gets the
        // largest time.
        if (binary && !NextIs(firstType))
        {
            bad = true;
            entry.mTime = INT64_MAX;
        }
        else
        {
            entry.mTime = in.FieldReadT().Get();
            // A time of INT64_MIN marks the key bad.
            if (entry.mTime == INT64_MIN)
                bad = true;
        }
        // Value.
        if (binary && !NextIs('D') && !NextIs('F'))
            bad = true;
        else
            entry.mValue = static_cast<float>(in.FieldReadD());
        // Interpolation.
        char letter = Letter();
        letters.push_back(letter);
        // 'A', 'C' and 'Z' mean constant, 'L' linear, and 'U' cubic with a tangent letter
        // following; the oldest letters mean cubic with their own tangent. Anything else,
        // including the 0 from Letter, marks the key bad.
        switch (letter)
        {
        case 'A':
        case 'C':
        case 'Z':
            attr->SetInterpolation(KFCurveFlag::Constant);
            break;
        case 'L':
            attr->SetInterpolation(KFCurveFlag::Linear);
            break;
        case 'U':
            attr->SetInterpolation(KFCurveFlag::Cubic);
            CubicTangent(n, *attr);
            break;
        case 'B':
        case 'H':
        case 'I':
        case 'O':
        case 'R':
        case 'T':
            OldestCubic(n, letter, *attr);
            break;
        default:
            bad = true;
            break;
        }

        uint32_t interpolation = attr->mFlags & KFCurveFlag::InterpolationMask;
        if (interpolation == KFCurveFlag::Constant)
        {
            bool next = false;
            // From 4004, a constant key may be followed by a letter: 'n' sets ConstantNext and any
            // other letter clears it. In binary files the letter is read only when the next value
            // is a char.
            if (version >= 4004 && (!binary || NextIs('C')))
                next = in.FieldReadC() == 'n';
            attr->mFlags = KFCurveSetBits(attr->mFlags, KFCurveFlag::ConstantNext, next);
        }
        // Before 4004, a constant or linear key gets left auto 100 when the previous cubic key's
        // flags carry the auto tangent bit.
        if (version < 4004 && n > 0 &&
            (interpolation == KFCurveFlag::Constant || interpolation == KFCurveFlag::Linear))
        {
            uint32_t prev = AttrOf(n - 1).mFlags;
            if (KFCurveIsCubic(prev) && (prev & KFCurveFlag::TangeantAuto))
                curve.KeySetLeftAuto(n, 100.0f);
        }
        // Times must rise strictly; an equal or earlier time marks the key bad.
        if (n > 0 && entry.mTime <= curve.Entry(n - 1).mTime)
            bad = true;
    }
};

void KFCurve::RetrieveOldKeyList(KFCurveFieldReader& in, int keyVersion, int count, FbxArray<int>& bad)
{
    KeyClear();
    if (!in.FieldReadBegin("Key"))
        return;
    OldKeyReader reader(*this, in, keyVersion);
    reader.firstType = in.FieldReadGetType();
    // Every key takes at least three values, so the count a file claims
    // cannot make storage grow beyond what its values can fill.
    int available = in.FieldReadGetCount() / 3 + 1;
    // No reservation is made while compaction is held.
    if (!IsCompactionHeld())
        KeyReserve(count < available ? count : available);
    for (int n = 0; n < count; ++n)
    {
        // Reading stops when the list runs out of values or storage cannot grow; the keys read so
        // far stay.
        if (in.FieldReadGetCount() <= 0 || !EnsureStorage(n + 1))
            break;
        reader.ReadKey(n);
        if (reader.bad)
            bad.Add(n);
    }
    in.FieldReadEnd();
}

// ---------------------------------------------------------------------------
// Tangents of files older than key version 4000

// The passes that turn the tangents of files older than key version 4000
// into today's forms, in their order; each changes attributes in place.
struct KFCurve::LegacyTangents
{
    KFCurve& curve;
    const int n;

    uint32_t Flags(int i) const { return curve.Entry(i).mAttr->mFlags; }
    uint32_t Mode(int i) const { return Flags(i) & KFCurveFlag::TangentBaseMask; }
    uint32_t Interp(int i) const { return Flags(i) & KFCurveFlag::InterpolationMask; }
    KFCurveKeyAttr& Attr(int i) const { return *curve.Entry(i).mAttr; }
    float Value(int i) const { return curve.Entry(i).mValue; }
    double Seconds(int a, int b) const { return RetrieveSeconds(curve.Entry(a).mTime, curve.Entry(b).mTime); }
    // A zero or negative duration gives slope 0.
    static double Slope(double rise, double seconds) { return seconds > 0.0 ? rise / seconds : 0.0; }
    bool CubicWith(int i, uint32_t tangent) const { return Interp(i) == KFCurveFlag::Cubic && Mode(i) == tangent; }
    bool Tcb(int i) const { return Interp(i) == KFCurveFlag::Cubic && KFCurveIsTCB(Flags(i)); }
    bool User(int i) const { return Interp(i) == KFCurveFlag::Cubic && KFCurveIsUserTangent(Flags(i)); }

    // Forces cubic interpolation, sets the given tangent mode and writes the right slope to word 0
    // and the next-left slope to word 1.
    void MakeUser(int i, uint32_t tangent, double right, double nextLeft) const
    {
        KFCurveKeyAttr& a = Attr(i);
        a.SetInterpolation(KFCurveFlag::Cubic);
        RetrieveSetTangent(a, tangent);
        a.SetWordFloat(0, static_cast<float>(right));
        a.SetWordFloat(1, static_cast<float>(nextLeft));
    }

    // 1. The last key: cubic auto.
    void LastKeyAuto() const
    {
        Attr(n - 1).SetInterpolation(KFCurveFlag::Cubic);
        RetrieveSetTangent(Attr(n - 1), KFCurveFlag::TangeantAuto);
    }

    // 2. From the last key down: keys after TCB, user and constant keys.
    void FromTheLastKeyDown() const
    {
        // Walking down means key k+1 is already converted by the time key k reads its derivative.
        for (int k = n - 1; k >= 1; --k)
        {
            int p = k - 1;
            bool prevTCB = Tcb(p);
            if (CubicWith(k, KFCurveFlag::TangeantUser) && prevTCB)
            {
                RetrieveSetTangent(Attr(k), KFCurveFlag::TangeantUserBreak);
            }
            else if (Interp(k) == KFCurveFlag::Linear && prevTCB)
            {
                double d = curve.KeyGetRightDerivative(k);
                MakeUser(k, KFCurveFlag::TangeantUserBreak, d, d);
            }
            else if (CubicWith(k, KFCurveFlag::TangeantAuto))
            {
                AutoAfter(k, p, prevTCB);
            }
        }
    }

    void AutoAfter(int k, int p, bool prevTCB) const
    {
        double v = 0.0;
        // For example, when key k+1 is last and the values 2 and 5 are half a second apart, v = (5
        // − 2) / 0.5 = 6. For any earlier k+1 its right derivative is used, and the last key
        // itself gets 0.
        if (k + 1 == n - 1)
            v = Slope(Value(k + 1) - Value(k), Seconds(k, k + 1));
        else if (k + 1 < n)
            v = curve.KeyGetRightDerivative(k + 1);
        // After a user key, that key's next-left slope becomes this key's right slope. After a TCB
        // key, the parameters are copied and the key is set to TCB before its left derivative is
        // taken; it is then made user when a next key exists. After a constant key the right slope
        // is 0; otherwise the key stays auto.
        if (User(p))
        {
            MakeUser(k, KFCurveFlag::TangeantUser, Attr(p).GetWordFloat(1), v);
        }
        else if (prevTCB)
        {
            for (int w = 0; w < 3; ++w)
                Attr(k).mWords[w] = Attr(p).mWords[w];
            RetrieveSetTangent(Attr(k), KFCurveFlag::TangeantTCB);
            if (k + 1 < n)
                MakeUser(k, KFCurveFlag::TangeantUser, curve.KeyGetLeftDerivative(k), v);
        }
        else if (Interp(p) == KFCurveFlag::Constant)
        {
            MakeUser(k, KFCurveFlag::TangeantUser, 0.0, v);
        }
    }

    // 3. An auto key before a key that is not auto gets user slopes.
    void AutoBeforeOther() const
    {
        for (int j = 1; j < n; ++j)
        {
            // The right slope comes from the auto key's own right derivative and the next-left
            // slope from key j's right derivative.
            if (CubicWith(j - 1, KFCurveFlag::TangeantAuto) && !CubicWith(j, KFCurveFlag::TangeantAuto))
            {
                double right = curve.KeyGetRightDerivative(j - 1);
                double nextLeft = curve.KeyGetRightDerivative(j);
                MakeUser(j - 1, KFCurveFlag::TangeantUser, right, nextLeft);
            }
        }
    }

    // 4. A TCB key after a user key becomes user with break.
    void TcbAfterUser() const
    {
        for (int k = n - 1; k >= 1; --k)
        {
            if (!Tcb(k) || !User(k - 1))
                continue;
            double t = Attr(k).GetWordFloat(0), c = Attr(k).GetWordFloat(1), b = Attr(k).GetWordFloat(2);
            double right = curve.KeyGetRightDerivative(k);
            double nextLeft = k + 1 < n ? curve.KeyGetLeftDerivative(k + 1) : 0.0;
            int next = k + 1;
            // When the next key is not TCB, the next-left slope is built from the near slope (k to
            // next) and the far slope (next to the key after). With t, c and b all 0, near 2 and
            // far 4, it is (4 + 2) × 1 / 2 = 3. When next is the last key it is near × (1 − t)(1 +
            // b)(1 − c), which is 2 with all zero. With no next key it is 0.
            if (next < n && !Tcb(next))
            {
                double value = Value(k), nValue = Value(next);
                double near = Slope(nValue - value, Seconds(k, next));
                if (next + 1 < n)
                {
                    double far = Slope(Value(next + 1) - nValue, Seconds(next, next + 1));
                    nextLeft = ((1 + c) * (1 - b) * far + (1 + b) * (1 - c) * near) * (1 - t) / 2;
                }
                else
                {
                    nextLeft = (1 - t) * (1 + b) * (1 - c) * near;
                }
            }
            MakeUser(k, KFCurveFlag::TangeantUserBreak, right, nextLeft);
        }
    }
};

void KFCurve::ConvertLegacyTangents()
{
    // Every key's attribute is unshared before any pass writes into attributes in place.
    for (int i = 0; i < mKeyCount; ++i)
        KeyAttrUnshare(i);
    const LegacyTangents legacy{*this, mKeyCount};
    legacy.LastKeyAuto();
    legacy.FromTheLastKeyDown();
    legacy.AutoBeforeOther();
    legacy.TcbAfterUser();
}
