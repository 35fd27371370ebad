#include "AnimSceneManager.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geometry_shape_anim_test {

// A scene with a take "Take 001" (one layer) and geometry under a node; the
// geometry has a skin first, then one blend shape with the channels given.
class GeometryShapeAnimTest : public AnimSceneManagerTest
{
protected:
    void SetUp() override
    {
        AnimSceneManagerTest::SetUp();
        if (HasFatalFailure()) return;
        mStack = FbxAnimStack::Create(mScene, "Take 001");
        mLayer = FbxAnimLayer::Create(mScene, "Base Layer");
        ASSERT_TRUE(mScene && mStack && mLayer);
        mStack->AddMember(mLayer);
    }

    // channels[c] lists the names of channel c's target shapes.
    template <class G>
    G* NewGeometry(const char* name, const std::vector<std::vector<std::string>>& channels, bool onNode = true)
    {
        G* geometry = G::Create(mScene, name);
        EXPECT_NE(geometry, nullptr);
        if (onNode)
        {
            FbxNode* node = FbxNode::Create(mScene, (std::string(name) + "Node").c_str());
            node->SetNodeAttribute(geometry);
            mScene->GetRootNode()->AddChild(node);
        }
        geometry->AddDeformer(FbxSkin::Create(mScene, "skin"));
        FbxBlendShape* blendShape = FbxBlendShape::Create(mScene, "MorphBlends");
        geometry->AddDeformer(blendShape);
        for (const auto& targets : channels)
        {
            FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(mScene, targets.front().c_str());
            blendShape->AddBlendShapeChannel(channel);
            for (const std::string& target : targets)
                channel->AddTargetShape(FbxShape::Create(mScene, target.c_str()));
        }
        return geometry;
    }

    FbxProperty Percent(FbxGeometry* geometry, int channel)
    {
        auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(0, FbxDeformer::eBlendShape));
        return blendShape->GetBlendShapeChannel(channel)->DeformPercent;
    }

    static std::vector<std::string> ShapeNames(FbxGeometry* geometry)
    {
        std::vector<std::string> names;
        for (int b = 0; b < geometry->GetDeformerCount(FbxDeformer::eBlendShape); ++b)
        {
            auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(b, FbxDeformer::eBlendShape));
            for (int c = 0; c < blendShape->GetBlendShapeChannelCount(); ++c)
                for (int t = 0; t < blendShape->GetBlendShapeChannel(c)->GetTargetShapeCount(); ++t)
                    names.push_back(blendShape->GetBlendShapeChannel(c)->GetTargetShape(t)->GetName());
        }
        return names;
    }

    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
};

// The blend shape index counts blend shapes only: the skin in front of it
// does not shift it.
TEST_F(GeometryShapeAnimTest, ShapeChannelIsTheDeformPercentCurveOfTheChannel)
{
    FbxMesh* mesh = NewGeometry<FbxMesh>("mesh", {{"smile"}, {"blink"}});
    FbxStatus status;
    EXPECT_EQ(mesh->GetShapeChannel(0, 1, nullptr, true, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_EQ(mesh->GetShapeChannel(0, 1, mLayer, false, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 0);

    FbxAnimCurve* curve = mesh->GetShapeChannel(0, 1, mLayer, true, &status);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(mesh->GetShapeChannel(0, 1, mLayer, false, &status), curve);
    EXPECT_EQ(mesh->GetShapeChannel(0, 1, mLayer, true, &status), curve);
    EXPECT_NE(Percent(mesh, 1).GetCurveNode(mLayer), nullptr);
    EXPECT_EQ(Percent(mesh, 0).GetCurveNode(mLayer), nullptr);

    const struct
    {
        int blendShape;
        int channel;
    } outside[] = {{1, 0}, {-1, 0}, {0, 2}, {0, -1}};
    for (const auto& row : outside)
    {
        SCOPED_TRACE(std::to_string(row.blendShape) + "," + std::to_string(row.channel));
        EXPECT_EQ(mesh->GetShapeChannel(row.blendShape, row.channel, mLayer, true, &status), nullptr);
        EXPECT_EQ(status.GetCode(), 4);
    }
    EXPECT_EQ(mScene->GetSrcObjectCount(FbxAnimCurve::ClassId), 1);
}

// A mesh keeps its shape names; the curve node of the shape's property (the
// mesh's own property named after the shape, else the channel's percent)
// takes the shape name, and a restore gives it the " (Shape)" name.
TEST_F(GeometryShapeAnimTest, MeshRecordsAndRestoresShapeNames)
{
    FbxMesh* mesh = NewGeometry<FbxMesh>("mesh", {{"smile"}, {"wink (Shape)"}, {"blink"}});
    mesh->AddDoubleProperty("smile");
    FbxAnimCurveNode* smile = mesh->FindProperty("smile").CreateCurveNode(mLayer);
    FbxAnimCurveNode* wink = Percent(mesh, 1).CreateCurveNode(mLayer);
    ASSERT_TRUE(smile && wink);
    EXPECT_EQ(Percent(mesh, 2).GetCurveNode(mLayer), nullptr);

    mesh->RecordShapeNames("Take 001");
    EXPECT_EQ(ShapeNames(mesh), (std::vector<std::string>{"smile", "wink (Shape)", "blink"}));
    EXPECT_STREQ(smile->GetName(), "smile");
    EXPECT_STREQ(wink->GetName(), "wink (Shape)");

    mesh->RestoreShapeNames("Take 001");
    EXPECT_EQ(ShapeNames(mesh), (std::vector<std::string>{"smile", "wink (Shape)", "blink"}));
    EXPECT_STREQ(smile->GetName(), "smile (Shape)");
    // The suffix is not doubled.
    EXPECT_STREQ(wink->GetName(), "wink (Shape)");

    // Another take, or an empty one, finds no curve node: nothing changes.
    smile->SetName("kept");
    mesh->RestoreShapeNames("Take 002");
    mesh->RestoreShapeNames("");
    EXPECT_STREQ(smile->GetName(), "kept");
    mesh->ClearShapeNames();
    mesh->RestoreShapeNames("Take 001");
    EXPECT_STREQ(smile->GetName(), "kept");
}

// Other geometry numbers its shapes while converted and gets its own names
// back on restore.
TEST_F(GeometryShapeAnimTest, OtherGeometryNumbersItsShapes)
{
    std::vector<std::string> targets;
    for (int i = 0; i < 10; ++i)
        targets.push_back("t" + std::to_string(i));
    FbxGeometry* geometry = NewGeometry<FbxGeometry>("patch", {targets});
    FbxAnimCurveNode* percent = Percent(geometry, 0).CreateCurveNode(mLayer);
    ASSERT_NE(percent, nullptr);

    geometry->RecordShapeNames("Take 001");
    std::vector<std::string> numbered = ShapeNames(geometry);
    ASSERT_EQ(numbered.size(), 10u);
    EXPECT_EQ(numbered[0], "Shape 01");
    EXPECT_EQ(numbered[8], "Shape 09");
    EXPECT_EQ(numbered[9], "Shape 10");
    // All ten share the channel's percent; the last record named it.
    EXPECT_STREQ(percent->GetName(), "t9");

    geometry->RestoreShapeNames("Take 001", 0);
    EXPECT_EQ(ShapeNames(geometry)[0], "t0");
    EXPECT_STREQ(percent->GetName(), "Shape 01 (Shape)");
    geometry->RestoreShapeNames("Take 001");
    EXPECT_EQ(ShapeNames(geometry), targets);
    EXPECT_STREQ(percent->GetName(), "Shape 10 (Shape)");
}

// Recording one index ahead of the tables leaves the indices before it
// empty: restoring one of those must not hand it another shape's names.
TEST_F(GeometryShapeAnimTest, RecordsOutOfOrderRestoreOnlyTheirOwnIndex)
{
    FbxGeometry* geometry = NewGeometry<FbxGeometry>("patch", {{"a"}, {"b"}, {"c"}}, false);
    for (int c = 0; c < 3; ++c)
        Percent(geometry, c).CreateCurveNode(mLayer);
    FbxNode* node = FbxNode::Create(mScene, "late");
    mScene->GetRootNode()->AddChild(node);

    // Not used by a node yet: the whole-geometry form does nothing.
    geometry->RecordShapeNames("Take 001");
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "b", "c"}));

    node->SetNodeAttribute(geometry);
    const int outside[] = {-1, 3};
    for (int index : outside)
        geometry->RecordShapeNames("Take 001", index);
    geometry->RecordShapeNames("", 0);
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "b", "c"}));

    geometry->RecordShapeNames("Take 001", 2);
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "b", "Shape 03"}));
    geometry->RestoreShapeNames("Take 001", 0);
    geometry->RestoreShapeNames("Take 001", 1);
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "b", "Shape 03"}));
    geometry->RestoreShapeNames("Take 001", 2);
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "b", "c"}));
    // The names left in the tables go with the geometry (the sanitizer build
    // checks that none is lost).
    geometry->Destroy();
}

// A shape found through its channel always has that channel, so a shape
// with nothing to record under is one whose channel lost its percent
// property while the geometry has none of the shape's name: it keeps its
// name, and a shape recorded after it is recorded as ever.
TEST_F(GeometryShapeAnimTest, AShapeWithNeitherPropertyNorPercentIsLeftAlone)
{
    FbxGeometry* geometry = NewGeometry<FbxGeometry>("patch", {{"a"}, {"b"}});
    auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(0, FbxDeformer::eBlendShape));
    FbxBlendShapeChannel* bare = blendShape->GetBlendShapeChannel(0);
    FbxAnimCurveNode* percent = Percent(geometry, 1).CreateCurveNode(mLayer);
    ASSERT_NE(percent, nullptr);
    bare->DeformPercent.Destroy();
    ASSERT_FALSE(bare->DeformPercent.IsValid());
    ASSERT_FALSE(geometry->FindProperty("a").IsValid());

    geometry->RecordShapeNames("Take 001");
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "Shape 02"}));
    EXPECT_STREQ(percent->GetName(), "b");
    geometry->RestoreShapeNames("Take 001");
    EXPECT_EQ(ShapeNames(geometry), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(percent->GetName(), "Shape 02 (Shape)");
}

}  // namespace geometry_shape_anim_test
