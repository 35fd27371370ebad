#pragma once

#include <cstdint>

#include "fbx/base/FbxTime.h"

// Bits of the 32-bit key flag word. Bit 0x100 reads as ConstantNext on a
// constant key and as TangeantAuto on a cubic one: test the interpolation first.
struct KFCurveFlag
{
    enum : uint32_t
    {
        Constant = 0x2,
        Linear = 0x4,
        Cubic = 0x8,
        InterpolationMask = 0xE,

        ConstantStandard = 0x0,
        ConstantNext = 0x100,
        ConstantMask = 0x100,

        TangeantAuto = 0x100,
        TangeantTCB = 0x200,
        TangeantUser = 0x400,
        GenericBreak = 0x800,
        TangeantAutoBreak = TangeantAuto | GenericBreak,
        TangeantUserBreak = TangeantUser | GenericBreak,
        GenericClamp = 0x1000,
        GenericTimeIndependent = 0x2000,
        GenericClampProgressive = 0x6000,
        TangentMask = 0x7F00,
        TangentBaseMask = 0x0F00,

        SelectKey = 0x10000,
        SelectLeft = 0x20000,
        SelectRight = 0x40000,
        SelectMask = 0x70000,
        Marked4Manipulation = 0x80000,

        TangeantShowLeft = 0x100000,
        TangeantShowRight = 0x200000,
        TangeantShowMask = 0x300000,

        WeightedRight = 0x1000000,
        WeightedNextLeft = 0x2000000,
        WeightedMask = 0x3000000,

        VelocityRight = 0x10000000,
        VelocityNextLeft = 0x20000000,
        VelocityMask = 0x30000000
    };
};

// Data indexes of the get/set operations; their meaning follows the tangent mode.
struct KFCurveData
{
    enum : int
    {
        RightSlope = 0,
        NextLeftSlope = 1,
        RightWeight = 2,
        NextLeftWeight = 3,
        RightVelocity = 4,
        NextLeftVelocity = 5,
        RightAuto = 0,
        NextLeftAuto = 1,
        TCBTension = 0,
        TCBContinuity = 1,
        TCBBias = 2
    };
};

constexpr float KFCurveDefaultWeight = 0.33333334f;
constexpr int16_t KFCurveDefaultWeightStored = 3333;

// Weights are stored x 9999 after clamping to [1.0001e-4, 0.99]; velocities
// x 9999 without clamp except to what 16 bits hold. NaN encodes as the
// lowest weight and as velocity 0.
int16_t KFCurveEncodeWeight(double weight);
int16_t KFCurveEncodeVelocity(double velocity);
float KFCurveDecodeWeight(int16_t stored);

// Sets or clears bits of a flag word by a bool; true when all bits are set.
inline uint32_t KFCurveSetBits(uint32_t flags, uint32_t bits, bool on) { return on ? (flags | bits) : (flags & ~bits); }
inline bool KFCurveHasBits(uint32_t flags, uint32_t bits) { return (flags & bits) == bits; }

// Flag word tests: cubic interpolation, auto (0x100, 0x900) and user
// (0x400, 0xC00) tangents, TCB tangent bit.
inline bool KFCurveIsCubic(uint32_t flags)
{
    return (flags & KFCurveFlag::InterpolationMask) == KFCurveFlag::Cubic;
}
inline bool KFCurveIsAutoTangent(uint32_t flags)
{
    uint32_t mode = flags & KFCurveFlag::TangentBaseMask;
    return mode == KFCurveFlag::TangeantAuto || mode == KFCurveFlag::TangeantAutoBreak;
}
inline bool KFCurveIsUserTangent(uint32_t flags)
{
    uint32_t mode = flags & KFCurveFlag::TangentBaseMask;
    return mode == KFCurveFlag::TangeantUser || mode == KFCurveFlag::TangeantUserBreak;
}
inline bool KFCurveIsTCB(uint32_t flags)
{
    return (flags & KFCurveFlag::TangeantTCB) != 0;
}

// The attribute part of a key: the flag word and four 32-bit data words
// (0, 1 floats; 2 two 16-bit weights or a TCB bias float; 3 two 16-bit
// velocities). Words are kept as raw bit patterns.
struct KFCurveKeyBits
{
    uint32_t mFlags = 0;
    uint32_t mWords[4] = {0, 0, 0, 0};

    uint32_t GetInterpolation() const { return mFlags & KFCurveFlag::InterpolationMask; }
    uint32_t GetTangentMode(bool withGeneric = true) const
    {
        return mFlags & (withGeneric ? KFCurveFlag::TangentMask : KFCurveFlag::TangentBaseMask);
    }
    bool IsCubic() const { return (mFlags & KFCurveFlag::Cubic) != 0; }

    float GetWordFloat(int word) const;
    void SetWordFloat(int word, float value);
    // Signed 16-bit halves of words 2 and 3 (low: right, high: next-left).
    int16_t GetHalf(int word, bool high) const;
    void SetHalf(int word, bool high, int16_t value);

    int16_t GetRightWeightStored() const { return GetHalf(2, false); }
    int16_t GetNextLeftWeightStored() const { return GetHalf(2, true); }
    int16_t GetRightVelocityStored() const { return GetHalf(3, false); }
    int16_t GetNextLeftVelocityStored() const { return GetHalf(3, true); }

    // Index 0, 1 float; 2-5 stored / 9999 (no TCB case).
    float GetDataDouble(int index) const;

    // The set rule: interpolation switch, interpolation, tangent mode (with
    // GenericTimeIndependent added to a cubic auto tangent), slopes, weighted
    // mode, encoded weights and velocities, display bits cleared.
    void Set(int interpolation, int tangentMode, float data0, float data1, int weightedMode, float weight0,
             float weight1, float velocity0, float velocity1);
    // A non-cubic key becoming cubic gets default weights and no velocities;
    // then the interpolation bits.
    void SetInterpolation(int interpolation);
    // Cubic TCB with tension, continuity and bias in words 0, 1, 2.
    void SetTCB(float tension, float continuity, float bias);
    // 0, 1 float; 2, 3 encoded weight; 4, 5 encoded velocity.
    void SetDataFloat(int index, float value);
    // Weight index 2 or 3 quantised without the lower clamp; below 0.010001
    // the matching slope is rescaled so that slope x weight is kept.
    void SetWeightAndAdjustSlope(int index, double weight);

    // Flag words equal and the four words equal as floats.
    bool SameContents(const KFCurveKeyBits& other) const;

protected:
    void SwitchToCubic(int interpolation);
};

// A whole key passed by value.
struct KFCurveKey : KFCurveKeyBits
{
    int64_t mTime = 0;
    float mValue = 0.0f;

    void Set(FbxTime time, float value, int interpolation = KFCurveFlag::Cubic,
             int tangentMode = KFCurveFlag::TangeantAuto, float data0 = 0.0f, float data1 = 0.0f,
             int weightedMode = 0, float weight0 = KFCurveDefaultWeight, float weight1 = KFCurveDefaultWeight,
             float velocity0 = 0.0f, float velocity1 = 0.0f);
    void SetTCB(FbxTime time, float value, float tension = 0.0f, float continuity = 0.0f, float bias = 0.0f);
};

// The attribute a curve's keys point at, shared by reference count.
struct KFCurveKeyAttr : KFCurveKeyBits
{
    uint32_t mRefCount = 0;

    KFCurveKeyBits& Bits() { return *this; }
    const KFCurveKeyBits& Bits() const { return *this; }
};

// Key object behind the curve API's key handles.
class FbxAnimCurveKeyBase
{
public:
    virtual ~FbxAnimCurveKeyBase() = default;
    virtual FbxAnimCurveKeyBase& operator=(const FbxAnimCurveKeyBase& other) = 0;
    virtual void Set(FbxTime time, float value) = 0;
    virtual void SetTCB(FbxTime time, float value, float tension, float continuity, float bias) = 0;
    virtual float GetValue() const = 0;
    virtual void SetValue(float value) = 0;
    virtual int GetInterpolation() const = 0;
    virtual void SetInterpolation(int interpolation) = 0;
    virtual int GetTangentMode(bool withGeneric = false) const = 0;
    virtual void SetTangentMode(int mode) = 0;
    virtual int GetTangentWeightMode() const = 0;
    virtual void SetTangentWeightMode(int mode, int mask) = 0;
    virtual void SetWeightAndAdjustSlope(int index, double weight) = 0;
    virtual int GetTangentVelocityMode() const = 0;
    virtual void SetTangentVelocityMode(int mode, int mask) = 0;
    virtual int GetConstantMode() const = 0;
    virtual void SetConstantMode(int mode) = 0;
    virtual float GetDataFloat(int index) const = 0;
    virtual void SetDataFloat(int index, float value) = 0;
    virtual void SetTangentVisibility(int bits) = 0;
    virtual int GetTangentVisibility() const = 0;
    virtual void SetBreak(bool on) = 0;
    virtual bool GetBreak() const = 0;
    virtual FbxTime GetTime() const = 0;
    virtual void SetTime(FbxTime time) = 0;

protected:
    FbxAnimCurveKeyBase() = default;
    FbxAnimCurveKeyBase(const FbxAnimCurveKeyBase&) = default;
};

class FbxAnimCurveKey : public FbxAnimCurveKeyBase
{
public:
    FbxAnimCurveKey();
    FbxAnimCurveKey(const FbxAnimCurveKey& other) = default;

    FbxAnimCurveKeyBase& operator=(const FbxAnimCurveKeyBase& other) override;
    void Set(FbxTime time, float value) override;
    void SetTCB(FbxTime time, float value, float tension, float continuity, float bias) override;
    float GetValue() const override { return mKey.mValue; }
    void SetValue(float value) override { mKey.mValue = value; }
    int GetInterpolation() const override { return static_cast<int>(mKey.GetInterpolation()); }
    void SetInterpolation(int interpolation) override { mKey.SetInterpolation(interpolation); }
    int GetTangentMode(bool withGeneric = false) const override { return static_cast<int>(mKey.GetTangentMode(withGeneric)); }
    void SetTangentMode(int mode) override;
    int GetTangentWeightMode() const override { return static_cast<int>(mKey.mFlags & KFCurveFlag::WeightedMask); }
    void SetTangentWeightMode(int mode, int mask) override;
    void SetWeightAndAdjustSlope(int index, double weight) override;
    int GetTangentVelocityMode() const override { return static_cast<int>(mKey.mFlags & KFCurveFlag::VelocityMask); }
    void SetTangentVelocityMode(int mode, int mask) override;
    int GetConstantMode() const override { return static_cast<int>(mKey.mFlags & KFCurveFlag::ConstantMask); }
    void SetConstantMode(int mode) override;
    float GetDataFloat(int index) const override;
    void SetDataFloat(int index, float value) override;
    void SetTangentVisibility(int bits) override;
    int GetTangentVisibility() const override { return static_cast<int>(mKey.mFlags & KFCurveFlag::TangeantShowMask); }
    void SetBreak(bool on) override { mKey.mFlags = KFCurveSetBits(mKey.mFlags, KFCurveFlag::GenericBreak, on); }
    bool GetBreak() const override { return (mKey.mFlags & KFCurveFlag::GenericBreak) != 0; }
    FbxTime GetTime() const override { return FbxTime(mKey.mTime); }
    void SetTime(FbxTime time) override { mKey.mTime = time.Get(); }

    KFCurveKey& GetKey() { return mKey; }
    const KFCurveKey& GetKey() const { return mKey; }

private:
    bool IsTCB() const { return GetTangentMode(false) == static_cast<int>(KFCurveFlag::TangeantTCB); }

    KFCurveKey mKey;
};

// Make, copy and destroy key objects (storage from the FBX memory handlers).
FbxAnimCurveKeyBase* FbxAnimCurveKeyCreate();
FbxAnimCurveKeyBase* FbxAnimCurveKeyCopy(const FbxAnimCurveKeyBase* key);
void FbxAnimCurveKeyDestroy(FbxAnimCurveKeyBase* key);
