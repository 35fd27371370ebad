// The order of property handles from the other side: a handle is greater
// than another when its page's address is greater, or, on one page, when its
// id is; the page decides before the id, and a handle without page comes
// first. It must mirror the "less" order exactly, or maps keyed by handles
// would not find what they hold.
#include "fbx/object/FbxProperty.h"
#include "tests/fbx/object/ObjectTestClasses.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace property_order_test {

struct OrderRow
{
    const char* name;
    FbxProperty low;
    FbxProperty high;
};

TEST_F(ManagerTest, PropertyGreaterOrdersByPageThenById)
{
    TestThing* first = TestThing::Create(manager, "first");
    TestThing* second = TestThing::Create(manager, "second");
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->Weight.GetPage(), second->Weight.GetPage());
    // The things in the order of their pages' addresses.
    const bool firstLow = reinterpret_cast<uintptr_t>(first->Weight.GetPage()) <
                          reinterpret_cast<uintptr_t>(second->Weight.GetPage());
    TestThing* lowPage = firstLow ? first : second;
    TestThing* highPage = firstLow ? second : first;
    // Of two properties on one page, the one of the greater id.
    const FbxProperty weight = lowPage->Weight, label = lowPage->Label;
    const bool weightFirst = weight.GetId() < label.GetId();
    const FbxProperty lowId = weightFirst ? weight : label;
    const FbxProperty highId = weightFirst ? label : weight;
    const FbxProperty highPageLowId = highPage->FindProperty(lowId.GetName().Buffer());

    const OrderRow rows[] = {
        {"one page: by id", lowId, highId},
        {"the page decides before the id", highId, highPageLowId},
        {"no page comes first", FbxProperty(), lowId},
        {"the root of a page before its properties", lowPage->RootProperty(), lowId},
    };
    VELDRUN::Testing::ForEachRow(rows, [](const OrderRow& row) {
        EXPECT_TRUE(row.high > row.low);
        EXPECT_FALSE(row.low > row.high);
        EXPECT_FALSE(row.high > row.high) << "strict";
        EXPECT_FALSE(row.low > row.low) << "strict";
        EXPECT_EQ(row.high > row.low, row.low < row.high) << "mirrors less";
        EXPECT_EQ(row.low > row.high, row.high < row.low) << "mirrors less";
    });
}

}  // namespace property_order_test
