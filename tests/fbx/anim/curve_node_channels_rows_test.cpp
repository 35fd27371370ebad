// A curve node made for a property of two, four or sixteen doubles: one
// "Number" channel per component, named by the table of channel names,
// holding the property's current component, and the node in the scene but
// on no property yet.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/base/FbxVectorTypes.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/anim/AnimSceneManager.h"
#include "tests/fixtures/Rows.h"

namespace curve_node_channels_rows_test {

struct ChannelRow
{
    const char* name;
    const FbxDataType* type;
    // Gives the property the values channel i should then hold: i + 0.5.
    std::function<void(FbxProperty&)> set;
    std::vector<const char*> channels;
};

using CurveNodeChannelsRowsTest = AnimSceneManagerTest;

TEST_F(CurveNodeChannelsRowsTest, ChannelsFollowTheComponentCount)
{
    const ChannelRow rows[] = {
        {"Pair", &FbxVector2DT, [](FbxProperty& p) { p.SetDouble2(FbxVector2D{{0.5, 1.5}}); }, {"X", "Y"}},
        {"Tint", &FbxColorAndAlphaDT, [](FbxProperty& p) { p.SetDouble4(FbxVector4D{{0.5, 1.5, 2.5, 3.5}}); },
         {"X", "Y", "Z", "W"}},
        {"Frame", &FbxMatrixDT,
         [](FbxProperty& p) {
             FbxMatrix4x4 m;
             for (int r = 0; r < 4; ++r)
                 for (int c = 0; c < 4; ++c) m[r][c] = r * 4 + c + 0.5;
             p.SetDouble4x4(m);
         },
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B", "C", "D", "E", "F"}},
    };
    FbxNode* owner = FbxNode::Create(mScene, "owner");
    VELDRUN::Testing::ForEachRow(rows, [&](const ChannelRow& row) {
        FbxProperty property = FbxProperty::Create(owner, *row.type, row.name);
        ASSERT_TRUE(property.IsValid());
        row.set(property);
        const int sourcesBefore = mScene->GetSrcObjectCount<FbxAnimCurveNode>();

        FbxAnimCurveNode* node = FbxAnimCurveNode::CreateCurveNodeForProperty(property, mScene);
        ASSERT_NE(node, nullptr);
        EXPECT_STREQ(node->GetName(), row.name);
        EXPECT_EQ(mScene->GetSrcObjectCount<FbxAnimCurveNode>(), sourcesBefore + 1) << "made in the scene";
        EXPECT_EQ(property.GetSrcObjectCount<FbxAnimCurveNode>(), 0) << "not yet on the property";

        ASSERT_EQ(node->GetChannelsCount(), static_cast<int>(row.channels.size()));
        for (int i = 0; i < node->GetChannelsCount(); ++i) {
            SCOPED_TRACE(row.channels[static_cast<size_t>(i)]);
            FbxProperty channel = node->GetChannel(i);
            EXPECT_STREQ(node->GetChannelName(i).Buffer(), row.channels[static_cast<size_t>(i)]);
            EXPECT_STREQ(channel.GetPropertyDataType().GetName(), "Number");
            EXPECT_TRUE(channel.GetFlag(FbxPropertyFlags::eAnimatable));
            EXPECT_EQ(channel.GetDouble(), i + 0.5);
        }

        // The channel count is the number made: a channel added later goes
        // when the node is trimmed.
        FbxProperty::CreateChild(node->GetChannel(0).GetParent(), FbxNumberDT, "Extra", "");
        ASSERT_EQ(node->GetChannelsCount(), static_cast<int>(row.channels.size()) + 1);
        node->TrimChannels();
        EXPECT_EQ(node->GetChannelsCount(), static_cast<int>(row.channels.size()));
    });
}

} // namespace curve_node_channels_rows_test
