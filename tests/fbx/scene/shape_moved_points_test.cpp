// A shape holding only the points it moves: reads through its base geometry,
// expansion into a full copy, and the operations that move points.
#include <gtest/gtest.h>

#include <vector>

#include "NodeTestManager.h"
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxShape.h"

namespace shape_moved_points_test {

class ShapeMovedPointsTest : public NodeManagerTest
{
protected:
    void SetUp() override
    {
        NodeManagerTest::SetUp();
        mesh = FbxMesh::Create(manager, "Base");
        mesh->InitControlPoints(5);
        for (int i = 0; i < 5; ++i) mesh->SetControlPointAt(FbxVector4(i, 10 + i, 20 + i, 1), i);
        blendShape = FbxBlendShape::Create(manager, "Morphs");
        blendShape->SetGeometry(mesh);
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "Smile");
        blendShape->AddBlendShapeChannel(channel);
        shape = FbxShape::Create(manager, "Smile");
        channel->AddTargetShape(shape);
        // Given out of order, with index 3 twice: the later one holds.
        const int indices[] = {3, 1, 3};
        const FbxVector4 points[] = {FbxVector4(-1, -1, -1, 1), FbxVector4(7, 7, 7, 1), FbxVector4(8, 8, 8, 1)};
        ASSERT_TRUE(shape->SetMovedPoints(5, indices, points, 3));
    }

    // Every point as a full copy would hold it.
    static std::vector<FbxVector4> Expected()
    {
        std::vector<FbxVector4> points;
        for (int i = 0; i < 5; ++i) points.emplace_back(i, 10 + i, 20 + i, 1);
        points[1] = FbxVector4(7, 7, 7, 1);
        points[3] = FbxVector4(8, 8, 8, 1);
        return points;
    }

    FbxMesh* mesh = nullptr;
    FbxBlendShape* blendShape = nullptr;
    FbxShape* shape = nullptr;
};

TEST_F(ShapeMovedPointsTest, ListedPointsAreSortedAndTheOthersReadAsTheBases)
{
    ASSERT_EQ(shape->GetMovedPointCount(), 2);
    EXPECT_EQ(shape->GetMovedPointIndices()[0], 1);
    EXPECT_EQ(shape->GetMovedPointIndices()[1], 3);
    EXPECT_EQ(shape->GetControlPointsCount(), 5);
    const std::vector<FbxVector4> expected = Expected();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shape->GetControlPointAt(i), expected[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(shape->GetControlPointAt(5), FbxVector4());
    EXPECT_EQ(shape->GetControlPointAt(-1), FbxVector4());
    EXPECT_TRUE(shape->HoldsMovedPointsOnly());
}

TEST_F(ShapeMovedPointsTest, TheWholeArrayExpandsIntoAFullCopy)
{
    const FbxVector4* points = shape->GetControlPoints();
    ASSERT_NE(points, nullptr);
    EXPECT_FALSE(shape->HoldsMovedPointsOnly());
    const std::vector<FbxVector4> expected = Expected();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i], expected[static_cast<size_t>(i)]) << i;
    // From here on it is a plain copy: the base no longer shows through.
    mesh->SetControlPointAt(FbxVector4(100, 100, 100, 1), 0);
    EXPECT_EQ(shape->GetControlPointAt(0), expected[0]);
}

TEST_F(ShapeMovedPointsTest, WritesExpandFirstAndAnotherInitDropsTheList)
{
    shape->SetControlPointAt(FbxVector4(5, 5, 5, 1), 4);
    EXPECT_FALSE(shape->HoldsMovedPointsOnly());
    EXPECT_EQ(shape->GetControlPointAt(1), FbxVector4(7, 7, 7, 1));
    EXPECT_EQ(shape->GetControlPointAt(4), FbxVector4(5, 5, 5, 1));

    const int index = 0;
    const FbxVector4 point(1, 2, 3, 1);
    ASSERT_TRUE(shape->SetMovedPoints(5, &index, &point, 1));
    shape->InitControlPoints(2);
    EXPECT_FALSE(shape->HoldsMovedPointsOnly());
    EXPECT_EQ(shape->GetControlPointsCount(), 2);
    EXPECT_EQ(shape->GetControlPointAt(0), FbxVector4());
}

TEST_F(ShapeMovedPointsTest, IndicesOutsideTheCountAreRefusedAndChangeNothing)
{
    for (int bad : {-1, 5}) {
        const FbxVector4 point(1, 1, 1, 1);
        EXPECT_FALSE(shape->SetMovedPoints(5, &bad, &point, 1)) << bad;
        EXPECT_EQ(shape->GetMovedPointCount(), 2) << bad;
    }
}

TEST_F(ShapeMovedPointsTest, PivotMovesTheListedPointsWithTheirBase)
{
    FbxShape* full = FbxShape::Create(manager, "Full");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "Full");
    blendShape->AddBlendShapeChannel(channel);
    channel->AddTargetShape(full);
    full->InitControlPoints(5);
    const std::vector<FbxVector4> before = Expected();
    for (int i = 0; i < 5; ++i) full->SetControlPointAt(before[static_cast<size_t>(i)], i);

    FbxAffineMatrix pivot;
    pivot.SetScaling(FbxVector4(2, 3, 4));
    pivot.SetTranslation(FbxVector4(1, 0, -1));
    mesh->SetPivot(pivot);
    mesh->ApplyPivot();
    EXPECT_TRUE(shape->HoldsMovedPointsOnly());
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shape->GetControlPointAt(i), full->GetControlPointAt(i)) << i;
}

TEST_F(ShapeMovedPointsTest, ACopyKeepsTheListAndBoundsCoverEveryPoint)
{
    FbxShape* copy = FbxShape::Create(manager, "Copy");
    copy->Copy(*shape);
    EXPECT_TRUE(copy->HoldsMovedPointsOnly());
    EXPECT_EQ(copy->GetMovedPointCount(), 2);
    EXPECT_EQ(copy->GetControlPointsCount(), 5);

    shape->ComputeBBox();
    const FbxDouble3 low = shape->BBoxMin.Get();
    const FbxDouble3 high = shape->BBoxMax.Get();
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(low[1], 7);
    EXPECT_EQ(high[2], 24);
}

}  // namespace shape_moved_points_test
