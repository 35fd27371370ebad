/*
 * Tests how animation curves and curve nodes are created, found and evaluated through FbxProperty,
 * FbxAnimLayer, FbxAnimStack and the scene evaluator. The AnimSceneTest fixture builds on
 * AnimSceneManagerTest, which supplies mManager and mScene, and adds a bone plus one stack whose
 * single layer every test animates into. Most tests call FbxProperty::GetCurve or GetCurveNode
 * with a layer, then check the resulting objects, their channel values and how many were connected
 * to the scene. Later tests cover the evaluator's node cache, animation intervals, prepended
 * curves, the active stack, stack and layer defaults, and the camera look-at.
 */
#include "AnimSceneManager.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCamera.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"

#include <gtest/gtest.h>

namespace anim_scene_test {

// A scene with one bone at (1, 2, 3) and one stack holding a "Base Layer".
class AnimSceneTest : public AnimSceneManagerTest
{
protected:
    // Runs the base setup first and stops if it failed fatally, because every step after it
    // dereferences mScene.
    void SetUp() override
    {
        AnimSceneManagerTest::SetUp();
        if (HasFatalFailure()) return;
        mBone = FbxNode::Create(mScene, "bone");
        ASSERT_NE(mBone, nullptr);
        // These values become the channel values and curve defaults that later tests read back as
        // 1.0 + i.
        mBone->LclTranslation.Set(FbxDouble3{{1.0, 2.0, 3.0}});
        mStack = NewStack("motion", &mLayer);
    }

    // Creates a stack and a layer named "Base Layer" in the scene, adds the layer to the stack,
    // and returns the layer through the out-parameter. EXPECT_TRUE is used instead of ASSERT_TRUE
    // because gtest's ASSERT macros need a void function.
    FbxAnimStack* NewStack(const char* name, FbxAnimLayer** layer)
    {
        FbxAnimStack* stack = FbxAnimStack::Create(mScene, name);
        *layer = FbxAnimLayer::Create(mScene, "Base Layer");
        EXPECT_TRUE(stack && *layer);
        stack->AddMember(*layer);
        return stack;
    }

    // Counts the objects of the given class that are connected to the scene as sources. The tests
    // use this to see how many curve nodes and curves a call created.
    int SceneCount(const FbxClassId& classId) const { return mScene->GetSrcObjectCount(classId); }

    FbxNode* mBone = nullptr;
    FbxAnimStack* mStack = nullptr;
    FbxAnimLayer* mLayer = nullptr;
};

// A curve node exists once per property and layer, and a curve once per channel. Repeated calls,
// with or without create, return the same curve.
TEST_F(AnimSceneTest, GetCurveMakesNodeAndCurveOnceWithTheCurrentValues)
{
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimCurve* x = translation.GetCurve(mLayer, "Lcl Translation", "X", true);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(translation.GetCurve(mLayer, "Lcl Translation", "X", true), x);
    EXPECT_EQ(translation.GetCurve(mLayer, "Lcl Translation", "X", false), x);
    FbxAnimCurve* y = translation.GetCurve(mLayer, "Lcl Translation", "Y", true);
    ASSERT_NE(y, nullptr);
    EXPECT_NE(y, x);
    // The X and Y calls share a single node but add two curves.
    EXPECT_EQ(SceneCount(FbxAnimCurveNode::ClassId), 1);
    EXPECT_EQ(SceneCount(FbxAnimCurve::ClassId), 2);

    FbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    ASSERT_NE(node, nullptr);
    // The node takes the short name "T", not the property's name "Lcl Translation".
    EXPECT_STREQ(node->GetName(), "T");
    ASSERT_EQ(node->GetChannelsCount(), 3);
    const char* names[] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(node->GetChannelName(i), FbxString(names[i]));
        // The channels copy the property's value when the node is made: X = 1.0, Y = 2.0, Z = 3.0.
        EXPECT_EQ(node->GetChannel(i).GetDouble(), 1.0 + i);
    }
    EXPECT_EQ(x->GetKFCurve()->GetDefaultValue(), 1.0f);
    EXPECT_EQ(y->GetKFCurve()->GetDefaultValue(), 2.0f);
    EXPECT_EQ(x->GetValue(), 1.0f) << "a connected curve reads its channel";
    EXPECT_TRUE(translation.GetFlag(FbxPropertyFlags::eAnimated));
    EXPECT_TRUE(mLayer->IsMember(node));
    EXPECT_EQ(node->GetChannel(0).GetSrcObject<FbxAnimCurve>(0), x);

    // Channel look-ups.
    EXPECT_EQ(node->GetChannelIndex(nullptr), 0);
    EXPECT_EQ(node->GetChannelIndex(""), 0);
    EXPECT_EQ(node->GetChannelIndex("Z"), 2);
    EXPECT_EQ(node->GetChannelIndex("x"), -1);
    // An unknown channel gives nullptr even when create is asked for.
    EXPECT_EQ(translation.GetCurve(mLayer, "Lcl Translation", "Q", true), nullptr);
    EXPECT_EQ(translation.GetCurve(mLayer, "Lcl Translation", nullptr, false), x) << "null channel: the first";
    EXPECT_EQ(translation.GetCurve(mLayer, "", "X", true), nullptr);
    EXPECT_EQ(node->FindCurveNode(""), nullptr);
    // "Translate" begins with the node name "T", so it matches. An empty name does not.
    EXPECT_EQ(node->FindCurveNode("Translate"), node) << "a name that begins with the node's finds it";

    FbxProperty rotation = mBone->LclRotation;
    FbxAnimCurve* rx = rotation.GetCurve(mLayer, "Lcl Rotation", "X", true);
    ASSERT_NE(rx, nullptr);
    FbxAnimCurveNode* r = rotation.GetCurveNode(mLayer);
    // The rotation node is also found by the property's full name.
    EXPECT_EQ(r->FindCurveNode("Lcl Rotation"), r);
}

// Each stack here has its own layer, so a single property gets a separate curve node and curve in
// each layer.
TEST_F(AnimSceneTest, TwoStacksGiveDistinctCurveNodesForOneBone)
{
    FbxAnimLayer* other = nullptr;
    NewStack("second", &other);
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimCurve* first = translation.GetCurve(mLayer, "Lcl Translation", "X", true);
    FbxAnimCurve* second = translation.GetCurve(other, "Lcl Translation", "X", true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    FbxAnimCurveNode* a = translation.GetCurveNode(mLayer);
    FbxAnimCurveNode* b = translation.GetCurveNode(other);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_FALSE(other->IsMember(a));
    EXPECT_EQ(translation.GetCurve(mLayer, "Lcl Translation", "X", false), first);
    EXPECT_EQ(translation.GetCurve(other, "Lcl Translation", "X", false), second);

    FbxArray<FbxAnimCurve*> curves;
    // Only the X curve was made in mLayer, so the first stack yields exactly that one curve.
    FbxAnimCurveNode::CollectStackCurves(mStack, curves);
    ASSERT_EQ(curves.GetCount(), 1);
    EXPECT_EQ(curves[0], first);
}

TEST_F(AnimSceneTest, PropertiesThatCannotBeAnimatedGiveNothing)
{
    FbxProperty plain = FbxProperty::Create(mBone, FbxNumberDT, "Plain");
    ASSERT_TRUE(plain.IsValid());
    // Precondition: a property made with FbxProperty::Create does not have the animatable flag, so
    // every request below returns nothing.
    ASSERT_FALSE(plain.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_EQ(plain.GetCurve(mLayer, "Plain", nullptr, true), nullptr);
    EXPECT_EQ(plain.GetCurveNode(mLayer, true), nullptr);
    EXPECT_EQ(mLayer->CreateCurveNode(plain), nullptr);
    EXPECT_FALSE(plain.GetFlag(FbxPropertyFlags::eAnimated));
    EXPECT_EQ(SceneCount(FbxAnimCurveNode::ClassId), 0);
    EXPECT_EQ(SceneCount(FbxAnimCurve::ClassId), 0);

    FbxProperty translation = mBone->LclTranslation;
    EXPECT_EQ(translation.GetCurve(nullptr, "Lcl Translation", "X", true), nullptr);
    // With create false, GetCurveNode only looks things up. It returns nullptr because no node
    // exists yet.
    EXPECT_EQ(translation.GetCurveNode(mLayer, false), nullptr) << "no creation without asking";
    EXPECT_EQ(SceneCount(FbxAnimCurveNode::ClassId), 0);

    // A layer outside any scene makes nothing either.
    FbxAnimLayer* loose = FbxAnimLayer::Create(mManager, "loose");
    // This layer belongs to the manager and not to a scene, so no node can be created for it.
    EXPECT_EQ(translation.GetCurveNode(loose, true), nullptr);
}

TEST_F(AnimSceneTest, SingleValuePropertiesGetOneChannelOfTheirOwnType)
{
    FbxProperty flag = FbxProperty::Create(mBone, FbxBoolDT, "Flag");
    // The flag is set by hand, because a created property is not animatable, as the previous test
    // checks.
    flag.ModifyFlag(FbxPropertyFlags::eAnimatable, true);
    flag.SetBool(true);
    FbxAnimCurveNode* node = flag.GetCurveNode(mLayer, true);
    ASSERT_NE(node, nullptr);
    // For a single-value property, both the node and its only channel take the property's name and
    // data type, and the channel holds its current value.
    EXPECT_STREQ(node->GetName(), "Flag");
    ASSERT_EQ(node->GetChannelsCount(), 1);
    EXPECT_EQ(node->GetChannel(0).GetName(), FbxString("Flag"));
    EXPECT_EQ(node->GetChannel(0).GetPropertyDataType().GetType(), int(eFbxBool));
    EXPECT_TRUE(node->GetChannel(0).GetBool());
}

TEST_F(AnimSceneTest, EvaluatorRemembersFoundNodesOnly)
{
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimEvaluator* evaluator = translation.GetAnimEvaluator();
    ASSERT_NE(evaluator, nullptr);
    // A property inside a scene uses the scene's evaluator.
    EXPECT_EQ(static_cast<FbxObject*>(evaluator), mScene->GetEvaluator());
    EXPECT_STREQ(evaluator->GetName(), "FbxCoreSceneEvaluator");

    // A miss is not remembered: a node made afterwards is found.
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), nullptr);
    FbxAnimCurveNode* node = mLayer->CreateCurveNode(translation);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), node);

    // Disconnecting the node from the layer drops it from the cache.
    mLayer->RemoveMember(node);
    translation.DisconnectSrcObject(node);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), nullptr);

    mLayer->AddMember(node);
    translation.ConnectSrcObject(node);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), node);
    // After Reset the look-up still finds the node, because it comes from the connections that
    // were just restored.
    evaluator->Reset();
    EXPECT_EQ(evaluator->GetPropertyCurveNode(translation, mLayer), node);

    // Without a scene the manager's default evaluator serves the property.
    FbxNode* loose = FbxNode::Create(mManager, "loose");
    FbxProperty looseTranslation = loose->LclTranslation;
    FbxAnimEvaluator* fallback = looseTranslation.GetAnimEvaluator();
    ASSERT_NE(fallback, nullptr);
    EXPECT_STREQ(fallback->GetName(), "FbxCoreDefaultEvaluator");
    EXPECT_EQ(fallback->GetClassId(), FbxAnimEvalClassic::ClassId);
    // FbxAnimEvaluator is abstract, so Create returns nullptr.
    EXPECT_EQ(FbxAnimEvaluator::Create(mManager, "abstract"), nullptr);
}

TEST_F(AnimSceneTest, AnimationIntervalIsTheUnionOfTheChannelCurves)
{
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimCurve* x = translation.GetCurve(mLayer, "Lcl Translation", "X", true);
    FbxAnimCurve* y = translation.GetCurve(mLayer, "Lcl Translation", "Y", true);
    FbxAnimCurve* z = translation.GetCurve(mLayer, "Lcl Translation", "Z", true);
    FbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    ASSERT_TRUE(x && y && z && node);

    // The span starts inverted (+infinity to −infinity), so it holds no times before the call.
    FbxTimeSpan span{FbxTime(FbxTimeInfinite), FbxTime(FbxTimeMinusInfinite)};
    EXPECT_FALSE(node->IsAnimated());
    EXPECT_FALSE(translation.IsAnimated(mLayer));
    // A single key on Z makes the node animated, but it gives no interval.
    z->KeyAdd(FbxTime(-500));
    EXPECT_TRUE(node->IsAnimated());
    EXPECT_FALSE(node->GetAnimationInterval(span)) << "one key spans nothing";

    x->KeyAdd(FbxTime(0));
    x->KeyAdd(FbxTime(10));
    y->KeyAdd(FbxTime(5));
    y->KeyAdd(FbxTime(20));
    ASSERT_TRUE(node->GetAnimationInterval(span));
    // Union of the intervals: X covers [0, 10] and Y covers [5, 20], so the result is [0, 20]. Z's
    // single key at −500 adds nothing.
    EXPECT_EQ(span, FbxTimeSpan(FbxTime(0), FbxTime(20)));

    // Evaluation reads curves where there are keys, the default elsewhere.
    x->KeySetValue(0, 4.0f);
    x->KeySetValue(1, 4.0f);
    // One slot per channel, in the order X, Y, Z.
    double values[3] = {};
    node->Evaluate(values, FbxTime(5));
    EXPECT_EQ(values[0], 4.0);
}

TEST_F(AnimSceneTest, PrependedCurveBecomesTheFirst)
{
    FbxProperty translation = mBone->LclTranslation;
    FbxAnimCurve* x = translation.GetCurve(mLayer, "Lcl Translation", "X", true);
    FbxAnimCurveNode* node = translation.GetCurveNode(mLayer);
    FbxAnimCurve* extra = FbxAnimCurve::Create(mScene, "");
    // The final true prepends the curve, so extra takes index 0 on channel X and x moves to index
    // 1.
    ASSERT_TRUE(node->ConnectToChannel(extra, "X", true));
    EXPECT_EQ(node->GetCurve(0, 0), extra);
    EXPECT_EQ(node->GetCurve(0, 1), x);
    EXPECT_EQ(node->GetCurveCount(0), 2);
    // A null curve and an unknown channel name both fail to connect.
    EXPECT_FALSE(node->ConnectToChannel(nullptr, 0));
    EXPECT_FALSE(node->ConnectToChannel(extra, "nope"));
    EXPECT_TRUE(node->DisconnectFromChannel(extra, 0));
    EXPECT_EQ(node->GetCurve(0, 0), x);
}

TEST_F(AnimSceneTest, CurrentStackNodesComeFromTheActiveStackOrTheOwningLayer)
{
    FbxAnimLayer* other = nullptr;
    FbxAnimStack* second = NewStack("second", &other);
    FbxProperty translation = mBone->LclTranslation;
    // Nothing exists yet, and create is false, so the result is nullptr.
    EXPECT_EQ(translation.GetCurveNodeOfCurrentStack(false), nullptr);
    mScene->SetActiveAnimStack(second);
    // Once second is the active stack, the node is created in that stack's layer.
    FbxAnimCurveNode* node = translation.GetCurveNodeOfCurrentStack(true);
    ASSERT_NE(node, nullptr);
    EXPECT_TRUE(other->IsMember(node));
    EXPECT_EQ(translation.GetCurveNodeOfStack(second), node);
    // mStack's layer never got a node for this property.
    EXPECT_EQ(translation.GetCurveNodeOfStack(mStack), nullptr);

    // A layer's own property is animated in that layer.
    FbxAnimCurveNode* weight = mLayer->Weight.GetCurveNodeOfCurrentStack(true);
    ASSERT_NE(weight, nullptr);
    EXPECT_TRUE(mLayer->IsMember(weight));
    EXPECT_STREQ(weight->GetName(), "Weight");
}

TEST_F(AnimSceneTest, StackAndLayerDefaults)
{
    EXPECT_STREQ(mStack->Description.GetString().Buffer(), "");
    // A new stack has zero-length local and reference spans at time 0.
    EXPECT_EQ(mStack->GetLocalTimeSpan(), FbxTimeSpan(FbxTime(0), FbxTime(0)));
    EXPECT_EQ(mStack->GetReferenceTimeSpan(), FbxTimeSpan(FbxTime(0), FbxTime(0)));
    EXPECT_EQ(mStack->GetLayerCount(), 1);
    EXPECT_STREQ(mStack->GetClassId().GetObjectTypeName(), "AnimationStack");
    EXPECT_STREQ(mStack->GetNamePrefix().Buffer(), "AnimStack::");
    mStack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(3), FbxTime(9)));
    EXPECT_EQ(mStack->GetLocalTimeSpan(), FbxTimeSpan(FbxTime(3), FbxTime(9)));

    EXPECT_EQ(mLayer->Weight.GetDouble(), 100.0);
    EXPECT_TRUE(mLayer->Weight.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_FALSE(mLayer->Mute.GetBool());
    EXPECT_FALSE(mLayer->Solo.GetBool());
    EXPECT_FALSE(mLayer->Lock.GetBool());
    FbxVector3D color = mLayer->Color.GetDouble3();
    EXPECT_EQ(color[0], 0.8);
    EXPECT_EQ(color[2], 0.8);
    EXPECT_EQ(mLayer->BlendMode.GetInt(), 0);
    EXPECT_EQ(mLayer->BlendModeBypass.GetUInt64(), 0u);
    EXPECT_STREQ(mLayer->GetClassId().GetObjectTypeName(), "AnimationLayer");

    // As the expectations show, enabling type 24 leaves bits 0 to 23 set: (1 << 24) − 1 =
    // 16777215. GetBlendModeBypass(24) is therefore false and 12 is true.
    mLayer->SetBlendModeBypass(24, true);
    EXPECT_EQ(mLayer->BlendModeBypass.GetUInt64(), (uint64_t(1) << 24) - 1);
    EXPECT_FALSE(mLayer->GetBlendModeBypass(24));
    EXPECT_TRUE(mLayer->GetBlendModeBypass(12));
    mLayer->SetBlendModeBypass(12, false);
    EXPECT_FALSE(mLayer->GetBlendModeBypass(12));
    mLayer->Weight.SetDouble(5.0);
    // Reset returns Weight to 100 and the bypass mask to 0.
    mLayer->Reset();
    EXPECT_EQ(mLayer->Weight.GetDouble(), 100.0);
    EXPECT_EQ(mLayer->BlendModeBypass.GetUInt64(), 0u);

    mScene->SetActiveAnimStack(mStack);
    ASSERT_EQ(mScene->GetActiveAnimStack(), mStack);
    // After the active stack is destroyed, the scene no longer reports it as active.
    mStack->Destroy();
    EXPECT_NE(mScene->GetActiveAnimStack(), static_cast<FbxObject*>(mStack));
}

TEST_F(AnimSceneTest, CameraLooksAlongItsNodeOnlyWhileTheRotationIsAnimated)
{
    FbxCamera* camera = FbxCamera::Create(mScene, "camera");
    camera->InterestPosition.Set(FbxDouble3{{4.0, 5.0, 6.0}});
    mBone->SetNodeAttribute(camera);
    FbxVector4 lookAt = camera->EvaluateLookAt();
    // While the node has no rotation curve node, the look-at is the interest position (4, 5, 6).
    EXPECT_EQ(lookAt[1], 5.0) << "no rotation curve: the interest position";
    // Creating a rotation curve node, even with no keys, switches the look-at to follow the node.
    ASSERT_NE(mBone->LclRotation.GetCurveNode(mLayer, true), nullptr);
    lookAt = camera->EvaluateLookAt();
    // The expected point is one unit along local X, taken through the node's global transform.
    const FbxVector4 ahead = mBone->EvaluateGlobalTransform().TransformPoint(FbxVector4(1.0, 0.0, 0.0, 1.0));
    EXPECT_EQ(lookAt[0], ahead[0]) << "one unit along the node's X";
    EXPECT_EQ(lookAt[1], ahead[1]);
    EXPECT_EQ(lookAt[2], ahead[2]);
}

}  // namespace anim_scene_test
