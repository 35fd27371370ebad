/*
 * Exercises the container templates. FbxArray is checked for growth, insertion, resizing and
 * behaviour when storage fails. FbxMap and FbxSet are red-black trees, compared with std::map and
 * checked for structure after every change. The sorted FbxNameMap, FbxPointerMap and
 * FbxBinarySearch helpers are also covered. The library's memory handlers are process-wide, so
 * tests swap in failing or counting versions only around single calls and restore the saved
 * handlers afterwards.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <new>
#include <random>

#include "fbx/base/FbxContainers.h"
#include "fbx/base/FbxString.h"

namespace {

// While the flag is set, the handler returns null to simulate failed growth. Otherwise it forwards
// to realloc.
bool gFailResize = false;
void* MaybeFailingResize(void* memory, size_t size)
{
    return gFailResize ? nullptr : realloc(memory, size);
}

// Makes every resize fail while alive.
struct ResizeFailure
{
    // Member initializers run before the constructor body, so saved holds the handler that was in
    // effect before this one was installed. The destructor puts it back.
    FbxReallocProc saved = FbxMemGetResizeHandler();
    ResizeFailure()
    {
        gFailResize = true;
        FbxMemSetResizeHandler(&MaybeFailingResize);
    }
    ~ResizeFailure()
    {
        gFailResize = false;
        FbxMemSetResizeHandler(saved);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// FbxArray

TEST(FbxArray, InsertGrowthAndPositions)
{
    FbxArray<int> a;
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.GetArray(), nullptr);
    // Appending doubles the capacity from 1: after the ninth insert it grows from 8 to 16.
    const int expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (int i = 0; i < 9; ++i)
    {
        // An index past the count appends, and the new element's index i is returned.
        EXPECT_EQ(a.InsertAt(1000, i), i); // past the end appends
        EXPECT_EQ(a.GetCapacity(), expectedCapacity[i]);
    }
    // A negative index is refused with -1, and the count stays 9.
    EXPECT_EQ(a.InsertAt(-1, 99), -1);
    EXPECT_EQ(a.GetCount(), 9);
    EXPECT_EQ(a.InsertAt(0, -5), 0);
    // After -5 is inserted at 0, slot 5 holds 4, so -6 goes in front of it.
    EXPECT_EQ(a.InsertAt(5, -6), 5);
    const int expected[] = {-5, 0, 1, 2, 3, -6, 4, 5, 6, 7, 8};
    ASSERT_EQ(a.GetCount(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(a[i], expected[i]);

    FbxArray<int> b;
    for (int i = 0; i < 3; ++i)
        b.InsertAt(i, i, true);
    EXPECT_EQ(b.GetCapacity(), 3); // grows one slot at a time
}

TEST(FbxArray, InsertOwnElement)
{
    // The element moves (and the storage reallocates, the array being full)
    // while it is inserted: the stored value is the one it had before.
    FbxArray<long long> a;
    a.Add(10);
    a.Add(20);
    ASSERT_EQ(a.GetCount(), a.GetCapacity());
    // a[0] refers into an array that is full, so the insert reallocates. A stored 10 shows the
    // value was read before the storage moved.
    EXPECT_EQ(a.InsertAt(0, a[0]), 0);
    EXPECT_EQ(a[0], 10);
    EXPECT_EQ(a[1], 10);
    EXPECT_EQ(a[2], 20);
    EXPECT_EQ(a.InsertAt(1, a[2]), 1);
    EXPECT_EQ(a[1], 20);
}

TEST(FbxArray, Resize)
{
    FbxArray<int> a;
    // Resize(0) on an empty array allocates nothing, and a negative size is refused.
    EXPECT_TRUE(a.Resize(0));
    EXPECT_EQ(a.GetArray(), nullptr);
    EXPECT_FALSE(a.Resize(-1));
    a.Add(7);
    a.Add(8);
    ASSERT_EQ(a.GetCapacity(), 2);
    // Growing sets the capacity to exactly 5 and zero-fills the new slots.
    EXPECT_TRUE(a.Resize(5));
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a.GetCapacity(), 5);
    const int expected[] = {7, 8, 0, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(a[i], expected[i]);
    // Shrinking reduces the capacity to 1 as well.
    EXPECT_TRUE(a.Resize(1));
    EXPECT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetCapacity(), 1);
    EXPECT_EQ(a[0], 7);
    // Growing inside old capacity still yields zeros, never stale elements.
    FbxArray<int> b;
    for (int i = 1; i <= 8; ++i)
        b.Add(i);
    // b keeps a capacity of 8 with two elements, so the old 3 and 4 still sit in slots 2 and 3 and
    // must not come back.
    while (b.GetCount() > 2)
        b.RemoveLast();
    EXPECT_TRUE(b.Resize(4));
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0);
    // Resize(0) also releases the storage: the capacity drops to 0.
    EXPECT_TRUE(b.Resize(0));
    EXPECT_EQ(b.GetCount(), 0);
    EXPECT_EQ(b.GetCapacity(), 0);
}

TEST(FbxArray, StorageFailureKeepsContent)
{
    FbxArray<int> a;
    a.Add(1);
    a.Add(2);
    {
        ResizeFailure failure;
        // The array is full at 2 of 2, so both calls need storage. InsertAt returns -1, Resize
        // returns false, and the contents and capacity are unchanged.
        EXPECT_EQ(a.InsertAt(0, 3), -1);
        EXPECT_FALSE(a.Resize(10));
    }
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetCapacity(), 2);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[1], 2);
}

TEST(FbxArray, CheckedAccessRemovalAndCopies)
{
    FbxArray<int> a;
    for (int i = 0; i < 4; ++i)
        a.Add(i * 10);
    EXPECT_EQ(a.GetAt(2), 20);
    // An out-of-range GetAt returns the default passed in.
    EXPECT_EQ(a.GetAt(4, -1), -1);
    EXPECT_EQ(a.GetAt(-1, -2), -2);
    EXPECT_TRUE(a.SetAt(1, 11));
    EXPECT_FALSE(a.SetAt(4, 0));
    EXPECT_FALSE(a.RemoveAt(4));
    EXPECT_FALSE(a.RemoveAt(-1));
    // Removing index 0 shifts the rest down to {11, 20, 30}, so 30 is found at index 2.
    EXPECT_TRUE(a.RemoveAt(0));
    EXPECT_EQ(a.Find(30), 2);
    EXPECT_EQ(a.Find(99), -1);

    // The copy is independent: adding to it leaves a at 3 elements.
    FbxArray<int> copy(a);
    copy.Add(5);
    EXPECT_EQ(a.GetCount(), 3);
    EXPECT_EQ(copy.GetCount(), 4);
    EXPECT_EQ(copy[0], 11);
    copy = a;
    EXPECT_EQ(copy.GetCount(), 3);
    int sum = 0;
    for (int v : copy)
        sum += v;
    EXPECT_EQ(sum, 11 + 20 + 30);

    int x = 0;
    int y = 0;
    FbxArray<int*> pointers;
    pointers.Add(&x);
    pointers.Add(&y);
    pointers.Add(&x);
    // Only the first match is removed: [x, y, x] becomes [y, x].
    EXPECT_TRUE(pointers.RemoveValue(&x));
    EXPECT_EQ(pointers.GetCount(), 2);
    EXPECT_EQ(pointers[0], &y);
    EXPECT_FALSE(pointers.RemoveValue(nullptr));
    a.Clear();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetArray(), nullptr);
}

namespace {
struct Entry
{
    int mId;
    FbxString mName;
};
} // namespace

TEST(FbxArray, DeleteOwnedElements)
{
    // Leaks here show up in the sanitizer build.
    FbxArray<FbxString*> strings;
    for (const char* text : {"one", "two"})
        strings.Add(new (FbxMemAlloc(sizeof(FbxString))) FbxString(text));
    strings.Add(nullptr);
    strings.DeleteStringsAndClear();
    EXPECT_EQ(strings.GetCount(), 0);
    EXPECT_EQ(strings.GetCapacity(), 0);

    FbxArray<Entry*> entries;
    // The entry's FbxString member must be destroyed along with the entry, or the sanitizer
    // reports a leak.
    entries.Add(new (FbxMemAlloc(sizeof(Entry))) Entry{1, FbxString("a long enough name")});
    entries.Add(nullptr);
    entries.DeleteEntriesAndClear();
    EXPECT_EQ(entries.GetCount(), 0);
}

// ---------------------------------------------------------------------------
// FbxMap / FbxSet

namespace {

// Checks the binary-search-tree order, parent links, the red-black rules
// and the node count; returns the black height.
template <class Record, class Less>
int CheckSubtree(const Record* node, const Record* parent, int& count, Less less)
{
    // A missing child counts as a black leaf of height 1.
    if (!node)
        return 1;
    ++count;
    EXPECT_EQ(node->mParent, parent);
    // The colour sits in the low two bits. The checks treat 0 as red and 1 as black, and any other
    // value fails.
    int colour = node->mColour & 3;
    EXPECT_TRUE(colour == 0 || colour == 1);
    if (colour == 0)
    {
        EXPECT_TRUE(!node->mLeft || node->mLeft->IsBlack()) << "red node with red child";
        EXPECT_TRUE(!node->mRight || node->mRight->IsBlack()) << "red node with red child";
    }
    if (node->mLeft)
    {
        // The strict comparison also rejects a child whose key equals its parent's, so duplicate
        // keys fail.
        EXPECT_TRUE(less(node->mLeft->GetKey(), node->GetKey()));
    }
    if (node->mRight)
    {
        EXPECT_TRUE(less(node->GetKey(), node->mRight->GetKey()));
    }
    int left = CheckSubtree(node->mLeft, node, count, less);
    int right = CheckSubtree(node->mRight, node, count, less);
    EXPECT_EQ(left, right) << "black heights differ";
    // The black height is the child's height plus one for a black node. A lone black node with two
    // null children returns 2.
    return left + (colour == 1 ? 1 : 0);
}

template <class Tree>
void CheckTree(const Tree& tree)
{
    const auto* root = tree.GetRoot();
    if (root)
    {
        EXPECT_TRUE(root->IsBlack());
    }
    int count = 0;
    using Key = typename Tree::KeyType;
    // The null parent is cast to the node pointer type, so the template deduces the same Record
    // type for node and parent.
    CheckSubtree(root, static_cast<decltype(root)>(nullptr), count, FbxLess<Key>());
    // A node lost or reached twice makes the count differ from GetSize.
    EXPECT_EQ(count, tree.GetSize());
}

} // namespace

TEST(FbxMap, RandomInsertEraseAgainstStdMap)
{
    // Keys are addresses above 4 GiB: the tree must order them in full.
    const uintptr_t base = uintptr_t(0x7f1200000000ULL);
    FbxMap<const void*, intptr_t> map;
    std::map<uintptr_t, intptr_t> reference;
    std::mt19937 random(12345);
    for (int step = 0; step < 3000; ++step)
    {
        // Keys differ above bit 32 (0 to 399 shifted) and by low offsets 0, 8, 16 or 24. That
        // gives only 1600 possible keys, so inserts and erases often hit existing keys.
        uintptr_t k = base + (uintptr_t(random() % 400) << 32) + (random() % 4) * 8;
        const void* key = reinterpret_cast<const void*>(k);
        // Two steps in three insert, and the rest erase.
        if (random() % 3 != 0)
        {
            intptr_t value = static_cast<intptr_t>(random());
            auto [node, inserted] = map.Insert(key, value);
            auto [it, refInserted] = reference.emplace(k, value);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(inserted, refInserted);
            EXPECT_EQ(node->GetValue(), it->second); // an existing key keeps its value
        }
        else
        {
            // Erase must return true exactly when std::map removed one element.
            EXPECT_EQ(map.Erase(key), reference.erase(k) == 1);
        }
        ASSERT_EQ(map.GetSize(), static_cast<int>(reference.size()));
        CheckTree(map);
        // Stops at the first failure, so one broken tree does not produce thousands of repeated
        // messages.
        if (::testing::Test::HasFailure())
            return;
    }
    // In-order traversal matches the reference in both directions.
    auto it = reference.begin();
    for (auto* node = map.Minimum(); node; node = map.Next(node), ++it)
    {
        ASSERT_NE(it, reference.end());
        EXPECT_EQ(reinterpret_cast<uintptr_t>(node->GetKey()), it->first);
        EXPECT_EQ(node->GetValue(), it->second);
    }
    EXPECT_EQ(it, reference.end());
    auto rit = reference.rbegin();
    for (auto* node = map.Maximum(); node; node = map.Previous(node), ++rit)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(node->GetKey()), rit->first);
    for (auto& [k, v] : reference)
    {
        auto* node = map.Find(reinterpret_cast<const void*>(k));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->GetValue(), v);
    }
    // base + 1 is never a key: every key is base plus a multiple of 8.
    EXPECT_EQ(map.Find(reinterpret_cast<const void*>(base + 1)), nullptr);
    // Draining the tree keeps it valid at every step.
    while (map.GetSize() > 0)
    {
        // Erasing the root each time forces the rebalancing path at the top of the tree.
        ASSERT_TRUE(map.Erase(map.GetRoot()->GetKey()));
        CheckTree(map);
    }
    EXPECT_EQ(map.GetRoot(), nullptr);
}

TEST(FbxMap, ExistingKeyAndRootRemoval)
{
    FbxMap<int, int> map;
    EXPECT_TRUE(map.Insert(2, 20).second);
    EXPECT_TRUE(map.Insert(1, 10).second);
    EXPECT_TRUE(map.Insert(3, 30).second);
    auto [node, inserted] = map.Insert(2, 99);
    EXPECT_FALSE(inserted);
    EXPECT_EQ(node->GetValue(), 20);
    EXPECT_EQ(map.GetSize(), 3);
    EXPECT_EQ(map.GetRoot()->GetKey(), 2);
    EXPECT_TRUE(map.Erase(2));
    ASSERT_NE(map.GetRoot(), nullptr);
    EXPECT_EQ(map.GetRoot()->GetKey(), 3); // the successor takes the root
    CheckTree(map);
    EXPECT_FALSE(map.Erase(2));
    EXPECT_EQ(map.GetSize(), 2);
    map.Clear();
    EXPECT_EQ(map.GetSize(), 0);
    EXPECT_EQ(map.Minimum(), nullptr);
}

namespace containers_clear_all {

int gPayloadsAlive = 0;
int gFrees = 0;
void CountingFree(void* memory)
{
    // Only non-null pointers are counted, so the count matches real frees.
    if (memory)
        ++gFrees;
    free(memory);
}

int gAllocations = 0;
void* CountingAllocation(size_t size)
{
    ++gAllocations;
    return malloc(size);
}

struct CountedPayload
{
    // Each constructor and copy raises the count and each destructor lowers it, so a nonzero count
    // after ClearAll means a payload was never destroyed.
    CountedPayload() { ++gPayloadsAlive; }
    CountedPayload(const CountedPayload&) { ++gPayloadsAlive; }
    CountedPayload& operator=(const CountedPayload&) = default;
    ~CountedPayload() { --gPayloadsAlive; }
};

} // namespace containers_clear_all

TEST(FbxMap, ClearAllFreesEveryNodeAndLeavesTheMapReusable)
{
    using namespace containers_clear_all;
    FbxFreeProc savedFree = FbxMemGetFreeHandler();
    {
        FbxMap<const void*, CountedPayload> map;
        map.ClearAll(); // an empty map stays empty
        EXPECT_EQ(map.GetSize(), 0);
        // Ascending and scattered keys give both long spines and bushy parts.
        for (uintptr_t k = 1; k <= 600; ++k)
            map.Insert(reinterpret_cast<const void*>(k * 16), CountedPayload());
        // 7919 and 400 share no factor, so this gives 400 distinct keys. The +8 offset keeps them
        // apart from the ascending multiples of 16, for 1000 keys in all.
        for (uintptr_t k = 0; k < 400; ++k)
            map.Insert(reinterpret_cast<const void*>(((k * 7919) % 400) * 16 + 8), CountedPayload());
        ASSERT_EQ(map.GetSize(), 1000);
        ASSERT_EQ(gPayloadsAlive, 1000);

        gFrees = 0;
        // The counting handler is installed only around ClearAll, so exactly one free per node,
        // 1000, is expected.
        FbxMemSetFreeHandler(&CountingFree);
        map.ClearAll();
        FbxMemSetFreeHandler(savedFree);
        EXPECT_EQ(gFrees, 1000);
        EXPECT_EQ(gPayloadsAlive, 0);
        EXPECT_EQ(map.GetSize(), 0);
        EXPECT_EQ(map.GetRoot(), nullptr);
        EXPECT_EQ(map.Minimum(), nullptr);

        for (uintptr_t k = 1; k <= 50; ++k)
            EXPECT_TRUE(map.Insert(reinterpret_cast<const void*>(k), CountedPayload()).second);
        CheckTree(map);
        EXPECT_EQ(map.GetSize(), 50);
    }
    {
        // A map on a node pool hands its nodes back to the pool: nothing
        // reaches the free handler, and the same nodes serve the next fill.
        using PooledMap = FbxMap<const void*, CountedPayload>;
        FbxNodePool pool(static_cast<size_t>(PooledMap::GetNodeSize()), 8);
        PooledMap map;
        ASSERT_TRUE(map.SetNodePool(&pool));
        for (uintptr_t k = 1; k <= 300; ++k)
            map.Insert(reinterpret_cast<const void*>(((k * 131) % 300) * 8 + 8), CountedPayload());
        ASSERT_EQ(gPayloadsAlive, 300);

        gFrees = 0;
        FbxMemSetFreeHandler(&CountingFree);
        map.ClearAll();
        FbxMemSetFreeHandler(savedFree);
        EXPECT_EQ(gFrees, 0);
        EXPECT_EQ(gPayloadsAlive, 0);
        EXPECT_EQ(map.GetSize(), 0);

        gAllocations = 0;
        FbxMallocProc savedAlloc = FbxMemGetAllocHandler();
        // Counting allocations during the refill shows that all 300 nodes come back from the pool:
        // the count must stay 0.
        FbxMemSetAllocHandler(&CountingAllocation);
        for (uintptr_t k = 1; k <= 300; ++k)
            EXPECT_TRUE(map.Insert(reinterpret_cast<const void*>(k), CountedPayload()).second);
        FbxMemSetAllocHandler(savedAlloc);
        EXPECT_EQ(gAllocations, 0);
        CheckTree(map);
    }
    FbxMemSetFreeHandler(savedFree);
    // Both maps have been destroyed, so no payload may remain alive.
    EXPECT_EQ(gPayloadsAlive, 0);
}

TEST(FbxMap, StringPayloadsAndTextKeys)
{
    // String pairs are copied in and destroyed on erase and clear (the
    // sanitizer build reports any leak).
    FbxMap<FbxString, FbxString> registry;
    EXPECT_TRUE(registry.InsertPair("FbxMessageA", "typeA").second);
    EXPECT_TRUE(registry.Insert(FbxString("FbxMessageB"), FbxString("typeB")).second);
    // Inserting an existing key fails and keeps the old value, as the lookup of "typeA" shows.
    EXPECT_FALSE(registry.InsertPair("FbxMessageA", "other").second);
    auto* found = registry.Find("FbxMessageA");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->GetValue(), "typeA");
    // Changing the value through the found node changes what the map holds.
    found->SetValue("typeA2");
    EXPECT_EQ(registry.Find("FbxMessageA")->GetValue(), "typeA2");
    EXPECT_TRUE(registry.Erase("FbxMessageA"));
    EXPECT_FALSE(registry.Erase("FbxMessageA"));
    EXPECT_EQ(registry.GetSize(), 1);

    FbxSet<FbxString> names;
    EXPECT_TRUE(names.Insert("b").second);
    EXPECT_TRUE(names.Insert("a").second);
    EXPECT_FALSE(names.Insert("b").second);
    EXPECT_NE(names.Find("a"), nullptr);
    EXPECT_EQ(names.Find("c"), nullptr);
    EXPECT_EQ(names.Minimum()->GetKey(), "a");

    // Text-pointer keys order by the texts, not by the addresses.
    char first[] = "zeta";
    char second[] = "alpha";
    FbxMap<const char*, int> texts;
    texts.Insert(first, 1);
    texts.Insert(second, 2);
    EXPECT_STREQ(texts.Minimum()->GetKey(), "alpha");
    EXPECT_NE(texts.Find("zeta"), nullptr);
    EXPECT_GT(texts.GetNodeSize(), 0);
}

TEST(FbxMap, CustomOrderOfCompositeKeys)
{
    // A registry of name pairs ordered by the second name, then the first.
    struct Pair
    {
        FbxString mA;
        FbxString mB;
    };
    struct PairLess
    {
        // Orders by the second name, then by the first. So (a, y) < (b, y) < (a, z), and the walk
        // visits the values 3, 2, 1.
        bool operator()(const Pair& x, const Pair& y) const
        {
            int c = x.mB.Compare(y.mB);
            return c != 0 ? c < 0 : x.mA < y.mA;
        }
    };
    FbxMap<Pair, int, PairLess> pairs;
    pairs.Insert(Pair{"a", "z"}, 1);
    pairs.Insert(Pair{"b", "y"}, 2);
    pairs.Insert(Pair{"a", "y"}, 3);
    auto* node = pairs.Minimum();
    EXPECT_EQ(node->GetValue(), 3);
    node = pairs.Next(node);
    EXPECT_EQ(node->GetValue(), 2);
    node = pairs.Next(node);
    EXPECT_EQ(node->GetValue(), 1);
}

// ---------------------------------------------------------------------------
// Sorted maps

TEST(FbxBinarySearch, IndicesAndInsertionPoints)
{
    const int values[] = {10, 20, 30};
    auto compare = [](const void* key, const void* element) {
        int a = *static_cast<const int*>(key);
        int b = *static_cast<const int*>(element);
        return a < b ? -1 : (a > b ? 1 : 0);
    };
    struct Row
    {
        int key;
        bool found;
        int index;
    };
    const Row rows[] = {{10, true, 0}, {30, true, 2}, {5, false, 0}, {25, false, 2}, {40, false, 3}};
    for (const Row& row : rows)
    {
        // index goes in as the element count, 3, and comes out as the found position or the
        // insertion point: 25 gives 2 and 40 gives 3.
        int index = 3;
        EXPECT_EQ(FbxBinarySearch(&row.key, values, index, sizeof(int), compare), row.found) << row.key;
        EXPECT_EQ(index, row.index) << row.key;
    }
    int empty = 0;
    // A null array with a count of 0 finds nothing and leaves the index at 0.
    EXPECT_FALSE(FbxBinarySearch(&rows[0].key, nullptr, empty, sizeof(int), compare));
    EXPECT_EQ(empty, 0);
}

TEST(FbxNameMap, CaseModes)
{
    int node = 1;
    int other = 2;
    FbxNameMap insensitive(2);
    insensitive.Add("Node", &node);
    insensitive.Add("zeta", &other);
    insensitive.Add("Alpha", &other);
    EXPECT_EQ(insensitive.Find("node"), &node);
    EXPECT_EQ(insensitive.Find("NODE"), &node);

    FbxNameMap sensitive(2, true);
    sensitive.Add("Node", &node);
    sensitive.Add("node2", &other);
    int index = 7;
    // A miss sets the index to -1.
    EXPECT_EQ(sensitive.Find("node", &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(sensitive.Find("Node", &index), &node);
    EXPECT_EQ(index, 0);
    // 'N' sorts before 'a' by bytes but after it ignoring case.
    sensitive.Add("apple", &other);
    const char* name = nullptr;
    // In byte order "Node" sorts before "apple" and "node2". The insensitive map puts "Alpha"
    // first.
    sensitive.GetAt(0, &name);
    EXPECT_STREQ(name, "Node");
    insensitive.GetAt(0, &name);
    EXPECT_STREQ(name, "Alpha");

    // Switching the mode re-sorts before the next lookup.
    sensitive.SetCaseSensitive(false);
    EXPECT_EQ(sensitive.Find("NODE"), &node);
    sensitive.GetAt(0, &name);
    EXPECT_STREQ(name, "apple");
}

TEST(FbxNameMap, EntriesIndicesAndRemoval)
{
    FbxNameMap map(3);
    int values[6];
    const char* names[] = {"f", "b", "d", "a", "e", "c"};
    // Add returns the value pointer it stored.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(map.Add(names[i], &values[i]), &values[i]);
    EXPECT_EQ(map.GetCount(), 6);
    const char* name = nullptr;
    for (int i = 0; i < 6; ++i)
    {
        map.GetAt(i, &name);
        // Whatever order they were added in, the entries come back sorted: a to f.
        EXPECT_EQ(name[0], 'a' + i);
    }
    EXPECT_EQ(map.GetAt(6), nullptr);
    EXPECT_EQ(map.GetAt(-1), nullptr);
    EXPECT_EQ(map.GetValueSlotAt(6), nullptr);
    // Slot 0 holds "a", whose value is values[3].
    EXPECT_EQ(*map.GetValueSlotAt(0), &values[3]);
    EXPECT_FALSE(map.RemoveAt(6));
    EXPECT_FALSE(map.RemoveAt(-1));
    EXPECT_TRUE(map.RemoveAt(0));
    EXPECT_EQ(map.Find("a"), nullptr);
    // The map compares without case, so "C" removes "c", and a second removal finds nothing.
    EXPECT_TRUE(map.Remove("C"));
    EXPECT_FALSE(map.Remove("c"));
    EXPECT_EQ(map.GetCount(), 4);
    ASSERT_NE(map.FindEntry("d"), nullptr);
    EXPECT_STREQ(map.FindEntry("d")->mName, "d");

    // An entry whose value is null (an index of 0) is still removed by name.
    map.Add("zero", nullptr);
    int index = -1;
    EXPECT_EQ(map.Find("zero", &index), nullptr);
    // An index of 0 or more tells a found entry with a null value apart from a miss.
    EXPECT_GE(index, 0);
    EXPECT_TRUE(map.Remove("zero"));
    EXPECT_EQ(map.GetCount(), 4);

    // Equal names coexist.
    map.Add("dup", &values[0]);
    // Equal names are both kept: the count goes from 4 to 6.
    map.Add("dup", &values[1]);
    EXPECT_EQ(map.GetCount(), 6);
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    EXPECT_EQ(map.Find("d"), nullptr);
}

TEST(FbxPointerMap, SortingOnFindAndWideKeys)
{
    FbxPointerMap map(4);
    // Pointer-sized keys: these differ only above bit 31.
    const uintptr_t high = uintptr_t(1) << 40;
    EXPECT_TRUE(map.Add(high + 3, 30));
    EXPECT_TRUE(map.Add(high + 5, 50));
    EXPECT_TRUE(map.Add(3, 3));
    EXPECT_TRUE(map.Add(2 * high + 3, 60));
    EXPECT_TRUE(map.Add(high + 4, 40));
    EXPECT_EQ(map.GetCount(), 5);
    int index = -1;
    // Sorted by the full key, the order is 3, high+3, high+4, high+5, 2*high+3, so high+3 sits at
    // index 1.
    EXPECT_EQ(map.Find(high + 3, &index), 30u);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(map.Find(3), 3u);
    EXPECT_EQ(map.Find(2 * high + 3), 60u);
    EXPECT_EQ(map.Find(high + 4), 40u);
    // A miss returns 0 and sets the index to -1.
    EXPECT_EQ(map.Find(4, &index), 0u);
    EXPECT_EQ(index, -1);
    uintptr_t key = 0;
    // Index 4 holds the largest key.
    EXPECT_EQ(map.GetAt(4, &key), 60u);
    EXPECT_EQ(key, 2 * high + 3);
    EXPECT_EQ(map.GetAt(5), 0u);

    EXPECT_TRUE(map.SetValue(3, 33));
    // SetValue changes only keys that exist. It does not add 4.
    EXPECT_FALSE(map.SetValue(4, 44));
    EXPECT_EQ(map.Find(3), 33u);

    FbxPointerMap copy(map);
    EXPECT_EQ(copy.GetCount(), 5);
    EXPECT_EQ(copy.Find(high + 5), 50u);
    // Self-assignment must keep all five entries.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 5);

    EXPECT_TRUE(map.Remove(high + 5));
    EXPECT_FALSE(map.Remove(high + 5));
    // After the removal four entries remain, so index 4 is out of range.
    EXPECT_FALSE(map.RemoveAt(4));
    EXPECT_FALSE(map.RemoveAt(-1));
    EXPECT_TRUE(map.Add(7, 40));
    // Both entries with value 40, high+4 and 7, go in one call, leaving 3 entries. Unlike
    // FbxArray::RemoveValue, every match is removed.
    EXPECT_TRUE(map.RemoveValue(40));
    EXPECT_FALSE(map.RemoveValue(40));
    EXPECT_EQ(map.GetCount(), 3);

    map.SwapKeysAndValues();
    EXPECT_EQ(map.Find(33), 3u);
    EXPECT_EQ(map.Find(60), 2 * high + 3);
    // After the swap the map is sorted by the old values, so index 0 is key 30 with value high+3.
    EXPECT_EQ(map.GetAt(0, &key), high + 3);
    EXPECT_EQ(key, 30u);

    map.Add(0, 0);
    EXPECT_TRUE(map.Remove(0)); // a zero value does not hide the entry
    map.Clear();
    EXPECT_EQ(map.GetCount(), 0);
    // Clearing the original leaves the copy's five entries intact.
    EXPECT_EQ(copy.GetCount(), 5);
}
