// The scene's clone: members copied into a new scene with the connections
// among them made again among the copies.
#include "DocumentTestSupport.h"

#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxSkin.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace scene_clone_test {

// A small skinned, morphable character: RootNode > Hips > Spine, and a mesh
// node with a material, a skin bound to Hips and two shapes on one channel.
struct CloneRig
{
    // Pointers into the original scene, kept so the test can check that the copies are distinct
    // objects and that the original still links to its own.
    FbxScene* scene = nullptr;
    FbxNode* hips = nullptr;
    FbxNode* spine = nullptr;
    FbxNode* body = nullptr;
    FbxMesh* mesh = nullptr;
    FbxSurfacePhong* material = nullptr;
    FbxCluster* cluster = nullptr;
    FbxBlendShapeChannel* channel = nullptr;

    // Every object is created in the scene, so a deep clone of the scene reaches all of them.
    explicit CloneRig(FbxManager* manager)
    {
        scene = FbxScene::Create(manager, "character");
        hips = FbxNode::Create(scene, "Hips");
        spine = FbxNode::Create(scene, "Spine");
        hips->SetNodeAttribute(FbxSkeleton::Create(scene, "Hips"));
        spine->SetNodeAttribute(FbxSkeleton::Create(scene, "Spine"));
        scene->GetRootNode()->AddChild(hips);
        hips->AddChild(spine);
        // Spine's y translation of 1.5 is read back from the copy.
        spine->LclTranslation.Set(FbxDouble3{{0, 1.5, 0}});

        body = FbxNode::Create(scene, "Body");
        mesh = FbxMesh::Create(scene, "BodyMesh");
        mesh->InitControlPoints(3);
        // One triangle over control points 0, 1 and 2, so vertex 2 of polygon 0 is control point 2
        // in the copy.
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
        mesh->EndPolygon();
        body->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(body);
        material = FbxSurfacePhong::Create(scene, "Skin");
        body->AddMaterial(material);

        FbxSkin* skin = FbxSkin::Create(scene, "Skin");
        cluster = FbxCluster::Create(scene, "Hips");
        cluster->SetLink(hips);
        // One control point, index 1 with weight 0.5; the copy must hold exactly one index.
        cluster->AddControlPointIndex(1, 0.5);
        skin->AddCluster(cluster);
        mesh->AddDeformer(skin);

        FbxBlendShape* blendShape = FbxBlendShape::Create(scene, "Morphs");
        channel = FbxBlendShapeChannel::Create(scene, "Smile");
        blendShape->AddBlendShapeChannel(channel);
        // Two target shapes on the one channel, with full weights 50 and 100, named Half and Full
        // in that order.
        for (double weight : {50.0, 100.0}) {
            FbxShape* shape = FbxShape::Create(scene, weight < 100 ? "Half" : "Full");
            shape->InitControlPoints(3);
            channel->AddTargetShape(shape, weight);
        }
        mesh->AddDeformer(blendShape);
    }
};

TEST_F(DocumentTest, CloneRebuildsTheGraphAmongTheCopies)
{
    CloneRig rig(manager);
    FbxDocument* holder = FbxDocument::Create(manager, "holder");
    FbxCloneMap map;
    // Deep clone into holder, with map recording each original against its copy.
    auto* clone = FbxCast<FbxScene>(rig.scene->Clone(FbxObject::eDeepClone, holder, &map));
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "character");
    EXPECT_TRUE(holder->IsConnectedSrcObject(clone));
    // Its own settings and evaluator, the copies of every other member.
    EXPECT_EQ(clone->GetSrcObjectCount(), rig.scene->GetSrcObjectCount() + 1);
    EXPECT_EQ(clone->GetSrcObjectCount(FbxGlobalSettings::ClassId), 1);

    FbxNode* root = clone->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(root, rig.scene->GetRootNode());
    // The map holds the original root against the copy's root.
    EXPECT_EQ(map.at(rig.scene->GetRootNode()).mClone, root);
    EXPECT_EQ(map.at(rig.scene->GetRootNode()).mSecond, 2);
    // Hips and Body keep the order in which they were added to the root.
    ASSERT_EQ(root->GetChildCount(), 2);
    FbxNode* hips = root->GetChild(0);
    FbxNode* body = root->GetChild(1);
    EXPECT_STREQ(hips->GetName(), "Hips");
    EXPECT_STREQ(body->GetName(), "Body");
    ASSERT_EQ(hips->GetChildCount(), 1);
    FbxNode* spine = hips->GetChild(0);
    EXPECT_NE(spine, rig.spine);
    EXPECT_EQ(spine->LclTranslation.Get()[1], 1.5);
    ASSERT_NE(spine->GetSkeleton(), nullptr);
    EXPECT_NE(spine->GetSkeleton(), rig.spine->GetSkeleton());
    // The copied skeleton is connected to the cloned scene.
    EXPECT_TRUE(clone->IsConnectedSrcObject(spine->GetSkeleton()));

    FbxMesh* mesh = body->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_NE(mesh, rig.mesh);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 2);
    ASSERT_EQ(body->GetMaterialCount(), 1);
    // The node's material is the copy the map recorded for the original material.
    EXPECT_EQ(body->GetMaterial(0), map.at(rig.material).mClone);

    // One skin and one blend shape: the copies made no parts of their own.
    ASSERT_EQ(mesh->GetDeformerCount(), 2);
    // Index 0 within the skin kind finds the skin, and the same index within the blend-shape kind
    // finds the blend shape below.
    auto* skin = FbxCast<FbxSkin>(mesh->GetDeformer(0, FbxDeformer::eSkin));
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    // The cluster links to the copied Hips, so its link was remapped among the copies.
    EXPECT_EQ(skin->GetCluster(0)->GetLink(), hips);
    EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 1);
    auto* blendShape = FbxCast<FbxBlendShape>(mesh->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 1);
    FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(0);
    ASSERT_EQ(channel->GetTargetShapeCount(), 2);
    EXPECT_STREQ(channel->GetTargetShape(0)->GetName(), "Half");
    EXPECT_STREQ(channel->GetTargetShape(1)->GetName(), "Full");
    // The full weights survive the copy in the same order.
    EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 50.0);
    EXPECT_EQ(channel->GetTargetShapeFullWeights()[1], 100.0);
    EXPECT_EQ(clone->GetSrcObjectCount(FbxShape::ClassId), 2);

    // The original keeps its own graph.
    EXPECT_EQ(rig.cluster->GetLink(), rig.hips);
    EXPECT_EQ(rig.channel->GetTargetShapeCount(), 2);
    EXPECT_EQ(rig.mesh->GetDeformerCount(), 2);

    // A recursive destroy of the clone must release objects from the manager; the original scene
    // is destroyed afterwards.
    const int before = manager->GetObjectCount();
    clone->Destroy(true);
    EXPECT_LT(manager->GetObjectCount(), before);
    rig.scene->Destroy(true);
}

TEST_F(DocumentTest, CloneUsesWhatTheCloneMapAlreadyHolds)
{
    CloneRig rig(manager);
    FbxSurfacePhong* stand = FbxSurfacePhong::Create(manager, "Stand-in");
    FbxCloneMap map;
    // Before cloning, stand is recorded in the map as the copy of the original material, so the
    // clone must reuse it.
    FbxCloneMapRecord(&map, rig.material, stand, FbxCloneEntry(2, 0, 0));
    // No container this time.
    auto* clone = FbxCast<FbxScene>(rig.scene->Clone(FbxObject::eDeepClone, nullptr, &map));
    ASSERT_NE(clone, nullptr);
    FbxNode* body = clone->FindNodeByName("Body");
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetMaterialCount(), 1);
    // The Body node takes the recorded object, not a fresh copy.
    EXPECT_EQ(body->GetMaterial(0), stand);
    // No copy of the original material was made (the stand-in may join the
    // scene through its node).
    for (int i = 0; i < clone->GetMaterialCount(); ++i) EXPECT_EQ(clone->GetMaterial(i), stand);
    clone->Destroy(true);
}

}  // namespace scene_clone_test
