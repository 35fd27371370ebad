// The node's typed attribute getters.
#include <gtest/gtest.h>

#include "NodeTestManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSkeleton.h"

// GetCamera and GetGeometry answer only from the default attribute, which is the camera at index 0
// after SetNodeAttribute, while GetMesh also finds the mesh added at index 1; each getter answers
// null when no attribute of its kind is found.
TEST_F(NodeManagerTest, TypedAttributeGettersReadTheDefaultAttribute)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    EXPECT_EQ(node->GetCamera(), nullptr);
    EXPECT_EQ(node->GetMesh(), nullptr);
    EXPECT_EQ(node->GetGeometry(), nullptr);

    FbxCamera* camera = FbxCamera::Create(manager, "camera");
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    node->SetNodeAttribute(camera);
    ASSERT_TRUE(node->AddNodeAttribute(mesh));
    EXPECT_EQ(node->GetCamera(), camera);
    EXPECT_EQ(node->GetGeometry(), nullptr) << "the default attribute is a camera";
    EXPECT_EQ(node->GetMesh(), mesh) << "a mesh is searched among all attributes";
    EXPECT_EQ(node->GetSkeleton(), nullptr);
    EXPECT_EQ(node->GetCameraSwitcher(), nullptr);

    // Index 1 names the mesh added second; once it is the default, GetGeometry answers it and
    // GetCamera no longer sees the camera still held at index 0.
    ASSERT_TRUE(node->SetDefaultNodeAttributeIndex(1));
    EXPECT_EQ(node->GetGeometry(), mesh);
    EXPECT_EQ(node->GetMesh(), mesh);
    EXPECT_EQ(node->GetCamera(), nullptr) << "cameras are not searched";

    // A second node whose only attribute is a switcher shows that GetCameraSwitcher finds it while
    // GetCamera and GetMesh do not.
    FbxNode* other = FbxNode::Create(manager, "other");
    FbxCameraSwitcher* switcher = FbxCameraSwitcher::Create(manager, "switcher");
    other->SetNodeAttribute(switcher);
    EXPECT_EQ(other->GetCameraSwitcher(), switcher);
    EXPECT_EQ(other->GetCamera(), nullptr);
    EXPECT_EQ(other->GetMesh(), nullptr);

    // A skeleton is no geometry even as the only attribute.
    FbxNode* bone = FbxNode::Create(manager, "bone");
    // The skeleton is created inline and held only through the node's attribute.
    bone->SetNodeAttribute(FbxSkeleton::Create(manager, "bone"));
    EXPECT_EQ(bone->GetGeometry(), nullptr);
    EXPECT_EQ(bone->GetMesh(), nullptr);
}
