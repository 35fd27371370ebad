// A skeleton as deep as it is long, built the way the converter builds one
// (each bone a node with a skeleton attribute and a cluster in one skin, the
// child of the bone before) and torn down with the manager: the connection
// work grows in proportion to the bones.
#include <gtest/gtest.h>

#include <string>

#include "NodeTestManager.h"
#include "fbx/base/FbxWorkCount.h"
#include "fbx/object/FbxConnectionList.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"

namespace node_chain_work_test {

// The connection work of building a chain of `bones` and destroying it with
// the manager (what the scene's teardown costs).
unsigned long long ChainWork(int bones)
{
    FbxManager::AddModule(&FbxSceneModule());
    FbxManager* manager = FbxManager::Create();
    EXPECT_NE(manager, nullptr);
    if (!manager) return 0;
    FbxWorkTally tally;
    FbxWorkCounting counting(tally);
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxNode* meshNode = FbxNode::Create(scene, "meshNode");
    meshNode->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(meshNode);
    FbxSkin* skin = FbxSkin::Create(scene, "");
    mesh->AddDeformer(skin);
    FbxNode* parent = scene->GetRootNode();
    for (int i = 0; i < bones; ++i) {
        const std::string name = "b" + std::to_string(i);
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, name.c_str());
        FbxNode* node = FbxNode::Create(scene, name.c_str());
        node->SetNodeAttribute(skeleton);
        FbxCluster* cluster = FbxCluster::Create(scene, name.c_str());
        cluster->SetLink(node);
        skin->AddCluster(cluster);
        EXPECT_TRUE(parent->AddChild(node));
        parent = node;
    }
    EXPECT_EQ(scene->GetRootNode()->GetChildCount(true), bones + 1);
    EXPECT_EQ(parent->GetParent()->GetChildCount(), 1);
    manager->Destroy();
    FbxManager::RemoveModule(&FbxSceneModule());
    return tally.Of(FbxWork::eIndexedList);
}

TEST(NodeChainWork, GrowsInProportionToTheBones)
{
    const unsigned long long small = ChainWork(1000);
    const unsigned long long large = ChainWork(4000);
    // Four times the bones: linear work is four times as much (with room for
    // logarithmic terms); a walk up the chain or along the scene's member
    // list per bone would be sixteen times.
    EXPECT_LT(large, small * 6) << small << " then " << large;
}

}  // namespace node_chain_work_test
