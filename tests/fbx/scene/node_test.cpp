/*
 * Checks the node class through the fixture's manager: the class template of 71 properties with
 * their types, flags and defaults, a fresh node's answers, the two pivot sets and how set 0
 * reaches the transform record and the properties, parenting and search, attribute ownership and
 * lifetime, targets, copying, character links and evaluation through curves. The helpers in the
 * anonymous namespace turn properties and string lists into plain values that gtest can compare
 * and print. Pivot values reach the properties only when UpdatePropertiesFromPivots copies set 0
 * and the record's limits, so several tests write first and refresh before they check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNodeAttribute.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSkeleton.h"

namespace {

// One row per class property, compared field by field with the property at the same position of
// the node's property walk.
struct TemplateRow
{
    const char* name;
    // The data type's name as GetPropertyDataType().GetName() reports it, which for the Lcl and
    // visibility rows is the property's own name.
    const char* dataType;
    // ExpectDefault picks the getter from this code: GetBool for 9, GetInt for 10 and 17,
    // GetDouble for 12, GetDouble3 for 14, and a count of connected sources for 20.
    int valueType;
    double a, b, c;  // default (a only for scalars)
    // When true, the flags must include eAnimatable besides eClassDefined; only the three Lcl rows
    // and Visibility set it.
    bool animatable;
};

// Filler for the b and c columns of scalar rows; ExpectDefault never reads those columns for
// scalar types.
const double kNone = 0.0;

// The node class template as files store it, in definition order.
const TemplateRow kNodeTemplate[] = {
    {"QuaternionInterpolate", "Enum", 17, 0, kNone, kNone, false},
    {"RotationOffset", "Vector", 14, 0, 0, 0, false},
    {"RotationPivot", "Vector", 14, 0, 0, 0, false},
    {"ScalingOffset", "Vector", 14, 0, 0, 0, false},
    {"ScalingPivot", "Vector", 14, 0, 0, 0, false},
    {"TranslationActive", "Bool", 9, 0, kNone, kNone, false},
    {"TranslationMin", "Vector", 14, 0, 0, 0, false},
    {"TranslationMax", "Vector", 14, 0, 0, 0, false},
    {"TranslationMinX", "Bool", 9, 0, kNone, kNone, false},
    {"TranslationMinY", "Bool", 9, 0, kNone, kNone, false},
    {"TranslationMinZ", "Bool", 9, 0, kNone, kNone, false},
    {"TranslationMaxX", "Bool", 9, 0, kNone, kNone, false},
    {"TranslationMaxY", "Bool", 9, 0, kNone, kNone, false},
    {"TranslationMaxZ", "Bool", 9, 0, kNone, kNone, false},
    {"RotationOrder", "Enum", 17, 0, kNone, kNone, false},
    {"RotationSpaceForLimitOnly", "Bool", 9, 0, kNone, kNone, false},
    {"RotationStiffnessX", "Number", 12, 0, kNone, kNone, false},
    {"RotationStiffnessY", "Number", 12, 0, kNone, kNone, false},
    {"RotationStiffnessZ", "Number", 12, 0, kNone, kNone, false},
    {"AxisLen", "Number", 12, 10, kNone, kNone, false},
    {"PreRotation", "Vector", 14, 0, 0, 0, false},
    {"PostRotation", "Vector", 14, 0, 0, 0, false},
    {"RotationActive", "Bool", 9, 0, kNone, kNone, false},
    {"RotationMin", "Vector", 14, 0, 0, 0, false},
    {"RotationMax", "Vector", 14, 0, 0, 0, false},
    {"RotationMinX", "Bool", 9, 0, kNone, kNone, false},
    {"RotationMinY", "Bool", 9, 0, kNone, kNone, false},
    {"RotationMinZ", "Bool", 9, 0, kNone, kNone, false},
    {"RotationMaxX", "Bool", 9, 0, kNone, kNone, false},
    {"RotationMaxY", "Bool", 9, 0, kNone, kNone, false},
    {"RotationMaxZ", "Bool", 9, 0, kNone, kNone, false},
    {"InheritType", "Enum", 17, 0, kNone, kNone, false},
    {"ScalingActive", "Bool", 9, 0, kNone, kNone, false},
    {"ScalingMin", "Vector", 14, 0, 0, 0, false},
    {"ScalingMax", "Vector", 14, 1, 1, 1, false},
    {"ScalingMinX", "Bool", 9, 0, kNone, kNone, false},
    {"ScalingMinY", "Bool", 9, 0, kNone, kNone, false},
    {"ScalingMinZ", "Bool", 9, 0, kNone, kNone, false},
    {"ScalingMaxX", "Bool", 9, 0, kNone, kNone, false},
    {"ScalingMaxY", "Bool", 9, 0, kNone, kNone, false},
    {"ScalingMaxZ", "Bool", 9, 0, kNone, kNone, false},
    {"GeometricTranslation", "Vector", 14, 0, 0, 0, false},
    {"GeometricRotation", "Vector", 14, 0, 0, 0, false},
    {"GeometricScaling", "Vector", 14, 1, 1, 1, false},
    {"MinDampRangeX", "Number", 12, 0, kNone, kNone, false},
    {"MinDampRangeY", "Number", 12, 0, kNone, kNone, false},
    {"MinDampRangeZ", "Number", 12, 0, kNone, kNone, false},
    {"MaxDampRangeX", "Number", 12, 0, kNone, kNone, false},
    {"MaxDampRangeY", "Number", 12, 0, kNone, kNone, false},
    {"MaxDampRangeZ", "Number", 12, 0, kNone, kNone, false},
    {"MinDampStrengthX", "Number", 12, 0, kNone, kNone, false},
    {"MinDampStrengthY", "Number", 12, 0, kNone, kNone, false},
    {"MinDampStrengthZ", "Number", 12, 0, kNone, kNone, false},
    {"MaxDampStrengthX", "Number", 12, 0, kNone, kNone, false},
    {"MaxDampStrengthY", "Number", 12, 0, kNone, kNone, false},
    {"MaxDampStrengthZ", "Number", 12, 0, kNone, kNone, false},
    {"PreferedAngleX", "Number", 12, 0, kNone, kNone, false},
    {"PreferedAngleY", "Number", 12, 0, kNone, kNone, false},
    {"PreferedAngleZ", "Number", 12, 0, kNone, kNone, false},
    {"LookAtProperty", "object", 20, 0, kNone, kNone, false},
    {"UpVectorProperty", "object", 20, 0, kNone, kNone, false},
    {"Show", "Bool", 9, 1, kNone, kNone, false},
    {"NegativePercentShapeSupport", "Bool", 9, 1, kNone, kNone, false},
    {"DefaultAttributeIndex", "Integer", 10, -1, kNone, kNone, false},
    {"Freeze", "Bool", 9, 0, kNone, kNone, false},
    {"LODBox", "Bool", 9, 0, kNone, kNone, false},
    {"Lcl Translation", "Lcl Translation", 14, 0, 0, 0, true},
    {"Lcl Rotation", "Lcl Rotation", 14, 0, 0, 0, true},
    {"Lcl Scaling", "Lcl Scaling", 14, 1, 1, 1, true},
    {"Visibility", "Visibility", 12, 1, kNone, kNone, true},
    {"Visibility Inheritance", "Visibility Inheritance", 9, 1, kNone, kNone, false},
};

// For booleans any nonzero a means true; for object-reference rows the default is having no
// connected source; a code outside the switch is reported as a failure.
void ExpectDefault(const FbxProperty& p, const TemplateRow& row)
{
    switch (row.valueType) {
    case 9: EXPECT_EQ(row.a != 0.0, p.GetBool()); break;
    case 10:
    case 17: EXPECT_EQ(static_cast<int>(row.a), p.GetInt()); break;
    case 12: EXPECT_EQ(row.a, p.GetDouble()); break;
    case 14: {
        FbxDouble3 v = p.GetDouble3();
        EXPECT_EQ(row.a, v[0]);
        EXPECT_EQ(row.b, v[1]);
        EXPECT_EQ(row.c, v[2]);
        break;
    }
    case 20: EXPECT_EQ(0, p.GetSrcObjectCount()) << "no target by default"; break;
    default: ADD_FAILURE() << "unexpected value type";
    }
}

// Walks every property in order and keeps the names whose value inherit type is 0, meaning the
// node holds a value of its own; a fresh node reports 1 for all of them.
std::vector<std::string> OwnValues(const FbxNode* node)
{
    std::vector<std::string> own;
    for (FbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p))
        if (p.GetValueInheritType() == 0) own.push_back(p.GetNameAsCStr());
    return own;
}

// Copies the list's strings into a vector so whole lists can be compared and printed.
std::vector<std::string> Texts(const FbxStringList& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetStringAt(i));
    return texts;
}

// Builds an FbxDouble3 from three numbers for short comparisons with property values.
FbxDouble3 D3(double x, double y, double z) { return FbxDouble3{{x, y, z}}; }

}  // namespace

// The walk runs on two nodes because the first creation builds the class template and the second
// reads through it; both must give the same 71 rows. A third node then checks the enum lists.
TEST_F(NodeManagerTest, NodeTemplateHoldsItsSeventyOnePropertiesInOrder)
{
    // The first node builds the class template, the second reads through it.
    for (const char* name : {"first", "second"}) {
        FbxNode* node = FbxNode::Create(manager, name);
        ASSERT_NE(nullptr, node);
        SCOPED_TRACE(name);
        int index = 0;
        // index advances with each property, keeping it in step with kNodeTemplate; the ASSERT_LT
        // stops the walk before it reads past the 71 rows.
        for (FbxProperty p = node->GetFirstProperty(); p.IsValid(); p = node->GetNextProperty(p), ++index) {
            ASSERT_LT(index, 71) << "extra property " << p.GetNameAsCStr();
            const TemplateRow& row = kNodeTemplate[index];
            SCOPED_TRACE(row.name);
            EXPECT_STREQ(row.name, p.GetNameAsCStr());
            EXPECT_STREQ(row.dataType, p.GetPropertyDataType().GetName());
            EXPECT_EQ(row.valueType, p.GetValueType());
            // Only class-defined, plus animatable where the row says so; any further flag makes
            // the comparison fail.
            const uint32_t expectedFlags =
                FbxPropertyFlags::eClassDefined | (row.animatable ? uint32_t{FbxPropertyFlags::eAnimatable} : 0u);
            EXPECT_EQ(expectedFlags, p.GetFlags());
            ExpectDefault(p, row);
            // Every property of a fresh node reads through the template.
            EXPECT_EQ(1, p.GetValueInheritType()) << "a fresh node holds no value of its own";
        }
        // With the ASSERT_LT in the loop, this pins the count at exactly 71 rather than at most
        // 71.
        EXPECT_EQ(71, index);
    }
    FbxNode* node = FbxNode::Create(manager, "third");
    ASSERT_NE(nullptr, node);
    // The last label of each enum is checked at its index: 6 of 7, 4 of 5 and 2 of 3.
    EXPECT_EQ(7, node->RotationOrder.GetEnumCount());
    EXPECT_STREQ("Spheric XYZ", node->RotationOrder.GetEnumValue(6));
    EXPECT_EQ(5, node->QuaternionInterpolate.GetEnumCount());
    EXPECT_STREQ("Squad", node->QuaternionInterpolate.GetEnumValue(4));
    EXPECT_EQ(3, node->InheritType.GetEnumCount());
    EXPECT_STREQ("Rrs", node->InheritType.GetEnumValue(2));
}

// A node with no parent, child or attribute reports "Null" both as type name and as its only type
// flag, flat shading, no culling, full visibility and an untouched pivot set 0.
TEST_F(NodeManagerTest, FreshNodeAnswers)
{
    FbxNode* node = FbxNode::Create(manager, "Hips");
    ASSERT_NE(nullptr, node);
    EXPECT_STREQ("Model::", node->GetNamePrefix().Buffer());
    EXPECT_STREQ("Model", node->GetRuntimeClassId().GetObjectTypeName());
    EXPECT_EQ(nullptr, node->GetParent());
    EXPECT_EQ(0, node->GetChildCount());
    // A child index past the count answers null.
    EXPECT_EQ(nullptr, node->GetChild(0));
    EXPECT_EQ(nullptr, node->GetNodeAttribute());
    // -1 marks that no attribute is the default.
    EXPECT_EQ(-1, node->GetDefaultNodeAttributeIndex());
    EXPECT_EQ(0, node->GetMaterialCount());
    EXPECT_STREQ("Null", node->GetTypeName());
    EXPECT_EQ(std::vector<std::string>{"Null"}, Texts(node->GetTypeFlags()));
    EXPECT_EQ(FbxNode::eFlatShading, node->GetShadingMode());
    EXPECT_EQ(FbxNode::eCullingOff, node->GetCullingType());
    EXPECT_EQ(1.0, node->Visibility.Get());
    EXPECT_TRUE(node->GetVisibility());
    EXPECT_EQ(D3(1, 1, 1), node->LclScaling.Get());
    EXPECT_TRUE(node->GetPivots().IsDefault(0));

    // SetVisibility writes the Visibility property: false becomes 0.0 and the getter follows it.
    node->SetVisibility(false);
    EXPECT_EQ(0.0, node->Visibility.Get());
    EXPECT_FALSE(node->GetVisibility());
}

// Writing the default order 0 into both sets leaves them counted as default; copying set 0 into
// the properties then gives only ScalingMax a value of its own.
TEST_F(NodeManagerTest, UpdatePropertiesFromPivotsOnAFreshNodeOwnsOnlyScalingMax)
{
    FbxNode* node = FbxNode::Create(manager, "n");
    ASSERT_NE(nullptr, node);
    node->SetRotationOrder(0, 0);
    node->SetRotationOrder(1, 0);
    EXPECT_TRUE(node->GetPivots().IsDefault(0));
    EXPECT_TRUE(node->GetPivots().IsDefault(1));
    node->UpdatePropertiesFromPivots();
    // The record's scaling limits start at zero, the class default is one.
    EXPECT_EQ(std::vector<std::string>{"ScalingMax"}, OwnValues(node));
    // The record's zero replaces the class default of (1, 1, 1).
    EXPECT_EQ(D3(0, 0, 0), node->ScalingMax.Get());
}

// Set 0's rotation order reaches the transform record at once and set 1's does not; a refresh
// overwrites whatever was written directly to a pivot property, and the record's limits are copied
// too.
TEST_F(NodeManagerTest, RotationOrderReachesThePropertyThroughPivotSetZero)
{
    FbxNode* node = FbxNode::Create(manager, "n");
    ASSERT_NE(nullptr, node);
    node->SetRotationOrder(0, FbxEulerZXY);
    EXPECT_FALSE(node->GetPivots().IsDefault(0));
    int order = -1;
    // The answer comes back through the out parameter; starting at -1 shows that it was written.
    node->GetRotationOrder(0, order);
    EXPECT_EQ(FbxEulerZXY, order);
    EXPECT_EQ(FbxEulerZXY, node->GetTransform().GetRotationOrder().GetOrder());

    node->SetRotationOrder(1, FbxEulerZYX);
    EXPECT_EQ(FbxEulerZXY, node->GetTransform().GetRotationOrder().GetOrder()) << "set 1 leaves the record";
    node->GetRotationOrder(1, order);
    EXPECT_EQ(FbxEulerZYX, order);

    // Whatever was written to a pivot property before is replaced.
    node->RotationPivot.Set(D3(5, 5, 5));
    // The refresh copies set 0 over every pivot property, so the (5, 5, 5) written above becomes
    // set 0's zero rotation pivot.
    node->UpdatePropertiesFromPivots();
    EXPECT_EQ(FbxEulerZXY, node->RotationOrder.Get());
    EXPECT_EQ(D3(0, 0, 0), node->RotationPivot.Get());
    auto own = OwnValues(node);
    // After the refresh RotationOrder holds a value of its own.
    EXPECT_NE(own.end(), std::find(own.begin(), own.end(), "RotationOrder"));

    // Limits flow from the transform record.
    node->GetRotationLimits().SetMaxActive(false, true, false);
    node->GetRotationLimits().SetMax(FbxVector4(0, 45, 0, 0));
    // The switch is set through the node and answers true here; the refresh below carries it into
    // RotationActive.
    EXPECT_TRUE(node->SetRotationActive(true));
    node->UpdatePropertiesFromPivots();
    EXPECT_TRUE(node->RotationActive.Get());
    EXPECT_TRUE(node->RotationMaxY.Get());
    EXPECT_FALSE(node->RotationMaxX.Get());
    EXPECT_EQ(D3(0, 45, 0), node->RotationMax.Get());
}

// Each node keeps its own pivot sets, so a write through one node is never seen through another; a
// set's state, once active, does not go back to reference.
TEST_F(NodeManagerTest, PivotSetsAreOwnedPerNodeAndStatesOnlyLeaveReference)
{
    FbxNode* a = FbxNode::Create(manager, "a");
    FbxNode* b = FbxNode::Create(manager, "b");
    ASSERT_TRUE(a && b);
    // A reference kept to b's default, read again after a's writes to show they did not reach it.
    const FbxVector4& zero = b->GetRotationPivot(0);
    a->SetRotationPivot(0, FbxVector4(1, 2, 3, 0));
    a->SetGeometricScaling(1, FbxVector4(2, 2, 2, 0));
    EXPECT_EQ(FbxVector4(1, 2, 3, 0), a->GetRotationPivot(0));
    EXPECT_EQ(FbxVector4(0, 0, 0, 0), b->GetRotationPivot(0)) << "the default record was not written";
    EXPECT_EQ(FbxVector4(0, 0, 0, 0), zero);
    // An untouched set reports geometric scaling as (1, 1, 1, 1), while the value written to a
    // keeps its w of 0.
    EXPECT_EQ(FbxVector4(1, 1, 1, 1), b->GetGeometricScaling(1));
    EXPECT_EQ(FbxVector4(2, 2, 2, 0), a->GetGeometricScaling(1));

    // Copies set 0 into the transform record, where the rotation pivot then reads back.
    a->UpdateTransformFromPivots(0);
    FbxVector4 offset;
    a->GetTransform().ComputePivotOffset(offset, FbxAffineMatrix(), FbxAffineMatrix());
    EXPECT_EQ(FbxVector4(0, 0, 0, 0), offset);  // a pivot with no rotation adds nothing
    EXPECT_EQ(FbxVector4(1, 2, 3, 0), a->GetTransform().GetRotationPivot());

    int state = -1;
    a->SetPivotState(0, FbxNode::ePivotActive);
    // Asking to return an active set to reference is ignored, so the state read back stays active.
    a->SetPivotState(0, FbxNode::ePivotReference);
    a->GetPivotState(0, state);
    EXPECT_EQ(FbxNode::ePivotActive, state);

    FbxNode* child = FbxNode::Create(manager, "child");
    ASSERT_TRUE(a->AddChild(child));
    // The recursive setter also reaches the child; the call with a null root must simply return.
    FbxNode::SetPivotStateRecursive(a, 1, FbxNode::ePivotActive);
    child->GetPivotState(1, state);
    EXPECT_EQ(FbxNode::ePivotActive, state);
    FbxNode::SetPivotStateRecursive(nullptr, 1, 0);
}

// Nodes created inside a container object: moving a node to another parent changes the
// parent-child link only, and the container's membership connection stays.
TEST_F(NodeManagerTest, ReparentingMovesTheChildAndKeepsMembership)
{
    FbxObject* container = FbxObject::Create(manager, "scene stand-in");
    ASSERT_NE(nullptr, container);
    FbxNode* oldParent = FbxNode::Create(container, "old");
    FbxNode* newParent = FbxNode::Create(container, "new");
    FbxNode* node = FbxNode::Create(container, "node");
    FbxNode* sibling = FbxNode::Create(container, "sibling");
    ASSERT_TRUE(oldParent && newParent && node && sibling);
    // A null child is refused.
    EXPECT_FALSE(oldParent->AddChild(nullptr));
    ASSERT_TRUE(oldParent->AddChild(node));
    ASSERT_TRUE(newParent->AddChild(sibling));
    EXPECT_EQ(oldParent, node->GetParent());

    // Adding to the new parent detaches the node from the old one: the counts become 0 and 2, and
    // the moved node goes last, at index 1.
    ASSERT_TRUE(newParent->AddChild(node));
    EXPECT_EQ(0, oldParent->GetChildCount());
    EXPECT_EQ(2, newParent->GetChildCount());
    EXPECT_EQ(node, newParent->GetChild(1));
    EXPECT_EQ(newParent, node->GetParent());
    EXPECT_TRUE(container->IsConnectedSrcObject(node)) << "membership is a separate connection";

    // Adding an existing child again moves it to the end.
    ASSERT_TRUE(newParent->AddChild(sibling));
    // The sibling, added again, now sits behind node.
    EXPECT_EQ(node, newParent->GetChild(0));
    EXPECT_EQ(sibling, newParent->GetChild(1));

    // RemoveChild answers the removed node and clears its parent; a null child answers null.
    EXPECT_EQ(node, newParent->RemoveChild(node));
    EXPECT_EQ(nullptr, node->GetParent());
    EXPECT_EQ(nullptr, newParent->RemoveChild(nullptr));
}

// A node may not take itself or any of its ancestors as a child; refused calls leave every parent
// link as it was, so the recursive count and a failed search both end.
TEST_F(NodeManagerTest, AddChildRefusesTheNodeItselfAndItsAncestors)
{
    FbxNode* root = FbxNode::Create(manager, "root");
    FbxNode* middle = FbxNode::Create(manager, "middle");
    FbxNode* leaf = FbxNode::Create(manager, "leaf");
    ASSERT_TRUE(root->AddChild(middle));
    ASSERT_TRUE(middle->AddChild(leaf));

    EXPECT_FALSE(leaf->AddChild(leaf));
    EXPECT_FALSE(leaf->AddChild(middle));
    EXPECT_FALSE(leaf->AddChild(root));
    EXPECT_FALSE(middle->AddChild(root));
    // The tree is untouched and every walk ends.
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_EQ(root, middle->GetParent());
    EXPECT_EQ(middle, leaf->GetParent());
    // The recursive count is 2: middle and leaf.
    EXPECT_EQ(2, root->GetChildCount(true));
    EXPECT_EQ(0, leaf->GetChildCount(true));
    EXPECT_EQ(nullptr, root->FindChild("absent", true));

    // A descendant may still move up the tree.
    EXPECT_TRUE(root->AddChild(leaf));
    // Leaf now hangs directly under root beside middle, giving root two direct children.
    EXPECT_EQ(2, root->GetChildCount(false));
}

// Recursive counts include every level, and FindChild searches depth first.
TEST_F(NodeManagerTest, RecursiveCountsAndDepthFirstFind)
{
    FbxNode* chain = FbxNode::Create(manager, "chain");
    FbxNode* c1 = FbxNode::Create(manager, "c1");
    FbxNode* c2 = FbxNode::Create(manager, "c2");
    chain->AddChild(c1);
    c1->AddChild(c2);
    EXPECT_EQ(2, chain->GetChildCount(true));
    EXPECT_EQ(1, chain->GetChildCount(false));

    FbxNode* root = FbxNode::Create(manager, "root");
    FbxNode* first = FbxNode::Create(manager, "first");
    FbxNode* grandchild = FbxNode::Create(manager, "X");
    FbxNode* later = FbxNode::Create(manager, "X");
    root->AddChild(first);
    first->AddChild(grandchild);
    root->AddChild(later);
    EXPECT_EQ(3, root->GetChildCount(true));
    // Depth first: the X under first, added before later, is found before the X directly under
    // root.
    EXPECT_EQ(grandchild, root->FindChild("X", true));
    // Without recursion only direct children are searched, so the top-level X is found.
    EXPECT_EQ(later, root->FindChild("X", false));
    EXPECT_EQ(first, root->FindChild("first", false));

    first->SetName("renamed");
    // After the rename, a search for the old name fails with the third argument false and finds
    // the node with it true.
    EXPECT_EQ(nullptr, root->FindChild("first", true, false));
    EXPECT_EQ(first, root->FindChild("first", true, true));
}

// SetNodeAttribute replaces all attributes and answers the former default, AddNodeAttribute
// appends and refuses duplicates and null, and removal keeps the default index as a plain number.
TEST_F(NodeManagerTest, AttributeScenarios)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    FbxNodeAttribute* a = FbxNodeAttribute::Create(manager, "a");
    FbxNodeAttribute* b = FbxNodeAttribute::Create(manager, "b");
    ASSERT_TRUE(node && a && b);
    EXPECT_STREQ("NodeAttribute::", a->GetNamePrefix().Buffer());
    EXPECT_EQ(FbxNodeAttribute::eUnknown, a->GetAttributeType());
    EXPECT_EQ(FbxDouble3({{0.8, 0.8, 0.8}}), a->Color.Get());

    // Set a, then a again: nothing changes.
    EXPECT_EQ(nullptr, node->SetNodeAttribute(a));
    // SetNodeAttribute answered null above since there was no default; the first attribute becomes
    // index 0 and knows its node.
    EXPECT_EQ(0, node->GetDefaultNodeAttributeIndex());
    EXPECT_EQ(a, node->GetNodeAttribute());
    EXPECT_EQ(node, a->GetNode(0));
    EXPECT_EQ(1, a->GetNodeCount());
    EXPECT_EQ(nullptr, node->SetNodeAttribute(a));
    EXPECT_EQ(1, node->GetNodeAttributeCount());

    // Add b: two attributes, a stays the default; removing index 0 leaves b at 0.
    EXPECT_TRUE(node->AddNodeAttribute(b));
    // An attribute already held, and null, are both refused.
    EXPECT_FALSE(node->AddNodeAttribute(b));
    EXPECT_FALSE(node->AddNodeAttribute(nullptr));
    EXPECT_EQ(2, node->GetNodeAttributeCount());
    EXPECT_EQ(a, node->GetNodeAttribute());
    // The removed attribute is handed back alive; b shifts down to index 0, which the unchanged
    // default index now names.
    EXPECT_EQ(a, node->RemoveNodeAttributeByIndex(0));
    EXPECT_EQ(0, node->GetDefaultNodeAttributeIndex());
    EXPECT_EQ(b, node->GetNodeAttribute());
    EXPECT_TRUE(IsAlive(a));
    // Index 3 is past the single remaining attribute, so the answer is null.
    EXPECT_EQ(nullptr, node->RemoveNodeAttributeByIndex(3));

    // Set a over b: b is answered, alive and disconnected; only a remains.
    EXPECT_EQ(b, node->SetNodeAttribute(a));
    // The replaced attribute is returned alive with no node left.
    EXPECT_TRUE(IsAlive(b));
    EXPECT_EQ(0, b->GetNodeCount());
    EXPECT_EQ(1, node->GetNodeAttributeCount());
    EXPECT_EQ(a, node->GetNodeAttributeByIndex(0));
    EXPECT_EQ(0, node->GetDefaultNodeAttributeIndex());

    // Null removes everything; the index keeps its value, the getter answers null.
    EXPECT_EQ(a, node->SetNodeAttribute(nullptr));
    // The attributes are gone but the index still reads 0, pointing at nothing.
    EXPECT_EQ(0, node->GetNodeAttributeCount());
    EXPECT_EQ(0, node->GetDefaultNodeAttributeIndex());
    EXPECT_EQ(nullptr, node->GetNodeAttribute());

    FbxStatus status;
    // With no attributes, index 0 is out of range: the call fails and the status carries code 4
    // and the message below.
    EXPECT_FALSE(node->SetDefaultNodeAttributeIndex(0, &status));
    EXPECT_EQ(4, status.GetCode());
    EXPECT_STREQ("Index out of range", status.GetMessage().Buffer());
}

// When SetNodeAttribute replaces several attributes, the former default goes back alive to the
// caller, one no other node uses is destroyed, and one still used by another node survives with
// that node as its only user.
TEST_F(NodeManagerTest, ReplacedAttributesDieOnlyWhenNoNodeUsesThem)
{
    FbxNode* first = FbxNode::Create(manager, "first");
    FbxNode* second = FbxNode::Create(manager, "second");
    FbxNodeAttribute* shared = FbxNodeAttribute::Create(manager, "shared");
    FbxNodeAttribute* own = FbxNodeAttribute::Create(manager, "own");
    FbxNodeAttribute* fresh = FbxNodeAttribute::Create(manager, "fresh");
    FbxNodeAttribute* kept = FbxNodeAttribute::Create(manager, "kept");
    ASSERT_TRUE(first && second && shared && own && fresh && kept);
    first->SetNodeAttribute(kept);
    first->AddNodeAttribute(shared);
    first->AddNodeAttribute(own);
    second->SetNodeAttribute(shared);

    EXPECT_EQ(kept, first->SetNodeAttribute(fresh));
    EXPECT_TRUE(IsAlive(kept)) << "the former default goes back to the caller";
    EXPECT_FALSE(IsAlive(own));
    ASSERT_TRUE(IsAlive(shared)) << "still the attribute of the second node";
    EXPECT_EQ(shared, second->GetNodeAttribute());
    EXPECT_EQ(1, shared->GetNodeCount());
    // The returned attribute is the caller's to dispose of.
    kept->Destroy();
}

// The attribute lives while any node uses it: each destroyed node drops one user, and GetNode's
// index follows the order the nodes took it.
TEST_F(NodeManagerTest, AttributeUsedByTwoNodesDiesWithTheLast)
{
    FbxNode* first = FbxNode::Create(manager, "first");
    FbxNode* second = FbxNode::Create(manager, "second");
    FbxNodeAttribute* mesh = FbxNodeAttribute::Create(manager, "mesh");
    first->SetNodeAttribute(mesh);
    second->SetNodeAttribute(mesh);
    EXPECT_EQ(2, mesh->GetNodeCount());
    EXPECT_EQ(second, mesh->GetNode(1));
    first->Destroy();
    ASSERT_TRUE(IsAlive(mesh));
    EXPECT_EQ(1, mesh->GetNodeCount());
    second->Destroy();
    EXPECT_FALSE(IsAlive(mesh));
}

// The type name comes from the default attribute: a limb-node skeleton gives "LimbNode", its type
// flag reads "Skeleton" and GetSkeleton answers it.
TEST_F(NodeManagerTest, TypeNameAndFlagsFollowTheDefaultAttribute)
{
    FbxNode* node = FbxNode::Create(manager, "bone");
    FbxSkeleton* skeleton = FbxSkeleton::Create(manager, "bone");
    ASSERT_TRUE(node && skeleton);
    skeleton->SetSkeletonType(FbxSkeleton::eLimbNode);
    node->SetNodeAttribute(skeleton);
    EXPECT_STREQ("LimbNode", node->GetTypeName());
    EXPECT_EQ(std::vector<std::string>{"Skeleton"}, Texts(node->GetTypeFlags()));
    EXPECT_EQ(skeleton, node->GetSkeleton());

    // An attribute of another type is not a skeleton.
    FbxNode* plain = FbxNode::Create(manager, "plain");
    // A base attribute gives the type name "NodeAttribute" and no skeleton.
    plain->SetNodeAttribute(FbxNodeAttribute::Create(manager, "attr"));
    EXPECT_EQ(nullptr, plain->GetSkeleton());
    EXPECT_STREQ("NodeAttribute", plain->GetTypeName());
}

// SetTarget replaces any earlier target, so LookAtProperty has at most one source, and null clears
// it; targets are not children. CloneWithTargets gives the clone new objects for its up target and
// its skeleton.
TEST_F(NodeManagerTest, TargetsAreTheOnlySourceOfTheirProperty)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    FbxNode* target = FbxNode::Create(manager, "target");
    FbxNode* other = FbxNode::Create(manager, "other");
    node->SetTarget(target);
    EXPECT_EQ(target, node->GetTarget());
    node->SetTarget(other);
    EXPECT_EQ(other, node->GetTarget());
    // After two calls only the latest target is connected.
    EXPECT_EQ(1, node->LookAtProperty.GetSrcObjectCount());
    node->SetTarget(nullptr);
    EXPECT_EQ(nullptr, node->GetTarget());
    EXPECT_EQ(0, node->LookAtProperty.GetSrcObjectCount());
    node->SetTargetUp(target);
    EXPECT_EQ(target, node->GetTargetUp());
    EXPECT_EQ(nullptr, node->GetChild(0)) << "targets are not children";

    FbxSkeleton* skeleton = FbxSkeleton::Create(manager, "s");
    node->SetNodeAttribute(skeleton);
    // The clone's up target and skeleton are new objects rather than the originals; the up target
    // keeps the name "target".
    FbxNode* clone = node->CloneWithTargets();
    ASSERT_NE(nullptr, clone);
    ASSERT_NE(nullptr, clone->GetTargetUp());
    EXPECT_NE(target, clone->GetTargetUp());
    EXPECT_STREQ("target", clone->GetTargetUp()->GetName());
    ASSERT_NE(nullptr, clone->GetSkeleton());
    EXPECT_NE(skeleton, clone->GetSkeleton());
}

// Copy brings the pivot sets, the transform record, shading, culling, visibility, property values
// and the name.
TEST_F(NodeManagerTest, CopyCarriesPivotsTransformAndDisplay)
{
    FbxNode* source = FbxNode::Create(manager, "source");
    FbxNode* copy = FbxNode::Create(manager, "copy");
    source->SetRotationPivot(0, FbxVector4(1, 2, 3, 0));
    source->SetPreRotation(0, FbxVector4(0, 90, 0, 0));
    source->SetScalingOffset(1, FbxVector4(4, 5, 6, 0));
    source->GetTransform().SetInheritType(FbxInheritRrs);
    source->SetShadingMode(FbxNode::eWireFrame);
    source->SetCullingType(FbxNode::eCullingOnCW);
    source->SetVisibility(false);
    source->LclTranslation.Set(D3(7, 8, 9));

    copy->Copy(*source);
    EXPECT_EQ(FbxVector4(1, 2, 3, 0), copy->GetRotationPivot(0));
    EXPECT_EQ(FbxVector4(0, 90, 0, 0), copy->GetPreRotation(0));
    EXPECT_EQ(FbxVector4(4, 5, 6, 0), copy->GetScalingOffset(1));
    EXPECT_FALSE(copy->GetPivots().IsDefault(0));
    // The transform record ends as a copy of the source's, which the pivot
    // setters did not touch.
    EXPECT_EQ(FbxInheritRrs, copy->GetTransform().GetInheritType());
    // HasPreRotation is false despite the 90 degrees in set 0, since the copied record is the
    // source's own.
    EXPECT_FALSE(copy->GetTransform().HasPreRotation());
    EXPECT_EQ(FbxNode::eWireFrame, copy->GetShadingMode());
    EXPECT_EQ(FbxNode::eCullingOnCW, copy->GetCullingType());
    EXPECT_FALSE(copy->GetVisibility());
    EXPECT_EQ(D3(7, 8, 9), copy->LclTranslation.Get());
    EXPECT_STREQ("source", copy->GetName());

    // Copying a node onto itself or from another class changes nothing.
    FbxNodeAttribute* attribute = FbxNodeAttribute::Create(manager, "attr");
    copy->SetName("kept");
    // A copy from an object that is not a node leaves the name as it was.
    copy->Copy(*attribute);
    EXPECT_STREQ("kept", copy->GetName());
}

// Character links form a list from index 0: insertion answers the position taken, lookup and
// removal answer an index or -1, and reading needs a valid index and an out pointer for the
// object.
TEST_F(NodeManagerTest, CharacterLinks)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    FbxObject* character = FbxObject::Create(manager, "character");
    // A negative position is refused with -1.
    EXPECT_EQ(-1, node->InsertCharacterLink(-1, {character, 0, 0, 0}, false));
    // Position 5 in an empty list places the link at 0.
    EXPECT_EQ(0, node->InsertCharacterLink(5, {character, 1, 2, 3}, false));
    // Inserting at 0 puts the new link first and moves the earlier one to index 1, where
    // FindCharacterLink then reports it.
    EXPECT_EQ(0, node->InsertCharacterLink(0, {character, 0, 7, 0}, true));
    EXPECT_EQ(2, node->GetCharacterLinkCount());
    EXPECT_EQ(1, node->FindCharacterLink(character, 1, 2, 3));
    EXPECT_EQ(-1, node->FindCharacterLink(nullptr, 1, 2, 3));

    FbxObject* got = nullptr;
    int kind = -1, index = -1, sub = -1;
    // A null out pointer for the object makes the read fail, and index 2 lies past the two links.
    EXPECT_FALSE(node->GetCharacterLink(0, nullptr, &kind, &index, &sub));
    EXPECT_FALSE(node->GetCharacterLink(2, &got, &kind, &index, &sub));
    ASSERT_TRUE(node->GetCharacterLink(1, &got, &kind, &index, &sub));
    EXPECT_EQ(character, got);
    EXPECT_EQ(3, sub);

    // Removal answers the index the link had, then -1 once it is gone.
    EXPECT_EQ(0, node->RemoveCharacterLink(character, 0, 7, 0));
    EXPECT_EQ(-1, node->RemoveCharacterLink(character, 0, 7, 0));
    EXPECT_EQ(1, node->GetCharacterLinkCount());
}

// With the scene classes alone registered, a node evaluates its own values
// and curves: never the identity in their place.
TEST_F(NodeManagerTest, EvaluationGoesThroughTheCurves)
{
    FbxNode* node = FbxNode::Create(manager, "node");
    FbxTimeSpan interval;
    // With no curves the call answers false and the span is empty: start at INT64_MAX and stop at
    // -INT64_MAX.
    EXPECT_FALSE(node->GetAnimationInterval(interval));
    EXPECT_EQ(INT64_MAX, interval.GetStart().Get());
    EXPECT_EQ(-INT64_MAX, interval.GetStop().Get());

    // Outside a scene: the manager's evaluator.
    node->LclTranslation.Set(FbxDouble3{{1, 2, 3}});
    // With no parent, the global translation below equals the local one.
    node->LclScaling.Set(FbxDouble3{{2, 2, 2}});
    EXPECT_EQ(FbxVector4(1, 2, 3, 0), node->EvaluateGlobalTransform().GetTranslation());
    const FbxVector4 scaling = node->EvaluateLocalScaling();
    EXPECT_EQ(2.0, scaling[0]);
    EXPECT_EQ(2.0, scaling[2]);

    // In a scene, a new value reaches the scene's evaluator at once, and a
    // curve gives the value at its time and the node's interval.
    FbxScene* scene = FbxScene::Create(manager, "scene");
    // The node is placed under the scene's root and also made a member of the scene, so its values
    // are read through the scene's evaluator.
    scene->GetRootNode()->AddChild(node);
    scene->ConnectSrcObject(node);
    EXPECT_EQ(FbxVector4(1, 2, 3, 0), node->EvaluateGlobalTransform().GetTranslation());
    node->LclTranslation.Set(FbxDouble3{{4, 5, 6}});
    // The new value shows at once, with no refresh call in between.
    EXPECT_EQ(FbxVector4(4, 5, 6, 0), node->EvaluateGlobalTransform().GetTranslation());

    ASSERT_TRUE(scene->CreateAnimStack("Take"));
    // The stack just created is the scene's first, and its first layer receives the curve.
    FbxAnimLayer* layer = scene->GetSrcObject<FbxAnimStack>(0)->GetSrcObject<FbxAnimLayer>(0);
    ASSERT_NE(layer, nullptr);
    // The last argument asks for the curve to be created when it does not yet exist.
    FbxAnimCurve* rotationX = node->LclRotation.GetCurve(layer, "Lcl Rotation", "X", true);
    ASSERT_NE(rotationX, nullptr);
    FbxTime first, last;
    first.SetSeconds(1.0);
    last.SetSeconds(2.0);
    // Two linear keys, 10 at one second and 30 at two seconds; at the last key the rotation is 30.
    rotationX->KeySet(rotationX->KeyAdd(first), first, 10.0f, KFCurveFlag::Linear);
    rotationX->KeySet(rotationX->KeyAdd(last), last, 30.0f, KFCurveFlag::Linear);
    EXPECT_NEAR(node->EvaluateLocalRotation(last)[0], 30.0, 1e-9);
    // The interval now runs from the first key time to the last.
    ASSERT_TRUE(node->GetAnimationInterval(interval));
    EXPECT_EQ(first, interval.GetStart());
    EXPECT_EQ(last, interval.GetStop());
}
