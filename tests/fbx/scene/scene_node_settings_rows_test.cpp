// One row per operation of the scene, the node and the global settings that
// the converter does not call: each checks what the operation gives.
#include "NodeTestManager.h"

#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

namespace scene_node_settings_rows_test {

using VELDRUN::Testing::RunRows;

TEST_F(NodeManagerTest, SceneOperationRows)
{
    // m is a copy of the fixture's manager, captured by the factory and by the rows that create
    // other objects.
    FbxManager* const m = manager;
    // The factory lambda makes the scene that each row's check receives.
    RunRows<FbxScene>([m] { return FbxScene::Create(m, ""); },
        {
            {"AddNode and RemoveNode connect a node to the root property and back",
                [m](FbxScene* scene) {
                    FbxNode* node = FbxNode::Create(m, "loose");
                    // A new scene already counts one node, its root, so the loose node lands at
                    // index 1.
                    ASSERT_EQ(scene->GetNodeCount(), 1);
                    EXPECT_TRUE(scene->AddNode(node));
                    EXPECT_EQ(scene->GetNodeCount(), 2);
                    EXPECT_EQ(scene->GetNode(1), node);
                    // A node that is already connected is refused, and so is one that was never
                    // connected: AddNode and RemoveNode answer false rather than connecting twice
                    // or failing.
                    EXPECT_FALSE(scene->AddNode(node)) << "already a member";
                    EXPECT_TRUE(scene->RemoveNode(node));
                    EXPECT_EQ(scene->GetNodeCount(), 1);
                    // After the removal the root is once more the only node, at index 0.
                    EXPECT_EQ(scene->GetNode(0), scene->GetRootNode());
                    EXPECT_FALSE(scene->RemoveNode(node)) << "no longer a member";
                    EXPECT_FALSE(scene->AddNode(nullptr));
                }},
            {"SetEvaluator stores what GetEvaluator answers",
                [m](FbxScene* scene) {
                    // A scene comes with an evaluator already set, named "FbxCoreSceneEvaluator".
                    FbxObject* constructed = scene->GetEvaluator();
                    ASSERT_NE(constructed, nullptr);
                    EXPECT_STREQ(constructed->GetName(), "FbxCoreSceneEvaluator");
                    FbxObject* other = FbxObject::Create(m, "other");
                    // SetEvaluator accepts any object, not only an evaluator; the original
                    // evaluator is set back afterwards so the scene ends in its constructed state.
                    scene->SetEvaluator(other);
                    EXPECT_EQ(scene->GetEvaluator(), other);
                    scene->SetEvaluator(constructed);
                    EXPECT_EQ(scene->GetEvaluator(), constructed);
                }},
            {"Create in a container connects the new scene to it",
                [](FbxScene* scene) {
                    // Create with a null container answers null instead of a loose scene.
                    EXPECT_EQ(FbxScene::Create(static_cast<FbxObject*>(nullptr), "none"), nullptr);
                    FbxScene* inner = FbxScene::Create(scene, "inner");
                    ASSERT_NE(inner, nullptr);
                    // The inner scene is connected as a source of the outer scene and has its own
                    // root, so its node count is 1.
                    EXPECT_TRUE(scene->IsConnectedSrcObject(inner));
                    EXPECT_EQ(inner->GetNodeCount(), 1);
                }},
        });
}

TEST_F(NodeManagerTest, NodePivotAndPropertyOperationRows)
{
    // The node accessors below take a pivot set index, 0 or 1, and each set keeps its own values.
    RunRows<FbxNode>([this] { return FbxNode::Create(manager, "n"); },
        {
            {"GetScalingPivot reads the set's slot, zero while unset",
                [](FbxNode* node) {
                    // Pivot vectors are all zero, w included, until they are set.
                    EXPECT_EQ(node->GetScalingPivot(0), FbxVector4(0, 0, 0, 0));
                    node->SetScalingPivot(1, FbxVector4(1, 2, 3, 0));
                    EXPECT_EQ(node->GetScalingPivot(1), FbxVector4(1, 2, 3, 0));
                    // Writing to set 1 leaves set 0 at zero.
                    EXPECT_EQ(node->GetScalingPivot(0), FbxVector4(0, 0, 0, 0)) << "the other set";
                }},
            {"GetGeometricRotation copies the set's slot, zero while unset",
                [](FbxNode* node) {
                    EXPECT_EQ(node->GetGeometricRotation(1), FbxVector4(0, 0, 0, 0));
                    node->SetGeometricRotation(0, FbxVector4(0, 90, 0, 0));
                    // GetGeometricRotation returns by value, so changing component 1 of the copy
                    // leaves the stored 90 as it was.
                    FbxVector4 copy = node->GetGeometricRotation(0);
                    EXPECT_EQ(copy, FbxVector4(0, 90, 0, 0));
                    copy[1] = 5;
                    EXPECT_EQ(node->GetGeometricRotation(0), FbxVector4(0, 90, 0, 0)) << "a copy, not the slot";
                }},
            {"GetQuaternionInterpolation reads the set's mode",
                [](FbxNode* node) {
                    EXPECT_EQ(node->GetQuaternionInterpolation(0), 0);
                    // GetPivots().Get(1) hands back the pivot set itself; the mode written there
                    // is what GetQuaternionInterpolation(1) reads, while set 0 keeps mode 0.
                    FbxNodePivot* set = node->GetPivots().Get(1);
                    ASSERT_NE(set, nullptr);
                    set->SetQuaternionInterpolation(3);
                    EXPECT_EQ(node->GetQuaternionInterpolation(1), 3);
                    EXPECT_EQ(node->GetQuaternionInterpolation(0), 0);
                }},
            {"SetRotationActiveProperty writes the property alone",
                [](FbxNode* node) {
                    // The call answers true and writes only the RotationActive property; the
                    // transform's rotation limits stay inactive, so this call does not link the
                    // two.
                    EXPECT_TRUE(node->SetRotationActiveProperty(true));
                    EXPECT_TRUE(node->RotationActive.Get());
                    EXPECT_FALSE(node->GetTransform().GetRotationLimits().GetActive()) << "the limits stay off";
                    EXPECT_TRUE(node->SetRotationActiveProperty(false));
                    EXPECT_FALSE(node->RotationActive.Get());
                }},
            {"GetPendingChildName has no entry on a node no reader filled",
                [](FbxNode* node) {
                    // A node created directly rather than by a reader has no pending child names,
                    // and out-of-range indices, negative ones included, answer null.
                    EXPECT_EQ(node->GetPendingChildNameCount(), 0);
                    EXPECT_EQ(node->GetPendingChildName(0), nullptr);
                    EXPECT_EQ(node->GetPendingChildName(-1), nullptr);
                }},
        });
}

TEST_F(NodeManagerTest, GlobalSettingsOperationRows)
{
    RunRows<FbxGlobalSettings>([this] { return FbxGlobalSettings::Create(manager, "GlobalSettings"); },
        {
            {"SetAxisSystem writes the six axis properties and the cache",
                [](FbxGlobalSettings* settings) {
                    // Axis system 0 gives up axis 2 with sign 1, front axis 1 with sign -1 and
                    // coord axis 0 with sign 1; GetAxisSystem then answers the same system from
                    // the cache.
                    settings->SetAxisSystem(FbxAxisSystem(0));  // Z up, front -Y
                    EXPECT_EQ(settings->UpAxis.Get(), 2);
                    EXPECT_EQ(settings->UpAxisSign.Get(), 1);
                    EXPECT_EQ(settings->FrontAxis.Get(), 1);
                    EXPECT_EQ(settings->FrontAxisSign.Get(), -1);
                    EXPECT_EQ(settings->CoordAxis.Get(), 0);
                    EXPECT_EQ(settings->CoordAxisSign.Get(), 1);
                    EXPECT_EQ(settings->GetAxisSystem(), FbxAxisSystem(0));
                }},
            {"SetOriginalSystemUnit keeps the scale factor alone, apart from the unit",
                [](FbxGlobalSettings* settings) {
                    // A new settings object reports (1.0, 1.0) as its original system unit.
                    EXPECT_EQ(settings->GetOriginalSystemUnit(), FbxSystemUnit(1.0, 1.0));
                    // Only the scale factor 2.54 is kept, and it is also written to
                    // OriginalUnitScaleFactor; the second value, 3.0, comes back as 1.0. The
                    // current system unit stays at (1.0, 1.0).
                    EXPECT_TRUE(settings->SetOriginalSystemUnit(FbxSystemUnit(2.54, 3.0)));
                    EXPECT_EQ(settings->GetOriginalSystemUnit(), FbxSystemUnit(2.54, 1.0));
                    EXPECT_EQ(settings->OriginalUnitScaleFactor.Get(), 2.54);
                    EXPECT_EQ(settings->GetSystemUnit(), FbxSystemUnit(1.0, 1.0));
                }},
            {"SetTimeProtocol stores the protocol; 2 reads the process-wide one",
                [](FbxGlobalSettings* settings) {
                    settings->SetTimeProtocol(0);
                    EXPECT_EQ(settings->TimeProtocol.Get(), 0);
                    EXPECT_EQ(settings->GetTimeProtocol(), 0);
                    // Protocol 2 is stored, but GetTimeProtocol then answers the process-wide
                    // protocol instead, and 1 when that one is also 2.
                    settings->SetTimeProtocol(2);
                    const int global = FbxTime::GetGlobalTimeProtocol();
                    EXPECT_EQ(settings->GetTimeProtocol(), global == 2 ? 1 : global);
                }},
            {"SetSnapOnFrameMode and GetSnapOnFrameMode go through the property",
                [](FbxGlobalSettings* settings) {
                    // The mode starts at 0. Both the setter and the getter go through the
                    // SnapOnFrameMode enum property, whose entry 3 is named "SnapAndPlayOnFrame".
                    EXPECT_EQ(settings->GetSnapOnFrameMode(), 0);
                    settings->SetSnapOnFrameMode(3);
                    EXPECT_EQ(settings->SnapOnFrameMode.Get(), 3);
                    EXPECT_EQ(settings->GetSnapOnFrameMode(), 3);
                    EXPECT_STREQ(settings->SnapOnFrameMode.GetEnumValue(3), "SnapAndPlayOnFrame");
                }},
        });
}

}  // namespace scene_node_settings_rows_test
