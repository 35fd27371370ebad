/*
 * Checks the skeleton node attribute: how each skeleton type maps to a type name, type flags and
 * whether its colour is written, the defaults a fresh skeleton and its class record give, and the
 * rule that only limb types take a limb-node colour. It also checks how a skeleton finds its node
 * and decides whether it is a root, and what Copy carries over. Every object is made through the
 * fixture's manager, and each test builds its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxSkeleton.h"

namespace {

// Turns the list into strings so EXPECT_EQ can compare whole flag lists and print both sides on a
// mismatch.
std::vector<std::string> ListTexts(const FbxStringList& list)
{
    std::vector<std::string> texts;
    for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetStringAt(i));
    return texts;
}

using Skeleton = FbxSkeleton;

}  // namespace

TEST_F(NodeManagerTest, SkeletonTypeTable)
{
    // type is a plain int rather than the enum so the table can also hold the bare value 7; a
    // false colorSavable means Color carries eNotSavable.
    struct Row
    {
        int type;
        const char* typeName;
        std::vector<std::string> flags;
        bool colorSavable;
    };
    // eEffector reads back as itself but names and flags itself like a root, with an unsaved
    // colour; 7 gives an empty name, no flags and an unsaved colour.
    const Row rows[] = {
        {Skeleton::eRoot, "Root", {"Null", "Skeleton", "Root"}, false},
        {Skeleton::eLimb, "Limb", {"Skeleton"}, true},
        {Skeleton::eLimbNode, "LimbNode", {"Skeleton"}, true},
        {Skeleton::eEffector, "Root", {"Null", "Skeleton", "Root"}, false},
        {7, "", {}, false},
    };
    Skeleton* skeleton = Skeleton::Create(manager, "bone");
    ASSERT_NE(nullptr, skeleton);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        skeleton->SetSkeletonType(static_cast<Skeleton::EType>(row.type));
        // The type reads back as set, 7 included.
        EXPECT_EQ(row.type, skeleton->GetSkeletonType());
        EXPECT_STREQ(row.typeName, skeleton->GetTypeName());
        EXPECT_EQ(row.flags, ListTexts(skeleton->GetTypeFlags()));
        EXPECT_EQ(!row.colorSavable, skeleton->Color.GetFlag(FbxPropertyFlags::eNotSavable));
        EXPECT_EQ(FbxNodeAttribute::eSkeleton, skeleton->GetAttributeType());
        // Any SetSkeletonType call marks the type set, even when the value is eRoot, the default.
        EXPECT_TRUE(skeleton->IsSkeletonTypeSet());
    }
}

TEST_F(NodeManagerTest, FreshSkeletonsAndTheirClassRecord)
{
    // The first instance builds the template, the second reads through it.
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        // Both are checked the same way, so the second must see exactly the defaults the first
        // produced.
        Skeleton* skeleton = Skeleton::Create(manager, name);
        ASSERT_NE(nullptr, skeleton);
        EXPECT_EQ(Skeleton::eRoot, skeleton->GetSkeletonType());
        EXPECT_STREQ("Root", skeleton->GetTypeName());
        EXPECT_FALSE(skeleton->IsSkeletonTypeSet());
        EXPECT_FALSE(skeleton->IsLimbNodeColorSet());
        EXPECT_TRUE(skeleton->Color.GetFlag(FbxPropertyFlags::eNotSavable)) << "a root writes no colour";
        EXPECT_TRUE(skeleton->LimbLength.GetFlag(FbxPropertyFlags::eHidden));
        EXPECT_FALSE(skeleton->Size.GetFlag(FbxPropertyFlags::eHidden));
        EXPECT_EQ(100.0, skeleton->Size.Get());
        EXPECT_EQ(1.0, skeleton->LimbLength.Get());
        EXPECT_EQ(FbxDouble3({{0.8, 0.8, 0.8}}), skeleton->Color.Get());

        std::vector<std::string> names;
        // Walks the properties in order: exactly these three, with Color first.
        for (FbxProperty p = skeleton->GetFirstProperty(); p.IsValid(); p = skeleton->GetNextProperty(p))
            names.push_back(p.GetNameAsCStr());
        EXPECT_EQ((std::vector<std::string>{"Color", "Size", "LimbLength"}), names);
        EXPECT_STREQ("Color", skeleton->Color.GetPropertyDataType().GetName());
        EXPECT_STREQ("Number", skeleton->Size.GetPropertyDataType().GetName());
    }
    // No type name of its own: the attribute's type and prefix, kept out of
    // the file-type map.
    const FbxClassId id = Skeleton::ClassId;
    EXPECT_STREQ("", id.GetObjectTypeName(false));
    EXPECT_STREQ("NodeAttribute", id.GetObjectTypeName(true));
    EXPECT_STREQ("NodeAttribute::", id.GetNamePrefix());
    EXPECT_TRUE(id.Is(FbxNodeAttribute::ClassId));
    // A lookup by the type name with an empty subtype does not give the skeleton's class.
    EXPECT_NE(id, manager->FindFbxFileClass("NodeAttribute", ""));
    EXPECT_EQ(FbxNodeAttribute::ClassId, manager->FindFbxFileClass("NodeAttribute", "NodeAttribute"));
    EXPECT_EQ(Skeleton::eRoot, Skeleton::GetSkeletonTypeDefaultValue());
    // The default colour has alpha 1.
    EXPECT_EQ(FbxColor(0.8, 0.8, 0.8, 1.0), Skeleton::GetLimbNodeColorDefaultValue());
}

TEST_F(NodeManagerTest, LimbNodeColourOnlyForLimbs)
{
    Skeleton* skeleton = Skeleton::Create(manager, "bone");
    // A fresh skeleton is eRoot, so the colour is refused and Color keeps its default grey.
    EXPECT_FALSE(skeleton->SetLimbNodeColor(FbxColor(1.0, 0.0, 0.0)));
    EXPECT_FALSE(skeleton->IsLimbNodeColorSet());
    EXPECT_EQ(FbxDouble3({{0.8, 0.8, 0.8}}), skeleton->Color.Get());

    skeleton->SetSkeletonType(Skeleton::eLimb);
    // Passed with alpha 0.1 but read back with alpha 1.0: only the three colour channels are kept.
    EXPECT_TRUE(skeleton->SetLimbNodeColor(FbxColor(1.0, 0.5, 0.25, 0.1)));
    EXPECT_TRUE(skeleton->IsLimbNodeColorSet());
    EXPECT_EQ(FbxColor(1.0, 0.5, 0.25, 1.0), skeleton->GetLimbNodeColor());

    // Reset brings back every fresh default, the unsaved colour flag included.
    skeleton->Reset();
    EXPECT_EQ(Skeleton::eRoot, skeleton->GetSkeletonType());
    EXPECT_FALSE(skeleton->IsLimbNodeColorSet());
    EXPECT_FALSE(skeleton->IsSkeletonTypeSet());
    EXPECT_EQ(FbxDouble3({{0.8, 0.8, 0.8}}), skeleton->Color.Get());
    EXPECT_TRUE(skeleton->Color.GetFlag(FbxPropertyFlags::eNotSavable));
}

TEST_F(NodeManagerTest, SkeletonNodesAndRoots)
{
    Skeleton* unused = Skeleton::Create(manager, "unused");
    // With no node, index 0 and -1 both give null, and the skeleton is not a root.
    EXPECT_EQ(nullptr, unused->GetNode(0));
    EXPECT_EQ(nullptr, unused->GetNode(-1));
    EXPECT_FALSE(unused->IsSkeletonRoot());

    FbxNode* root = FbxNode::Create(manager, "RootNode");
    FbxNode* hips = FbxNode::Create(manager, "Hips");
    FbxNode* spine = FbxNode::Create(manager, "Spine");
    root->AddChild(hips);
    hips->AddChild(spine);
    Skeleton* hipsBone = Skeleton::Create(manager, "Hips");
    Skeleton* spineBone = Skeleton::Create(manager, "Spine");
    hips->SetNodeAttribute(hipsBone);
    spine->SetNodeAttribute(spineBone);
    EXPECT_EQ(hips, hipsBone->GetNode(0));
    EXPECT_EQ(nullptr, hipsBone->GetNode(1));
    // Hips is a root because its parent node holds no skeleton; Spine's parent does, so Spine is
    // not.
    EXPECT_TRUE(hipsBone->IsSkeletonRoot());
    EXPECT_FALSE(spineBone->IsSkeletonRoot());

    FbxNode* orphan = FbxNode::Create(manager, "orphan");
    Skeleton* orphanBone = Skeleton::Create(manager, "orphan");
    orphan->SetNodeAttribute(orphanBone);
    // A node with no parent at all also counts as a root.
    EXPECT_TRUE(orphanBone->IsSkeletonRoot());
}

TEST_F(NodeManagerTest, SkeletonCopy)
{
    Skeleton* source = Skeleton::Create(manager, "source");
    Skeleton* target = Skeleton::Create(manager, "target");
    source->SetSkeletonType(Skeleton::eLimb);
    source->LimbLength.Set(3.5);
    source->Size.Set(42.0);
    source->SetLimbNodeColor(FbxColor(0.1, 0.2, 0.3));

    // Copy takes the type, both set markers, the numbers, the colour and, as the end shows, the
    // name.
    target->Copy(*source);
    EXPECT_EQ(Skeleton::eLimb, target->GetSkeletonType());
    EXPECT_TRUE(target->IsSkeletonTypeSet());
    EXPECT_TRUE(target->IsLimbNodeColorSet());
    EXPECT_EQ(3.5, target->LimbLength.Get());
    EXPECT_EQ(42.0, target->Size.Get());
    EXPECT_EQ(FbxColor(0.1, 0.2, 0.3), target->GetLimbNodeColor());
    // The copied type is a limb, so the copied colour is savable.
    EXPECT_FALSE(target->Color.GetFlag(FbxPropertyFlags::eNotSavable));

    // From another class nothing changes.
    FbxNode* node = FbxNode::Create(manager, "node");
    target->Copy(*node);
    EXPECT_EQ(Skeleton::eLimb, target->GetSkeletonType());
    // Still "source", the name taken by the first Copy; copying from a node left it alone.
    EXPECT_STREQ("source", target->GetName());
}
