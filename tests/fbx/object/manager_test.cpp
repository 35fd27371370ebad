#include "ObjectTestClasses.h"

#include "fbx/base/FbxGlobals.h"
#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxStatics.h"

// ---------------------------------------------------------------- test classes

FBX_OBJECT_IMPLEMENT(TestThing)
FBX_OBJECT_IMPLEMENT(TestDerivedThing)
FBX_OBJECT_IMPLEMENT(ContentThing)

bool ContentThing::WriteContent(FbxStream& stream) const
{
    if (failWrite) {
        stream.Write("partial", 7);
        return false;
    }
    unsigned int n = static_cast<unsigned int>(content.size());
    return stream.Write(&n, sizeof n) == sizeof n && stream.Write(content.data(), n) == n;
}

bool ContentThing::ReadContent(FbxStream& stream)
{
    unsigned int n = 0;
    if (stream.Read(&n, sizeof n) != sizeof n || n > 1000) return false;
    std::string text(n, '\0');
    if (stream.Read(text.data(), n) != n) return false;
    content = text;
    return true;
}

int TestThing::sForcedConstructions = 0;
int TestThing::sConstructions = 0;
bool TestThing::sRecordFromStart = false;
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
    if (sRecordFromStart) recording = true;
    if (forceSet) ++sForcedConstructions;
    bool found = false;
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
    Mode.AddEnumValue("Off");
    Mode.AddEnumValue("On");
    Label = FbxProperty::Create(this, FbxKStringDT, "Label", "", true, &found);
    if (forceSet || !found) {
        Label.Set(FbxString("none"), false);
        Label.ModifyFlag(FbxPropertyFlags::eNotSavable, true);
    }
    for (FbxProperty* p : {static_cast<FbxProperty*>(&Weight), static_cast<FbxProperty*>(&Position),
                           static_cast<FbxProperty*>(&Mode), static_cast<FbxProperty*>(&Label)})
        p->ModifyFlag(FbxPropertyFlags::eClassDefined, true);
}

bool TestThing::PropertyNotify(int type, FbxProperty& property)
{
    static const char* const kNames[] = {"set-request", "set", "get-request"};
    if (recording) log.push_back(std::string(kNames[type]) + " " + property.GetNameAsCStr());
    if (type == refuseNotify) return false;
    return FbxObject::PropertyNotify(type, property);
}

bool TestThing::ConnectNotify(const FbxConnectEvent& event)
{
    if (recording) {
        std::string who = event.GetSrc().GetOwnerObject() == this ? "src" : "dst";
        log.push_back("connect " + std::to_string(event.mKind) + "/" + std::to_string(event.mDirection) + " " + who);
    }
    if (event.mKind == refuseConnect) return false;
    return FbxObject::ConnectNotify(event);
}

namespace {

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

const FbxManagerModule kTestModule = {kTestClasses, sizeof(kTestClasses) / sizeof(kTestClasses[0]), nullptr, nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr, nullptr};

}  // namespace

const FbxManagerModule& TestModule() { return kTestModule; }

void ManagerTest::SetUp()
{
    FbxManager::AddModule(&TestModule());
    manager = FbxManager::Create();
    ASSERT_NE(manager, nullptr);
}

void ManagerTest::TearDown()
{
    if (manager) manager->Destroy();
    manager = nullptr;
}

// ---------------------------------------------------------------- lifecycle

TEST_F(ManagerTest, CreatesAndDestroysObjects)
{
    TestThing* a = TestThing::Create(manager, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->GetName(), "A");
    EXPECT_EQ(a->GetObjectFlagsWord(), 0x25u);
    EXPECT_DOUBLE_EQ(a->Weight.Get(), 1.5);
    EXPECT_EQ(a->GetRuntimeClassId(), TestThing::ClassId);
    TestThing* b = TestThing::Create(a, "B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetSrcObjectCount(), 1);
    EXPECT_EQ(a->GetSrcObject(0), b);
    EXPECT_EQ(manager->GetObjectCount(), 2);
    b->Destroy();
    EXPECT_EQ(a->GetSrcObjectCount(), 0);
    a->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), 0);
}
