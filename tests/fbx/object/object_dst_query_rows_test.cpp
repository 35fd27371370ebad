// The object's destination queries and its criteria forms of the counts and
// the disconnect-all, which only the readers and other writers call, and the
// prefix cut of the names they read. Each row gives the object destinations
// of two classes and a plain property link, so a query that counted the
// wrong entries, kept the wrong order or left the far end linked shows.
#include "fbx/object/FbxCriteria.h"
#include "fbx/object/FbxObject.h"
#include "fbx/object/FbxProperty.h"
#include "tests/fbx/object/ObjectTestClasses.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace object_dst_query_rows_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

// The object's destination objects in list order.
std::vector<FbxObject*> Destinations(const FbxObject& object)
{
    // Collects the destinations by walking indices from zero up to the unfiltered count, so the
    // vector shows both how many there are and their order.
    std::vector<FbxObject*> found;
    for (int i = 0; i < object.GetDstObjectCount(); ++i) found.push_back(object.GetDstObject(i));
    return found;
}

// Gives each test a source with one property link and four object destinations, so every query has
// entries it must skip and entries it must keep.
class ObjectDstQueryRows : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        source = TestThing::Create(manager, "source");
        // i % 2 picks the class by index: 0 and 2 give plain things, 1 and 3 give derived ones, so
        // the derived criteria should match far[1] and far[3].
        for (int i = 0; i < 4; ++i)
            far[i] = i % 2 ? static_cast<TestThing*>(TestDerivedThing::Create(manager, "derived"))
                           : TestThing::Create(manager, "plain");
        ASSERT_TRUE(source && far[0] && far[1] && far[2] && far[3]);
        // A plain property link first, then plain, derived, plain, derived.
        ASSERT_TRUE(source->RootProperty().ConnectDstProperty(far[0]->Weight));
        // Connected in array order, which fixes the order the rows expect: far[0], far[1], far[2],
        // far[3].
        for (TestThing* thing : far) ASSERT_TRUE(source->ConnectDstObject(thing));
    }

    TestThing* source = nullptr;
    TestThing* far[4] = {};
};

TEST_F(ObjectDstQueryRows, DestinationsByIndexAndByCriteria)
{
    // Taken as a const reference so each query in the rows below goes through the const forms of
    // the destination getters.
    const FbxObject& object = *source;
    const FbxCriteria derived = FbxCriteria::ObjectType(TestDerivedThing::ClassId);
    const FbxCriteria exactPlain = FbxCriteria::ExactObjectType(TestThing::ClassId);
    RunRows({
        {"GetDstObject (index): every object destination in connection order, never the property link",
         [&] {
             EXPECT_EQ(Destinations(object), (std::vector<FbxObject*>{far[0], far[1], far[2], far[3]}));
             // Index 4 is one past the last destination and -1 is below the first; both must give
             // null, not an entry.
             EXPECT_EQ(object.GetDstObject(4), nullptr);
             EXPECT_EQ(object.GetDstObject(-1), nullptr);
             // The property link is still on the root property, so the count of four objects above
             // shows the object queries leave it out.
             EXPECT_EQ(source->RootProperty().GetDstPropertyCount(), 1) << "the property link is there";
         }},
        {"GetDstObject (criteria, index) and GetDstObjectCount (criteria): the passing ones, in order",
         [&] {
             // ObjectType matches the derived class, so only far[1] and far[3] count here.
             EXPECT_EQ(object.GetDstObjectCount(derived), 2);
             EXPECT_EQ(object.GetDstObject(derived, 0), far[1]);
             EXPECT_EQ(object.GetDstObject(derived, 1), far[3]);
             EXPECT_EQ(object.GetDstObject(derived, 2), nullptr);
             // ExactObjectType leaves out the derived things, so far[0] and far[2] pass and index
             // 1 is far[2].
             EXPECT_EQ(object.GetDstObjectCount(exactPlain), 2) << "a derived class is not the exact class";
             EXPECT_EQ(object.GetDstObject(exactPlain, 1), far[2]);
             // The template form filters by the derived class, so its index 1 is the second
             // derived destination, far[3].
             EXPECT_EQ(object.GetDstObject<TestDerivedThing>(1), far[3]);
         }},
        {"the criteria views follow later links and unlinks",
         [&] {
             // The late link comes after far[3], so it becomes the third derived match, at index
             // 2.
             TestThing* late = TestDerivedThing::Create(manager, "late");
             ASSERT_TRUE(source->ConnectDstObject(late));
             EXPECT_EQ(object.GetDstObjectCount(derived), 3);
             EXPECT_EQ(object.GetDstObject(derived, 2), late);
             // Removing far[1] moves far[3] up to derived index 0, which shows the filtered view
             // is not a stale snapshot.
             ASSERT_TRUE(source->DisconnectDstObject(far[1]));
             EXPECT_EQ(object.GetDstObject(derived, 0), far[3]);
             EXPECT_EQ(object.GetDstObjectCount(derived), 2);
         }},
    });
}

TEST_F(ObjectDstQueryRows, DisconnectAllOfACriteriaLeavesTheRest)
{
    const FbxCriteria derived = FbxCriteria::ObjectType(TestDerivedThing::ClassId);
    RunRows({
        {"DisconnectAllDstObject (criteria): both ends let go; the others and the property link stay",
         [&] {
             EXPECT_TRUE(source->DisconnectAllDstObject(derived));
             // Only the plain destinations remain, in their first order.
             EXPECT_EQ(Destinations(*source), (std::vector<FbxObject*>{far[0], far[2]}));
             // far[1] and far[3] had only the source as a source, so zero here shows the link was
             // removed on their side too.
             EXPECT_EQ(far[1]->GetSrcObjectCount(), 0);
             EXPECT_EQ(far[3]->GetSrcObjectCount(), 0);
             EXPECT_EQ(source->RootProperty().GetDstPropertyCount(), 1);
             // A second call that matches nothing still answers true.
             EXPECT_TRUE(source->DisconnectAllDstObject(derived)) << "nothing left to disconnect";
         }},
        {"a refused disconnection makes the answer false and the loop goes on",
         [&] {
             TestThing* kept = TestDerivedThing::Create(manager, "kept");
             TestThing* gone = TestDerivedThing::Create(manager, "gone");
             ASSERT_TRUE(source->ConnectDstObject(kept) && source->ConnectDstObject(gone));
             // kept is told to refuse a disconnect request, while gone, linked after it, is not.
             kept->refuseConnect = FbxConnectEvent::eDisconnectRequest;
             // The call answers false because kept refused, yet gone is removed, as the check
             // below shows; so the loop did not stop at the refusal.
             EXPECT_FALSE(source->DisconnectAllDstObject(derived));
             // Set back to -1 so kept is not left refusing.
             kept->refuseConnect = -1;
             EXPECT_EQ(Destinations(*source), (std::vector<FbxObject*>{far[0], far[2], kept}));
         }},
        {"DisconnectAllSrcObject (criteria): only the sources that pass",
         [&] {
             // The sources are linked derived, plain, derived; only the plain one, sources[1],
             // should stay, at index 0.
             TestThing* target = TestThing::Create(manager, "target");
             TestThing* sources[3] = {TestDerivedThing::Create(manager, "a"), TestThing::Create(manager, "b"),
                                      TestDerivedThing::Create(manager, "c")};
             for (TestThing* s : sources) ASSERT_TRUE(target->ConnectSrcObject(s));
             EXPECT_TRUE(target->DisconnectAllSrcObject(derived));
             EXPECT_EQ(target->GetSrcObjectCount(), 1);
             EXPECT_EQ(target->GetSrcObject(0), sources[1]);
             // The derived sources lose their destination too, so the cut is made at both ends.
             EXPECT_EQ(sources[0]->GetDstObjectCount(), 0);
             EXPECT_EQ(sources[2]->GetDstObjectCount(), 0);
         }},
    });
}

// One case: name labels it, text is the input and stripped is the expected result.
struct StripRow
{
    const char* name;
    const char* text;
    const char* stripped;
};

TEST(ObjectNamePrefix, StripPrefixCutsAtTheFirstDoubleColonInBothForms)
{
    const StripRow rows[] = {
        {"a class prefix", "Model::Hips", "Hips"},
        {"no prefix", "Hips", "Hips"},
        {"only the first prefix goes", "Model::Sub::Hips", "Sub::Hips"},
        {"a single colon is no prefix", "a:Hips", "a:Hips"},
        {"a prefix alone leaves nothing", "Model::", ""},
        {"a leading double colon", "::Hips", "Hips"},
        {"the empty name", "", ""},
    };
    ForEachRow(rows, [](const StripRow& row) {
        // Each case is checked through both the const char* and the FbxString overloads against
        // the same expected text.
        EXPECT_EQ(std::string(FbxObject::StripPrefix(row.text).Buffer()), row.stripped);
        EXPECT_EQ(std::string(FbxObject::StripPrefix(FbxString(row.text)).Buffer()), row.stripped);
    });
}

TEST_F(ManagerTest, StripPrefixTakesBackTheNameTheWriterPrefixed)
{
    // The name itself holds a double colon, so a second prefix from the writer gives a name with
    // two of them.
    TestThing* thing = TestThing::Create(manager, "Left::Arm");
    ASSERT_NE(thing, nullptr);
    const FbxString written = thing->GetNameWithClassPrefix();
    EXPECT_EQ(std::string(written.Buffer()), "Thing::Left::Arm");
    // Because only the first "::" is cut, the class prefix goes and "Left::Arm" comes back whole.
    EXPECT_EQ(std::string(FbxObject::StripPrefix(written).Buffer()), "Left::Arm");
}

}  // namespace object_dst_query_rows_test
