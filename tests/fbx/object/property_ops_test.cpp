// Property handle operations that the converter's road leaves alone: the
// typed reads of every value type, enumeration edits, recursive
// destruction, flag inheritance, user data, ancestry, destination lookups
// and the page's top value and connection wipe.
#include "ObjectTestClasses.h"

#include "fbx/object/FbxPropertyPage.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace property_ops_test {

using Texts = std::vector<std::string>;
using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

// Fixture with two helpers: Make creates a TestThing in the test's manager, and EnumTexts lists an
// enum property's texts from index 0 up.
class PropertyOps : public ManagerTest
{
protected:
    TestThing* Make(const char* name) { return TestThing::Create(manager, name); }
    static Texts EnumTexts(const FbxProperty& p)
    {
        Texts out;
        // GetEnumCount is 0 for non-enum and invalid handles in the tests below, so the list then
        // comes back empty.
        for (int i = 0; i < p.GetEnumCount(); ++i) out.push_back(p.GetEnumValue(i));
        return out;
    }
};

// ---------------------------------------------------------------- typed reads

// One value type's typed setter and getter: a new property reads the zero
// value, reads the set value back, and reads the zero value again while its
// object refuses reads; an invalid handle reads the zero value.
template <class T, class Set, class Get>
void ExpectTypedReads(TestThing* t, const FbxDataType& type, const char* name, T value, Set set, Get get)
{
    // A new property on the object: its value type must match the data type it was made with.
    FbxProperty p = FbxProperty::Create(t, type, name);
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.GetValueType(), type.GetType());
    EXPECT_EQ(get(p), T());
    EXPECT_TRUE(set(p, value));
    EXPECT_EQ(get(p), value);
    // With the owner refusing get requests, the getter answers T() even though a value is stored.
    t->refuseNotify = FbxPropertyFlags::eGetRequest;
    EXPECT_EQ(get(p), T());
    // With -1 the refusal is lifted and the stored value reads again, so the refusal hid the value
    // without clearing it.
    t->refuseNotify = -1;
    EXPECT_EQ(get(p), value);
    // A default-built handle is invalid, and its read gives T() too.
    EXPECT_EQ(get(FbxProperty()), T());
}

TEST_F(PropertyOps, EachTypedGetterReadsItsOwnRepresentationOrTheZeroValue)
{
    using P = FbxProperty;
    using CP = const FbxProperty;
    TestThing* t = Make("T");
    RunRows({
        {"Int8",
         [&] {
             // Values sit near each type's edge: -30000 and 65000 need the full 16 bits,
             // 4000000000 lies above the int32 range, and -(1 << 40) is -1099511627776, beyond 32
             // bits, so a narrowing store would show.
             ExpectTypedReads<int8_t>(t, FbxByteDT, "Int8", -5, [](P& p, int8_t v) { return p.SetInt8(v); },
                                      [](CP& p) { return p.GetInt8(); });
         }},
        {"Int16",
         [&] {
             ExpectTypedReads<int16_t>(t, FbxShortDT, "Int16", -30000, [](P& p, int16_t v) { return p.SetInt16(v); },
                                       [](CP& p) { return p.GetInt16(); });
         }},
        {"UInt16",
         [&] {
             ExpectTypedReads<uint16_t>(t, FbxUShortDT, "UInt16", 65000,
                                        [](P& p, uint16_t v) { return p.SetUInt16(v); },
                                        [](CP& p) { return p.GetUInt16(); });
         }},
        {"UInt32",
         [&] {
             ExpectTypedReads<uint32_t>(t, FbxUIntegerDT, "UInt32", 4000000000u,
                                        [](P& p, uint32_t v) { return p.SetUInt32(v); },
                                        [](CP& p) { return p.GetUInt32(); });
         }},
        {"Int64",
         [&] {
             ExpectTypedReads<int64_t>(t, FbxLongLongDT, "Int64", -(1LL << 40),
                                       [](P& p, int64_t v) { return p.SetInt64(v); },
                                       [](CP& p) { return p.GetInt64(); });
         }},
        {"HalfFloat",
         [&] {
             // 1.5 is exact in half precision, so the round trip compares equal.
             ExpectTypedReads(t, FbxHalfFloatDT, "HalfFloat", FbxHalfFloat(1.5f),
                              [](P& p, const FbxHalfFloat& v) { return p.SetHalfFloat(v); },
                              [](CP& p) { return p.GetHalfFloat(); });
         }},
        {"Double2",
         [&] {
             ExpectTypedReads(t, FbxVector2DT, "Double2", FbxVector2D{{1.25, -2.5}},
                              [](P& p, const FbxVector2D& v) { return p.SetDouble2(v); },
                              [](CP& p) { return p.GetDouble2(); });
         }},
        {"Distance",
         [&] {
             ExpectTypedReads(t, FbxDistanceDT, "Distance", FbxDistance(2.5f, "m"),
                              [](P& p, const FbxDistance& v) { return p.SetDistance(v); },
                              [](CP& p) { return p.GetDistance(); });
         }},
    });
}

// ---------------------------------------------------------------- enumerations

TEST_F(PropertyOps, InsertAndSetEnumValueEditTheListInPlace)
{
    TestThing* t = Make("T");
    FbxProperty choice = FbxProperty::Create(t, FbxEnumDT, "Choice");
    // AddEnumValue answers the index the text took: 0, then 1.
    ASSERT_EQ(choice.AddEnumValue("A"), 0);
    ASSERT_EQ(choice.AddEnumValue("B"), 1);

    struct Row
    {
        const char* name;
        std::function<void()> edit;
        Texts after;
    };
    // Rows run in order, each editing the list the row before left. Inserting "A" at 1 gives A, A,
    // B; inserting "Z" at 0 gives Z, A, A, B; with four texts, index 4 is past the end and is
    // refused like -1; SetEnumValue makes no duplicate test either.
    const Row rows[] = {
        {"insert before index 1, no duplicate test", [&] { choice.InsertEnumValue(1, "A"); }, {"A", "A", "B"}},
        {"insert before index 0", [&] { choice.InsertEnumValue(0, "Z"); }, {"Z", "A", "A", "B"}},
        {"replace the last text", [&] { choice.SetEnumValue(3, "C"); }, {"Z", "A", "A", "C"}},
        {"replace past the end: refused", [&] { choice.SetEnumValue(4, "X"); }, {"Z", "A", "A", "C"}},
        {"replace at -1: refused", [&] { choice.SetEnumValue(-1, "X"); }, {"Z", "A", "A", "C"}},
        {"replace with an existing text", [&] { choice.SetEnumValue(0, "C"); }, {"C", "A", "A", "C"}},
    };
    ForEachRow(rows, [&](const Row& row) {
        row.edit();
        EXPECT_EQ(EnumTexts(choice), row.after);
    });

    // Other value types keep no list.
    FbxProperty number = FbxProperty::Create(t, FbxIntegerDT, "Number");
    // An integer property has no text list, so both edits leave it at zero texts; an invalid
    // handle behaves the same.
    number.InsertEnumValue(0, "A");
    number.SetEnumValue(0, "A");
    EXPECT_EQ(number.GetEnumCount(), 0);
    FbxProperty none;
    none.InsertEnumValue(0, "A");
    none.SetEnumValue(0, "A");
    EXPECT_EQ(none.GetEnumCount(), 0);

    // A class property's texts live in the class root page: every object
    // of the class sees an edit.
    TestThing* u = Make("U");
    // Mode starts as Off, On on every TestThing: replacing index 1 gives Off, Always, and
    // inserting at 0 gives Never, Off, Always, which u then reads.
    t->Mode.SetEnumValue(1, "Always");
    t->Mode.InsertEnumValue(0, "Never");
    EXPECT_EQ(EnumTexts(u->Mode), (Texts{"Never", "Off", "Always"}));
}

// ---------------------------------------------------------------- destruction

TEST_F(PropertyOps, DestroyRecursivelyTakesTheSubTreeAndItsConnections)
{
    TestThing* t = Make("T");
    TestThing* peer = Make("Peer");
    // Top holds Child, which holds GrandChild; GrandChild takes Peer as a source and Child takes
    // it as a destination, so Peer's root shows one link each way.
    FbxProperty top = FbxProperty::Create(t, FbxCompoundDT, "Top");
    FbxProperty child(top, "Child", FbxNumberDT);
    FbxProperty grandChild(child, "GrandChild", FbxNumberDT);
    FbxProperty sibling = FbxProperty::Create(t, FbxNumberDT, "Sibling");
    ASSERT_TRUE(grandChild.ConnectSrcObject(peer));
    ASSERT_TRUE(child.ConnectDstObject(peer));
    ASSERT_EQ(peer->RootProperty().GetDstCount(), 1);
    ASSERT_EQ(peer->RootProperty().GetSrcCount(), 1);

    // DestroyChildren keeps the property itself.
    FbxProperty keep = FbxProperty::Create(t, FbxCompoundDT, "Keep");
    FbxProperty gone(keep, "Gone", FbxNumberDT);
    // A temporary handle is enough: the property stays on the object after the handle goes.
    FbxProperty(gone, "GoneToo", FbxNumberDT);
    // DestroyChildren takes Gone and GoneToo below it but leaves Keep in place.
    keep.DestroyChildren();
    EXPECT_TRUE(t->FindProperty("Keep").IsValid());
    EXPECT_FALSE(t->FindPropertyHierarchical("Keep|Gone").IsValid());
    EXPECT_FALSE(keep.GetChild().IsValid());

    // Top goes with its whole sub-tree, and each removed property's connections go too, which
    // Peer's counts show.
    top.DestroyRecursively();
    EXPECT_FALSE(t->FindProperty("Top").IsValid());
    EXPECT_FALSE(t->FindPropertyHierarchical("Top|Child").IsValid());
    EXPECT_FALSE(t->FindPropertyHierarchical("Top|Child|GrandChild").IsValid());
    EXPECT_EQ(peer->RootProperty().GetDstCount(), 0);  // the links went with them
    EXPECT_EQ(peer->RootProperty().GetSrcCount(), 0);
    // The sibling's handle stays valid: only Top's branch was removed.
    EXPECT_TRUE(sibling.IsValid());
    EXPECT_TRUE(t->FindProperty("Sibling").IsValid());

    FbxProperty none;
    none.DestroyRecursively();  // nothing for an invalid handle
    none.DestroyChildren();
    EXPECT_FALSE(none.IsValid());
}

// ---------------------------------------------------------------- flags

TEST_F(PropertyOps, FlagInheritanceIsChangedPerBit)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    // The class root's Weight: changing its flags reaches every object whose bit still inherits.
    FbxProperty classWeight = a->GetClassRootProperty().Find("Weight");
    ASSERT_TRUE(classWeight.IsValid());
    const uint32_t animatable = FbxPropertyFlags::eAnimatable;
    const uint32_t hidden = FbxPropertyFlags::eHidden;
    const uint32_t notSavable = FbxPropertyFlags::eNotSavable;

    // For each bit, inherit type 1 means the bit comes from the class and 0 that the object's page
    // holds its own; modified tells whether the page holds an own bit; shows is the flag the
    // handle reads.
    struct Row
    {
        const char* name;
        std::function<bool()> change;  // true when the change answers true
        int inheritAnimatable, inheritHidden;
        bool modifiedAnimatable, modifiedHidden;
        bool showsAnimatable, showsHidden;
    };
    // Rows run in order on a's Weight. A new object shows animatable but not hidden; making
    // animatable its own copies the shown true, so clearing it on the class later leaves a's bit
    // true while b's turns false. Hidden, inheriting again, shows the class's later true. Setting
    // inherit type 1 twice still answers true.
    const Row rows[] = {
        {"a new object inherits every bit", [] { return true; }, 1, 1, false, false, true, false},
        {"an own hidden bit", [&] { return a->Weight.ModifyFlag(hidden, true); }, 1, 0, false, true, true, true},
        {"hidden inherits again", [&] { return a->Weight.SetFlagInheritType(hidden, 1); }, 1, 1, false, false, true,
         false},
        {"again: nothing of its own to drop", [&] { return a->Weight.SetFlagInheritType(hidden, 1); }, 1, 1, false,
         false, true, false},
        {"the inherited animatable bit made its own", [&] { return a->Weight.SetFlagInheritType(animatable, 0); }, 0,
         1, true, false, true, false},
        {"the class clears animatable: the own bit stays",
         [&] { return classWeight.ModifyFlag(animatable, false); }, 0, 1, true, false, true, false},
        {"the class sets hidden: it shows through", [&] { return classWeight.ModifyFlag(hidden, true); }, 0, 1, true,
         false, true, true},
        {"inherit type 2 is refused", [&] { return !a->Weight.SetFlagInheritType(hidden, 2); }, 0, 1, true, false,
         true, true},
    };
    ForEachRow(rows, [&](const Row& row) {
        // Every change is expected to answer true; the last row negates its call, so a refused
        // type 2 counts as true here.
        EXPECT_TRUE(row.change());
        EXPECT_EQ(a->Weight.GetFlagInheritType(animatable), row.inheritAnimatable);
        EXPECT_EQ(a->Weight.GetFlagInheritType(hidden), row.inheritHidden);
        EXPECT_EQ(a->Weight.ModifiedFlag(animatable), row.modifiedAnimatable);
        EXPECT_EQ(a->Weight.ModifiedFlag(hidden), row.modifiedHidden);
        EXPECT_EQ(a->Weight.GetFlag(animatable), row.showsAnimatable);
        EXPECT_EQ(a->Weight.GetFlag(hidden), row.showsHidden);
    });
    // The other object follows the class.
    EXPECT_FALSE(b->Weight.GetFlag(animatable));
    EXPECT_TRUE(b->Weight.GetFlag(hidden));
    EXPECT_FALSE(b->Weight.ModifiedFlag(animatable | hidden));

    // A bit set on a reference object's page counts as modified for the
    // objects made from it; the class root page never does.
    ASSERT_TRUE(a->Label.ModifyFlag(notSavable, false));
    FbxObject* made = manager->CreateObject(TestThing::ClassId, "FromA", nullptr, a);
    ASSERT_NE(made, nullptr);
    FbxProperty madeLabel = made->FindProperty("Label");
    // made's Label reads the bit as modified yet still of inherit type 1, and it shows a's cleared
    // value rather than the class's set one.
    EXPECT_TRUE(madeLabel.ModifiedFlag(notSavable));
    EXPECT_EQ(madeLabel.GetFlagInheritType(notSavable), 1);
    EXPECT_FALSE(madeLabel.GetFlag(notSavable));
    // b, made from the class alone, shows the class's notSavable and does not count it as
    // modified.
    EXPECT_FALSE(b->Label.ModifiedFlag(notSavable));
    EXPECT_TRUE(b->Label.GetFlag(notSavable));

    FbxProperty none;
    // An invalid handle reads inherit type 1, refuses either setting and reports nothing modified.
    EXPECT_EQ(none.GetFlagInheritType(hidden), 1);
    EXPECT_FALSE(none.SetFlagInheritType(hidden, 0));
    EXPECT_FALSE(none.SetFlagInheritType(hidden, 1));
    EXPECT_FALSE(none.ModifiedFlag(hidden));
}

// ---------------------------------------------------------------- user data

TEST_F(PropertyOps, UserTagAndDataLiveInTheRecordFoundAlongTheChain)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    // Own exists only on a's page.
    FbxProperty own = FbxProperty::Create(a, FbxNumberDT, "Own");
    int marker = 0;

    struct Row
    {
        const char* name;
        FbxProperty* property;
        FbxProperty* seenBy;  // another handle that reads the same record
    };
    // For the class property, a's Weight and b's Weight share the class root's record, so what is
    // set through a is read through b.
    Row rows[] = {
        {"an object's own property", &own, &own},
        {"a class property: the class root's record, shared", &a->Weight, &b->Weight},
    };
    ForEachRow(rows, [&](const Row& row) {
        // Tag 0 and a null pointer are the readings before anything is set.
        EXPECT_EQ(row.property->GetUserTag(), 0);
        EXPECT_EQ(row.property->GetUserDataPtr(), nullptr);
        EXPECT_TRUE(row.property->SetUserTag(-7));
        EXPECT_TRUE(row.property->SetUserDataPtr(&marker));
        EXPECT_EQ(row.seenBy->GetUserTag(), -7);
        EXPECT_EQ(row.seenBy->GetUserDataPtr(), &marker);
    });
    // Label has its own record, untouched by the Weight row.
    EXPECT_EQ(b->Label.GetUserTag(), 0);  // one record per property

    // An invalid handle refuses both setters and reads 0 and null.
    FbxProperty none;
    EXPECT_FALSE(none.SetUserTag(1));
    EXPECT_EQ(none.GetUserTag(), 0);
    EXPECT_FALSE(none.SetUserDataPtr(&marker));
    EXPECT_EQ(none.GetUserDataPtr(), nullptr);
}

// ---------------------------------------------------------------- ancestry

TEST_F(PropertyOps, ChildAndDescendentTestsStayInOnePage)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    FbxProperty root = a->RootProperty();
    FbxProperty position = a->Position;
    // X is made under Position and Deep under X, giving root, Position, X, Deep on a's page.
    FbxProperty x(position, "X", FbxNumberDT);
    FbxProperty deep(x, "Deep", FbxNumberDT);
    FbxProperty none;

    struct Row
    {
        const char* what;
        const FbxProperty& property;
        const FbxProperty& other;
        bool childOf, descendentOf;
    };
    // IsChildOf holds only for the direct parent, with the root counting as parent of a top-level
    // property; IsDescendentOf holds for any ancestor. Neither holds for a property and itself,
    // for an ancestor tested against its descendant, or across pages, even for a property of the
    // same name.
    const Row rows[] = {
        {"top-level property and the root", position, root, true, true},
        {"child and parent", x, position, true, true},
        {"grandchild and the root", deep, root, false, true},
        {"grandchild and grandparent", deep, position, false, true},
        {"parent and child", position, x, false, false},
        {"a property and itself", x, x, false, false},
        {"siblings", a->Weight, position, false, false},
        {"another object's root", position, b->RootProperty(), false, false},
        {"the same name on another page", b->Position, root, false, false},
        {"invalid handle", none, root, false, false},
        {"invalid parent", x, none, false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.property.IsChildOf(row.other), row.childOf) << row.what;
        EXPECT_EQ(row.property.IsDescendentOf(row.other), row.descendentOf) << row.what;
    }
}

// ---------------------------------------------------------------- destinations

TEST_F(PropertyOps, DestinationLookupsByName)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    TestThing* c = Make("C");
    // d shares b's name but is a ContentThing, so name lookups can find either, and class lookups
    // tell them apart.
    ContentThing* d = ContentThing::Create(manager, "B");  // the same name, another class
    ASSERT_TRUE(a->ConnectDstObject(b));
    ASSERT_TRUE(a->ConnectDstObject(c));
    ASSERT_TRUE(a->ConnectDstObject(d));
    // a's Weight gets plain-property destinations: b's Weight, then c's Label.
    ASSERT_TRUE(a->Weight.ConnectDstProperty(b->Weight));
    ASSERT_TRUE(a->Weight.ConnectDstProperty(c->Label));
    const FbxProperty root = a->RootProperty();
    const FbxCriteria objects = FbxCriteria::ObjectType(FbxObject::ClassId);

    struct Row
    {
        const char* what;
        FbxObject* found;
        FbxObject* expected;
    };
    // a's root destinations are b, c, d at indexes 0, 1, 2, and the start index is where the
    // search begins: "B" from 1 skips b and finds d at 2, "C" from 2 sees only d, and 3 is the
    // count, so nothing is searched.
    const Row rows[] = {
        {"by name", root.FindDstObject("C"), c},
        {"the first of two with the name", root.FindDstObject("B"), b},
        {"from a start index past the first", root.FindDstObject("B", 1), d},
        {"a start index past every match", root.FindDstObject("C", 2), nullptr},
        {"a start index at the count", root.FindDstObject("B", 3), nullptr},
        {"names compare exactly", root.FindDstObject("c"), nullptr},
        {"by class", root.FindDstObject(ContentThing::ClassId, "B"), d},
        {"by class, none of that name", root.FindDstObject(ContentThing::ClassId, "C"), nullptr},
        {"by criteria", root.FindDstObject(FbxCriteria::ObjectType(TestThing::ClassId), "B", 0), b},
        {"a property's owner is not an object end", a->Weight.FindDstObject("B"), nullptr},
    };
    for (const Row& row : rows) EXPECT_EQ(row.found, row.expected) << row.what;

    // The property forms answer handles.
    EXPECT_EQ(root.FindDst(objects, "C"), c->RootProperty());
    // Start index 3 is past the last of a's three destinations; the form without an index, above,
    // answers c's root property.
    EXPECT_FALSE(root.FindDst(objects, "C", 3).IsValid());
    EXPECT_EQ(a->Weight.FindDstProperty("Label"), c->Label);
    // b's Weight is destination 0 of a's Weight and c's Label destination 1, so a search for
    // "Weight" starting at 1 finds nothing.
    EXPECT_EQ(a->Weight.FindDstProperty("Weight"), b->Weight);
    EXPECT_FALSE(a->Weight.FindDstProperty("Weight", 1).IsValid());
    EXPECT_FALSE(root.FindDstProperty("B").IsValid());  // object roots are not plain properties
    EXPECT_FALSE(FbxProperty().FindDstProperty("B").IsValid());
    EXPECT_EQ(FbxProperty().FindDstObject("B"), nullptr);
}

TEST_F(PropertyOps, DisconnectAllDstObjectLeavesPlainPropertiesAndGoesOnPastARefusal)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    TestThing* c = Make("C");
    ContentThing* d = ContentThing::Create(manager, "D");
    // a's root gets b, c and d as destination objects, then b's Weight as a plain-property
    // destination.
    for (FbxObject* destination : {static_cast<FbxObject*>(b), static_cast<FbxObject*>(c),
                                   static_cast<FbxObject*>(d)})
        ASSERT_TRUE(a->ConnectDstObject(destination));
    ASSERT_TRUE(a->RootProperty().ConnectDstProperty(b->Weight));
    FbxProperty root = a->RootProperty();

    // By class: only that class goes.
    EXPECT_TRUE(root.DisconnectAllDstObject(ContentThing::ClassId));
    // Only d is a ContentThing, so b and c remain; d is reconnected for the next step.
    EXPECT_EQ(root.GetDstObjectCount(), 2);
    EXPECT_FALSE(root.IsConnectedDstObject(d));
    ASSERT_TRUE(a->ConnectDstObject(d));

    // By criteria.
    EXPECT_TRUE(root.DisconnectAllDstObject(FbxCriteria::ObjectType(ContentThing::ClassId)));
    EXPECT_EQ(root.GetDstObjectCount(), 2);
    ASSERT_TRUE(a->ConnectDstObject(d));

    // All objects, the last first; a refusal makes the answer false but the
    // walk goes on.
    b->recording = c->recording = true;
    // c refuses disconnect requests, so it stays, while b, reached after c in the last-first walk,
    // still goes.
    c->refuseConnect = FbxConnectEvent::eDisconnectRequest;
    EXPECT_FALSE(root.DisconnectAllDstObject());
    EXPECT_EQ(root.GetDstObjectCount(), 1);
    EXPECT_EQ(root.GetDstObject(0), c);
    EXPECT_EQ(b->log, (Texts{"connect 3/1 dst", "connect 4/1 dst", "connect 5/1 dst"}));
    EXPECT_EQ(root.GetDstPropertyCount(), 1);  // the plain property stays
    EXPECT_EQ(root.GetDstProperty(0), b->Weight);

    c->refuseConnect = -1;
    // With the refusal lifted, c is removed and the call answers true.
    EXPECT_TRUE(root.DisconnectAllDstObject());
    EXPECT_EQ(root.GetDstObjectCount(), 0);
    EXPECT_TRUE(root.DisconnectAllDstObject());  // nothing left: true
    // An invalid handle answers false.
    EXPECT_FALSE(FbxProperty().DisconnectAllDstObject());
}

TEST_F(PropertyOps, EntriesByIndexAndDisconnectingAllThroughACriteria)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    ContentThing* c = ContentThing::Create(manager, "C");
    // a's root: sources b, then b's Weight, then c; destinations c, then
    // b's Label.
    ASSERT_TRUE(a->ConnectSrcObject(b));
    ASSERT_TRUE(a->RootProperty().ConnectSrcProperty(b->Weight));
    ASSERT_TRUE(a->ConnectSrcObject(c));
    ASSERT_TRUE(a->ConnectDstObject(c));
    ASSERT_TRUE(a->RootProperty().ConnectDstProperty(b->Label));
    FbxProperty root = a->RootProperty();

    struct Row
    {
        const char* what;
        FbxProperty found;
        FbxProperty expected;
    };
    const Row rows[] = {
        {"source 0", root.GetSrc(0), b->RootProperty()},
        {"source 1, a plain property", root.GetSrc(1), b->Weight},
        {"source 2", root.GetSrc(2), c->RootProperty()},
        {"source past the end", root.GetSrc(3), FbxProperty()},
        {"source -1", root.GetSrc(-1), FbxProperty()},
        {"destination 0", root.GetDst(0), c->RootProperty()},
        {"destination 1", root.GetDst(1), b->Label},
        {"destination past the end", root.GetDst(2), FbxProperty()},
        {"invalid handle", FbxProperty().GetDst(0), FbxProperty()},
    };
    for (const Row& row : rows) EXPECT_EQ(row.found, row.expected) << row.what;

    // Through a criteria only the passing entries go.
    EXPECT_TRUE(root.DisconnectAllSrc(FbxCriteria::PlainProperty()));
    // PlainProperty passes only b's Weight among the sources, so b's root and c's root remain and
    // c moves to index 1.
    EXPECT_EQ(root.GetSrcCount(), 2);
    EXPECT_EQ(root.GetSrc(1), c->RootProperty());
    // Only c's root passes the ContentThing test, leaving b's Label at index 0.
    EXPECT_TRUE(root.DisconnectAllDst(FbxCriteria::ObjectType(ContentThing::ClassId)));
    EXPECT_EQ(root.GetDstCount(), 1);
    EXPECT_EQ(root.GetDst(0), b->Label);
    // Both remaining sources are object roots, and both pass the FbxObject test, so the list
    // empties.
    EXPECT_TRUE(root.DisconnectAllSrc(FbxCriteria::ObjectType(FbxObject::ClassId)));
    EXPECT_EQ(root.GetSrcCount(), 0);
    EXPECT_TRUE(root.DisconnectAllDst(FbxCriteria::PlainProperty()));
    EXPECT_EQ(root.GetDstCount(), 0);
    EXPECT_TRUE(root.DisconnectAllDst(FbxCriteria::PlainProperty()));  // nothing left: true
    EXPECT_FALSE(FbxProperty().DisconnectAllSrc(FbxCriteria::PlainProperty()));
}

TEST_F(PropertyOps, ATypedPropertyReadsAsItsValue)
{
    TestThing* t = Make("T");
    FbxPropertyT<bool> flag = FbxProperty::Create(t, FbxBoolDT, "Flag");
    // Assigning the typed property to a double reads its value, the class default 1.5.
    const double weight = t->Weight;
    EXPECT_EQ(weight, 1.5);
    EXPECT_FALSE(static_cast<bool>(flag));
    // Assigning a value stores it through the typed property.
    flag = true;
    EXPECT_TRUE(static_cast<bool>(flag));
    // With get requests refused, both conversions give their type's zero value.
    t->refuseNotify = FbxPropertyFlags::eGetRequest;
    EXPECT_FALSE(static_cast<bool>(flag));  // a refused read: the zero value
    EXPECT_EQ(static_cast<double>(t->Weight), 0.0);
}

// ---------------------------------------------------------------- page

TEST_F(PropertyOps, TopValueIsTheFurthestTemplatesValue)
{
    TestThing* a = Make("A");
    ASSERT_TRUE(a->Weight.Set(3.0));
    // made takes a as its reference object, so its Weight reads a's 3.0 until it gets a value of
    // its own.
    FbxObject* made = manager->CreateObject(TestThing::ClassId, "FromA", nullptr, a);
    ASSERT_NE(made, nullptr);
    FbxProperty weight = made->FindProperty("Weight");
    // page is made's own page; classRoot holds the class default 1.5.
    FbxPropertyPage* page = weight.GetPage();
    FbxPropertyPage* classRoot = a->GetClassRootProperty().GetPage();
    FbxProperty own = FbxProperty::Create(made, FbxNumberDT, "Own");
    ASSERT_TRUE(own.SetDouble(4.0));

    struct Row
    {
        const char* name;
        std::function<void()> change;
        FbxPropertyPage* topPage;
        double shown, top;
    };
    // In every row the top page stays the class root, whose 1.5 is the top value, while the shown
    // value comes from the nearest page that has one: a's 3.0, then made's own 7.0, which a's
    // reset to 1.5 leaves unchanged.
    const Row rows[] = {
        {"read through the reference object", [] {}, classRoot, 3.0, 1.5},
        {"an own value", [&] { made->FindProperty("Weight").SetDouble(7.0); }, classRoot, 7.0, 1.5},
        {"the reference object back at the default", [&] { a->Weight.Set(1.5); }, classRoot, 7.0, 1.5},
    };
    ForEachRow(rows, [&](const Row& row) {
        row.change();
        EXPECT_EQ(page->GetTopValuePage(weight.GetId()), row.topPage);
        double value = -1.0;
        EXPECT_TRUE(page->GetTopValue(weight.GetId(), &value, eFbxNumber));
        EXPECT_EQ(value, row.top);
        EXPECT_EQ(weight.GetDouble(), row.shown);
    });
    // The top value converts into the caller's type.
    int asInt = 0;
    // The top value 1.5 converted to an integer reads 1.
    EXPECT_TRUE(page->GetTopValue(weight.GetId(), &asInt, eFbxInteger));
    EXPECT_EQ(asInt, 1);
    // A property only this page has: its own value is the top one.
    EXPECT_EQ(page->GetTopValuePage(own.GetId()), page);
    double value = 0.0;
    EXPECT_TRUE(page->GetTopValue(own.GetId(), &value, eFbxNumber));
    EXPECT_EQ(value, 4.0);
    // No value anywhere.
    EXPECT_EQ(page->GetTopValuePage(9999), nullptr);
    // Id 9999 has no value on any page: no top page, a false answer, and value keeps the 4.0 read
    // above.
    EXPECT_FALSE(page->GetTopValue(9999, &value, eFbxNumber));
    EXPECT_EQ(value, 4.0);
}

TEST_F(PropertyOps, ClearRootConnectionsEmptiesTheObjectsOwnListsOnly)
{
    TestThing* a = Make("A");
    TestThing* b = Make("B");
    TestThing* c = Make("C");
    ASSERT_TRUE(a->ConnectDstObject(b));
    ASSERT_TRUE(a->ConnectSrcObject(c));
    a->recording = b->recording = c->recording = true;

    // Empties a's root source and destination lists without notifying any of the three objects.
    a->ClearRootConnections();
    EXPECT_EQ(a->RootProperty().GetSrcCount(), 0);
    EXPECT_EQ(a->RootProperty().GetDstCount(), 0);
    EXPECT_TRUE(a->log.empty());  // nobody is told
    EXPECT_TRUE(b->log.empty());
    EXPECT_TRUE(c->log.empty());
    // The other ends keep theirs until they are cleared too.
    EXPECT_EQ(b->RootProperty().GetSrcCount(), 1);
    // b and c still list a, so their lists are cleared as well, leaving all three empty before the
    // next part connects again.
    EXPECT_EQ(c->RootProperty().GetDstCount(), 1);
    b->ClearRootConnections();
    c->ClearRootConnections();

    // An object made from a reference object has no connections of its
    // own: clearing its lists leaves the reference object's alone.
    ASSERT_TRUE(a->ConnectDstObject(b));
    // made takes a as its reference object but shows none of a's destinations.
    FbxObject* made = manager->CreateObject(TestThing::ClassId, "FromA", nullptr, a);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->RootProperty().GetDstCount(), 0);
    // Clearing made's empty lists leaves a's link to b in place on both ends.
    made->ClearRootConnections();
    EXPECT_EQ(a->RootProperty().GetDstCount(), 1);
    EXPECT_EQ(b->RootProperty().GetSrcCount(), 1);
    // The link is taken down, so no connection remains when the test ends.
    EXPECT_TRUE(a->DisconnectDstObject(b));
}

}  // namespace property_ops_test
