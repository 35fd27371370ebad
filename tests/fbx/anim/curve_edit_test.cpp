/*
 * Tests KFCurve key editing: adding and replacing keys, inserting and removing across block
 * boundaries, the per-key and all-keys attribute setters, and copying keys between curves. Keys
 * are stored in blocks of KFCurve::KeysPerBlock entries, reached through a block table. Each entry
 * points to a KFCurveKeyAttr that can be shared and is counted by mRefCount. The tests check this
 * layout through GetBlock, KeyGetEntry and CheckBlockTable. Change notices reach a ChangeLog
 * through CallbackRegister. Each ChangeLog is declared before the curves that report to it,
 * because destroying a curve reports as well. NewCurve, AddKey, AddUserKey and Sec come from the
 * shared curve_support helpers.
 */
#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

using namespace curve_test;

TEST(CurveEdit, AddingAtAnExistingTimeReplaces)
{
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 1.0f);
    AddKey(*curve, 1.0, 2.0f);
    KFCurveKey key;
    key.Set(Sec(1.0), 7.0f);
    int last = -1;
    // Adding at time 1 s, where a key already exists, overwrites that key in place. It returns
    // index 1 and leaves the count at 2.
    EXPECT_EQ(curve->KeyAdd(Sec(1.0), key, &last), 1);
    EXPECT_EQ(curve->KeyGetCount(), 2);
    EXPECT_EQ(curve->KeyGetValue(1), 7.0f);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x2108u);
}

TEST(CurveEdit, InsertAtZeroWithAFullBlock)
{
    ChangeLog log; // outlives the curves that report to it
    const int K = KFCurve::KeysPerBlock;
    CurvePtr curve = NewCurve();
    // Keys at 1 s through K s, with values equal to their times, fill exactly block 0.
    for (int i = 0; i < K; ++i)
        AddKey(*curve, i + 1, static_cast<float>(i + 1));
    EXPECT_EQ(curve->GetLastBlockIndex(), 0);
    // The pointer is saved so the test can check that the attribute moves with its key into the
    // new block.
    KFCurveKeyAttr* lastAttr = curve->KeyGetEntry(K - 1).mAttr;

    // The callback is registered only after filling the block, so the log sees nothing but the
    // insertion.
    curve->CallbackRegister(&ChangeLog::Callback, &log);
    KFCurveKey key;
    key.Set(Sec(0), 0.5f);
    // Time 0 is before every key, so the new key takes index 0. Every key shifts up one, and the
    // last one spills into a second block.
    EXPECT_EQ(curve->KeyAdd(Sec(0), key), 0);
    ASSERT_EQ(curve->KeyGetCount(), K + 1);
    EXPECT_EQ(curve->GetLastBlockIndex(), 1);
    // The old last key sits in slot 0 of the second block with its attribute.
    EXPECT_EQ(&curve->GetBlock(1)[0], &curve->KeyGetEntry(K));
    EXPECT_EQ(curve->GetBlock(1)[0].mValue, static_cast<float>(K));
    EXPECT_EQ(curve->GetBlock(1)[0].mAttr, lastAttr);
    // Slot 1 of the new block holds no key yet, so its attribute is null.
    EXPECT_EQ(curve->GetBlock(1)[1].mAttr, nullptr);
    for (int i = 0; i <= K; ++i)
    {
        EXPECT_EQ(curve->KeyGetTime(i), Sec(i)) << i;
        // After the shift, key i sits at i seconds. Its value is i, except for the inserted key 0,
        // which holds 0.5.
        EXPECT_EQ(curve->KeyGetValue(i), i == 0 ? 0.5f : static_cast<float>(i)) << i;
    }
    EXPECT_EQ(curve->KeyGet(0).mFlags, 0x2108u);
    ASSERT_FALSE(log.records.empty());
    EXPECT_TRUE(log.records.back().mFlags & 0x810u);
    // The last record starts at index 0, where the insertion happened.
    EXPECT_EQ(log.records.back().mFirstIndex, 0);
}

TEST(CurveEdit, AppendingInTimeOrderNeverShifts)
{
    // Appends land at the end with the curve's own hint: no key moves and the
    // reserve step grows the table by doubling.
    CurvePtr curve = NewCurve();
    // 3 × 64 full blocks plus 5 keys need 193 blocks. The test expects a table of 256 entries for
    // them.
    const int n = 3 * 64 * KFCurve::KeysPerBlock + 5;
    curve->BeginKeyEdit();
    for (int i = 0; i < n; ++i)
    {
        // Times i/30 s rise strictly, so every key lands at the end at index i.
        int index = AddKey(*curve, i / 30.0, static_cast<float>(i));
        ASSERT_EQ(index, i);
    }
    curve->EndKeyEdit();
    EXPECT_EQ(curve->GetTableEntries(), 256);
    EXPECT_TRUE(curve->CheckBlockTable());
    // All linear keys share one attribute after the block.
    KFCurveKeyAttr* shared = curve->KeyGetEntry(0).mAttr;
    // Each of the n keys holds a reference to the one shared attribute.
    EXPECT_EQ(shared->mRefCount, static_cast<uint32_t>(n));
    EXPECT_EQ(curve->KeyGetEntry(n - 1).mAttr, shared);
    EXPECT_EQ(shared->mFlags, 0x2104u);
    EXPECT_EQ(curve->KeyGetValue(n - 1), static_cast<float>(n - 1));
}

TEST(CurveEdit, RemoveKeepsTheNextKeysLeftTangent)
{
    CurvePtr curve = NewCurve();
    // Keys sit at i seconds with values i × i: 0, 1, 4, 9, 16.
    for (int i = 0; i < 5; ++i)
        AddUserKey(*curve, i, static_cast<float>(i * i), 0.5f, 0.25f);
    KeyLeftTangent tangent;
    tangent.mDerivative = 2.0f;
    tangent.mWeight = 0.5f;
    tangent.mVelocity = 0.25f;
    tangent.mWeighted = true;
    tangent.mVelocityMode = true;
    curve->KeySetLeftTangent(4, tangent, true);
    KeyLeftTangent before = curve->KeyGetLeftTangent(4);
    EXPECT_FLOAT_EQ(before.mDerivative, 2.0f);
    EXPECT_TRUE(before.mWeighted);

    // After key 3 is removed, the old key 4 (value 16) moves to index 3 and keeps every field of
    // its left tangent.
    EXPECT_TRUE(curve->KeyRemove(3));
    ASSERT_EQ(curve->KeyGetCount(), 4);
    EXPECT_EQ(curve->KeyGetValue(3), 16.0f);
    KeyLeftTangent after = curve->KeyGetLeftTangent(3);
    EXPECT_FLOAT_EQ(after.mDerivative, 2.0f);
    EXPECT_FLOAT_EQ(after.mWeight, before.mWeight);
    EXPECT_FLOAT_EQ(after.mVelocity, before.mVelocity);
    EXPECT_TRUE(after.mWeighted);
    EXPECT_TRUE(after.mVelocityMode);
    // The slot past the new end no longer points to an attribute.
    EXPECT_EQ(curve->KeyGetEntry(4).mAttr, nullptr);

    // With 4 keys left, index 4 is out of range, as is −1.
    EXPECT_FALSE(curve->KeyRemove(4));
    EXPECT_FALSE(curve->KeyRemove(-1));
}

TEST(CurveEdit, RemovingTheOnlyKeyKeepsItsValue)
{
    ChangeLog log; // outlives the curves that report to it
    CurvePtr curve = NewCurve();
    AddKey(*curve, 1.0, 42.0f);
    curve->CallbackRegister(&ChangeLog::Callback, &log);
    EXPECT_TRUE(curve->KeyRemove(0));
    EXPECT_EQ(curve->KeyGetCount(), 0);
    // Removing the last key stores its value, 42, as the curve's default.
    EXPECT_EQ(curve->GetDefaultValue(), 42.0f);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].mFlags, 0x1011u);
}

TEST(CurveEdit, RemoveRangesAndSpans)
{
    const int K = KFCurve::KeysPerBlock;
    // Each case sets inclusive or exclusive bounds, the range in seconds, the expected count, and
    // the value of the first key after the removed range.
    struct Case
    {
        bool inclusive;
        double start, end;
        int count;
        float firstKept;
    } cases[] = {
        {false, 2.0, 5.0, 6, 5.0f}, // keys 3 and 4
        {true, 2.0, 5.0, 4, 6.0f},  // keys 2 to 5
        {true, 1.5, 5.5, 4, 6.0f},  // between keys: same keys
        {false, 1.5, 2.0, 8, 2.0f}, // nothing strictly inside
    };
    for (const Case& c : cases)
    {
        CurvePtr curve = NewCurve();
        for (int i = 0; i < 8; ++i)
            AddKey(*curve, i, static_cast<float>(i));
        // The call succeeds on the fourth case even though it removes nothing. On an empty curve
        // it returns false.
        EXPECT_TRUE(curve->KeyRemoveBetween(Sec(c.start), Sec(c.end), c.inclusive));
        EXPECT_EQ(curve->KeyGetCount(), c.count) << c.start << " " << c.end;
        // This is the index of the first key kept after the range. With nothing removed, it is key
        // 2. Inclusive removal starts at key 2, so index 2 then holds 6. Exclusive removal keeps
        // key 2, so index 3 holds 5.
        int at = c.count == 8 ? 2 : (c.inclusive ? 2 : 3);
        EXPECT_EQ(curve->KeyGetValue(at), c.firstKept) << c.start << " " << c.end;
    }
    CurvePtr empty = NewCurve();
    EXPECT_FALSE(empty->KeyRemoveBetween(Sec(0), Sec(1), true));
    EXPECT_FALSE(empty->KeyRemoveRange(0, 1));

    // A range spanning whole blocks gives them back and closes the table.
    CurvePtr curve = NewCurve();
    // n = 4K + 3 keys fill blocks 0 to 4.
    const int n = 4 * K + 3;
    for (int i = 0; i < n; ++i)
        AddKey(*curve, i, static_cast<float>(i));
    EXPECT_EQ(curve->GetLastBlockIndex(), 4);
    // Indices 5 to 3K + 1 cover the tail of block 0, all of blocks 1 and 2, and the first two
    // slots of block 3. The two whole blocks are dropped, so the last block index falls from 4 to
    // 2.
    EXPECT_TRUE(curve->KeyRemoveRange(5, 3 * K + 1));
    const int removed = 3 * K + 1 - 5 + 1;
    ASSERT_EQ(curve->KeyGetCount(), n - removed);
    EXPECT_EQ(curve->GetLastBlockIndex(), 2);
    EXPECT_TRUE(curve->CheckBlockTable());
    for (int i = 0; i < curve->KeyGetCount(); ++i)
    {
        // Keys before index 5 keep their place. Later keys come from removed positions further on.
        int original = i < 5 ? i : i + removed;
        EXPECT_EQ(curve->KeyGetValue(i), static_cast<float>(original)) << i;
        EXPECT_NE(curve->KeyGetEntry(i).mAttr, nullptr) << i;
    }
    // Everything: the curve is cleared and keeps the first value as default.
    EXPECT_TRUE(curve->KeyRemoveRange(0, curve->KeyGetCount() - 1));
    EXPECT_EQ(curve->KeyGetCount(), 0);
    EXPECT_EQ(curve->GetDefaultValue(), 0.0f);
}

TEST(CurveEdit, AttributeSetters)
{
    ChangeLog log; // outlives the curves that report to it
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 0.0f, KFCurveFlag::Cubic);
    AddKey(*curve, 1.0, 1.0f, KFCurveFlag::Cubic);
    curve->CallbackRegister(&ChangeLog::Callback, &log);

    // Calling with and without the third argument leaves different flag words. The test checks
    // both exact results.
    curve->KeySetTangentMode(0, KFCurveFlag::TangeantAuto, true);
    EXPECT_EQ(curve->KeyGet(0).mFlags, 0x108u);
    curve->KeySetTangentMode(0, KFCurveFlag::TangeantAuto);
    EXPECT_EQ(curve->KeyGet(0).mFlags, 0x2108u);

    // Weights and velocities are stored as integers, which the Stored getters read back.
    curve->KeySetDataValue(0, KFCurveData::RightWeight, 1.5f);
    EXPECT_EQ(curve->KeyGetEntry(0).mAttr->GetRightWeightStored(), 9899);
    curve->KeySetDataValue(0, KFCurveData::NextLeftWeight, 0.0f);
    EXPECT_EQ(curve->KeyGetEntry(0).mAttr->GetNextLeftWeightStored(), 1);
    curve->KeySetDataValue(0, KFCurveData::RightVelocity, 2.0f);
    EXPECT_EQ(curve->KeyGetEntry(0).mAttr->GetRightVelocityStored(), 19998);
    size_t seen = log.records.size();
    // Setting a value equal to the one already stored sends no notice.
    curve->KeySetDataValue(0, KFCurveData::RightVelocity, 2.0f);
    EXPECT_EQ(log.records.size(), seen) << "an unchanged value records nothing";

    curve->KeySetTangentWeightMode(0, 0x3000000, 0x1000000);
    EXPECT_EQ(curve->KeyGetWeightedMode(0), 0x1000000);
    curve->KeySetTangentVelocityMode(0, 0x30000000, 0x30000000);
    EXPECT_EQ(static_cast<int>(curve->KeyGet(0).mFlags & KFCurveFlag::VelocityMask), 0x30000000);

    // Scaling tangents: factor 1 records nothing; user slopes scale.
    seen = log.records.size();
    curve->KeyMultTangent(0, 1.0f);
    EXPECT_EQ(log.records.size(), seen);
    // The key is switched to a user tangent so its stored slopes 2 and 3 become 4 and 6 when
    // multiplied by 2.
    curve->KeySetTangentMode(0, KFCurveFlag::TangeantUser);
    curve->KeySetDataFloat(0, 0, 2.0f);
    curve->KeySetDataFloat(0, 1, 3.0f);
    curve->KeyMultTangent(0, 2.0f);
    EXPECT_EQ(curve->KeyGetDataFloat(0, 0), 4.0f);
    EXPECT_EQ(curve->KeyGetDataFloat(0, 1), 6.0f);

    // KeySetTCB sets the time, the value and three parameters. Data float 2 reads back the third
    // parameter, −0.5.
    curve->KeySetTCB(1, Sec(1.0), 5.0f, 0.5f, 0.25f, -0.5f);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x208u);
    EXPECT_EQ(curve->KeyGetValue(1), 5.0f);
    EXPECT_EQ(curve->KeyGetDataFloat(1, 2), -0.5f);

    // KeySetAll rewrites the whole key at once: time, value, interpolation, tangent mode, slopes,
    // weight mode and weights.
    curve->KeySetAll(1, Sec(1.0), 6.0f, KFCurveFlag::Cubic, KFCurveFlag::TangeantUser, 1.0f, 2.0f, 0x1000000,
                     0.5f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x1000408u);
    EXPECT_EQ(curve->KeyGetValue(1), 6.0f);

    curve->KeySetBreak(1, true);
    EXPECT_TRUE(curve->KeyGetBreak(1));
    curve->KeySetConstantMode(1, KFCurveFlag::ConstantNext);
    curve->KeySetInterpolation(1, KFCurveFlag::Constant);
    EXPECT_EQ(curve->KeyGetConstantMode(1), 0x100);
    EXPECT_EQ(curve->KeyGetInterpolation(1), 0x2);
}

TEST(CurveEdit, AllKeysInterpolationKeepsSlopes)
{
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 0.0f);
    AddKey(*curve, 1.0, 2.0f);
    AddKey(*curve, 2.0, 2.0f);
    // The show bit is set on key 1 so the test can check that the all-keys setters clear it.
    curve->KeyGetEntry(1).mAttr->mFlags |= KFCurveFlag::TangeantShowLeft;
    // The slope is taken before the setters run, so the test can check that changing the
    // interpolation keeps it.
    float right = curve->KeyGetRightDerivative(0);
    curve->KeySetTangentModeAll(false, KFCurveFlag::TangeantUser);
    curve->KeySetInterpolationAll(false, KFCurveFlag::Cubic);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(curve->KeyGetInterpolation(i), KFCurveFlag::Cubic) << i;
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(0), right);
    // A user key without break stays smooth: its right side follows the left.
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 2.0f);
    EXPECT_FLOAT_EQ(curve->KeyGetLeftDerivative(2), 0.0f);
    EXPECT_EQ(curve->KeyGet(1).mFlags & KFCurveFlag::TangeantShowMask, 0u);
}

namespace {

// Cubic user keys (0 s, 0), (1 s, 2), (2 s, 2) with slopes 1; keys whose
// bit is set in `selected` carry SelectKey, in `shown` both display bits.
CurvePtr MarkedUserKeys(unsigned selected, unsigned shown)
{
    CurvePtr curve = NewCurve();
    const float values[] = {0.0f, 2.0f, 2.0f};
    for (int i = 0; i < 3; ++i) {
        AddUserKey(*curve, i, values[i], 1.0f, 1.0f);
        KFCurveKeyAttr* attr = curve->KeyGetEntry(i).mAttr;
        // Bit i selects key i. For example, 0b101 marks keys 0 and 2.
        if (selected & (1u << i)) attr->mFlags |= KFCurveFlag::SelectKey;
        if (shown & (1u << i)) attr->mFlags |= KFCurveFlag::TangeantShowMask;
    }
    return curve;
}

// Keeps only the tangent-mode bits of key i's flags, so the rows can compare modes directly.
uint32_t TangentBits(const KFCurve& curve, int i)
{
    return curve.KeyGet(i).mFlags & KFCurveFlag::TangentMask;
}

// Key 0 alone is selected; keys 1 and 2 show their tangents. Changing key 0
// hides the tangents of the key after it, as one display change, and leaves
// the rest of that key and key 2 alone.
void ExpectNextKeysTangentsHidden(const std::function<void(KFCurve&)>& change)
{
    ChangeLog log;  // outlives the curve, which reports its end
    // Key 0 is selected, and keys 1 and 2 show their tangents.
    CurvePtr curve = MarkedUserKeys(0b001, 0b110);
    const uint32_t next = curve->KeyGet(1).mFlags;
    curve->CallbackRegister(&ChangeLog::Callback, &log);
    const uint32_t before = curve->GetModificationCount();
    change(*curve);
    EXPECT_EQ(curve->KeyGet(1).mFlags, next & ~KFCurveFlag::TangeantShowMask);
    EXPECT_EQ(curve->KeyGet(2).mFlags & KFCurveFlag::TangeantShowMask, KFCurveFlag::TangeantShowMask);
    // Display changes are counted from bit 16 of the modification count, so shifting the
    // difference right by 16 counts them.
    EXPECT_EQ((curve->GetModificationCount() - before) >> 16, 1u) << "one display change";
    ASSERT_EQ(log.records.size(), 1u) << "one record at the end of the block";
    EXPECT_NE(log.records[0].mFlags & KFCurveChange::Selection, 0u);
    EXPECT_EQ(log.records[0].mLastIndex, 1);
}

} // namespace

TEST(CurveEdit, AllKeysSettersRows)
{
    using F = KFCurveFlag;
    // Each row pairs a description with a lambda. RunRows runs every row.
    VELDRUN::Testing::RunRows({
        {"KeySetInterpolationAll, selected only: the other keys keep theirs",
         [] {
             // Only keys 0 and 2 are selected, so key 1 stays cubic.
             CurvePtr curve = MarkedUserKeys(0b101, 0);
             curve->KeySetInterpolationAll(true, F::Linear);
             EXPECT_EQ(curve->KeyGetInterpolation(0), static_cast<int>(F::Linear));
             EXPECT_EQ(curve->KeyGetInterpolation(1), static_cast<int>(F::Cubic));
             EXPECT_EQ(curve->KeyGetInterpolation(2), static_cast<int>(F::Linear));
             EXPECT_FLOAT_EQ(curve->KeyGetRightDerivative(1), 1.0f) << "the skipped key keeps its slope";
         }},
        {"KeySetTangentModeAll, selected only: the other keys keep theirs",
         [] {
             // Only key 1 is selected. Keys 0 and 2 keep the user mode that AddUserKey gave them.
             CurvePtr curve = MarkedUserKeys(0b010, 0);
             curve->KeySetTangentModeAll(true, F::TangeantUserBreak);
             EXPECT_EQ(TangentBits(*curve, 0), static_cast<uint32_t>(F::TangeantUser));
             EXPECT_EQ(TangentBits(*curve, 1), static_cast<uint32_t>(F::TangeantUserBreak));
             EXPECT_EQ(TangentBits(*curve, 2), static_cast<uint32_t>(F::TangeantUser));
         }},
        {"KeySetInterpolationAll hides the next key's tangents",
         [] { ExpectNextKeysTangentsHidden([](KFCurve& c) { c.KeySetInterpolationAll(true, F::Linear); }); }},
        {"KeySetTangentModeAll hides the next key's tangents",
         [] { ExpectNextKeysTangentsHidden([](KFCurve& c) { c.KeySetTangentModeAll(true, F::TangeantUserBreak); }); }},
        {"a key that already has the new interpolation or tangent mode is left whole",
         [] {
             // Key 0, first in time, follows no changed key: a change would
             // zero its stored slopes (a linear key gets none back) and hide
             // its tangents.
             const std::function<void(KFCurve&)> setters[] = {
                 [](KFCurve& c) {
                     // Key 0 is made linear first, so the all-keys call finds it already in the
                     // target mode.
                     c.KeySetInterpolation(0, F::Linear);
                     c.KeySetInterpolationAll(false, F::Linear);
                 },
                 [](KFCurve& c) {
                     c.KeySetTangentMode(0, F::TangeantUserBreak, true);
                     c.KeySetTangentModeAll(false, F::TangeantUserBreak);
                 },
             };
             for (const auto& set : setters) {
                 // No key is selected, and only key 0 shows its tangents. The setters are called
                 // with false, so they apply to all keys.
                 CurvePtr curve = MarkedUserKeys(0, 0b001);
                 set(*curve);
                 const KFCurveKey key = curve->KeyGet(0);
                 EXPECT_EQ(key.mFlags & F::TangeantShowMask, F::TangeantShowMask);
                 // Words 0 and 1 still hold the slope 1 that MarkedUserKeys set.
                 EXPECT_EQ(key.GetWordFloat(0), 1.0f);
                 EXPECT_EQ(key.GetWordFloat(1), 1.0f);
             }
         }},
        {"KeySetTangentModeAll adds time independence to an auto tangent of a cubic key only",
         [] {
             CurvePtr curve = MarkedUserKeys(0, 0);
             // Key 0 is linear, so it gets plain auto. The cubic keys 1 and 2 also get
             // GenericTimeIndependent.
             curve->KeySetInterpolation(0, F::Linear);
             ASSERT_EQ(TangentBits(*curve, 0), static_cast<uint32_t>(F::TangeantUser));
             curve->KeySetTangentModeAll(false, F::TangeantAuto);
             EXPECT_EQ(TangentBits(*curve, 0), static_cast<uint32_t>(F::TangeantAuto)) << "linear";
             EXPECT_EQ(TangentBits(*curve, 1), static_cast<uint32_t>(F::TangeantAuto | F::GenericTimeIndependent));
             EXPECT_EQ(TangentBits(*curve, 2), static_cast<uint32_t>(F::TangeantAuto | F::GenericTimeIndependent));
             curve->KeySetTangentModeAll(false, F::TangeantUser);
             EXPECT_EQ(TangentBits(*curve, 1), static_cast<uint32_t>(F::TangeantUser)) << "and takes it away again";
         }},
    });
}

TEST(CurveEdit, CopiesShareAttributes)
{
    ChangeLog log; // outlives the curves that report to it
    CurvePtr source = NewCurve();
    for (int i = 0; i < 3; ++i)
        AddKey(*source, i, static_cast<float>(i));
    source->SetPostExtrapolation(KFCurveExtrapolation::Mirror);
    source->SetDefaultValue(4.0f);
    KFCurveKeyAttr* attr = source->KeyGetEntry(1).mAttr;
    uint32_t refs = attr->mRefCount;

    // A full copy shares each attribute, which adds one reference. Destroying the copy gives that
    // reference back.
    KFCurve* whole = source->Copy();
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->KeyGetCount(), 3);
    EXPECT_EQ(whole->KeyGetEntry(1).mAttr, attr);
    EXPECT_EQ(attr->mRefCount, refs + 1);
    EXPECT_EQ(whole->GetPostExtrapolation(), KFCurveExtrapolation::Mirror);
    EXPECT_EQ(whole->GetDefaultValue(), 4.0f);
    KFCurve::Destroy(whole);
    EXPECT_EQ(attr->mRefCount, refs);

    // The copy of the span from 0 s to 1 s is expected to hold no keys, though it keeps the
    // default of 4.
    KFCurve* span = source->Copy(Sec(0), Sec(1));
    EXPECT_EQ(span->KeyGetCount(), 0);
    EXPECT_EQ(span->GetDefaultValue(), 4.0f);
    KFCurve::Destroy(span);

    CurvePtr target = NewCurve();
    AddKey(*target, 0.0, 9.0f);
    // The target's key at 0 s (value 9) is replaced by source key 2, taking its value 2 and its
    // shared attribute.
    target->KeyAddFromCurve(Sec(0.0), *source, 2);
    EXPECT_EQ(target->KeyGetValue(0), 2.0f);
    EXPECT_EQ(target->KeyGetEntry(0).mAttr, source->KeyGetEntry(2).mAttr);
    // Appending only works after the last key. Time 0 is not after it, so the result is −1; at 3 s
    // the key lands at index 1.
    EXPECT_EQ(target->KeyAppendFromCurve(Sec(0.0), *source, 1), -1);
    EXPECT_EQ(target->KeyAppendFromCurve(Sec(3.0), *source, 1), 1);
    EXPECT_EQ(target->KeyGetEntry(1).mAttr, attr);
    EXPECT_EQ(target->KeyGetTime(1), Sec(3.0));

    // Destroying a curve delivers the removal and the destruction.
    KFCurve* doomed = KFCurve::Create();
    doomed->CallbackRegister(&ChangeLog::Callback, &log);
    KFCurve::Destroy(doomed);
    ASSERT_FALSE(log.records.empty());
    EXPECT_EQ(log.records.back().mFlags, 0x200u);
}
