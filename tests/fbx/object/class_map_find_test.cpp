// The class map's lookup by a class: it finds the entry kept under the
// class's name, whichever record holds that name, and nothing once the name
// is gone; names compare byte by byte.
#include "fbx/object/FbxClassId.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

namespace class_map_find_test {

// A class record for the test's life, not registered anywhere.
struct LooseClass
{
    explicit LooseClass(const char* name) { id.Create(name, FbxClassId(), nullptr, nullptr, nullptr); }
    ~LooseClass() { id.Destroy(); }
    LooseClass(const LooseClass&) = delete;
    LooseClass& operator=(const LooseClass&) = delete;
    FbxClassId id;
};

TEST(ClassMapFind, FindsTheEntryKeptUnderTheClassName)
{
    LooseClass alpha("Alpha"), beta("Beta"), twin("Alpha"), lower("alpha"), absent("Gamma");
    ASSERT_TRUE(alpha.id.IsValid() && beta.id.IsValid() && twin.id.IsValid() && lower.id.IsValid());
    FbxClassMap map;
    ASSERT_TRUE(map.Insert(alpha.id).second);
    ASSERT_TRUE(map.Insert(beta.id).second);

    VELDRUN::Testing::RunRows({
        {"each inserted class finds its own entry",
         [&] {
             ASSERT_NE(map.Find(alpha.id), nullptr);
             EXPECT_EQ(map.Find(alpha.id)->GetValue(), alpha.id);
             ASSERT_NE(map.Find(beta.id), nullptr);
             EXPECT_EQ(map.Find(beta.id)->GetValue(), beta.id);
             EXPECT_EQ(map.Find(alpha.id), map.FindByName("Alpha"));
         }},
        {"another record of the same name finds the first one's entry, which a second insert keeps",
         [&] {
             EXPECT_EQ(map.Find(twin.id), map.Find(alpha.id));
             EXPECT_FALSE(map.Insert(twin.id).second);
             EXPECT_EQ(map.Find(twin.id)->GetValue(), alpha.id);
             EXPECT_EQ(map.GetSize(), 2);
         }},
        {"names differing in case or absent, and the null class, find nothing",
         [&] {
             EXPECT_EQ(map.Find(lower.id), nullptr);
             EXPECT_EQ(map.Find(absent.id), nullptr);
             EXPECT_EQ(map.Find(FbxClassId()), nullptr);
         }},
        {"after the erase of the name neither record finds it; the others stay",
         [&] {
             ASSERT_TRUE(map.Erase(twin.id));
             EXPECT_EQ(map.Find(alpha.id), nullptr);
             EXPECT_EQ(map.Find(twin.id), nullptr);
             ASSERT_NE(map.Find(beta.id), nullptr);
             EXPECT_EQ(map.Find(beta.id)->GetValue(), beta.id);
             EXPECT_EQ(map.GetSize(), 1);
         }},
    });
}

}  // namespace class_map_find_test
