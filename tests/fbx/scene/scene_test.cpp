// Scenes and their global settings.
#include "NodeTestManager.h"

#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxScene.h"

#include <functional>
#include <string>

// Scenes themselves, with the animation classes, are tested beside those
// classes; these need the scene classes only.
using SceneSettingsTest = NodeManagerTest;

TEST_F(SceneSettingsTest, AttributeClassIds)
{
    // Index 0 is FbxNodeAttribute and index 3 is FbxSkeleton; indexes 22 and -1, both out of
    // range, fall back to the id of index 0.
    EXPECT_EQ(FbxScene::GetAttributeClassId(0), FbxNodeAttribute::ClassId);
    EXPECT_EQ(FbxScene::GetAttributeClassId(3), FbxSkeleton::ClassId);
    EXPECT_EQ(FbxScene::GetAttributeClassId(22), FbxScene::GetAttributeClassId(0));
    EXPECT_EQ(FbxScene::GetAttributeClassId(-1), FbxScene::GetAttributeClassId(0));
}

// ---------------------------------------------------------------- global settings

TEST_F(SceneSettingsTest, GlobalSettingsPropertiesAndDefaults)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "GlobalSettings");
    ASSERT_NE(settings, nullptr);
    // Each row gives the property name, its data type name and its default, held as a double for
    // every type.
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
    // The property count; ASSERT_LT stops the loop before it could index past the 20 rows.
    int i = 0;
    // The properties are visited in the order they were declared, which must match the rows one
    // for one.
    for (FbxProperty p = settings->GetFirstProperty(); p.IsValid(); p = settings->GetNextProperty(p), ++i) {
        ASSERT_LT(i, 20);
        const Row& r = rows[i];
        EXPECT_STREQ(p.GetNameAsCStr(), r.name);
        EXPECT_STREQ(p.GetPropertyDataType().GetName(), r.type) << r.name;
        const std::string type = r.type;
        // The default is read by type; KString and Compound values are not read here, and
        // DefaultCamera is checked after the loop.
        if (type == "Integer" || type == "Enum") {
            EXPECT_EQ(p.GetInt(), static_cast<int>(r.value)) << r.name;
        } else if (type == "Number") {
            EXPECT_EQ(p.GetDouble(), r.value) << r.name;
        } else if (type == "Time") {
            EXPECT_EQ(p.GetTime().Get(), static_cast<int64_t>(r.value)) << r.name;
        } else if (type == "Color") {
            // The default color has all three channels at 0.
            for (int c = 0; c < 3; ++c) EXPECT_EQ(p.GetDouble3()[c], r.value) << r.name;
        }
        // Only the Compound "TimeMarker" has no flags; every other property has exactly
        // eClassDefined.
        EXPECT_EQ(p.GetFlags(), type == "Compound" ? 0u : uint32_t(FbxPropertyFlags::eClassDefined)) << r.name;
    }
    EXPECT_EQ(i, 20);
    EXPECT_STREQ(settings->DefaultCamera.Get().Buffer(), "Producer Perspective");
    EXPECT_EQ(settings->TimeMode.GetEnumCount(), 19);
    // Enum value 6 is "Frames30", the time mode the getter below answers.
    EXPECT_STREQ(settings->TimeMode.GetEnumValue(6), "Frames30");
    EXPECT_EQ(settings->TimeProtocol.GetEnumCount(), 3);
    EXPECT_EQ(settings->SnapOnFrameMode.GetEnumCount(), 4);

    // The default axes (UpAxis 1, FrontAxis 2, CoordAxis 0, all with sign 1) compare equal to
    // FbxAxisSystem(3).
    EXPECT_EQ(settings->GetAxisSystem(), FbxAxisSystem(3));
    EXPECT_EQ(settings->GetSystemUnit(), FbxSystemUnit(1.0, 1.0));
    // The getters answer 6 and 1 even though the TimeMode and TimeProtocol properties hold 0 and
    // 2.
    EXPECT_EQ(settings->GetTimeMode(), 6);
    EXPECT_EQ(settings->GetTimeProtocol(), 1);
    EXPECT_EQ(settings->GetCustomFrameRate(), -1.0);
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    EXPECT_EQ(settings->GetCurrentTimeMarker(), -1);
}

// The converter sets the time mode 6 and the span (0, 0). A set equal to the
// inherited value stores nothing, so "TimeSpanStart" (default 0) stays
// inherited: two own values, on the class's first instance (whose defaults
// went up to the class page) and on a later one alike.
TEST_F(SceneSettingsTest, ConverterCallsLeaveTwoOwnValues)
{
    for (int instance = 0; instance < 2; ++instance) {
        SCOPED_TRACE(instance);
        FbxScene* scene = FbxScene::Create(manager, "");
        FbxGlobalSettings* settings = scene->GetGlobalSettings();
        ASSERT_NE(settings, nullptr);
        // Collects the name of each property that holds its own value, each followed by a space.
        std::string own;
        for (FbxProperty p = settings->GetFirstProperty(); p.IsValid(); p = settings->GetNextProperty(p))
            if (p.Modified()) own += std::string(p.GetNameAsCStr()) + " ";
        // A new scene's settings hold no value of their own yet.
        EXPECT_EQ(own, "") << "a new scene's settings inherit every value";
        EXPECT_TRUE(settings->SetTimeMode(6));
        // The start of 0 equals the inherited default and stores nothing; the stop of 0 differs
        // from 46186158000, so it is stored.
        settings->SetTimelineDefaultTimeSpan(FbxTimeSpan(FbxTime(0), FbxTime(0)));
        for (FbxProperty p = settings->GetFirstProperty(); p.IsValid(); p = settings->GetNextProperty(p))
            if (p.Modified()) own += std::string(p.GetNameAsCStr()) + " ";
        // The names appear in property order, "TimeMode" before "TimeSpanStop".
        EXPECT_EQ(own, "TimeMode TimeSpanStop ");
        EXPECT_EQ(settings->TimeMode.Get(), 6);
        EXPECT_EQ(settings->TimeSpanStart.Get().Get(), 0);
        EXPECT_EQ(settings->TimeSpanStop.Get().Get(), 0);
        // The span is preset to 7 at both ends, so the getter must overwrite both.
        FbxTimeSpan span(FbxTime(7), FbxTime(7));
        settings->GetTimelineDefaultTimeSpan(span);
        EXPECT_EQ(span, FbxTimeSpan(FbxTime(0), FbxTime(0)));
        if (instance == 1) scene->Destroy();
    }
}

TEST_F(SceneSettingsTest, GlobalSettingsAxesUnitsAndRates)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "G");
    settings->UpAxis.Set(2);
    settings->GetAxisSystem();
    EXPECT_EQ(settings->GetAxisSystem().UpAxis, 2);
    EXPECT_TRUE(settings->SetSystemUnit(FbxSystemUnit(2.54, 3.0)));
    // The unit reads back as (2.54, 1.0): the second value given is not kept.
    EXPECT_EQ(settings->GetSystemUnit(), FbxSystemUnit(2.54, 1.0));
    settings->SetCustomFrameRate(12.5);
    // The custom rate is stored, but until the time mode is 14 the getter answers -1.
    EXPECT_EQ(settings->GetCustomFrameRate(), -1.0);
    settings->SetTimeMode(14);
    EXPECT_EQ(settings->GetCustomFrameRate(), 12.5);
    // A null camera name is refused; a real name is stored and read back.
    EXPECT_FALSE(settings->SetDefaultCamera(nullptr));
    EXPECT_TRUE(settings->SetDefaultCamera("Cam"));
    EXPECT_STREQ(settings->GetDefaultCamera().Buffer(), "Cam");
    settings->SetAmbientColor(FbxColor(0.25, 0.5, 0.75, 0.1));
    EXPECT_EQ(settings->GetAmbientColor().mBlue, 0.75);
    // The alpha given as 0.1 reads back as 1.0, while the color channels are kept.
    EXPECT_EQ(settings->GetAmbientColor().mAlpha, 1.0);
    settings->SetOriginalUpAxis(FbxAxisSystem(3));
    // FbxAxisSystem(3) has the up axis 1, as the defaults above show, so the original up axis
    // becomes 1.
    EXPECT_EQ(settings->GetOriginalUpAxis(), 1);
}

TEST_F(SceneSettingsTest, TimeMarkers)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "G");
    FbxStatus status;
    // Replacing index 0 when there are no markers fails with code 4 and adds nothing.
    settings->ReplaceTimeMarker(0, FbxGlobalSettings::TimeMarker(), &status);
    EXPECT_EQ(status.GetCode(), 4);
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);

    FbxGlobalSettings::TimeMarker marker;
    marker.mName = "A";
    marker.mTime.Set(100);
    marker.mLoop = true;
    settings->AddTimeMarker(marker);
    EXPECT_EQ(settings->GetTimeMarkerCount(), 1);
    // Each marker is a child of "TimeMarker", named by its index, with its text built as name,
    // time and loop flag joined by bars.
    FbxProperty child = settings->FindPropertyHierarchical("TimeMarker|0");
    ASSERT_TRUE(child.IsValid());
    EXPECT_STREQ(child.GetString().Buffer(), "A|100|1");
    FbxGlobalSettings::TimeMarker back = settings->GetTimeMarker(0, &status);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_STREQ(back.mName.Buffer(), "A");
    EXPECT_EQ(back.mTime.Get(), 100);
    EXPECT_TRUE(back.mLoop);
    // Index 1 is past the single marker, so the read answers code 4.
    settings->GetTimeMarker(1, &status);
    EXPECT_EQ(status.GetCode(), 4);

    // "A|1" is too short and has only one bar, so the read fails with code 1 and an empty name.
    child.SetString(FbxString("A|1"));
    back = settings->GetTimeMarker(0, &status);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_TRUE(back.mName.IsEmpty());

    // -1 means no current marker and is accepted; 0 is the single marker; 1 is out of range.
    EXPECT_TRUE(settings->SetCurrentTimeMarker(-1, &status));
    EXPECT_TRUE(settings->SetCurrentTimeMarker(0, &status));
    EXPECT_FALSE(settings->SetCurrentTimeMarker(1, &status));
    EXPECT_EQ(status.GetCode(), 4);

    FbxGlobalSettings* copy = FbxGlobalSettings::Create(manager, "C");
    // The child's text was spoiled above, so the marker is restored before the copy is taken.
    settings->ReplaceTimeMarker(0, marker);
    copy->Copy(*settings);
    EXPECT_EQ(copy->GetTimeMarkerCount(), 1);
    EXPECT_STREQ(copy->GetTimeMarker(0).mName.Buffer(), "A");

    settings->RemoveAllTimeMarkers();
    EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    // Removing all markers deletes the children too and resets the current marker to -1.
    EXPECT_FALSE(settings->FindPropertyHierarchical("TimeMarker|0").IsValid());
    EXPECT_EQ(settings->GetCurrentTimeMarker(), -1);
}

// A marker text too short, or without its two bars, reads as the default
// marker with status 1; the shortest whole text reads back.
TEST_F(SceneSettingsTest, MalformedMarkerTextsAnswerStatusOne)
{
    FbxGlobalSettings* settings = FbxGlobalSettings::Create(manager, "G");
    FbxGlobalSettings::TimeMarker marker;
    marker.mName = "kept";
    settings->AddTimeMarker(marker);
    FbxProperty child = settings->FindPropertyHierarchical("TimeMarker|0");
    ASSERT_TRUE(child.IsValid());
    struct Row
    {
        const char* name;
        const char* text;
        int status;
        const char* markerName;
        long long time;
        bool loop;
    };
    const Row rows[] = {
        {"empty", "", 1, "", 0, false},
        // Three characters with both bars would parse: the length refuses them.
        {"three characters, both bars", "||1", 1, "", 0, false},
        {"three characters, one bar", "A|1", 1, "", 0, false},
        {"no bar", "name", 1, "", 0, false},
        {"one bar only", "name|1", 1, "", 0, false},
        {"four characters, both bars", "a||1", 0, "a", 0, true},
        {"name with a bar of its own", "a|b|25|0", 0, "a|b", 25, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        child.SetString(FbxString(row.text));
        FbxStatus status;
        // The code is preset to 7 so that the test can see the read set it, to 0 on success as
        // well.
        status.SetCode(7);  // cleared by the read
        const FbxGlobalSettings::TimeMarker back = settings->GetTimeMarker(0, &status);
        EXPECT_EQ(status.GetCode(), row.status);
        EXPECT_STREQ(back.mName.Buffer(), row.markerName);
        EXPECT_EQ(back.mTime.Get(), row.time);
        EXPECT_EQ(back.mLoop, row.loop);
    }
}

// Copies and objects made from a template keep the markers once each and
// the current marker with them.
TEST_F(SceneSettingsTest, TimeMarkersSurviveCopyAndTemplates)
{
    FbxGlobalSettings* source = FbxGlobalSettings::Create(manager, "source");
    const char* names[] = {"intro", "loop", "end"};
    for (int i = 0; i < 3; ++i) {
        FbxGlobalSettings::TimeMarker marker;
        marker.mName = names[i];
        // The markers get times 1000, 2000 and 3000, and only "loop" loops.
        marker.mTime.Set(1000 * (i + 1));
        marker.mLoop = i == 1;
        source->AddTimeMarker(marker);
    }
    // Index 2 is "end", which both copies must carry as their current marker.
    ASSERT_TRUE(source->SetCurrentTimeMarker(2));

    FbxGlobalSettings* copy = FbxGlobalSettings::Create(manager, "copy");
    FbxGlobalSettings* fromTemplate =
        static_cast<FbxGlobalSettings*>(manager->CreateObject(FbxGlobalSettings::ClassId, "made", nullptr, source));
    ASSERT_NE(fromTemplate, nullptr);
    copy->Copy(*source);
    for (FbxGlobalSettings* settings : {copy, fromTemplate}) {
        SCOPED_TRACE(settings->GetName());
        ASSERT_EQ(settings->GetTimeMarkerCount(), 3);
        EXPECT_EQ(settings->GetCurrentTimeMarker(), 2);
        for (int i = 0; i < 3; ++i) {
            const FbxGlobalSettings::TimeMarker marker = settings->GetTimeMarker(i);
            EXPECT_STREQ(marker.mName.Buffer(), names[i]);
            EXPECT_EQ(marker.mTime.Get(), 1000 * (i + 1));
            EXPECT_EQ(marker.mLoop, i == 1);
        }
        // Counting the children shows that each marker was carried over once, with no doubled
        // entries.
        int children = 0;
        for (FbxProperty p = settings->FindProperty("TimeMarker").GetChild(); p.IsValid(); p = p.GetSibling())
            ++children;
        EXPECT_EQ(children, 3);
    }
}

// ---------------------------------------------------------------- missing marker property

namespace scene_test_markerless {

// Global settings whose "TimeMarker" property is missing, as when it could
// not be made: only the object's own properties are made.
class MarkerlessSettings : public FbxGlobalSettings
{
    FBX_OBJECT_DECLARE(MarkerlessSettings, FbxGlobalSettings);

protected:
    MarkerlessSettings(FbxManager* manager, const char* name) : FbxGlobalSettings(manager, name) {}
    // FbxGlobalSettings' own ConstructProperties is skipped, so none of its properties,
    // "TimeMarker" among them, are made.
    void ConstructProperties(bool forceSet) override { FbxObject::ConstructProperties(forceSet); }
};
FBX_OBJECT_IMPLEMENT(MarkerlessSettings)

const FbxClassRegistration kMarkerlessClasses[] = {
    {1000, "MarkerlessSettings", &FbxGlobalSettings::ClassId, &MarkerlessSettings::ClassId,
     &MarkerlessSettings::Allocate, nullptr, nullptr, nullptr, nullptr},
};
// The module holds the single class entry above, with a class count of 1.
const FbxManagerModule kMarkerlessModule = {kMarkerlessClasses, 1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr};
// Exposed as a function so that the fixture can take it as a template argument beside
// FbxSceneModule.
const FbxManagerModule& MarkerlessModule() { return kMarkerlessModule; }

using MarkerlessSettingsTest = FbxManagerTest<FbxSceneModule, MarkerlessModule>;

// Without the property every marker operation answers status 1, before any
// index is looked at, and nothing is stored.
TEST_F(MarkerlessSettingsTest, EveryMarkerOperationAnswersStatusOne)
{
    MarkerlessSettings* settings = MarkerlessSettings::Create(mManager, "markerless");
    ASSERT_NE(settings, nullptr);
    // The precondition of every row: the settings have no "TimeMarker" property at all.
    ASSERT_FALSE(settings->FindProperty("TimeMarker").IsValid());
    FbxGlobalSettings::TimeMarker marker;
    marker.mName = "A";
    marker.mTime.Set(100);
    const struct
    {
        const char* name;
        std::function<void(FbxStatus*)> run;
    } rows[] = {
        {"read", [&](FbxStatus* status) { EXPECT_TRUE(settings->GetTimeMarker(0, status).mName.IsEmpty()); }},
        {"add", [&](FbxStatus* status) { settings->AddTimeMarker(marker, status); }},
        {"replace", [&](FbxStatus* status) { settings->ReplaceTimeMarker(0, marker, status); }},
    };
    // Each operation uses a fresh status; a code of 1 and a count of 0 show that nothing was
    // stored, even by "add".
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FbxStatus status;
        row.run(&status);
        EXPECT_EQ(status.GetCode(), 1);
        EXPECT_EQ(settings->GetTimeMarkerCount(), 0);
    }
}

}  // namespace scene_test_markerless
