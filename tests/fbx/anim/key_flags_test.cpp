/*
 * Checks how curve keys pack their flags, weights and velocities. It covers the raw key's flag
 * word under interpolation and tangent switches, the key object's float data indexes, and the
 * fixed-point codec that stores weights and velocities as 16-bit integers. It also covers slope
 * compensation when a weight is set, the mask-based mode setters, and attribute comparison. Each
 * test builds keys from defaults through DefaultKey or Set and reads the packed words back, so
 * each expected hex value is the layout the key code produces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fbx/anim/KFCurveKey.h"

namespace {

// A key at time 0 with value 0 and Set's defaults, which the tests expect to carry the flag word
// 0x2108.
KFCurveKey DefaultKey()
{
    KFCurveKey key;
    key.Set(FbxTime(0), 0.0f);
    return key;
}

} // namespace

TEST(KeyFlags, DefaultKeyAndInterpolationSwitches)
{
    KFCurveKey key = DefaultKey();
    // 0x2108 splits into interpolation 0x8 and tangent mode 0x2100; GetTangentMode(false) leaves
    // out the 0x2000 bit and gives 0x100. Both weights start stored as 3333, which decodes to
    // 0.33333334.
    EXPECT_EQ(key.mFlags, 0x2108u);
    EXPECT_EQ(key.GetInterpolation(), 0x8u);
    EXPECT_EQ(key.GetTangentMode(true), 0x2100u);
    EXPECT_EQ(key.GetTangentMode(false), 0x100u);
    EXPECT_EQ(key.GetRightWeightStored(), 3333);
    EXPECT_EQ(key.GetNextLeftWeightStored(), 3333);
    EXPECT_EQ(key.mWords[3], 0u);

    // The bake's keys: tangent bits survive the switch to linear or constant.
    struct Case
    {
        int interpolation;
        uint32_t flags;
    } cases[] = {{KFCurveFlag::Linear, 0x2104}, {KFCurveFlag::Constant, 0x2102}, {KFCurveFlag::Cubic, 0x2108}};
    for (const Case& c : cases)
    {
        KFCurveKey k = DefaultKey();
        k.SetInterpolation(c.interpolation);
        EXPECT_EQ(k.mFlags, c.flags) << c.interpolation;
    }

    // Back to cubic: weights 3333, velocities 0, weighted and velocity bits cleared.
    KFCurveKey k = DefaultKey();
    // Marks the key weighted on the right and with a next-left velocity, and stores a right weight
    // of 100, so the return to cubic has something to reset.
    k.mFlags |= KFCurveFlag::WeightedRight | KFCurveFlag::VelocityNextLeft;
    k.SetHalf(2, false, 100);
    k.SetHalf(3, true, 55);
    k.SetInterpolation(KFCurveFlag::Linear);
    // Linear keeps the stored weight 100; only the switch back to cubic restores 3333 and clears
    // the bits set above.
    EXPECT_EQ(k.GetRightWeightStored(), 100);
    k.SetInterpolation(KFCurveFlag::Cubic);
    EXPECT_EQ(k.mFlags, 0x2108u);
    EXPECT_EQ(k.GetRightWeightStored(), 3333);
    EXPECT_EQ(k.GetNextLeftWeightStored(), 3333);
    EXPECT_EQ(k.mWords[3], 0u);
}

TEST(KeyFlags, TangentModeAsymmetryAndTCB)
{
    // The key object stores the mode as given; the set rule adds time independence.
    FbxAnimCurveKey object;
    // Through the key object the mode reads back as 0x100 with no 0x2000 bit; KFCurveKey::Set adds
    // 0x2000 for a cubic key but not for a linear one.
    object.SetTangentMode(KFCurveFlag::TangeantAuto);
    EXPECT_EQ(object.GetTangentMode(true), 0x100);
    KFCurveKey key;
    key.Set(FbxTime(0), 0.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantAuto);
    EXPECT_EQ(key.GetTangentMode(true), 0x2100u);
    key.Set(FbxTime(0), 0.0f, KFCurveFlag::Linear, KFCurveFlag::TangeantAuto);
    EXPECT_EQ(key.GetTangentMode(true), 0x100u);

    KFCurveKey tcb = DefaultKey();
    // The TCB mode replaces the tangent bits: 0x2108 becomes 0x208, which drops 0x2000 and 0x100
    // and keeps cubic interpolation 0x8.
    tcb.SetTCB(FbxTime(5), 2.0f, 0.5f, 0.0f, -0.25f);
    EXPECT_EQ(tcb.mFlags, 0x208u);
    EXPECT_EQ(tcb.mTime, 5);
    FbxAnimCurveKey tcbObject;
    // On a TCB key object, data indexes 0 to 2 hold the three TCB parameters as given, and each
    // can be written back alone.
    tcbObject.SetTCB(FbxTime(0), 0.0f, 0.5f, 0.0f, -0.25f);
    EXPECT_EQ(tcbObject.GetDataFloat(0), 0.5f);
    EXPECT_EQ(tcbObject.GetDataFloat(1), 0.0f);
    EXPECT_EQ(tcbObject.GetDataFloat(2), -0.25f);
    tcbObject.SetDataFloat(2, 0.75f);
    EXPECT_EQ(tcbObject.GetDataFloat(2), 0.75f);

    // A cubic key that was weighted keeps its weighted bits through SetTCB.
    KFCurveKey weighted = DefaultKey();
    weighted.mFlags |= KFCurveFlag::WeightedRight | KFCurveFlag::TangeantShowLeft;
    // The expected word keeps WeightedRight but not TangeantShowLeft.
    weighted.SetTCB(FbxTime(0), 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(weighted.mFlags, 0x208u | KFCurveFlag::WeightedRight);

    FbxAnimCurveKey user;
    // 0xC00 reads as broken, and clearing the break leaves 0x400, so the break is the 0x800 bit.
    user.SetTangentMode(0xC00);
    EXPECT_TRUE(user.GetBreak());
    user.SetBreak(false);
    EXPECT_EQ(user.GetTangentMode(true), 0x400);
}

TEST(KeyFlags, WeightAndVelocityCodec)
{
    struct Case
    {
        double in;
        int16_t weight;
    } weights[] = {{1.0, 9899}, {1.5, 9899}, {0.0, 1}, {0.5, 4999}, {0.33333334f, 3333}, {-3.0, 1},
                   {std::numeric_limits<double>::quiet_NaN(), 1}};
    // The expected values follow x × 9999, truncated and clamped to 1..9899: 0.5 gives 4999.5 →
    // 4999, 1.0 and 1.5 clamp to 9899, and 0, negative values and NaN all give 1.
    for (const Case& c : weights)
        EXPECT_EQ(KFCurveEncodeWeight(c.in), c.weight) << c.in;
    struct VCase
    {
        double in;
        int16_t velocity;
    } velocities[] = {{1.0, 9999}, {-0.5, -4999}, {2.0, 19998}, {0.0, 0}, {10.0, 32767}, {-10.0, -32767},
                      {std::numeric_limits<double>::infinity(), 32767}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    // Velocities use the same × 9999 scale, truncate towards zero and saturate at ±32767: −0.5
    // gives −4999, 2.0 gives 19998, 10 and infinity saturate, and NaN gives 0.
    for (const VCase& c : velocities)
        EXPECT_EQ(KFCurveEncodeVelocity(c.in), c.velocity) << c.in;
    EXPECT_EQ(KFCurveDecodeWeight(3333), 0.33333334f);
    // What is read back stores the same number again (tangents re-applied
    // after a removal keep their weights and velocities).
    for (int n = 1; n <= 9899; ++n)
        ASSERT_EQ(KFCurveEncodeWeight(KFCurveDecodeWeight(static_cast<int16_t>(n))), n);
    // Velocities are read back through KFCurveDecodeWeight as well, so the one n / 9999 decoder
    // must round-trip every value in the full ±32767 range.
    for (int n = -32767; n <= 32767; ++n)
        ASSERT_EQ(KFCurveEncodeVelocity(KFCurveDecodeWeight(static_cast<int16_t>(n))), n);
    EXPECT_NEAR(KFCurveDecodeWeight(9899), 0.99f, 1e-5);

    // Data indexes of a non-TCB key object.
    FbxAnimCurveKey key;
    // Writing a weight or velocity through the key object encodes it: 0.5 and −0.5 are stored as
    // 4999 and −4999, while a slope keeps its float as given.
    key.SetDataFloat(KFCurveData::RightWeight, 0.5f);
    key.SetDataFloat(KFCurveData::NextLeftVelocity, -0.5f);
    key.SetDataFloat(KFCurveData::RightSlope, 7.0f);
    EXPECT_EQ(key.GetKey().GetRightWeightStored(), 4999);
    EXPECT_EQ(key.GetKey().GetNextLeftVelocityStored(), -4999);
    EXPECT_EQ(key.GetDataFloat(KFCurveData::RightSlope), 7.0f);
    EXPECT_FLOAT_EQ(key.GetDataFloat(KFCurveData::RightWeight), static_cast<float>(4999 / 9999.0));
    // The next-left weight was never written, so it reads the default 3333 / 9999.
    EXPECT_FLOAT_EQ(key.GetDataFloat(KFCurveData::NextLeftWeight), 0.33333334f);
}

TEST(KeyFlags, WeightWithSlopeCompensation)
{
    FbxAnimCurveKey key;
    key.Set(FbxTime(0), 0.0f);
    key.SetTangentMode(KFCurveFlag::TangeantUser);
    key.SetDataFloat(KFCurveData::RightSlope, 2.0f);
    // The stored weight clamps to 1, which decodes to 1/9999 and so is above the 0.00005 asked
    // for. The slope is scaled by 0.00005 × 9999 = 0.49995, so 2.0 becomes 0.9999.
    key.SetWeightAndAdjustSlope(KFCurveData::RightWeight, 0.00005);
    EXPECT_EQ(key.GetKey().GetRightWeightStored(), 1);
    EXPECT_NEAR(key.GetDataFloat(KFCurveData::RightSlope), 0.9999f, 1e-6);

    // Above 0.010001 the slope is left alone; the weight still has no lower clamp.
    key.SetDataFloat(KFCurveData::NextLeftSlope, 3.0f);
    key.SetWeightAndAdjustSlope(KFCurveData::NextLeftWeight, 0.5);
    EXPECT_EQ(key.GetKey().GetNextLeftWeightStored(), 4999);
    EXPECT_EQ(key.GetDataFloat(KFCurveData::NextLeftSlope), 3.0f);
    // An index that names no weight writes nothing, so the right weight keeps its stored 1.
    key.SetWeightAndAdjustSlope(4, 0.5); // not a weight index
    EXPECT_EQ(key.GetKey().GetRightWeightStored(), 1);
}

TEST(KeyFlags, KeyObjectsAndModeSetters)
{
    FbxAnimCurveKeyBase* key = FbxAnimCurveKeyCreate();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetInterpolation(), 0x8);
    EXPECT_EQ(key->GetTangentMode(true), 0x2100);
    EXPECT_EQ(key->GetDataFloat(KFCurveData::RightWeight), 0.33333334f);
    key->SetTime(FbxTime(1234));
    key->SetValue(4.5f);
    // Each mode setter writes only the bits inside its mask: 0x1 lies outside 0x30000000 and 0x8
    // outside the visibility bits, so the getters do not return them.
    key->SetTangentWeightMode(0x3000000, 0x1000000);
    key->SetTangentVelocityMode(0x30000000, 0x20000000 | 0x1);
    key->SetConstantMode(0x100);
    key->SetTangentVisibility(0x300000 | 0x8);
    EXPECT_EQ(key->GetTangentWeightMode(), 0x1000000);
    EXPECT_EQ(key->GetTangentVelocityMode(), 0x20000000);
    EXPECT_EQ(key->GetConstantMode(), 0x100);
    EXPECT_EQ(key->GetTangentVisibility(), 0x300000);

    // The copy keeps time, value and the whole flag word; copying or destroying null is accepted.
    FbxAnimCurveKeyBase* copy = FbxAnimCurveKeyCopy(key);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTime().Get(), 1234);
    EXPECT_EQ(copy->GetValue(), 4.5f);
    EXPECT_EQ(static_cast<FbxAnimCurveKey*>(copy)->GetKey().mFlags, static_cast<FbxAnimCurveKey*>(key)->GetKey().mFlags);
    EXPECT_EQ(FbxAnimCurveKeyCopy(nullptr), nullptr);
    FbxAnimCurveKeyDestroy(copy);
    FbxAnimCurveKeyDestroy(key);
    FbxAnimCurveKeyDestroy(nullptr);

    // KFCurveHasBits needs every bit of the mask: 0x2108 holds 0x2000 but not 0x4000, so 0x6000
    // fails.
    EXPECT_EQ(KFCurveSetBits(0x10, 0x3, true), 0x13u);
    EXPECT_EQ(KFCurveSetBits(0x13, 0x3, false), 0x10u);
    EXPECT_TRUE(KFCurveHasBits(0x2108, 0x2100));
    EXPECT_FALSE(KFCurveHasBits(0x2108, 0x6000));
}

TEST(KeyFlags, AttributesCompareAsFloats)
{
    KFCurveKeyAttr a;
    KFCurveKeyAttr b;
    a.Set(KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, 1.0f, 0.0f, 0, 0.5f, 0.5f, 0.0f, 0.0f);
    // SameContents ignores mRefCount and compares words as floats, so −0.0 matches 0.0, but an
    // extra select flag makes the attributes differ.
    b.Bits() = a.Bits();
    b.mRefCount = 9;
    EXPECT_TRUE(a.SameContents(b));
    b.SetWordFloat(1, -0.0f); // equal as a float
    EXPECT_TRUE(a.SameContents(b));
    b.mFlags |= KFCurveFlag::SelectKey;
    EXPECT_FALSE(a.SameContents(b));
    // The attribute setter has no TCB case: index 2 is a weight.
    KFCurveKeyAttr tcb;
    tcb.SetTCB(0.1f, 0.2f, 0.3f);
    tcb.SetDataFloat(2, 0.5f);
    // Despite the SetTCB above, 0.5 at index 2 is encoded like any weight, as 4999.
    EXPECT_EQ(tcb.GetRightWeightStored(), 4999);
}
