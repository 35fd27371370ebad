// Files written by the exporter open in another reader: assimp's FBX
// importer. A file it cannot open is a failure, never a skip.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <string>

#include "fbx/anim/FbxAnimModule.h"
#include "fbx/io/FbxExporter.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace assimp_open_test {

using VELDRUN::Testing::TestFolder;

class AssimpOpen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FbxManager::AddModule(&FbxSceneModule());
        FbxManager::AddModule(&FbxAnimModule());
        FbxManager::AddModule(&FbxIOModule());
        manager = FbxManager::Create();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        if (manager) manager->Destroy();
        FbxManager::RemoveModule(&FbxIOModule());
        FbxManager::RemoveModule(&FbxAnimModule());
        FbxManager::RemoveModule(&FbxSceneModule());
    }

    // Writes the scene with the converter's writer, "FBX ascii (*.fbx)".
    std::string Write(FbxScene* scene, const char* name)
    {
        const std::string path = folder.File(name);
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        const int format = manager->GetIOPluginRegistry()->FindWriterIDByDescription("FBX ascii (*.fbx)");
        EXPECT_TRUE(exporter->Initialize(path.c_str(), format, nullptr));
        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetMessage().Buffer();
        exporter->Destroy();
        return path;
    }

    FbxManager* manager = nullptr;
    TestFolder folder;
};

TEST_F(AssimpOpen, AnEmptySceneOpens)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo");
    info->mTitle = "Empty";
    scene->SetDocumentInfo(info);
    const std::string path = Write(scene, "empty.fbx");

    Assimp::Importer importer;
    const aiScene* read = importer.ReadFile(path, 0);
    ASSERT_NE(read, nullptr) << importer.GetErrorString();
    ASSERT_NE(read->mRootNode, nullptr);
    EXPECT_EQ(read->mNumMeshes, 0u);
    EXPECT_EQ(read->mNumAnimations, 0u);
}

}  // namespace assimp_open_test
