// Object, class record and manager operations that no conversion runs:
// content locks, the "Url" property, the class root slot, type names set
// after registration, allocator overrides, lists of objects registered at
// once, classes added to the map by hand, the auxiliary list and values
// compared across properties in another order.
#include "ObjectTestClasses.h"

#include "fbx/base/FbxArray.h"
#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxCriteria.h"
#include "fbx/object/FbxPropertyPage.h"
#include "tests/fixtures/Rows.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace object_ops_test {

using Names = std::vector<std::string>;

// Collects the names of the manager's registered objects in index order, so one EXPECT_EQ checks
// both contents and order. Documents are not on this list.
Names ObjectNames(const FbxManager& manager)
{
    Names out;
    for (int i = 0; i < manager.GetObjectCount(); ++i) out.push_back(manager.GetObject(i)->GetName());
    return out;
}

// The same for the manager's separate document list. A StandInDocument shows up here and not in
// ObjectNames.
Names DocumentNames(const FbxManager& manager)
{
    Names out;
    for (int i = 0; i < manager.GetDocumentCount(); ++i) out.push_back(manager.GetDocumentObject(i)->GetName());
    return out;
}

// The rows run in order against one object, so each expected state depends on the rows before it.
// UnlockContent answers the locks left and never goes below 0.
TEST_F(ManagerTest, ContentLocksCountOnTheirOwn)
{
    TestThing* t = TestThing::Create(manager, "T");
    struct Row
    {
        const char* name;
        // Returns UnlockContent's answer, or -1 for rows that do not unlock.
        int (*change)(TestThing*);
        int answer;  // UnlockContent's answer; -1 where the change answers nothing
        bool locked;
    };
    const Row rows[] = {
        {"a new object holds one lock", [](TestThing*) { return -1; }, -1, true},
        {"lock", [](TestThing* o) { o->LockContent(); return -1; }, -1, true},
        {"unlock: one left", [](TestThing* o) { return o->UnlockContent(); }, 1, true},
        {"unlock: none left", [](TestThing* o) { return o->UnlockContent(); }, 0, false},
        {"unlock again: not below 0", [](TestThing* o) { return o->UnlockContent(); }, 0, false},
        {"lock again", [](TestThing* o) { o->LockContent(); return -1; }, -1, true},
    };
    VELDRUN::Testing::ForEachRow(rows, [t](const Row& row) {
        EXPECT_EQ(row.change(t), row.answer);
        EXPECT_EQ(t->IsContentLocked(), row.locked);
        EXPECT_TRUE(t->IsContentLoaded());  // locks leave the content flag alone
    });
}

// SetUrl and GetUrl work only through an existing "Url" property. Without one, SetUrl fails and
// creates nothing.
TEST_F(ManagerTest, UrlIsTheValueOfTheUrlProperty)
{
    TestThing* t = TestThing::Create(manager, "T");
    EXPECT_EQ(t->GetUrl(), "");  // no such property
    EXPECT_FALSE(t->SetUrl("file:///a.fbx"));
    EXPECT_FALSE(t->FindProperty("Url").IsValid());  // nothing created

    // Adding a property of FbxUrlDT named "Url" is all that GetUrl and SetUrl need.
    FbxProperty url = FbxProperty::Create(t, FbxUrlDT, "Url");
    ASSERT_TRUE(url.IsValid());
    t->recording = true;
    EXPECT_TRUE(t->SetUrl("file:///a.fbx"));
    // SetUrl writes through the property's notified set: a request first, then the notice of the
    // change.
    EXPECT_EQ(t->log, (Names{"set-request Url", "set Url"}));
    EXPECT_EQ(t->GetUrl(), "file:///a.fbx");
    EXPECT_EQ(url.GetString(), "file:///a.fbx");
    t->refuseNotify = FbxPropertyFlags::eSetRequest;
    EXPECT_FALSE(t->SetUrl("other"));
    t->refuseNotify = -1;
    EXPECT_EQ(t->GetUrl(), "file:///a.fbx");
}

// The slot belongs to the class, not to the object. A value stored through t is seen by every
// TestThing, so the test puts the original back at the end.
TEST_F(ManagerTest, TheClassRootSlotHoldsWhatIsStored)
{
    TestThing* t = TestThing::Create(manager, "T");
    const FbxProperty original = t->GetClassRootProperty();
    ASSERT_TRUE(original.IsValid());
    // The original class root property lives on the template page of t's root page.
    EXPECT_EQ(original.GetPage(), t->RootProperty().GetPage()->GetTemplate());

    FbxProperty stored = t->Weight;
    t->SetClassRootProperty(stored);
    EXPECT_EQ(t->GetClassRootProperty(), stored);
    EXPECT_EQ(TestThing::Create(manager, "U")->GetClassRootProperty(), stored);  // one slot per class
    // An invalid handle can be stored; the slot then answers invalid.
    t->SetClassRootProperty(FbxProperty());
    EXPECT_FALSE(t->GetClassRootProperty().IsValid());
    t->SetClassRootProperty(original);
    EXPECT_EQ(t->GetClassRootProperty(), original);
}

// The rows run in order on the class record and stay in effect across tests. The last row leaves
// TestThing's type name as "TestThing" with an empty sub-type name.
TEST_F(ManagerTest, TypeNamesSetAfterRegistration)
{
    FbxClassId thing = TestThing::ClassId;
    FbxClassId derived = TestDerivedThing::ClassId;
    struct Row
    {
        const char* typeName;
        const char* subTypeName;
        const char* derivedInherits;  // the nearest non-empty type name up the chain
    };
    const Row rows[] = {{"Gadget", "Small", "Gadget"}, {"", "", "Object"}, {"TestThing", "", "TestThing"}};
    for (const Row& row : rows) {
        EXPECT_TRUE(thing.SetObjectTypeName(row.typeName));
        EXPECT_TRUE(thing.SetObjectSubTypeName(row.subTypeName));
        // With false, GetObjectTypeName answers the class's own name, even when it is empty. With
        // true, it walks up to the nearest non-empty name, which is why the second row's derived
        // class reads "Object".
        EXPECT_STREQ(thing.GetObjectTypeName(false), row.typeName);
        EXPECT_STREQ(thing.GetObjectSubTypeName(), row.subTypeName);
        EXPECT_STREQ(derived.GetObjectTypeName(true), row.derivedInherits);
        EXPECT_STREQ(derived.GetObjectSubTypeName(), "");  // never inherited
        // An object's GetTypeName answers its class's sub-type name, for example "Small" in the
        // first row.
        EXPECT_STREQ(TestThing::Create(manager, "T")->GetTypeName(), row.subTypeName);
    }
    // A default FbxClassId is invalid: both setters refuse, and the walk answers an empty name.
    FbxClassId none;
    EXPECT_FALSE(none.SetObjectTypeName("X"));
    EXPECT_FALSE(none.SetObjectSubTypeName("X"));
    EXPECT_STREQ(none.GetObjectTypeName(true), "");
}

// Counts the calls to CountingAllocator; the test resets it to 0 at its start.
int gOverrideCalls = 0;
// Delegates to TestThing::Allocate, so the objects are ordinary TestThings. Only the count shows
// which allocator ran.
FbxObject* CountingAllocator(FbxManager* manager, const char* name, const FbxObject* from)
{
    ++gOverrideCalls;
    return TestThing::Allocate(manager, name, from);
}

TEST_F(ManagerTest, AnOverriddenAllocatorMakesTheObjects)
{
    gOverrideCalls = 0;
    EXPECT_EQ(manager->OverrideClassAllocator(TestThing::ClassId, &CountingAllocator), TestThing::ClassId);
    TestThing* t = TestThing::Create(manager, "T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(gOverrideCalls, 1);
    // The runtime class id is the class that was asked for, even though another function allocated
    // the object.
    EXPECT_EQ(t->GetRuntimeClassId(), TestThing::ClassId);
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), t);  // registered as usual

    // No allocator: the class makes nothing, as an abstract one.
    manager->OverrideClassAllocator(TestThing::ClassId, nullptr);
    // The count is kept to show that a create refused for lack of an allocator registers nothing.
    const int count = manager->GetObjectCount();
    EXPECT_EQ(TestThing::Create(manager, "None"), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), count);

    // Restoring TestThing::Allocate lets later creates work. The count staying at 1 shows the
    // counting allocator is no longer used.
    manager->OverrideClassAllocator(TestThing::ClassId, &TestThing::Allocate);
    EXPECT_NE(TestThing::Create(manager, "Again"), nullptr);
    EXPECT_EQ(gOverrideCalls, 1);
    EXPECT_FALSE(manager->OverrideClassAllocator(FbxClassId(), &CountingAllocator).IsValid());
}

// One mixed list holds plain objects and a document. Each entry leaves or joins its own list, and
// B never leaves, so its place shows how re-registered objects are ordered.
TEST_F(ManagerTest, ObjectsRegisteredAndUnregisteredAsAList)
{
    const Names before = ObjectNames(*manager);
    const Names documentsBefore = DocumentNames(*manager);
    TestThing* a = TestThing::Create(manager, "A");
    TestThing* b = TestThing::Create(manager, "B");
    TestThing* c = TestThing::Create(manager, "C");
    StandInDocument* d = StandInDocument::Create(manager, "D");
    // Appends more to a copy of names, so before stays unchanged for later comparisons.
    auto with = [](Names names, const Names& more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    ASSERT_EQ(ObjectNames(*manager), with(before, {"A", "B", "C"}));

    FbxArray<FbxObject*> list;
    list.Add(a);
    list.Add(d);
    list.Add(c);
    // Removes a, d and c from whichever list each is on; only B remains among the new objects.
    manager->UnregisterObjects(list);
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B"}));
    EXPECT_EQ(DocumentNames(*manager), documentsBefore);
    manager->RegisterObjects(list);  // appended in list order, each to its own list
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B", "A", "C"}));
    EXPECT_EQ(DocumentNames(*manager), with(documentsBefore, {"D"}));

    // With deferred unregistration the lists change only at its end.
    manager->BeginDeferredUnregistration();
    // During deferred unregistration, the lists keep every object until EndDeferredUnregistration.
    manager->UnregisterObjects(list);
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B", "A", "C"}));
    manager->EndDeferredUnregistration();
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B"}));
    EXPECT_EQ(DocumentNames(*manager), documentsBefore);
    // A, C and D are registered again so the empty-list check below compares against B, A, C.
    manager->RegisterObjects(list);

    // Empty arrays register and unregister nothing.
    FbxArray<FbxObject*> empty;
    manager->RegisterObjects(empty);
    manager->UnregisterObjects(empty);
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B", "A", "C"}));
    (void)b;
}

// Create builds a class record without placing it in the map. Only RegisterClassInMap makes
// FindClass see it. The class count and FindClass are static, so the change is seen by every
// manager.
TEST_F(ManagerTest, AClassAddedToTheMapIsFoundByName)
{
    const int count = FbxManager::GetClassCount();
    FbxClassId extra;
    extra.Create("OpsExtraClass", TestThing::ClassId, &TestThing::Allocate, "Extra", nullptr);
    ASSERT_TRUE(extra.IsValid());
    EXPECT_FALSE(FbxManager::FindClass("OpsExtraClass").IsValid());

    EXPECT_TRUE(manager->RegisterClassInMap(extra));
    EXPECT_EQ(FbxManager::GetClassCount(), count + 1);
    EXPECT_EQ(FbxManager::FindClass("OpsExtraClass"), extra);
    EXPECT_TRUE(extra.Is(FbxManager::FindClass("TestThing")));

    // A second record of the same name leaves the map as it is.
    FbxClassId twin;
    // This twin has the same name but another parent. The map keeps extra, and the twin, which the
    // map never took, is destroyed by the test.
    twin.Create("OpsExtraClass", FbxObject::ClassId, nullptr, nullptr, nullptr);
    manager->RegisterClassInMap(twin);
    EXPECT_EQ(FbxManager::GetClassCount(), count + 1);
    EXPECT_EQ(FbxManager::FindClass("OpsExtraClass"), extra);
    twin.Destroy();

    // An invalid record is refused and the count stays at one more than before.
    EXPECT_FALSE(manager->RegisterClassInMap(FbxClassId()));
    EXPECT_EQ(FbxManager::GetClassCount(), count + 1);
    // The last manager's end frees every record of the map, this one too.
}

// ClearSystemFlag clears only eFlagSystem. It answers true whether the bit was set, already clear,
// or the object is null.
TEST_F(ManagerTest, SystemFlagClearedThroughTheCallback)
{
    TestThing* t = TestThing::Create(manager, "T");
    t->SetObjectFlags(FbxObject::eFlagSystem | FbxObject::eFlagMarked, true);
    EXPECT_TRUE(FbxManager::ClearSystemFlag(t));
    EXPECT_FALSE(t->GetObjectFlags(FbxObject::eFlagSystem));
    EXPECT_TRUE(t->GetObjectFlags(FbxObject::eFlagMarked));  // only that bit
    EXPECT_TRUE(FbxManager::ClearSystemFlag(t));             // already clear
    EXPECT_FALSE(t->GetObjectFlags(FbxObject::eFlagSystem));
    EXPECT_TRUE(FbxManager::ClearSystemFlag(nullptr));
}

// Only a file reader lists objects there, so the list stays empty here; a
// removal goes by value and never destroys, unregisters or tells the object
// it names, which keeps its flags and its links.
TEST_F(ManagerTest, TheAuxiliaryListStartsEmptyAndRemovesByValue)
{
    TestThing* t = TestThing::Create(manager, "T");
    TestThing* peer = TestThing::Create(manager, "Peer");
    // The link to peer is made so the test can show that a removal leaves connections in place.
    ASSERT_TRUE(t->ConnectDstObject(peer));
    t->SetObjectFlags(FbxObject::eFlagSystem, true);  // as the reader marks what it lists
    EXPECT_EQ(manager->GetAuxObjectCount(), 0);
    EXPECT_EQ(manager->GetAuxObject(0), nullptr);
    EXPECT_EQ(manager->GetAuxObject(-1), nullptr);
    const Names objects = ObjectNames(*manager);
    // sOwnPartsDestroyed is a static counter. It is saved so an unchanged value proves no
    // TestThing was torn down.
    const int destroyed = TestThing::sOwnPartsDestroyed;
    t->recording = peer->recording = true;

    manager->RemoveAuxObject(t);  // not there: nothing happens
    manager->RemoveAuxObject(t);
    manager->RemoveAuxObject(nullptr);
    EXPECT_EQ(manager->GetAuxObjectCount(), 0);
    EXPECT_EQ(TestThing::sOwnPartsDestroyed, destroyed);
    EXPECT_EQ(ObjectNames(*manager), objects);
    // t stays second-to-last, just before peer, so the removal did not re-register it either.
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 2), t);
    EXPECT_TRUE(t->GetObjectFlags(FbxObject::eFlagSystem));
    EXPECT_TRUE(t->IsConnectedDstObject(peer));
    EXPECT_EQ(t->log, Names{});
    EXPECT_EQ(peer->log, Names{});
    t->SetObjectFlags(FbxObject::eFlagSystem, false);
}


// The manager only stores the pointer and hands it back; it starts out null.
TEST_F(ManagerTest, TheAuxiliaryPointerIsOnlyKept)
{
    EXPECT_EQ(manager->GetAuxPointer(), nullptr);
    int marker = 0;
    manager->SetAuxPointer(&marker);
    EXPECT_EQ(manager->GetAuxPointer(), &marker);
    manager->SetAuxPointer(nullptr);
    EXPECT_EQ(manager->GetAuxPointer(), nullptr);
}

// A copy carries the initial and current names but starts with an empty name space. Assignment
// copies the names and leaves the target's own name space.
TEST(ObjectNameRecord, CopiesCarryTheNamesButNotTheNameSpace)
{
    FbxObjectName source("First");
    source.SetName("Current");
    source.SetNameSpace("NS");
    const FbxObjectName copy(source);
    EXPECT_STREQ(copy.GetInitialName(), "First");
    EXPECT_STREQ(copy.GetName(), "Current");
    EXPECT_STREQ(copy.GetNameSpace().Buffer(), "");
    // The copy is not at its initial name, because "Current" differs from "First".
    EXPECT_FALSE(copy.IsInitialName());

    FbxObjectName assigned("Other");
    assigned.SetNameSpace("Kept");
    assigned = source;
    EXPECT_STREQ(assigned.GetName(), "Current");
    EXPECT_STREQ(assigned.GetNameSpace().Buffer(), "Kept");  // assignment leaves it
}

// A stream that only counts what goes through it.
class CountingStream : public FbxStream
{
public:
    // Running totals of bytes passed to Write and Read. Zero totals prove the base object touches
    // no stream.
    size_t written = 0, read = 0;
    int GetState() override { return eOpen; }
    bool Open(void*) override { return true; }
    bool Close() override { return true; }
    bool Flush() override { return true; }
    // The comma expression adds size to written and answers size, claiming a full write.
    size_t Write(const void*, size_t size) override { return written += size, size; }
    // Read is const in the interface, so const_cast is needed to update the counter.
    size_t Read(void*, size_t size) const override { return const_cast<CountingStream*>(this)->read += size, size; }
    int GetReaderID() const override { return -1; }
    int GetWriterID() const override { return -1; }
    int Seek(const long long&, int) override { return 0; }
    long long GetPosition() const override { return 0; }
    void SetPosition(long long) override {}
    int GetError() const override { return 0; }
    void ClearError() override {}
};

// The base object's content read and write both answer false without touching the stream.
// ClearContent keeps the loaded flag and Weight's value of 1.5.
TEST_F(ManagerTest, TheBaseObjectHasNoContentTypeFlagsOrBindPose)
{
    TestThing* t = TestThing::Create(manager, "T");
    CountingStream stream;
    EXPECT_FALSE(t->WriteContent(stream));
    EXPECT_FALSE(t->ReadContent(stream));
    EXPECT_EQ(stream.written, 0u);
    EXPECT_EQ(stream.read, 0u);
    t->ClearContent();  // nothing to drop
    EXPECT_TRUE(t->IsContentLoaded());
    EXPECT_EQ(t->Weight.GetDouble(), 1.5);
    EXPECT_EQ(t->GetTypeFlags().GetCount(), 0);
    int argument = 0;
    EXPECT_FALSE(t->ReservedQuery(&argument));
    EXPECT_FALSE(t->ReservedQuery(nullptr));
    EXPECT_FALSE(t->IsBindPose());
}

// ShouldDestroyWithOwner is a static rule table. With no owner or no source, nothing dies. A scene
// takes anything. A node takes its own unshared attributes, attributes no node uses, and
// deformers. A geometry takes deformers. A skin takes clusters. Every other case is decided by the
// recursive flag.
TEST_F(ManagerTest, WhichSourcesDieWithTheirOwner)
{
    FbxObject* scene = StandInScene::Create(manager, "scene");
    FbxObject* node = StandInNode::Create(manager, "node");
    FbxObject* otherNode = StandInNode::Create(manager, "otherNode");
    FbxObject* single = StandInAttribute::Create(manager, "single");
    FbxObject* shared = StandInAttribute::Create(manager, "shared");
    FbxObject* geometry = StandInGeometry::Create(manager, "geometry");
    FbxObject* deformer = StandInDeformer::Create(manager, "deformer");
    FbxObject* skin = StandInSkin::Create(manager, "skin");
    FbxObject* subDeformer = StandInSubDeformer::Create(manager, "subDeformer");
    FbxObject* cluster = StandInCluster::Create(manager, "cluster");
    FbxObject* thing = TestThing::Create(manager, "thing");
    // single is linked only to node, while shared is linked to two nodes. That difference is why
    // the node row keeps shared.
    node->ConnectSrcObject(single);
    node->ConnectSrcObject(shared);
    otherNode->ConnectSrcObject(shared);

    struct Row
    {
        const char* what;
        FbxObject* owner;
        FbxObject* source;
        bool recursive;
        bool dies;
    };
    const Row rows[] = {
        {"no owner", nullptr, thing, true, false},
        {"no source", node, nullptr, true, false},
        {"a scene takes anything", scene, thing, false, true},
        {"a node: an attribute of that node alone", node, single, false, true},
        {"a node: an attribute two nodes use", node, shared, false, false},
        {"a node: an attribute no node uses yet", node, geometry, false, true},
        {"a node: a deformer", node, deformer, false, true},
        {"a node: a skin is a deformer", node, skin, false, true},
        {"a node: a sub-deformer follows the flag", node, subDeformer, false, false},
        {"a node: a sub-deformer, recursive", node, subDeformer, true, true},
        {"a geometry: a deformer", geometry, skin, false, true},
        {"a geometry: anything else follows the flag", geometry, thing, false, false},
        {"a geometry: recursive", geometry, thing, true, true},
        {"a skin: a cluster", skin, cluster, false, true},
        {"a skin: a sub-deformer that is no cluster", skin, subDeformer, false, false},
        {"a plain deformer: its cluster follows the flag", deformer, cluster, false, false},
        {"any other owner: the flag", thing, deformer, false, false},
        {"any other owner, recursive", thing, deformer, true, true},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FbxManager::ShouldDestroyWithOwner(row.owner, row.source, row.recursive), row.dies) << row.what;
}

// Two objects whose own properties came in another order compare by name
// and data type: the same values answer the same; a differing value, a name
// of another data type or a name the other lacks answer different.
TEST_F(ManagerTest, ValuesCompareByNameWhenThePropertiesComeInAnotherOrder)
{
    // One property to add: its name, data type and value.
    struct Made
    {
        const char* name;
        const FbxDataType* type;
        double value;
    };
    // Creates a TestThing and adds the properties in the listed order. Values go in through
    // SetDouble, so in the third row only the data type differs.
    auto make = [&](const char* object, std::initializer_list<Made> properties) {
        TestThing* thing = TestThing::Create(manager, object);
        for (const Made& made : properties) {
            FbxProperty property = FbxProperty::Create(thing, *made.type, made.name);
            EXPECT_TRUE(property.IsValid());
            property.SetDouble(made.value);
        }
        return thing;
    };
    // mine lists X before Y, while every row lists Y first. A match therefore has to come from
    // names, not positions.
    TestThing* mine = make("mine", {{"X", &FbxNumberDT, 1.0}, {"Y", &FbxNumberDT, 2.0}});
    struct Row
    {
        const char* name;
        TestThing* theirs;
        bool same;
    };
    const Row rows[] = {
        {"the same values", make("same", {{"Y", &FbxNumberDT, 2.0}, {"X", &FbxNumberDT, 1.0}}), true},
        {"one value differs", make("differs", {{"Y", &FbxNumberDT, 2.0}, {"X", &FbxNumberDT, 3.0}}), false},
        {"a name of another data type",
         make("other type", {{"Y", &FbxNumberDT, 2.0}, {"X", &FbxIntegerDT, 1.0}}), false},
        {"a name it lacks", make("lacks", {{"Y", &FbxNumberDT, 2.0}, {"Z", &FbxNumberDT, 1.0}}), false},
    };
    // In every row, HasDifferentValues answers the opposite of HasSameValues.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(mine->HasSameValues(*row.theirs), row.same);
        EXPECT_EQ(mine->HasDifferentValues(*row.theirs), !row.same);
    }
}

TEST_F(ManagerTest, TheBaseQueryPassesEverythingAndEqualsNothing)
{
    // A base query passes every property, even an invalid handle, and SameAs answers false even
    // for itself.
    FbxCriteriaQuery base;
    TestThing* t = TestThing::Create(manager, "T");
    EXPECT_EQ(base.GetKindId(), 0x14000000u);
    EXPECT_TRUE(base.Test(t->RootProperty()));
    EXPECT_TRUE(base.Test(t->Weight));
    EXPECT_TRUE(base.Test(FbxProperty()));
    EXPECT_FALSE(base.SameAs(&base));
    EXPECT_FALSE(base.SameAs(FbxCriteria::PlainProperty().GetQuery()));

    // Assignment takes the new query's reference before it lets the old go.
    FbxCriteria things = FbxCriteria::ObjectType(TestThing::ClassId);
    FbxCriteria plain = FbxCriteria::PlainProperty();
    FbxCriteria held = things;
    held = plain;
    EXPECT_EQ(held.GetQuery(), plain.GetQuery());
    const FbxCriteria& same = held;
    // Assigning held to itself through a reference keeps the query it already held.
    held = same;  // itself: nothing changes
    EXPECT_EQ(held.GetQuery(), plain.GetQuery());
    // held stays usable after the reassignments; Weight has no sources matching it.
    EXPECT_EQ(t->Weight.GetSrcCount(held), 0);
    // A default FbxCriteria holds no query.
    held = FbxCriteria();
    EXPECT_EQ(held.GetQuery(), nullptr);
    // Asking again for the same class gives the same interned query, which things still holds
    // after held let it go.
    EXPECT_EQ(things.GetQuery(), FbxCriteria::ObjectType(TestThing::ClassId).GetQuery());  // still interned

    // The cache is one per process, made on first use.
    FbxCriteriaCache* cache = FbxCriteriaCache::Get();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(FbxCriteriaCache::Get(), cache);
}

}  // namespace object_ops_test
