/*
 * Exercises the FbxLayerElementArray contract through its typed template: block growth with
 * 16-byte aligned data, the status each operation leaves, the read and write lock rules that
 * GetLocked and Release enforce, copies converted to another value type, index and type guards,
 * count changes, insertion and removal, assignment, and the callbacks of a storage holder. Each
 * test builds its own array, fills it through Add and reads it back through GetCount and GetAt, so
 * those paths take part in every check. A pointer from GetLocked must go back through Release
 * before the array counts as free again.
 */
#include "fbx/scene/FbxLayerElementArray.h"

#include "fbx/base/FbxString.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Array = FbxLayerElementArray;

// Casts the address to an integer and tests it modulo 16, since the data pointer must stay aligned
// after every reallocation.
bool Aligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

// Appends in the given order through Add, so each value goes through the array's own write lock
// and growth path.
void Fill(FbxLayerElementArrayTemplate<int>& a, std::initializer_list<int> values)
{
    for (int v : values)
        a.Add(v);
}

// The count is read once, before the loop; if GetCount refuses and returns -1, the loop never runs
// and an empty vector comes back.
std::vector<int> Contents(FbxLayerElementArrayTemplate<int>& a)
{
    std::vector<int> out;
    int n = a.GetCount();
    for (int i = 0; i < n; ++i)
        out.push_back(a.GetAt(i));
    return out;
}

// FbxVector2 holds two doubles, hence a stride of 16. The final Add returning index 0 proves that
// construction left no lock held.
TEST(LayerElementArray, FreshArrayCountsZeroAndLeavesNoLockBehind)
{
    FbxLayerElementArrayTemplate<FbxVector2> a;
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetStatus(), Array::eStatusOk);
    EXPECT_EQ(a.GetStride(), 16);
    EXPECT_EQ(a.GetLocked(Array::eReadLock), nullptr);
    EXPECT_EQ(a.GetReadLockCount(), 0);
    EXPECT_EQ(a.GetLockAccess(), 0);
    EXPECT_FALSE(a.IsInUse());
    // The lock was not left behind: a write goes through.
    EXPECT_EQ(a.Add(FbxVector2(1, 2)), 0);
}

// The expected block counts show four of these elements fit in one block: Adds 1 to 4 stay in one
// block, the fifth doubles it to two, and the ninth doubles it to four.
TEST(LayerElementArray, SingleAppendsDoubleTheBlocksAndKeepData16ByteAligned)
{
    FbxLayerElementArrayTemplate<FbxVector2> a;
    std::vector<int> blocks;
    for (int i = 0; i < 9; ++i)
    {
        ASSERT_EQ(a.Add(FbxVector2(i, -i)), i);
        blocks.push_back(a.GetCapacityBlocks());
        EXPECT_TRUE(Aligned16(a.GetDirectDataPointer()));
    }
    EXPECT_EQ(blocks, (std::vector<int>{1, 1, 1, 1, 2, 2, 2, 2, 4}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(a.GetAt(i), FbxVector2(i, -i));
}

// Forty thousand elements force many doublings; the last one is read through a locked pointer
// rather than GetAt, so its value must survive every reallocation.
TEST(LayerElementArray, LargeMeshSizedArraysAppendAndReadBack)
{
    FbxLayerElementArrayTemplate<FbxVector4> a;
    const int n = 40000;
    for (int i = 0; i < n; ++i)
        a.Add(FbxVector4(i, i + 0.5, -i, 0));
    ASSERT_EQ(a.GetCount(), n);
    const FbxVector4* data = a.GetLocked(Array::eReadLock);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(Aligned16(data));
    // For i = 39999 the second component was stored as i + 0.5, which gives 39999.5.
    EXPECT_EQ(data[n - 1][1], n - 1 + 0.5);
    a.Release(&data);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(a.IsInUse());
}

// One row: set up an array, run one operation, expect its result and status.
struct LockRow
{
    const char* name;
    // Returns long long so that indices, counts, booleans, -1 refusals and status codes all fit
    // one column.
    std::function<long long(FbxLayerElementArrayTemplate<int>&)> run;
    long long result;
    int status;
    std::vector<int> contentsAfter;  // read after undoing nothing; empty = not checked
};

// Each row starts from a fresh array holding {1, 2, 3}. Rows that leave a lock or a pointer out
// leave contentsAfter empty, because Contents would then hit that lock and read nothing.
TEST(LayerElementArray, StatusAndLockTable)
{
    const std::vector<LockRow> rows = {
        {"SetAt at count changes nothing", [](auto& a) { a.SetAt(3, 9); return 0LL; }, 0, Array::eStatusBadArgument, {1, 2, 3}},
        {"SetAt with another value type", [](auto& a) { double d = 1; a.FbxLayerElementArray::SetAt(0, &d, eFbxNumber); return 0LL; }, 0, Array::eStatusWrongType, {1, 2, 3}},
        {"SetAt with value type 0 matches", [](auto& a) { int v = 7; a.FbxLayerElementArray::SetAt(0, &v, 0); return 0LL; }, 0, Array::eStatusOk, {7, 2, 3}},
        {"SetAt while read-locked", [](auto& a) { a.ReadLock(); a.SetAt(0, 9); long long s = a.GetStatus(); a.ReadUnlock(); return s; }, Array::eStatusNoWriteLock, Array::eStatusNoWriteLock, {1, 2, 3}},
        {"InsertAt past count", [](auto& a) { return (long long)a.InsertAt(4, 9); }, -1, Array::eStatusBadArgument, {1, 2, 3}},
        {"InsertAt at count appends", [](auto& a) { return (long long)a.InsertAt(3, 9); }, 3, Array::eStatusOk, {1, 2, 3, 9}},
        {"GetCount while write-locked", [](auto& a) { a.WriteLock(); long long n = a.GetCount(); return n; }, -1, Array::eStatusNoReadLock, {}},
        {"GetCount while a write pointer is out", [](auto& a) { a.GetLocked(Array::eReadWriteLock); return (long long)a.GetCount(); }, -1, Array::eStatusNoReadLock, {}},
        {"read pointer while write-locked", [](auto& a) { a.WriteLock(); return (long long)(a.GetLocked(Array::eReadLock) != nullptr); }, 0, Array::eStatusLockConflict, {}},
        {"write pointer while read-locked", [](auto& a) { a.ReadLock(); return (long long)(a.GetLocked(Array::eWriteLock) != nullptr); }, 0, Array::eStatusLockConflict, {}},
        {"read-write pointer while read-locked", [](auto& a) { a.ReadLock(); a.ClearStatus(); return (long long)(a.GetLocked(Array::eReadWriteLock) != nullptr); }, 0, Array::eStatusOk, {}},
        {"two read pointers at once", [](auto& a) { a.GetLocked(Array::eReadLock); return (long long)(a.GetLocked(Array::eReadLock) != nullptr); }, 1, Array::eStatusOk, {}},
        {"write lock after a read pointer's lock was dropped", [](auto& a) { a.GetLocked(Array::eReadLock); a.ReadUnlock(); return (long long)a.WriteLock(); }, 0, Array::eStatusAccessConflict, {}},
        {"read lock while a write pointer is out", [](auto& a) { a.GetLocked(Array::eReadWriteLock); return (long long)a.ReadLock(); }, 0, Array::eStatusOk, {}},
        {"write unlock while a pointer is out keeps the lock", [](auto& a) { a.GetLocked(Array::eReadWriteLock); a.WriteUnlock(); return (long long)a.IsWriteLocked(); }, 1, Array::eStatusAccessConflict, {}},
        {"read unlock without a read lock", [](auto& a) { return (long long)a.ReadUnlock(); }, -1, Array::eStatusOk, {}},
        {"write lock twice is allowed", [](auto& a) { a.WriteLock(); return (long long)a.WriteLock(); }, 1, Array::eStatusOk, {}},
        {"Clear while read-locked keeps the elements", [](auto& a) { a.ReadLock(); a.Clear(); long long s = a.GetStatus(); a.ReadUnlock(); return s; }, Array::eStatusNoWriteLock, Array::eStatusNoWriteLock, {1, 2, 3}},
        {"SetCount while a read pointer is out", [](auto& a) { const int* p = a.GetLocked(Array::eReadLock); a.SetCount(1); long long s = a.GetStatus(); a.Release(&p); return s; }, Array::eStatusNoWriteLock, Array::eStatusNoWriteLock, {1, 2, 3}},
        {"release of a pointer the array did not hand out", [](auto& a) { int x = 0; void* p = &x; a.FbxLayerElementArray::Release(&p, eFbxInteger); return (long long)(p == &x); }, 1, Array::eStatusForeignPointer, {1, 2, 3}},
        {"RemoveValue of an absent value", [](auto& a) { return (long long)a.RemoveIt(8); }, 0, Array::eStatusBadArgument, {1, 2, 3}},
        {"RemoveValue removes the first match", [](auto& a) { return (long long)a.RemoveIt(2); }, 1, Array::eStatusOk, {1, 3}},
        {"AddInt", [](auto& a) { return (long long)a.AddInt(4); }, 3, Array::eStatusOk, {1, 2, 3, 4}},
    };
    // The status is read after the whole row has run, so it reflects the row's last operation. For
    // example, the read-write row clears the status after its ReadLock, which shows that the
    // refused read-write request itself sets nothing.
    VELDRUN::Testing::ForEachRow(rows, [&](const LockRow& row) {
        FbxLayerElementArrayTemplate<int> a;
        Fill(a, {1, 2, 3});
        // The result is compared before the status, and the status before the contents, because
        // Contents itself calls GetCount and GetAt.
        EXPECT_EQ(row.run(a), row.result);
        EXPECT_EQ(a.GetStatus(), row.status);
        if (!row.contentsAfter.empty())
        {
            EXPECT_EQ(Contents(a), row.contentsAfter);
        }
    });
}

// A write-only pointer hands out zeroed elements instead of the old values {1..5}. On release only
// what was written through the pointer remains, here 42 at index 2.
TEST(LayerElementArray, WritePointerOnlyHandsOutZeroedElements)
{
    FbxLayerElementArrayTemplate<int> a;
    Fill(a, {1, 2, 3, 4, 5});
    int* p = a.GetLocked(Array::eWriteLock);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 5), (std::vector<int>{0, 0, 0, 0, 0}));
    p[2] = 42;
    a.Release(&p);
    EXPECT_EQ(Contents(a), (std::vector<int>{0, 0, 42, 0, 0}));
}

// Once a read-write pointer is out, both a write request and a second read-write request get null;
// the first is reported as eStatusLockConflict. The pointer already out keeps both its own edit
// and the untouched values.
TEST(LayerElementArray, SecondWritePointerIsRefusedAndTheFirstKeepsItsData)
{
    FbxLayerElementArrayTemplate<int> a;
    Fill(a, {1, 2, 3});
    int* first = a.GetLocked(Array::eReadWriteLock);
    ASSERT_NE(first, nullptr);
    first[0] = 10;
    EXPECT_EQ(a.GetLocked(Array::eWriteLock), nullptr);
    EXPECT_EQ(a.GetStatus(), Array::eStatusLockConflict);
    EXPECT_EQ(a.GetLocked(Array::eReadWriteLock), nullptr);
    EXPECT_EQ(first[0], 10);
    EXPECT_EQ(first[1], 2);
    a.Release(&first);
    EXPECT_FALSE(a.IsInUse());
    EXPECT_EQ(Contents(a), (std::vector<int>{10, 2, 3}));
}

// Asking for another value type returns a separate converted buffer rather than the array's own
// data. While it is out, GetStride reports the size of that type.
TEST(LayerElementArray, ConvertedCopiesThroughGetLocked)
{
    FbxLayerElementArrayTemplate<int> a;
    Fill(a, {1, -2, 3});

    // Read in another type: a new buffer, the stride of that type until release.
    void* raw = a.FbxLayerElementArray::GetLocked(Array::eReadLock, eFbxNumber);
    ASSERT_NE(raw, nullptr);
    EXPECT_NE(raw, a.GetDirectDataPointer());
    // The stride is 8, the size of a double, until the copy is released; afterwards it returns to
    // 4, the size of an int.
    EXPECT_EQ(a.GetStride(), 8);
    const double* d = static_cast<const double*>(raw);
    EXPECT_EQ(std::vector<double>(d, d + 3), (std::vector<double>{1, -2, 3}));
    a.FbxLayerElementArray::Release(&raw, eFbxNumber);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(a.GetStride(), 4);
    EXPECT_EQ(a.GetReadLockCount(), 0);

    // A type that cannot be made from Integer: null, no lock, stride unchanged.
    EXPECT_EQ(a.FbxLayerElementArray::GetLocked(Array::eReadLock, eFbxMatrix), nullptr);
    EXPECT_EQ(a.GetReadLockCount(), 0);
    EXPECT_EQ(a.GetLockAccess(), 0);
    EXPECT_EQ(a.GetStride(), 4);

    // Read-write in another type: changes are converted back on release.
    raw = a.FbxLayerElementArray::GetLocked(Array::eReadWriteLock, eFbxNumber);
    ASSERT_NE(raw, nullptr);
    static_cast<double*>(raw)[1] = 20.0;
    a.FbxLayerElementArray::Release(&raw, eFbxNumber);
    EXPECT_EQ(a.GetStatus(), Array::eStatusOk);
    // The double 20.0 written at index 1 is converted back to the int 20 on release.
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 20, 3}));
    EXPECT_FALSE(a.IsWriteLocked());

    // A copy that cannot be converted back leaves the array as it was.
    raw = a.FbxLayerElementArray::GetLocked(Array::eReadWriteLock, eFbxVector2);
    ASSERT_NE(raw, nullptr);
    static_cast<double*>(raw)[0] = 5.0;
    a.FbxLayerElementArray::Release(&raw, eFbxVector2);
    // A failed copy-back still releases the lock and nulls the pointer, so the array is usable
    // afterwards and keeps {1, 20, 3}.
    EXPECT_EQ(a.GetStatus(), Array::eStatusCopyBackFailed);
    EXPECT_EQ(raw, nullptr);
    EXPECT_FALSE(a.IsWriteLocked());
    EXPECT_EQ(a.GetLockAccess(), 0);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 20, 3}));

    // Class-typed copies are constructed and destroyed (the leak checker watches).
    raw = a.FbxLayerElementArray::GetLocked(Array::eReadLock, eFbxKString);
    ASSERT_NE(raw, nullptr);
    // The FbxString copy holds the integer converted to text, so index 1 reads "20".
    EXPECT_STREQ(static_cast<FbxString*>(raw)[1].Buffer(), "20");
    a.FbxLayerElementArray::Release(&raw, eFbxKString);
    EXPECT_EQ(a.GetStride(), 4);

    // A copy still out when the array goes is freed with it.
    EXPECT_NE(a.FbxLayerElementArray::GetLocked(Array::eReadLock, eFbxKString), nullptr);
}

// GetStride must equal sizeof(void*). Two of the stored values need more than 32 bits, so any
// narrowed storage would fail the comparisons below.
TEST(LayerElementArray, ReferenceElementsHoldFullPointers)
{
    FbxLayerElementArrayTemplate<void*> a;
    EXPECT_EQ(a.GetStride(), static_cast<int>(sizeof(void*)));
    std::vector<void*> refs = {reinterpret_cast<void*>(0x7FFF12345678ULL), reinterpret_cast<void*>(0x100000000ULL), &a};
    for (void* r : refs)
        a.Add(r);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(a.GetReferenceAt(i), refs[i]);
        EXPECT_EQ(a.GetAt(i), refs[i]);
    }
    EXPECT_EQ(a.Find(refs[1]), 1);
    void** p = a.GetLocked(Array::eReadLock);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], refs[0]);
    a.Release(&p);
    // Value type 0 reads a Reference array in place.
    void* raw = a.FbxLayerElementArray::GetLocked(Array::eReadLock, 0);
    // The pointer equals the direct data pointer, so no converted copy was made for type 0.
    EXPECT_EQ(raw, a.GetDirectDataPointer());
    a.FbxLayerElementArray::Release(&raw, 0);
}

// The array holds {1,2,3,4}, {5,6,7,8}, {1,2,3,4}, so the first value appears twice and the find
// checks can tell the start positions apart.
TEST(LayerElementArray, GuardRows)
{
    FbxLayerElementArrayTemplate<FbxVector4> a;
    a.Add(FbxVector4(1, 2, 3, 4));
    a.Add(FbxVector4(5, 6, 7, 8));
    a.Add(FbxVector4(1, 2, 3, 4));

    // Element pointers only inside the count.
    EXPECT_EQ(a.GetElementPointer(-1, eFbxVector4), nullptr);
    // Index -1 is reported as a bad argument; the index-3 request that follows is just past the
    // count and also gives null.
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);
    EXPECT_EQ(a.GetElementPointer(3, eFbxVector4), nullptr);
    EXPECT_EQ(a.GetElementPointer(1, eFbxVector2), nullptr);
    EXPECT_EQ(a.GetStatus(), Array::eStatusWrongType);
    auto* e = static_cast<FbxVector4D*>(a.GetElementPointer(1, eFbxVector4));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ((*e)[0], 5.0);
    // w starts out non-null so the test can see GetWritePointer clear it when there is no write
    // lock.
    void* w = reinterpret_cast<void*>(1);
    a.GetWritePointer(0, &w, eFbxVector4);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(a.GetStatus(), Array::eStatusNoWriteLock);
    a.WriteLock();
    // Even under a write lock, index 3 (equal to the count) is refused, while index 2 yields a
    // pointer.
    a.GetWritePointer(3, &w, eFbxVector4);
    EXPECT_EQ(w, nullptr);
    a.GetWritePointer(2, &w, eFbxVector4);
    EXPECT_NE(w, nullptr);
    a.WriteUnlock();

    // Find operations check their start.
    FbxVector4 first(1, 2, 3, 4);
    // A start of -1 searches from index 0. A start equal to the count sets eStatusBadArgument, and
    // -2 is refused.
    EXPECT_EQ(a.FindAfter(-1, first), 0);
    EXPECT_EQ(a.FindAfter(0, first), 2);
    EXPECT_EQ(a.FindAfter(2, first), -1);  // count - 1: nothing after it
    EXPECT_EQ(a.FindAfter(3, first), -1);
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);
    EXPECT_EQ(a.FindAfter(-2, first), -1);
    // FindBefore searches below its start only: from 2 it finds index 0, from 0 there is nothing
    // below, and 3 is out of range.
    EXPECT_EQ(a.FindBefore(2, first), 0);
    EXPECT_EQ(a.FindBefore(3, first), -1);
    EXPECT_EQ(a.FindBefore(0, first), -1);

    // A typed getter of another type is refused and writes nothing.
    EXPECT_EQ(a.GetIntAt(0), 0);
    EXPECT_EQ(a.GetStatus(), Array::eStatusWrongType);
    EXPECT_FALSE(a.GetBoolAt(0));
    EXPECT_EQ(a.GetDoubleAt(0), 0.0);
    EXPECT_EQ(a.GetVector2(0), FbxVector2());
    a.SetIntAt(0, 3);
    EXPECT_EQ(a.GetStatus(), Array::eStatusWrongType);
    // The SetIntAt refused just above left the first element at 1.
    EXPECT_EQ(a.GetVector4(0)[0], 1.0);
    int small = 77;
    // The sentinel 77 shows that the refused GetAt wrote nothing into a buffer smaller than a
    // vector element.
    EXPECT_FALSE(a.FbxLayerElementArray::GetAt(0, &small, eFbxInteger));
    EXPECT_EQ(small, 77);

    // Index -1 zero-fills one element.
    FbxVector4D out{{9, 9, 9, 9}};
    EXPECT_FALSE(a.FbxLayerElementArray::GetAt(-1, &out, eFbxVector4));
    EXPECT_EQ(out, FbxVector4D());
    // Index 5 is past the count of 3, and the expected result is a zero component.
    EXPECT_EQ(a.GetColorAt(5)[0], 0.0);
}

// Without a storage holder, getters report eStatusBadArgument and return zero, counts are 0, Add
// returns -1 and no lock is counted.
TEST(LayerElementArray, GettersWithoutStorageReturnZero)
{
    FbxLayerElementArrayTemplate<double> noHolder;
    noHolder.SetStorageHolder(nullptr);
    EXPECT_EQ(noHolder.GetDoubleAt(0), 0.0);
    EXPECT_EQ(noHolder.GetStatus(), Array::eStatusBadArgument);
    EXPECT_EQ(noHolder.GetCount(), 0);
    EXPECT_EQ(noHolder.Add(1.0), -1);
    EXPECT_EQ(noHolder.GetLocked(Array::eReadLock), nullptr);
    EXPECT_EQ(noHolder.GetReadLockCount(), 0);

    FbxLayerElementArrayTemplate<FbxColor> colours;
    // An empty array with a holder zero-fills the colour, while the same call with no holder
    // returns white, (1, 1, 1, 1).
    EXPECT_EQ(colours.GetColorAt(0)[3], 0.0);  // in range of nothing: zero-filled
    colours.SetStorageHolder(nullptr);
    EXPECT_EQ(colours.GetColorAt(0), FbxColor(1, 1, 1, 1));

    FbxLayerElementArrayTemplate<int> ints;
    EXPECT_EQ(ints.GetIntAt(0), 0);
    EXPECT_EQ(ints.GetElementPointer(0, eFbxInteger), nullptr);
}

// Five ints span two blocks, and SetCount reallocates to exactly the blocks the new count needs.
TEST(LayerElementArray, CountChangesFollowTheirGrowthRules)
{
    FbxLayerElementArrayTemplate<int> a;
    Fill(a, {1, 2, 3, 4, 5});
    EXPECT_EQ(a.GetCapacityBlocks(), 2);

    a.SetCount(2);  // exact blocks, shrinks, zeroes the tail
    EXPECT_EQ(a.GetCapacityBlocks(), 1);
    a.SetCount(5);
    // Growing back to 5 shows that SetCount(2) dropped the old 3, 4 and 5; the new tail reads as
    // zeros.
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 2, 0, 0, 0}));
    EXPECT_EQ(a.GetCapacityBlocks(), 2);

    a.Resize(1);  // lowers the count only
    EXPECT_EQ(a.GetCapacityBlocks(), 2);
    a.Resize(3);
    // Resize(1) kept the storage, yet growing to 3 still reads zeros past index 0.
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 0, 0}));

    // Zero and negative counts add nothing. Adding six to three gives nine elements, which need at
    // least three blocks.
    a.AddMultiple(0);
    a.AddMultiple(-2);
    EXPECT_EQ(a.GetCount(), 3);
    a.AddMultiple(6);
    EXPECT_EQ(Contents(a), (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_GE(a.GetCapacityBlocks(), 3);

    // A negative count is clamped to 0, and one block remains; only Clear frees every block and
    // nulls the data pointer.
    a.SetCount(-4);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacityBlocks(), 1);

    a.Clear();
    EXPECT_EQ(a.GetCapacityBlocks(), 0);
    EXPECT_EQ(a.GetDirectDataPointer(), nullptr);
    EXPECT_TRUE(a.IsInUse());  // direct access is never forgotten
}

TEST(LayerElementArray, InsertRemoveAndOwnElements)
{
    FbxLayerElementArrayTemplate<int> a;
    Fill(a, {1, 2, 3, 4});
    // Inserting an element of the array itself while it grows.
    const int* own = static_cast<const int*>(a.GetDirectDataPointer()) + 3;
    EXPECT_EQ(a.FbxLayerElementArray::InsertAt(0, own, eFbxInteger), 0);
    EXPECT_EQ(Contents(a), (std::vector<int>{4, 1, 2, 3, 4}));
    // RemoveAt and RemoveLast return the removed value: 1 from index 1, then the trailing 4.
    EXPECT_EQ(a.RemoveAt(1), 1);
    EXPECT_EQ(a.RemoveLast(), 4);
    EXPECT_EQ(Contents(a), (std::vector<int>{4, 2, 3}));
    EXPECT_EQ(a.GetFirst(), 4);
    EXPECT_EQ(a.GetLast(), 3);
    a.SetLast(8);
    // Index 3 equals the count of three, so nothing is removed, 0 comes back and the status is
    // set.
    EXPECT_EQ(a.RemoveAt(3), 0);
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);
    EXPECT_EQ(Contents(a), (std::vector<int>{4, 2, 8}));
}

TEST(LayerElementArray, AssignAndEquality)
{
    FbxLayerElementArrayTemplate<int> a;
    FbxLayerElementArrayTemplate<int> b;
    // Two empty arrays compare equal.
    EXPECT_TRUE(a.IsEqual(b));
    Fill(a, {5, 6, 7});
    Fill(b, {1});
    EXPECT_FALSE(a.IsEqual(b));
    b.Assign(a);
    EXPECT_EQ(b.GetStatus(), Array::eStatusOk);
    EXPECT_TRUE(a.IsEqual(b));
    // Self-assignment must not clear the source before copying, so {5, 6, 7} survives.
    b.Assign(b);
    EXPECT_EQ(Contents(b), (std::vector<int>{5, 6, 7}));

    FbxLayerElementArrayTemplate<double> d;
    d.Assign(a);
    // Assigning int data into a double array is refused, and the target stays empty.
    EXPECT_EQ(d.GetStatus(), Array::eStatusWrongType);
    EXPECT_EQ(d.GetCount(), 0);

    // Assigning over a read pointer is refused.
    const int* p = b.GetLocked(Array::eReadLock);
    FbxLayerElementArrayTemplate<int> one;
    one.Add(1);
    b.Assign(one);
    EXPECT_EQ(b.GetStatus(), Array::eStatusNoWriteLock);
    b.Release(&p);
    EXPECT_EQ(Contents(b), (std::vector<int>{5, 6, 7}));
}

// Counts the holder's lock and unlock calls.
class CountingHolder : public FbxLayerElementArrayHolder
{
public:
    // The counters live in the test, so they can still be read after the holder is handed to the
    // array.
    explicit CountingHolder(int* locks, int* unlocks) : FbxLayerElementArrayHolder(4), mLocks(locks), mUnlocks(unlocks) {}
    void Lock() override { ++*mLocks; }
    void Unlock() override { ++*mUnlocks; }

private:
    int* mLocks;
    int* mUnlocks;
};

// Add locks and unlocks the holder once. GetCount's read lock calls Lock but never Unlock. A
// read-write GetLocked followed by Release adds one of each, giving 3 locks and 2 unlocks in
// total.
TEST(LayerElementArray, HolderSeesEveryLockAndEveryWriteUnlock)
{
    int locks = 0, unlocks = 0;
    FbxLayerElementArrayTemplate<int> a;
    void* memory = FbxMemAlloc(sizeof(CountingHolder));
    a.SetStorageHolder(new (memory) CountingHolder(&locks, &unlocks));
    a.Add(1);
    EXPECT_EQ(locks, 1);
    EXPECT_EQ(unlocks, 1);
    a.GetCount();
    EXPECT_EQ(locks, 2);
    EXPECT_EQ(unlocks, 1);  // read locks end without the holder
    int* p = a.GetLocked(Array::eReadWriteLock);
    a.Release(&p);
    EXPECT_EQ(locks, 3);
    EXPECT_EQ(unlocks, 2);
}

}  // namespace
