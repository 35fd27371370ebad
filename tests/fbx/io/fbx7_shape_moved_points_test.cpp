// A shape that holds only its moved points writes the same body as a shape
// holding a full copy of its base's points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxShape.h"
#include "tests/fbx/io/WriterBodySupport.h"

namespace fbx7_shape_moved_points_test {

struct MovedPoint
{
    int index;
    FbxVector4 point;
};

// A mesh of `count` points with by-vertex normals, under a pivot.
FbxMesh* MakeBase(FbxManager* manager, int count, bool nanPoint)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "Base");
    mesh->InitControlPoints(count);
    for (int i = 0; i < count; ++i) mesh->SetControlPointAt(FbxVector4(i * 0.5, 1.0 - i, i * 0.25, 1), i);
    if (nanPoint) mesh->SetControlPointAt(FbxVector4(std::nan(""), 0, 0, 1), 2);
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    for (int i = 0; i < count; ++i) normals->GetDirectArray().Add(FbxVector4(0, 1, 0));
    FbxAffineMatrix pivot;
    pivot.SetScaling(FbxVector4(2, 3, 4));
    mesh->SetPivot(pivot);
    return mesh;
}

FbxShape* AttachShape(FbxManager* manager, FbxMesh* mesh, const char* name)
{
    FbxBlendShape* blendShape = FbxBlendShape::Create(manager, name);
    blendShape->SetGeometry(mesh);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, name);
    blendShape->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(manager, name);
    channel->AddTargetShape(shape);
    return shape;
}

}  // namespace fbx7_shape_moved_points_test

using namespace fbx7_shape_moved_points_test;

TEST_F(Fbx7BodyWriterTest, ShapeWithMovedPointsOnlyWritesWhatItsFullCopyWrites)
{
    struct Case
    {
        const char* what;
        std::vector<MovedPoint> moved;  // in the order given to the shape
        bool nanBase;
        // Point 0 of the base is written, after the shapes are made, through
        // the array taken before them.
        bool baseWrittenLate = false;
    };
    const std::vector<Case> cases = {
        {"moved points given out of order", {{5, {3, 0, 1, 1}}, {1, {9, 8, 7, 1}}}, false},
        {"a listed point equal to the base's is not moved", {{0, {0, 1, 0, 1}}, {3, {1.5, -2, 2, 1}}}, false},
        {"only w differs: not moved, index 0 with no offset", {{4, {2, -3, 1, 9}}}, false},
        {"nothing listed", {}, false},
        {"a NaN base point listed with the base's value counts as moved", {{2, {std::nan(""), 0, 0, 1}}}, true},
        {"the base changed later through its array", {{3, {1.5, -2, 2, 1}}}, false, true},
    };
    const int count = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FbxMesh* mesh = MakeBase(manager, count, c.nanBase);
        FbxVector4* basePoints = mesh->GetControlPoints();

        FbxShape* full = AttachShape(manager, mesh, "Full");
        full->InitControlPoints(count);
        for (int i = 0; i < count; ++i) full->SetControlPointAt(mesh->GetControlPointAt(i), i);
        for (const MovedPoint& m : c.moved) full->SetControlPointAt(m.point, m.index);

        FbxShape* sparse = AttachShape(manager, mesh, "Full");
        std::vector<int> indices;
        std::vector<FbxVector4> points;
        for (const MovedPoint& m : c.moved) {
            indices.push_back(m.index);
            points.push_back(m.point);
        }
        ASSERT_TRUE(sparse->SetMovedPoints(count, indices.data(), points.data(), static_cast<int>(indices.size())));
        if (c.baseWrittenLate) basePoints[0] = FbxVector4(40, 50, 60, 1);

        OpenWriter("FBX201400");
        ASSERT_TRUE(writer->WriteShape(full));
        const std::string expected = Written();
        OpenWriter("FBX201400");
        ASSERT_TRUE(writer->WriteShape(sparse));
        EXPECT_EQ(Written(), expected);
        // Writing did not need the whole array while the base stayed as it was.
        EXPECT_EQ(sparse->HoldsMovedPointsOnly(), !c.baseWrittenLate);
    }
}
