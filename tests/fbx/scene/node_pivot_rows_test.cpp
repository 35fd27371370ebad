// The pivot-set setters that only the file readers call, the transform
// record's limit-space flag and the node's up-target rotation: each row
// follows the value to where the node uses it (its getters, the properties
// the writer copies from set 0, the transform record, a copied node).
#include "NodeTestManager.h"

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeTransform.h"
#include "tests/fixtures/Rows.h"

namespace node_pivot_rows_test {

using VELDRUN::Testing::ForEachRow;

// One vector setter of a pivot set, with the slot it writes, the node's
// reader of that slot and the property UpdatePropertiesFromPivots fills
// from it.
struct PivotSetterRow
{
    // Also the name of the node created for the row.
    const char* name;
    // Pointer to a member of FbxNodePivot, called on the source set through `->*`; the row's
    // pointers are all vector setters of the same signature.
    void (FbxNodePivot::*set)(const FbxVector4&);
    // The slot this setter must write; the loop below requires every other slot to keep its unset
    // value.
    FbxPivotSlot slot;
    // A plain function pointer: the captureless lambdas in the table convert to it. Each reads set
    // 0 through the node's own getter, not through the pivot set.
    FbxVector4 (*read)(const FbxNode&);
    // Pointer to the node's property that UpdatePropertiesFromPivots fills from this slot, read
    // back with `.*`.
    FbxPropertyT<FbxDouble3> FbxNode::*property;
};

// For each setter, one value is written into the source set and then looked for in the slot, in
// the node's getter and in the property after the refresh; the destination set and every other
// slot must stay at their defaults.
TEST_F(NodeManagerTest, PivotSetSettersFillTheirSlotForTheNodeAndItsProperties)
{
    const PivotSetterRow rows[] = {
        {"SetRotationOffset", &FbxNodePivot::SetRotationOffset, FbxPivotRotationOffset,
         [](const FbxNode& n) { return n.GetRotationOffset(0); }, &FbxNode::RotationOffset},
        {"SetRotationPivot", &FbxNodePivot::SetRotationPivot, FbxPivotRotationPivot,
         [](const FbxNode& n) { return n.GetRotationPivot(0); }, &FbxNode::RotationPivot},
        {"SetPreRotation", &FbxNodePivot::SetPreRotation, FbxPivotPreRotation,
         [](const FbxNode& n) { return n.GetPreRotation(0); }, &FbxNode::PreRotation},
        {"SetPostRotation", &FbxNodePivot::SetPostRotation, FbxPivotPostRotation,
         [](const FbxNode& n) { return n.GetPostRotation(0); }, &FbxNode::PostRotation},
        {"SetScalingOffset", &FbxNodePivot::SetScalingOffset, FbxPivotScalingOffset,
         [](const FbxNode& n) { return n.GetScalingOffset(0); }, &FbxNode::ScalingOffset},
        {"SetScalingPivot", &FbxNodePivot::SetScalingPivot, FbxPivotScalingPivot,
         [](const FbxNode& n) { return n.GetScalingPivot(0); }, &FbxNode::ScalingPivot},
        {"SetGeometricTranslation", &FbxNodePivot::SetGeometricTranslation, FbxPivotGeometricTranslation,
         [](const FbxNode& n) { return n.GetGeometricTranslation(0); }, &FbxNode::GeometricTranslation},
        {"SetGeometricRotation", &FbxNodePivot::SetGeometricRotation, FbxPivotGeometricRotation,
         [](const FbxNode& n) { return n.GetGeometricRotation(0); }, &FbxNode::GeometricRotation},
        {"SetGeometricScaling", &FbxNodePivot::SetGeometricScaling, FbxPivotGeometricScaling,
         [](const FbxNode& n) { return n.GetGeometricScaling(0); }, &FbxNode::GeometricScaling},
    };
    // The x, y and z components differ from both zero and one, so the written slot cannot pass by
    // matching an unset default.
    const FbxVector4 value(2.0, -3.0, 5.0, 0.0);
    ForEachRow(rows, [&](const PivotSetterRow& row) {
        FbxNode* node = FbxNode::Create(manager, row.name);
        ASSERT_NE(node, nullptr);
        // The source set is the one the getters in the table read as set 0.
        FbxNodePivot* set = node->GetPivots().Get(FbxNode::eSourcePivot);
        ASSERT_NE(set, nullptr);
        (set->*row.set)(value);

        EXPECT_EQ(set->GetValue(row.slot), value);
        EXPECT_EQ(row.read(*node), value);
        for (int slot = 0; slot < FbxPivotSlotCount; ++slot) {
            if (slot == row.slot) continue;
            // Geometric scaling is the one slot whose unset value is One(); every other slot
            // starts at Zero().
            const FbxVector4& unset = slot == FbxPivotGeometricScaling ? FbxNodePivot::One() : FbxNodePivot::Zero();
            EXPECT_EQ(set->GetValue(static_cast<FbxPivotSlot>(slot)), unset) << "slot " << slot;
        }
        // Compared with the default record's own value for the slot rather than a literal, since
        // that default is one for geometric scaling and zero elsewhere.
        EXPECT_EQ(node->GetPivots().Read(FbxNode::eDestinationPivot).GetValue(row.slot),
                  FbxNodePivots::DefaultRecord().GetValue(row.slot))
            << "the other set keeps its default";

        // Set 0 is what the writer's properties are refreshed from.
        node->UpdatePropertiesFromPivots();
        // The property is reached through the row's member pointer; after the refresh its three
        // components must equal the value written to set 0.
        EXPECT_EQ(Xyz((node->*row.property).Get()), value);
        // Each row destroys its node, so the rows do not leave nodes behind in the manager.
        node->Destroy();
    });
}

// The first row follows the limit-only rotation-space flag from the pivot set into the transform
// record, where it decides which rotation an unforced ComputeRotationWithLimits builds; the second
// checks that the up-target rotation is returned by value and carried by Copy.
TEST_F(NodeManagerTest, TransformLimitSpaceFlagAndUpTargetRotation)
{
    VELDRUN::Testing::RunRows({
        {"FbxNodeTransform::GetRotationSpaceForLimitOnly: the set's flag, taken by UpdateTransformFromPivots; "
         "with it the rotation space serves forced limit work only",
         [&] {
             FbxNode* node = FbxNode::Create(manager, "limited");
             // With order 4 and the angles below, the ordered rotation differs from a plain XYZ
             // one, so the two paths can be told apart.
             node->SetRotationOrder(FbxNode::eSourcePivot, 4);  // Euler ZXY
             node->GetTransform().GetRotationLimits().SetActive(true);
             const FbxNodeTransform& transform = node->GetTransform();
             const FbxVector4 rotation(30.0, 40.0, 50.0, 0.0);
             FbxAffineMatrix ordered, plain, asked;
             // A true third argument forces the limit work; this result, built in the set's
             // rotation order, is the reference the later calls are compared with.
             transform.ComputeRotationWithLimits(ordered, rotation, true);
             plain.SetRotationPart(rotation);
             // If the two matrices matched, none of the checks below could tell which path ran.
             ASSERT_FALSE(ordered == plain) << "order 4 must differ from Euler XYZ here";

             // The flag starts off, so an unforced call also applies the rotation order.
             EXPECT_FALSE(transform.GetRotationSpaceForLimitOnly());
             transform.ComputeRotationWithLimits(asked, rotation, false);
             EXPECT_TRUE(asked == ordered);

             node->GetPivots().Get(FbxNode::eSourcePivot)->SetRotationSpaceForLimitOnly(true);
             // The setter writes only the pivot set; the record keeps its old flag until
             // UpdateTransformFromPivots copies the set in.
             EXPECT_FALSE(transform.GetRotationSpaceForLimitOnly()) << "the record changes only when refreshed";
             node->UpdateTransformFromPivots(FbxNode::eSourcePivot);
             EXPECT_TRUE(transform.GetRotationSpaceForLimitOnly());
             // With the flag on, an unforced call gives the plain XYZ rotation, while a forced one
             // still applies order 4.
             transform.ComputeRotationWithLimits(asked, rotation, false);
             EXPECT_TRUE(asked == plain);
             transform.ComputeRotationWithLimits(asked, rotation, true);
             EXPECT_TRUE(asked == ordered);

             // The copy receives the record with the flag already on, without any refresh from its
             // own pivot sets.
             FbxNode* copy = FbxNode::Create(manager, "copy");
             copy->Copy(*node);
             EXPECT_TRUE(copy->GetTransform().GetRotationSpaceForLimitOnly()) << "the record is copied whole";
         }},
        {"SetUpTargetRotation and GetUpTargetRotation: a copy out, carried by Copy, apart from the post-target "
         "rotation",
         [&] {
             // A fresh node's up-target rotation is all zeros.
             FbxNode* node = FbxNode::Create(manager, "aimed");
             EXPECT_EQ(node->GetUpTargetRotation(), FbxVector4(0.0, 0.0, 0.0, 0.0));
             node->SetUpTargetRotation(FbxVector4(10.0, 20.0, 30.0, 0.0));
             FbxVector4 out = node->GetUpTargetRotation();
             EXPECT_EQ(out, FbxVector4(10.0, 20.0, 30.0, 0.0));
             // Changing the returned vector leaves the node's value as it was: the getter hands
             // out a copy.
             out[0] = 99.0;
             EXPECT_EQ(node->GetUpTargetRotation(), FbxVector4(10.0, 20.0, 30.0, 0.0));
             // The post-target rotation is held apart and stays zero after the up-target rotation
             // is set.
             EXPECT_EQ(node->GetPostTargetRotation(), FbxVector4(0.0, 0.0, 0.0, 0.0));

             FbxNode* copy = FbxNode::Create(manager, "copy");
             copy->Copy(*node);
             EXPECT_EQ(copy->GetUpTargetRotation(), FbxVector4(10.0, 20.0, 30.0, 0.0));
             EXPECT_EQ(copy->GetPostTargetRotation(), FbxVector4(0.0, 0.0, 0.0, 0.0));
         }},
    });
}

}  // namespace node_pivot_rows_test
