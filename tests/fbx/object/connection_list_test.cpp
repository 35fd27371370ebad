// The entry list of connection points: the same order and answers as a plain
// array through every change, long or short, with or without the storage
// its index asks for; and linking, finding and unlinking on a point with
// many peers costing work in proportion to the peers, whatever the order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxWorkCount.h"
#include "fbx/object/FbxConnectionList.h"
#include "fbx/object/FbxConnectionPoint.h"
#include "tests/fixtures/FbxMemoryHandlerGuard.h"

namespace connection_list_test {

// Stand-ins for peers: the list only compares their addresses.
FbxConnectionPoint* Peer(int n) { return reinterpret_cast<FbxConnectionPoint*>(static_cast<uintptr_t>(16 * (n + 1))); }

void ExpectSame(const FbxConnectionList& list, const std::vector<FbxConnection>& model, int peers)
{
    ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
    for (int i = 0; i < list.GetCount(); ++i) {
        ASSERT_EQ(list.GetPoint(i), model[static_cast<size_t>(i)].mPoint) << i;
        ASSERT_EQ(list.GetType(i), model[static_cast<size_t>(i)].mType) << i;
    }
    EXPECT_EQ(list.GetPoint(-1), nullptr);
    EXPECT_EQ(list.GetPoint(list.GetCount()), nullptr);
    EXPECT_EQ(list.GetType(list.GetCount()), 0);
    // The points of every seventh entry, and one never linked.
    std::vector<FbxConnectionPoint*> asked{Peer(peers)};
    for (size_t i = 0; i < model.size(); i += 7) asked.push_back(model[i].mPoint);
    for (FbxConnectionPoint* point : asked) {
        for (int start : {0, static_cast<int>(model.size()) / 2}) {
            int expected = -1;
            for (size_t i = static_cast<size_t>(start); i < model.size(); ++i)
                if (model[i].mPoint == point) {
                    expected = static_cast<int>(i);
                    break;
                }
            ASSERT_EQ(list.Find(point, start), expected) << "from " << start;
        }
    }
}

int gZeroedLeft = -1;
void* SometimesZeroed(size_t count, size_t size)
{
    if (gZeroedLeft == 0) return nullptr;
    if (gZeroedLeft > 0) --gZeroedLeft;
    return calloc(count, size);
}

struct ListCase
{
    const char* name;
    int peers;          // distinct points: few make duplicates common
    int steps;
    int zeroedAllowed;  // index storage requests that succeed (-1: all)
    bool indexedAtTheEnd;
};

// By name: gtest would otherwise print the bytes of the case, padding
// included, which valgrind reports as read before they were written.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class ConnectionListModel : public ::testing::TestWithParam<ListCase>
{
};

// Random appends, insertions, removals at the front, back and middle, with a
// plain array alongside: order, types and first positions always agree.
TEST_P(ConnectionListModel, AgreesWithAPlainArray)
{
    const ListCase& c = GetParam();
    const FbxMemoryHandlerGuard guard;
    FbxMemSetAllocZeroedHandler(&SometimesZeroed);
    gZeroedLeft = c.zeroedAllowed;
    {
        FbxConnectionList list;
        std::vector<FbxConnection> model;
        std::mt19937 random(7);
        for (int step = 0; step < c.steps; ++step) {
            const int roll = static_cast<int>(random() % 10);
            const int size = static_cast<int>(model.size());
            // Grow while short, then hover around a few hundred entries.
            const bool grow = size < 40 || (size < 400 && roll < 6) || roll < 4;
            if (grow) {
                ASSERT_TRUE(list.Reserve(1));
                const int at = roll < 2 ? static_cast<int>(random() % static_cast<unsigned>(size + 1)) : size;
                FbxConnection entry{Peer(static_cast<int>(random() % static_cast<unsigned>(c.peers))), step};
                list.InsertAt(at, entry.mPoint, entry.mType);
                model.insert(model.begin() + at, entry);
            } else {
                const int at = roll == 9 ? 0 : roll == 8 ? size - 1 : static_cast<int>(random() % static_cast<unsigned>(size));
                list.RemoveAt(at);
                model.erase(model.begin() + at);
            }
            if (step % 97 == 0 || step == c.steps - 1) {
                SCOPED_TRACE(step);
                ExpectSame(list, model, c.peers);
                if (HasFailure()) break;
            }
        }
        // Emptied to the last entry and filled again.
        while (!model.empty()) {
            list.RemoveAt(static_cast<int>(model.size()) / 2);
            model.erase(model.begin() + static_cast<long>(model.size()) / 2);
        }
        ExpectSame(list, model, c.peers);
        for (int n = 0; n < 100; ++n) {
            ASSERT_TRUE(list.Reserve(1));
            list.InsertAt(n, Peer(n % c.peers), n);
            model.push_back(FbxConnection{Peer(n % c.peers), n});
        }
        ExpectSame(list, model, c.peers);
        EXPECT_EQ(list.HasIndex(), c.indexedAtTheEnd);
    }
    gZeroedLeft = -1;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionListModel,
                         ::testing::Values(ListCase{"DistinctPeers", 100000, 4000, -1, true},
                                           ListCase{"ManyDuplicates", 7, 4000, -1, true},
                                           ListCase{"IndexNeverGetsStorage", 50, 1500, 0, false},
                                           ListCase{"IndexLosesStorageOnTheWay", 50, 3000, 3, false}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- work

// A destination with `peers` sources, as a scene holds its members: linked,
// asked for, and unlinked in the order `order` gives. Answers the work.
unsigned long long StarWork(int peers, char order)
{
    FbxConnectionPoint* hub = FbxConnectionPoint::Create(nullptr);
    std::vector<FbxConnectionPoint*> points;
    for (int n = 0; n < peers; ++n) points.push_back(FbxConnectionPoint::Create(nullptr));
    FbxWorkTally tally;
    FbxWorkCounting counting(tally);
    for (FbxConnectionPoint* point : points) EXPECT_TRUE(hub->ConnectSrc(point));
    for (FbxConnectionPoint* point : points) EXPECT_TRUE(hub->IsConnectedSrc(point));
    switch (order) {
        case 'f':  // first to last, as a scene destroys its members
            for (FbxConnectionPoint* point : points) EXPECT_TRUE(hub->DisconnectSrc(point));
            break;
        case 'l':  // last to first
            for (auto it = points.rbegin(); it != points.rend(); ++it) EXPECT_TRUE(hub->DisconnectSrc(*it));
            break;
        case 'h':  // every other one from the middle out, then the rest
            for (size_t n = points.size() / 2; n < points.size(); n += 2) EXPECT_TRUE(hub->DisconnectSrc(points[n]));
            for (size_t n = 0; n < points.size() / 2; n += 2) EXPECT_TRUE(hub->DisconnectSrc(points[n]));
            for (int i = hub->GetSrcCount() - 1; i >= 0; i -= 2) EXPECT_NE(hub->GetSrc(i), nullptr);
            EXPECT_TRUE(hub->DisconnectAllSrc());
            break;
        case 'd':  // the hub goes first: every peer's list loses it
            hub->Destroy();
            hub = nullptr;
            break;
    }
    if (hub) {
        EXPECT_EQ(hub->GetSrcCount(), 0);
    }
    const unsigned long long work = tally.Of(FbxWork::eIndexedList);
    if (hub) hub->Destroy();
    for (FbxConnectionPoint* point : points) point->Destroy();
    return work;
}

TEST(ConnectionListWork, GrowsInProportionToThePeersInEveryOrder)
{
    for (char order : {'f', 'l', 'h', 'd'}) {
        SCOPED_TRACE(order);
        const unsigned long long small = StarWork(20000, order);
        const unsigned long long large = StarWork(80000, order);
        // Four times the peers: linear work is four times as much (with room
        // for logarithmic terms); a walk of the list per link, lookup or
        // unlink would be sixteen times.
        EXPECT_LT(large, small * 6) << small << " then " << large;
        EXPECT_LT(large / 80000, 200u) << "steps per peer";
    }
}

}  // namespace connection_list_test
