// Scenes and their global settings.
#include "DocumentTestSupport.h"

#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxTakeInfo.h"

#include <string>

namespace {

FbxObject* StackOf(FbxScene* scene, const char* name)
{
    return scene->FindSrcObject(StandInStack::ClassId, name);
}

}  // namespace

TEST_F(DocumentTest, NewSceneHasThreeSourcesAndDiesCleanly)
{
    const int objects = manager->GetObjectCount();
    const int documents = manager->GetDocumentCount();
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->GetSrcObjectCount(), 3);
    EXPECT_STREQ(scene->GetSrcObject(0)->GetName(), "RootNode");
    EXPECT_EQ(scene->GetSrcObject(0), scene->GetRootNode());
    EXPECT_STREQ(scene->GetSrcObject(1)->GetName(), "GlobalSettings");
    EXPECT_EQ(scene->GetSrcObject(1), scene->GetGlobalSettings());
    EXPECT_STREQ(scene->GetSrcObject(2)->GetName(), "FbxCoreSceneEvaluator");
    EXPECT_EQ(scene->GetSrcObject(2), scene->GetEvaluator());
    EXPECT_EQ(scene->GetNodeCount(), 1);
    EXPECT_EQ(scene->GetGlobalSettings()->GetScene(), scene);

    EXPECT_EQ(scene->FindNodeByName("RootNode"), scene->GetRootNode());
    EXPECT_EQ(scene->FindNodeByName("Hips"), nullptr);

    scene->CreateAnimStack("Take");
    FbxObject::CreateInContainer(scene, "loose");
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    scene->GetRootNode()->AddChild(hips);
    hips->SetNodeAttribute(FbxSkeleton::Create(scene, "HipsBone"));
    EXPECT_EQ(scene->FindNodeByName("Hips"), hips);
    scene->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), objects);
    EXPECT_EQ(manager->GetDocumentCount(), documents);
}

TEST_F(DocumentTest, ActiveAnimStackChoice)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    EXPECT_EQ(scene->GetActiveAnimStack(), nullptr);

    struct Case { int stacks; const char* activeName; int expected; };
    const Case cases[] = {
        {1, "nothing", 0},  // one stack: the name is not consulted
        {2, "S1", 1},
        {2, "nothing", 0},
    };
    for (const Case& c : cases) {
        FbxScene* s = FbxScene::Create(manager, "");
        for (int i = 0; i < c.stacks; ++i) s->CreateAnimStack(("S" + std::to_string(i)).c_str());
        s->ActiveAnimStackName.Set(FbxString(c.activeName));
        const std::string expected = "S" + std::to_string(c.expected);
        ASSERT_NE(s->GetActiveAnimStack(), nullptr);
        EXPECT_STREQ(s->GetActiveAnimStack()->GetName(), expected.c_str()) << c.stacks << " " << c.activeName;
        s->Destroy();
    }

    scene->CreateAnimStack("A");
    scene->CreateAnimStack("B");
    scene->ActiveAnimStackName.Set(FbxString("A"));
    scene->SetActiveAnimStack(StackOf(scene, "B"));
    EXPECT_EQ(scene->GetActiveAnimStack(), StackOf(scene, "B"));
}

TEST_F(DocumentTest, ClearLeavesAFreshScene)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* root = scene->GetRootNode();
    FbxObject* evaluator = scene->GetEvaluator();
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    settings->SetTimeMode(11);
    scene->CreateAnimStack("Take");
    FbxObject::CreateInContainer(scene, "loose");
    scene->ActiveAnimStackName.Set(FbxString("Take"));
    FbxTakeInfo take;
    take.mName = "Take";
    scene->SetTakeInfo(take);

    scene->Clear();
    ASSERT_EQ(scene->GetSrcObjectCount(), 3);
    EXPECT_EQ(scene->GetSrcObject(0), root);
    EXPECT_EQ(scene->GetSrcObject(1), evaluator);
    EXPECT_STREQ(scene->GetSrcObject(2)->GetName(), "GlobalSettings");
    EXPECT_EQ(scene->GetGlobalSettings()->TimeMode.Get(), 0);
    EXPECT_EQ(scene->GetTakeInfoCount(), 0);
    EXPECT_TRUE(scene->ActiveAnimStackName.Get().IsEmpty());
    EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetActiveAnimStack(), nullptr);
}

TEST_F(DocumentTest, AttributeClassIds)
{
    EXPECT_EQ(FbxScene::GetAttributeClassId(0), FbxNodeAttribute::ClassId);
    EXPECT_EQ(FbxScene::GetAttributeClassId(3), FbxSkeleton::ClassId);
    EXPECT_EQ(FbxScene::GetAttributeClassId(22), FbxScene::GetAttributeClassId(0));
    EXPECT_EQ(FbxScene::GetAttributeClassId(-1), FbxScene::GetAttributeClassId(0));
}

// ---------------------------------------------------------------- global settings

TEST_F(DocumentTest, GlobalSettingsPropertiesAndDefaults)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "GlobalSettings");
    ASSERT_NE(settings, nullptr);
    struct Row { const char* name; const char* type; double value; };
    const Row rows[] = {
        {"UpAxis", "Integer", 1}, {"UpAxisSign", "Integer", 1}, {"FrontAxis", "Integer", 2},
        {"FrontAxisSign", "Integer", 1}, {"CoordAxis", "Integer", 0}, {"CoordAxisSign", "Integer", 1},
        {"OriginalUpAxis", "Integer", -1}, {"OriginalUpAxisSign", "Integer", 1},
        {"UnitScaleFactor", "Number", 1.0}, {"OriginalUnitScaleFactor", "Number", 1.0},
        {"AmbientColor", "Color", 0.0}, {"DefaultCamera", "KString", 0}, {"TimeMode", "Enum", 0},
        {"TimeProtocol", "Enum", 2}, {"SnapOnFrameMode", "Enum", 0}, {"TimeSpanStart", "Time", 0},
        {"TimeSpanStop", "Time", 46186158000.0}, {"CustomFrameRate", "Number", -1.0}, {"TimeMarker", "Compound", 0},
        {"CurrentTimeMarker", "Integer", -1},
    };
    int i = 0;
    for (FbxProperty p = settings->GetFirstProperty(); p.IsValid(); p = settings->GetNextProperty(p), ++i) {
        ASSERT_LT(i, 20);
        const Row& r = rows[i];
        EXPECT_STREQ(p.GetNameAsCStr(), r.name);
        EXPECT_STREQ(p.GetPropertyDataType().GetName(), r.type) << r.name;
        const std::string type = r.type;
        if (type == "Integer" || type == "Enum") EXPECT_EQ(p.GetInt(), static_cast<int>(r.value)) << r.name;
        if (type == "Number") EXPECT_EQ(p.GetDouble(), r.value) << r.name;
        if (type == "Time") EXPECT_EQ(p.GetTime().Get(), static_cast<int64_t>(r.value)) << r.name;
        EXPECT_EQ(p.GetFlags(), type == "Compound" ? 0u : uint32_t(FbxPropertyFlags::eClassDefined)) << r.name;
    }
    EXPECT_EQ(i, 20);
    EXPECT_STREQ(settings->DefaultCamera.Get().Buffer(), "Producer Perspective");
    EXPECT_EQ(settings->TimeMode.GetEnumCount(), 19);
    EXPECT_STREQ(settings->TimeMode.GetEnumValue(6), "Frames30");
    EXPECT_EQ(settings->TimeProtocol.GetEnumCount(), 3);
    EXPECT_EQ(settings->SnapOnFrameMode.GetEnumCount(), 4);

    EXPECT_EQ(settings->GetAxisSystem(), FbxAxisSystem(3));
    EXPECT_EQ(settings->GetSystemUnit(), FbxSystemUnit(1.0, 1.0));
    EXPECT_EQ(settings->GetTimeMode(), 6);
    EXPECT_EQ(settings->GetTimeProtocol(), 1);
    EXPECT_EQ(settings->GetCustomFrameRate(), -1.0);
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(settings->GetCurrentTimeMarker(), -1);
}

TEST_F(DocumentTest, ConverterCallsLeaveFewOwnValues)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxGlobalSettings* settings = scene->GetGlobalSettings();
    settings->SetTimeMode(6);
    settings->SetTimelineDefaultTimeSpan(FbxTimeSpan(FbxTime(0), FbxTime(0)));
    std::string own;
    for (FbxProperty p = settings->GetFirstProperty(); p.IsValid(); p = settings->GetNextProperty(p))
        if (p.Modified()) own += std::string(p.GetNameAsCStr()) + " ";
    EXPECT_EQ(own, "TimeMode TimeSpanStop ");
    EXPECT_EQ(settings->TimeMode.Get(), 6);
    EXPECT_EQ(settings->TimeSpanStart.Get().Get(), 0);
    EXPECT_EQ(settings->TimeSpanStop.Get().Get(), 0);
}

TEST_F(DocumentTest, GlobalSettingsAxesUnitsAndRates)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "G");
    settings->UpAxis.Set(2);
    settings->GetAxisSystem();
    EXPECT_EQ(settings->GetAxisSystem().UpAxis, 2);
    EXPECT_TRUE(settings->SetSystemUnit(FbxSystemUnit(2.54, 3.0)));
    EXPECT_EQ(settings->GetSystemUnit(), FbxSystemUnit(2.54, 1.0));
    settings->SetCustomFrameRate(12.5);
    EXPECT_EQ(settings->GetCustomFrameRate(), -1.0);
    settings->SetTimeMode(14);
    EXPECT_EQ(settings->GetCustomFrameRate(), 12.5);
    EXPECT_FALSE(settings->SetDefaultCamera(nullptr));
    EXPECT_TRUE(settings->SetDefaultCamera("Cam"));
    EXPECT_STREQ(settings->GetDefaultCamera().Buffer(), "Cam");
    settings->SetAmbientColor(FbxColor(0.25, 0.5, 0.75, 0.1));
    EXPECT_EQ(settings->GetAmbientColor().mBlue, 0.75);
    EXPECT_EQ(settings->GetAmbientColor().mAlpha, 1.0);
    settings->SetOriginalUpAxis(FbxAxisSystem(3));
    EXPECT_EQ(settings->GetOriginalUpAxis(), 1);
}

TEST_F(DocumentTest, TimeMarkers)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "G");
    FbxStatus status;
    settings->ReplaceTimeMarker(0, FbxGlobalSettings::TimeMarker(), &status);
    EXPECT_EQ(status.GetCode(), 4);
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);

    FbxGlobalSettings::TimeMarker marker;
    marker.mName = "A";
    marker.mTime.Set(100);
    marker.mLoop = true;
    settings->AddTimeMarker(marker);
    EXPECT_EQ(settings->GetTimeMarkerCount(), 1);
    FbxProperty child = settings->FindPropertyHierarchical("TimeMarker|0");
    ASSERT_TRUE(child.IsValid());
    EXPECT_STREQ(child.GetString().Buffer(), "A|100|1");
    FbxGlobalSettings::TimeMarker back = settings->GetTimeMarker(0, &status);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_STREQ(back.mName.Buffer(), "A");
    EXPECT_EQ(back.mTime.Get(), 100);
    EXPECT_TRUE(back.mLoop);
    settings->GetTimeMarker(1, &status);
    EXPECT_EQ(status.GetCode(), 4);

    child.SetString(FbxString("A|1"));
    back = settings->GetTimeMarker(0, &status);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_TRUE(back.mName.IsEmpty());

    EXPECT_TRUE(settings->SetCurrentTimeMarker(-1, &status));
    EXPECT_TRUE(settings->SetCurrentTimeMarker(0, &status));
    EXPECT_FALSE(settings->SetCurrentTimeMarker(1, &status));
    EXPECT_EQ(status.GetCode(), 4);

    FbxGlobalSettings* copy = FbxGlobalSettings::Create(manager, "C");
    settings->ReplaceTimeMarker(0, marker);
    copy->Copy(*settings);
    EXPECT_EQ(copy->GetTimeMarkerCount(), 1);
    EXPECT_STREQ(copy->GetTimeMarker(0).mName.Buffer(), "A");

    settings->RemoveAllTimeMarkers();
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    EXPECT_FALSE(settings->FindPropertyHierarchical("TimeMarker|0").IsValid());
    EXPECT_EQ(settings->GetCurrentTimeMarker(), -1);
}
