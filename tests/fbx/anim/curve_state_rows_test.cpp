// The curve engine's switches and reads that only the readers and other
// tools use: the merge switch and threshold, the two compaction holds, the
// cached value, a key's own attribute on demand and the constant key entry.
// Each row follows the switch to what it governs: whether the end of a
// modification block lets neighbouring keys share one attribute.
#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

#include <functional>
#include <vector>

using namespace curve_test;

namespace curve_state_rows_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

// Adds count keys of equal attributes in one modification block (each key
// gets one of its own) and answers how many end up on the first key's.
int SharingAfterBlock(KFCurve& curve, int count)
{
    // Opening a block defers the end-of-block work, including the merge, until EndKeyEdit.
    curve.BeginKeyEdit();
    for (int i = 0; i < count; ++i) {
        KFCurveKey key;
        key.Set(Sec(i), 0.0f);
        curve.KeyAdd(Sec(i), key);
    }
    curve.EndKeyEdit();
    int sharing = 0;
    // Key 0 counts itself, so 1 means no other key shares its attribute and count means every key
    // does.
    for (int i = 0; i < curve.KeyGetCount(); ++i) sharing += curve.KeyGetEntry(i).mAttr == curve.KeyGetEntry(0).mAttr;
    return sharing;
}

// One row: the switches set on a fresh curve, the number of keys added in the block, and the
// expected count of keys sharing key 0's attribute.
struct MergeRow
{
    const char* name;
    std::function<void(KFCurve&)> configure;
    int keys;
    int sharing;  // keys on the first key's attribute after the block
};

TEST(CurveStateRows, MergeSwitchThresholdAndHoldsDecideTheEndOfBlockMerge)
{
    // The default threshold is a strict bound at 16: 17 keys merge, 16 do not. Threshold 20
    // likewise merges 21 keys but not 20. Thresholds 0 and -5 both act as 2, so 3 keys merge and 2
    // do not.
    const MergeRow rows[] = {
        {"as built: more than 16 keys merge", [](KFCurve&) {}, 17, 17},
        {"as built: 16 keys stay apart", [](KFCurve&) {}, 16, 1},
        {"merging switched off", [](KFCurve& c) { c.SetMergeAttributes(false); }, 17, 1},
        {"merging switched off and on again",
         [](KFCurve& c) {
             c.SetMergeAttributes(false);
             c.SetMergeAttributes(true);
         },
         17, 17},
        {"threshold 20: 20 keys stay apart", [](KFCurve& c) { c.SetMergeThreshold(20); }, 20, 1},
        {"threshold 20: 21 keys merge", [](KFCurve& c) { c.SetMergeThreshold(20); }, 21, 21},
        {"threshold 0 is taken as 2: 3 keys merge", [](KFCurve& c) { c.SetMergeThreshold(0); }, 3, 3},
        {"threshold -5 is taken as 2: 2 keys stay apart", [](KFCurve& c) { c.SetMergeThreshold(-5); }, 2, 1},
        {"hold A stops it", [](KFCurve& c) { c.SetCompactionHoldA(true); }, 17, 1},
        {"hold B stops it", [](KFCurve& c) { c.SetCompactionHoldB(true); }, 17, 1},
        {"both holds lifted again",
         [](KFCurve& c) {
             c.SetCompactionHoldA(true);
             c.SetCompactionHoldB(true);
             c.SetCompactionHoldA(false);
             c.SetCompactionHoldB(false);
         },
         17, 17},
    };
    // Each row gets a fresh curve, so switches set in one row never reach the next.
    ForEachRow(rows, [](const MergeRow& row) {
        CurvePtr curve = NewCurve();
        row.configure(*curve);
        EXPECT_EQ(SharingAfterBlock(*curve, row.keys), row.sharing);
    });
}

TEST(CurveStateRows, TheTwoHoldsAreSeparateBits)
{
    CurvePtr curve = NewCurve();
    // Reading through a const reference shows the getters work on a const curve.
    const KFCurve& read = *curve;
    EXPECT_FALSE(read.GetCompactionHoldA());
    EXPECT_FALSE(read.GetCompactionHoldB());
    curve->SetCompactionHoldA(true);
    EXPECT_TRUE(read.GetCompactionHoldA());
    EXPECT_FALSE(read.GetCompactionHoldB());
    curve->SetCompactionHoldB(true);
    curve->SetCompactionHoldA(false);
    EXPECT_FALSE(read.GetCompactionHoldA());
    EXPECT_TRUE(read.GetCompactionHoldB());
    // IsCompactionHeld stays true while either hold is set, here B alone.
    EXPECT_TRUE(read.IsCompactionHeld()) << "B still holds";
    // The switches are no change of the curve: nothing is notified.
    EXPECT_EQ(read.GetModificationCount(), 0u);
}

TEST(CurveStateRows, OwnAttributeCachedValueAndConstantEntries)
{
    RunRows({
        {"KeyAttrMakeOwn: a shared attribute is copied for the key alone; an own one is kept",
         [] {
             ChangeLog log; // outlives the curves that report to it
             CurvePtr curve = NewCurve();
             // Keys appended with KeyAppendFast start on one shared attribute, which keys 0 and 1
             // both hold.
             for (int i = 0; i < 3; ++i) curve->KeyAppendFast(Sec(i), static_cast<float>(i));
             KFCurveAttrPool* pool = KFCurveGetAttrPool();
             KFCurveKeyAttr* shared = curve->KeyGetEntry(1).mAttr;
             ASSERT_EQ(curve->KeyGetEntry(0).mAttr, shared);
             // The holder and pool counts taken here are the baseline. Making key 1's own copy
             // must take one holder from the shared attribute and one item from the pool.
             const uint32_t holders = shared->mRefCount;
             const int64_t inUse = pool->GetInUseCount();
             // The callback is registered only after the keys exist, so only the make-own calls
             // could report.
             curve->CallbackRegister(&ChangeLog::Callback, &log);

             curve->KeyAttrMakeOwn(1);
             KFCurveKeyAttr* own = curve->KeyGetEntry(1).mAttr;
             EXPECT_NE(own, shared);
             EXPECT_EQ(own->mRefCount, 1u);
             EXPECT_EQ(own->mFlags, shared->mFlags) << "the same contents";
             EXPECT_EQ(shared->mRefCount, holders - 1);
             EXPECT_EQ(curve->KeyGetEntry(0).mAttr, shared) << "the other keys keep sharing";
             EXPECT_EQ(pool->GetInUseCount(), inUse + 1);

             // Key 1 now holds the only reference to its attribute, so a second call keeps it and
             // takes nothing more from the pool.
             curve->KeyAttrMakeOwn(1);
             EXPECT_EQ(curve->KeyGetEntry(1).mAttr, own);
             EXPECT_EQ(pool->GetInUseCount(), inUse + 1);
             EXPECT_TRUE(log.records.empty()) << "no key changed";
         }},
        {"GetCachedValue: the value the cache holds for its time, stored as a float",
         [] {
             CurvePtr curve = NewCurve();
             AddKey(*curve, 0.0, 0.0f);
             AddKey(*curve, 1.0, 4.0f);
             const KFCurve& read = *curve;
             EXPECT_EQ(read.GetCachedValue(), 0.0f);
             // Between (0, 0) and (1, 4), 0.25 s evaluates to 1.0. That value is stored in the
             // cache together with its time.
             EXPECT_EQ(curve->EvaluateCached(Sec(0.25)), 1.0f);
             EXPECT_EQ(read.GetCachedValue(), 1.0f);
             EXPECT_EQ(read.GetCachedTime(), Sec(0.25));
             // A value set by hand replaces the evaluation. From then on the cache answers at its
             // own time with 0.1, not with the curve.
             curve->SetEvaluationCache(Sec(0.5), 0.1);
             EXPECT_EQ(read.GetCachedValue(), 0.1f);
             EXPECT_EQ(curve->EvaluateCached(Sec(0.5)), 0.1f) << "the cache answers for its time";
             curve->KeySetValue(1, 8.0f);
             EXPECT_EQ(curve->EvaluateCached(Sec(0.5)), 0.1f) << "a single-key setter outside a block keeps it";
             curve->BeginKeyEdit();
             curve->EndKeyEdit();
             EXPECT_FALSE(read.HasEvaluationCache()) << "the end of a block drops it";
             // With the cache gone and key 1 now 8, 0.5 s evaluates afresh to the midpoint 4.0,
             // which is cached again.
             EXPECT_EQ(curve->EvaluateCached(Sec(0.5)), 4.0f);
             EXPECT_EQ(read.GetCachedValue(), 4.0f);
             // The reset returns true here because a cache was present, and afterwards the cached
             // value reads 0.
             EXPECT_TRUE(curve->ResetEvaluationCache());
             EXPECT_EQ(read.GetCachedValue(), 0.0f);
             EXPECT_FALSE(read.HasEvaluationCache());
         }},
        {"KeyGetEntry of a constant curve: the stored time, value and attribute, in place as keys are appended",
         [] {
             CurvePtr curve = NewCurve();
             // Two full blocks plus three keys, so the keys span three blocks.
             const int keys = 2 * KFCurve::KeysPerBlock + 3;
             const KFCurve& read = *curve;
             curve->KeyAppendFast(Sec(0), 0.0f);
             // The address of key 0's entry is kept to check that later appends never relocate it.
             const KFCurveKeyEntry* first = &read.KeyGetEntry(0);
             for (int i = 1; i < keys; ++i) curve->KeyAppendFast(Sec(i), static_cast<float>(i) * 0.5f);
             EXPECT_EQ(&read.KeyGetEntry(0), first) << "growing the curve moves no key";
             // The checked indices sit at both ends and on each side of the first block boundary.
             for (int i : {0, KFCurve::KeysPerBlock - 1, KFCurve::KeysPerBlock, keys - 1}) {
                 const KFCurveKeyEntry& entry = read.KeyGetEntry(i);
                 EXPECT_EQ(&entry, &curve->KeyGetEntry(i)) << i;
                 EXPECT_EQ(entry.mTime, read.KeyGetTime(i).Get()) << i;
                 EXPECT_EQ(entry.mValue, static_cast<float>(i) * 0.5f) << i;
                 EXPECT_EQ(entry.mAttr->mFlags, read.KeyGet(i).mFlags) << i;
             }
         }},
    });
}

}  // namespace curve_state_rows_test
