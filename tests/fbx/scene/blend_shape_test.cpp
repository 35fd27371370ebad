/*
 * Checks how blend shapes, their channels and their target shapes link to each other and to a
 * mesh, creating every object through the fixture's manager. BuildMorphRig builds the common
 * starting point: a mesh with one blend shape holding one channel and one full-weight shape per
 * morph. The tests expect a channel to keep one full weight per target, in target order, through
 * adds, removals, moves between channels, resets, copies and a failing allocation. They also cover
 * copy, clone and destroy of the whole chain, and the mesh-level shape lookups that count blend
 * shape deformers only.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxCluster.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxShape.h"
#include "fbx/scene/FbxSkin.h"

namespace blend_shape_test {

// Returns the single type flag, or text such as "(2 flags)" for any other count, so a failed
// comparison shows how many flags came back instead of one picked at random.
std::string OnlyTypeFlag(const FbxObject& object)
{
    FbxStringList flags = object.GetTypeFlags();
    return flags.GetCount() == 1 ? flags.GetStringAt(0) : "(" + std::to_string(flags.GetCount()) + " flags)";
}

// Targets and weights of a channel side by side; a mismatch in length shows
// as its own failure.
void ExpectTargets(const FbxBlendShapeChannel* channel, const std::vector<const FbxShape*>& shapes,
                   const std::vector<double>& weights)
{
    // On a count mismatch the ASSERT returns from this helper only, so the loop never indexes past
    // the end of shapes or weights and the calling test keeps running.
    ASSERT_EQ(channel->GetTargetShapeCount(), static_cast<int>(shapes.size()));
    for (int i = 0; i < channel->GetTargetShapeCount(); ++i) {
        EXPECT_EQ(channel->GetTargetShape(i), shapes[static_cast<size_t>(i)]) << "target " << i;
        // Weights are compared exactly, because every weight in these tests is set as a literal
        // and never computed.
        EXPECT_EQ(channel->GetTargetShapeFullWeights()[i], weights[static_cast<size_t>(i)]) << "weight " << i;
    }
}

// The converter's road: a mesh with points, one blend shape "MorphBlends"
// with one channel and one shape per morph.
struct MorphRig
{
    FbxMesh* mesh = nullptr;
    FbxBlendShape* blendShape = nullptr;
    // channels[m] and shapes[m] belong to morph m, in creation order, which matches the blend
    // shape's channel index m.
    std::vector<FbxBlendShapeChannel*> channels;
    std::vector<FbxShape*> shapes;
};

// Every object is created in the given container. Mesh point i sits at (i, 0, 0), and in morph m
// it moves to (i, m + 1, 0). So with 3 points, shape 1's point 2 is (2, 2, 0, 1), the value the
// copy and clone test checks.
template <class Container>
MorphRig BuildMorphRig(Container* container, int pointCount, int morphCount)
{
    MorphRig rig;
    rig.mesh = FbxMesh::Create(container, "U_CharMesh");
    rig.mesh->InitControlPoints(pointCount);
    for (int i = 0; i < pointCount; ++i) rig.mesh->SetControlPointAt(FbxVector4(i, 0, 0, 1), i);
    rig.blendShape = FbxBlendShape::Create(container, "MorphBlends");
    for (int m = 0; m < morphCount; ++m) {
        // The channel and shape of morph m share the name "m.morph", for example "0.morph"; the
        // clone test reads it back.
        std::string name = std::to_string(m) + ".morph";
        FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(container, name.c_str());
        FbxShape* shape = FbxShape::Create(container, name.c_str());
        shape->InitControlPoints(pointCount);
        FbxVector4* points = shape->GetControlPoints();
        for (int i = 0; i < pointCount; ++i) points[i] = FbxVector4(i, m + 1.0, 0, 1);
        // A shape's base geometry is reached through its channel and the blend shape, so it
        // becomes the mesh only once AddDeformer below has run.
        rig.blendShape->AddBlendShapeChannel(channel);
        // Each rig target gets weight 100, the value later tests expect for every rig shape.
        channel->AddTargetShape(shape, 100.0);
        rig.channels.push_back(channel);
        rig.shapes.push_back(shape);
    }
    // With morphCount 0 the empty blend shape is still attached;
    // GeometryShapeOperationsCountBlendShapesOnly removes it and re-adds it after a skin.
    rig.mesh->AddDeformer(rig.blendShape);
    return rig;
}

// Resize handler that makes every reallocation fail by returning null.
void* FailingResize(void*, size_t) { return nullptr; }


// Each row pairs a class with the parent class it must derive from and the three names
// ExpectClassRecords checks against its class record.
TEST_F(NodeManagerTest, BlendShapeClassRecords)
{
    ExpectClassRecords({
        {&FbxBlendShape::ClassId, &FbxDeformer::ClassId, "Deformer", "BlendShape", "Deformer::"},
        {&FbxBlendShapeChannel::ClassId, &FbxSubDeformer::ClassId, "Deformer", "BlendShapeChannel", "SubDeformer::"},
        {&FbxShape::ClassId, &FbxGeometryBase::ClassId, "Geometry", "Shape", "Geometry::"},
    });
}

// On fresh objects the test expects no extra properties on a blend shape over a plain object,
// exactly one (DeformPercent) on a channel, and none on a shape over a geometry base; every link
// getter starts out null.
TEST_F(NodeManagerTest, FreshBlendShapeChannelAndShape)
{
    FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "");
    ASSERT_NE(blendShape, nullptr);
    EXPECT_EQ(blendShape->GetDeformerType(), FbxDeformer::eBlendShape);
    EXPECT_EQ(OnlyTypeFlag(*blendShape), "Deformer");
    EXPECT_EQ(blendShape->GetBlendShapeChannelCount(), 0);
    // Index 0 on an empty blend shape yields null rather than failing.
    EXPECT_EQ(blendShape->GetBlendShapeChannel(0), nullptr);
    EXPECT_EQ(blendShape->GetGeometry(), nullptr);
    FbxObject* plain = FbxObject::Create(manager, "");
    EXPECT_EQ(blendShape->GetPropertyCount(), plain->GetPropertyCount());

    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "");
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->GetSubDeformerType(), FbxSubDeformer::eBlendShapeChannel);
    EXPECT_EQ(OnlyTypeFlag(*channel), "SubDeformer");
    EXPECT_EQ(channel->GetPropertyCount(), plain->GetPropertyCount() + 1);
    FbxProperty percent = channel->FindProperty("DeformPercent");
    ASSERT_TRUE(percent.IsValid());
    EXPECT_STREQ(percent.GetPropertyDataType().GetName(), "Number");
    EXPECT_EQ(percent.GetValueType(), 12);
    EXPECT_TRUE(percent.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_EQ(percent.GetDouble(), 0.0);
    EXPECT_EQ(channel->GetTargetShapeCount(), 0);
    // With no targets the weight array pointer is null, not an empty allocation.
    EXPECT_EQ(channel->GetTargetShapeFullWeights(), nullptr);
    EXPECT_EQ(channel->GetBlendShapeDeformer(), nullptr);

    FbxShape* shape = FbxShape::Create(manager, "");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->GetAttributeType(), FbxNodeAttribute::eShape);
    EXPECT_EQ(OnlyTypeFlag(*shape), "Shape");
    FbxGeometryBase* base = FbxGeometryBase::Create(manager, "");
    EXPECT_EQ(shape->GetPropertyCount(), base->GetPropertyCount());
    EXPECT_EQ(shape->GetControlPointsCount(), 0);
    EXPECT_EQ(shape->GetControlPointIndicesCount(), 0);
    EXPECT_EQ(shape->GetBlendShapeChannel(), nullptr);
    EXPECT_EQ(shape->GetBaseGeometry(), nullptr);

    // A negative index is ignored, so the count stays 0.
    shape->AddControlPointIndex(-1);
    EXPECT_EQ(shape->GetControlPointIndicesCount(), 0);
    // Indices are stored in the order given, unsorted: 7 then 3, so index 1 reads 3.
    shape->AddControlPointIndex(7);
    shape->AddControlPointIndex(3);
    ASSERT_EQ(shape->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(shape->GetControlPointIndices()[1], 3);
    // Growing the index count to 4 fills the new slots with 0.
    shape->SetControlPointIndicesCount(4);
    EXPECT_EQ(shape->GetControlPointIndicesCount(), 4);
    EXPECT_EQ(shape->GetControlPointIndices()[3], 0);
}

// Every operation that touches a channel's targets leaves exactly one weight
// per target, in target order.
TEST_F(NodeManagerTest, ChannelWeightsStayParallelToTargets)
{
    // other is the channel s2 moves into; stranger never joins channel and is used to remove a
    // shape that is not a target.
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "c");
    FbxBlendShapeChannel* other = FbxBlendShapeChannel::Create(manager, "other");
    FbxShape* s1 = FbxShape::Create(manager, "s1");
    FbxShape* s2 = FbxShape::Create(manager, "s2");
    FbxShape* s3 = FbxShape::Create(manager, "s3");
    FbxShape* stranger = FbxShape::Create(manager, "stranger");

    // Each step runs one operation on the fixed set of objects, then states what it must return
    // and the channel's targets and weights afterwards; steps run in order, each starting from the
    // state the previous one left.
    struct Step
    {
        const char* what;
        // A plain function pointer, so the table's lambdas cannot capture; they receive channel,
        // other, s1, s2, s3 and stranger as arguments, in that order.
        bool (*run)(FbxBlendShapeChannel*, FbxBlendShapeChannel*, FbxShape*, FbxShape*, FbxShape*, FbxShape*);
        bool expected;
        std::vector<const FbxShape*> shapes;
        std::vector<double> weights;
    };
    // Weight trace: s1 at 100, s2 at 50 and s3 at 25 give [100, 50, 25]; removing s1 shifts this
    // to [50, 25]; s2 moving away leaves [25]; s1 rejoining appends 100, giving [25, 100]; s3's
    // reset leaves [100]. Null and duplicate adds, and removing a non-target, return failure and
    // change nothing.
    const std::vector<Step> steps = {
        {"add s1", [](auto* c, auto*, auto* a, auto*, auto*, auto*) { return c->AddTargetShape(a, 100.0); }, true,
         {s1}, {100.0}},
        {"add null", [](auto* c, auto*, auto*, auto*, auto*, auto*) { return c->AddTargetShape(nullptr, 30.0); },
         false, {s1}, {100.0}},
        {"add s2", [](auto* c, auto*, auto*, auto* b, auto*, auto*) { return c->AddTargetShape(b, 50.0); }, true,
         {s1, s2}, {100.0, 50.0}},
        {"add s1 again", [](auto* c, auto*, auto* a, auto*, auto*, auto*) { return c->AddTargetShape(a, 10.0); },
         false, {s1, s2}, {100.0, 50.0}},
        {"add s3", [](auto* c, auto*, auto*, auto*, auto* s, auto*) { return c->AddTargetShape(s, 25.0); }, true,
         {s1, s2, s3}, {100.0, 50.0, 25.0}},
        {"remove s1", [](auto* c, auto*, auto* a, auto*, auto*, auto*) { return c->RemoveTargetShape(a) == a; },
         true, {s2, s3}, {50.0, 25.0}},
        {"remove a stranger",
         [](auto* c, auto*, auto*, auto*, auto*, auto* x) { return c->RemoveTargetShape(x) != nullptr; }, false,
         {s2, s3}, {50.0, 25.0}},
        {"remove null",
         [](auto* c, auto*, auto*, auto*, auto*, auto*) { return c->RemoveTargetShape(nullptr) != nullptr; }, false,
         {s2, s3}, {50.0, 25.0}},
        // A shape moved to another channel takes its weight out of this one.
        {"s2 joins the other channel",
         [](auto*, auto* o, auto*, auto* b, auto*, auto*) { return b->SetBlendShapeChannel(o); }, true, {s3},
         {25.0}},
        {"s1 joins this channel",
         [](auto* c, auto*, auto* a, auto*, auto*, auto*) { return a->SetBlendShapeChannel(c); }, true, {s3, s1},
         {25.0, 100.0}},
        {"s3 resets", [](auto*, auto*, auto*, auto*, auto* s, auto*) { s->Reset(); return true; }, true, {s1},
         {100.0}},
    };
    // SCOPED_TRACE tags every failure in this iteration with the step's name, including failures
    // inside ExpectTargets.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.run(channel, other, s1, s2, s3, stranger), step.expected);
        ExpectTargets(channel, step.shapes, step.weights);
    }
    // s2 arrived in other with weight 100, not the 50 it had in channel.
    ExpectTargets(other, {s2}, {100.0});
    EXPECT_EQ(channel->GetTargetShapeIndex(s1), 0);
    EXPECT_EQ(channel->GetTargetShapeIndex(s2), -1);
    EXPECT_EQ(s2->GetBlendShapeChannel(), other);
    // Resetting s3 also cut its link to the channel.
    EXPECT_EQ(s3->GetBlendShapeChannel(), nullptr);
}

TEST_F(NodeManagerTest, FailedWeightAppendConnectsNothing)
{
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "c");
    FbxShape* first = FbxShape::Create(manager, "first");
    FbxShape* second = FbxShape::Create(manager, "second");
    ASSERT_TRUE(channel->AddTargetShape(first, 80.0));
    // The weight array is full (one of one): the next append must grow it.
    FbxReallocProc saved = FbxMemGetResizeHandler();
    FbxMemSetResizeHandler(&FailingResize);
    const bool added = channel->AddTargetShape(second, 40.0);
    FbxMemSetResizeHandler(saved);
    // A failed append leaves the channel and the shape unconnected, so targets and weights stay
    // one-to-one.
    EXPECT_FALSE(added);
    ExpectTargets(channel, {first}, {80.0});
    EXPECT_EQ(second->GetBlendShapeChannel(), nullptr);
}

TEST_F(NodeManagerTest, ChannelWeightResizeAndReset)
{
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "c");
    std::vector<FbxShape*> shapes;
    for (int i = 0; i < 3; ++i) {
        shapes.push_back(FbxShape::Create(manager, ""));
        // The three weights are 10, 20 and 30.
        channel->AddTargetShape(shapes.back(), 10.0 * (i + 1));
    }
    // A negative size is refused and the weights stay as they were.
    EXPECT_FALSE(channel->ResizeTargetShapeFullWeights(-1));
    EXPECT_EQ(channel->GetTargetShapeFullWeights()[2], 30.0);
    // Growing to 5 pads the new slots with 0; shrinking back to 3 makes the length match the three
    // targets again.
    EXPECT_TRUE(channel->ResizeTargetShapeFullWeights(5));
    EXPECT_EQ(channel->GetTargetShapeFullWeights()[4], 0.0);
    EXPECT_TRUE(channel->ResizeTargetShapeFullWeights(3));

    channel->DeformPercent.Set(60.0);
    // Reset sets DeformPercent back to 0, drops every target and the weight array, and unlinks
    // each shape.
    channel->Reset();
    EXPECT_EQ(channel->DeformPercent.Get(), 0.0);
    EXPECT_EQ(channel->GetTargetShapeCount(), 0);
    EXPECT_EQ(channel->GetTargetShapeFullWeights(), nullptr);
    for (FbxShape* shape : shapes) EXPECT_EQ(shape->GetBlendShapeChannel(), nullptr);
}

TEST_F(NodeManagerTest, BlendShapeChainThroughAddRemoveAndReset)
{
    // Four points and four morphs, so channel and shape indices run 0 to 3.
    MorphRig rig = BuildMorphRig(manager, 4, 4);
    ASSERT_EQ(rig.blendShape->GetBlendShapeChannelCount(), 4);
    EXPECT_EQ(rig.blendShape->GetBlendShapeChannel(3), rig.channels[3]);
    // Out-of-range indices on either side yield null.
    EXPECT_EQ(rig.blendShape->GetBlendShapeChannel(4), nullptr);
    EXPECT_EQ(rig.blendShape->GetBlendShapeChannel(-1), nullptr);
    EXPECT_FALSE(rig.blendShape->AddBlendShapeChannel(nullptr));
    EXPECT_EQ(rig.blendShape->GetGeometry(), rig.mesh);
    EXPECT_EQ(rig.channels[1]->GetBlendShapeDeformer(), rig.blendShape);
    EXPECT_EQ(rig.shapes[2]->GetBlendShapeChannel(), rig.channels[2]);
    EXPECT_EQ(rig.shapes[2]->GetBaseGeometry(), rig.mesh);
    EXPECT_EQ(rig.shapes[2]->GetControlPointsCount(), 4);
    EXPECT_EQ(rig.shapes[2]->GetControlPointIndicesCount(), 0);

    // Removal returns the channel the first time and null once it is already gone.
    EXPECT_EQ(rig.blendShape->RemoveBlendShapeChannel(rig.channels[2]), rig.channels[2]);
    EXPECT_EQ(rig.blendShape->RemoveBlendShapeChannel(rig.channels[2]), nullptr);
    // A channel that belongs to no blend shape leaves its shapes without base.
    EXPECT_EQ(rig.shapes[2]->GetBaseGeometry(), nullptr);
    EXPECT_EQ(rig.blendShape->GetBlendShapeChannelCount(), 3);

    // Moving the channel and the blend shape.
    FbxBlendShape* second = FbxBlendShape::Create(manager, "second");
    // Setting the same blend shape twice is accepted and does not add the channel twice: the count
    // stays 1.
    EXPECT_TRUE(rig.channels[2]->SetBlendShapeDeformer(second));
    EXPECT_TRUE(rig.channels[2]->SetBlendShapeDeformer(second));
    EXPECT_EQ(second->GetBlendShapeChannelCount(), 1);
    FbxMesh* other = FbxMesh::Create(manager, "other");
    // Attaching the second blend shape to another mesh makes that mesh the base geometry of
    // shapes[2], through its channel.
    EXPECT_TRUE(second->SetGeometry(other));
    EXPECT_EQ(rig.shapes[2]->GetBaseGeometry(), other);
    // Setting null detaches the blend shape and also takes it off the mesh's deformer list.
    EXPECT_TRUE(second->SetGeometry(nullptr));
    EXPECT_EQ(second->GetGeometry(), nullptr);
    EXPECT_EQ(other->GetDeformerCount(), 0);

    // Reset unlinks only the channels still in rig.blendShape; channels[2], already moved to
    // second, keeps that link.
    rig.blendShape->Reset();
    EXPECT_EQ(rig.blendShape->GetBlendShapeChannelCount(), 0);
    for (FbxBlendShapeChannel* channel : rig.channels) EXPECT_EQ(channel->GetBlendShapeDeformer(), channel == rig.channels[2] ? second : nullptr);
    // Resetting the blend shape keeps each channel's targets.
    ExpectTargets(rig.channels[0], {rig.shapes[0]}, {100.0});
}

TEST_F(NodeManagerTest, ChannelCopyMakesNewShapesWithTheSourceWeights)
{
    FbxBlendShapeChannel* source = FbxBlendShapeChannel::Create(manager, "source");
    FbxShape* a = FbxShape::Create(manager, "a");
    FbxShape* b = FbxShape::Create(manager, "b");
    a->InitControlPoints(2);
    a->SetControlPointAt(FbxVector4(1, 2, 3, 1), 1);
    a->AddControlPointIndex(5);
    source->AddTargetShape(a, 100.0);
    source->AddTargetShape(b, 50.0);
    source->DeformPercent.Set(35.0);

    FbxBlendShapeChannel* target = FbxBlendShapeChannel::Create(manager, "target");
    FbxShape* own = FbxShape::Create(manager, "own");
    // target starts with a target of its own, to check that Copy drops it.
    target->AddTargetShape(own, 5.0);
    // Copy replaces target's DeformPercent, targets and weights with those of source; the targets
    // are new shapes copied from a and b and linked to target.
    target->Copy(*source);

    EXPECT_EQ(target->DeformPercent.Get(), 35.0);
    ASSERT_EQ(target->GetTargetShapeCount(), 2);
    EXPECT_EQ(target->GetTargetShapeFullWeights()[0], 100.0);
    EXPECT_EQ(target->GetTargetShapeFullWeights()[1], 50.0);
    // own lost its link when Copy replaced target's targets.
    EXPECT_EQ(own->GetBlendShapeChannel(), nullptr);
    const FbxShape* copyA = target->GetTargetShape(0);
    EXPECT_NE(copyA, a);
    EXPECT_NE(target->GetTargetShape(1), b);
    EXPECT_EQ(copyA->GetControlPointAt(1), FbxVector4(1, 2, 3, 1));
    ASSERT_EQ(copyA->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(copyA->GetControlPointIndices()[0], 5);
    EXPECT_EQ(copyA->GetBlendShapeChannel(), target);
    // The source channel is left as it was.
    ExpectTargets(source, {a, b}, {100.0, 50.0});
}

TEST_F(NodeManagerTest, ShapeCopyJoinsTheSourceChannelWithItsWeight)
{
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, "c");
    FbxShape* a = FbxShape::Create(manager, "a");
    FbxShape* b = FbxShape::Create(manager, "b");
    channel->AddTargetShape(a, 100.0);
    channel->AddTargetShape(b, 40.0);
    b->InitControlPoints(3);
    b->AddControlPointIndex(2);

    FbxShape* copy = FbxShape::Create(manager, "copy");
    // copy starts with an index of its own, which Copy must replace rather than append to.
    copy->AddControlPointIndex(9);
    // Copying b into copy also appends copy to b's channel, with b's weight of 40.
    copy->Copy(*b);
    ExpectTargets(channel, {a, b, copy}, {100.0, 40.0, 40.0});
    EXPECT_EQ(copy->GetControlPointsCount(), 3);
    ASSERT_EQ(copy->GetControlPointIndicesCount(), 1);
    EXPECT_EQ(copy->GetControlPointIndices()[0], 2);

    // Its clone joins no channel.
    auto* clone = FbxCast<FbxShape>(b->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "b");
    EXPECT_EQ(clone->GetBlendShapeChannel(), nullptr);
    EXPECT_FALSE(clone->GetObjectFlags(FbxObject::eFlagCloning));
    EXPECT_EQ(clone->GetControlPointsCount(), 3);
    EXPECT_EQ(channel->GetTargetShapeCount(), 3);
}

TEST_F(NodeManagerTest, BlendShapeCopyAndCloneRebuildTheChain)
{
    MorphRig rig = BuildMorphRig(manager, 3, 2);
    // Channel 1 gets a non-default percent and a second target weighted 60, so the checks can tell
    // that copies carry both.
    rig.channels[1]->DeformPercent.Set(70.0);
    FbxShape* extra = FbxShape::Create(manager, "extra");
    rig.channels[1]->AddTargetShape(extra, 60.0);
    // Counted before the copy, to measure how many objects Copy creates.
    const int before = manager->GetObjectCount();

    // Shared checks for copy and clone: two channels, channel 1 a new object with DeformPercent
    // 70, weights 100 and 60, new shapes, and point 2 of its first shape at (2, 2, 0, 1), the
    // rig's layout for morph 1.
    auto check = [&](const FbxBlendShape* result) {
        ASSERT_EQ(result->GetBlendShapeChannelCount(), 2);
        const FbxBlendShapeChannel* channel = result->GetBlendShapeChannel(1);
        EXPECT_NE(channel, rig.channels[1]);
        EXPECT_EQ(channel->DeformPercent.Get(), 70.0);
        ASSERT_EQ(channel->GetTargetShapeCount(), 2);
        EXPECT_EQ(channel->GetTargetShapeFullWeights()[0], 100.0);
        EXPECT_EQ(channel->GetTargetShapeFullWeights()[1], 60.0);
        EXPECT_NE(channel->GetTargetShape(1), extra);
        EXPECT_EQ(channel->GetTargetShape(0)->GetControlPointAt(2), FbxVector4(2, 2, 0, 1));
    };

    FbxBlendShape* copy = FbxBlendShape::Create(manager, "copy");
    // copy starts with a channel of its own; check expects exactly the source's two channels after
    // Copy.
    copy->AddBlendShapeChannel(FbxBlendShapeChannel::Create(manager, "own"));
    copy->Copy(*rig.blendShape);
    check(copy);
    // Copy makes the channels and shapes (2 + 3) and the copy itself (2).
    EXPECT_EQ(manager->GetObjectCount(), before + 2 + 5);

    // The clone keeps the blend shape, channel and shape names but is attached to no geometry.
    auto* clone = FbxCast<FbxBlendShape>(rig.blendShape->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "MorphBlends");
    check(clone);
    EXPECT_STREQ(clone->GetBlendShapeChannel(0)->GetName(), "0.morph");
    EXPECT_STREQ(clone->GetBlendShapeChannel(1)->GetTargetShape(1)->GetName(), "extra");
    EXPECT_EQ(clone->GetGeometry(), nullptr);

    // The originals are untouched.
    ExpectTargets(rig.channels[1], {rig.shapes[1], extra}, {100.0, 60.0});
    EXPECT_EQ(rig.blendShape->GetBlendShapeChannelCount(), 2);
}

// The converter's chain under a mesh node in a scene: destroying the scene's
// objects frees every array, page and connection (checked by the sanitizer
// build's leak checker).
TEST_F(NodeManagerTest, DestroyingAMorphRigFreesEverything)
{
    // Objects the fixture already holds are counted, so the final loop destroys only what this
    // test made.
    const int before = manager->GetObjectCount();
    MorphRig rig = BuildMorphRig(manager, 50, 8);
    // One shape gets a control point index, so its index array is allocated as well.
    rig.shapes[3]->AddControlPointIndex(4);
    FbxNode* node = FbxNode::Create(manager, "U_Char");
    node->SetNodeAttribute(rig.mesh);
    // The clone adds a second blend shape chain that the final loop must also destroy.
    auto* clone = FbxCast<FbxBlendShape>(rig.blendShape->Clone());
    ASSERT_NE(clone, nullptr);

    // A shape and a channel are destroyed while still connected, before the objects that hold
    // them, so teardown must cope with parts disappearing mid-chain.
    rig.shapes[0]->Destroy();
    rig.channels[1]->Destroy();
    node->Destroy(true);
    // Walks from the newest object down to the first one this test created, leaving the fixture's
    // own objects alone.
    for (int i = manager->GetObjectCount() - 1; i >= before; --i) manager->GetObject(i)->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), before);
}

}  // namespace blend_shape_test

namespace blend_shape_test {

// A skin attached first does not shift the blend shape indices.
TEST_F(NodeManagerTest, GeometryShapeOperationsCountBlendShapesOnly)
{
    // With zero morphs the mesh holds only the empty blend shape; removing it and re-adding it
    // after the skin makes the skin deformer 0 and the blend shape deformer 1.
    MorphRig rig = BuildMorphRig(manager, 3, 0);
    FbxSkin* skin = FbxSkin::Create(manager, "skin");
    rig.mesh->RemoveDeformer(0);
    rig.mesh->AddDeformer(skin);
    rig.mesh->AddDeformer(rig.blendShape);
    // Two channels: channel 0 gets s0, channel 1 gets s1 and s2.
    FbxBlendShapeChannel* channels[2];
    for (int c = 0; c < 2; ++c) {
        channels[c] = FbxBlendShapeChannel::Create(manager, "");
        rig.blendShape->AddBlendShapeChannel(channels[c]);
    }
    FbxShape* s0 = FbxShape::Create(manager, "s0");
    FbxShape* s1 = FbxShape::Create(manager, "s1");
    FbxShape* s2 = FbxShape::Create(manager, "s2");
    // With no weight given, s0 gets 100, as the ExpectTargets call further down shows.
    channels[0]->AddTargetShape(s0);
    channels[1]->AddTargetShape(s1);
    channels[1]->AddTargetShape(s2, 20.0);

    // The count spans all blend shapes, channels and shapes: 1 + 2 = 3, with the skin not counted.
    EXPECT_EQ(rig.mesh->GetShapeCount(), 3);
    // The status starts with an error code, so the test can see a successful call reset it to 0.
    FbxStatus status(FbxStatusInvalidFile);
    // Blend shape index 0 names the first blend shape, even though it is the mesh's second
    // deformer.
    EXPECT_EQ(rig.mesh->GetShapeCount(0, 1, &status), 2);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(rig.mesh->GetShape(0, 1, 1, &status), s2);
    EXPECT_EQ(status.GetCode(), 0);
    const FbxGeometry* constMesh = rig.mesh;
    // The const overload answers the same lookup.
    EXPECT_EQ(constMesh->GetShape(0, 0, 0), s0);

    struct OutOfRange
    {
        int blendShape, channel, shape;
    };
    // Each row puts exactly one index out of range: blend shape 1 or -1, channel 2 or -1, shape 1
    // in channel 0 (which has one target), or shape -1 in channel 1.
    for (const OutOfRange& row : {OutOfRange{1, 0, 0}, OutOfRange{-1, 0, 0}, OutOfRange{0, 2, 0},
                                   OutOfRange{0, -1, 0}, OutOfRange{0, 0, 1}, OutOfRange{0, 1, -1}}) {
        SCOPED_TRACE(testing::Message() << row.blendShape << "/" << row.channel << "/" << row.shape);
        status.Clear();
        EXPECT_EQ(rig.mesh->GetShape(row.blendShape, row.channel, row.shape, &status), nullptr);
        EXPECT_EQ(status.GetCode(), FbxStatusIndexOutOfRange);
        // Shape count takes only blend shape and channel indices, so it is checked just on rows
        // with shape 0, where the bad index is one of those two.
        if (row.shape == 0) {
            status.Clear();
            EXPECT_EQ(rig.mesh->GetShapeCount(row.blendShape, row.channel, &status), -1);
            EXPECT_EQ(status.GetCode(), FbxStatusIndexOutOfRange);
        }
    }

    FbxShape* added = FbxShape::Create(manager, "added");
    // A null shape is an invalid parameter and channel 3 is out of range; neither call adds a
    // target.
    EXPECT_FALSE(rig.mesh->AddShape(0, 0, nullptr, 50.0, &status));
    EXPECT_EQ(status.GetCode(), FbxStatusInvalidParameter);
    EXPECT_FALSE(rig.mesh->AddShape(0, 3, added, 50.0, &status));
    EXPECT_EQ(status.GetCode(), FbxStatusIndexOutOfRange);
    // A successful add appends to channel 0 with the given weight and makes the mesh the shape's
    // base geometry.
    EXPECT_TRUE(rig.mesh->AddShape(0, 0, added, 50.0, &status));
    EXPECT_EQ(status.GetCode(), 0);
    ExpectTargets(channels[0], {s0, added}, {100.0, 50.0});
    EXPECT_EQ(added->GetBaseGeometry(), rig.mesh);
    EXPECT_EQ(rig.mesh->GetShapeCount(), 4);

    rig.mesh->SetChannelDeformPercent(0, 1, 42.0);
    EXPECT_EQ(channels[1]->DeformPercent.Get(), 42.0);
    EXPECT_EQ(rig.mesh->GetChannelDeformPercent(0, 1), 42.0);
    // Setting an out-of-range channel is ignored; reading an out-of-range channel or blend shape
    // returns 0.
    rig.mesh->SetChannelDeformPercent(0, 7, 42.0);
    EXPECT_EQ(rig.mesh->GetChannelDeformPercent(0, 7), 0.0);
    EXPECT_EQ(rig.mesh->GetChannelDeformPercent(1, 0), 0.0);
}

TEST_F(NodeManagerTest, ApplyPivotMovesTargetsOfTheSamePointCount)
{
    // Two points and one morph: mesh point 1 is (1, 0, 0) and shape point 1 is (1, 1, 0).
    MorphRig rig = BuildMorphRig(manager, 2, 1);
    // partial has one point, against the mesh's two.
    FbxShape* partial = FbxShape::Create(manager, "partial");
    partial->InitControlPoints(1);
    partial->SetControlPointAt(FbxVector4(5, 5, 5, 1), 0);
    rig.channels[0]->AddTargetShape(partial, 100.0);
    FbxAffineMatrix shift;
    shift.SetTranslation(FbxVector4(0, 0, 10, 0));
    rig.mesh->SetPivot(shift);
    // Applying the z shift of 10 moves the mesh and the same-count target by +10 in z; partial,
    // with a different point count, stays at (5, 5, 5).
    rig.mesh->ApplyPivot();
    EXPECT_EQ(rig.mesh->GetControlPointAt(1), FbxVector4(1, 0, 10, 1));
    EXPECT_EQ(rig.shapes[0]->GetControlPointAt(1), FbxVector4(1, 1, 10, 1));
    EXPECT_EQ(partial->GetControlPointAt(0), FbxVector4(5, 5, 5, 1));
}

TEST_F(NodeManagerTest, GeometryCloneClonesEachDeformerOnce)
{
    MorphRig rig = BuildMorphRig(manager, 3, 2);
    FbxSkin* skin = FbxSkin::Create(manager, "skin");
    // The skin is added after the blend shape, so the blend shape stays deformer 0.
    rig.mesh->AddDeformer(skin);
    const int before = manager->GetObjectCount();

    auto* clone = FbxCast<FbxMesh>(rig.mesh->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetName(), "U_CharMesh");
    // The cloning flag must be off once Clone returns.
    EXPECT_FALSE(clone->GetObjectFlags(FbxObject::eFlagCloning));
    EXPECT_EQ(clone->GetControlPointsCount(), 3);
    ASSERT_EQ(clone->GetDeformerCount(), 2);
    // Deformers are looked up by their index within their own type.
    auto* blendShape = FbxCast<FbxBlendShape>(clone->GetDeformer(0, FbxDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    EXPECT_NE(blendShape, rig.blendShape);
    EXPECT_NE(clone->GetDeformer(0, FbxDeformer::eSkin), skin);
    EXPECT_EQ(clone->GetShapeCount(), 2);
    // The cloned shapes reach the cloned mesh as their base, not the original.
    EXPECT_EQ(clone->GetShape(0, 1, 0)->GetBaseGeometry(), clone);
    // Mesh, blend shape, two channels, two shapes and the skin.
    EXPECT_EQ(manager->GetObjectCount(), before + 7);
    // The original keeps its own.
    EXPECT_EQ(rig.mesh->GetDeformer(0), rig.blendShape);
    EXPECT_EQ(rig.blendShape->GetGeometry(), rig.mesh);
    EXPECT_EQ(rig.mesh->GetShape(0, 1, 0), rig.shapes[1]);
}

// Copying a geometry replaces its deformers; one that another geometry also
// uses survives for that geometry.
TEST_F(NodeManagerTest, GeometryCopyDestroysOnlyUnsharedDeformers)
{
    // shared is on both target and neighbour; own is only on target.
    FbxMesh* target = FbxMesh::Create(manager, "target");
    FbxMesh* neighbour = FbxMesh::Create(manager, "neighbour");
    FbxMesh* source = FbxMesh::Create(manager, "source");
    FbxSkin* shared = FbxSkin::Create(manager, "shared");
    FbxSkin* own = FbxSkin::Create(manager, "own");
    FbxBlendShape* sourceShapes = FbxBlendShape::Create(manager, "sourceShapes");
    target->AddDeformer(shared);
    target->AddDeformer(own);
    neighbour->AddDeformer(shared);
    source->AddDeformer(sourceShapes);

    // Copy replaces target's deformers: own, used only by target, is destroyed, while shared stays
    // alive for neighbour but is cut from target. The source's blend shape arrives as a new
    // object, and source keeps its own.
    target->Copy(*source);
    EXPECT_FALSE(IsAlive(own));
    ASSERT_TRUE(IsAlive(shared));
    EXPECT_EQ(neighbour->GetDeformer(0), shared);
    EXPECT_FALSE(target->IsConnectedSrcObject(shared));
    ASSERT_EQ(target->GetDeformerCount(), 1);
    EXPECT_NE(target->GetDeformer(0), sourceShapes);
    EXPECT_EQ(target->GetDeformer(0)->GetDeformerType(), FbxDeformer::eBlendShape);
    EXPECT_EQ(source->GetDeformer(0), sourceShapes);
}

// Every deformer, cluster, channel and shape cloned with a geometry is
// recorded under its source; a source already in the map keeps its entry.
TEST_F(NodeManagerTest, GeometryCloneRecordsEveryPartInTheCloneMap)
{
    MorphRig rig = BuildMorphRig(manager, 3, 2);
    FbxSkin* skin = FbxSkin::Create(manager, "skin");
    FbxCluster* cluster = FbxCluster::Create(manager, "bone");
    skin->AddCluster(cluster);
    rig.mesh->AddDeformer(skin);
    FbxObject* earlier = FbxObject::Create(manager, "earlier");
    FbxCloneMap map;
    // skin is recorded before cloning with an earlier clone and the entry (2, 0, 0); the checks
    // below expect that record to stay as it was.
    FbxCloneMapRecord(&map, skin, earlier, FbxCloneEntry(2, 0, 0));

    auto* clone = FbxCast<FbxMesh>(rig.mesh->Clone(FbxObject::eDeepClone, nullptr, &map));
    ASSERT_NE(clone, nullptr);
    // Seven entries: skin, cluster, blend shape, two channels and two shapes; the mesh itself is
    // not among them.
    ASSERT_EQ(map.size(), 7u);
    EXPECT_EQ(map.at(skin).mClone, earlier);
    EXPECT_EQ(map.at(skin).mThird, 0);
    EXPECT_EQ(map.at(rig.blendShape).mClone, clone->GetDeformer(0, FbxDeformer::eBlendShape));
    EXPECT_EQ(map.at(cluster).mClone, FbxCast<FbxSkin>(clone->GetDeformer(0, FbxDeformer::eSkin))->GetCluster(0));
    for (int m = 0; m < 2; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(map.at(rig.channels[static_cast<size_t>(m)]).mClone, clone->GetDeformer(0, FbxDeformer::eBlendShape)
                                                                           ->GetSrcObject<FbxBlendShapeChannel>(m));
        const FbxCloneEntry& entry = map.at(rig.shapes[static_cast<size_t>(m)]);
        EXPECT_EQ(entry.mClone, clone->GetShape(0, m, 0));
        EXPECT_EQ(entry.mFirst, 0);
        EXPECT_EQ(entry.mSecond, 2);
        EXPECT_EQ(entry.mThird, 1);
    }
}

TEST_F(NodeManagerTest, ShapePropertyConversionVisitsEveryShapeOnceWhenANodeUsesTheGeometry)
{
    // Two points and two morphs.
    MorphRig rig = BuildMorphRig(manager, 2, 2);
    // A second target on the last channel: shape indices run 0, 1, 2.
    FbxShape* extra = FbxShape::Create(manager, "extra");
    rig.channels.back()->AddTargetShape(extra, 50.0);
    ASSERT_EQ(rig.mesh->GetShapeCount(), 3);
    FbxObject* given = FbxObject::Create(manager, "given");
    std::vector<int> seen;
    // Records each shape index it is called with, and checks that every call gets this mesh and
    // the given object.
    auto conversion = [&](FbxGeometry& geometry, int shapeIndex, FbxObject* object) {
        EXPECT_EQ(&geometry, rig.mesh);
        EXPECT_EQ(object, given);
        seen.push_back(shapeIndex);
    };

    // No node uses the mesh yet: nothing runs.
    rig.mesh->ConvertShapeProperties(given, conversion);
    EXPECT_TRUE(seen.empty());

    FbxNode* node = FbxNode::Create(manager, "U_Char");
    node->SetNodeAttribute(rig.mesh);
    // Once a node uses the mesh, each shape index is visited once, in order.
    rig.mesh->ConvertShapeProperties(given, conversion);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    // Without a conversion nothing changes.
    rig.mesh->ConvertShapeProperties(given);
    EXPECT_EQ(rig.mesh->GetShapeCount(), 3);
    EXPECT_STREQ(extra->GetName(), "extra");
}

}  // namespace blend_shape_test
