// Camera attribute: enumerations, limits, derived values and the setters' rules
// (what a reader makes of its properties: tests/fbx/io/assimp).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "NodeTestManager.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNode.h"

namespace camera_test {

// Looks the property up by name and returns its maximum or minimum limit, depending on the flag.
double Limit(const FbxCamera* camera, const char* name, bool maximum)
{
    const FbxProperty property = camera->FindProperty(name);
    return maximum ? property.GetMaxLimit() : property.GetMinLimit();
}

}  // namespace camera_test

TEST_F(NodeManagerTest, CameraEnumerationTextsLimitsAndClass)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    // Each index-to-text check fixes the position of an entry in its enumeration.
    EXPECT_STREQ(camera->FilmFormatIndex.GetEnumValue(11), "IMax");
    EXPECT_STREQ(camera->CameraFormat.GetEnumValue(6), "640 x 480");
    EXPECT_STREQ(camera->ApertureMode.GetEnumValue(3), "Focal Length");
    EXPECT_STREQ(camera->GateFit.GetEnumValue(5), "Stretch Fit");
    EXPECT_STREQ(camera->AntialiasingMethod.GetEnumValue(1), "Specific Distance");
    // All three field-of-view properties share the 1 to 179 range.
    for (const char* name : {"FieldOfView", "FieldOfViewX", "FieldOfViewY"}) {
        EXPECT_EQ(camera_test::Limit(camera, name, false), 1.0) << name;
        EXPECT_EQ(camera_test::Limit(camera, name, true), 179.0) << name;
    }
    EXPECT_EQ(camera_test::Limit(camera, "NearPlane", false), 0.001);
    EXPECT_EQ(camera_test::Limit(camera, "FarPlane", true), 600000.0);
    EXPECT_EQ(camera_test::Limit(camera, "PixelAspectRatio", false), 0.05);
    EXPECT_EQ(camera_test::Limit(camera, "PixelAspectRatio", true), 20.0);

    EXPECT_EQ(camera->GetAttributeType(), FbxNodeAttribute::eCamera);
    // Type flags and type name say "Camera", while the class id reports the general
    // "NodeAttribute", which is also the name prefix.
    const FbxStringList flags = camera->GetTypeFlags();
    ASSERT_EQ(flags.GetCount(), 1);
    EXPECT_STREQ(flags.GetStringAt(0), "Camera");
    EXPECT_STREQ(camera->GetTypeName(), "Camera");
    EXPECT_STREQ(camera->GetClassId().GetObjectTypeName(), "NodeAttribute");
    EXPECT_EQ(camera->GetNamePrefix(), "NodeAttribute::");
    // The default film aspect is 4/3.
    EXPECT_EQ(camera->FilmAspectRatio.Get(), 1.3333333333333333);
}

TEST_F(NodeManagerTest, CameraFocalLengthAndFieldOfView)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    // FocalLength and FieldOfView invert each other: 40 degrees gives 21.354..., which maps back
    // to 40 within rounding. Zero maps to zero both ways.
    EXPECT_EQ(camera->ComputeFocalLength(40.0), 21.354493494969105);
    EXPECT_EQ(camera->ComputeFocalLength(25.115), 34.89327621672628);
    EXPECT_NEAR(camera->ComputeFieldOfView(21.354493494969105), 40.0, 1e-12);
    EXPECT_EQ(camera->ComputeFocalLength(0.0), 0.0);
    EXPECT_EQ(camera->ComputeFieldOfView(0.0), 0.0);

    // Another aperture mode measures the film width with its squeeze.
    camera->SetApertureMode(FbxCamera::eHorizontal);
    camera->FilmSqueezeRatio.Set(2.0);
    const double expected = 0.816 * 25.4 * 2.0 / std::tan(40.0 * 0.017453292519943295 * 0.5) * 0.5;
    EXPECT_EQ(camera->ComputeFocalLength(40.0), expected);
    EXPECT_NEAR(camera->ComputeFieldOfView(expected), 40.0, 1e-12);

    // The pixel ratio is aspect × height / width: 4/3 × 480 / 640 = 1. With width 1 and height 0
    // both counted as 1, it is 2 × 1 / 1 = 2.
    EXPECT_EQ(FbxCamera::ComputePixelRatio(640, 480, 4.0 / 3.0), 1.0);
    EXPECT_EQ(FbxCamera::ComputePixelRatio(1, 0, 2.0), 2.0) << "sizes below 2 count as 1";
}

TEST_F(NodeManagerTest, CameraClipPlanesKeepTheirOrder)
{
    // A fresh camera starts at near 10 and far 4000. A near of 5000 pushes far to 5000, and 0 is
    // clamped to 0.001. 1e9 stops at the 600000 limit, and far follows it. A far of 1 pulls near
    // down to 1, while 8000 leaves near at 10.
    struct Case
    {
        bool setNear;
        double value;
        double nearPlane, farPlane;
    };
    const Case cases[] = {
        {true, 5000.0, 5000.0, 5000.0},  // near pushes far
        {true, 0.0, 0.001, 4000.0},       // clamped to the limit
        {true, 1e9, 600000.0, 600000.0},
        {false, 1.0, 1.0, 1.0},           // far pulls near
        {false, 8000.0, 10.0, 8000.0},
    };
    for (const Case& c : cases) {
        // A new camera per case keeps any case from seeing another's planes.
        FbxCamera* camera = FbxCamera::Create(manager, "cam");
        if (c.setNear)
            camera->SetNearPlane(c.value);
        else
            camera->SetFarPlane(c.value);
        EXPECT_EQ(camera->GetNearPlane(), c.nearPlane) << c.value;
        EXPECT_EQ(camera->GetFarPlane(), c.farPlane) << c.value;
        camera->Destroy();
    }
}

TEST_F(NodeManagerTest, CameraFilmBackAndFormats)
{
    FbxCamera* camera = FbxCamera::Create(manager, "cam");
    // Format 7 loads a preset width of 0.864, height of 0.732 and squeeze of 2, and the aspect
    // follows as width over height.
    camera->SetFilmFormatIndex(7);
    EXPECT_EQ(camera->GetFilmFormatIndex(), 7);
    EXPECT_EQ(camera->GetFilmWidth(), 0.864);
    EXPECT_EQ(camera->GetFilmHeight(), 0.732);
    EXPECT_EQ(camera->GetFilmSqueezeRatio(), 2.0);
    EXPECT_EQ(camera->FilmAspectRatio.Get(), 0.864 / 0.732);

    // A hand-set film back is no preset format any more.
    camera->SetFilmWidth(0.0);
    EXPECT_EQ(camera->GetFilmWidth(), 0.0001);
    EXPECT_EQ(camera->GetFilmFormatIndex(), 0);
    EXPECT_EQ(camera->FilmAspectRatio.Get(), 0.0001 / 0.732);

    // An equal value changes nothing, not even the format.
    camera->SetFilmFormatIndex(3);
    // Format 3 already has height 0.63, so this set changes nothing and the format stays 3.
    camera->SetFilmHeight(0.63);
    EXPECT_EQ(camera->GetFilmFormatIndex(), 3);

    // A format outside the table keeps the film back.
    camera->SetFilmFormatIndex(12);
    EXPECT_EQ(camera->GetFilmFormatIndex(), 0);
    EXPECT_EQ(camera->GetFilmWidth(), 0.864);
    EXPECT_EQ(camera->GetFilmHeight(), 0.63);
}

TEST_F(NodeManagerTest, CameraAspectModesAndFormats)
{
    struct Case
    {
        int mode;
        double width, height;
        double aspectWidth, aspectHeight;
    };
    // Window size keeps even 0 and -3. Fixed ratio turns (0, 7) into (0.001, 1). Fixed resolution
    // turns 0.5 into 1 on both sides. Fixed width and fixed height raise their own side from 0.5
    // to 1 and the other side from 0 to 0.001. Mode 9 changes no size but is stored.
    const Case cases[] = {
        {FbxCamera::eWindowSize, 0.0, -3.0, 0.0, -3.0},
        {FbxCamera::eFixedRatio, 0.0, 7.0, 0.001, 1.0},
        {FbxCamera::eFixedResolution, 0.5, 0.5, 1.0, 1.0},
        {FbxCamera::eFixedWidth, 0.5, 0.0, 1.0, 0.001},
        {FbxCamera::eFixedHeight, 0.0, 0.5, 0.001, 1.0},
        {9, 50.0, 60.0, 320.0, 200.0},  // unknown mode: sizes unchanged, mode kept
    };
    for (const Case& c : cases) {
        FbxCamera* camera = FbxCamera::Create(manager, "cam");
        // Format 5 is set first so the final check shows that any SetAspect drops it to 0, even
        // mode 9.
        camera->SetCameraFormat(5);
        ASSERT_EQ(camera->GetCameraFormat(), 5);
        camera->AspectWidth.Set(320.0);
        camera->AspectHeight.Set(200.0);
        camera->SetAspect(c.mode, c.width, c.height);
        EXPECT_EQ(camera->AspectWidth.Get(), c.aspectWidth) << c.mode;
        EXPECT_EQ(camera->AspectHeight.Get(), c.aspectHeight) << c.mode;
        EXPECT_EQ(camera->GetAspectRatioMode(), c.mode);
        EXPECT_EQ(camera->GetCameraFormat(), 0) << "a hand-set aspect is a custom format";
        camera->Destroy();
    }

    FbxCamera* camera = FbxCamera::Create(manager, "formats");
    // Format 5 loads 1920 × 1080 with mode 0.
    camera->SetCameraFormat(5);
    EXPECT_EQ(camera->AspectWidth.Get(), 1920.0);
    EXPECT_EQ(camera->AspectHeight.Get(), 1080.0);
    EXPECT_EQ(camera->GetCameraFormat(), 5);
    EXPECT_EQ(camera->GetAspectRatioMode(), 0);
    EXPECT_EQ(camera->GetPixelAspectRatio(), 0.99999999995625);

    // The saved mode reshapes the format's resolution.
    camera->SetAspect(FbxCamera::eFixedRatio, 2.0, 1.0);
    camera->SetCameraFormat(1);
    EXPECT_EQ(camera->AspectWidth.Get(), 720.0 / 486.0 * 0.8999999999775);
    EXPECT_EQ(camera->AspectHeight.Get(), 1.0);
    EXPECT_EQ(camera->GetAspectRatioMode(), FbxCamera::eFixedRatio);
    camera->SetAspect(FbxCamera::eFixedWidth, 10.0, 10.0);
    camera->SetCameraFormat(10);
    EXPECT_EQ(camera->AspectWidth.Get(), 1280.0);
    EXPECT_EQ(camera->AspectHeight.Get(), 1024.0 / 1280.0);
    camera->SetAspect(FbxCamera::eFixedHeight, 10.0, 10.0);
    camera->SetCameraFormat(7);
    EXPECT_EQ(camera->AspectWidth.Get(), 320.0 / 200.0);
    EXPECT_EQ(camera->AspectHeight.Get(), 200.0);

    // 100 is clamped to the maximum of 20, and a hand-set pixel ratio drops the format to 0.
    camera->SetPixelAspectRatio(100.0);
    EXPECT_EQ(camera->GetPixelAspectRatio(), 20.0);
    EXPECT_EQ(camera->GetCameraFormat(), 0);
    camera->SetCameraFormat(0);
    EXPECT_EQ(camera->GetCameraFormat(), 0);
}

TEST_F(NodeManagerTest, CameraResetCopyAndMediaNames)
{
    FbxCamera* source = FbxCamera::Create(manager, "source");
    source->SetNearPlane(3.0);
    source->ProjectionType.Set(FbxCamera::eOrthogonal);
    source->SetBackgroundMediaName("back.avi");
    source->SetBackgroundFileName("back.png");
    source->SetForegroundMediaName("front.avi");
    source->SetForegroundFileName("front.png");
    EXPECT_STREQ(source->GetForegroundFileName(), "front.png");

    FbxCamera* copy = FbxCamera::Create(manager, "copy");
    // A new camera's background media name is null.
    EXPECT_EQ(copy->GetBackgroundMediaName(), nullptr);
    // Copy carries properties and background names but not foreground names.
    copy->Copy(*source);
    EXPECT_EQ(copy->GetNearPlane(), 3.0);
    EXPECT_EQ(copy->ProjectionType.Get(), FbxCamera::eOrthogonal);
    EXPECT_STREQ(copy->GetBackgroundMediaName(), "back.avi");
    EXPECT_STREQ(copy->GetBackgroundFileName(), "back.png");
    EXPECT_EQ(copy->GetForegroundMediaName(), nullptr) << "foreground names are not copied";
    EXPECT_EQ(copy->GetForegroundFileName(), nullptr);

    // Reset restores default properties: near 10, perspective projection and the default field of
    // view.
    copy->Reset();
    EXPECT_EQ(copy->GetNearPlane(), 10.0);
    EXPECT_EQ(copy->ProjectionType.Get(), FbxCamera::ePerspective);
    EXPECT_EQ(copy->FieldOfView.Get(), 25.114999771118164);
    EXPECT_STREQ(copy->GetBackgroundMediaName(), "back.avi") << "reset touches properties only";

    // No texture class here: any source is answered as no texture.
    FbxObject* plain = FbxObject::Create(manager, "plain");
    // Any object can be connected as the foreground source, but the getter returns null when that
    // source is not a texture. Passing null removes the connection.
    copy->SetForegroundTexture(plain);
    EXPECT_EQ(copy->ForegroundTexture.GetSrcObject(0), plain);
    EXPECT_EQ(copy->GetForegroundTexture(), nullptr);
    copy->SetForegroundTexture(nullptr);
    EXPECT_EQ(copy->ForegroundTexture.GetSrcObjectCount(), 0);
}
