/*
 * Tests FbxStringList: parsing and producing the '~'-separated text form, insertion and removal
 * with index checks, the reference value kept with each item, copying, and a subclass whose
 * replaced InsertAt is used by the text and copy operations. Joined starts from an empty string,
 * because GetText appends to what it is given.
 */
#include <gtest/gtest.h>

#include "fbx/base/FbxStringList.h"

namespace {

FbxString Joined(const FbxStringList& list)
{
    FbxString text;
    list.GetText(text);
    return text;
}

} // namespace

TEST(FbxStringList, SetTextRows)
{
    struct Row
    {
        const char* text;
        int count;
        const char* items[3];
        int result;
    };
    // SetText drops existing items, gives each new item reference 0, and returns the count minus
    // one, or 0 for empty text. A single trailing separator adds no item, so "a~" holds one item,
    // while "~" holds one empty item.
    const Row rows[] = {
        {"a~~b", 3, {"a", "", "b"}, 2},
        {"~a", 2, {"", "a"}, 1},
        {"a~", 1, {"a"}, 0},
        {"", 0, {}, 0},
        {"~", 1, {""}, 0},
        {"x", 1, {"x"}, 0},
    };
    for (const Row& row : rows)
    {
        FbxStringList list;
        list.Add("old", 5);
        EXPECT_EQ(list.SetText(row.text), row.result) << row.text;
        ASSERT_EQ(list.GetCount(), row.count) << row.text;
        for (int i = 0; i < row.count; ++i)
        {
            EXPECT_STREQ(list.GetStringAt(i), row.items[i]) << row.text;
            EXPECT_EQ(list.GetReferenceAt(i), 0) << row.text;
        }
    }
    FbxStringList list;
    list.Add("kept");
    // Null text clears the list and returns 0.
    EXPECT_EQ(list.SetText(nullptr), 0);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(FbxStringList, GetTextAppends)
{
    FbxStringList list;
    FbxString text("keep:");
    list.GetText(text);
    EXPECT_EQ(text, "keep:");
    list.Add("x");
    list.Add("y");
    list.GetText(text);
    EXPECT_EQ(text, "keep:x~y");
    EXPECT_EQ(Joined(list), "x~y");

    // A list's own text round-trips, even when set from one of its items.
    list.Add("");
    list.Add("z");
    FbxStringList copy;
    copy.SetText(Joined(list));
    EXPECT_EQ(Joined(copy), "x~y~~z");
    // Setting the text from one of the copy's own items works even though that item is replaced
    // during the call, leaving the single item "z".
    copy.SetText(copy.GetStringAt(3));
    EXPECT_EQ(copy.GetCount(), 1);
    EXPECT_STREQ(copy.GetStringAt(0), "z");
}

TEST(FbxStringList, InsertRemoveAndIndices)
{
    FbxStringList list;
    // InsertAt returns the index used. An index past the end goes to the end (99 becomes 3), a
    // negative one is refused with -1, and null text inserts an empty string.
    EXPECT_EQ(list.InsertAt(0, "b", 2), 0);
    EXPECT_EQ(list.InsertAt(1, "c", 3), 1);
    EXPECT_EQ(list.InsertAt(0, "a", 1), 0);
    EXPECT_EQ(list.InsertAt(99, "d", 4), 3);
    EXPECT_EQ(list.InsertAt(-1, "x", 0), -1);
    EXPECT_EQ(list.InsertAt(1, nullptr, 9), 1);
    EXPECT_EQ(Joined(list), "a~~b~c~d");
    EXPECT_EQ(list.GetReferenceAt(1), 9);

    // RemoveAt ignores out-of-range indices.
    list.RemoveAt(1);
    list.RemoveAt(7);
    list.RemoveAt(-1);
    EXPECT_EQ(Joined(list), "a~b~c~d");

    // SetStringAt keeps the item's reference. Out-of-range reads give "", nullptr or 0, and
    // out-of-range setters return false.
    EXPECT_TRUE(list.SetStringAt(3, "D"));
    EXPECT_EQ(list.GetReferenceAt(3), 4);
    EXPECT_FALSE(list.SetStringAt(4, "E"));
    EXPECT_FALSE(list.SetStringAt(-1, "E"));
    EXPECT_STREQ(list.GetStringAt(4), "");
    EXPECT_EQ(list.GetItemAt(4), nullptr);
    EXPECT_EQ(list.GetReferenceAt(-1), 0);
    EXPECT_TRUE(list.SetReferenceAt(0, -7));
    EXPECT_FALSE(list.SetReferenceAt(4, 1));
    EXPECT_EQ(list.GetItemAt(0)->mReference, -7);

    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(Joined(list), "");
}

TEST(FbxStringList, CopiesKeepOrderAndValues)
{
    FbxStringList list;
    list.Add("one", 1);
    list.Add("two", 2);
    list.Add("one", 3);

    FbxStringList copy(list);
    ASSERT_EQ(copy.GetCount(), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(copy.GetStringAt(i), list.GetStringAt(i));
        EXPECT_EQ(copy.GetReferenceAt(i), list.GetReferenceAt(i));
        EXPECT_NE(copy.GetItemAt(i), list.GetItemAt(i)); // items are not shared
    }
    FbxStringList other;
    other.Add("gone");
    other = list;
    EXPECT_EQ(Joined(other), "one~two~one");
    FbxStringList& self = other;
    other = self;
    EXPECT_EQ(Joined(other), "one~two~one");
    EXPECT_EQ(other.GetReferenceAt(2), 3);
}

namespace {

// Subclasses replace the operations; the text form goes through them.
class UpperList : public FbxStringList
{
public:
    // Upper-cases the text and adds 100 to the reference before the base insert.
    int InsertAt(int index, const char* text, intptr_t reference = 0) override
    {
        return FbxStringList::InsertAt(index, FbxString(text).Upper(), reference + 100);
    }
};

} // namespace

TEST(FbxStringList, TextFormUsesReplacedOperations)
{
    // SetText, CopyFrom and Add through a base pointer all reach the override: "a~b" becomes "A~B"
    // with reference 100, and a copied ("q", 1) becomes "Q" with reference 101.
    UpperList list;
    EXPECT_EQ(list.SetText("a~b"), 1);
    EXPECT_EQ(Joined(list), "A~B");
    EXPECT_EQ(list.GetReferenceAt(1), 100);
    FbxStringList plain;
    plain.Add("q", 1);
    list.CopyFrom(plain);
    EXPECT_EQ(Joined(list), "Q");
    EXPECT_EQ(list.GetReferenceAt(0), 101);
    FbxStringList* base = new UpperList;
    base->Add("z");
    EXPECT_STREQ(base->GetStringAt(0), "Z");
    delete base;
}
