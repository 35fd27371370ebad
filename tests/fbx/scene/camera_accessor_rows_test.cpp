// The camera's plain typed accessors that only the file readers and other
// formats call. Each is named after one property of the camera: the getter
// must read that property (its class default on a new camera), the setter
// must write it and nothing else, and, since it checks for an equal value,
// a write of the class default must leave the property inheriting it again.
#include "FieldChanges.h"
#include "NodeTestManager.h"

#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxCamera.h"
#include "tests/fixtures/Rows.h"

#include <functional>
#include <set>
#include <string>

namespace camera_accessor_rows_test {

// One row per accessor: the property's name and type name, its class default, another value to
// write, and a getter and setter that pass values as doubles, so bool, enum and number rows share
// one loop.
struct CameraAccessorRow
{
    const char* name;      // the property's name in the file
    const char* dataType;  // its data type's name
    double classDefault;
    // Must differ from classDefault, so that the write is visible.
    double other;
    std::function<double(const FbxCamera&)> get;
    std::function<void(FbxCamera&, double)> set;
};

// Bool rows carry true and false as 1 and 0, and their other value is the opposite of the default.
#define CAMERA_BOOL_ROW(Accessor, Property, Default)                                                              \
    CameraAccessorRow                                                                                             \
    {                                                                                                             \
        Property, "Bool", Default, (Default) ? 0.0 : 1.0,                                                         \
            [](const FbxCamera& c) { return c.Get##Accessor() ? 1.0 : 0.0; },                                    \
            [](FbxCamera& c, double v) { c.Set##Accessor(v != 0.0); }                                            \
    }
// Enum rows cast the double to int for the setter and read the getter's int back as a double.
#define CAMERA_ENUM_ROW(Accessor, Property, Default, Other)                                                       \
    CameraAccessorRow                                                                                             \
    {                                                                                                             \
        Property, "Enum", Default, Other, [](const FbxCamera& c) { return double(c.Get##Accessor()); },          \
            [](FbxCamera& c, double v) { c.Set##Accessor(static_cast<int>(v)); }                                 \
    }
#define CAMERA_NUMBER_ROW(Accessor, Property, Default, Other)                                                     \
    CameraAccessorRow                                                                                             \
    {                                                                                                             \
        Property, "Number", Default, Other, [](const FbxCamera& c) { return c.Get##Accessor(); },                \
            [](FbxCamera& c, double v) { c.Set##Accessor(v); }                                                   \
    }

// Every property of the camera by name: 1 when it holds a value of its own,
// 0 when it inherits its class default.
FieldSnapshot OwnValues(const FbxCamera& camera)
{
    // One entry per property name, holding the 1 or 0 described above, so ChangedFields can
    // compare two snapshots.
    FieldSnapshot own;
    // Walks the properties from the first one onward until an invalid property ends the list.
    for (FbxProperty p = camera.GetFirstProperty(); p.IsValid(); p = camera.GetNextProperty(p))
        own[p.GetName().Buffer()] = p.UsesDefaultValue() ? 0.0 : 1.0;
    return own;
}

TEST_F(NodeManagerTest, CameraPlainAccessorsReadAndWriteTheirOwnProperty)
{
    // Names are looked up exactly as written here, including the space in "Foreground Opacity".
    const CameraAccessorRow rows[] = {
        CAMERA_ENUM_ROW(ApertureMode, "ApertureMode", 2, 1),
        CAMERA_BOOL_ROW(ShowFrontplate, "ShowFrontplate", true),
        CAMERA_BOOL_ROW(ViewCameraToLookAt, "ViewCameraToLookAt", true),
        CAMERA_BOOL_ROW(ViewFrustumNearFarPlane, "ViewFrustumNearFarPlane", false),
        CAMERA_BOOL_ROW(BackPlateFitImage, "BackPlateFitImage", false),
        CAMERA_BOOL_ROW(BackPlateCrop, "BackPlateCrop", false),
        CAMERA_BOOL_ROW(BackPlateCenter, "BackPlateCenter", true),
        CAMERA_BOOL_ROW(BackPlateKeepRatio, "BackPlateKeepRatio", true),
        CAMERA_BOOL_ROW(FrontPlateFitImage, "FrontPlateFitImage", true),
        CAMERA_BOOL_ROW(FrontPlateCrop, "FrontPlateCrop", false),
        CAMERA_BOOL_ROW(FrontPlateCenter, "FrontPlateCenter", true),
        CAMERA_BOOL_ROW(FrontPlateKeepRatio, "FrontPlateKeepRatio", true),
        CAMERA_ENUM_ROW(ViewFrustumFrontPlaneMode, "ViewFrustumFrontPlaneMode", 2, 0),
        CAMERA_ENUM_ROW(ViewFrustumBackPlaneMode, "ViewFrustumBackPlaneMode", 2, 1),
        CAMERA_ENUM_ROW(FrontPlaneDistanceMode, "FrontPlaneDistanceMode", 1, 0),
        CAMERA_ENUM_ROW(BackPlaneDistanceMode, "BackPlaneDistanceMode", 1, 0),
        CAMERA_NUMBER_ROW(ForegroundOpacity, "Foreground Opacity", 1.0, 0.25),
        CAMERA_NUMBER_ROW(BackgroundAlphaTreshold, "BackgroundAlphaTreshold", 0.5, 0.75),
    };
    // Each row gets a fresh camera, destroyed at the end, so no row sees another row's writes.
    VELDRUN::Testing::ForEachRow(rows, [&](const CameraAccessorRow& row) {
        FbxCamera* camera = FbxCamera::Create(manager, "camera");
        ASSERT_NE(camera, nullptr);
        const FbxProperty property = camera->FindProperty(row.name);
        ASSERT_TRUE(property.IsValid());
        EXPECT_STREQ(property.GetPropertyDataType().GetName(), row.dataType);
        EXPECT_EQ(row.get(*camera), row.classDefault);
        // Taken before any write, then compared after setting the other value and again after
        // restoring the default.
        const FieldSnapshot inherited = OwnValues(*camera);

        // Writing the other value must switch exactly this property from inherited to a value of
        // its own.
        row.set(*camera, row.other);
        EXPECT_EQ(row.get(*camera), row.other);
        EXPECT_EQ(property.GetDouble(), row.other) << "the getter and the property agree";
        EXPECT_EQ(ChangedFields(inherited, OwnValues(*camera)), std::set<std::string>{row.name})
            << "the setter wrote its property and no other";

        // Writing the default back must return the whole snapshot to its inherited state, not just
        // this property.
        row.set(*camera, row.classDefault);
        EXPECT_EQ(row.get(*camera), row.classDefault);
        EXPECT_TRUE(property.UsesDefaultValue()) << "the class default is inherited again";
        EXPECT_EQ(OwnValues(*camera), inherited);
        camera->Destroy();
    });
}

}  // namespace camera_accessor_rows_test
