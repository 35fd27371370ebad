// A camera written by the exporter reads back in another reader (assimp's
// FBX importer) with its field of view, clip planes and aspect: the values
// set on it, and for a camera left alone the class's defaults.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fbx/io/assimp/AssimpWriteSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace assimp_camera_test {

using VELDRUN::Testing::TestFolder;

class AssimpCamera : public AssimpWriteTest
{
};

struct CameraCaseRow
{
    const char* name;
    bool set;  // false: every property left at the class default
    double fieldOfView, nearPlane, farPlane, aspectWidth, aspectHeight;
};

const CameraCaseRow kCameraCases[] = {
    {"Defaults", false, 0, 0, 0, 0, 0},
    {"Wide", true, 70.0, 0.5, 800.0, 1920.0, 1080.0},
};

TEST_F(AssimpCamera, FieldOfViewClipPlanesAndAspectReadBack)
{
    for (const CameraCaseRow& row : kCameraCases) {
        SCOPED_TRACE(row.name);
        FbxScene* scene = FbxScene::Create(manager, "");
        scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "SceneInfo"));
        FbxCamera* camera = FbxCamera::Create(scene, row.name);
        FbxNode* node = FbxNode::Create(scene, row.name);
        ASSERT_NE(camera, nullptr);
        ASSERT_NE(node, nullptr);
        node->SetNodeAttribute(camera);
        scene->GetRootNode()->AddChild(node);
        if (row.set) {
            camera->FieldOfView.Set(row.fieldOfView);
            camera->SetNearPlane(row.nearPlane);
            camera->SetFarPlane(row.farPlane);
            camera->AspectWidth.Set(row.aspectWidth);
            camera->AspectHeight.Set(row.aspectHeight);
        }
        // What the file must say: the camera's values as the model holds them.
        const double fieldOfView = camera->FieldOfView.Get(), nearPlane = camera->NearPlane.Get(),
                     farPlane = camera->FarPlane.Get();
        const double aspect = camera->AspectWidth.Get() / camera->AspectHeight.Get();
        if (row.set) {
            EXPECT_EQ(fieldOfView, row.fieldOfView);
            EXPECT_EQ(nearPlane, row.nearPlane);
            EXPECT_EQ(farPlane, row.farPlane);
        }
        const std::string path = Write(scene, (std::string(row.name) + ".fbx").c_str());

        Assimp::Importer importer;
        const aiScene* read = importer.ReadFile(path, 0);
        ASSERT_NE(read, nullptr) << importer.GetErrorString();
        ASSERT_EQ(read->mNumCameras, 1u);
        const aiCamera* c = read->mCameras[0];
        EXPECT_NEAR(c->mHorizontalFOV, fieldOfView * M_PI / 180.0, 1e-5);
        EXPECT_NEAR(c->mClipPlaneNear, nearPlane, 1e-4 * nearPlane);
        EXPECT_NEAR(c->mClipPlaneFar, farPlane, 1e-4 * farPlane);
        EXPECT_NEAR(c->mAspect, aspect, 1e-5);
    }
}

}  // namespace assimp_camera_test
