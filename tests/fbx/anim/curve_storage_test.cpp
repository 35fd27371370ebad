/*
 * Tests the key storage beneath the curve: block sizing, time lookup, time-ordered writes, change
 * notification, attribute sharing and merging, block reservation, pools, shrinking, block adoption
 * and whole-curve queries. Many checks read both the public key API and the raw entries
 * (KeyGetEntry, mAttr, mRefCount), so that copy-on-write and merging of shared attributes are seen
 * directly. Each ChangeLog is declared before the curves that report to it.
 */
#include "tests/fbx/anim/curve_support.h"
#include "tests/fixtures/Rows.h"

using namespace curve_test;

// The environment is added at static initialisation, so gtest takes ownership of it and runs its
// SetUp before the first test and its TearDown after the last.
static ::testing::Environment* const gPools = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

TEST(CurveStorage, NewCurve)
{
    CurvePtr curve = NewCurve();
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->KeyGetCount(), 0);
    EXPECT_EQ(curve->GetDefaultValue(), 0.0f);
    EXPECT_EQ(curve->GetColor()[0], 1.0f);
    EXPECT_EQ(curve->GetColor()[2], 1.0f);
    EXPECT_EQ(curve->GetPreExtrapolation(), 1);
    EXPECT_EQ(curve->GetPreExtrapolationCount(), 0);
    EXPECT_EQ(curve->GetPostExtrapolation(), 1);
    EXPECT_EQ(curve->GetPostExtrapolationCount(), 0);
    EXPECT_FALSE(curve->HasEvaluationCache());
    EXPECT_EQ(KFCurve::GetMinimumKeySpacing().Get(), 461861);
    EXPECT_TRUE(curve->CheckBlockTable());
}

TEST(CurveStorage, BlockSizeFollowsTheSlotSize)
{
    EXPECT_EQ(KFCurve::GetBlockSize(), 1024);
    // Integer division rounds the keys per block down, so a full block's entries never exceed 1024
    // bytes, as the next line checks.
    EXPECT_EQ(KFCurve::KeysPerBlock, static_cast<int>(1024 / sizeof(KFCurveKeyEntry)));
    EXPECT_LE(KFCurve::KeysPerBlock * sizeof(KFCurveKeyEntry), 1024u);
}

TEST(CurveStorage, KeyFindByTime)
{
    CurvePtr curve = NewCurve();
    int hint = 0;
    // On an empty curve the lookup answers -1.
    EXPECT_EQ(curve->KeyFind(Sec(0), &hint), -1.0);
    AddKey(*curve, 0.0, 0.0f);
    AddKey(*curve, 1.0, 1.0f);
    // Each case gives the time looked up, the hint passed in, the fractional index expected back,
    // and the hint expected afterwards. With keys at 0 and 1 s, 0.5 s gives 0.5, while -1 s and 2
    // s outside the keys give -0.5 and 1.5. The starting hints 5 and -3 lie outside the keys, yet
    // the lookup still succeeds.
    struct Case
    {
        double seconds;
        int start;
        double index;
        int hint;
    } cases[] = {{0.5, 0, 0.5, 1}, {0.0, 1, 0.0, 0}, {1.0, 0, 1.0, 1}, {-1.0, 1, -0.5, 0},
                 {2.0, 0, 1.5, 2},  {0.25, 5, 0.25, 0}, {0.75, -3, 0.75, 1}};
    for (const Case& c : cases)
    {
        hint = c.start;
        EXPECT_DOUBLE_EQ(curve->KeyFind(Sec(c.seconds), &hint), c.index) << c.seconds;
        EXPECT_EQ(hint, c.hint) << c.seconds;
    }
}

TEST(CurveStorage, KeyFindNeverWholeBetweenKeys)
{
    // Over a very long interval one tick before a key still reads as between.
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 0.0f);
    KFCurveKey key;
    // The keys sit at 0 and INT64_MAX / 2 ticks. One tick before the second key, the ratio of
    // distances is so close to 1 that a plain double division rounds it to 1.0, yet the lookup
    // must report a fraction strictly inside (0, 1).
    key.Set(FbxTime(INT64_MAX / 2), 1.0f);
    curve->KeyAdd(FbxTime(INT64_MAX / 2), key);
    double f = curve->KeyFind(FbxTime(INT64_MAX / 2 - 1));
    EXPECT_LT(f, 1.0);
    EXPECT_GT(f, 0.0);
    // Adding a key there inserts instead of replacing the last key.
    key.Set(FbxTime(INT64_MAX / 2 - 1), 5.0f);
    // Because the time does not read as key 1, the add inserts a new key at index 1 and the old
    // last key moves to index 2.
    EXPECT_EQ(curve->KeyAdd(FbxTime(INT64_MAX / 2 - 1), key), 1);
    EXPECT_EQ(curve->KeyGetCount(), 3);
}

TEST(CurveStorage, KeySetKeepsTimeOrder)
{
    CurvePtr curve = NewCurve();
    for (int i = 0; i < 3; ++i)
        AddKey(*curve, i, static_cast<float>(i));
    KFCurveKey key;
    key.Set(Sec(2.0), 9.0f);
    // Time 2.0 s at index 1 would equal key 2's time, so the write is refused and key 1 keeps both
    // its time and value.
    EXPECT_FALSE(curve->KeySet(1, key));
    EXPECT_EQ(curve->KeyGetTime(1), Sec(1.0));
    EXPECT_EQ(curve->KeyGetValue(1), 1.0f);
    key.Set(Sec(1.5), 9.0f);
    // 1.5 s still lies between the keys at 0 and 2 s, so the write is accepted.
    EXPECT_TRUE(curve->KeySet(1, key));
    EXPECT_EQ(curve->KeyGetValue(1), 9.0f);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x2108u);
    // Beyond the count nothing is written; at the count the key is appended.
    key.Set(Sec(9.0), 1.0f);
    EXPECT_FALSE(curve->KeySet(5, key));
    EXPECT_FALSE(curve->KeySet(-1, key));
    // Index 3 equals the count and 9 s is after the last key, so the key is appended.
    EXPECT_TRUE(curve->KeySet(3, key));
    EXPECT_EQ(curve->KeyGetCount(), 4);
}

TEST(CurveStorage, ModificationBlockDeliversOneRecord)
{
    ChangeLog log; // outlives the curves that report to it
    CurvePtr curve = NewCurve();
    for (int i = 0; i < 10; ++i)
        AddKey(*curve, i, 0.0f);
    curve->CallbackRegister(&ChangeLog::Callback, &log);

    // Blocks nest. After two begins, the first end closes only the inner block, and nothing is
    // delivered until the second end.
    curve->BeginKeyEdit();
    curve->BeginKeyEdit();
    curve->KeySetValue(3, 1.0f);
    curve->EndKeyEdit();
    curve->KeySetValue(7, 1.0f);
    EXPECT_TRUE(log.records.empty());
    curve->EndKeyEdit();
    // One record covers both changes: first index 3, last index 7, count 2.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].mFlags, 0x2010u);
    EXPECT_EQ(log.records[0].mFirstIndex, 3);
    EXPECT_EQ(log.records[0].mLastIndex, 7);
    EXPECT_EQ(log.records[0].mCount, 2);

    // Outside a block each change arrives at once.
    log.records.clear();
    curve->KeySetValue(3, 2.0f);
    curve->KeySetValue(7, 2.0f);
    ASSERT_EQ(log.records.size(), 2u);
    EXPECT_EQ(log.records[1].mFirstIndex, 7);
    EXPECT_EQ(log.records[1].mCount, 1);

    // An unchanged value records nothing.
    curve->KeySetValue(7, 2.0f);
    EXPECT_EQ(log.records.size(), 2u);

    // Deferred mode switched back on delivers what is pending.
    log.records.clear();
    // With immediate notification off, even a change outside any block waits. Switching it back on
    // delivers the pending record.
    curve->SetNotifyImmediate(false);
    curve->SetDefaultValue(3.0f);
    EXPECT_TRUE(log.records.empty());
    curve->SetNotifyImmediate(true);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].mFlags, 0x1u);
}

TEST(CurveStorage, ModificationCounterAndCallbacks)
{
    ChangeLog log; // outlives the curves that report to it
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 0.0f);
    uint32_t base = curve->GetModificationCount();
    curve->KeySetValue(0, 1.0f);
    curve->KeySelectAll();
    EXPECT_EQ(curve->GetModificationCount() - base, 0x10001u);
    EXPECT_EQ(curve->KeyGetSelectionCount(), 1);
    curve->KeyUnselectAll();
    EXPECT_EQ(curve->KeyGetSelectionCount(), 0);

    curve->CallbackRegister(&ChangeLog::Callback, &log);
    curve->CallbackRegister(&ChangeLog::Callback, &log);
    // The pair is registered twice and removed once, yet one record still arrives, so each
    // registration counts separately and one remains.
    curve->CallbackUnregister(&ChangeLog::Callback, &log);
    curve->KeySetValue(0, 5.0f);
    EXPECT_EQ(log.records.size(), 1u);
    // This removes the remaining registration, so the later change reaches no one.
    curve->CallbackUnregister(&ChangeLog::Callback, &log);
    curve->CallbackUnregister(&ChangeLog::Callback, &log); // absent: nothing
    curve->KeySetValue(0, 6.0f);
    EXPECT_EQ(log.records.size(), 1u);
}

TEST(CurveStorage, AttributeSetSharingAndUnsharing)
{
    ChangeLog log; // outlives the curves that report to it
    CurvePtr curve = NewCurve();
    AddKey(*curve, 0.0, 0.0f, KFCurveFlag::Cubic);
    AddKey(*curve, 1.0, 0.0f, KFCurveFlag::Cubic);
    curve->CallbackRegister(&ChangeLog::Callback, &log);

    // Equal contents: no notification.
    KFCurveKey same = curve->KeyGet(0);
    // KeyAttrSet with contents equal to the key's own makes no change and sends nothing.
    curve->KeyAttrSet(0, same);
    EXPECT_TRUE(log.records.empty());

    // Share key 0's attribute with key 1, then change key 1 only.
    KFCurveKeyAttr* shared = curve->KeyGetEntry(0).mAttr;
    curve->KeySetFromCurve(1, *curve, 0);
    EXPECT_TRUE(log.records.empty()) << "the time order refuses the copy";
    KFCurveKeyEntry& e1 = curve->KeyGetEntry(1);
    // Key 1 is made to share key 0's attribute by hand: key 1's own attribute is released and key
    // 0's gains a holder, bringing the count to 2.
    KFCurveAttrRelease(e1.mAttr);
    e1.mAttr = shared;
    KFCurveAttrAddRef(shared);
    EXPECT_EQ(shared->mRefCount, 2u);
    // Changing key 1's tangent mode copies the shared attribute for key 1 alone. Key 0 keeps the
    // original, whose count drops back to 1, with its flags unchanged, and one record is sent.
    curve->KeySetTangentMode(1, KFCurveFlag::TangeantUser);
    EXPECT_NE(curve->KeyGetEntry(1).mAttr, shared);
    EXPECT_EQ(shared->mRefCount, 1u);
    EXPECT_EQ(curve->KeyGet(0).mFlags, 0x2108u);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x408u);
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].mFlags, 0x8010u);

    // A different attribute replaces a shared one without touching its sharers.
    KFCurveAttrRelease(curve->KeyGetEntry(1).mAttr);
    curve->KeyGetEntry(1).mAttr = shared;
    KFCurveAttrAddRef(shared);
    KFCurveKey tcb;
    tcb.SetTCB(Sec(1), 0.0f, 0.5f, 0.0f, 0.0f);
    // Key 1 shares key 0's attribute again. Setting TCB contents gives key 1 a different attribute
    // and leaves key 0's flags and holder count at 1.
    curve->KeyAttrSet(1, tcb);
    EXPECT_EQ(curve->KeyGet(0).mFlags, 0x2108u);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x208u);
    EXPECT_EQ(shared->mRefCount, 1u);
}

TEST(CurveStorage, MergeRunsAboveSixteenKeys)
{
    // 16 keys stay apart, while 17 merge into one attribute held 17 times.
    for (int keys : {16, 17})
    {
        CurvePtr curve = NewCurve();
        curve->BeginKeyEdit();
        for (int i = 0; i < keys; ++i)
        {
            KFCurveKey key;
            key.Set(Sec(i), 0.0f);
            curve->KeyAdd(Sec(i), key);
        }
        curve->EndKeyEdit();
        KFCurveKeyAttr* first = curve->KeyGetEntry(0).mAttr;
        int sharing = 0;
        for (int i = 0; i < keys; ++i)
            sharing += curve->KeyGetEntry(i).mAttr == first;
        if (keys == 16)
        {
            EXPECT_EQ(sharing, 1);
            EXPECT_EQ(first->mRefCount, 1u);
        }
        else
        {
            EXPECT_EQ(sharing, 17);
            EXPECT_EQ(first->mRefCount, 17u);
        }
    }
}

TEST(CurveStorage, MergeUsesTheDefaultAttributeAndRespectsHolds)
{
    // The pool's default attribute is the one KeyAppendFast gives each appended key.
    KFCurveKeyAttr* fallback = KFCurveGetAttrPool()->GetDefault();
    CurvePtr curve = NewCurve();
    for (int i = 0; i < 20; ++i)
        curve->KeyAppendFast(Sec(i), static_cast<float>(i));
    EXPECT_EQ(curve->KeyGetEntry(19).mAttr, fallback);
    // KeyAppendFast only appends after the last key. Both 5 s and 19 s (the last key's own time)
    // are refused with -1.
    EXPECT_EQ(curve->KeyAppendFast(Sec(5), 0.0f), -1);
    EXPECT_EQ(curve->KeyAppendFast(Sec(19), 0.0f), -1);

    // Key 1 gets its own linear attribute; key 2 an own copy of the default.
    curve->KeySetInterpolation(1, KFCurveFlag::Linear);
    curve->KeyAttrUnshare(2);
    EXPECT_NE(curve->KeyGetEntry(2).mAttr, fallback);
    // Merging keys 0 to 5 turns key 2's copy of the default back into the default itself. Key 1's
    // linear attribute keeps its own flags.
    curve->KeyAttrMerge(0, 5);
    EXPECT_EQ(curve->KeyGetEntry(2).mAttr, fallback);
    EXPECT_EQ(curve->KeyGet(1).mFlags, 0x2104u);

    // With a compaction hold the end of a block merges nothing.
    curve->SetCompactionHoldA(true);
    EXPECT_TRUE(curve->IsCompactionHeld());
    curve->BeginKeyEdit();
    curve->KeySetInterpolation(3, KFCurveFlag::Linear);
    curve->KeySetInterpolation(4, KFCurveFlag::Linear);
    curve->EndKeyEdit();
    EXPECT_NE(curve->KeyGetEntry(3).mAttr, curve->KeyGetEntry(4).mAttr);
    curve->SetCompactionHoldA(false);
    // With the hold lifted, the next block ends with a merge over the curve's 20 keys, which is
    // above the threshold. Keys 3, 4 and 5, all linear by then, end up on one attribute.
    curve->BeginKeyEdit();
    curve->KeySetValue(4, 1.0f);
    curve->KeySetInterpolation(5, KFCurveFlag::Linear);
    curve->EndKeyEdit();
    EXPECT_EQ(curve->KeyGetEntry(3).mAttr, curve->KeyGetEntry(4).mAttr);
    EXPECT_EQ(curve->KeyGetEntry(4).mAttr, curve->KeyGetEntry(5).mAttr);
}

TEST(CurveStorage, ReserveAndClearWithTheDerivedBlockSize)
{
    ChangeLog log; // outlives the curves that report to it
    const int K = KFCurve::KeysPerBlock;
    KFCurveKeyBlockPool* pool = KFCurveGetKeyBlockPool();
    CurvePtr curve = NewCurve();
    // Even one key reserves a first table of 64 block pointers. Capacity is therefore 64 blocks'
    // worth of keys, while only block 0 exists.
    curve->KeyReserve(1);
    EXPECT_EQ(curve->GetTableEntries(), 64);
    EXPECT_EQ(curve->GetCapacity(), 64 * K);
    EXPECT_EQ(curve->GetLastBlockIndex(), 0);
    EXPECT_TRUE(curve->CheckBlockTable());

    CurvePtr big = NewCurve();
    // One key past 64 blocks needs block index 64, so the table doubles to 128 entries.
    big->KeyReserve(64 * K + 1);
    EXPECT_EQ(big->GetTableEntries(), 128);
    EXPECT_EQ(big->GetLastBlockIndex(), 64);
    EXPECT_TRUE(big->CheckBlockTable());
    big->KeyReserveChecked(200 * K); // compaction not held: grows
    EXPECT_EQ(big->GetTableEntries(), 256);
    big->SetCompactionHoldB(true);
    // With hold B set, the checked reserve does not grow the table: a request for 300 blocks'
    // worth leaves it at 256 entries.
    big->KeyReserveChecked(300 * K);
    EXPECT_EQ(big->GetTableEntries(), 256);

    // A block given back to a pool at its target is freed and counted.
    ASSERT_EQ(pool->GetTarget(), 1);
    while (pool->GetPooledCount() < 1)
        pool->Fill();
    int64_t bytes = KFCurve::GetBlockBytes();
    void* block = KFCurveAllocBlock(1024);
    EXPECT_EQ(pool->GetPooledCount(), 0);
    void* extra = KFCurveAllocBlock(1024);
    EXPECT_EQ(KFCurve::GetBlockBytes(), bytes + 1024);
    // The first block returns to the empty pool and is kept there. The second finds the pool at
    // its target and is freed, bringing the byte count back.
    KFCurveFreeBlock(block, 1024);
    EXPECT_EQ(pool->GetPooledCount(), 1);
    KFCurveFreeBlock(extra, 1024);
    EXPECT_EQ(KFCurve::GetBlockBytes(), bytes);

    // Clearing 130 keys returns every block and the table, with two removal records.
    CurvePtr filled = NewCurve();
    for (int i = 0; i < 130; ++i)
        filled->KeyAppendFast(FbxTime(i), 0.0f);
    // 130 keys need (130 - 1) / K + 1 blocks.
    int blocks = filled->GetLastBlockIndex() + 1;
    EXPECT_EQ(blocks, (130 - 1) / K + 1);
    int64_t before = KFCurve::GetBlockBytes();
    int pooled = pool->GetPooledCount();
    filled->CallbackRegister(&ChangeLog::Callback, &log);
    filled->KeyClear();
    EXPECT_EQ(filled->KeyGetCount(), 0);
    EXPECT_EQ(filled->GetCapacity(), 0);
    EXPECT_EQ(filled->GetLastBlockIndex(), -1);
    // A single record reports the removal over indices 0 to 129, with count 2.
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].mFlags, 0x1010u);
    EXPECT_EQ(log.records[0].mCount, 2);
    EXPECT_EQ(log.records[0].mFirstIndex, 0);
    EXPECT_EQ(log.records[0].mLastIndex, 129);
    int kept = pool->GetPooledCount() - pooled;
    // Bytes fall by 1024 for each block the pool did not keep, plus 64 table entries at 8 bytes
    // each.
    EXPECT_EQ(KFCurve::GetBlockBytes(), before - (blocks - kept) * 1024 - 64 * 8);
}

// The global forwarders reach the process's key-block pool.
TEST(CurveStorage, TheGlobalPoolTargetAndDrainForwarders)
{
    ChangeLog log;
    CurvePtr curve = NewCurve(); // the globals exist while a curve does
    KFCurveKeyBlockPool* pool = KFCurveGetKeyBlockPool();
    ASSERT_NE(pool, nullptr);
    const int target = pool->GetTarget();
    // Raising the target fills the pool to it at once, and draining empties it. Restoring the old
    // target refills it, so later tests find the pool as before.
    KFCurveSetKeyBlockPoolTarget(3);
    EXPECT_EQ(pool->GetTarget(), 3);
    EXPECT_EQ(pool->GetPooledCount(), 3);
    KFCurveDrainKeyBlockPool();
    EXPECT_EQ(pool->GetPooledCount(), 0);
    KFCurveSetKeyBlockPoolTarget(target);
    EXPECT_EQ(pool->GetPooledCount(), target);
}

// The uncounted take leaves the free count, so a bounded pool then refuses
// what the counted take would still have made.
TEST(CurveStorage, AnUncountedTakeLeavesTheFreeCount)
{
    // The counted take runs first, then the uncounted one, each on a fresh pool.
    for (bool uncounted : {false, true}) {
        FbxItemPool pool(16, 1, false, false);
        void* first = uncounted ? pool.AllocateUncounted() : pool.Allocate();
        ASSERT_NE(first, nullptr);
        void* second = pool.Allocate();
        EXPECT_EQ(second != nullptr, !uncounted) << uncounted;
        pool.Release(first);
        if (second) pool.Release(second);
    }
}

TEST(CurveStorage, ShrinkAndAdopt)
{
    const int K = KFCurve::KeysPerBlock;
    CurvePtr curve = NewCurve();
    // Reserving 200 blocks' worth grows the table. After K + 1 keys, two blocks are in use, and
    // the shrink cuts the table back to 64 entries.
    curve->KeyReserve(200 * K);
    for (int i = 0; i < K + 1; ++i)
        AddKey(*curve, i, static_cast<float>(i));
    curve->KeyShrink();
    EXPECT_EQ(curve->GetLastBlockIndex(), 1);
    EXPECT_EQ(curve->GetTableEntries(), 64);
    EXPECT_TRUE(curve->CheckBlockTable());
    EXPECT_EQ(curve->KeyGetValue(K), static_cast<float>(K));
    // The shrink merged the equal linear attributes.
    EXPECT_EQ(curve->KeyGetEntry(1).mAttr, curve->KeyGetEntry(K).mAttr);

    CurvePtr adopted = NewCurve();
    KFCurveKeyEntry* blocks[2] = {curve->GetBlock(0), curve->GetBlock(1)};
    // The new curve takes the first curve's two blocks with their K + 1 keys. The checks show its
    // keys share a new attribute among all K + 1 of them, not the first curve's.
    adopted->KeyAdoptBlocks(blocks, K + 1);
    ASSERT_EQ(adopted->KeyGetCount(), K + 1);
    EXPECT_EQ(adopted->KeyGetValue(K), static_cast<float>(K));
    EXPECT_EQ(adopted->KeyGet(3).mFlags, 0x2104u);
    EXPECT_NE(adopted->KeyGetEntry(3).mAttr, curve->KeyGetEntry(3).mAttr);
    EXPECT_EQ(adopted->KeyGetEntry(2).mAttr, adopted->KeyGetEntry(3).mAttr);
    EXPECT_EQ(adopted->KeyGetEntry(2).mAttr->mRefCount, static_cast<uint32_t>(K + 1));
}

TEST(CurveStorage, WholeCurveQueries)
{
    CurvePtr curve = NewCurve();
    for (int i = 0; i < 5; ++i)
        AddKey(*curve, i * 0.5, static_cast<float>(i));
    FbxTime first, interval;
    // For five linear keys 0.5 s apart, the query returns 2 with interval 0.5 s. After one key
    // becomes cubic it returns 0.
    EXPECT_EQ(curve->IsUniformlySampled(first, interval), 2);
    EXPECT_EQ(interval, Sec(0.5));
    FbxTime mean, shortest, longest;
    curve->KeyGetIntervalStats(mean, shortest, longest);
    EXPECT_EQ(mean, Sec(0.5));
    EXPECT_EQ(shortest, Sec(0.5));
    FbxArray<int> found;
    // The index bounds -3 and 99 lie outside the keys and are accepted. The values 1 to 3
    // inclusive match keys 1, 2 and 3.
    curve->KeyFindValueRange(found, -3, 99, 1.0f, 3.0f);
    ASSERT_EQ(found.GetCount(), 3);
    EXPECT_EQ(found[0], 1);
    EXPECT_EQ(found[2], 3);

    curve->KeySetInterpolation(2, KFCurveFlag::Cubic);
    EXPECT_EQ(curve->IsUniformlySampled(first, interval), 0);

    EXPECT_TRUE(curve->KeyScaleValue(false, 2.0f));
    EXPECT_EQ(curve->KeyGetValue(4), 8.0f);
    curve->KeySetValueAll(false, 1.0f);
    EXPECT_EQ(curve->KeyGetValue(0), 1.0f);
    EXPECT_EQ(curve->KeyGetCountAll(), 5);
    curve->SetPostExtrapolationCount(2);
    // Two post-extrapolation repetitions raise the count from 5 to 13, which fits 5 + 2 × 4.
    EXPECT_EQ(curve->KeyGetCountAll(), 13);
    curve->SetPostExtrapolation(KFCurveExtrapolation::Repetition);
    int region;
    EXPECT_EQ(curve->KeyMapExtendedIndex(-1, region), 0);
    EXPECT_EQ(region, 0);
    EXPECT_EQ(curve->KeyMapExtendedIndex(4, region), 4);
    EXPECT_EQ(region, 2);
    // Extended index 5, the first past the real keys, maps back to key 1. Index -1 maps to key 0
    // and index 13 to key 4, and each call also reports a region number.
    EXPECT_EQ(curve->KeyMapExtendedIndex(5, region), 1);
    EXPECT_EQ(region, 3);
    EXPECT_EQ(curve->KeyMapExtendedIndex(13, region), 4);
    EXPECT_EQ(region, 4);

    CurvePtr empty = NewCurve();
    // With no keys, scaling values multiplies the default instead: 0 stays 0, and after setting 2
    // a scale by 3 gives 6. Scaling tangents leaves the default alone.
    EXPECT_TRUE(empty->KeyScaleValue(false, 3.0f));
    EXPECT_EQ(empty->GetDefaultValue(), 0.0f);
    empty->SetDefaultValue(2.0f);
    empty->KeyScaleValue(false, 3.0f);
    EXPECT_EQ(empty->GetDefaultValue(), 6.0f);
    empty->KeyScaleTangent(false, 3.0f);
    EXPECT_EQ(empty->GetDefaultValue(), 6.0f);
}

TEST(CurveStorage, ReservingWithReleasedKeysEmptiesTheCurveButKeepsItsStorage)
{
    KFCurveAttrPool* pool = KFCurveGetAttrPool();
    VELDRUN::Testing::RunRows({
        {"own attributes go back to the pool; the blocks stay, the cached value does not",
         [pool] {
             CurvePtr curve = NewCurve();
             for (int i = 0; i < 3; ++i) AddKey(*curve, i, static_cast<float>(i));
             const int entries = curve->GetTableEntries();
             const int lastBlock = curve->GetLastBlockIndex();
             const int64_t inUse = pool->GetInUseCount();
             EXPECT_EQ(curve->EvaluateCached(Sec(0.5)), 0.5f);
             ASSERT_TRUE(curve->HasEvaluationCache());

             // Reserving with release set empties the curve. Its three own attributes go back to
             // the pool, while the table and blocks stay and the evaluation cache is dropped.
             EXPECT_TRUE(curve->KeyReserve(3, true));
             EXPECT_EQ(curve->KeyGetCount(), 0);
             EXPECT_EQ(pool->GetInUseCount(), inUse - 3);
             EXPECT_EQ(curve->GetTableEntries(), entries);
             EXPECT_EQ(curve->GetLastBlockIndex(), lastBlock);
             EXPECT_TRUE(curve->CheckBlockTable());
             EXPECT_FALSE(curve->HasEvaluationCache());
             EXPECT_EQ(curve->Evaluate(Sec(0.5)), curve->GetDefaultValue()) << "no key is left to evaluate";
         }},
        {"a shared attribute loses one holder per key and stays with its other holders",
         [pool] {
             CurvePtr curve = NewCurve();
             for (int i = 0; i < 4; ++i) curve->KeyAppendFast(Sec(i), 1.0f);
             KFCurveKeyAttr* standard = pool->GetDefault();
             ASSERT_EQ(curve->KeyGetEntry(0).mAttr, standard);
             CurvePtr other = NewCurve();
             AddKey(*other, 0.0, 2.0f);
             KFCurveKeyAttr* borrowed = other->KeyGetEntry(0).mAttr;
             // The key added at 9 s holds the other curve's attribute pointer, which now has two
             // holders.
             curve->KeyAddFromCurve(Sec(9), *other, 0);
             ASSERT_EQ(borrowed->mRefCount, 2u);
             const uint32_t standardHolders = standard->mRefCount;
             const int64_t inUse = pool->GetInUseCount();

             curve->KeyReserve(5, true);
             EXPECT_EQ(curve->KeyGetCount(), 0);
             // Each of the four appended keys gives up one holder of the default attribute, and
             // the borrowed attribute drops back to its single holder.
             EXPECT_EQ(standard->mRefCount, standardHolders - 4);
             EXPECT_EQ(borrowed->mRefCount, 1u);
             EXPECT_EQ(other->KeyGetEntry(0).mAttr, borrowed);
             EXPECT_EQ(pool->GetInUseCount(), inUse) << "nothing reached zero";
         }},
        {"growing and releasing at once; the curve takes keys again from index 0",
         [pool] {
             CurvePtr curve = NewCurve();
             for (int i = 0; i < 3; ++i) AddKey(*curve, i, static_cast<float>(i));
             const int64_t inUse = pool->GetInUseCount();
             // Asking for one more than the capacity forces growth in the same call that releases
             // the keys.
             const int wanted = curve->GetCapacity() + 1;
             EXPECT_TRUE(curve->KeyReserve(wanted, true));
             EXPECT_GE(curve->GetCapacity(), wanted);
             EXPECT_EQ(curve->GetLastBlockIndex(), (wanted - 1) / KFCurve::KeysPerBlock);
             EXPECT_EQ(curve->KeyGetCount(), 0);
             EXPECT_EQ(pool->GetInUseCount(), inUse - 3);

             // The first key added afterwards takes index 0 and an attribute of its own. As the
             // only key, it makes the curve evaluate to 7 at 1 s too.
             EXPECT_EQ(AddKey(*curve, 5.0, 7.0f), 0);
             ASSERT_EQ(curve->KeyGetCount(), 1);
             EXPECT_EQ(curve->KeyGetTime(0), Sec(5.0));
             EXPECT_EQ(curve->KeyGetValue(0), 7.0f);
             EXPECT_EQ(curve->KeyGetEntry(0).mAttr->mRefCount, 1u);
             EXPECT_EQ(curve->Evaluate(Sec(1.0)), 7.0f);
         }},
        {"without releasing, the keys stay",
         [] {
             CurvePtr curve = NewCurve();
             for (int i = 0; i < 3; ++i) AddKey(*curve, i, static_cast<float>(i));
             KFCurveKeyAttr* attr = curve->KeyGetEntry(1).mAttr;
             // With release off, reserving 200 keeps every key and its attribute.
             curve->KeyReserve(200, false);
             EXPECT_EQ(curve->KeyGetCount(), 3);
             EXPECT_EQ(curve->KeyGetEntry(1).mAttr, attr);
             EXPECT_EQ(attr->mRefCount, 1u);
             EXPECT_EQ(curve->KeyGetValue(2), 2.0f);
         }},
    });
}
