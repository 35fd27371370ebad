// Files written by the exporter open in another reader: assimp's FBX
// importer. A file it cannot open is a failure, never a skip.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/scene/FbxDocumentInfo.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fbx/io/assimp/AssimpWriteSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace assimp_open_test {

using VELDRUN::Testing::TestFolder;

// Adds only a name to AssimpWriteTest, whose Write exports through the converter's text writer
// into the test's own folder.
class AssimpOpen : public AssimpWriteTest
{
};

TEST_F(AssimpOpen, AnEmptySceneOpens)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxDocumentInfo* info = FbxDocumentInfo::Create(manager, "SceneInfo");
    // A titled document info makes the file carry an info block even though the scene has no
    // nodes.
    info->mTitle = "Empty";
    scene->SetDocumentInfo(info);
    const std::string path = Write(scene, "empty.fbx");

    Assimp::Importer importer;
    const aiScene* read = importer.ReadFile(path, 0);
    ASSERT_NE(read, nullptr) << importer.GetErrorString();
    // Even with nothing added under the scene's root, assimp must produce a root node.
    ASSERT_NE(read->mRootNode, nullptr);
    EXPECT_EQ(read->mNumMeshes, 0u);
    EXPECT_EQ(read->mNumAnimations, 0u);
}

TEST_F(AssimpOpen, NodesKeepTheirHierarchy)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    scene->SetDocumentInfo(FbxDocumentInfo::Create(manager, "SceneInfo"));
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    FbxNode* spine = FbxNode::Create(scene, "Spine");
    scene->GetRootNode()->AddChild(hips);
    hips->AddChild(spine);
    const std::string path = Write(scene, "nodes.fbx");

    Assimp::Importer importer;
    const aiScene* read = importer.ReadFile(path, 0);
    ASSERT_NE(read, nullptr) << importer.GetErrorString();
    // FindNode searches the whole tree, so a node the reader puts above Hips doesn't fail the
    // test, but Spine must be Hips's one and only child.
    const aiNode* readHips = read->mRootNode->FindNode("Hips");
    ASSERT_NE(readHips, nullptr);
    ASSERT_EQ(readHips->mNumChildren, 1u);
    EXPECT_STREQ(readHips->mChildren[0]->mName.C_Str(), "Spine");
}

}  // namespace assimp_open_test
