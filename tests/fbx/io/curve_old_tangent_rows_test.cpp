// The tangent letters of cubic keys in the old per-key "Key" list: what
// each letter makes of the key, what it reads after itself and what it does
// to the key before, by key version.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fbx/anim/KFCurve.h"
#include "fbx/anim/KFCurveKey.h"
#include "fbx/base/FbxStatus.h"
#include "fbx/io/FbxCurveFieldReader.h"
#include "fbx/io/FbxFieldIO.h"
#include "tests/fixtures/Rows.h"

namespace curve_old_tangent_rows_test {

using F = KFCurveFlag;

// Deleter for the Curve alias, so curves are released through KFCurve::Destroy instead of delete.
struct CurveDestroyer
{
    void operator()(KFCurve* curve) const { KFCurve::Destroy(curve); }
};
using Curve = std::unique_ptr<KFCurve, CurveDestroyer>;

class CurveOldTangentRowsTest : public ::testing::Test
{
protected:
    // Each test gets fresh KFCurve globals, and every KFCurve::Create in Read runs between these
    // two calls.
    void SetUp() override { KFCurve::InitGlobals(); }
    void TearDown() override { KFCurve::ReleaseGlobals(); }

    // The curve a text file reads from an "AnimationCurve" block holding an
    // old list of `count` keys of the key version.
    static Curve Read(int keyVersion, int count, const std::string& keys)
    {
        // Read(4003, 2, "0,1,L,1000,2,U,a") builds "KeyVer: 4003", "KeyCount: 2" and "Key:
        // 0,1,L,1000,2,U,a": each key is a time, a value, an interpolation letter and, for U, a
        // tangent letter followed by its own data.
        std::string text =
            "; FBX 7.4.0 project file\nAnimationCurve:  {\nDefault: 0\nKeyVer: " + std::to_string(keyVersion) +
            "\nKeyCount: " + std::to_string(count) + "\nKey: " + keys + "\n}\n";
        FbxStatus status;
        FbxFieldIO io(&status);
        io.SetFbx7Mode(true);
        Curve curve(KFCurve::Create());
        // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
        // returns a value; a failed open still hands back the curve, and the row's key-count check
        // then fails.
        EXPECT_TRUE(io.ProjectOpenOnMemory(text.data(), text.size())) << status.GetMessage().Buffer();
        EXPECT_TRUE(io.FieldReadBegin("AnimationCurve") && io.FieldReadBlockBegin());
        // The reader works on io positioned inside the block; block end and then field end close
        // what FieldReadBegin and FieldReadBlockBegin opened, in reverse order.
        FbxCurveFieldReader in(io);
        EXPECT_TRUE(curve->Retrieve(in));
        io.FieldReadBlockEnd();
        io.FieldReadEnd();
        return curve;
    }
};

// Key index's flag word and data words 0 and 1 as floats.
void ExpectKey(KFCurve& curve, int index, uint32_t flags, float word0, float word1)
{
    SCOPED_TRACE(index);
    // A failed ASSERT here returns from ExpectKey only, so the calling row goes on with its other
    // checks.
    ASSERT_LT(index, curve.KeyGetCount());
    // mFlags combines interpolation, tangent mode and weight and clamp bits, so each row's flags
    // value is the OR of all of them.
    const KFCurveKey key = curve.KeyGet(index);
    EXPECT_EQ(key.mFlags, flags);
    EXPECT_EQ(key.GetWordFloat(0), word0);
    EXPECT_EQ(key.GetWordFloat(1), word1);
}

TEST_F(CurveOldTangentRowsTest, TangentLettersOfCubicKeys)
{
    // Each row pairs a name with a lambda that reads one key list and checks the keys it produces.
    VELDRUN::Testing::RunRows({
        {"A after a linear key before 4004 leaves a right auto of -100",
         [] {
             // Key 0 is linear at time 0 with value 1; key 1 at 1000 with value 2 is cubic with
             // tangent letter a, and since 4003 is before 4004 its word 0 becomes -100.
             Curve c = Read(4003, 2, "0,1,L,1000,2,U,a");
             ASSERT_EQ(c->KeyGetCount(), 2);
             ExpectKey(*c, 1, F::Cubic | F::TangeantAuto, -100.0f, 0.0f);
         }},
        {"A after a cubic user key before 4004 flattens that key's next-left slope",
         [] {
             // Key 0 is a user key with slopes 0.5 and 0.75 and weight letter n; key 1's A in 4003
             // resets key 0's word 1 from 0.75 to 0.
             Curve c = Read(4003, 2, "0,1,U,s,0.5,0.75,n,1000,2,U,A");
             ASSERT_EQ(c->KeyGetCount(), 2);
             ExpectKey(*c, 0, F::Cubic | F::TangeantUser, 0.5f, 0.0f);
             ExpectKey(*c, 1, F::Cubic | F::TangeantAuto, 0.0f, 0.0f);
         }},
        {"A in 4000 reads its next-left auto",
         [] {
             // In 4000 the a letter is followed by one number, so 0.25 ends up as key 1's word 1.
             Curve c = Read(4000, 2, "0,1,L,1000,2,U,a,0.25");
             ASSERT_EQ(c->KeyGetCount(), 2);
             ExpectKey(*c, 1, F::Cubic | F::TangeantAuto, -100.0f, 0.25f);
         }},
        {"A from 4005 reads a clamp letter and drops the previous key's next-left weight",
         [] {
             // Key 0's next-left weight 0.4 (3999) is weighted until key 1's
             // auto tangent sets it back to 3333, unweighted.
             Curve c = Read(4006, 2, "0,1,U,s,0.5,0.75,l,0.4,1000,2,U,a,b");
             // In 4006, key 1's letter b after a is read as its clamp letter.
             ASSERT_EQ(c->KeyGetCount(), 2);
             ExpectKey(*c, 0, F::Cubic | F::TangeantUser, 0.5f, 0.75f);
             EXPECT_EQ(c->KeyGet(0).GetNextLeftWeightStored(), 3333);
             ExpectKey(*c, 1, F::Cubic | F::TangeantAuto | 0x3000u, 0.0f, 0.0f);
         }},
        {"D takes a next-left auto, both weights and a clamp",
         [] {
             // D reads 0.5 into word 1, then weight letter a with weights 0.2 and 0.6, then clamp
             // letter c; the weights come back stored as 1999 and 5999.
             Curve c = Read(4006, 2, "0,1,L,1000,2,U,D,0.5,a,0.2,0.6,c");
             ASSERT_EQ(c->KeyGetCount(), 2);
             ExpectKey(*c, 1, F::Cubic | F::TangeantAuto | F::GenericClamp | F::WeightedMask, 0.0f, 0.5f);
             EXPECT_EQ(c->KeyGet(1).GetRightWeightStored(), 1999);
             EXPECT_EQ(c->KeyGet(1).GetNextLeftWeightStored(), 5999);
         }},
        {"D before 4002 reads no weight letter after a key that was not B",
         [] {
             // In 4001 no weight letter follows d's 0.5, so 2000 is read as key 2's time; that key
             // must come out intact at time 2000, with value 3, linear.
             Curve c = Read(4001, 3, "0,1,L,1000,2,U,d,0.5,2000,3,L");
             ASSERT_EQ(c->KeyGetCount(), 3);
             EXPECT_EQ(c->KeyGetTangentMode(1), static_cast<int>(F::TangeantAuto));
             EXPECT_EQ(c->KeyGetTime(2).Get(), 2000);
             EXPECT_EQ(c->KeyGetValue(2), 3.0f);
             EXPECT_EQ(c->KeyGetInterpolation(2), static_cast<int>(F::Linear));
         }},
        {"P stays auto while its left and right autos agree, else breaks",
         [] {
             // Key 1: left auto 0.25 (key 0's next-left) and right auto
             // -0.25 sum to 0. Key 2: 0 and 0.5 do not.
             Curve c = Read(4005, 3, "0,1,U,p,0,0.25,n,c,1000,2,U,P,-0.25,0,n,n,2000,3,U,p,0.5,0,n,n");
             // Key 0 has p with 0 and 0.25, weight n and clamp c. Key 1 has P with right -0.25,
             // and its left 0.25 comes from key 0's word 1, so the sum is 0 and it stays auto. Key
             // 2 has right 0.5 against key 1's next-left 0, so it breaks.
             ASSERT_EQ(c->KeyGetCount(), 3);
             ExpectKey(*c, 0, F::Cubic | F::TangeantAuto | F::GenericClamp, 0.0f, 0.25f);
             ExpectKey(*c, 1, F::Cubic | F::TangeantAuto, -0.25f, 0.0f);
             ExpectKey(*c, 2, F::Cubic | F::TangeantAutoBreak, 0.5f, 0.0f);
         }},
        {"Q is auto with break, with a right weight and a time-independent clamp",
         [] {
             // Q reads two autos of 0.5 and -0.5, then r with a right weight of 0.3 (stored as
             // 2999), then clamp letter i for time-independent.
             Curve c = Read(4006, 1, "0,1,U,Q,0.5,-0.5,r,0.3,i");
             ASSERT_EQ(c->KeyGetCount(), 1);
             ExpectKey(*c, 0, F::Cubic | F::TangeantAutoBreak | F::GenericTimeIndependent | F::WeightedRight, 0.5f,
                       -0.5f);
             EXPECT_EQ(c->KeyGet(0).GetRightWeightStored(), 2999);
         }},
        {"in 4005 the clamp letter i is unknown and drops the key",
         [] {
             // Key 0's i is not a clamp letter in 4005, so key 0 is dropped and the key at time
             // 1000 becomes index 0.
             Curve c = Read(4005, 2, "0,1,U,q,0.5,-0.5,n,i,1000,2,L");
             ASSERT_EQ(c->KeyGetCount(), 1);
             EXPECT_EQ(c->KeyGetTime(0).Get(), 1000);
         }},
        {"S is user and B user with break, each with two slopes",
         [] {
             // Both S and b read two slopes into words 0 and 1, followed by weight letter n.
             Curve c = Read(4006, 2, "0,1,U,S,0.5,0.75,n,1000,2,U,b,-1,2,n");
             ASSERT_EQ(c->KeyGetCount(), 2);
             ExpectKey(*c, 0, F::Cubic | F::TangeantUser, 0.5f, 0.75f);
             ExpectKey(*c, 1, F::Cubic | F::TangeantUserBreak, -1.0f, 2.0f);
         }},
        {"S before 4000 hands its right slope to a cubic auto key before it",
         [] {
             // In version 3000, key 1's right slope 0.5 is written into word 1 of key 0, which is
             // a cubic auto key.
             Curve c = Read(3000, 2, "0,1,U,a,1000,2,U,s,0.5,0.75");
             ASSERT_EQ(c->KeyGetCount(), 2);
             EXPECT_EQ(c->KeyGet(0).GetWordFloat(1), 0.5f);
         }},
        {"T is TCB with tension, continuity and bias",
         [] {
             // T reads three numbers into words 0, 1 and 2, in that order.
             Curve c = Read(4006, 1, "0,1,U,T,0.25,-0.5,0.75");
             ASSERT_EQ(c->KeyGetCount(), 1);
             ExpectKey(*c, 0, F::Cubic | F::TangeantTCB, 0.25f, -0.5f);
             EXPECT_EQ(c->KeyGet(0).GetWordFloat(2), 0.75f);
         }},
        {"an unknown tangent letter drops its key",
         [] {
             // Key 0's letter x is unknown, so that key is dropped and the key at time 1000 with
             // value 2 becomes index 0.
             Curve c = Read(4006, 2, "0,1,U,x,1000,2,L");
             ASSERT_EQ(c->KeyGetCount(), 1);
             EXPECT_EQ(c->KeyGetTime(0).Get(), 1000);
             EXPECT_EQ(c->KeyGetValue(0), 2.0f);
         }},
    });
}

} // namespace curve_old_tangent_rows_test
