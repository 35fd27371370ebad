// Scenes and documents with the real animation classes: the scene's
// evaluator, its active stack, clearing and destroying a scene that holds
// animation, and take records reaching their stacks.
#include "AnimSceneManager.h"

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimEvaluator.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"
#include "fbx/scene/FbxTakeInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace scene_stack_test {

using SceneStackTest = AnimSceneManagerTest;

// The static_cast is sound only because FindSrcObject is filtered by FbxAnimStack::ClassId, so any
// object it returns is a stack.
FbxAnimStack* StackNamed(FbxScene* scene, const char* name)
{
    return static_cast<FbxAnimStack*>(scene->FindSrcObject(FbxAnimStack::ClassId, name));
}

TEST_F(SceneStackTest, NewSceneHasThreeSourcesInOrderAndDiesWithItsAnimation)
{
    // Both counts are taken before the scene exists, so the checks after Destroy can show that
    // every object and document made for the scene, the animation included, was released.
    const int objects = mManager->GetObjectCount();
    const int documents = mManager->GetDocumentCount();
    FbxScene* scene = FbxScene::Create(mManager, "");
    ASSERT_NE(scene, nullptr);
    // A new scene is expected to hold exactly three sources in a fixed order (root node, global
    // settings, evaluator). Indices 0 to 2 below rely on that order.
    ASSERT_EQ(scene->GetSrcObjectCount(), 3);
    EXPECT_EQ(scene->GetSrcObject(0), scene->GetRootNode());
    EXPECT_STREQ(scene->GetSrcObject(0)->GetName(), "RootNode");
    EXPECT_EQ(scene->GetSrcObject(1), scene->GetGlobalSettings());
    EXPECT_STREQ(scene->GetSrcObject(1)->GetName(), "GlobalSettings");
    EXPECT_EQ(scene->GetSrcObject(2), scene->GetEvaluator());
    EXPECT_STREQ(scene->GetSrcObject(2)->GetName(), "FbxCoreSceneEvaluator");
    // The evaluator is checked by class id, not by name, so a differently named object of the
    // classic class would still pass.
    EXPECT_EQ(scene->GetEvaluator()->GetClassId(), FbxAnimEvalClassic::ClassId);
    // Before anything is added, the root is the only node the scene counts.
    EXPECT_EQ(scene->GetNodeCount(), 1);
    EXPECT_EQ(scene->GetGlobalSettings()->GetScene(), scene);
    EXPECT_EQ(scene->FindNodeByName("RootNode"), scene->GetRootNode());
    EXPECT_EQ(scene->FindNodeByName("Hips"), nullptr);
    // A null name must find nothing rather than match the root or crash the lookup.
    EXPECT_EQ(scene->FindNodeByName(nullptr), nullptr);

    // The converter's road: a bone with a skeleton, a stack and layer per
    // motion, curves made through the property.
    FbxNode* hips = FbxNode::Create(scene, "Hips");
    scene->GetRootNode()->AddChild(hips);
    hips->SetNodeAttribute(FbxSkeleton::Create(scene, "HipsBone"));
    EXPECT_EQ(scene->FindNodeByName("Hips"), hips);
    // This object has no animation role. It must still vanish when the scene is destroyed, which
    // the count check at the end shows.
    FbxObject::CreateInContainer(scene, "loose");
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "motion");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    ASSERT_TRUE(stack && layer);
    // The layer must be a member of the stack before GetCurve, so the curve node it makes belongs
    // to this stack.
    stack->AddMember(layer);
    // The last argument asks for creation. The curve is made on channel X of the property's curve
    // node in this layer.
    FbxAnimCurve* curve = hips->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
    ASSERT_NE(curve, nullptr);
    // Without a key the property would not count as animated; the last test shows that a keyless
    // curve is not enough.
    curve->KeyAdd(FbxTime(0));
    EXPECT_TRUE(hips->LclTranslation.IsAnimated(layer));
    // With one stack and no active name set, that single stack is reported as active.
    EXPECT_EQ(scene->GetActiveAnimStack(), stack);

    // Destroy must take the node, skeleton, loose object, stack, layer, curve node and curve with
    // it, bringing both manager counts back to their starting values.
    scene->Destroy();
    EXPECT_EQ(mManager->GetObjectCount(), objects);
    EXPECT_EQ(mManager->GetDocumentCount(), documents);
}

TEST_F(SceneStackTest, ActiveStackChoice)
{
    struct Case
    {
        int stacks;
        const char* activeName;
        const char* expected;
    };
    // Each row makes stacks S0, S1 and so on, sets ActiveAnimStackName, and gives the expected
    // answer or null. For example, {2, "nothing", "S0"} has no stack of that name, so the first
    // stack, S0, is reported.
    const Case cases[] = {
        {0, "S0", nullptr},      // nothing to choose
        {1, "nothing", "S0"},    // one stack: the name is not consulted
        {2, "S1", "S1"},
        {2, "nothing", "S0"},
        {3, "S2", "S2"},
        {2, "s1", "S0"},         // names compare with case
    };
    for (const Case& c : cases) {
        // Failures are labelled with the row, for example "2 s1".
        SCOPED_TRACE(std::to_string(c.stacks) + " " + c.activeName);
        FbxScene* scene = FbxScene::Create(mManager, "");
        // Stack names come from the loop index, so row {3, "S2", "S2"} makes S0, S1 and S2 and
        // picks the last one.
        for (int i = 0; i < c.stacks; ++i) scene->CreateAnimStack(("S" + std::to_string(i)).c_str());
        scene->ActiveAnimStackName.Set(FbxString(c.activeName));
        FbxObject* active = scene->GetActiveAnimStack();
        if (c.expected) {
            ASSERT_NE(active, nullptr);
            EXPECT_STREQ(active->GetName(), c.expected);
            // The chosen object must really be a stack, not some other source whose name happens
            // to match.
            EXPECT_EQ(active->GetClassId(), FbxAnimStack::ClassId);
        } else {
            EXPECT_EQ(active, nullptr);
        }
        // Each row gets its own scene, so stacks from one row cannot affect the next.
        scene->Destroy();
    }

    // Without stacks nothing is cached: a stack made later is found.
    FbxScene* scene = FbxScene::Create(mManager, "");
    EXPECT_EQ(scene->GetActiveAnimStack(), nullptr);
    scene->CreateAnimStack("A");
    // A query that found no stack must not remember the null result: the stack made afterwards is
    // reported.
    EXPECT_EQ(scene->GetActiveAnimStack(), StackNamed(scene, "A"));

    // A chosen stack wins over the name; destroying it clears the choice.
    scene->CreateAnimStack("B");
    scene->ActiveAnimStackName.Set(FbxString("A"));
    // The explicit choice of B must win although the name set just before says A.
    scene->SetActiveAnimStack(StackNamed(scene, "B"));
    EXPECT_EQ(scene->GetActiveAnimStack(), StackNamed(scene, "B"));
    // Destroying the chosen stack must drop the choice; the scene then falls back to the name,
    // which is A.
    StackNamed(scene, "B")->Destroy();
    EXPECT_EQ(scene->GetActiveAnimStack(), StackNamed(scene, "A"));
}

TEST_F(SceneStackTest, ClearKeepsRootAndEvaluatorAndDropsTheAnimation)
{
    const int objects = mManager->GetObjectCount();
    FbxScene* scene = FbxScene::Create(mManager, "");
    // This is the object count of a fresh, empty scene. After Clear the count must return to
    // exactly this value.
    const int emptyScene = mManager->GetObjectCount();
    FbxNode* root = scene->GetRootNode();
    FbxObject* evaluator = scene->GetEvaluator();
    // A non-default time mode, so the check after Clear can show that the global settings came
    // back with the default of 0.
    scene->GetGlobalSettings()->SetTimeMode(11);
    ASSERT_TRUE(scene->CreateAnimStack("Take"));
    FbxAnimStack* stack = StackNamed(scene, "Take");
    FbxNode* bone = FbxNode::Create(scene, "bone");
    root->AddChild(bone);
    // The stack's first layer comes with CreateAnimStack. Asking with creation adds a curve node
    // and a curve on channel Y, and Clear must remove both.
    ASSERT_NE(bone->LclRotation.GetCurve(stack->GetSrcObject<FbxAnimLayer>(0), "Lcl Rotation", "Y", true), nullptr);
    scene->ActiveAnimStackName.Set(FbxString("Take"));
    EXPECT_EQ(scene->GetActiveAnimStack(), stack);
    FbxTakeInfo take;
    take.mName = "Take";
    // A take record needs a stack of its name, as the next test shows; "Take" exists, so this
    // succeeds.
    ASSERT_TRUE(scene->SetTakeInfo(take));

    scene->Clear();
    // The three sources remain, but now in the order root, evaluator, global settings. The
    // settings are checked by name because they are a new object.
    ASSERT_EQ(scene->GetSrcObjectCount(), 3);
    EXPECT_EQ(scene->GetSrcObject(0), root);
    EXPECT_EQ(scene->GetSrcObject(1), evaluator);
    EXPECT_EQ(scene->GetEvaluator(), evaluator);
    EXPECT_STREQ(scene->GetSrcObject(2)->GetName(), "GlobalSettings");
    // The new settings carry the default time mode, not the value set before Clear.
    EXPECT_EQ(scene->GetGlobalSettings()->TimeMode.Get(), 0);
    EXPECT_EQ(root->GetChildCount(), 0);
    EXPECT_EQ(scene->GetTakeInfoCount(), 0);
    EXPECT_TRUE(scene->ActiveAnimStackName.Get().IsEmpty());
    // The document info is expected to be gone after Clear.
    EXPECT_EQ(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetActiveAnimStack(), nullptr);
    // Stack, layer, curve node, curve and bone are gone; new global settings
    // stand for the old (the document info is not in the manager's lists).
    EXPECT_EQ(mManager->GetObjectCount(), emptyScene);

    scene->Destroy();
    // Destroying the cleared scene must bring the manager back to its count from before the scene
    // existed.
    EXPECT_EQ(mManager->GetObjectCount(), objects);
}

TEST_F(SceneStackTest, TakeRecordResetsTheStackOfItsName)
{
    FbxScene* scene = FbxScene::Create(mManager, "");
    ASSERT_TRUE(scene->CreateAnimStack("Walk"));
    ASSERT_TRUE(scene->CreateAnimStack("Run"));
    FbxAnimStack* walk = StackNamed(scene, "Walk");
    FbxAnimStack* run = StackNamed(scene, "Run");
    // Run gets a span of its own, so the test can show that a take for Walk leaves Run untouched.
    run->SetLocalTimeSpan(FbxTimeSpan(FbxTime(5), FbxTime(6)));

    FbxTakeInfo take;
    take.mName = "Walk";
    take.mDescription = "a walk";
    take.mLocalTimeSpan = FbxTimeSpan(FbxTime(10), FbxTime(20));
    take.mReferenceTimeSpan = FbxTimeSpan(FbxTime(-30), FbxTime(40));
    // SetTakeInfo finds the stack named after the take and copies both the local and the reference
    // span into it.
    ASSERT_TRUE(scene->SetTakeInfo(take));
    EXPECT_EQ(walk->GetLocalTimeSpan(), FbxTimeSpan(FbxTime(10), FbxTime(20)));
    EXPECT_EQ(walk->GetReferenceTimeSpan(), FbxTimeSpan(FbxTime(-30), FbxTime(40)));
    EXPECT_STREQ(walk->Description.GetString().Buffer(), "Walk") << "the stack's reset names it after the take";
    EXPECT_EQ(run->GetLocalTimeSpan(), FbxTimeSpan(FbxTime(5), FbxTime(6))) << "other stacks keep theirs";

    // A second record of the same name replaces the first and resets again.
    take.mLocalTimeSpan = FbxTimeSpan(FbxTime(1), FbxTime(2));
    // The same name replaces the stored record, so the count stays 1, and Walk's local span
    // follows the new record: 1 to 2.
    ASSERT_TRUE(scene->SetTakeInfo(take));
    EXPECT_EQ(scene->GetTakeInfoCount(), 1);
    EXPECT_EQ(walk->GetLocalTimeSpan(), FbxTimeSpan(FbxTime(1), FbxTime(2)));

    // No stack of that name: refused, nothing stored.
    take.mName = "Jump";
    // No stack is named Jump, so the record is refused and the count stays 1.
    EXPECT_FALSE(scene->SetTakeInfo(take));
    EXPECT_EQ(scene->GetTakeInfoCount(), 1);
}

// Without a layer, a property's curve node and its animated test go through
// the scene's stacks: the active one, else the first.
TEST_F(SceneStackTest, PropertyAnimationWithoutALayerFollowsTheStacks)
{
    FbxScene* scene = FbxScene::Create(mManager, "");
    FbxNode* bone = FbxNode::Create(scene, "bone");
    ASSERT_TRUE(scene->CreateAnimStack("first"));
    ASSERT_TRUE(scene->CreateAnimStack("second"));
    FbxAnimStack* first = StackNamed(scene, "first");
    FbxAnimStack* second = StackNamed(scene, "second");
    FbxAnimLayer* firstLayer = first->GetSrcObject<FbxAnimLayer>(0);
    FbxAnimLayer* secondLayer = second->GetSrcObject<FbxAnimLayer>(0);
    FbxProperty rotation = bone->LclRotation;

    // Without creation and before any curve node exists, the null stack yields nothing. With
    // creation, the node is made in the first stack's layer.
    EXPECT_EQ(rotation.GetCurveNodeOfStack(nullptr, false), nullptr);
    FbxAnimCurveNode* inFirst = rotation.GetCurveNodeOfStack(nullptr, true);
    ASSERT_NE(inFirst, nullptr) << "a null stack means the first";
    EXPECT_TRUE(firstLayer->IsMember(inFirst));
    FbxAnimCurveNode* inSecond = rotation.GetCurveNodeOfStack(second, true);
    ASSERT_NE(inSecond, nullptr);
    EXPECT_TRUE(secondLayer->IsMember(inSecond));
    // Each stack holds a separate curve node for the same property.
    EXPECT_NE(inFirst, inSecond);

    // Animated means a channel curve with keys in the current stack.
    FbxAnimCurve* curve = rotation.GetCurve(secondLayer, "Lcl Rotation", "Z", true);
    ASSERT_NE(curve, nullptr);
    // Once second is active, the current-stack query must return the node that lives in second.
    scene->SetActiveAnimStack(second);
    EXPECT_EQ(rotation.GetCurveNodeOfCurrentStack(), inSecond);
    EXPECT_FALSE(rotation.IsAnimated()) << "a curve without keys";
    curve->KeyAdd(FbxTime(0));
    EXPECT_TRUE(rotation.IsAnimated());
    EXPECT_TRUE(rotation.IsAnimated(secondLayer));
    // With a layer given, IsAnimated looks only at that layer. The keyed curve is in second's
    // layer, so first's layer reports false.
    EXPECT_FALSE(rotation.IsAnimated(firstLayer));
    scene->SetActiveAnimStack(first);
    EXPECT_EQ(rotation.GetCurveNodeOfCurrentStack(), inFirst);
    // After switching to first, the check without a layer follows first, which has no keyed curve.
    EXPECT_FALSE(rotation.IsAnimated());

    // A property outside any scene has no stacks to follow.
    FbxNode* loose = FbxNode::Create(mManager, "loose");
    // Even with an explicit stack and creation requested, nothing is made for a property outside
    // any scene.
    EXPECT_EQ(loose->LclRotation.GetCurveNodeOfStack(first, true), nullptr);
    EXPECT_EQ(loose->LclRotation.GetCurveNodeOfCurrentStack(true), nullptr);
    EXPECT_FALSE(loose->LclRotation.IsAnimated());
}

}  // namespace scene_stack_test
