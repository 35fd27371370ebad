// Connection point operations beyond plain linking: replacing an end,
// positional links, moving a source to another's place, disconnecting all,
// views taken out by hand, parents and the list wipe.
#include "fbx/object/FbxConnectionPoint.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace connection_point_ops_test {

using VELDRUN::Testing::ForEachRow;

// A point that writes down every hook it receives as "<code>:<other>".
class LoggedPoint : public FbxConnectionPoint
{
public:
    LoggedPoint(char name, std::vector<std::string>* log, const std::map<const FbxConnectionPoint*, char>* names)
        : mName(name), mLog(log), mNames(names)
    {
    }
    bool PointNotify(int code, FbxConnectionPoint* point, int index, FbxConnectionPoint* other, int type,
                     FbxConnectionPoint* extra) override
    {
        if (mLog) {
            std::string entry = std::string(1, mName) + std::to_string(code) + ":" + NameOf(point);
            if (extra) entry += ">" + NameOf(extra);
            mLog->push_back(entry);
        }
        return FbxConnectionPoint::PointNotify(code, point, index, other, type, extra);
    }
    std::string NameOf(const FbxConnectionPoint* p) const
    {
        auto it = mNames->find(p);
        return it == mNames->end() ? "?" : std::string(1, it->second);
    }

private:
    char mName;
    std::vector<std::string>* mLog;
    const std::map<const FbxConnectionPoint*, char>* mNames;
};

// Points named by letters, all destroyed (and so unlinked) at the end.
class PointSet
{
public:
    std::vector<std::string> log;
    LoggedPoint* operator[](char name)
    {
        std::unique_ptr<LoggedPoint>& point = mPoints[name];
        if (!point) {
            point.reset(new LoggedPoint(name, &log, &mNames));
            mNames[point.get()] = name;
        }
        return point.get();
    }
    std::string Sources(char name) { return List((*this)[name], true); }
    std::string Destinations(char name) { return List((*this)[name], false); }
    std::string List(const FbxConnectionPoint* point, bool sources) const
    {
        std::string out;
        int count = sources ? point->GetSrcCount() : point->GetDstCount();
        for (int i = 0; i < count; ++i) {
            const FbxConnectionPoint* p = sources ? point->GetSrc(i) : point->GetDst(i);
            auto it = mNames.find(p);
            out += it == mNames.end() ? '?' : it->second;
        }
        return out;
    }
    // Links every source letter to the destination, in order.
    void Link(const char* sources, char destination)
    {
        for (const char* s = sources; *s; ++s) ASSERT_TRUE((*this)[destination]->ConnectSrc((*this)[*s]));
    }

private:
    // The names outlive the points: a point being destroyed unlinks and
    // still logs.
    std::map<const FbxConnectionPoint*, char> mNames;
    std::map<char, std::unique_ptr<LoggedPoint>> mPoints;
};

struct EveryOtherFilter : FbxConnectionFilter
{
    std::function<bool(const FbxConnectionPoint*)> accepts;
    bool Accepts(const FbxConnectionPoint* point) const override { return accepts(point); }
    bool SameAs(const FbxConnectionFilter* other) const override { return other == this; }
};

TEST(ConnectionPointOps, ReplacingAnEndKeepsItsPlaceInBothLists)
{
    struct Row
    {
        const char* name;
        std::function<bool(PointSet&)> replace;
        bool answer;
        const char* sourcesOfD;  // D's sources afterwards
        const char* sourcesOfN;  // N's sources afterwards
        const char* destsOfS;    // S's destinations afterwards
        const char* destsOfN;    // N's destinations afterwards
    };
    // Before each row: A, B, C, S are sources of D; S has the destinations
    // D, X, Y; N has the source P and the destination Q.
    const Row rows[] = {
        {"ReplaceSrc: N takes B's place, D enters N's list before Q",
         [](PointSet& p) { return p['D']->ReplaceSrc(p['B'], p['N'], 0); }, true, "ANCS", "P", "DXY", "DQ"},
        {"ReplaceSrc of a point that is no source", [](PointSet& p) { return p['D']->ReplaceSrc(p['Q'], p['N'], 0); },
         false, "ABCS", "P", "DXY", "Q"},
        {"ReplaceSrc with no new point", [](PointSet& p) { return p['D']->ReplaceSrc(p['B'], nullptr, 0); }, false,
         "ABCS", "P", "DXY", "Q"},
        {"ReplaceSrcAt 1: D appended to N's destinations",
         [](PointSet& p) { return p['D']->ReplaceSrcAt(1, p['N']); }, true, "ANCS", "P", "DXY", "QD"},
        {"ReplaceSrcAt past the end: a plain link", [](PointSet& p) { return p['D']->ReplaceSrcAt(9, p['N']); }, true,
         "ABCSN", "P", "DXY", "QD"},
        {"ReplaceDst: N takes X's place, S enters N's list before P",
         [](PointSet& p) { return p['S']->ReplaceDst(p['X'], p['N'], 0); }, true, "ABCS", "SP", "DNY", "Q"},
        {"ReplaceDst, index past N's sources: appended",
         [](PointSet& p) { return p['S']->ReplaceDst(p['X'], p['N'], 5); }, true, "ABCS", "PS", "DNY", "Q"},
        {"ReplaceDst of a point that is no destination",
         [](PointSet& p) { return p['S']->ReplaceDst(p['A'], p['N'], 0); }, false, "ABCS", "P", "DXY", "Q"},
        {"ReplaceDstAt 0", [](PointSet& p) { return p['S']->ReplaceDstAt(0, p['N']); }, true, "ABC", "PS", "NXY",
         "Q"},
        {"ReplaceDstAt past the end: a plain link", [](PointSet& p) { return p['S']->ReplaceDstAt(3, p['N']); }, true,
         "ABCS", "PS", "DXYN", "Q"},
    };
    ForEachRow(rows, [](const Row& row) {
        PointSet p;
        p.Link("ABCS", 'D');
        p.Link("S", 'X');
        p.Link("S", 'Y');
        p.Link("P", 'N');
        ASSERT_TRUE(p['N']->ConnectDst(p['Q']));
        ASSERT_EQ(p.Destinations('S'), "DXY");
        EXPECT_EQ(row.replace(p), row.answer);
        EXPECT_EQ(p.Sources('D'), row.sourcesOfD);
        EXPECT_EQ(p.Sources('N'), row.sourcesOfN);
        EXPECT_EQ(p.Destinations('S'), row.destsOfS);
        EXPECT_EQ(p.Destinations('N'), row.destsOfN);
        EXPECT_EQ(p.Sources('X'), row.destsOfS == std::string("DNY") ? "" : "S");
    });
}

TEST(ConnectionPointOps, AReplacementTellsBothEndsBeforeAndAfter)
{
    PointSet p;
    p.Link("S", 'O');
    p.log.clear();
    ASSERT_TRUE(p['S']->ReplaceDst(p['O'], p['N'], 0));
    // The old end hears 12, the source 10; the unlink and the link in
    // between; then 13 and 11.
    const std::vector<std::string> expected = {
        "O12:S>N", "S10:O>N",                 // before
        "O6:S", "S7:O", "O8:S", "S9:O",       // unlink
        "N0:S", "S1:N", "N2:S", "S3:N", "N4:S", "S5:N",  // link
        "O13:S>N", "S11:O>N",                 // after
    };
    EXPECT_EQ(p.log, expected);

    p.log.clear();
    ASSERT_TRUE(p['N']->ReplaceSrc(p['S'], p['T'], 0));
    EXPECT_EQ(p.log.front(), "S10:N>T");  // the old source first
    EXPECT_EQ(p.log[1], "N12:S>T");
    EXPECT_EQ(p.log[p.log.size() - 2], "S11:N>T");
    EXPECT_EQ(p.log.back(), "N13:S>T");
    EXPECT_EQ(p.Sources('N'), "T");
}

TEST(ConnectionPointOps, PositionalLinksAndMovesByPoint)
{
    PointSet p;
    p.Link("S", 'A');
    p.Link("S", 'B');
    struct Row
    {
        const char* name;
        std::function<bool()> change;
        bool answer;
        const char* destsOfS;
    };
    const Row rows[] = {
        {"ConnectDstAt 1 inserts before B", [&] { return p['S']->ConnectDstAt(1, p['C']); }, true, "ACB"},
        {"ConnectDstAt 0", [&] { return p['S']->ConnectDstAt(0, p['E']); }, true, "EACB"},
        {"ConnectDstAt past the end appends", [&] { return p['S']->ConnectDstAt(9, p['F']); }, true, "EACBF"},
        {"ConnectDstAt to itself", [&] { return p['S']->ConnectDstAt(0, p['S']); }, false, "EACBF"},
        {"ConnectDstAt without a point", [&] { return p['S']->ConnectDstAt(0, nullptr); }, false, "EACBF"},
    };
    ForEachRow(rows, [&](const Row& row) {
        EXPECT_EQ(row.change(), row.answer);
        EXPECT_EQ(p.Destinations('S'), row.destsOfS);
    });
    EXPECT_EQ(p.Sources('C'), "S");

    p.Link("ABC", 'D');
    struct Move
    {
        char source, before;
        bool answer;
        const char* after;
    };
    const Move moves[] = {
        {'A', 'C', true, "BCA"},   // A ends where C was
        {'A', 'B', true, "ABC"},
        {'B', 'B', false, "ABC"},  // onto itself
        {'E', 'A', false, "ABC"},  // not a source
        {'A', 'E', false, "ABC"},
    };
    for (const Move& move : moves) {
        EXPECT_EQ(p['D']->MoveSrcPoint(p[move.source], p[move.before]), move.answer) << move.source << move.before;
        EXPECT_EQ(p.Sources('D'), move.after) << move.source << move.before;
    }
    EXPECT_FALSE(p['D']->MoveSrcPoint(nullptr, p['A']));
}

TEST(ConnectionPointOps, DisconnectAllUnlinksBothListsAndDropsTheViews)
{
    PointSet p;
    p.Link("ABa", 'D');
    ASSERT_TRUE(p['D']->ConnectDst(p['X']));
    ASSERT_TRUE(p['D']->ConnectDst(p['Y']));
    EveryOtherFilter lower;
    lower.accepts = [&](const FbxConnectionPoint* point) { return point == p['a']; };
    FbxConnectionPoint* view = p['D']->GetView(&lower);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(p['D']->GetViewCount(), 1);

    p.log.clear();
    EXPECT_TRUE(p['D']->DisconnectAll());
    EXPECT_EQ(p.Sources('D'), "");
    EXPECT_EQ(p.Destinations('D'), "");
    EXPECT_EQ(p.Destinations('A'), "");  // the other ends lost theirs too
    EXPECT_EQ(p.Sources('X'), "");
    EXPECT_EQ(p['D']->GetViewCount(), 0);
    // Sources go last first, then the destinations.
    EXPECT_EQ(p.log.front(), "D6:a");
    EXPECT_TRUE(p['D']->DisconnectAll());  // nothing left: true
}

TEST(ConnectionPointOps, TheBaseFilterAcceptsNothing)
{
    FbxConnectionFilter base;  // outlives the points, whose views hold it
    PointSet p;
    p.Link("AB", 'D');
    EXPECT_FALSE(base.Accepts(p['A']));
    EXPECT_FALSE(base.AcceptsConnection(p['A'], 0x6));
    EXPECT_FALSE(base.SameAs(&base));
    EXPECT_EQ(base.GetKindId(), 0u);
    EXPECT_EQ(base.AddRef(), &base);
    base.Release();

    // A view through it holds nothing, and since it is the same as no other
    // filter, every request makes a view of its own.
    FbxConnectionPoint* view = p['D']->GetView(&base);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetSrcCount(), 0);
    EXPECT_EQ(p['D']->FindView(&base), nullptr);
    FbxConnectionPoint* another = p['D']->GetView(&base);
    EXPECT_NE(another, view);
    EXPECT_EQ(p['D']->GetViewCount(), 2);
    EXPECT_EQ(p['D']->GetViewAt(0), view);
    EXPECT_EQ(p['D']->GetViewAt(1), another);
    EXPECT_EQ(p['D']->GetViewAt(2), nullptr);
    p.Link("C", 'D');
    EXPECT_EQ(view->GetSrcCount(), 0);
}

TEST(ConnectionPointOps, AViewTakenOutIsNoLongerKeptUpToDate)
{
    EveryOtherFilter filter;  // outlives the points, whose views hold it
    filter.accepts = [](const FbxConnectionPoint*) { return true; };
    PointSet p;
    p.Link("aB", 'D');
    FbxConnectionPoint* view = p['D']->GetView(&filter);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetSrcCount(), 2);

    EXPECT_TRUE(p['D']->RemoveView(view));
    EXPECT_EQ(p['D']->GetViewCount(), 0);
    EXPECT_FALSE(p['D']->RemoveView(view));  // not there any more
    EXPECT_FALSE(p['D']->RemoveView(nullptr));
    EXPECT_EQ(p['D']->FindView(&filter), nullptr);
    p.Link("c", 'D');
    EXPECT_EQ(view->GetSrcCount(), 2);  // the link did not reach it

    // A new query makes a new view; the one taken out is the caller's.
    FbxConnectionPoint* fresh = p['D']->GetView(&filter);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, view);
    EXPECT_EQ(fresh->GetSrcCount(), 3);
    view->SetParent(nullptr);
    view->Destroy();
}

TEST(ConnectionPointOps, ParentsAreAdoptedAndSelfParentsDetached)
{
    PointSet p;
    FbxConnectionPoint* parent = p['P'];
    FbxConnectionPoint* other = p['O'];
    FbxConnectionPoint* child = p['C'];

    EXPECT_TRUE(parent->AdoptChild(child));
    EXPECT_EQ(child->GetParent(), parent);
    EXPECT_FALSE(parent->AdoptChild(child));  // already its parent
    EXPECT_FALSE(parent->AdoptChild(nullptr));
    EXPECT_TRUE(other->AdoptChild(child));   // a new parent replaces the old one
    EXPECT_EQ(child->GetParent(), other);

    // A point that is its own parent.
    ASSERT_TRUE(other->SetParent(other));
    EXPECT_FALSE(FbxConnectionPoint::DetachSelfParent(child));  // its parent is another point
    EXPECT_FALSE(FbxConnectionPoint::DetachSelfParent(nullptr));
    // Adopting a child whose parent is its own parent detaches that one first.
    EXPECT_TRUE(parent->AdoptChild(child));
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_EQ(child->GetParent(), parent);

    ASSERT_TRUE(other->SetParent(other));
    EXPECT_TRUE(FbxConnectionPoint::DetachSelfParent(other));
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_FALSE(FbxConnectionPoint::DetachSelfParent(other));
    child->SetParent(nullptr);
}

TEST(ConnectionPointOps, ClearingTheListsTellsNoOtherEnd)
{
    PointSet p;
    p.Link("AB", 'D');
    ASSERT_TRUE(p['D']->ConnectDst(p['X']));
    EveryOtherFilter filter;
    filter.accepts = [](const FbxConnectionPoint*) { return true; };
    ASSERT_NE(p['D']->GetView(&filter), nullptr);
    p.log.clear();

    p['D']->ClearConnectionLists();
    EXPECT_EQ(p['D']->GetSrcCount(), 0);
    EXPECT_EQ(p['D']->GetDstCount(), 0);
    EXPECT_EQ(p['D']->GetViewCount(), 0);
    EXPECT_TRUE(p.log.empty());
    EXPECT_EQ(p.Destinations('A'), "D");  // the other ends still list it
    EXPECT_EQ(p.Sources('X'), "D");
    for (char end : {'A', 'B', 'X'}) p[end]->ClearConnectionLists();
}

}  // namespace connection_point_ops_test
