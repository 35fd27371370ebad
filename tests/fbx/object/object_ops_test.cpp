// Object, class record and manager operations that no conversion runs:
// content locks, the "Url" property, the class root slot, type names set
// after registration, allocator overrides, lists of objects registered at
// once, classes added to the map by hand and the auxiliary list.
#include "ObjectTestClasses.h"

#include "fbx/base/FbxArray.h"

#include <string>
#include <vector>

namespace object_ops_test {

using Names = std::vector<std::string>;

Names ObjectNames(const FbxManager& manager)
{
    Names out;
    for (int i = 0; i < manager.GetObjectCount(); ++i) out.push_back(manager.GetObject(i)->GetName());
    return out;
}

Names DocumentNames(const FbxManager& manager)
{
    Names out;
    for (int i = 0; i < manager.GetDocumentCount(); ++i) out.push_back(manager.GetDocumentObject(i)->GetName());
    return out;
}

TEST_F(ManagerTest, ContentLocksCountOnTheirOwn)
{
    TestThing* t = TestThing::Create(manager, "T");
    struct Row
    {
        const char* what;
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
    for (const Row& row : rows) {
        EXPECT_EQ(row.change(t), row.answer) << row.what;
        EXPECT_EQ(t->IsContentLocked(), row.locked) << row.what;
        EXPECT_TRUE(t->IsContentLoaded()) << row.what;  // locks leave the content flag alone
    }
}

TEST_F(ManagerTest, UrlIsTheValueOfTheUrlProperty)
{
    TestThing* t = TestThing::Create(manager, "T");
    EXPECT_EQ(t->GetUrl(), "");  // no such property
    EXPECT_FALSE(t->SetUrl("file:///a.fbx"));
    EXPECT_FALSE(t->FindProperty("Url").IsValid());  // nothing created

    FbxProperty url = FbxProperty::Create(t, FbxUrlDT, "Url");
    ASSERT_TRUE(url.IsValid());
    t->recording = true;
    EXPECT_TRUE(t->SetUrl("file:///a.fbx"));
    EXPECT_EQ(t->log, (Names{"set-request Url", "set Url"}));
    EXPECT_EQ(t->GetUrl(), "file:///a.fbx");
    EXPECT_EQ(url.GetString(), "file:///a.fbx");
    t->refuseNotify = FbxPropertyFlags::eSetRequest;
    EXPECT_FALSE(t->SetUrl("other"));
    t->refuseNotify = -1;
    EXPECT_EQ(t->GetUrl(), "file:///a.fbx");
}

TEST_F(ManagerTest, TheClassRootSlotHoldsWhatIsStored)
{
    TestThing* t = TestThing::Create(manager, "T");
    const FbxProperty original = t->GetClassRootProperty();
    ASSERT_TRUE(original.IsValid());
    EXPECT_EQ(original.GetPage(), t->RootProperty().GetPage()->GetTemplate());

    FbxProperty stored = t->Weight;
    t->SetClassRootProperty(stored);
    EXPECT_EQ(t->GetClassRootProperty(), stored);
    EXPECT_EQ(TestThing::Create(manager, "U")->GetClassRootProperty(), stored);  // one slot per class
    t->SetClassRootProperty(FbxProperty());
    EXPECT_FALSE(t->GetClassRootProperty().IsValid());
    t->SetClassRootProperty(original);
    EXPECT_EQ(t->GetClassRootProperty(), original);
}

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
        EXPECT_STREQ(thing.GetObjectTypeName(false), row.typeName);
        EXPECT_STREQ(thing.GetObjectSubTypeName(), row.subTypeName);
        EXPECT_STREQ(derived.GetObjectTypeName(true), row.derivedInherits);
        EXPECT_STREQ(derived.GetObjectSubTypeName(), "");  // never inherited
        EXPECT_STREQ(TestThing::Create(manager, "T")->GetTypeName(), row.subTypeName);
    }
    FbxClassId none;
    EXPECT_FALSE(none.SetObjectTypeName("X"));
    EXPECT_FALSE(none.SetObjectSubTypeName("X"));
    EXPECT_STREQ(none.GetObjectTypeName(true), "");
}

int gOverrideCalls = 0;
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
    EXPECT_EQ(t->GetRuntimeClassId(), TestThing::ClassId);
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), t);  // registered as usual

    // No allocator: the class makes nothing, as an abstract one.
    manager->OverrideClassAllocator(TestThing::ClassId, nullptr);
    const int count = manager->GetObjectCount();
    EXPECT_EQ(TestThing::Create(manager, "None"), nullptr);
    EXPECT_EQ(manager->GetObjectCount(), count);

    manager->OverrideClassAllocator(TestThing::ClassId, &TestThing::Allocate);
    EXPECT_NE(TestThing::Create(manager, "Again"), nullptr);
    EXPECT_EQ(gOverrideCalls, 1);
    EXPECT_FALSE(manager->OverrideClassAllocator(FbxClassId(), &CountingAllocator).IsValid());
}

TEST_F(ManagerTest, ObjectsRegisteredAndUnregisteredAsAList)
{
    const Names before = ObjectNames(*manager);
    const Names documentsBefore = DocumentNames(*manager);
    TestThing* a = TestThing::Create(manager, "A");
    TestThing* b = TestThing::Create(manager, "B");
    TestThing* c = TestThing::Create(manager, "C");
    StandInDocument* d = StandInDocument::Create(manager, "D");
    auto with = [](Names names, const Names& more) {
        names.insert(names.end(), more.begin(), more.end());
        return names;
    };
    ASSERT_EQ(ObjectNames(*manager), with(before, {"A", "B", "C"}));

    FbxArray<FbxObject*> list;
    list.Add(a);
    list.Add(d);
    list.Add(c);
    manager->UnregisterObjects(list);
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B"}));
    EXPECT_EQ(DocumentNames(*manager), documentsBefore);
    manager->RegisterObjects(list);  // appended in list order, each to its own list
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B", "A", "C"}));
    EXPECT_EQ(DocumentNames(*manager), with(documentsBefore, {"D"}));

    // With deferred unregistration the lists change only at its end.
    manager->BeginDeferredUnregistration();
    manager->UnregisterObjects(list);
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B", "A", "C"}));
    manager->EndDeferredUnregistration();
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B"}));
    EXPECT_EQ(DocumentNames(*manager), documentsBefore);
    manager->RegisterObjects(list);

    FbxArray<FbxObject*> empty;
    manager->RegisterObjects(empty);
    manager->UnregisterObjects(empty);
    EXPECT_EQ(ObjectNames(*manager), with(before, {"B", "A", "C"}));
    (void)b;
}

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
    twin.Create("OpsExtraClass", FbxObject::ClassId, nullptr, nullptr, nullptr);
    manager->RegisterClassInMap(twin);
    EXPECT_EQ(FbxManager::GetClassCount(), count + 1);
    EXPECT_EQ(FbxManager::FindClass("OpsExtraClass"), extra);
    twin.Destroy();

    EXPECT_FALSE(manager->RegisterClassInMap(FbxClassId()));
    EXPECT_EQ(FbxManager::GetClassCount(), count + 1);
    // The last manager's end frees every record of the map, this one too.
}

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

TEST_F(ManagerTest, TheAuxiliaryListStartsEmptyAndRemovesByValue)
{
    TestThing* t = TestThing::Create(manager, "T");
    EXPECT_EQ(manager->GetAuxObjectCount(), 0);
    EXPECT_EQ(manager->GetAuxObject(0), nullptr);
    EXPECT_EQ(manager->GetAuxObject(-1), nullptr);
    manager->RemoveAuxObject(t);  // not there: nothing happens
    manager->RemoveAuxObject(nullptr);
    EXPECT_EQ(manager->GetAuxObjectCount(), 0);
    EXPECT_EQ(manager->GetObject(manager->GetObjectCount() - 1), t);
}

}  // namespace object_ops_test
