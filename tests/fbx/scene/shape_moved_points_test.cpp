// A shape holding only the points it moves: reads through its base geometry,
// expansion into a full copy, and the operations that move points.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxShape.h"
#include "LayerTestSupport.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

namespace shape_moved_points_test {

using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RunRows;

// Each test gets a fresh fixture: a five-point base mesh, a blend shape whose geometry is that
// mesh, one channel, and the shape under test as that channel's target, holding moved points.
class ShapeMovedPointsTest : public NodeManagerTest
{
protected:
    // The shape joins the chain before SetMovedPoints is called, and this call names no mesh; that
    // chain is the only link from the shape to the mesh here, unlike the later test that passes
    // the mesh to SetMovedPoints directly.
    void SetUp() override
    {
        // The base SetUp runs first because every Create below uses its manager.
        NodeManagerTest::SetUp();
        mesh = FbxMesh::Create(manager, "Base");
        mesh->InitControlPoints(5);
        // Point i is (i, 10+i, 20+i, 1), so point 2 is (2, 12, 22, 1); Expected() rebuilds the
        // same values.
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
        // Three entries for five points: index 3 arrives first with (-1,-1,-1,1) and again with
        // (8,8,8,1), so the tests below expect two stored moved points, indices 1 and 3.
        ASSERT_TRUE(shape->SetMovedPoints(5, indices, points, 3));
    }

    // Every point as a full copy would hold it.
    static std::vector<FbxVector4> Expected()
    {
        std::vector<FbxVector4> points;
        for (int i = 0; i < 5; ++i) points.emplace_back(i, 10 + i, 20 + i, 1);
        // Only indices 1 and 3 differ from the base formula; the (-1,-1,-1,1) given for index 3
        // appears nowhere.
        points[1] = FbxVector4(7, 7, 7, 1);
        points[3] = FbxVector4(8, 8, 8, 1);
        return points;
    }

    // Set anew by each SetUp; mesh is the base the shape reads through, and blendShape is the link
    // in between.
    FbxMesh* mesh = nullptr;
    FbxBlendShape* blendShape = nullptr;
    FbxShape* shape = nullptr;
};

TEST_F(ShapeMovedPointsTest, ListedPointsAreSortedAndTheOthersReadAsTheBases)
{
    // Two, not three: the repeated index 3 left one entry, and the list reads back sorted as 1
    // then 3.
    ASSERT_EQ(shape->GetMovedPointCount(), 2);
    EXPECT_EQ(shape->GetMovedPointIndices()[0], 1);
    EXPECT_EQ(shape->GetMovedPointIndices()[1], 3);
    // The count is the 5 passed to SetMovedPoints, not the 2 points stored.
    EXPECT_EQ(shape->GetControlPointsCount(), 5);
    const std::vector<FbxVector4> expected = Expected();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shape->GetControlPointAt(i), expected[static_cast<size_t>(i)]) << i;
    // Reads past either end, at 5 and at -1, give a default FbxVector4 instead of failing or
    // reading a base point.
    EXPECT_EQ(shape->GetControlPointAt(5), FbxVector4());
    EXPECT_EQ(shape->GetControlPointAt(-1), FbxVector4());
    // Reading single points leaves the moved-point form in place; only asking for the whole array
    // expands it, as the next test shows.
    EXPECT_TRUE(shape->HoldsMovedPointsOnly());
}

TEST_F(ShapeMovedPointsTest, TheWholeArrayExpandsIntoAFullCopy)
{
    const FbxVector4* points = shape->GetControlPoints();
    ASSERT_NE(points, nullptr);
    // Taking the array is what expands the shape: it now holds all five points itself.
    EXPECT_FALSE(shape->HoldsMovedPointsOnly());
    const std::vector<FbxVector4> expected = Expected();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(points[i], expected[static_cast<size_t>(i)]) << i;
    // From here on it is a plain copy: the base no longer shows through.
    mesh->SetControlPointAt(FbxVector4(100, 100, 100, 1), 0);
    // Point 0 still reads (0,10,20,1), the base value taken at expansion, not the (100,100,100,1)
    // now in the mesh.
    EXPECT_EQ(shape->GetControlPointAt(0), expected[0]);
}

TEST_F(ShapeMovedPointsTest, WritesExpandFirstAndAnotherInitDropsTheList)
{
    // A single write expands the shape first, so point 1 keeps its moved (7,7,7,1) and point 4,
    // which read from the base, takes the written value.
    shape->SetControlPointAt(FbxVector4(5, 5, 5, 1), 4);
    EXPECT_FALSE(shape->HoldsMovedPointsOnly());
    EXPECT_EQ(shape->GetControlPointAt(1), FbxVector4(7, 7, 7, 1));
    EXPECT_EQ(shape->GetControlPointAt(4), FbxVector4(5, 5, 5, 1));

    const int index = 0;
    const FbxVector4 point(1, 2, 3, 1);
    // On an already expanded shape SetMovedPoints succeeds and brings back the moved-point form,
    // so the next line tests InitControlPoints against a list.
    ASSERT_TRUE(shape->SetMovedPoints(5, &index, &point, 1));
    shape->InitControlPoints(2);
    EXPECT_FALSE(shape->HoldsMovedPointsOnly());
    EXPECT_EQ(shape->GetControlPointsCount(), 2);
    // Point 0 reads neither the listed (1,2,3,1) nor the base's (0,10,20,1): the new points start
    // as default vectors.
    EXPECT_EQ(shape->GetControlPointAt(0), FbxVector4());
}

// The geometry operations a shape overrides, each on a shape holding
// moved points: what each gives is what it gives on the full copy.
TEST_F(ShapeMovedPointsTest, ContentOperationsOnMovedPointsRows)
{
    // Captured by reference in every row below.
    const std::vector<FbxVector4> expected = Expected();
    // Each row runs on a new copy of the shape, which holds the moved points.
    auto copyOfShape = [this] {
        FbxShape* copy = FbxShape::Create(manager, "Copy");
        copy->Copy(*shape);
        EXPECT_TRUE(copy->HoldsMovedPointsOnly());
        // A copy that lost the list is handed on as nullptr after its EXPECT has already reported
        // the failure.
        return copy->HoldsMovedPointsOnly() ? copy : nullptr;
    };
    RunRows<FbxShape>(copyOfShape, {
        {"SetControlPointCount keeps the points below the count and zero-fills above",
         [&](FbxShape* s) {
             // Growing from 5 to 7 expands the shape; points 0 to 4 keep what they read before,
             // moved or from the base, and 5 and 6 are default.
             s->SetControlPointCount(7);
             EXPECT_FALSE(s->HoldsMovedPointsOnly());
             ASSERT_EQ(s->GetControlPointsCount(), 7);
             for (int i = 0; i < 5; ++i) EXPECT_EQ(s->GetControlPointAt(i), expected[static_cast<size_t>(i)]) << i;
             EXPECT_EQ(s->GetControlPointAt(6), FbxVector4());
             // Shrinking to 2 keeps the lowest points, so moved point 1 still reads (7,7,7,1).
             s->SetControlPointCount(2);
             EXPECT_EQ(s->GetControlPointsCount(), 2);
             EXPECT_EQ(s->GetControlPointAt(1), expected[1]);
         }},
        {"Compact keeps the list and every point it reads",
         [&](FbxShape* s) {
             // Compact leaves the form, the two listed points and the count of 5 as they were.
             s->Compact();
             EXPECT_TRUE(s->HoldsMovedPointsOnly());
             EXPECT_EQ(s->GetMovedPointCount(), 2);
             ASSERT_EQ(s->GetControlPointsCount(), 5);
             for (int i = 0; i < 5; ++i) EXPECT_EQ(s->GetControlPointAt(i), expected[static_cast<size_t>(i)]) << i;
         }},
        {"ClearContent leaves no point and no list",
         [&](FbxShape* s) {
             // A normal layer is made first so that the zero layer count shows ClearContent
             // removes layers as well as points.
             s->CreateElementNormal();
             s->ClearContent();
             EXPECT_FALSE(s->HoldsMovedPointsOnly());
             EXPECT_EQ(s->GetControlPointsCount(), 0);
             EXPECT_EQ(s->GetLayerCount(), 0);
         }},
        {"ReadContent replaces the list with the points read",
         [&](FbxShape* s) {
             // A plain two-point shape supplies the content; its point 1 is set and point 0 is
             // left at the default.
             FbxShape* plain = FbxShape::Create(manager, "Plain");
             plain->InitControlPoints(2);
             plain->SetControlPointAt(FbxVector4(4, 4, 4, 1), 1);
             MemoryStream stream;
             ASSERT_TRUE(plain->WriteContent(stream));
             // The stream is rewound so ReadContent starts at the record WriteContent just
             // produced.
             stream.Rewind();
             ASSERT_TRUE(s->ReadContent(stream));
             EXPECT_FALSE(s->HoldsMovedPointsOnly());
             // The count read, 2, replaces the 5 the list was made for.
             ASSERT_EQ(s->GetControlPointsCount(), 2);
             EXPECT_EQ(s->GetControlPointAt(1), FbxVector4(4, 4, 4, 1));
         }},
    });
}

TEST_F(ShapeMovedPointsTest, IndicesOutsideTheCountAreRefusedAndChangeNothing)
{
    // Valid indices run from 0 to count-1, so with count 5 both -1 and 5 fall outside.
    for (int bad : {-1, 5}) {
        const FbxVector4 point(1, 1, 1, 1);
        // bad is passed by address as a one-entry index array, with one matching point.
        EXPECT_FALSE(shape->SetMovedPoints(5, &bad, &point, 1)) << bad;
        EXPECT_EQ(shape->GetMovedPointCount(), 2) << bad;
    }
}

TEST_F(ShapeMovedPointsTest, PivotMovesTheListedPointsWithTheirBase)
{
    // A second target on its own channel of the same blend shape, filled point by point with the
    // values the moved shape reads, so it serves as the reference for the pivot.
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
    // Applying the pivot to the base does not expand the moved shape.
    EXPECT_TRUE(shape->HoldsMovedPointsOnly());
    // Moved and unmoved points alike must match the transformed full copy; the expected values
    // come from full rather than from numbers written here.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(shape->GetControlPointAt(i), full->GetControlPointAt(i)) << i;
}

TEST_F(ShapeMovedPointsTest, ACopyKeepsTheListAndBoundsCoverEveryPoint)
{
    FbxShape* copy = FbxShape::Create(manager, "Copy");
    copy->Copy(*shape);
    EXPECT_TRUE(copy->HoldsMovedPointsOnly());
    EXPECT_EQ(copy->GetMovedPointCount(), 2);
    // The copy reports 5 points while holding 2.
    EXPECT_EQ(copy->GetControlPointsCount(), 5);

    // Bounds use all five points, base and moved: x is 0,7,2,8,4 giving low 0; y is 10,7,12,8,14
    // giving low 7 from moved point 1; z is 20,7,22,8,24 giving high 24 from base point 4.
    shape->ComputeBBox();
    const FbxDouble3 low = shape->BBoxMin.Get();
    const FbxDouble3 high = shape->BBoxMax.Get();
    EXPECT_EQ(low[0], 0);
    EXPECT_EQ(low[1], 7);
    EXPECT_EQ(high[2], 24);
}

TEST_F(ShapeMovedPointsTest, MemoryUsageIsTheSameInEveryFormOfThePoints)
{
    // The size of a geometry, 32 bytes a point and the layers': whatever
    // form a shape holds its points in, and whatever the geometry's class.
    const int expected = static_cast<int>(sizeof(FbxGeometryBase)) + 5 * 32;
    // Five points made by InitControlPoints and never moved: the baseline form.
    FbxShape* plain = FbxShape::Create(manager, "Plain");
    plain->InitControlPoints(5);
    FbxShape* copy = FbxShape::Create(manager, "Copy");
    copy->Copy(*shape);
    ASSERT_TRUE(copy->HoldsMovedPointsOnly());
    FbxShape* expanded = FbxShape::Create(manager, "Expanded");
    expanded->Copy(*shape);
    // Called only to expand the shape; the returned pointer is not needed.
    expanded->GetControlPoints();
    ASSERT_FALSE(expanded->HoldsMovedPointsOnly());
    const struct
    {
        const char* form;
        const FbxGeometryBase* geometry;
    } rows[] = {{"moved points", shape}, {"a copy of them", copy}, {"expanded", expanded},
                {"a plain shape", plain}, {"the base mesh", mesh}};
    // Each geometry counts 5 points, sizeof(FbxGeometryBase) plus 160 bytes, even the moved shape
    // that holds only 2.
    for (const auto& row : rows) EXPECT_EQ(row.geometry->GetMemoryUsage(), expected) << row.form;

    // A layer counts the same on a shape holding moved points.
    shape->CreateElementNormal();
    plain->CreateElementNormal();
    // Creating a layer does not expand the moved shape.
    EXPECT_TRUE(shape->HoldsMovedPointsOnly());
    EXPECT_EQ(shape->GetMemoryUsage(), plain->GetMemoryUsage());
    // The layer's own MemoryUsage is the whole difference from the layerless figure.
    EXPECT_EQ(shape->GetMemoryUsage(), expected + shape->GetLayer(0)->MemoryUsage());
}

// Nothing but an edit of the shape changes its points: every event that
// could change what a shape holding moved points reads leaves it equal to a
// shape filled point by point with the same values.
struct ShapeEvent
{
    // name labels the row; happen gets every object of the chain, and each row ignores those it
    // does not touch.
    const char* name;
    std::function<void(FbxMesh* mesh, FbxBlendShape* blendShape, FbxBlendShapeChannel* channel, FbxShape* moved,
                       FbxShape* plain)>
        happen;
    // Done to the base before the shapes are made, when given.
    std::function<void(FbxMesh* mesh)> before = {};
};

// Serializes a shape's content to memory so two shapes can be compared byte for byte; a failed
// write is reported, but its bytes are still returned.
std::vector<unsigned char> ContentOf(const FbxShape* shape)
{
    MemoryStream stream;
    EXPECT_TRUE(shape->WriteContent(stream));
    return stream.bytes;
}

// For each event a fresh base, a moved-point shape and a plain shape with the same values are
// built and chained; after the event both must agree point by point, in their written content and
// in the full array.
TEST_F(NodeManagerTest, AShapeHoldingMovedPointsChangesOnlyWhenEdited)
{
    using M = FbxMesh*;
    using B = FbxBlendShape*;
    using C = FbxBlendShapeChannel*;
    using S = FbxShape*;
    FbxAffineMatrix pivot;
    pivot.SetScaling(FbxVector4(2, 3, 4));
    pivot.SetTranslation(FbxVector4(1, 0, -1));
    // A value no base point holds, so any leak of it into the shapes shows up.
    const FbxVector4 elsewhere(-50, -60, -70, 1);
    // Filled by one row's before step and read by that row's happen step, both capturing it by
    // reference.
    FbxVector4* early = nullptr;
    const std::vector<ShapeEvent> events = {
        {"nothing happens", [](M, B, C, S, S) {}},
        {"a base point is set", [&](M mesh, B, C, S, S) { mesh->SetControlPointAt(elsewhere, 0); }},
        {"a base point is written through the array", [&](M mesh, B, C, S, S) { mesh->GetControlPoints()[0] = elsewhere; }},
        {"a base point is written through an array taken before the shapes were made",
         [&](M, B, C, S, S) { early[0] = elsewhere; }, [&](M mesh) { early = mesh->GetControlPoints(); }},
        {"the base points are made anew", [](M mesh, B, C, S, S) { mesh->InitControlPoints(5); }},
        {"the base loses points", [](M mesh, B, C, S, S) { mesh->SetControlPointCount(2); }},
        {"the base content is cleared", [](M mesh, B, C, S, S) { mesh->ClearContent(); }},
        {"the base mesh is reset", [](M mesh, B, C, S, S) { mesh->Reset(); }},
        {"the base reads a content record",
         [&](M mesh, B, C, S, S) {
             MemoryStream stream;
             // Eight bytes: two int32 zeros.
             const int32_t record[] = {0, 0};  // no points, no layers
             stream.Write(record, sizeof record);
             // Rewound so ReadContent reads the two zeros from the start.
             stream.Rewind();
             mesh->ReadContent(stream);
         }},
        {"the base is destroyed", [](M mesh, B, C, S, S) { mesh->Destroy(); }},
        {"the shapes leave their channel",
         [](M, B, C channel, S moved, S plain) {
             channel->RemoveTargetShape(moved);
             channel->RemoveTargetShape(plain);
         }},
        {"the shapes are reset",
         [](M, B, C, S moved, S plain) {
             moved->Reset();
             plain->Reset();
         }},
        {"the channel is reset", [](M, B, C channel, S, S) { channel->Reset(); }},
        {"the blend shape is reset", [](M, B blendShape, C, S, S) { blendShape->Reset(); }},
        {"the blend shape loses its geometry", [](M, B blendShape, C, S, S) { blendShape->SetGeometry(nullptr); }},
        {"the geometry lets its blend shapes go", [](M mesh, B, C, S, S) { mesh->DisconnectBlendShapes(); }},
        {"the shapes leave, then a base point is set",
         [&](M mesh, B, C channel, S moved, S plain) {
             channel->RemoveTargetShape(moved);
             channel->RemoveTargetShape(plain);
             mesh->SetControlPointAt(elsewhere, 2);
         }},
        {"the pivot moves the base and its targets",
         [&](M mesh, B, C, S, S) {
             mesh->SetPivot(pivot);
             mesh->ApplyPivot();
         }},
        {"the pivot moves the base after the shapes left",
         [&](M mesh, B, C channel, S moved, S plain) {
             channel->RemoveTargetShape(moved);
             channel->RemoveTargetShape(plain);
             mesh->SetPivot(pivot);
             mesh->ApplyPivot();
         }},
    };
    ForEachRow(events, [&](const ShapeEvent& event) {
        FbxMesh* mesh = FbxMesh::Create(manager, "Base");
        mesh->InitControlPoints(5);
        for (int i = 0; i < 5; ++i) mesh->SetControlPointAt(FbxVector4(i, 10 + i, 20 + i, 1), i);
        // before is an empty std::function unless a row gives one, and an empty one tests false.
        if (event.before) event.before(mesh);
        // As the converter does: the moved points first, the chain after.
        FbxShape* moved = FbxShape::Create(manager, "Moved");
        const int indices[] = {1, 3};
        const FbxVector4 points[] = {FbxVector4(7, 7, 7, 1), FbxVector4(8, 8, 8, 1)};
        // This overload names the mesh, so the shape holds its points before any blend shape or
        // channel exists.
        ASSERT_TRUE(moved->SetMovedPoints(mesh, 5, indices, points, 2));
        FbxShape* plain = FbxShape::Create(manager, "Plain");
        plain->InitControlPoints(5);
        // Plain copies the base after before has run, so both shapes start from the same base
        // values.
        for (int i = 0; i < 5; ++i) plain->SetControlPointAt(mesh->GetControlPointAt(i), i);
        plain->SetControlPointAt(points[0], 1);
        plain->SetControlPointAt(points[1], 3);
        FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "Morphs");
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "Smile");
        blendShape->AddBlendShapeChannel(channel);
        channel->AddTargetShape(moved);
        channel->AddTargetShape(plain);
        mesh->AddDeformer(blendShape);
        // Checked before the event so each row starts from a shape reading the base's points in
        // place.
        ASSERT_TRUE(moved->SharesPointsWith(*mesh));

        event.happen(mesh, blendShape, channel, moved, plain);

        // Asserted rather than expected, because the loops below index by plain's count.
        ASSERT_EQ(moved->GetControlPointsCount(), plain->GetControlPointsCount());
        for (int i = 0; i < plain->GetControlPointsCount(); ++i)
            EXPECT_EQ(moved->GetControlPointAt(i), plain->GetControlPointAt(i)) << i;
        EXPECT_EQ(ContentOf(moved), ContentOf(plain));
        // The whole array is taken last because it expands the moved shape; the checks above ran
        // on its moved-point form.
        const FbxVector4* whole = moved->GetControlPoints();
        for (int i = 0; i < plain->GetControlPointsCount(); ++i)
            EXPECT_EQ(whole[i], plain->GetControlPointAt(i)) << i;
    });
}

TEST_F(NodeManagerTest, ShapesKeepTheirPointsWhenTheirBaseChangesAndEnds)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "Base");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(FbxVector4(i, i, i, 1), i);
    std::vector<FbxShape*> shapes;
    for (int k = 0; k < 3; ++k) {
        const FbxVector4 point(100 + k, 0, 0, 1);
        const int index = k;
        shapes.push_back(FbxShape::Create(manager, "Shape"));
        // Shape k moves only point k, to (100+k, 0, 0, 1); every shape takes the mesh directly.
        ASSERT_TRUE(shapes.back()->SetMovedPoints(mesh, 3, &index, &point, 1));
    }
    // A copy reads what its source reads, and all read the base's points as
    // they are (the writer then needs none of them in full).
    FbxShape* copy = FbxShape::Create(manager, "Copy");
    copy->Copy(*shapes[0]);
    for (FbxShape* shape : {shapes[0], shapes[1], shapes[2], copy}) EXPECT_TRUE(shape->SharesPointsWith(*mesh));

    // The base is edited, then the base and one of the shapes that read it are destroyed.
    mesh->SetControlPointAt(FbxVector4(-1, -1, -1, 1), 1);
    mesh->Destroy();
    shapes[1]->Destroy();
    // Still holding only their moved points, read against the old base.
    for (FbxShape* shape : {shapes[0], shapes[2], copy}) EXPECT_TRUE(shape->HoldsMovedPointsOnly());
    EXPECT_EQ(shapes[0]->GetControlPointAt(0), FbxVector4(100, 0, 0, 1));
    // Point 1 reads (1,1,1,1), the base value before the edit above, not (-1,-1,-1,1).
    EXPECT_EQ(shapes[0]->GetControlPointAt(1), FbxVector4(1, 1, 1, 1));
    // Destroying shapes[1], which moved point 1, leaves shapes[2] reading that point from the old
    // base.
    EXPECT_EQ(shapes[2]->GetControlPointAt(1), FbxVector4(1, 1, 1, 1));
    EXPECT_EQ(shapes[2]->GetControlPointAt(2), FbxVector4(102, 0, 0, 1));
    // The copy follows shapes[0], which moved only point 0, so point 2 is the old base's
    // (2,2,2,1).
    EXPECT_EQ(copy->GetControlPointAt(2), FbxVector4(2, 2, 2, 1));
}

}  // namespace shape_moved_points_test
