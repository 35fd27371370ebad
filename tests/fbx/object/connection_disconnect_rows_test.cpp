// The unlink and query forms of connection points and property handles that
// no connection path of the converter calls: each row checks that the form
// removes or finds the pair it names, on both ends, and that the property
// forms go to the owners in their own direction.
#include "fbx/object/FbxConnectionPoint.h"
#include "tests/fbx/object/ObjectTestClasses.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace connection_disconnect_rows_test {

using VELDRUN::Testing::RunRows;

// Each row runs on its own fresh points, so no row depends on another.
TEST(ConnectionPointRows, UnlinkByPointOrPositionAndDestinationQueries)
{
    RunRows({
        {"DisconnectDst removes the first of two pairs, from both lists",
         [] {
             // Two pairs join the same two points, with types 1 and 2. Removing by point takes the
             // earlier pair out of both lists, leaving type 2 at index 0 on each end.
             FbxConnectionPoint source, destination;
             ASSERT_TRUE(source.ConnectDst(&destination, 1));
             ASSERT_TRUE(source.ConnectDst(&destination, 2));
             EXPECT_TRUE(source.DisconnectDst(&destination));
             ASSERT_EQ(source.GetDstCount(), 1);
             ASSERT_EQ(destination.GetSrcCount(), 1);
             EXPECT_EQ(source.GetDstType(0), 2) << "the pair linked first went";
             EXPECT_EQ(destination.GetSrcType(0), 2);
             // The second call removes the last pair. A repeat, null and the point itself all
             // answer false.
             EXPECT_TRUE(source.DisconnectDst(&destination));
             EXPECT_FALSE(source.DisconnectDst(&destination)) << "nothing left to unlink";
             EXPECT_FALSE(source.DisconnectDst(nullptr));
             EXPECT_FALSE(source.DisconnectDst(&source));
         }},
        {"DisconnectSrcAt unlinks the source at the index; the others keep their order",
         [] {
             // Sources are linked in the order a, b, c, so index 1 is b. Removing it leaves a then
             // c, and b's destination list is empty.
             FbxConnectionPoint a, b, c, destination;
             for (FbxConnectionPoint* p : {&a, &b, &c}) ASSERT_TRUE(destination.ConnectSrc(p));
             EXPECT_TRUE(destination.DisconnectSrcAt(1));
             ASSERT_EQ(destination.GetSrcCount(), 2);
             EXPECT_EQ(destination.GetSrc(0), &a);
             EXPECT_EQ(destination.GetSrc(1), &c);
             EXPECT_EQ(b.GetDstCount(), 0) << "the other end lets go too";
             // An index equal to the count, or a negative one, is refused and leaves the list as
             // it was.
             EXPECT_FALSE(destination.DisconnectSrcAt(2));
             EXPECT_FALSE(destination.DisconnectSrcAt(-1));
             EXPECT_EQ(destination.GetSrcCount(), 2);
         }},
        {"DisconnectDstAt unlinks the destination at the index",
         [] {
             // Removing index 0 drops x. y keeps its source, and x no longer lists one.
             FbxConnectionPoint source, x, y;
             ASSERT_TRUE(source.ConnectDst(&x));
             ASSERT_TRUE(source.ConnectDst(&y));
             EXPECT_TRUE(source.DisconnectDstAt(0));
             ASSERT_EQ(source.GetDstCount(), 1);
             EXPECT_EQ(source.GetDst(0), &y);
             EXPECT_EQ(x.GetSrcCount(), 0);
             EXPECT_EQ(y.GetSrc(0), &source);
             EXPECT_FALSE(source.DisconnectDstAt(1));
         }},
        {"GetDstType answers the type a link stored, 0 outside the list",
         [] {
             // One link is made from the source side and one from y's side. Both appear in the
             // source's destination list in link order, with their types, and indexes outside the
             // list answer 0.
             FbxConnectionPoint source, x, y;
             ASSERT_TRUE(source.ConnectDst(&x, 0x6));
             ASSERT_TRUE(y.ConnectSrc(&source, 0x5));
             EXPECT_EQ(source.GetDstType(0), 0x6);
             EXPECT_EQ(source.GetDstType(1), 0x5) << "stored the same at both ends";
             EXPECT_EQ(y.GetSrcType(0), 0x5);
             EXPECT_EQ(source.GetDstType(2), 0);
             EXPECT_EQ(source.GetDstType(-1), 0);
         }},
        {"IsConnectedDst looks in the destination list only",
         [] {
             // The check is directional: the destination does not list the source among its
             // destinations.
             FbxConnectionPoint source, destination, other;
             ASSERT_TRUE(source.ConnectDst(&destination));
             EXPECT_TRUE(source.IsConnectedDst(&destination));
             EXPECT_FALSE(destination.IsConnectedDst(&source)) << "the source end is not a destination";
             EXPECT_FALSE(source.IsConnectedDst(&other));
             EXPECT_FALSE(source.IsConnectedDst(nullptr));
             ASSERT_TRUE(source.DisconnectDst(&destination));
             EXPECT_FALSE(source.IsConnectedDst(&destination));
         }},
    });
}

// A property of `a` linked as a plain-property source of one of `b`, both
// owners recording what they are told from then on.
class PropertyLinkRows : public ManagerTest
{
protected:
    // The link is made before recording starts, so both logs begin empty and hold only what the
    // rows cause.
    void SetUp() override
    {
        ManagerTest::SetUp();
        a = TestThing::Create(manager, "A");
        b = TestThing::Create(manager, "B");
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(b->Weight.ConnectSrcProperty(a->Weight));
        a->recording = b->recording = true;
    }

    TestThing* a = nullptr;
    TestThing* b = nullptr;
};

TEST_F(PropertyLinkRows, PlainPropertyUnlinksAndQueries)
{
    // Unlinking tells the source owner three connect events. The two lists differ only in the
    // second number, which depends on whether the destination or the source end was asked to
    // unlink.
    const std::vector<std::string> askedOfDestination = {"connect 3/0 src", "connect 4/0 src", "connect 5/0 src"};
    const std::vector<std::string> askedOfSource = {"connect 3/1 src", "connect 4/1 src", "connect 5/1 src"};
    RunRows({
        {"IsConnectedSrcProperty and IsConnectedDstProperty see the link from its own end only",
         [&] {
             // Each query is true only from its own end, and a different property of the same
             // owner is not linked.
             EXPECT_TRUE(b->Weight.IsConnectedSrcProperty(a->Weight));
             EXPECT_TRUE(a->Weight.IsConnectedDstProperty(b->Weight));
             EXPECT_FALSE(a->Weight.IsConnectedSrcProperty(b->Weight));
             EXPECT_FALSE(b->Weight.IsConnectedDstProperty(a->Weight));
             EXPECT_FALSE(b->Weight.IsConnectedSrcProperty(a->Position)) << "another property of the same owner";
             EXPECT_TRUE(a->log.empty()) << "queries tell the owners nothing";
         }},
        {"DisconnectSrcProperty unlinks, asked of the destination",
         [&] {
             // This row runs on the fixture's link. Afterwards the source has no destinations
             // left, so a second call answers false.
             EXPECT_TRUE(b->Weight.DisconnectSrcProperty(a->Weight));
             EXPECT_EQ(a->log, askedOfDestination);
             EXPECT_FALSE(b->Weight.IsConnectedSrcProperty(a->Weight));
             EXPECT_EQ(a->Weight.GetDstPropertyCount(), 0);
             EXPECT_FALSE(b->Weight.DisconnectSrcProperty(a->Weight)) << "no link left";
         }},
        {"DisconnectDstProperty unlinks the same link, asked of the source",
         [&] {
             // The previous row removed the link, so it is made again and the relink's events are
             // cleared before the unlink is logged.
             ASSERT_TRUE(b->Weight.ConnectSrcProperty(a->Weight));
             a->log.clear();
             EXPECT_TRUE(a->Weight.DisconnectDstProperty(b->Weight));
             EXPECT_EQ(a->log, askedOfSource);
             EXPECT_FALSE(a->Weight.IsConnectedDstProperty(b->Weight));
             EXPECT_EQ(b->Weight.GetSrcPropertyCount(), 0);
             EXPECT_FALSE(a->Weight.DisconnectDstProperty(b->Weight));
         }},
    });
}

}  // namespace connection_disconnect_rows_test
