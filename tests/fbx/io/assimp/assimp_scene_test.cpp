// Converter-like scenes written by the exporter read back through assimp's
// FBX importer with their models, meshes, bones, materials and keys.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <set>
#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7TestScenes.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace assimp_scene_test {

using VELDRUN::Testing::TestFolder;

class AssimpScene : public FbxIOManagerTest
{
protected:
    // Exports with the text writer and reads the file back; a failed read is recorded as a
    // non-fatal failure and returns null. The scene belongs to the importer and stays valid until
    // its next ReadFile or its destruction.
    const aiScene* WriteAndRead(FbxScene* scene, const char* name)
    {
        const std::string path = folder.File(name);
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        EXPECT_TRUE(exporter->Initialize(path.c_str(), textFormat, nullptr));
        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetMessage().Buffer();
        exporter->Destroy();
        const aiScene* read = importer.ReadFile(path, 0);
        EXPECT_NE(read, nullptr) << importer.GetErrorString();
        return read;
    }

    // Depth-first in child order, returning the first node with the name; a null node gives null.
    static const aiNode* FindNode(const aiNode* node, const char* name)
    {
        if (!node) return nullptr;
        if (std::string(node->mName.C_Str()) == name) return node;
        for (unsigned i = 0; i < node->mNumChildren; ++i)
            if (const aiNode* found = FindNode(node->mChildren[i], name)) return found;
        return nullptr;
    }

    Assimp::Importer importer;
    TestFolder folder;
};

TEST_F(AssimpScene, AStaticSkinnedMeshWithMaterialsOpens)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    const fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 10, 200, 2);
    const aiScene* read = WriteAndRead(scene, "static.fbx");
    ASSERT_NE(read, nullptr);

    EXPECT_NE(FindNode(read->mRootNode, "U_Char"), nullptr);
    for (int b = 0; b < made.boneCount; ++b)
        EXPECT_NE(FindNode(read->mRootNode, ("bone" + std::to_string(b)).c_str()), nullptr) << b;

    // assimp splits a mesh by material and gives every corner its own vertex.
    EXPECT_EQ(read->mNumMaterials, 2u);
    // Must be two before the loop below indexes mMeshes.
    ASSERT_EQ(read->mNumMeshes, 2u);
    unsigned faces = 0, vertices = 0;
    std::set<std::string> bones;
    for (unsigned m = 0; m < read->mNumMeshes; ++m) {
        const aiMesh* mesh = read->mMeshes[m];
        faces += mesh->mNumFaces;
        vertices += mesh->mNumVertices;
        // Every face must be a triangle after the split.
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) EXPECT_EQ(mesh->mFaces[f].mNumIndices, 3u);
        // A set, because a bone that weights both halves appears in both meshes' bone lists and
        // must be counted once.
        for (unsigned b = 0; b < mesh->mNumBones; ++b) bones.insert(mesh->mBones[b]->mName.C_Str());
        EXPECT_TRUE(mesh->HasTextureCoords(0));
        EXPECT_TRUE(mesh->HasNormals());
    }
    // The sums over both meshes must give the scene's own totals, so no triangle is lost or
    // doubled by the split.
    EXPECT_EQ(faces, static_cast<unsigned>(made.triangleCount));
    EXPECT_EQ(vertices, static_cast<unsigned>(made.triangleCount) * 3u);
    EXPECT_EQ(bones.size(), static_cast<size_t>(made.boneCount));
    // A scene without animation must not produce an empty animation.
    EXPECT_EQ(read->mNumAnimations, 0u);
}

TEST_F(AssimpScene, AnAnimatedSkeletonOpensWithItsKeys)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    const fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 5, 40, 1);
    fbx7_test_scenes::AddBoneAnimation(scene, made, "motion", 31);
    const aiScene* read = WriteAndRead(scene, "animated.fbx");
    ASSERT_NE(read, nullptr);

    ASSERT_EQ(read->mNumAnimations, 1u);
    const aiAnimation* animation = read->mAnimations[0];
    // Only containment is checked, so a prefix or suffix the reader adds to the take's name still
    // passes.
    EXPECT_NE(std::string(animation->mName.C_Str()).find("motion"), std::string::npos) << animation->mName.C_Str();
    // One second at 30 frames per second.
    ASSERT_GT(animation->mTicksPerSecond, 0.0);
    // Duration is in ticks, so dividing by ticks per second gives seconds; the 31 keys checked
    // below span frames 0 to 30.
    EXPECT_NEAR(animation->mDuration / animation->mTicksPerSecond, 1.0, 1e-3);
    std::set<std::string> animated;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
        const aiNodeAnim* channel = animation->mChannels[c];
        animated.insert(channel->mNodeName.C_Str());
        EXPECT_EQ(channel->mNumPositionKeys, 31u) << channel->mNodeName.C_Str();
        EXPECT_EQ(channel->mNumRotationKeys, 31u) << channel->mNodeName.C_Str();
    }
    // Each bone needs exactly one channel, and the count check after the loop rules out channels
    // for other nodes.
    for (int b = 0; b < made.boneCount; ++b) EXPECT_EQ(animated.count("bone" + std::to_string(b)), 1u) << b;
    EXPECT_EQ(animation->mNumChannels, static_cast<unsigned>(made.boneCount));
}

}  // namespace assimp_scene_test
