/*
 * Writes a curve's default value, keys, extrapolation and color through a KFCurveFieldWriter.
 * StoreToFile picks the key layout from keyVersion. From 4007 on, StoreKeyArrays writes parallel
 * time and value arrays plus, for each run of keys sharing one attribute, a flags word, four data
 * words and the run length. Older versions get a per-key list from StoreOldKeyList, encoding
 * interpolation and tangents as letters. In text output, readable comment lines built in
 * CommentText are placed before the flag and data arrays and split once they pass kCommentFlush
 * characters.
 */
#include <charconv>
#include <cstring>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveFieldWriter.h"
#include "fbx/base/FbxString.h"

namespace {

// Length past which a comment line under construction is written out and restarted.
constexpr int kCommentFlush = 2048;

// Any mode outside the four known ones maps to '0'.
char ExtrapolationLetter(int mode)
{
    switch (mode)
    {
    case KFCurveExtrapolation::Constant:
        return 'C';
    case KFCurveExtrapolation::Repetition:
        return 'R';
    case KFCurveExtrapolation::Mirror:
        return 'M';
    case KFCurveExtrapolation::KeepSlope:
        return 'K';
    default:
        return '0';
    }
}

void StoreExtrapolation(KFCurveFieldWriter& out, const char* name, int mode, int count)
{
    // Nothing is written for mode 0 or for Constant with no repetitions; other modes are written
    // even with a count of 0.
    if (mode == 0 || (mode == KFCurveExtrapolation::Constant && count == 0))
        return;
    out.FieldWriteBegin(name);
    out.FieldWriteBlockBegin();
    out.FieldWriteNamedC("Type", ExtrapolationLetter(mode));
    out.FieldWriteNamedI("Repetition", count);
    out.FieldWriteBlockEnd();
    out.FieldWriteEnd();
}

// A comment line under construction. Curves of thousands of keys make
// millions of pieces, so they go into one fixed buffer, never into a string
// that grows or is copied piece by piece.
class CommentText
{
public:
    explicit CommentText(const char* start) { Append(start); }
    void Append(const char* text) { Append(text, strlen(text)); }
    void Append(const char* text, size_t length)
    {
        // Clamps so one byte always remains for the terminator that Write adds; text beyond the
        // buffer is dropped.
        if (length > sizeof mData - 1 - mLength) length = sizeof mData - 1 - mLength;
        memcpy(mData + mLength, text, length);
        mLength += length;
    }
    // "%g" of a float, independent of the locale.
    void AppendNumber(float value)
    {
        char buffer[64];
        // General format with precision 6 gives %g-like text, e.g. 0.5 as "0.5" and 1e-07 as
        // "1e-07".
        auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::general, 6);
        Append(buffer, static_cast<size_t>(result.ptr - buffer));
    }
    // Used to remove the trailing '|' left by AppendFlagNames.
    void DropLast()
    {
        if (mLength > 0) --mLength;
    }
    bool IsEmpty() const { return mLength == 0; }
    size_t Length() const { return mLength; }
    void Write(KFCurveFieldWriter& out)
    {
        // Terminates in place and resets the length; later chunks start empty, without the opening
        // label.
        mData[mLength] = '\0';
        out.WriteComment(mData);
        mLength = 0;
    }

private:
    // Flushed past kCommentFlush; one key's text adds far less than the rest.
    char mData[kCommentFlush + 2048];
    size_t mLength = 0;
};

float Word(uint32_t word)
{
    float value;
    // Reinterprets the stored bit pattern as a float; memcpy avoids aliasing problems.
    memcpy(&value, &word, sizeof value);
    return value;
}

float Half(uint32_t word, bool high)
{
    // Picks the upper or lower 16 bits, reads them as signed, and decodes them as a weight. For
    // example, word 0x00030002 gives 3 when high and 2 when low.
    int16_t half = static_cast<int16_t>(static_cast<uint16_t>(high ? word >> 16 : word & 0xFFFFu));
    return KFCurveDecodeWeight(half);
}

// Every name ends in '|', and the caller drops the last one. Cubic tangent names appear only when
// the Cubic bit is set, each tested with KFCurveHasBits. Constant keys get exactly one of
// ConstantNext or ConstantStandard.
void AppendFlagNames(CommentText& text, uint32_t flags)
{
    struct Name
    {
        uint32_t bits;
        const char* text;
    };
    static const Name kInterpolation[] = {{0x2, "Constant|"}, {0x4, "Linear|"}, {0x8, "Cubic|"}};
    static const Name kCubic[] = {{KFCurveFlag::TangeantAuto, "TangeantAuto|"},
                                  {KFCurveFlag::TangeantTCB, "TangeantTCB|"},
                                  {KFCurveFlag::TangeantUser, "TangeantUser|"},
                                  {KFCurveFlag::GenericBreak, "GenericBreak|"},
                                  {KFCurveFlag::GenericClamp, "GenericClamp|"},
                                  {KFCurveFlag::GenericTimeIndependent, "GenericTimeIndependent|"},
                                  {KFCurveFlag::GenericClampProgressive, "GenericClampProgressive|"},
                                  {KFCurveFlag::TangeantShowLeft, "TangeantShowLeft|"},
                                  {KFCurveFlag::TangeantShowRight, "TangeantShowRight|"}};
    static const Name kEvery[] = {{0x1000000, "WeightedRight|"}, {0x2000000, "WeightedNextLeft|"},
                                  {0x10000000, "VelocityRight|"}, {0x20000000, "VelocityNextLeft|"},
                                  {0x20000, "SelectLeft|"},       {0x40000, "SelectRight|"},
                                  {0x80000, "Marked4Manipulation|"}};
    for (const Name& n : kInterpolation)
        if (flags & n.bits)
            text.Append(n.text);
    if (flags & KFCurveFlag::Constant)
        text.Append((flags & KFCurveFlag::ConstantNext) ? "ConstantNext|" : "ConstantStandard|");
    if (flags & KFCurveFlag::Cubic)
        for (const Name& n : kCubic)
            if (KFCurveHasBits(flags, n.bits))
                text.Append(n.text);
    for (const Name& n : kEvery)
        if (flags & n.bits)
            text.Append(n.text);
}

// words points at one run's four words. TCB takes precedence over Auto, and anything else reads as
// two slopes followed by words 2 and 3 holding two 16-bit weights and two 16-bit velocities.
void AppendDataEntry(CommentText& text, uint32_t flags, const uint32_t* words)
{
    auto field = [&](const char* label, float value) {
        text.Append(label);
        text.AppendNumber(value);
    };
    if (flags & KFCurveFlag::TangeantTCB)
    {
        field("TCBTension:", Word(words[0]));
        field(", TCBContinuity:", Word(words[1]));
        field(", TCBBias:", Word(words[2]));
    }
    else if (flags & KFCurveFlag::TangeantAuto)
    {
        field("RightAuto:", Word(words[0]));
        field(", NextLeftAuto:", Word(words[1]));
    }
    else
    {
        field("RightSlope:", Word(words[0]));
        field(", NextLeftSlope:", Word(words[1]));
        field(", RightWeight:", Half(words[2], false));
        field(", NextLeftWeight:", Half(words[2], true));
        field(", RightVelocity:", Half(words[3], false));
        field(", NextLeftVelocity:", Half(words[3], true));
    }
}

void FlushLong(KFCurveFieldWriter& out, CommentText& text)
{
    // Checked only after a whole run is appended, so runs are split only at their boundaries; the
    // buffer has 2048 spare bytes past the threshold.
    if (text.Length() > static_cast<size_t>(kCommentFlush))
        text.Write(out);
}

void WriteWeights(KFCurveFieldWriter& out, const KFCurveKeyAttr& attr)
{
    uint32_t weighted = attr.mFlags & KFCurveFlag::WeightedMask;
    static const char kLetters[] = {'n', 'r', 'l', 'a'};
    // The weighted bits shifted down by 24 select a letter; the right weight, then the next-left
    // weight, follow only when present.
    out.FieldWriteC(kLetters[weighted >> 24]);
    if (weighted & KFCurveFlag::WeightedRight)
        out.FieldWriteD(KFCurveDecodeWeight(attr.GetRightWeightStored()));
    if (weighted & KFCurveFlag::WeightedNextLeft)
        out.FieldWriteD(KFCurveDecodeWeight(attr.GetNextLeftWeightStored()));
}

} // namespace

void KFCurve::StoreFlagComments(KFCurveFieldWriter& out, const uint32_t* flags, int runs)
{
    // Produces one line per chunk: names joined by '|', runs separated by ", ", with long lines
    // continued in further comments.
    CommentText text("KeyAttrFlags: ");
    for (int r = 0; r < runs; ++r)
    {
        AppendFlagNames(text, flags[r]);
        text.DropLast();
        if (r + 1 < runs)
            text.Append(", ");
        FlushLong(out, text);
    }
    if (!text.IsEmpty())
        text.Write(out);
}

void KFCurve::StoreDataComments(KFCurveFieldWriter& out, const uint32_t* flags, const uint32_t* words, int runs)
{
    CommentText text("KeyAttrDataFloat: ");
    for (int r = 0; r < runs; ++r)
    {
        // Each run owns four consecutive words, hence the stride of 4; runs are separated by "; ".
        AppendDataEntry(text, flags[r], words + 4 * r);
        if (r + 1 < runs)
            text.Append("; ");
        FlushLong(out, text);
    }
    if (!text.IsEmpty())
        text.Write(out);
}

bool KFCurve::StoreToFile(KFCurveFieldWriter& out, bool onlyDefault, bool withColor, int keyVersion)
{
    // Default is always written; with onlyDefault nothing else is. Keys and extrapolation appear
    // only when there are keys. Every path returns true.
    out.FieldWriteNamedD("Default", mDefaultValue);
    if (onlyDefault)
        return true;
    if (mKeyCount > 0)
    {
        out.FieldWriteNamedI("KeyVer", keyVersion);
        if (keyVersion >= 4007)
        {
            StoreKeyArrays(out, keyVersion);
        }
        else
        {
            out.FieldWriteNamedI("KeyCount", mKeyCount);
            StoreOldKeyList(out, keyVersion);
        }
        StoreExtrapolation(out, "Pre-Extrapolation", mPreExtrapolation, mPreExtrapolationCount);
        StoreExtrapolation(out, "Post-Extrapolation", mPostExtrapolation, mPostExtrapolationCount);
    }
    if (withColor)
    {
        out.FieldWriteBegin("Color");
        for (float c : mColor)
            out.FieldWriteD(c);
        out.FieldWriteEnd();
    }
    return true;
}

void KFCurve::StoreKeyArrays(KFCurveFieldWriter& out, int keyVersion)
{
    // Writes nothing when the first key has no attribute pointer.
    if (mKeyCount == 0 || !Entry(0).mAttr)
        return;
    FbxArray<long long> times;
    FbxArray<float> values;
    FbxArray<uint32_t> flags;
    FbxArray<uint32_t> words;
    FbxArray<uint32_t> lengths;
    // Only times and values are sized up front; the per-run arrays grow by Add.
    if (!times.Resize(mKeyCount) || !values.Resize(mKeyCount))
        return;
    const KFCurveKeyAttr* current = nullptr;
    for (int i = 0; i < mKeyCount; ++i)
    {
        const KFCurveKeyEntry& entry = Entry(i);
        times[i] = entry.mTime;
        values[i] = entry.mValue;
        // Runs follow attribute identity; contents are never compared here.
        if (i == 0 || entry.mAttr != current)
        {
            current = entry.mAttr;
            // A null pointer still starts its own run and takes its contents from Attr(i). For
            // example, attributes A, A, B, A give three runs with lengths 2, 1, 1.
            const KFCurveKeyAttr& attr = current ? *current : Attr(i);
            flags.Add(attr.mFlags);
            for (uint32_t w : attr.mWords)
                words.Add(w);
            lengths.Add(0);
        }
        ++lengths[lengths.GetCount() - 1];
    }
    out.FieldWriteBegin("KeyTime");
    out.FieldWriteArrayLL(times.GetCount(), times.GetArray());
    out.FieldWriteEnd();
    out.FieldWriteBegin("KeyValueFloat");
    out.FieldWriteArrayF(values.GetCount(), values.GetArray());
    out.FieldWriteEnd();

    // Comments are written only in text output.
    bool text = !out.IsBinary();
    if (text)
        StoreFlagComments(out, flags.GetArray(), flags.GetCount());
    out.FieldWriteBegin("KeyAttrFlags");
    out.FieldWriteArrayUI(flags.GetCount(), flags.GetArray());
    out.FieldWriteEnd();

    // Key version 4007 gets no data comments.
    if (text && keyVersion != 4007)
        StoreDataComments(out, flags.GetArray(), words.GetArray(), flags.GetCount());
    out.FieldWriteBegin("KeyAttrDataFloat");
    // The same 32-bit patterns either way: floats, or integers in text files.
    if (!text || keyVersion == 4007)
    {
        FbxArray<float> asFloats;
        asFloats.Resize(words.GetCount());
        if (words.GetCount() > 0)
            memcpy(asFloats.GetArray(), words.GetArray(), sizeof(float) * static_cast<size_t>(words.GetCount()));
        out.FieldWriteArrayF(asFloats.GetCount(), asFloats.GetArray());
    }
    else
    {
        FbxArray<int> asInts;
        asInts.Resize(words.GetCount());
        if (words.GetCount() > 0)
            memcpy(asInts.GetArray(), words.GetArray(), sizeof(int) * static_cast<size_t>(words.GetCount()));
        out.FieldWriteArrayI(asInts.GetCount(), asInts.GetArray());
    }
    out.FieldWriteEnd();

    // Run lengths are stored under the KeyAttrRefCount field.
    out.FieldWriteBegin("KeyAttrRefCount");
    out.FieldWriteArrayUI(lengths.GetCount(), lengths.GetArray());
    out.FieldWriteEnd();
}

void KFCurve::StoreOldKeyList(KFCurveFieldWriter& out, int keyVersion)
{
    out.FieldWriteBegin("Key");
    for (int i = 0; i < mKeyCount; ++i)
    {
        const KFCurveKeyEntry& entry = Entry(i);
        const KFCurveKeyAttr& attr = Attr(i);
        uint32_t f = attr.mFlags;
        out.FieldWriteT(FbxTime(entry.mTime));
        out.FieldWriteD(entry.mValue);
        // Constant keys write 'C' and 'n' or 's', and Linear keys write 'L'; continue skips the
        // tangent part. Unknown interpolations write only time and value. Only Cubic reaches the
        // tangent code below, after 'U'.
        switch (f & KFCurveFlag::InterpolationMask)
        {
        case KFCurveFlag::Constant:
            out.FieldWriteC('C');
            out.FieldWriteC((f & KFCurveFlag::ConstantNext) ? 'n' : 's');
            continue;
        case KFCurveFlag::Linear:
            out.FieldWriteC('L');
            continue;
        case KFCurveFlag::Cubic:
            out.FieldWriteC('U');
            break;
        default:
            continue;
        }
        uint32_t mode = f & KFCurveFlag::TangentBaseMask;
        float right = attr.GetWordFloat(0);
        float nextLeft = attr.GetWordFloat(1);
        // TCB writes 't' and three words; user tangents write 's' or 'b', the two slopes and the
        // weights. Auto tangents are written only for versions 4004 and 4005; any other version
        // writes nothing after 'U'.
        if (mode == KFCurveFlag::TangeantTCB)
        {
            out.FieldWriteC('t');
            out.FieldWriteD(attr.GetWordFloat(0));
            out.FieldWriteD(attr.GetWordFloat(1));
            out.FieldWriteD(attr.GetWordFloat(2));
        }
        else if (mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantUserBreak)
        {
            out.FieldWriteC(mode == KFCurveFlag::TangeantUser ? 's' : 'b');
            out.FieldWriteD(right);
            out.FieldWriteD(nextLeft);
            WriteWeights(out, attr);
        }
        else if (mode == KFCurveFlag::TangeantAuto || mode == KFCurveFlag::TangeantAutoBreak)
        {
            if (keyVersion == 4004)
            {
                // Flat when this key's right word is zero and the previous key's next-left word is
                // zero; the first key counts as flat on its left.
                bool flat = right == 0.0f && (i == 0 || Attr(i - 1).GetWordFloat(1) == 0.0f);
                bool hasNext = i < mKeyCount - 1;
                if (flat)
                {
                    uint32_t next = hasNext ? Flags(i + 1) : 0;
                    // A flat key before a cubic user-tangent key writes 'd' with that key's left
                    // derivative; other flat keys write just 'a'.
                    if (hasNext && (next & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic &&
                        (next & KFCurveFlag::TangeantUser))
                    {
                        out.FieldWriteC('d');
                        out.FieldWriteD(KeyGetLeftDerivative(i + 1));
                        WriteWeights(out, attr);
                    }
                    else
                    {
                        out.FieldWriteC('a');
                    }
                }
                else
                {
                    // Non-flat keys write derivatives, with 0 as the next-left value for the last
                    // key.
                    out.FieldWriteC((f & KFCurveFlag::GenericBreak) ? 'b' : 's');
                    out.FieldWriteD(KeyGetRightDerivative(i));
                    out.FieldWriteD(hasNext ? KeyGetLeftDerivative(i + 1) : 0.0f);
                    WriteWeights(out, attr);
                }
            }
            else if (keyVersion == 4005)
            {
                // Zero slopes give 'a'; otherwise 'p' for plain Auto or 'q' for the break form.
                // The clamp letter follows in both cases.
                if (right == 0.0f && nextLeft == 0.0f)
                {
                    out.FieldWriteC('a');
                }
                else
                {
                    out.FieldWriteC(mode == KFCurveFlag::TangeantAuto ? 'p' : 'q');
                    out.FieldWriteD(right);
                    out.FieldWriteD(nextLeft);
                    WriteWeights(out, attr);
                }
                out.FieldWriteC((f & KFCurveFlag::GenericClamp) ? 'c' : 'n');
            }
        }
    }
    out.FieldWriteEnd();
}
