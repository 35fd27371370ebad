// Every relation of two strings agrees with their byte order (bytes as
// unsigned values, a null C string as the empty text), whichever side is the
// string and whichever a C string; and the emptying forms leave the string on
// the shared empty buffer, Init without freeing what it held.
#include <gtest/gtest.h>

#include <cstring>

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxString.h"
#include "tests/fixtures/Rows.h"

namespace string_relations_rows_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

struct RelationRow {
    const char* name;
    const char* left;
    const char* right;
    int order;  // -1: left before right, 0: equal, 1: after
};

TEST(FbxStringRelations, EveryRelationFollowsTheByteOrder)
{
    const RelationRow rows[] = {
        {"equal", "ABC", "ABC", 0},
        {"last byte lower", "ABB", "ABC", -1},
        {"last byte higher", "ABD", "ABC", 1},
        {"a prefix comes first", "ab", "abc", -1},
        {"bytes are unsigned", "\xE3", "z", 1},
        {"upper case before lower", "Z", "a", -1},
        {"empty before any text", "", "a", -1},
        {"a null C string is empty", "a", nullptr, 1},
        {"empty and null are equal", "", nullptr, 0},
    };
    ForEachRow(rows, [](const RelationRow& row) {
        const FbxString a(row.left), b(row.right);
        const char* c = row.right;
        // The six relations of x and y, where x comes `order` to y.
        const auto expectRelations = [](const auto& x, const auto& y, int order) {
            EXPECT_EQ(x == y, order == 0);
            EXPECT_EQ(x != y, order != 0);
            EXPECT_EQ(x < y, order < 0);
            EXPECT_EQ(x <= y, order <= 0);
            EXPECT_EQ(x >= y, order >= 0);
            EXPECT_EQ(x > y, order > 0);
        };
        expectRelations(a, b, row.order);
        expectRelations(a, c, row.order);
        // A C string on the left: the operands keep their order.
        if (c) expectRelations(c, a, -row.order);
    });
}

TEST(FbxStringRelations, EmptyingLeavesTheSharedEmptyBuffer)
{
    const char* shared = FbxString().Data();
    RunRows({
        {"Empty", [&] {
             FbxString s("abc");
             s.Empty();
             EXPECT_TRUE(s.IsEmpty());
             EXPECT_EQ(s.Data(), shared);
         }},
        {"FreeBuffer", [&] {
             FbxString s("abc");
             s.FreeBuffer();
             EXPECT_TRUE(s.IsEmpty());
             EXPECT_EQ(s.Data(), shared);
         }},
        {"Init frees nothing", [&] {
             FbxString s("abc");
             char* held = s.MutableData();
             s.Init();
             EXPECT_EQ(s.Data(), shared);
             // The buffer is still the caller's to read and free.
             EXPECT_STREQ(held, "abc");
             FbxMemFree(held);
             s = "def";
             EXPECT_EQ(s, "def");
         }},
    });
}

}  // namespace string_relations_rows_test
