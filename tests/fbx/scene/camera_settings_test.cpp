// A scene's light and camera settings and its seven producer cameras.
#include <gtest/gtest.h>

#include <string>

#include "NodeTestManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxGlobalCameraSettings.h"
#include "fbx/scene/FbxGlobalLightSettings.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

namespace camera_settings_test {

// One row per producer camera: the member-function pointer that fetches it from the settings, the
// name its node must carry, and the projection, position and up vector the camera must hold. The
// creation checks, the connection loop and the Clear checks all walk these rows in the same order.
struct ProducerRow
{
    // Called as (settings.*row.get)(), so one loop reaches every producer camera without naming
    // each getter.
    FbxCamera* (FbxGlobalCameraSettings::*get)() const;
    const char* nodeName;
    // Only the perspective row differs here from the six axis views.
    int projection;
    // Checked twice: against the camera's Position and against its node's LclTranslation. The six
    // axis views sit 10000 units out on their axis, the same distance as the far plane.
    double position[3];
    // Top and Bottom lie on the Y axis, so they expect (0, 0, -1) rather than Y.
    double up[3];
};

// The creation test expects seven cameras and fourteen new camera-plus-node objects, so this table
// must list each producer exactly once.
const ProducerRow kProducers[] = {
    {&FbxGlobalCameraSettings::GetProducerPerspective, "Producer Perspective", 0, {0, 75, 300}, {0, 1, 0}},
    {&FbxGlobalCameraSettings::GetProducerFront, "Producer Front", 1, {0, 0, 10000}, {0, 1, 0}},
    {&FbxGlobalCameraSettings::GetProducerBack, "Producer Back", 1, {0, 0, -10000}, {0, 1, 0}},
    {&FbxGlobalCameraSettings::GetProducerLeft, "Producer Left", 1, {-10000, 0, 0}, {0, 1, 0}},
    {&FbxGlobalCameraSettings::GetProducerRight, "Producer Right", 1, {10000, 0, 0}, {0, 1, 0}},
    {&FbxGlobalCameraSettings::GetProducerTop, "Producer Top", 1, {0, 10000, 0}, {0, 0, -1}},
    {&FbxGlobalCameraSettings::GetProducerBottom, "Producer Bottom", 1, {0, -10000, 0}, {0, 0, -1}},
};

// Copies a table triple into FbxDouble3 so that EXPECT_EQ can compare it directly with a property
// value.
FbxDouble3 Triple(const double (&v)[3]) { return FbxDouble3{{v[0], v[1], v[2]}}; }

// Counts manager objects whose class id equals classId exactly. An object of any other class id is
// skipped, even one derived from that class.
int CountByClass(FbxManager* manager, const FbxClassId& classId)
{
    int count = 0;
    // The count is read on every pass. Nothing is created inside the loop, so the bound stays
    // fixed.
    for (int i = 0; i < manager->GetObjectCount(); ++i)
        if (manager->GetObject(i)->GetClassId() == classId) ++count;
    return count;
}

// Checks each row: the camera exists, is recognised as a producer, has an empty name and holds the
// row's projection, position and up plus the shared lens values. It must sit on exactly one node
// that bears the row's name and is hidden. Runs after creation and again after Clear, which must
// restore all of this.
void ExpectProducerValues(FbxGlobalCameraSettings& settings)
{
    for (const ProducerRow& row : kProducers) {
        // Adds the node name to every failure, so a failing camera can be told from the other six.
        SCOPED_TRACE(row.nodeName);
        // The parentheses are required because .* binds more loosely than the call.
        FbxCamera* camera = (settings.*row.get)();
        // A failed ASSERT returns from this helper only, skipping the remaining rows; the calling
        // test keeps running.
        ASSERT_NE(camera, nullptr);
        EXPECT_TRUE(settings.IsProducerCamera(camera));
        // The camera attribute itself is nameless. The row's name belongs to its node.
        EXPECT_STREQ(camera->GetName(), "");
        EXPECT_EQ(camera->ProjectionType.Get(), row.projection);
        EXPECT_EQ(camera->Position.Get(), Triple(row.position));
        EXPECT_EQ(camera->UpVector.Get(), Triple(row.up));
        EXPECT_EQ(camera->FieldOfView.Get(), 40.0);
        // This is what ComputeFocalLength(40.0) returns, so the focal length agrees with the 40
        // degree field of view above.
        EXPECT_EQ(camera->FocalLength.Get(), 21.354493494969105);
        EXPECT_EQ(camera->NearPlane.Get(), 0.1);
        EXPECT_EQ(camera->FarPlane.Get(), 10000.0);
        // Asserted before GetNode(0), so a camera without a node ends the helper instead of
        // dereferencing null.
        ASSERT_EQ(camera->GetNodeCount(), 1);
        FbxNode* node = camera->GetNode(0);
        EXPECT_STREQ(node->GetName(), row.nodeName);
        EXPECT_EQ(node->GetCamera(), camera);
        EXPECT_EQ(node->LclTranslation.Get(), Triple(row.position));
        // Visibility 0 together with Show false means every producer node starts hidden.
        EXPECT_EQ(node->Visibility.Get(), 0.0);
        EXPECT_FALSE(node->Show.Get());
    }
}

}  // namespace camera_settings_test

using camera_settings_test::kProducers;

// The producers are created in the manager but never connected to the scene, and Destroy removes
// them with it.
TEST_F(NodeManagerTest, NewSceneMakesSevenProducerCamerasOutsideIt)
{
    // The baseline is taken before the scene exists, so later counts measure only what Create adds
    // and Destroy removes.
    const int objects = manager->GetObjectCount();
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    FbxGlobalCameraSettings* settings = scene->GetGlobalCameraSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(scene->GetGlobalLightSettings(), nullptr);
    // The count covers the whole manager, so any camera made before the scene would raise it.
    EXPECT_EQ(camera_settings_test::CountByClass(manager, FbxCamera::ClassId), 7);
    // Root node, global settings, evaluator, seven cameras and their nodes.
    EXPECT_EQ(manager->GetObjectCount(), objects + 3 + 14);
    camera_settings_test::ExpectProducerValues(*settings);

    // Neither the camera nor its node is a scene source, the node has no parent, and the camera
    // reports no scene.
    for (const auto& row : kProducers) {
        FbxCamera* camera = (settings->*row.get)();
        EXPECT_FALSE(scene->IsConnectedSrcObject(camera)) << row.nodeName;
        EXPECT_FALSE(scene->IsConnectedSrcObject(camera->GetNode(0))) << row.nodeName;
        EXPECT_EQ(camera->GetNode(0)->GetParent(), nullptr) << row.nodeName;
        EXPECT_EQ(camera->GetScene(), nullptr) << row.nodeName;
    }
    // The scene's sources remain the three objects counted above. GetNodeCount of 1 is the root
    // alone, so producer nodes never count as scene nodes.
    EXPECT_EQ(scene->GetSrcObjectCount(), 3) << "root node, global settings and evaluator";
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(), 0);
    EXPECT_EQ(scene->GetNodeCount(), 1);

    // The default camera starts as the perspective producer's node name, and the global settings'
    // DefaultCamera property holds the same text.
    EXPECT_STREQ(settings->GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(settings->GetDefaultViewingMode(), 0);
    EXPECT_EQ(settings->GetCameraSwitcher(), nullptr);
    EXPECT_EQ(scene->GetGlobalSettings()->DefaultCamera.Get(), "Producer Perspective");

    scene->Destroy();
    // Destroying the scene brings the manager back to the baseline, producers included.
    EXPECT_EQ(manager->GetObjectCount(), objects) << "the producer cameras and nodes die with the scene";
}

// Values are changed on the source scene before copying, so that a match in the other scene proves
// the values were carried.
TEST_F(NodeManagerTest, SceneClearCopyAndTemplateCarryTheSettings)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxGlobalCameraSettings* settings = scene->GetGlobalCameraSettings();
    FbxCamera* perspective = settings->GetProducerPerspective();
    // 42 stays below the default far plane of 10000, so the far plane is not pushed.
    perspective->SetNearPlane(42.0);
    // Moves Top's node; Clear must later put it back at its row position.
    settings->GetProducerTop()->GetNode(0)->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
    // The return value shows whether the name was accepted; a producer node name is.
    ASSERT_TRUE(settings->SetDefaultCamera("Producer Top"));
    settings->SetDefaultViewingMode(3);
    scene->GetGlobalLightSettings()->SetFogEnable(true);
    // 12 lies inside the 0 to 300 range the light test shows, so it is stored unchanged.
    scene->GetGlobalLightSettings()->SetShadowIntensity(12.0);

    // A copy and a scene made from a template take the values, not the cameras.
    for (bool fromTemplate : {false, true}) {
        SCOPED_TRACE(fromTemplate);
        // In the template branch, the scene passed as CreateObject's last argument is the template
        // and no Copy follows. The other branch makes an empty scene and fills it with Copy.
        FbxScene* other = fromTemplate
                              ? static_cast<FbxScene*>(manager->CreateObject(FbxScene::ClassId, "t", nullptr, scene))
                              : FbxScene::Create(manager, "c");
        ASSERT_NE(other, nullptr);
        if (!fromTemplate) other->Copy(*scene);
        FbxGlobalCameraSettings* theirs = other->GetGlobalCameraSettings();
        // The other scene owns a different perspective camera, yet that camera holds the source's
        // near plane.
        EXPECT_NE(theirs->GetProducerPerspective(), perspective);
        EXPECT_EQ(theirs->GetProducerPerspective()->GetNearPlane(), 42.0);
        EXPECT_STREQ(theirs->GetDefaultCamera(), "Producer Top");
        EXPECT_EQ(theirs->GetDefaultViewingMode(), 3);
        EXPECT_TRUE(other->GetGlobalLightSettings()->GetFogEnable());
        EXPECT_EQ(other->GetGlobalLightSettings()->GetShadowIntensity(), 12.0);
        // Each other scene is destroyed before the next pass and before the object baseline below,
        // so neither affects that count.
        other->Destroy();
    }

    // Clear keeps the cameras and puts their values back.
    const int objects = manager->GetObjectCount();
    // An unchanged object count and the same perspective pointer afterwards show Clear resets the
    // producers in place rather than recreating them.
    scene->Clear();
    EXPECT_EQ(manager->GetObjectCount(), objects);
    EXPECT_EQ(settings->GetProducerPerspective(), perspective);
    // This also proves that near 42 and Top's moved translation were reset.
    camera_settings_test::ExpectProducerValues(*settings);
    EXPECT_STREQ(settings->GetDefaultCamera(), "Producer Perspective");
    EXPECT_EQ(settings->GetDefaultViewingMode(), 0);
    // Fog off and intensity 0 are the light defaults shown in the light test.
    EXPECT_FALSE(scene->GetGlobalLightSettings()->GetFogEnable());
    EXPECT_EQ(scene->GetGlobalLightSettings()->GetShadowIntensity(), 0.0);
}

TEST_F(NodeManagerTest, DefaultCameraNamesAndProducerCopies)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxGlobalCameraSettings* settings = scene->GetGlobalCameraSettings();
    FbxStatus status;
    // Success leaves status code 0.
    EXPECT_TRUE(settings->SetDefaultCamera("Camera Switcher", &status)) << "no switcher needed";
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_STREQ(settings->GetDefaultCamera(), "Camera Switcher");

    // Each rejected name leaves a status code: 1 with a message for an unknown name, 3 for an
    // empty or null name. The stored default is kept each time.
    EXPECT_FALSE(settings->SetDefaultCamera("Nowhere", &status));
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_EQ(status.GetMessage(), "Unable to find specified camera");
    EXPECT_FALSE(settings->SetDefaultCamera("", &status));
    EXPECT_EQ(status.GetCode(), 3);
    EXPECT_FALSE(settings->SetDefaultCamera(nullptr, &status));
    EXPECT_EQ(status.GetCode(), 3);
    // Names compare with case, so the lower-case producer name fails and "Camera Switcher" stays
    // the default.
    EXPECT_FALSE(settings->SetDefaultCamera("producer perspective"));
    EXPECT_STREQ(settings->GetDefaultCamera(), "Camera Switcher");

    // A node of the scene is accepted; a node outside it is not.
    FbxNode::Create(scene, "Shot");
    FbxNode::Create(manager, "Loose");
    EXPECT_TRUE(settings->SetDefaultCamera("Shot", &status));
    EXPECT_FALSE(settings->SetDefaultCamera("Loose"));
    EXPECT_STREQ(settings->GetDefaultCamera(), "Shot");

    // A far plane of 77 marks which producer received the copy.
    FbxCamera* shot = FbxCamera::Create(manager, "shot");
    shot->SetFarPlane(77.0);
    // Four rejections: a wrong case, a null camera, an empty name, and "Camera Switcher", which
    // SetDefaultCamera accepts but is no producer here.
    EXPECT_FALSE(settings->CopyProducerCamera("producer left", shot)) << "names compare with case";
    EXPECT_FALSE(settings->CopyProducerCamera("Producer Left", nullptr));
    EXPECT_FALSE(settings->CopyProducerCamera("", shot));
    EXPECT_FALSE(settings->CopyProducerCamera("Camera Switcher", shot));
    // Values flow from shot into the named producer: Left takes 77 while Right keeps 10000.
    EXPECT_TRUE(settings->CopyProducerCamera("Producer Left", shot));
    EXPECT_EQ(settings->GetProducerLeft()->GetFarPlane(), 77.0);
    EXPECT_EQ(settings->GetProducerRight()->GetFarPlane(), 10000.0);

    // Copying values does not make shot a producer, and null is not one either.
    EXPECT_FALSE(settings->IsProducerCamera(shot));
    EXPECT_FALSE(settings->IsProducerCamera(nullptr));
}

TEST_F(NodeManagerTest, CameraSwitcherNodeIsDestroyedWhenReplaced)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxGlobalCameraSettings* settings = scene->GetGlobalCameraSettings();
    // first gets a node named "Camera Switcher" through SetNodeAttribute; loose never gets a node.
    FbxCameraSwitcher* first = FbxCameraSwitcher::Create(manager, "");
    FbxNode* firstNode = FbxNode::Create(manager, "Camera Switcher");
    firstNode->SetNodeAttribute(first);
    EXPECT_EQ(firstNode->GetCameraSwitcher(), first);
    FbxCameraSwitcher* loose = FbxCameraSwitcher::Create(manager, "no node");
    settings->SetCameraSwitcher(first);
    EXPECT_EQ(settings->GetCameraSwitcher(), first);
    EXPECT_FALSE(settings->IsProducerCamera(nullptr));

    // Replacing the switcher destroys the old one together with its node.
    settings->SetCameraSwitcher(loose);
    EXPECT_FALSE(IsAlive(first));
    EXPECT_FALSE(IsAlive(firstNode));
    EXPECT_EQ(settings->GetCameraSwitcher(), loose);

    // A switcher without node outlives the settings.
    scene->Destroy();
    EXPECT_TRUE(IsAlive(loose));
}

TEST_F(NodeManagerTest, LightSettingsDefaultsAndRules)
{
    // A plain local object not made through the manager, so it starts from defaults and dies at
    // the end of scope.
    FbxGlobalLightSettings light;
    EXPECT_EQ(light.GetAmbientColor().mRed, 0.4);
    EXPECT_EQ(light.GetAmbientColor().mAlpha, 0.0);
    EXPECT_EQ(light.GetFogColor().mBlue, 1.0);
    EXPECT_EQ(light.GetFogColor().mAlpha, 0.0);
    EXPECT_FALSE(light.GetFogEnable());
    EXPECT_EQ(light.GetFogMode(), 0);
    EXPECT_EQ(light.GetFogStart(), 0.3);
    EXPECT_EQ(light.GetFogEnd(), 1000.0);
    EXPECT_EQ(light.GetFogDensity(), 0.002);
    EXPECT_FALSE(light.GetShadowEnable());
    EXPECT_EQ(light.GetShadowIntensity(), 0.0);
    EXPECT_EQ(light.GetShadowPlaneCount(), 0);

    // Each row is a setter, its input, the matching getter and the value expected back.
    struct Case
    {
        void (FbxGlobalLightSettings::*set)(double);
        double value;
        double (FbxGlobalLightSettings::*get)() const;
        double expected;
    };
    // All rows run on one object in order, so clamps depend on earlier rows. FogStart 2000 becomes
    // the current FogEnd of 1000, and -1 becomes 0. After FogStart returns to 0.3, FogEnd 0.1 is
    // raised to 0.3. Shadow intensity is held between 0 and 300.
    const Case cases[] = {
        {&FbxGlobalLightSettings::SetFogStart, 2000.0, &FbxGlobalLightSettings::GetFogStart, 1000.0},
        {&FbxGlobalLightSettings::SetFogStart, -1.0, &FbxGlobalLightSettings::GetFogStart, 0.0},
        {&FbxGlobalLightSettings::SetFogStart, 0.3, &FbxGlobalLightSettings::GetFogStart, 0.3},
        {&FbxGlobalLightSettings::SetFogEnd, 0.1, &FbxGlobalLightSettings::GetFogEnd, 0.3},
        {&FbxGlobalLightSettings::SetFogEnd, 50.0, &FbxGlobalLightSettings::GetFogEnd, 50.0},
        {&FbxGlobalLightSettings::SetShadowIntensity, 500.0, &FbxGlobalLightSettings::GetShadowIntensity, 300.0},
        {&FbxGlobalLightSettings::SetShadowIntensity, -2.0, &FbxGlobalLightSettings::GetShadowIntensity, 0.0},
    };
    for (const Case& c : cases) {
        (light.*c.set)(c.value);
        EXPECT_EQ((light.*c.get)(), c.expected) << c.value;
    }

    FbxStatus status;
    // With no planes, index 0 yields null and status code 4.
    EXPECT_EQ(light.GetShadowPlane(0, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 4);
    // A default plane is enabled with normal (0, 1, 0, 0). Its origin is changed so it can be told
    // apart.
    FbxGlobalLightSettings::ShadowPlane plane;
    EXPECT_TRUE(plane.mEnable);
    EXPECT_EQ(plane.mNormal, FbxVector4(0.0, 1.0, 0.0, 0.0));
    plane.mOrigin = FbxVector4(1.0, 2.0, 3.0, 0.0);
    // AddShadowPlane returns the new plane's index: 0, then 1.
    EXPECT_EQ(light.AddShadowPlane(plane), 0);
    EXPECT_EQ(light.AddShadowPlane(FbxGlobalLightSettings::ShadowPlane()), 1);
    ASSERT_NE(light.GetShadowPlane(0, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(light.GetShadowPlane(0)->mOrigin, plane.mOrigin);
    // -1 and 2, which equals the count, are both out of range.
    EXPECT_EQ(light.GetShadowPlane(-1), nullptr);
    EXPECT_EQ(light.GetShadowPlane(2), nullptr);

    // Assignment replaces copy's three planes with light's two rather than appending, and it also
    // carries FogEnd 50.
    FbxGlobalLightSettings copy;
    copy.AddShadowPlane(plane);
    copy.AddShadowPlane(plane);
    copy.AddShadowPlane(plane);
    copy = light;
    EXPECT_EQ(copy.GetShadowPlaneCount(), 2);
    EXPECT_EQ(copy.GetFogEnd(), 50.0);
    EXPECT_EQ(copy.GetShadowPlane(1)->mOrigin, FbxVector4(0.0, 0.0, 0.0, 0.0));

    // RestoreDefaultSettings clears the planes and the fog values, while RemoveAllShadowPlanes
    // clears only the planes.
    copy.RestoreDefaultSettings();
    EXPECT_EQ(copy.GetShadowPlaneCount(), 0);
    EXPECT_EQ(copy.GetFogEnd(), 1000.0);
    light.RemoveAllShadowPlanes();
    EXPECT_EQ(light.GetShadowPlaneCount(), 0);
}
