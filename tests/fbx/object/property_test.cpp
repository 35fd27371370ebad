/*
 * Exercises property handles on TestThing objects built through the ManagerTest fixture's manager:
 * value reads and writes that ask the owner first, the connect and disconnect notifications,
 * connection types and duplicate links, class-filtered source views, criteria interning, name
 * lookups, limits and enums, copying descriptions and values, the value inherit modes, and event
 * ids and listener order. TestThing's log, recording, refuseNotify and refuseConnect fields let a
 * test record each request the owner receives and refuse a chosen one. The globals gCalls and
 * gOrder are shared across tests, so each test resets or clears them before it counts.
 */
#include "ObjectTestClasses.h"

#include "fbx/base/FbxStatics.h"
#include "fbx/object/FbxPropertyPage.h"

#include <cmath>
#include <string>
#include <vector>

using Log = std::vector<std::string>;

namespace property_test {

// Adds two helpers to the fixture: Make builds a TestThing with the fixture's manager, and
// TypeOfFirstSource reads back the type the root page stored for a destination's first source.
class PropertyTest : public ManagerTest
{
protected:
    TestThing* Make(const char* name) { return TestThing::Create(manager, name); }
    // Reads entry 0 of connection point 0 without a check, so it may only be called once the
    // destination has at least one source.
    static int TypeOfFirstSource(const FbxObject* destination)
    {
        FbxPropertyPage* page = destination->RootProperty().GetPage();
        return page->GetConnectionPoint(0)->GetSrcType(0);
    }
};

// Counts CountChange calls; a test resets it only after its listener is in place and before the
// steps it measures.
int gCalls = 0;
// Holds listener tags in call order; CountChange and the event test's OtherListener both append to
// it.
std::vector<int> gOrder;
// The tag given at registration comes back here as a pointer and is turned into an int, so a
// listener registered with nullptr appends 0 and the event test's listeners append 1 and 2.
void CountChange(const FbxObjectPropertyChanged&, void* tag)
{
    ++gCalls;
    gOrder.push_back(static_cast<int>(reinterpret_cast<intptr_t>(tag)));
}

TEST_F(PropertyTest, ValueAccessAsksTheOwnerAndReportsChanges)
{
    // Recording is switched on only around construction, so any request made while A is built
    // would land in its log; later objects start with recording off.
    TestThing::sRecordFromStart = true;
    TestThing* a = Make("A");
    TestThing::sRecordFromStart = false;
    EXPECT_EQ(a->log, Log{});  // nothing is asked while the object is constructed

    // The listener is built with placement new in memory from FbxMemAlloc and handed to A's
    // emitter; its null tag makes it append 0 to gOrder.
    void* memory = FbxMemAlloc(sizeof(FbxFunctionListener<FbxObjectPropertyChanged>));
    a->GetEmitter().AddListener(new (memory) FbxFunctionListener<FbxObjectPropertyChanged>(&CountChange, nullptr));
    gCalls = 0;

    // An unchanged value still asks the owner ("set-request") but returns false, logs no "set" and
    // emits no change event.
    EXPECT_FALSE(a->Weight.Set(1.5));  // the value it shows already
    EXPECT_EQ(a->log, (Log{"set-request Weight"}));
    EXPECT_EQ(gCalls, 0);
    a->log.clear();
    EXPECT_TRUE(a->Weight.Set(2.0));
    EXPECT_EQ(a->log, (Log{"set-request Weight", "set Weight"}));
    EXPECT_EQ(gCalls, 1);
    EXPECT_TRUE(a->Weight.Set(1.5));  // back to the class default: inherits again
    EXPECT_EQ(a->Weight.GetValueInheritType(), 1);

    a->log.clear();
    // refuseNotify picks the request kind the owner refuses: with set requests refused, Set stops
    // after the request and returns false.
    a->refuseNotify = FbxPropertyFlags::eSetRequest;
    EXPECT_FALSE(a->Weight.Set(9.0));
    EXPECT_EQ(a->log, (Log{"set-request Weight"}));
    // With get requests refused, the raw Get fails and leaves the buffer alone, and the typed
    // getters fall back to zero.
    a->refuseNotify = FbxPropertyFlags::eGetRequest;
    double buffer = -1.0;
    EXPECT_FALSE(a->Weight.FbxProperty::Get(&buffer, eFbxNumber));
    EXPECT_EQ(buffer, -1.0);  // untouched
    EXPECT_EQ(a->Weight.GetDouble(), 0.0);
    EXPECT_EQ(a->Mode.GetInt(), 0);
    // Refusing nothing again shows 1.5, which proves the refused Set(9.0) left the value
    // unchanged.
    a->refuseNotify = -1;
    EXPECT_EQ(a->Weight.GetDouble(), 1.5);
}

TEST_F(PropertyTest, ConnectAndDisconnectProtocol)
{
    // Each row runs on a fresh pair A and B, with A as the source and B as the destination.
    struct Row
    {
        const char* what;
        char op;            // 'c' ConnectSrcObject on B, 'd' ConnectDstObject on A, 'x' disconnect
        char refuser;       // 'A', 'B' or 0
        // The notification number at which the refuser answers no; -1 when no one refuses.
        int refusedKind;
        bool connectedBefore;
        bool result;
        Log aLog, bLog;
        // Checked on both sides: B's source count and A's destination count.
        int sourcesAfter;
    };
    // The rows trace the protocol: a connect sends kinds 0 to 2 and a disconnect sends kinds 3 to
    // 5, each kind going to the source before the destination. A refusal ends the sequence at
    // once, so when A refuses kind 0, B is never asked. A disconnect with no link still sends all
    // three kinds but returns false.
    const Row rows[] = {
        {"connect", 'c', 0, -1, false, true, {"connect 0/0 src", "connect 1/0 src", "connect 2/0 src"},
         {"connect 0/0 dst", "connect 1/0 dst", "connect 2/0 dst"}, 1},
        {"connect asked of the source", 'd', 0, -1, false, true,
         {"connect 0/1 src", "connect 1/1 src", "connect 2/1 src"},
         {"connect 0/1 dst", "connect 1/1 dst", "connect 2/1 dst"}, 1},
        {"source refuses", 'c', 'A', 0, false, false, {"connect 0/0 src"}, {}, 0},
        {"destination refuses", 'c', 'B', 0, false, false, {"connect 0/0 src"}, {"connect 0/0 dst"}, 0},
        {"disconnect", 'x', 0, -1, true, true, {"connect 3/0 src", "connect 4/0 src", "connect 5/0 src"},
         {"connect 3/0 dst", "connect 4/0 dst", "connect 5/0 dst"}, 0},
        {"disconnect refused", 'x', 'B', 3, true, false, {"connect 3/0 src"}, {"connect 3/0 dst"}, 1},
        {"disconnect of no link", 'x', 0, -1, false, false, {"connect 3/0 src", "connect 4/0 src", "connect 5/0 src"},
         {"connect 3/0 dst", "connect 4/0 dst", "connect 5/0 dst"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestThing* a = Make("A");
        TestThing* b = Make("B");
        if (row.connectedBefore) {
            // The link for the disconnect rows is made before recording starts, so its own
            // notifications stay out of the logs.
            ASSERT_TRUE(b->ConnectSrcObject(a));
        }
        a->recording = b->recording = true;
        TestThing* refuser = row.refuser == 'A' ? a : row.refuser == 'B' ? b : nullptr;
        if (refuser) refuser->refuseConnect = row.refusedKind;
        // The 'd' route makes the same link from the source's side; the rows show its entries
        // carrying 1 instead of 0 after the slash.
        bool result = row.op == 'c' ? b->RootProperty().ConnectSrcObject(a)
                      : row.op == 'd' ? a->RootProperty().ConnectDstObject(b)
                                      : b->RootProperty().DisconnectSrcObject(a);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(a->log, row.aLog);
        EXPECT_EQ(b->log, row.bLog);
        EXPECT_EQ(b->GetSrcObjectCount(), row.sourcesAfter);
        EXPECT_EQ(a->GetDstObjectCount(), row.sourcesAfter);
        // Refusal and recording are reset before Destroy, so teardown is neither refused nor
        // logged.
        if (refuser) refuser->refuseConnect = -1;
        a->recording = b->recording = false;
        a->Destroy();
        b->Destroy();
    }
}

TEST_F(PropertyTest, ConnectionTypesSelfLinksAndDisconnectingAll)
{
    // Each pair holds the type passed to ConnectSrcObject and the type the page stores for that
    // source; the stored value is never the one passed in.
    const int types[][2] = {{0, 0x6}, {0x1, 0x5}, {0x8, 0xa}, {0x3, 0x7}};
    for (const auto& type : types) {
        TestThing* a = Make("A");
        TestThing* b = Make("B");
        ASSERT_TRUE(b->ConnectSrcObject(a, type[0]));
        EXPECT_EQ(TypeOfFirstSource(b), type[1]) << type[0];
        a->Destroy();
        b->Destroy();
    }

    TestThing* a = Make("A");
    a->recording = true;
    // Linking a root to itself returns false even though kinds 0 to 2 are still sent; no
    // disconnect kinds follow.
    EXPECT_FALSE(a->RootProperty().ConnectSrc(a->RootProperty()));
    // Asked twice per kind, as the owner of both ends.
    EXPECT_EQ(a->log, (Log{"connect 0/0 src", "connect 0/0 src", "connect 1/0 src", "connect 1/0 src",
                           "connect 2/0 src", "connect 2/0 src"}));
    a->recording = false;

    TestThing* sources[3] = {Make("S0"), Make("S1"), Make("S2")};
    for (TestThing* s : sources) ASSERT_TRUE(a->ConnectSrcObject(s));
    // A second link to S1 is kept as its own entry, so the count reaches 4 for three objects.
    ASSERT_TRUE(a->ConnectSrcObject(sources[1]));  // a second pair counts twice
    EXPECT_EQ(a->GetSrcObjectCount(), 4);
    ASSERT_TRUE(a->DisconnectSrcObject(sources[1]));
    // Removing S1 once leaves S0, S2, S1, so index 1 is S2 and index 3 is past the end.
    EXPECT_EQ(a->GetSrcObject(1), sources[2]);  // the first pair went
    EXPECT_EQ(a->GetSrcObject(3), nullptr);
    // The second argument is the index the search starts from: S1 now sits at index 2, so starting
    // at 0 finds it and starting at 3 does not. The name match is case-sensitive.
    EXPECT_EQ(a->FindSrcObject("S1", 0), sources[1]);
    EXPECT_EQ(a->FindSrcObject("S1", 3), nullptr);
    EXPECT_EQ(a->FindSrcObject("s1", 0), nullptr);

    for (TestThing* s : sources) s->recording = true;
    EXPECT_TRUE(a->DisconnectAllSrcObject());
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    // Each source logs exactly kinds 3 to 5 once, S1 included, because only one of its links was
    // left.
    EXPECT_EQ(sources[1]->log.front(), "connect 3/0 src");  // the last entry goes first
    EXPECT_EQ(sources[2]->log.size(), 3u);
    EXPECT_EQ(sources[1]->log.size(), 3u);
}

TEST_F(PropertyTest, ClassFilteredQueriesFollowConnections)
{
    TestThing* owner = Make("Owner");
    TestThing* plainOwner = Make("Plain");
    TestThing* t1 = Make("t1");
    TestDerivedThing* d1 = TestDerivedThing::Create(manager, "d1");
    TestThing* t2 = Make("t2");
    TestDerivedThing* d2 = TestDerivedThing::Create(manager, "d2");
    FbxProperty root = owner->RootProperty();
    // Joins the names of the root's sources that match the criteria, in connection order, each
    // followed by a space.
    auto names = [&](const FbxCriteria& criteria) {
        std::string out;
        for (int i = 0; i < root.GetSrcCount(criteria); ++i) out += root.GetSrc(criteria, i).GetName() + " ";
        return out;
    };
    FbxCriteria thing = FbxCriteria::ObjectType(TestThing::ClassId);
    FbxCriteria exactThing = FbxCriteria::ExactObjectType(TestThing::ClassId);
    FbxCriteria plain = FbxCriteria::PlainProperty();

    root.ConnectSrcObject(t1);
    EXPECT_EQ(names(thing), "t1 ");  // the views exist from here on
    EXPECT_EQ(names(exactThing), "t1 ");
    root.ConnectSrcObject(d1);
    // Weight is a plain property, not an object, so it appears in GetSrcCount (4) but not in
    // GetSrcObjectCount (3).
    root.ConnectSrc(plainOwner->Weight);
    root.ConnectSrcObject(t2);
    EXPECT_EQ(names(thing), "t1 d1 t2 ");
    EXPECT_EQ(names(exactThing), "t1 t2 ");
    EXPECT_EQ(names(plain), "Weight ");
    EXPECT_EQ(root.GetSrcObjectCount(), 3);
    EXPECT_EQ(root.GetSrcCount(), 4);
    root.DisconnectSrcObject(t1);
    // A new link goes to the end, which puts d2 after t2 in every view.
    root.ConnectSrcObject(d2);
    EXPECT_EQ(names(thing), "d1 t2 d2 ");
    EXPECT_EQ(root.GetSrcObjectCount(TestDerivedThing::ClassId), 2);
    // The index counts only sources of the derived class, d1 then d2.
    EXPECT_EQ(owner->GetSrcObject<TestDerivedThing>(1), d2);
    EXPECT_EQ(names(!thing), "Weight ");
    // The same link is visible from the source side: Weight has one destination object, the owner.
    EXPECT_EQ(plainOwner->Weight.GetDstObjectCount(), 1);
    EXPECT_EQ(plainOwner->Weight.GetDstObject(0), owner);
    EXPECT_EQ(root.GetSrcPropertyCount(), 1);
    EXPECT_EQ(root.FindSrcProperty("Weight").GetOwnerObject(), plainOwner);

    // Walks only derived-class sources, in connection order, and returns nullptr once they run
    // out.
    FbxSrcObjectIterator it(owner, TestDerivedThing::ClassId);
    EXPECT_EQ(it.First(), d1);
    EXPECT_EQ(it.Next(), d2);
    EXPECT_EQ(it.Next(), nullptr);

    d1->Destroy();  // a destroyed object leaves every view
    EXPECT_EQ(names(thing), "t2 d2 ");
    // After the cache is cleared, the views are rebuilt with the same answer.
    root.ClearConnectCache();
    EXPECT_EQ(names(thing), "t2 d2 ");

    // An inherited property has no connections of its own on the object.
    TestThing* other = Make("Other");
    EXPECT_EQ(other->Weight.GetSrcCount(), 0);
    EXPECT_EQ(other->GetClassRootProperty().GetSrcCount(), 0);
}

TEST_F(PropertyTest, CriteriaAreInterned)
{
    FbxCriteria a = FbxCriteria::ObjectType(TestThing::ClassId);
    FbxCriteria b = FbxCriteria::ObjectType(TestThing::ClassId);
    // Equal criteria share one query object; an exact-class query is a different one.
    EXPECT_EQ(a.GetQuery(), b.GetQuery());
    FbxCriteria exact = FbxCriteria::ExactObjectType(TestThing::ClassId);
    EXPECT_NE(exact.GetQuery(), a.GetQuery());
    FbxCriteria plain = FbxCriteria::PlainProperty();
    EXPECT_EQ(plain.GetQuery(), FbxCriteria::PlainProperty().GetQuery());
    EXPECT_EQ((a && plain).GetQuery(), (a && plain).GetQuery());
    // Combining is order-sensitive: a && plain and plain && a give distinct queries.
    EXPECT_NE((a && plain).GetQuery(), (plain && a).GetQuery());
    EXPECT_EQ((!a).GetQuery(), (!a).GetQuery());
    EXPECT_EQ((a || plain).GetQuery(), (a || plain).GetQuery());

    TestThing* thing = Make("T");
    TestDerivedThing* derived = TestDerivedThing::Create(manager, "D");
    struct Row
    {
        const char* what;
        FbxCriteria criteria;
        bool thing, derived, plainProperty;
    };
    const Row rows[] = {
        {"class", a, true, true, false},
        {"exact class", exact, true, false, false},
        {"plain", plain, false, false, true},
        {"not class", !a, false, false, true},
        {"class and plain", a && plain, false, false, false},
        {"class or plain", a || plain, true, true, true},
        {"exact derived", FbxCriteria::ExactObjectType(TestDerivedThing::ClassId), false, true, false},
    };
    // Queries already held by the rows stay usable after the cache is destroyed, and a criteria
    // built afterwards gets a working query.
    FbxCriteriaCache::Destroy();  // criteria made before keep testing correctly
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FbxCriteriaQuery* query = row.criteria.GetQuery();
        EXPECT_EQ(query->Test(thing->RootProperty()), row.thing);
        EXPECT_EQ(query->Test(derived->RootProperty()), row.derived);
        EXPECT_EQ(query->Test(thing->Weight), row.plainProperty);
    }
    FbxCriteria fresh = FbxCriteria::ObjectType(TestThing::ClassId);
    EXPECT_TRUE(fresh.GetQuery()->Test(thing->RootProperty()));
}

TEST_F(PropertyTest, NamesPathsAndLookups)
{
    TestThing* hips = Make("Hips");
    EXPECT_EQ(hips->RootProperty().GetName(), "Hips");
    EXPECT_EQ(hips->RootProperty().GetHierarchicalName(), "Hips");
    // Creates child X under Position; its hierarchical name is the parent's name, a '|', then its
    // own name.
    FbxProperty x(hips->Position, "X", FbxNumberDT, "the x");
    ASSERT_TRUE(x.IsValid());
    EXPECT_EQ(x.GetHierarchicalName(), "Lcl Translation|X");
    EXPECT_EQ(hips->FindPropertyHierarchical("Lcl Translation|X"), x);
    // With false, the lookup ignores case in each segment; an empty last segment finds nothing.
    EXPECT_EQ(hips->RootProperty().FindHierarchical("Lcl Translation|x", false), x);
    EXPECT_FALSE(hips->FindPropertyHierarchical("Lcl Translation|").IsValid());
    // The bool decides case handling here too: false matches "lcl translation", true does not.
    EXPECT_EQ(hips->FindProperty("lcl translation", false), hips->Position);
    EXPECT_FALSE(hips->FindProperty("lcl translation", true).IsValid());
    EXPECT_EQ(x.GetParent(), hips->Position);
    EXPECT_EQ(x.GetLabel(), "the x");
    EXPECT_EQ(hips->Weight.GetLabel(true), "Weight");
    // A data type given to the lookup must match exactly; the vector type does not match the
    // local-translation type.
    EXPECT_EQ(hips->FindProperty("Lcl Translation", FbxLocalTranslationDT), hips->Position);
    EXPECT_FALSE(hips->FindProperty("Lcl Translation", FbxVectorDT).IsValid());

    bool found = false;
    // Creating a name that already exists sets found and returns the existing property, keeping
    // its number type rather than taking the bool type passed in.
    FbxProperty again = FbxProperty::Create(hips, FbxBoolDT, "Weight", "", true, &found);
    EXPECT_TRUE(found);
    EXPECT_EQ(again, hips->Weight);  // its own data type stays
    EXPECT_EQ(again.GetValueType(), eFbxNumber);

    int count = 0;
    // The first/next walk visits exactly GetPropertyCount properties, five here.
    for (FbxProperty p = hips->GetFirstProperty(); p.IsValid(); p = hips->GetNextProperty(p)) ++count;
    EXPECT_EQ(count, hips->GetPropertyCount());
    EXPECT_EQ(count, 5);
}

TEST_F(PropertyTest, DefaultHandleAndLimitsAndEnums)
{
    // A default handle answers empty or zero to every getter and refuses Set and ConnectSrc.
    FbxProperty none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetName(), "");
    EXPECT_EQ(none.GetFlags(), 0u);
    EXPECT_EQ(none.GetEnumCount(), 0);
    EXPECT_EQ(none.GetMinLimit(), 0.0);
    double value = 1.0;
    EXPECT_FALSE(none.Set(&value, eFbxNumber));
    EXPECT_FALSE(none.ConnectSrc(none));

    TestThing* t = Make("T");
    struct Row
    {
        FbxDataType* type;
        bool limits;
    };
    // Only the vector, vector2, enum and number types accept limits; SetMinLimit's answer and
    // HasMinLimit agree for each type.
    const Row rows[] = {{&FbxVectorDT, true},     {&FbxVector2DT, true}, {&FbxEnumDT, true},
                        {&FbxNumberDT, true},     {&FbxVector4DT, false}, {&FbxMatrixDT, false},
                        {&FbxKStringDT, false},   {&FbxTimeDT, false},   {&FbxReferenceDT, false},
                        {&FbxBlobDT, false},      {&FbxDistanceDT, false}, {&FbxDateTimeDT, false}};
    for (const Row& row : rows) {
        FbxProperty p = FbxProperty::Create(t, *row.type, row.type->GetName());
        EXPECT_EQ(p.SetMinLimit(-1.0), row.limits) << row.type->GetName();
        EXPECT_EQ(p.HasMinLimit(), row.limits);
    }
    FbxProperty limited = t->FindProperty("Number");
    EXPECT_TRUE(limited.SetLimits(-1.0, 4.0));
    EXPECT_EQ(limited.GetMaxLimit(), 4.0);

    EXPECT_EQ(t->Mode.GetEnumCount(), 2);  // "Off", "On" once, though constructed twice below
    TestThing* u = Make("U");
    EXPECT_EQ(u->Mode.GetEnumCount(), 2);
    // AddEnumValue returns the new index; a duplicate, or a property that isn't an enum, gets -1.
    EXPECT_EQ(t->Mode.AddEnumValue("A"), 2);
    EXPECT_EQ(t->Mode.AddEnumValue("A"), -1);
    EXPECT_STREQ(t->Mode.GetEnumValue(1), "On");
    // After "A" is added there are three entries, so both -1 and 3 are out of range.
    EXPECT_EQ(t->Mode.GetEnumValue(-1), nullptr);
    EXPECT_EQ(t->Mode.GetEnumValue(3), nullptr);
    EXPECT_EQ(t->Weight.AddEnumValue("A"), -1);
}

TEST_F(PropertyTest, CreateFromCopiesTheDescriptionButNotTheValue)
{
    TestThing* source = Make("Source");
    FbxProperty reference = FbxProperty::Create(source, FbxEnumDT, "Choice", "Pick one");
    reference.AddEnumValue("First");
    reference.AddEnumValue("Second");
    reference.SetLimits(0.0, 1.0);
    // The reference gets a label, two enum values, limits, flags and the value 1, so the test can
    // check which of them are carried over.
    reference.ModifyFlag(FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eHidden | FbxPropertyFlags::eLockedAll, true);
    reference.SetInt(1);

    TestThing* target = Make("Target");
    FbxProperty made = FbxProperty::CreateFrom(target, reference);
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(made.GetLabel(), "Pick one");
    EXPECT_EQ(made.GetEnumCount(), 2);
    EXPECT_STREQ(made.GetEnumValue(1), "Second");
    EXPECT_EQ(made.GetMaxLimit(), 1.0);
    // Of the flags set on the reference, the masked comparison shows animatable and hidden carried
    // over and eLockedAll left out.
    EXPECT_EQ(made.GetFlags() & 0x7ff, uint32_t(FbxPropertyFlags::eAnimatable | FbxPropertyFlags::eHidden));
    // The value is not copied: the reference holds 1 while the new property reads 0.
    EXPECT_EQ(made.GetInt(), 0);
    EXPECT_EQ(made.GetPropertyDataType(), FbxEnumDT);
    // A second CreateFrom finds the property made by the first and returns it.
    EXPECT_EQ(FbxProperty::CreateFrom(target, reference), made);  // the duplicate check finds it
}

TEST_F(PropertyTest, DefaultValuesComparisonAndCopies)
{
    TestThing* plain = Make("Plain");
    EXPECT_TRUE(plain->Weight.UsesDefaultValue());
    plain->Weight.Set(3.0);
    EXPECT_FALSE(plain->Weight.UsesDefaultValue());

    // An object made with another as template reads through it.
    TestThing* reference = Make("Reference");
    // The last argument makes Reference the template of the new instance.
    TestThing* instance = static_cast<TestThing*>(manager->CreateObject(TestThing::ClassId, "I", nullptr, reference));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetReferenceObject(), reference);
    EXPECT_EQ(reference->GetReferencedBy(0), instance);
    FbxProperty weight = instance->FindProperty("Weight");
    EXPECT_TRUE(weight.UsesDefaultValue());
    // A change on the template shows through the instance, which now counts as not default yet
    // still reports inherit type 1.
    reference->Weight.Set(7.0);
    EXPECT_EQ(weight.GetDouble(), 7.0);
    EXPECT_FALSE(weight.UsesDefaultValue());
    EXPECT_EQ(weight.GetValueInheritType(), 1);
    reference->Destroy();  // the instance keeps what it showed
    EXPECT_EQ(weight.GetDouble(), 7.0);
    EXPECT_EQ(instance->GetReferenceObject(), nullptr);

    TestThing* t = Make("T");
    FbxProperty f1 = FbxProperty::Create(t, FbxFloatDT, "F1");
    FbxProperty f2 = FbxProperty::Create(t, FbxFloatDT, "F2");
    // NaN never equals NaN, so two NaN values compare unequal.
    f1.SetFloat(std::nanf(""));
    f2.SetFloat(std::nanf(""));
    EXPECT_FALSE(f1.CompareValue(f2));
    FbxProperty i = FbxProperty::Create(t, FbxIntegerDT, "I");
    FbxProperty d = FbxProperty::Create(t, FbxNumberDT, "D");
    i.SetInt(3);
    d.SetDouble(3.0);
    EXPECT_TRUE(i.CompareValue(d));  // the other value is read as this one's type
    EXPECT_FALSE(i.CopyValue(d));    // different value types
    d.SetDouble(5.0);
    FbxProperty d2 = FbxProperty::Create(t, FbxNumberDT, "D2");
    EXPECT_TRUE(d2.CopyValue(d));
    EXPECT_EQ(d2.GetDouble(), 5.0);
    FbxProperty r = FbxProperty::Create(t, FbxReferenceDT, "R");
    // A reference-typed property compares unequal even to itself.
    EXPECT_FALSE(r.CompareValue(r));
}

// Mode 0 gives the property a value of its own, mode 1 drops it so that the
// template's shows through (refused, the own value kept, when no template
// holds one), mode 2 changes nothing and answers false.
TEST_F(PropertyTest, ValueInheritTypeModesGiveOrDropTheOwnValue)
{
    struct Row
    {
        const char* name;
        double own;     // set first unless 0: the property's own value
        bool dynamic;   // a property of the object alone, no template value
        // Passed to SetValueInheritType; the class default it can fall back to is 1.5.
        int mode;
        bool answer;
        int inheritType;
        double value;
    };
    const Row rows[] = {
        {"mode 0, inherited", 0.0, false, 0, true, 0, 1.5},
        {"mode 0, own", 4.0, false, 0, true, 0, 4.0},
        {"mode 1, own over the class default", 4.0, false, 1, true, 1, 1.5},
        {"mode 1, inherited", 0.0, false, 1, true, 1, 1.5},
        {"mode 1, nothing to inherit", 4.0, true, 1, false, 0, 4.0},
        {"mode 2, own", 4.0, false, 2, false, 0, 4.0},
        {"mode 2, inherited", 0.0, false, 2, false, 1, 1.5},
        {"mode 3, own", 4.0, false, 3, false, 0, 4.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestThing* thing = Make(row.name);
        FbxProperty property = row.dynamic ? FbxProperty::Create(thing, FbxNumberDT, "Alone") : thing->Weight;
        ASSERT_TRUE(property.IsValid());
        // A zero own value means "set nothing", so no row can test an own value of 0.
        if (row.own != 0.0) {
          ASSERT_TRUE(property.SetDouble(row.own));
        }
        // In the "nothing to inherit" row, mode 1 is refused and the own 4.0 stays with inherit
        // type 0; modes 2 and 3 return false and change nothing.
        EXPECT_EQ(property.SetValueInheritType(row.mode), row.answer);
        EXPECT_EQ(property.GetValueInheritType(), row.inheritType);
        EXPECT_EQ(property.GetDouble(), row.value);
        // The class default is untouched whatever the object did.
        EXPECT_EQ(Make("fresh")->Weight.Get(), 1.5);
    }
    // A default handle refuses every mode.
    EXPECT_FALSE(FbxProperty().SetValueInheritType(0));
}

TEST(EventTest, TypeIdsAndListenerOrder)
{
    // Ids are handed out in the order names are first asked for, one apart and never below 2;
    // asking again for a name returns the same id.
    int first = FbxEventBase::GetStaticTypeId("EventTest first name");
    int second = FbxEventBase::GetStaticTypeId("EventTest second name");
    EXPECT_GE(first, 2);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(FbxEventBase::GetStaticTypeId("EventTest first name"), first);
    EXPECT_EQ(FbxObjectPropertyChanged::TypeId(), FbxEventBase::GetStaticTypeId("FbxObjectPropertyChanged"));

    struct Other : FbxEvent<Other>
    {
        static const char* EventName() { return "EventTest other"; }
    };
    struct OtherListener : FbxListenerEntry
    {
        int GetHandlerEventType() const override { return Other::TypeId(); }
        // Appends 99, which is how the emitter test tells this listener's calls from those of the
        // tagged function listeners.
        void Call(const FbxEventBase&) override { gOrder.push_back(99); }
    };
    FbxEmitter emitter;
    FbxProperty none;
    // Emitting with no listeners must simply do nothing.
    emitter.Emit(FbxObjectPropertyChanged(none));  // nobody listens yet
    // The two function listeners carry tags 1 and 2, so gOrder shows the order in which they were
    // called.
    for (intptr_t tag : {1, 2}) {
        void* memory = FbxMemAlloc(sizeof(FbxFunctionListener<FbxObjectPropertyChanged>));
        emitter.AddListener(new (memory) FbxFunctionListener<FbxObjectPropertyChanged>(
            &CountChange, reinterpret_cast<void*>(tag)));
    }
    emitter.AddListener(new (FbxMemAlloc(sizeof(OtherListener))) OtherListener());
    // gOrder is cleared here because the value test may already have added to it.
    gOrder.clear();
    emitter.Emit(FbxObjectPropertyChanged(none));
    EXPECT_EQ(gOrder, (std::vector<int>{1, 2}));
    // Only OtherListener answers an Other event, and the property-changed listeners ignore it, so
    // just 99 is added.
    emitter.Emit(Other());
    EXPECT_EQ(gOrder, (std::vector<int>{1, 2, 99}));

    // Each event answers its class's name and id.
    const FbxObjectPropertyChanged changed(none);
    // Name and id are read through base pointers, so each event reports its own class; Other is
    // made with new and deleted at the end of the test.
    const FbxEventBase* events[] = {&changed, new Other()};
    EXPECT_STREQ(events[0]->GetEventName(), "FbxObjectPropertyChanged");
    EXPECT_STREQ(events[1]->GetEventName(), "EventTest other");
    EXPECT_EQ(events[1]->GetTypeId(), Other::TypeId());
    delete events[1];
}

}  // namespace property_test
