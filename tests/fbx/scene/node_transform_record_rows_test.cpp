// The node's transform record as the evaluator and the writer read it,
// through a constant node: the record a node hands out is the one its
// setters and UpdateTransformFromPivots write, each limit getter answers its
// own kind's record, and UpdatePropertiesFromPivots copies what they hold.
#include "NodeTestManager.h"

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxVector4.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeTransform.h"
#include "fbx/scene/FbxTransformLimits.h"
#include "tests/fixtures/Rows.h"

namespace node_transform_record_rows_test {

// One kind of limits: the node's writable record, the constant record's
// getter and the properties the writer fills from it.
struct LimitKindRow
{
    const char* name;
    FbxTransformLimits& (FbxNode::*edit)();
    const FbxTransformLimits& (FbxNodeTransform::*read)() const;
    FbxPropertyT<bool> FbxNode::*active;
    FbxPropertyT<FbxDouble3> FbxNode::*min;
    FbxPropertyT<bool> FbxNode::*minY;
};

TEST_F(NodeManagerTest, TransformRecordLimitsAreTheNodesOwnPerKind)
{
    using Record = FbxNodeTransform;
    const LimitKindRow rows[] = {
        {"translation", &FbxNode::GetTranslationLimits, &Record::GetTranslationLimits, &FbxNode::TranslationActive,
         &FbxNode::TranslationMin, &FbxNode::TranslationMinY},
        {"rotation", &FbxNode::GetRotationLimits, &Record::GetRotationLimits, &FbxNode::RotationActive,
         &FbxNode::RotationMin, &FbxNode::RotationMinY},
        {"scaling", &FbxNode::GetScalingLimits, &Record::GetScalingLimits, &FbxNode::ScalingActive,
         &FbxNode::ScalingMin, &FbxNode::ScalingMinY},
    };
    const FbxVector4 min(-1.0, -2.0, -3.0, 0.0);
    VELDRUN::Testing::ForEachRow(rows, [&](const LimitKindRow& row) {
        FbxNode* node = FbxNode::Create(manager, row.name);
        ASSERT_NE(node, nullptr);
        const FbxNode& constant = *node;
        const FbxNodeTransform& record = constant.GetTransform();
        EXPECT_EQ(&record, &node->GetTransform()) << "one record, whatever the node's constness";

        FbxTransformLimits& limits = (node->*row.edit)();
        limits.SetActive(true);
        limits.SetMinActive(false, true, false);
        limits.SetMin(min);
        const FbxTransformLimits& read = (record.*row.read)();
        EXPECT_EQ(&read, &limits);
        EXPECT_TRUE(read.GetActive());
        EXPECT_EQ(read.GetMin(), min);
        for (const LimitKindRow& other : rows) {
            if (&other == &row) continue;
            EXPECT_FALSE((record.*other.read)().GetActive()) << other.name << " stays off";
            EXPECT_EQ((record.*other.read)().GetMin(), FbxVector4()) << other.name;
        }

        // The writer's properties are filled from the record's limits.
        node->UpdatePropertiesFromPivots();
        EXPECT_TRUE((node->*row.active).Get());
        EXPECT_TRUE((node->*row.minY).Get());
        EXPECT_EQ(Xyz((node->*row.min).Get()), min);

        // A copy carries the record.
        FbxNode* copy = FbxNode::Create(manager, "copy");
        copy->Copy(*node);
        const FbxNode& copied = *copy;
        EXPECT_TRUE((copied.GetTransform().*row.read)().GetActive());
        EXPECT_EQ((copied.GetTransform().*row.read)().GetMin(), min);
    });
}

TEST_F(NodeManagerTest, TransformRecordTakesTheOffsetsAndPivotsOfSetZero)
{
    FbxNode* node = FbxNode::Create(manager, "pivoted");
    ASSERT_NE(node, nullptr);
    const FbxVector4 rotationOffset(1.0, 2.0, 3.0, 0.0), rotationPivot(4.0, 5.0, 6.0, 0.0),
        scalingOffset(7.0, 8.0, 9.0, 0.0), scalingPivot(-1.0, -2.0, -3.0, 0.0);
    node->SetRotationOffset(FbxNode::eSourcePivot, rotationOffset);
    node->SetRotationPivot(FbxNode::eSourcePivot, rotationPivot);
    node->SetScalingOffset(FbxNode::eSourcePivot, scalingOffset);
    node->SetScalingPivot(FbxNode::eSourcePivot, scalingPivot);
    node->SetRotationOffset(FbxNode::eDestinationPivot, FbxVector4(9.0, 9.0, 9.0, 0.0));
    const FbxNodeTransform& record = static_cast<const FbxNode&>(*node).GetTransform();
    EXPECT_EQ(record.GetRotationOffset(), FbxVector4()) << "the record changes only when refreshed";

    node->UpdateTransformFromPivots(FbxNode::eSourcePivot);
    EXPECT_EQ(record.GetRotationOffset(), rotationOffset);
    EXPECT_EQ(record.GetRotationPivot(), rotationPivot);
    EXPECT_EQ(record.GetScalingOffset(), scalingOffset);
    EXPECT_EQ(record.GetScalingPivot(), scalingPivot);
    // With no rotation and no scaling the pivots cancel and the offsets add.
    FbxVector4 offset;
    record.ComputePivotOffset(offset, FbxAffineMatrix(), FbxAffineMatrix());
    EXPECT_EQ(offset, rotationOffset + scalingOffset);
}

}  // namespace node_transform_record_rows_test
