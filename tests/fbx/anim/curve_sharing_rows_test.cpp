// The curve engine's key copy from another curve (the key shares the other
// curve's attribute), its user tag and the modification counter's direct
// increase.
#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

using namespace curve_test;

namespace curve_sharing_rows_test {

// Keys at 0, 1 and 2 s, linear, each with an attribute of its own.
CurvePtr ThreeKeys()
{
    // AddKey here gives linear keys, which the evaluation at 2.5 s below relies on.
    CurvePtr curve = NewCurve();
    for (int i = 0; i < 3; ++i) AddKey(*curve, i, static_cast<float>(i));
    return curve;
}

TEST(CurveSharingRows, KeysSetFromAnotherCurve)
{
    VELDRUN::Testing::RunRows({
        {"the key takes the other key's time and value and shares its attribute",
         [] {
             ChangeLog log; // outlives the curves that report to it
             CurvePtr source = NewCurve();
             AddUserKey(*source, 1.5, 5.0f, 2.0f, -1.0f);
             // The attribute pointer of the source key, kept for checking sharing afterwards.
             KFCurveKeyAttr* shared = source->KeyGetEntry(0).mAttr;
             ASSERT_EQ(shared->mRefCount, 1u);
             CurvePtr curve = ThreeKeys();
             ASSERT_EQ(curve->KeyGetEntry(1).mAttr->mRefCount, 1u);
             // The cache is filled first so that the check after the copy can show it was dropped.
             curve->EvaluateCached(Sec(0.5));
             ASSERT_TRUE(curve->HasEvaluationCache());
             // The pool count before the copy, used to show the replaced attribute goes back to
             // the pool.
             const int64_t attributes = KFCurveGetAttrPool()->GetInUseCount();
             curve->CallbackRegister(&ChangeLog::Callback, &log);

             // Key 1 moves to 1.5 s with value 5, which still lies between key 0 at 0 s and key 2
             // at 2 s, so the copy is accepted.
             EXPECT_TRUE(curve->KeySetFromCurve(1, *source, 0));
             EXPECT_FALSE(curve->HasEvaluationCache());
             EXPECT_EQ(curve->KeyGetTime(1).Get(), Sec(1.5).Get());
             EXPECT_EQ(curve->KeyGetValue(1), 5.0f);
             EXPECT_EQ(curve->KeyGetEntry(1).mAttr, shared);
             // Both the source curve and this curve now refer to the one attribute.
             EXPECT_EQ(shared->mRefCount, 2u);
             EXPECT_EQ(KFCurveGetAttrPool()->GetInUseCount(), attributes - 1) << "the key's own attribute went back";
             // A single record covers the copy, spanning only index 1.
             ASSERT_EQ(log.records.size(), 1u);
             EXPECT_EQ(log.records[0].mFlags, 0xE010u);
             EXPECT_EQ(log.records[0].mFirstIndex, 1);
             EXPECT_EQ(log.records[0].mLastIndex, 1);

             // An edit of the copied key un-shares first: the other curve's
             // key keeps its tangent.
             curve->KeySetTangentMode(1, KFCurveFlag::TangeantAuto);
             EXPECT_NE(curve->KeyGetEntry(1).mAttr, shared);
             EXPECT_EQ(shared->mRefCount, 1u);
             EXPECT_EQ(source->KeyGetTangentMode(0), KFCurveFlag::TangeantUser);
             EXPECT_EQ(source->KeyGet(0).GetWordFloat(0), 2.0f);
         }},
        {"a key set at the count is added, notified as the count grows",
         [] {
             ChangeLog log; // outlives the curves that report to it
             CurvePtr source = NewCurve();
             AddUserKey(*source, 3.0, 9.0f, 0.5f, 0.5f);
             CurvePtr curve = ThreeKeys();
             curve->CallbackRegister(&ChangeLog::Callback, &log);
             const uint32_t before = curve->GetModificationCount();
             // Index 3 equals the key count, so the key is appended instead of replacing one.
             EXPECT_TRUE(curve->KeySetFromCurve(3, *source, 0));
             ASSERT_EQ(curve->KeyGetCount(), 4);
             EXPECT_EQ(curve->KeyGetTime(3).Get(), Sec(3).Get());
             EXPECT_EQ(curve->KeyGetValue(3), 9.0f);
             EXPECT_EQ(curve->KeyGetEntry(3).mAttr, source->KeyGetEntry(0).mAttr);
             EXPECT_EQ(source->KeyGetEntry(0).mAttr->mRefCount, 2u);
             // Two records, both at index 3, and a matching rise of 2 in the modification count.
             ASSERT_EQ(log.records.size(), 2u);
             for (const KFCurveChangeRecord& record : log.records) {
                 EXPECT_EQ(record.mFlags, 0x810u);
                 EXPECT_EQ(record.mFirstIndex, 3);
             }
             EXPECT_EQ(curve->GetModificationCount(), before + 2);
             // Half way from the linear key (2 s, 2) to the new one (3 s, 9).
             EXPECT_EQ(curve->Evaluate(Sec(2.5)), 5.5f);
         }},
        {"a key that would break the time order is refused and nothing is shared",
         [] {
             ChangeLog log; // outlives the curves that report to it
             CurvePtr source = NewCurve();
             AddUserKey(*source, 2.0, 9.0f, 0.5f, 0.5f);
             CurvePtr curve = ThreeKeys();
             KFCurveKeyAttr* own = curve->KeyGetEntry(1).mAttr;
             curve->CallbackRegister(&ChangeLog::Callback, &log);
             // The source time of 2 s equals key 2's time, so key 1 may not take it, and nothing
             // changes: time, value, attribute, source reference count and callbacks.
             EXPECT_FALSE(curve->KeySetFromCurve(1, *source, 0));
             EXPECT_EQ(curve->KeyGetTime(1).Get(), Sec(1).Get());
             EXPECT_EQ(curve->KeyGetValue(1), 1.0f);
             EXPECT_EQ(curve->KeyGetEntry(1).mAttr, own);
             EXPECT_EQ(source->KeyGetEntry(0).mAttr->mRefCount, 1u);
             EXPECT_TRUE(log.records.empty());
         }},
    });
}

TEST(CurveSharingRows, UserTagAndModificationCounter)
{
    VELDRUN::Testing::RunRows({
        {"the user integer starts at 0 and is no change of the curve",
         [] {
             ChangeLog log; // outlives the curves that report to it
             CurvePtr curve = ThreeKeys();
             EXPECT_EQ(curve->GetUserInt(), 0);
             curve->CallbackRegister(&ChangeLog::Callback, &log);
             const uint32_t before = curve->GetModificationCount();
             // The tag is stored apart from the keys, with no callback and no count change.
             curve->SetUserInt(-7);
             EXPECT_EQ(curve->GetUserInt(), -7);
             EXPECT_TRUE(log.records.empty());
             EXPECT_EQ(curve->GetModificationCount(), before);
             // Key edits leave the tag alone.
             curve->KeySetValue(0, 4.0f);
             EXPECT_EQ(curve->GetUserInt(), -7);
         }},
        {"an added count carries from the key changes into the selection changes",
         [] {
             ChangeLog log; // outlives the curves that report to it
             CurvePtr curve = NewCurve();
             AddKey(*curve, 0.0, 1.0f);
             curve->KeySelectAll();
             curve->CallbackRegister(&ChangeLog::Callback, &log);
             const uint32_t start = curve->GetModificationCount();
             // The low 16 bits of the modification count are the key change count, and the high
             // bits count the other changes.
             const uint32_t keyChanges = start & 0xFFFFu;
             ASSERT_EQ(curve->GetKeyChangeCount(), static_cast<int>(keyChanges));
             // This brings the low half to exactly 0xFFFF; if it held 3, the step added is 0xFFFC.
             curve->AddModificationCount(0xFFFFu - keyChanges);
             EXPECT_EQ(curve->GetKeyChangeCount(), 0xFFFF);
             EXPECT_EQ(curve->GetModificationCount() >> 16, start >> 16);
             // One more step wraps the low half to 0 and carries 1 into the high half, which the
             // selection changes are counted in.
             curve->AddModificationCount(1);
             EXPECT_EQ(curve->GetKeyChangeCount(), 0) << "the low 16 bits wrapped";
             EXPECT_EQ(curve->GetModificationCount() >> 16, (start >> 16) + 1u);
             EXPECT_TRUE(log.records.empty()) << "no change is delivered";
         }},
    });
}

} // namespace curve_sharing_rows_test
