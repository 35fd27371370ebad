// The IO base's curve-key query and clock.
#include <gtest/gtest.h>

#include <ctime>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/io/FbxIOHelpers.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/ManagerTestSupport.h"

namespace io_helpers_test {

// Adds nothing of its own; the tests below use the manager the base fixture provides.
class IOHelpersTest : public FbxIOManagerTest
{
};

// Builds one node in a scene whose single stack holds one layer, then checks FbxCurveHasKeys
// against a table of property and channel names, including names that match nothing.
TEST_F(IOHelpersTest, CurveHasKeysLooksAtTheNamedChannelOfTheCurrentStack)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxNode* node = FbxNode::Create(scene, "Bone");
    scene->GetRootNode()->AddChild(node);
    FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
    FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
    // The layer joins the stack, so the curves made on it below can be found through that stack.
    stack->AddMember(layer);
    // Y keyed, Z a curve without keys, X no curve at all.
    FbxAnimCurve* y = node->LclTranslation.GetCurve(layer, "Lcl Translation", "Y", true);
    ASSERT_NE(y, nullptr);
    y->KeyAdd(FbxTime(0));
    ASSERT_NE(node->LclTranslation.GetCurve(layer, "Lcl Translation", "Z", true), nullptr);
    // The one rotation curve is X, and it is keyed, so the rows that give rotation an empty or
    // null channel expect true only because this curve has a key.
    FbxAnimCurve* rotation = node->LclRotation.GetCurve(layer, "Lcl Rotation", "X", true);
    rotation->KeyAdd(FbxTime(0));

    struct Case
    {
        const char* property;
        const char* channel;
        bool keys;
    } cases[] = {
        {"Lcl Translation", "Y", true},  {"Lcl Translation", "Z", false}, {"Lcl Translation", "X", false},
        {"Lcl Translation", "W", false}, {"Lcl Rotation", "", true},      {"Lcl Rotation", nullptr, true},
        {"Lcl Scaling", "X", false},     {"No such property", "X", false}, {"", "Y", false},
        {"", "", false},                 {nullptr, nullptr, false},
    };
    // Each failure message prints the row's property and channel, with "null" for a null pointer,
    // so a failing row can be told apart from the others.
    for (const Case& c : cases)
        EXPECT_EQ(FbxCurveHasKeys(node, c.property, c.channel), c.keys)
            << (c.property ? c.property : "null") << " / " << (c.channel ? c.channel : "null");
    // A null object gives false rather than failing.
    EXPECT_FALSE(FbxCurveHasKeys(nullptr, "Lcl Translation", "Y"));
    // An object outside any scene has no stack to look in.
    FbxNode* loose = FbxNode::Create(manager, "Loose");
    EXPECT_FALSE(FbxCurveHasKeys(loose, "Lcl Translation", "Y"));
}

TEST_F(IOHelpersTest, CurrentTimeIsTheClockInSeconds)
{
    // The call sits between two readings of std::time, so the check holds even if the second
    // changes during the call.
    long long before = static_cast<long long>(std::time(nullptr));
    long long now = FbxCurrentTimeSeconds();
    long long after = static_cast<long long>(std::time(nullptr));
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    // The fixed lower bound rules out a result near zero, which the bracketing alone would not
    // catch if the call returned a value close to before.
    EXPECT_GT(now, 1600000000LL);
}

}  // namespace io_helpers_test
