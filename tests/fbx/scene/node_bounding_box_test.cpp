// The deformed bounding box of a node's geometry.
#include <gtest/gtest.h>

#include <cfloat>

#include "NodeTestManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkin.h"

namespace node_bounding_box_test {

// A three-point mesh on a node at the origin; the nodes are placed by their
// local translations alone.
class DeformedBoxTest : public NodeManagerTest
{
protected:
    FbxMesh* mesh = nullptr;
    FbxNode* node = nullptr;
    FbxVector4 min, max;

    void SetUp() override
    {
        NodeManagerTest::SetUp();
        mesh = FbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(3);
        mesh->SetControlPointAt(FbxVector4(0.0, 0.0, 0.0), 0);
        mesh->SetControlPointAt(FbxVector4(1.0, 0.0, 0.0), 1);
        mesh->SetControlPointAt(FbxVector4(0.0, 2.0, 0.0), 2);
        node = FbxNode::Create(manager, "node");
        node->SetNodeAttribute(mesh);
    }

    // A skin with one cluster linked to a node at (10, 0, 0).
    FbxCluster* AddSkin()
    {
        FbxNode* bone = FbxNode::Create(manager, "bone");
        bone->LclTranslation.Set(FbxDouble3{{10.0, 0.0, 0.0}});
        FbxCluster* cluster = FbxCluster::Create(manager, "cluster");
        cluster->SetLink(bone);
        cluster->AddControlPointIndex(0, 1.0);
        cluster->AddControlPointIndex(1, 1.0);
        cluster->AddControlPointIndex(2, 0.5);
        FbxSkin* skin = FbxSkin::Create(manager, "skin");
        skin->AddCluster(cluster);
        mesh->AddDeformer(skin);
        return cluster;
    }

    // One channel with targets moving point 1 along Z by the given amounts.
    FbxBlendShapeChannel* AddChannel(std::initializer_list<std::pair<double, double>> targets)
    {
        FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "blend");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "channel");
        for (const auto& [fullWeight, z] : targets) {
            FbxShape* shape = FbxShape::Create(manager, "shape");
            shape->InitControlPoints(2);
            shape->SetControlPointAt(FbxVector4(0.0, 0.0, 0.0), 0);
            shape->SetControlPointAt(FbxVector4(1.0, 0.0, z), 1);
            channel->AddTargetShape(shape, fullWeight);
        }
        blendShape->AddBlendShapeChannel(channel);
        mesh->AddDeformer(blendShape);
        return channel;
    }

    void ExpectBox(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        EXPECT_NEAR(min[0], x0, 1e-12);
        EXPECT_NEAR(min[1], y0, 1e-12);
        EXPECT_NEAR(min[2], z0, 1e-12);
        EXPECT_NEAR(max[0], x1, 1e-12);
        EXPECT_NEAR(max[1], y1, 1e-12);
        EXPECT_NEAR(max[2], z1, 1e-12);
    }
};

}  // namespace node_bounding_box_test

using node_bounding_box_test::DeformedBoxTest;

TEST_F(DeformedBoxTest, NothingToDeformMeasuresNothing)
{
    const FbxVector4 marker(7.0, 7.0, 7.0, 7.0);
    min = max = marker;
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, nullptr), 0);
    FbxMesh* empty = FbxMesh::Create(manager, "empty");
    empty->AddDeformer(FbxSkin::Create(manager, "skin"));
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, empty), 0);
    EXPECT_EQ(min, marker) << "no control points: the box is left alone";
    EXPECT_EQ(max, marker);

    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 0);
    EXPECT_EQ(min, FbxVector4(DBL_MAX, DBL_MAX, DBL_MAX, 0.0));
    EXPECT_EQ(max, FbxVector4(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0));
}

TEST_F(DeformedBoxTest, SkinMovesPointsByTheirWeights)
{
    FbxCluster* cluster = AddSkin();
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 1);
    // Points 0 and 1 follow the bone fully, point 2 half way.
    ExpectBox(5.0, 0.0, 0.0, 11.0, 2.0, 0.0);

    // Bound where the bone stands now, nothing moves.
    FbxAffineMatrix bind;
    bind.SetTranslationPart(FbxVector4(10.0, 0.0, 0.0));
    cluster->SetTransformLinkMatrix(bind);
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 1);
    ExpectBox(0.0, 0.0, 0.0, 1.0, 2.0, 0.0);

    // Without a node there is no deformation, only the measure.
    cluster->SetTransformLinkMatrix(FbxAffineMatrix());
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), nullptr, mesh), 1);
    ExpectBox(0.0, 0.0, 0.0, 1.0, 2.0, 0.0);
}

TEST_F(DeformedBoxTest, BlendShapesAddTheirTargetsByPercent)
{
    FbxBlendShapeChannel* channel = AddChannel({{100.0, 4.0}});
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 2);
    ExpectBox(0.0, 0.0, 0.0, 1.0, 2.0, 0.0);  // at 0 percent
    channel->DeformPercent.Set(50.0);
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 2);
    ExpectBox(0.0, 0.0, 0.0, 1.0, 2.0, 2.0);

    // An in-between target: 75 percent lies half way from the one at 50 to the one at 100.
    FbxBlendShapeChannel* between = AddChannel({{50.0, 2.0}, {100.0, 10.0}});
    channel->DeformPercent.Set(0.0);
    between->DeformPercent.Set(75.0);
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 2);
    ExpectBox(0.0, 0.0, 0.0, 1.0, 2.0, 6.0);
    between->DeformPercent.Set(25.0);
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 2);
    ExpectBox(0.0, 0.0, 0.0, 1.0, 2.0, 1.0);

    // Shapes first, then the skin carries the shaped points.
    AddSkin();
    EXPECT_EQ(FbxNode::GetDeformedBoundingBox(min, max, FbxTime(), node, mesh), 3);
    ExpectBox(5.0, 0.0, 0.0, 11.0, 2.0, 1.0);
}
