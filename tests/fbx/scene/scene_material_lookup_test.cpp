// The scene's material lookup by name, which only the file readers call:
// the first material member of that exact name, of any material class,
// never a member of another class that bears the name.
#include "NodeTestManager.h"

#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"

namespace scene_material_lookup_test {

TEST_F(NodeManagerTest, SceneMaterialByNameIsTheFirstMaterialMemberOfThatName)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    ASSERT_NE(scene, nullptr);
    // Members of other classes come first under the names looked for.
    FbxMesh::Create(scene, "skin");
    FbxFileTexture::Create(scene, "cloth");
    FbxSurfaceMaterial* lambert = FbxSurfaceLambert::Create(scene, "skin");
    FbxSurfaceMaterial* phong = FbxSurfacePhong::Create(scene, "cloth");
    FbxSurfaceMaterial* second = FbxSurfacePhong::Create(scene, "skin");
    ASSERT_TRUE(lambert && phong && second);

    EXPECT_EQ(scene->GetMaterial("skin"), lambert);
    EXPECT_EQ(scene->GetMaterial("cloth"), phong);
    EXPECT_EQ(scene->GetMaterial("Skin"), nullptr) << "names compare exactly";
    EXPECT_EQ(scene->GetMaterial(""), nullptr);

    // A material that leaves the scene is no longer found; the next one is.
    ASSERT_TRUE(scene->RemoveMaterial(lambert));
    EXPECT_EQ(scene->GetMaterial("skin"), second);
    // A renamed member is found by its current name.
    phong->SetName("silk");
    EXPECT_EQ(scene->GetMaterial("cloth"), nullptr);
    EXPECT_EQ(scene->GetMaterial("silk"), phong);
}

}  // namespace scene_material_lookup_test
