/*
 * Packs an animation key's attributes into a flag word and four raw 32-bit words, and unpacks them
 * again: slopes and TCB values are stored as float bit patterns, and weights and velocities as
 * signed 16-bit halves scaled by 9999. KFCurveKeyBits holds the packing rules, and KFCurveKey adds
 * the time and the value. FbxAnimCurveKey wraps a KFCurveKey behind the virtual key interface and
 * mostly forwards to it or edits flag bits under a mask. A key that becomes cubic first has its
 * weights and velocities reset by SwitchToCubic, so Set and SetTCB call it before they write the
 * data words. Keys made by FbxAnimCurveKeyCreate live in FbxMemAlloc storage and must be released
 * with FbxAnimCurveKeyDestroy.
 */
#include "fbx/anim/KFCurveKey.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fbx/base/FbxMemory.h"

namespace {

// Limits as single-precision constants, compared in double.
constexpr double kWeightMax = static_cast<double>(0.99f);
constexpr double kWeightMin = static_cast<double>(1.0001e-4f);

int16_t ClampTo16(double scaled)
{
    // Truncation toward zero, kept inside what 16 signed bits hold (never
    // -32768, whose word would compare equal to 0 as a float). A value read
    // back as a float lands a hair below its whole number; the nudge lets it
    // store the same number again instead of one less.
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32767.0)
        return -32767;
    // Example: 0.5 x 9999 = 4999.5, plus 0.005 gives 4999.505, which truncates to 4999; -1.5 x
    // 9999 = -14998.5 becomes -14998.505 and truncates to -14998.
    scaled += scaled < 0.0 ? -0.005 : 0.005;
    return static_cast<int16_t>(static_cast<int>(scaled));
}

} // namespace

int16_t KFCurveEncodeWeight(double weight)
{
    // NaN is replaced before the clamps because every comparison with NaN is false, so it would
    // otherwise slip through both of them.
    if (std::isnan(weight))
        weight = kWeightMin;
    if (weight > kWeightMax)
        weight = kWeightMax;
    if (weight < kWeightMin)
        weight = kWeightMin;
    // Example: 0.99 x 9999 = 9899.01 stores 9899, and the lowest weight (about 0.99999 after
    // scaling) stores 1 once the nudge is added.
    return ClampTo16(weight * 9999.0);
}

int16_t KFCurveEncodeVelocity(double velocity)
{
    return ClampTo16(velocity * 9999.0);
}

float KFCurveDecodeWeight(int16_t stored)
{
    // No inverse of the clamp is applied, so a stored value of 3333 reads back as about 0.33333.
    return static_cast<float>(static_cast<double>(stored) / 9999.0);
}

float KFCurveKeyBits::GetWordFloat(int word) const
{
    float value;
    // memcpy reinterprets the raw word as a float without breaking aliasing rules; the word index
    // is not checked, so callers must pass 0 to 3.
    memcpy(&value, &mWords[word], sizeof value);
    return value;
}

void KFCurveKeyBits::SetWordFloat(int word, float value)
{
    memcpy(&mWords[word], &value, sizeof value);
}

int16_t KFCurveKeyBits::GetHalf(int word, bool high) const
{
    // The high half is bits 16 to 31, and the cast to int16_t reinterprets the bits, so 0xFFFF
    // reads as -1.
    uint16_t bits = static_cast<uint16_t>(high ? (mWords[word] >> 16) : (mWords[word] & 0xFFFFu));
    return static_cast<int16_t>(bits);
}

void KFCurveKeyBits::SetHalf(int word, bool high, int16_t value)
{
    // Going through uint16_t keeps a negative value from sign-extending into the other half of the
    // word.
    uint32_t bits = static_cast<uint16_t>(value);
    if (high)
        mWords[word] = (mWords[word] & 0x0000FFFFu) | (bits << 16);
    else
        mWords[word] = (mWords[word] & 0xFFFF0000u) | bits;
}

// Returns a float despite its name. Odd indexes pick the high half, indexes 2 and 3 come from word
// 2, and indexes 4 and 5 come from word 3.
float KFCurveKeyBits::GetDataDouble(int index) const
{
    switch (index)
    {
    case 0:
    case 1:
        return GetWordFloat(index);
    case 2:
    case 3:
        return KFCurveDecodeWeight(GetHalf(2, index == 3));
    case 4:
    case 5:
        return KFCurveDecodeWeight(GetHalf(3, index == 5));
    default:
        return 0.0f;
    }
}

void KFCurveKeyBits::SwitchToCubic(int interpolation)
{
    // Only a change from non-cubic to cubic resets the data; a key that is already cubic keeps its
    // weights. The weighted and velocity flags are cleared, both weights become 3333 and word 3 is
    // zeroed, which sets both velocities to 0.
    if (!IsCubic() && (static_cast<uint32_t>(interpolation) & KFCurveFlag::Cubic))
    {
        mFlags &= ~(KFCurveFlag::WeightedMask | KFCurveFlag::VelocityMask);
        SetHalf(2, false, KFCurveDefaultWeightStored);
        SetHalf(2, true, KFCurveDefaultWeightStored);
        mWords[3] = 0;
    }
}

void KFCurveKeyBits::SetInterpolation(int interpolation)
{
    SwitchToCubic(interpolation);
    // SwitchToCubic has to run before the interpolation bits change, because it tests the old
    // interpolation.
    mFlags = (mFlags & ~KFCurveFlag::InterpolationMask) | (static_cast<uint32_t>(interpolation) & KFCurveFlag::InterpolationMask);
}

void KFCurveKeyBits::Set(int interpolation, int tangentMode, float data0, float data1, int weightedMode, float weight0,
                         float weight1, float velocity0, float velocity1)
{
    SetInterpolation(interpolation);
    uint32_t mode = static_cast<uint32_t>(tangentMode);
    // GenericTimeIndependent is added only when the resulting interpolation is cubic and the 0x100
    // auto bit is set.
    if (IsCubic() && (mode & KFCurveFlag::TangeantAuto))
        mode |= KFCurveFlag::GenericTimeIndependent;
    mFlags = (mFlags & ~KFCurveFlag::TangentMask) | (mode & KFCurveFlag::TangentMask);
    SetWordFloat(0, data0);
    SetWordFloat(1, data1);
    mFlags = (mFlags & ~KFCurveFlag::WeightedMask) | (static_cast<uint32_t>(weightedMode) & KFCurveFlag::WeightedMask);
    SetHalf(2, false, KFCurveEncodeWeight(weight0));
    SetHalf(2, true, KFCurveEncodeWeight(weight1));
    SetHalf(3, false, KFCurveEncodeVelocity(velocity0));
    SetHalf(3, true, KFCurveEncodeVelocity(velocity1));
    mFlags &= ~KFCurveFlag::TangeantShowMask;
}

void KFCurveKeyBits::SetTCB(float tension, float continuity, float bias)
{
    SwitchToCubic(KFCurveFlag::Cubic);
    // 0x7D06 clears the Constant and Linear bits and every tangent bit apart from 0x200. Word 2
    // then receives the bias float, which overwrites the two weights that SwitchToCubic may have
    // just written.
    mFlags = (mFlags & ~0x7D06u) | KFCurveFlag::TangeantTCB | KFCurveFlag::Cubic;
    SetWordFloat(0, tension);
    SetWordFloat(1, continuity);
    SetWordFloat(2, bias);
    mFlags &= ~KFCurveFlag::TangeantShowMask;
}

void KFCurveKeyBits::SetDataFloat(int index, float value)
{
    switch (index)
    {
    case 0:
    case 1:
        SetWordFloat(index, value);
        break;
    case 2:
    case 3:
        SetHalf(2, index == 3, KFCurveEncodeWeight(value));
        break;
    case 4:
    case 5:
        SetHalf(3, index == 5, KFCurveEncodeVelocity(value));
        break;
    default:
        break;
    }
}

// Because the words are compared as floats, a NaN bit pattern never matches itself, and +0 matches
// -0 even though their bits differ.
bool KFCurveKeyBits::SameContents(const KFCurveKeyBits& other) const
{
    if (mFlags != other.mFlags)
        return false;
    for (int w = 0; w < 4; ++w)
        if (!(GetWordFloat(w) == other.GetWordFloat(w)))
            return false;
    return true;
}

void KFCurveKey::Set(FbxTime time, float value, int interpolation, int tangentMode, float data0, float data1,
                     int weightedMode, float weight0, float weight1, float velocity0, float velocity1)
{
    mTime = time.Get();
    mValue = value;
    KFCurveKeyBits::Set(interpolation, tangentMode, data0, data1, weightedMode, weight0, weight1, velocity0, velocity1);
}

void KFCurveKey::SetTCB(FbxTime time, float value, float tension, float continuity, float bias)
{
    mTime = time.Get();
    mValue = value;
    KFCurveKeyBits::SetTCB(tension, continuity, bias);
}

FbxAnimCurveKey::FbxAnimCurveKey()
{
    // The defaults give a cubic auto key. Since the flags start at 0, SwitchToCubic runs, and the
    // default weights are then encoded as 3333 each.
    mKey.Set(FbxTime(0), 0.0f);
}

FbxAnimCurveKeyBase& FbxAnimCurveKey::operator=(const FbxAnimCurveKeyBase& other)
{
    if (&other == this)
        return *this;
    SetTime(other.GetTime());
    mKey.mValue = other.GetValue();
    // A source of any other type supplies only its time and value; this key keeps its own flags
    // and words.
    if (const FbxAnimCurveKey* key = dynamic_cast<const FbxAnimCurveKey*>(&other))
    {
        mKey.mFlags = key->mKey.mFlags;
        memcpy(mKey.mWords, key->mKey.mWords, sizeof mKey.mWords);
    }
    return *this;
}

void FbxAnimCurveKey::Set(FbxTime time, float value)
{
    mKey.Set(time, value);
}

void FbxAnimCurveKey::SetTCB(FbxTime time, float value, float tension, float continuity, float bias)
{
    mKey.SetTCB(time, value, tension, continuity, bias);
}

void FbxAnimCurveKey::SetTangentMode(int mode)
{
    mKey.mFlags = (mKey.mFlags & ~KFCurveFlag::TangentMask) | (static_cast<uint32_t>(mode) & KFCurveFlag::TangentMask);
}

void FbxAnimCurveKey::SetTangentWeightMode(int mode, int mask)
{
    uint32_t m = static_cast<uint32_t>(mask) & KFCurveFlag::WeightedMask;
    // Only bits that are in both the mask and WeightedMask change; for example, mask WeightedRight
    // alters bit 0x1000000 alone.
    mKey.mFlags = (static_cast<uint32_t>(mode) & m) | (mKey.mFlags & ~m);
}

void FbxAnimCurveKey::SetTangentVelocityMode(int mode, int mask)
{
    uint32_t m = static_cast<uint32_t>(mask) & KFCurveFlag::VelocityMask;
    mKey.mFlags = (static_cast<uint32_t>(mode) & m) | (mKey.mFlags & ~m);
}

void KFCurveKeyBits::SetWeightAndAdjustSlope(int index, double weight)
{
    if (index != 2 && index != 3)
        return;
    double w = weight < 0.99 ? weight : 0.99;
    // This truncates without the nudge and has no lower clamp; any value that comes out
    // non-positive becomes 1.
    int n = w > 0.0 ? static_cast<int>(w * 9999.0) : 0;
    if (n <= 0)
        n = 1;
    // Example: w = 0.00005 gives n = 0, which is raised to 1, so the slope is scaled by 0.49995.
    // Index 2 adjusts slope word 0 and index 3 adjusts word 1.
    if (w < 0.010001)
    {
        int word = index - 2;
        double slope = GetWordFloat(word);
        SetWordFloat(word, static_cast<float>(slope * w * 9999.0 / n));
    }
    SetHalf(2, index == 3, static_cast<int16_t>(n));
}

void FbxAnimCurveKey::SetWeightAndAdjustSlope(int index, double weight)
{
    mKey.SetWeightAndAdjustSlope(index, weight);
}

void FbxAnimCurveKey::SetConstantMode(int mode)
{
    mKey.mFlags = (mKey.mFlags & ~KFCurveFlag::ConstantMask) | (static_cast<uint32_t>(mode) & KFCurveFlag::ConstantMask);
}

float FbxAnimCurveKey::GetDataFloat(int index) const
{
    // A TCB key exposes words 0 to 3 as raw floats, word 3 included; other keys go through the
    // weight and velocity decoding.
    if (IsTCB())
        return (index >= 0 && index < 4) ? mKey.GetWordFloat(index) : 0.0f;
    return mKey.GetDataDouble(index);
}

void FbxAnimCurveKey::SetDataFloat(int index, float value)
{
    if (IsTCB())
    {
        if (index >= 0 && index < 4)
            mKey.SetWordFloat(index, value);
        return;
    }
    // A non-TCB key encodes the value; the TCB branch above writes raw floats with no encoding.
    mKey.SetDataFloat(index, value);
}

void FbxAnimCurveKey::SetTangentVisibility(int bits)
{
    mKey.mFlags = (mKey.mFlags & ~KFCurveFlag::TangeantShowMask) | (static_cast<uint32_t>(bits) & KFCurveFlag::TangeantShowMask);
}

FbxAnimCurveKeyBase* FbxAnimCurveKeyCreate()
{
    void* memory = FbxMemAlloc(sizeof(FbxAnimCurveKey));
    // Placement new into FbxMemAlloc storage; a failed allocation returns null.
    return memory ? new (memory) FbxAnimCurveKey() : nullptr;
}

FbxAnimCurveKeyBase* FbxAnimCurveKeyCopy(const FbxAnimCurveKeyBase* key)
{
    if (!key)
        return nullptr;
    FbxAnimCurveKeyBase* copy = FbxAnimCurveKeyCreate();
    // The copy goes through the virtual operator=, so the flag bits come along only when the
    // source is an FbxAnimCurveKey.
    if (copy)
        *copy = *key;
    return copy;
}

void FbxAnimCurveKeyDestroy(FbxAnimCurveKeyBase* key)
{
    if (!key)
        return;
    // The destructor is called explicitly and FbxMemFree releases the storage, matching the create
    // function; delete must not be used.
    key->~FbxAnimCurveKeyBase();
    FbxMemFree(key);
}
