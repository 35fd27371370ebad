/*
 * Implements the test classes and their registration module, then tests FbxManager's object model
 * with them. The tests cover object creation and destruction cascades, the first manager
 * registering classes, data types, message types and binding operators and the last one releasing
 * them, modules merging their steps by place, class root property pages, type names and prefixes,
 * names, ids, flags, copying, cloning, deferred unregistration and document membership. TestThing
 * logs property and connection notifications while recording is on and counts constructions in
 * static counters, which tests reset themselves. A manager creates these classes only after
 * TestModule has been added with FbxManager::AddModule.
 */
#include "ObjectTestClasses.h"

#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxFile.h"
#include "fbx/object/FbxPeripheral.h"
#include "fbx/object/FbxPropertyPage.h"
#include "fbx/base/FbxStatics.h"
#include "tests/fixtures/SmallStack.h"

// ---------------------------------------------------------------- test classes

FBX_OBJECT_IMPLEMENT(TestThing)
FBX_OBJECT_IMPLEMENT(TestDerivedThing)
FBX_OBJECT_IMPLEMENT(ContentThing)

bool ContentThing::WriteContent(FbxStream& stream) const
{
    // A failing write still puts bytes into the stream before reporting failure, so tests see what
    // a half-written object leaves behind.
    if (failWrite) {
        stream.Write("partial", 7);
        return false;
    }
    unsigned int n = static_cast<unsigned int>(content.size());
    // The layout is an unsigned length followed by the raw bytes without a terminator, the same
    // layout ReadContent expects.
    return stream.Write(&n, sizeof n) == sizeof n && stream.Write(content.data(), n) == n;
}

bool ContentThing::ReadContent(FbxStream& stream)
{
    unsigned int n = 0;
    // A length over 1000 is refused before anything is allocated, so a corrupt prefix cannot
    // request a huge string.
    if (stream.Read(&n, sizeof n) != sizeof n || n > 1000) return false;
    std::string text(n, '\0');
    if (stream.Read(text.data(), n) != n) return false;
    // content is replaced only after the whole payload has been read, so a short read leaves the
    // old content unchanged.
    content = text;
    return true;
}

// These counters are shared by every TestThing across tests, which is why tests that check them
// reset them first.
int TestThing::sForcedConstructions = 0;
int TestThing::sConstructions = 0;
bool TestThing::sRecordFromStart = false;
int TestThing::sOwnPartsDestroyed = 0;
FBX_OBJECT_IMPLEMENT(StandInDocument)
FBX_OBJECT_IMPLEMENT(StandInScene)
FBX_OBJECT_IMPLEMENT(StandInNode)
FBX_OBJECT_IMPLEMENT(StandInAttribute)
FBX_OBJECT_IMPLEMENT(StandInGeometry)
FBX_OBJECT_IMPLEMENT(StandInDeformer)
FBX_OBJECT_IMPLEMENT(StandInSkin)
FBX_OBJECT_IMPLEMENT(StandInSubDeformer)
FBX_OBJECT_IMPLEMENT(StandInCluster)

void TestThing::ConstructProperties(bool forceSet)
{
    FbxObject::ConstructProperties(forceSet);
    ++sConstructions;
    // sRecordFromStart turns recording on inside construction, so notifications raised while the
    // properties are built are logged too.
    if (sRecordFromStart) recording = true;
    if (forceSet) ++sForcedConstructions;
    bool found = false;
    // found reports whether the property already existed. Defaults and flags are written only when
    // forced or new, so the first instance (forced) fills the class root and later instances write
    // nothing of their own.
    Weight = FbxProperty::Create(this, FbxNumberDT, "Weight", "", true, &found);
    if (forceSet || !found) {
        double weight = 1.5;
        Weight.Set(weight, false);
        Weight.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    }
    Position = FbxProperty::Create(this, FbxLocalTranslationDT, "Lcl Translation", "", true, &found);
    if (forceSet || !found) Position.Set(FbxDouble3{{1.0, 2.0, 3.0}}, false);
    Mode = FbxProperty::Create(this, FbxEnumDT, "Mode", "", true, &found);
    if (forceSet || !found) Mode.Set(0, false);
    // The enum values are added on every construction, not only when the property is new.
    Mode.AddEnumValue("Off");
    Mode.AddEnumValue("On");
    Label = FbxProperty::Create(this, FbxKStringDT, "Label", "", true, &found);
    if (forceSet || !found) {
        Label.Set(FbxString("none"), false);
        Label.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    }
    // All four properties are marked class-defined; together with eNotSavable, this gives Label
    // exactly those two flags.
    for (FbxProperty* p : {static_cast<FbxProperty*>(&Weight), static_cast<FbxProperty*>(&Position),
                           static_cast<FbxProperty*>(&Mode), static_cast<FbxProperty*>(&Label)})
        p->ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

bool TestThing::PropertyNotify(int type, FbxProperty& property)
{
    // The notification type indexes kNames directly, so only types 0 to 2 are expected here.
    static const char* const kNames[] = {"set-request", "set", "get-request"};
    if (recording) log.push_back(std::string(kNames[type]) + " " + property.GetNameAsCStr());
    // The notification is logged before it is refused, so a test sees refused notifications in the
    // log too; a refused one never reaches the base class.
    if (type == refuseNotify) return false;
    return FbxObject::PropertyNotify(type, property);
}

bool TestThing::ConnectNotify(const FbxConnectEvent& event)
{
    if (recording) {
        // The entry says "src" when this object owns the source end of the connection, and "dst"
        // otherwise.
        std::string who = event.GetSrc().GetOwnerObject() == this ? "src" : "dst";
        log.push_back("connect " + std::to_string(event.mKind) + "/" + std::to_string(event.mDirection) + " " + who);
    }
    // As with property notifications, a refused kind is logged and then returns false without
    // reaching the base class.
    if (event.mKind == refuseConnect) return false;
    return FbxObject::ConnectNotify(event);
}

namespace {

// The fields of each row are the place (steps run in ascending place), class name, parent id, own
// id, allocator, file type name, file sub-type name, name prefix and step callback. Each parent's
// row has a lower place than the rows of its children here, for example FbxDeformer 37 before
// FbxSkin 43.
const FbxClassRegistration kTestClasses[] = {
    {1000, "TestThing", &FbxObject::ClassId, &TestThing::ClassId, &TestThing::Allocate, "TestThing", nullptr,
     "Thing::", nullptr},
    {1001, "TestDerivedThing", &TestThing::ClassId, &TestDerivedThing::ClassId, &TestDerivedThing::Allocate,
     nullptr, nullptr, nullptr, nullptr},
    {16, "FbxDocument", &FbxObject::ClassId, &StandInDocument::ClassId, &StandInDocument::Allocate, "Document",
     nullptr, "Document::", nullptr},
    {17, "FbxScene", &StandInDocument::ClassId, &StandInScene::ClassId, &StandInScene::Allocate, "Scene", nullptr,
     "Scene::", nullptr},
    {35, "FbxNode", &FbxObject::ClassId, &StandInNode::ClassId, &StandInNode::Allocate, "Model", nullptr, "Model::",
     nullptr},
    {37, "FbxDeformer", &FbxObject::ClassId, &StandInDeformer::ClassId, &StandInDeformer::Allocate, "Deformer",
     nullptr, "Deformer::", nullptr},
    {38, "FbxSubDeformer", &FbxObject::ClassId, &StandInSubDeformer::ClassId, &StandInSubDeformer::Allocate,
     "SubDeformer", nullptr, "SubDeformer::", nullptr},
    {42, "FbxNodeAttribute", &FbxObject::ClassId, &StandInAttribute::ClassId, &StandInAttribute::Allocate,
     "NodeAttribute", "NodeAttribute", "NodeAttribute::", nullptr},
    {43, "FbxSkin", &StandInDeformer::ClassId, &StandInSkin::ClassId, &StandInSkin::Allocate, "Deformer", "Skin",
     nullptr, nullptr},
    {46, "FbxCluster", &StandInSubDeformer::ClassId, &StandInCluster::ClassId, &StandInCluster::Allocate,
     "Deformer", "Cluster", nullptr, nullptr},
    {69, "FbxGeometry", &StandInAttribute::ClassId, &StandInGeometry::ClassId, &StandInGeometry::Allocate, nullptr,
     nullptr, nullptr, nullptr},
    {1002, "ContentThing", &FbxObject::ClassId, &ContentThing::ClassId, &ContentThing::Allocate, nullptr, nullptr,
     nullptr, nullptr},
};

// The count is computed from the array, so it follows the rows. The remaining fields are hooks,
// all left empty; the third and fourth are the init and exit hooks another test fills.
const FbxManagerModule kTestModule = {kTestClasses, sizeof(kTestClasses) / sizeof(kTestClasses[0]), nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr};

}  // namespace

const FbxManagerModule& TestModule() { return kTestModule; }

// ---------------------------------------------------------------- lifecycle

TEST_F(ManagerTest, CreatesAndDestroysObjects)
{
    TestThing* a = TestThing::Create(manager, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "A");
    EXPECT_EQ(a->GetObjectFlagsWord(), 0x25u);
    EXPECT_DOUBLE_EQ(a->Weight.Get(), 1.5);
    EXPECT_EQ(a->GetRuntimeClassId(), TestThing::ClassId);
    // Creating with an object as the container connects the new object to it as a source, while
    // the manager still counts both.
    TestThing* b = TestThing::Create(a, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetSrcObjectCount(), 1);
    EXPECT_EQ(a->GetSrcObject(0), b);
    EXPECT_EQ(manager->GetObjectCount(), 2);
    b->Destroy();
    // Destroying b also removes its connection to a.
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    a->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), 0);
}

TEST(ManagerLifecycle, FirstManagerRegistersAndLastReleases)
{
    FbxManager::AddModule(&TestModule());
    // The three test classes plus nine further rows make the twelve rows of kTestClasses.
    const int kTestClassCount = 3 + 9;  // test things and stand-ins
    // Adding a module only queues its rows; nothing is registered until the first manager exists.
    EXPECT_EQ(FbxManager::GetClassCount(), 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        FbxManager* first = FbxManager::Create();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(FbxManager::GetFirstManager(), first);
        // FbxObject itself plus the twelve module rows give 13.
        EXPECT_EQ(FbxManager::GetClassCount(), 1 + kTestClassCount);
        EXPECT_EQ(FbxManager::GetDataTypeCount(), 112);
        EXPECT_EQ(FbxMessageTypeRegistry::GetCount(), 10);
        EXPECT_STREQ(FbxMessageTypeRegistry::Find("FbxLogMsg:BeginOp"), "BEGIN-OP");
        EXPECT_EQ(FbxGetBindingOperatorCount(), 18);
        EXPECT_TRUE(FbxIsBindingOperatorRegistered("SpotDistributionChooser"));
        EXPECT_NE(FbxSymbolTable::Get(), nullptr);
        EXPECT_NE(FbxTempFilePeripheralInstance, nullptr);
        EXPECT_EQ(FbxManager::FindClass("FbxObject"), FbxObject::ClassId);
        EXPECT_STREQ(FbxObject::ClassId.GetObjectTypeName(), "Object");

        // Data types by name, older names and case.
        struct Row
        {
            const char* name;
            const FbxDataType* expected;
            int code;
        };
        // Lookup by name accepts older names (bool, KTime, double, matrix4x4) for the same handles
        // and is case-sensitive: "BOOL" gives FbxUndefinedDT with code 0.
        const Row rows[] = {
            {"Lcl Translation", &FbxLocalTranslationDT, 14}, {"bool", &FbxBoolDT, 9}, {"Bool", &FbxBoolDT, 9},
            {"BOOL", &FbxUndefinedDT, 0},   {"TimeCode", &FbxTimeCodeDT, 14},     {"KTime", &FbxTimeDT, 19},
            {"double", &FbxNumberDT, 12},   {"matrix4x4", &FbxMatrixDT, 16},       {"Alias", &FbxAliasDT, 17},
            {"Visibility Inheritance", &FbxVisibilityInheritanceDT, 9},          {"Compound", &FbxCompoundDT, 0},
        };
        for (const Row& row : rows) {
            FbxDataType found = FbxManager::FindDataType(row.name);
            EXPECT_EQ(found, *row.expected) << row.name;
            EXPECT_EQ(found.GetType(), row.code) << row.name;
        }
        EXPECT_STREQ(FbxManager::GetDataType(0).GetName(), "Byte");
        // Index 0 is "Byte" and the last index, 111, is "Alias" out of 112 entries.
        EXPECT_STREQ(FbxManager::GetDataType(111).GetName(), "Alias");
        // Registering an existing name yields a new, distinct handle without adding to the counted
        // list, which stays at 112.
        FbxDataType again = FbxManager::RegisterDataType("Number", 12);
        EXPECT_TRUE(again.Valid());
        EXPECT_NE(again, FbxNumberDT);
        EXPECT_EQ(FbxManager::GetDataTypeCount(), 112);
        again.Destroy();

        // A second manager shares the registries; the last one releases them.
        FbxManager* second = FbxManager::Create();
        EXPECT_EQ(FbxManager::GetFirstManager(), first);
        EXPECT_EQ(FbxManager::GetClassCount(), 1 + kTestClassCount);
        EXPECT_EQ(second->GetFileTypeCount(), 0);  // the file types belong to the registering manager
        EXPECT_GT(first->GetFileTypeCount(), 0);
        TestThing* survivor = TestThing::Create(second, "survivor");
        // Destroying the first manager while a second one lives keeps the registries, so the
        // survivor's property still reports its type's name.
        first->Destroy();
        EXPECT_EQ(FbxManager::GetDataTypeCount(), 112);
        EXPECT_STREQ(survivor->Position.GetPropertyDataType().GetName(), "Lcl Translation");
        // Only the last manager's end empties everything and invalidates the static handles, which
        // is what lets the next round register afresh.
        second->Destroy();
        EXPECT_EQ(FbxManager::GetClassCount(), 0);
        EXPECT_EQ(FbxManager::GetDataTypeCount(), 0);
        EXPECT_EQ(FbxMessageTypeRegistry::GetCount(), 0);
        EXPECT_EQ(FbxGetBindingOperatorCount(), 0);
        EXPECT_EQ(FbxSymbolTable::Get(), nullptr);
        EXPECT_EQ(FbxTempFilePeripheralInstance, nullptr);
        EXPECT_EQ(FbxManager::GetFirstManager(), nullptr);
        EXPECT_FALSE(FbxObject::ClassId.IsValid());  // no variable names a freed record
        EXPECT_FALSE(FbxLocalTranslationDT.Valid());
    }
}

// An unregistered class takes its objects and the classes derived from it
// along (no record is left naming a freed parent), until the next first
// manager registers them all again.
TEST_F(ManagerTest, AnUnregisteredClassLeavesWithItsObjectsUntilTheNextFirstManager)
{
    struct Leaving
    {
        FbxClassId* id;
        const char* name;
        FbxObject* (*create)(FbxManager*, const char*);
    };
    auto cluster = [](FbxManager* m, const char* n) -> FbxObject* { return StandInCluster::Create(m, n); };
    auto deformer = [](FbxManager* m, const char* n) -> FbxObject* { return StandInDeformer::Create(m, n); };
    auto skin = [](FbxManager* m, const char* n) -> FbxObject* { return StandInSkin::Create(m, n); };
    auto document = [](FbxManager* m, const char* n) -> FbxObject* { return StandInDocument::Create(m, n); };
    auto scene = [](FbxManager* m, const char* n) -> FbxObject* { return StandInScene::Create(m, n); };
    const struct
    {
        const char* what;
        FbxClassId* unregistered;
        std::vector<Leaving> leaving;  // the class first, then those derived from it
        int fileTypesLeaving;
        FbxClassId* keptFileClass;  // a class of the same file type that stays
        const char* keptSubType;
    } rows[] = {
        {"a class nothing derives from", &StandInCluster::ClassId, {{&StandInCluster::ClassId, "FbxCluster", cluster}},
         1, &StandInSkin::ClassId, "Skin"},
        {"a class another derives from",
         &StandInDeformer::ClassId,
         {{&StandInDeformer::ClassId, "FbxDeformer", deformer}, {&StandInSkin::ClassId, "FbxSkin", skin}},
         2, &StandInCluster::ClassId, "Cluster"},
        {"a document class: its documents go too",
         &StandInDocument::ClassId,
         {{&StandInDocument::ClassId, "FbxDocument", document}, {&StandInScene::ClassId, "FbxScene", scene}},
         2, &StandInSkin::ClassId, "Skin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Counts are taken before the row's objects exist, so the checks after unregistering are
        // relative to whatever the fixture manager already holds.
        const int documents = manager->GetDocumentCount();
        for (const Leaving& leaving : row.leaving) {
            ASSERT_NE(leaving.create(manager, "a"), nullptr);
            ASSERT_NE(leaving.create(manager, "b"), nullptr);
        }
        TestThing* kept = TestThing::Create(manager, "kept");
        const int classes = FbxManager::GetClassCount();
        const int fileTypes = manager->GetFileTypeCount();

        // Unregistering takes along the class, every class derived from it and all of their
        // objects. For the deformer row, that is two classes, four objects and two file types
        // (Deformer alone and Deformer/Skin), leaving only kept.
        manager->UnregisterClass(*row.unregistered);
        EXPECT_EQ(manager->GetObjectCount(), 1);
        EXPECT_EQ(manager->GetObject(0), kept);
        EXPECT_EQ(manager->GetDocumentCount(), documents);
        EXPECT_EQ(FbxManager::GetClassCount(), classes - static_cast<int>(row.leaving.size()));
        EXPECT_EQ(manager->GetFileTypeCount(), fileTypes - row.fileTypesLeaving);
        // A file class with the same type name but a different sub-type stays findable.
        EXPECT_EQ(manager->FindFbxFileClass("Deformer", row.keptSubType), *row.keptFileClass);
        for (const Leaving& leaving : row.leaving) {
            SCOPED_TRACE(leaving.name);
            EXPECT_FALSE(FbxManager::FindClass(leaving.name).IsValid());
            EXPECT_FALSE(leaving.id->IsValid()) << "no variable names the freed record";
            // Creating through a freed class gives null rather than an object.
            EXPECT_EQ(leaving.create(manager, "c"), nullptr);
        }
        EXPECT_TRUE(kept->Is(FbxObject::ClassId));
        // Unregistering an empty class id changes nothing.
        manager->UnregisterClass(FbxClassId());
        EXPECT_EQ(FbxManager::GetClassCount(), classes - static_cast<int>(row.leaving.size()));

        manager->Destroy();
        // The new manager is the only one alive, so it registers every removed class and file type
        // again, including Cluster after the row that removed it.
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(FbxManager::GetClassCount(), classes);
        EXPECT_EQ(manager->GetFileTypeCount(), fileTypes);
        EXPECT_EQ(manager->FindFbxFileClass("Deformer", "Cluster"), StandInCluster::ClassId);
        for (const Leaving& leaving : row.leaving) {
            FbxObject* again = leaving.create(manager, "d");
            ASSERT_NE(again, nullptr);
            again->Destroy();
        }
    }
}

TEST(ManagerLifecycle, ModulesMergeTheirRowsByPlace)
{
    // The step callbacks are captureless lambdas turned into function pointers, so they can reach
    // only static state.
    static std::string order;
    order.clear();
    // These rows carry no class fields, only a place and a step; the steps from both modules run
    // merged by place, so 40, 5, 32 and 20 run as 5, 20, 32, 40.
    static const FbxClassRegistration kFirst[] = {
        {40, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [](FbxManager&) { order += "40 "; }},
        {5, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [](FbxManager&) { order += "5 "; }},
        {32, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
         [](FbxManager&) { order += FbxMessageTypeRegistry::GetCount() == 0 ? "32-before " : "32-after "; }},
    };
    static const FbxClassRegistration kSecond[] = {
        {20, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [](FbxManager&) { order += "20 "; }},
    };
    static int inits = 0, exits = 0;
    static const FbxManagerModule first = {kFirst, 3, [] { ++inits; }, [] { ++exits; }, nullptr, nullptr,
                                           nullptr, nullptr, nullptr, nullptr};
    static const FbxManagerModule second = {kSecond, 1, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr};
    FbxManager::AddModule(&first);
    FbxManager::AddModule(&second);
    FbxManager::AddModule(&first);  // once only
    FbxManager* a = FbxManager::Create();
    FbxManager* b = FbxManager::Create();
    // Steps of one place run in module order, the object model's own first.
    EXPECT_EQ(order, "5 20 32-after 40 ");
    // init ran once, although there are two managers and the module was added twice.
    EXPECT_EQ(inits, 1);
    a->Destroy();
    // exit waits for the last manager to end.
    EXPECT_EQ(exits, 0);
    b->Destroy();
    EXPECT_EQ(exits, 1);
    FbxManager::RemoveModule(&first);
    FbxManager::RemoveModule(&second);
}

TEST(ManagerLifecycle, AModulePastTheLastPlaceIsRefusedNotDropped)
{
    // Other tests of this program may hold places already.
    static FbxManagerModule modules[17] = {};
    // A null module is refused.
    EXPECT_FALSE(FbxManager::AddModule(nullptr));
    int added = 0;
    while (added < 17 && FbxManager::AddModule(&modules[added])) ++added;
    ASSERT_GT(added, 0);
    ASSERT_LT(added, 17) << "16 places at most";
    EXPECT_FALSE(FbxManager::AddModule(&modules[added])) << "still full";
    // Adding a module already held succeeds without taking a new place.
    EXPECT_TRUE(FbxManager::AddModule(&modules[0])) << "one held already takes no new place";
    FbxManager::RemoveModule(&modules[0]);
    // Removing one module frees a place, which the previously refused module then takes.
    EXPECT_TRUE(FbxManager::AddModule(&modules[added])) << "a freed place takes the refused one";
    for (FbxManagerModule& module : modules) FbxManager::RemoveModule(&module);
}

TEST_F(ManagerTest, ClassRootPagesLiveFromTheFirstToTheLastInstance)
{
    // Both counters are reset so this test sees only its own constructions.
    TestThing::sForcedConstructions = TestThing::sConstructions = 0;
    TestThing* a = TestThing::Create(manager, "a");
    TestThing* b = TestThing::Create(manager, "b");
    // Only the first instance constructs with forceSet; the second finds every property already on
    // the class root.
    EXPECT_EQ(TestThing::sForcedConstructions, 1);
    EXPECT_EQ(TestThing::sConstructions, 2);
    // The class counts its live instances, two here.
    EXPECT_EQ(TestThing::ClassId.GetInstanceRef(), 2);

    // The first instance pushed everything into the class root: neither
    // page holds an entry, and both read the same properties.
    FbxProperty classRoot = a->GetClassRootProperty();
    ASSERT_TRUE(classRoot.IsValid());
    // The class root page holds five entries while each instance page holds none, so both
    // instances read through the same entries.
    EXPECT_EQ(classRoot.GetPage()->GetLocalEntryCount(), 5);
    EXPECT_EQ(a->RootProperty().GetPage()->GetLocalEntryCount(), 0);
    EXPECT_EQ(b->RootProperty().GetPage()->GetLocalEntryCount(), 0);
    FbxProperty pa = a->GetFirstProperty(), pb = b->GetFirstProperty();
    for (; pa.IsValid() && pb.IsValid(); pa = a->GetNextProperty(pa), pb = b->GetNextProperty(pb)) {
        EXPECT_EQ(pa.GetName(), pb.GetName());
        EXPECT_EQ(pa.GetId(), pb.GetId());
        EXPECT_EQ(pa.GetFlags(), pb.GetFlags());
        EXPECT_TRUE(pa.CompareValue(pb)) << pa.GetName().Buffer();
        EXPECT_EQ(pa.GetEnumCount(), pb.GetEnumCount());
        EXPECT_EQ(pa.GetValueInheritType(), 1);
    }
    EXPECT_FALSE(pa.IsValid());
    EXPECT_FALSE(pb.IsValid());
    EXPECT_STREQ(b->Mode.GetEnumValue(1), "On");
    EXPECT_EQ(b->Label.GetFlags(), uint32_t(FbxPropertyFlags::eNotSavable | FbxPropertyFlags::eClassDefined));
    EXPECT_TRUE(a->HasSameValues(*b));
    EXPECT_FALSE(a->HasDifferentValues(*b));
    // Setting b's Weight makes the two instances' values differ, which flips both comparison
    // methods.
    b->Weight.Set(4.0);
    EXPECT_FALSE(a->HasSameValues(*b));
    EXPECT_TRUE(a->HasDifferentValues(*b));

    a->Destroy();
    // The class root survives while any instance of the class lives.
    EXPECT_TRUE(b->GetClassRootProperty().IsValid());
    b->Destroy();
    EXPECT_FALSE(TestThing::ClassId.GetRootProperty()->GetPage());
    TestThing* c = TestThing::Create(manager, "c");
    // After the last instance ended, the next one has to construct with forceSet again, so the
    // counter goes from 1 to 2 and the default 1.5 returns.
    EXPECT_EQ(TestThing::sForcedConstructions, 2);  // built again
    EXPECT_DOUBLE_EQ(c->Weight.Get(), 1.5);
}

TEST_F(ManagerTest, DestructionCascadesByTheOwnerRules)
{
    // A scene is listed as a document rather than an object, so both counts are added to cover all
    // nine objects.
    auto live = [this] { return manager->GetObjectCount() + manager->GetDocumentCount(); };
    struct Objects
    {
        FbxObject* scene;
        FbxObject* node1;
        FbxObject* node2;
        FbxObject* shared;     // attribute of both nodes
        FbxObject* single;     // attribute of node1 only
        FbxObject* child;      // plain thing under node1
        FbxObject* geometry;
        FbxObject* skin;
        FbxObject* cluster;
    };
    // The graph is: node1 has sources shared, single and child; node2 has shared and geometry;
    // geometry has skin; skin has cluster.
    auto build = [this]() {
        Objects o;
        o.scene = StandInScene::Create(manager, "scene");
        o.node1 = StandInNode::Create(manager, "node1");
        o.node2 = StandInNode::Create(manager, "node2");
        o.shared = StandInAttribute::Create(manager, "shared");
        o.single = StandInAttribute::Create(manager, "single");
        o.child = TestThing::Create(manager, "child");
        o.geometry = StandInGeometry::Create(manager, "geometry");
        o.skin = StandInSkin::Create(manager, "skin");
        o.cluster = StandInCluster::Create(manager, "cluster");
        o.node1->ConnectSrcObject(o.shared);
        o.node2->ConnectSrcObject(o.shared);
        o.node1->ConnectSrcObject(o.single);
        o.node1->ConnectSrcObject(o.child);
        o.node2->ConnectSrcObject(o.geometry);
        o.geometry->ConnectSrcObject(o.skin);
        o.skin->ConnectSrcObject(o.cluster);
        return o;
    };
    struct Row
    {
        const char* what;
        FbxObject* Objects::*victim;
        bool recursive;
        int liveAfter;  // of the 9
    };
    // For example, node2 ends itself, geometry (the attribute of only one node), skin and cluster,
    // so 9 - 4 = 5 remain; node1 without recursion ends itself and single, so 7 remain.
    const Row rows[] = {
        {"node: its own attribute goes, the shared one and a plain child stay", &Objects::node1, false, 7},
        {"node, recursive: the plain child goes too", &Objects::node1, true, 6},
        {"node2: shared attribute stays, geometry (attribute of one node) and its skin and cluster go", &Objects::node2,
         false, 5},
        {"geometry: its skin and the skin's cluster go", &Objects::geometry, false, 6},
        {"skin: its cluster goes", &Objects::skin, false, 7},
        {"attribute: nothing else", &Objects::shared, false, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Objects o = build();
        ASSERT_EQ(live(), 9);
        (o.*row.victim)->Destroy(row.recursive);
        EXPECT_EQ(live(), row.liveAfter);
        // The remaining objects are cleared, so each row starts from an empty manager.
        manager->DestroyUnflaggedObjects();
        ASSERT_EQ(live(), 0);
    }

    // A scene takes every source with it, whatever its class.
    Objects o = build();
    // With node1, node2 and child as its sources, the scene's end cascades through the whole graph
    // and leaves none of the nine.
    for (FbxObject* member : {o.node1, o.node2, o.child}) o.scene->ConnectSrcObject(member);
    o.scene->Destroy();
    EXPECT_EQ(live(), 0);

    // Destroying by class: one cascade kills an object the class list also
    // holds; it is destroyed once.
    o = build();
    // Destroying by class ends every object that is an FbxObject, even when an earlier cascade in
    // the same call already ended one of them.
    manager->DestroyObjectsOfClass(FbxObject::ClassId);
    EXPECT_EQ(live(), 1);  // the scene is a document
    manager->DestroyUnflaggedObjects();
}

// Objects connected in a loop, each a source of the next, all die with the
// one destroyed: each once, on a stack too small for a frame per object.
TEST_F(ManagerTest, DestructionEndsEveryObjectOnceAroundLoops)
{
    // A 128 KiB stack cannot hold a frame per object for a ring of 5000, so destruction must not
    // recurse once per object.
    constexpr size_t stackBytes = 128 * 1024;
    const struct
    {
        const char* what;
        int count;
        bool everyPair;  // each thing a source of every other one, not just the next
    } rows[] = {
        {"two things, each a source of the other", 2, false},
        {"a ring of three", 3, false},
        {"a ring of 5000", 5000, false},
        {"five things, each a source of every other", 5, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<FbxObject*> things;
        for (int i = 0; i < row.count; ++i) things.push_back(TestThing::Create(manager, "thing"));
        // Thing i gets source (i + j) mod count. A ring uses j = 1 only: for three things, 0 has
        // source 1, 1 has 2 and 2 has 0. With everyPair, j runs from 1 to count - 1.
        for (int i = 0; i < row.count; ++i)
            for (int j = 1; j < (row.everyPair ? row.count : 2); ++j)
                ASSERT_TRUE(things[i]->ConnectSrcObject(things[(i + j) % row.count]));
        TestThing::sOwnPartsDestroyed = 0;
        ASSERT_TRUE(RunOnSmallStack(stackBytes, [&] { things[0]->Destroy(true); }));
        // Each thing's own parts are counted as they end, so the count equals the number of things
        // exactly when each one ended once.
        EXPECT_EQ(TestThing::sOwnPartsDestroyed, row.count);
        EXPECT_EQ(manager->GetObjectCount(), 0);
    }
}

TEST_F(ManagerTest, TypeNamesPrefixesAndFileTypes)
{
    struct Row
    {
        FbxClassId* classId;
        const char* typeName;
        const char* inheritedTypeName;
        const char* subTypeName;
        const char* prefix;
    };
    // The type name without inheritance is empty for classes registered with none
    // (TestDerivedThing, Geometry); with inheritance, it comes from the nearest ancestor. The
    // prefix is inherited, but the sub-type name is not: Geometry has no sub-type although its
    // parent's row names one.
    const Row rows[] = {
        {&FbxObject::ClassId, "Object", "Object", "", ""},
        {&TestThing::ClassId, "TestThing", "TestThing", "", "Thing::"},
        {&TestDerivedThing::ClassId, "", "TestThing", "", "Thing::"},
        {&StandInSkin::ClassId, "Deformer", "Deformer", "Skin", "Deformer::"},
        {&StandInGeometry::ClassId, "", "NodeAttribute", "", "NodeAttribute::"},
        {&StandInScene::ClassId, "Scene", "Scene", "", "Scene::"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.classId->GetName());
        EXPECT_STREQ(row.classId->GetObjectTypeName(false), row.typeName);
        EXPECT_STREQ(row.classId->GetObjectTypeName(true), row.inheritedTypeName);
        EXPECT_STREQ(row.classId->GetObjectSubTypeName(), row.subTypeName);
        EXPECT_STREQ(row.classId->GetNamePrefix(), row.prefix);
    }
    EXPECT_TRUE(StandInCluster::ClassId.Is(StandInSubDeformer::ClassId));
    EXPECT_TRUE(StandInCluster::ClassId.Is(FbxObject::ClassId));
    EXPECT_FALSE(FbxObject::ClassId.Is(StandInCluster::ClassId));
    // An empty class id is not any class, not even FbxObject.
    EXPECT_FALSE(FbxClassId().Is(FbxObject::ClassId));
    EXPECT_EQ(manager->FindFbxFileClass("Deformer", "Skin"), StandInSkin::ClassId);
    EXPECT_EQ(manager->FindFbxFileClass("TestThing", ""), TestThing::ClassId);
    EXPECT_FALSE(manager->FindFbxFileClass("", "").IsValid());  // classes without type name stay out
    // Nine of the test module's rows carry a type name; with FbxObject's "Object", that gives ten.
    EXPECT_EQ(manager->GetFileTypeCount(), 10);

    TestThing* hips = TestThing::Create(manager, "Hips");
    EXPECT_EQ(hips->GetNameWithClassPrefix(), "Thing::Hips");
    EXPECT_STREQ(StandInSkin::Create(manager, "s")->GetNameWithClassPrefix().Buffer(), "Deformer::s");
    // An object's own type name is empty even though its class registers one.
    EXPECT_STREQ(hips->GetTypeName(), "");
    EXPECT_EQ(FbxObject::StripPrefix("Model::Hips"), "Hips");
    EXPECT_EQ(FbxObject::StripPrefix("Hips"), "Hips");
    // This strips everything up to the last colon, not only a class prefix.
    EXPECT_EQ(FbxObject::StripPrefixAtLastColon("a:b:Hips"), "Hips");
    EXPECT_STREQ(FbxManager::GetVersion(true), "2015.1 Release (228957)");
    EXPECT_STREQ(FbxManager::GetVersion(false), "2015.1");
    int major = 0, minor = 0, revision = -1;
    FbxManager::GetFileFormatVersion(major, minor, revision);
    EXPECT_EQ(major * 100 + minor * 10 + revision, 740);
}

TEST_F(ManagerTest, NamesIdsFlagsAndUserData)
{
    // A null name becomes the empty string, and so does the initial name.
    TestThing* first = TestThing::Create(manager, nullptr);
    EXPECT_STREQ(first->GetName(), "");
    EXPECT_STREQ(first->GetInitialName(), "");
    uint64_t previous = first->GetUniqueID();
    for (int i = 0; i < 5; ++i) {
        TestThing* next = TestThing::Create(manager, "n");
        // Unique ids follow creation order, each one exactly one above the last.
        EXPECT_EQ(next->GetUniqueID(), previous + 1);
        previous = next->GetUniqueID();
    }
    EXPECT_NE(first->GetUniqueID(), 0u);

    first->SetInitialName("Start");
    first->SetName("Now");
    EXPECT_STREQ(first->GetInitialName(), "Start");
    EXPECT_STREQ(first->GetName(), "Now");

    struct NameRow
    {
        const char* nameSpace;
        const char* name;
        const char* without;
    };
    // Only a leading "NS:" is removed: "XNS:Hips" and a bare "NS" stay as they are, and an empty
    // name space removes nothing.
    const NameRow names[] = {
        {"NS", "NS:Hips", "Hips"}, {"", "NS:Hips", "NS:Hips"}, {"NS", "Hips", "Hips"},
        {"NS", "XNS:Hips", "XNS:Hips"},  // only a leading name space goes
        {"NS", "NS", "NS"},
    };
    for (const NameRow& row : names) {
        first->SetNameSpace(FbxString(row.nameSpace));
        first->SetName(row.name);
        EXPECT_EQ(first->GetNameWithoutNameSpace(), row.without) << row.name;
    }
    first->SetNameSpace(FbxString("a:b:c"));
    // The parts come innermost first ("a:b:c" gives c, b, a), and the caller must free the
    // strings.
    FbxArray<FbxString*> parts = first->GetNameSpaceArray(':');
    ASSERT_EQ(parts.GetCount(), 3);
    EXPECT_EQ(*parts[0], "c");
    EXPECT_EQ(*parts[2], "a");
    parts.DeleteStringsAndClear();

    // SetObjectFlags answers the new flags word: setting marked turns 0x25 into 0x2d, and clearing
    // it gives 0x25 back.
    EXPECT_EQ(first->SetObjectFlags(FbxObject::eFlagMarked, true), 0x2du);
    EXPECT_TRUE(first->GetMarked());
    EXPECT_EQ(first->SetMarked(false), 0x25u);

    int x = 1, y = 2;
    first->SetUserDataPtr(7, &x);
    first->SetUserDataPtr(9, &y);
    // Setting an id again replaces its pointer; an id never set answers null.
    first->SetUserDataPtr(7, &y);
    EXPECT_EQ(first->GetUserDataPtr(7), &y);
    EXPECT_EQ(first->GetUserDataPtr(9), &y);
    EXPECT_EQ(first->GetUserDataPtr(8), nullptr);
}

TEST_F(ManagerTest, CopyCloneAndContainers)
{
    TestThing* source = TestThing::Create(manager, "Source");
    source->SetNameSpace(FbxString("NS"));
    source->Weight.Set(8.0);
    FbxProperty extra = FbxProperty::Create(source, FbxIntegerDT, "Extra");
    extra.SetInt(4);
    TestThing* target = TestThing::Create(manager, "Target");
    // Copy takes over the name and all properties, including ones added dynamically like Extra,
    // but not the name space.
    target->Copy(*source);
    EXPECT_STREQ(target->GetName(), "Source");
    EXPECT_EQ(target->GetNameSpaceOnly(), "");
    EXPECT_EQ(target->Weight.Get(), 8.0);
    EXPECT_EQ(target->FindProperty("Extra").GetInt(), 4);
    TestDerivedThing* other = TestDerivedThing::Create(manager, "Other");
    other->Copy(*source);  // another class: nothing
    EXPECT_STREQ(other->GetName(), "Other");
    EXPECT_EQ(other->Weight.Get(), 1.5);

    // The deep clone is created into target, so it becomes target's first source, with the
    // source's Weight.
    FbxObject* clone = source->Clone(FbxObject::eDeepClone, target);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetClassId(), TestThing::ClassId);
    EXPECT_EQ(static_cast<TestThing*>(clone)->Weight.Get(), 8.0);
    EXPECT_EQ(target->GetSrcObject(0), clone);
    // Clone type value 2 is refused with null.
    EXPECT_EQ(source->Clone(2), nullptr);
    FbxObject* reference = source->Clone(FbxObject::eReferenceClone);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetReferenceObject(), source);

    // A null container gives null.
    EXPECT_EQ(FbxObject::CreateInContainer(nullptr, "x"), nullptr);
    FbxObject* plain = FbxObject::CreateInContainer(target, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(target->IsConnectedSrcObject(plain));
    EXPECT_TRUE(plain->SetLinkedDstObject(target));
    // Once a linked destination is set, setting another one fails until the first is disconnected.
    EXPECT_FALSE(plain->SetLinkedDstObject(source));
    EXPECT_EQ(plain->GetLinkedDstObject(), target);
    plain->DisconnectDstObject(target);
    EXPECT_FALSE(plain->HasLinkedDstObject());
    // An empty class id creates nothing.
    EXPECT_EQ(manager->CreateObject(FbxClassId(), "none"), nullptr);
}

TEST_F(ManagerTest, SystemObjectsSurviveAndDeferredListsKeepTheirOrder)
{
    TestThing* kept = TestThing::Create(manager, "kept");
    // The system flag exempts objects and documents alike from DestroyUnflaggedObjects.
    kept->SetObjectFlags(FbxObject::eFlagSystem, true);
    StandInScene* keptScene = StandInScene::Create(manager, "kept scene");
    keptScene->SetObjectFlags(FbxObject::eFlagSystem, true);
    TestThing::Create(manager, "gone");
    StandInScene::Create(manager, "gone scene");
    EXPECT_EQ(manager->GetDocumentCount(), 2);
    manager->DestroyUnflaggedObjects();
    ASSERT_EQ(manager->GetObjectCount(), 1);
    EXPECT_EQ(manager->GetObject(0), kept);
    ASSERT_EQ(manager->GetDocumentCount(), 1);
    EXPECT_EQ(manager->GetDocumentObject(0), keptScene);

    std::vector<TestThing*> things;
    for (const char* name : {"a", "b", "c", "d", "e"}) things.push_back(TestThing::Create(manager, name));
    // Objects destroyed inside the deferred section stay listed until it ends. They are then
    // removed, and the survivors keep creation order: kept, a, c, e.
    manager->BeginDeferredUnregistration();
    things[3]->Destroy();
    things[1]->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), 6);  // still listed until the section ends
    manager->EndDeferredUnregistration();
    ASSERT_EQ(manager->GetObjectCount(), 4);
    std::string order;
    for (int i = 0; i < manager->GetObjectCount(); ++i) order += manager->GetObject(i)->GetName();
    EXPECT_EQ(order, "keptace");
}

TEST_F(ManagerTest, MembersOfADocumentBringTheirSources)
{
    StandInScene* scene = StandInScene::Create(manager, "scene");
    StandInNode* node = StandInNode::Create(manager, "node");
    StandInAttribute* attribute = StandInAttribute::Create(manager, "attribute");
    TestThing* onProperty = TestThing::Create(manager, "on a property");
    node->ConnectSrcObject(attribute);
    // holder is a source of node because node is its container, and onProperty is attached to
    // holder's Weight property rather than to holder itself.
    TestThing* holder = TestThing::Create(node, "holder");
    holder->Weight.ConnectSrcObject(onProperty);
    EXPECT_EQ(node->GetDocument(), nullptr);

    // Connecting node to the scene brings in node's sources and, through holder's property,
    // onProperty as well; each becomes a source of the scene.
    scene->ConnectSrcObject(node);
    // The scene's class is not an FbxDocument in C++, so the comparisons below rely only on the
    // address.
    auto* sceneAsDocument = reinterpret_cast<FbxDocument*>(static_cast<FbxObject*>(scene));
    for (FbxObject* member : {static_cast<FbxObject*>(node), static_cast<FbxObject*>(attribute),
                              static_cast<FbxObject*>(holder), static_cast<FbxObject*>(onProperty)}) {
        SCOPED_TRACE(member->GetName());
        EXPECT_EQ(member->GetDocument(), sceneAsDocument);
        EXPECT_EQ(member->GetRootDocument(), sceneAsDocument);
        EXPECT_EQ(static_cast<void*>(member->GetScene()), static_cast<void*>(scene));
        EXPECT_TRUE(scene->IsConnectedSrcObject(member));
    }
    EXPECT_EQ(FbxObject::AsDocument(scene), sceneAsDocument);
    EXPECT_EQ(FbxObject::AsDocument(node), nullptr);
    EXPECT_EQ(scene->GetRootDocument(), sceneAsDocument);
    EXPECT_EQ(node->GetSrcNodeCount(), 0);
    EXPECT_EQ(scene->GetSrcObjectCount<StandInNode>(), 1);

    // Clearing the document also disconnects node from the scene.
    node->SetDocument(nullptr);
    EXPECT_EQ(node->GetDocument(), nullptr);
    EXPECT_FALSE(scene->IsConnectedSrcObject(node));

    EXPECT_EQ(node->LoadContent(), 0);  // no content loader without the document layer
    EXPECT_EQ(node->UnloadContent(), 0);
    // Node content counts as loaded, and unlocking twice leaves it unlocked with 0 both times.
    EXPECT_TRUE(node->IsContentLoaded());
    EXPECT_EQ(node->UnlockContent(), 0);
    EXPECT_EQ(node->UnlockContent(), 0);
    EXPECT_FALSE(node->IsContentLocked());
}
