// Whole writes of small scenes: the Definitions counts and templates, model,
// attribute and animation objects, connections and takes.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/anim/FbxAnimCurve.h"
#include "fbx/anim/FbxAnimCurveNode.h"
#include "fbx/anim/FbxAnimLayer.h"
#include "fbx/anim/FbxAnimStack.h"
#include "fbx/anim/KFCurveKey.h"
#include "fbx/base/FbxProgress.h"
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOModule.h"
#include "fbx/io/FbxIOPluginRegistry.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxGlobalCameraSettings.h"
#include "fbx/scene/FbxGlobalSettings.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSceneModule.h"
#include "fbx/scene/FbxSkeleton.h"
#include "tests/fbx/io/Fbx7TestScenes.h"
#include "tests/fixtures/TextSearch.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"

namespace fbx7_objects_test {

// One second in FbxTime ticks; a take spanning keys at 0 and kSecond is written as
// "0,46186158000".
constexpr long long kSecond = 46186158000LL;

class Fbx7ObjectsTest : public Fbx7SceneWriteTest
{
protected:
    // Makes a skeleton attribute of the given type and a node of the same name that carries it,
    // placed under parent. The type is passed as an int and cast to FbxSkeleton::EType.
    FbxNode* Bone(const char* name, FbxNode* parent, int type)
    {
        FbxSkeleton* skeleton = FbxSkeleton::Create(scene, name);
        skeleton->SetSkeletonType(static_cast<FbxSkeleton::EType>(type));
        FbxNode* node = FbxNode::Create(scene, name);
        node->SetNodeAttribute(skeleton);
        parent->AddChild(node);
        return node;
    }

    // Makes a stack with one "Base Layer" and returns the layer, since curves are created per
    // layer; tests reach the stack again through GetSrcObject.
    FbxAnimLayer* Stack(const char* name)
    {
        FbxAnimStack* stack = FbxAnimStack::Create(scene, name);
        FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
        stack->AddMember(layer);
        return layer;
    }

    // Adds keys at raw tick times, all linear, so each key in a written curve has the same
    // KeyAttrFlags value.
    static void Keys(FbxAnimCurve* curve, std::initializer_list<std::pair<long long, float>> keys)
    {
        for (const auto& key : keys) {
            int index = curve->KeyAdd(FbxTime(key.first));
            curve->KeySetValue(index, key.second);
            curve->KeySetInterpolation(index, KFCurveFlag::Linear);
        }
    }
};

// Object headers at depth 1 of the Objects section: type name -> count.
std::map<std::string, int> ObjectCounts(const std::string& text)
{
    // Counts depth-1 object headers in Objects: one tab, a type, an id and a '{'. parts[0] is the
    // type name.
    std::map<std::string, int> counts;
    std::istringstream lines(Fbx7TextSection(text, "Objects"));
    std::string line;
    std::vector<std::string> parts;
    while (std::getline(lines, line))
        if (VELDRUN::Testing::MatchesPattern(line, "\t<a>: <n>, *{", &parts)) ++counts[parts[0]];
    return counts;
}

// Ids of the objects in Objects, and ids named by "C" entries.
std::set<long long> ObjectIds(const std::string& text)
{
    // Collects the id (parts[1]) of each depth-1 object header in Objects.
    std::set<long long> ids;
    std::istringstream lines(Fbx7TextSection(text, "Objects"));
    std::string line;
    std::vector<std::string> parts;
    while (std::getline(lines, line))
        if (VELDRUN::Testing::MatchesPattern(line, "\t<a>: <n>, *{", &parts)) ids.insert(std::stoll(parts[1]));
    return ids;
}

// Flattens each "OO" or "OP" connection into child id then parent id, keeping duplicates. The
// trailing '*' lets an OP line's property name follow the two ids.
std::vector<long long> ConnectionIds(const std::string& text)
{
    std::vector<long long> ids;
    std::istringstream lines(Fbx7TextSection(text, "Connections"));
    std::string line;
    std::vector<std::string> parts;
    while (std::getline(lines, line)) {
        if (VELDRUN::Testing::MatchesPattern(line, "\tC: \"OO\",<n>,<n>*", &parts) ||
            VELDRUN::Testing::MatchesPattern(line, "\tC: \"OP\",<n>,<n>*", &parts)) {
            ids.push_back(std::stoll(parts[0]));
            ids.push_back(std::stoll(parts[1]));
        }
    }
    return ids;
}

TEST_F(Fbx7ObjectsTest, DefinitionsCountTheObjectsWritten)
{
    // Three bones in a chain, Root > Arm > Hand, giving three models and three skeleton
    // attributes.
    FbxNode* root = Bone("Root", scene->GetRootNode(), FbxSkeleton::eRoot);
    FbxNode* arm = Bone("Arm", root, FbxSkeleton::eLimbNode);
    Bone("Hand", arm, FbxSkeleton::eLimbNode);
    FbxAnimLayer* layer = Stack("Dance");
    FbxAnimCurve* x = arm->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
    Keys(x, {{0, 1.0f}, {kSecond, 2.0f}});
    // A curve without keys is neither written nor counted nor connected.
    FbxAnimCurve* empty = arm->LclTranslation.GetCurve(layer, "Lcl Translation", "Y", true);
    ASSERT_NE(empty, nullptr);

    const std::string text = WriteScene();
    // Starts at -1 so that a total the helper never set shows up as a mismatch.
    int total = -1;
    std::map<std::string, int> definitions = Fbx7DefinitionCounts(text, &total);
    std::map<std::string, int> objects = ObjectCounts(text);
    // The global settings are counted too; they stand in the header.
    ASSERT_NE(text.find("\nGlobalSettings:  {\n"), std::string::npos);
    // GlobalSettings has its own top-level block instead of an Objects header, so it is added by
    // hand before comparing with Definitions.
    objects["GlobalSettings"] = 1;
    EXPECT_EQ(definitions, objects);
    int sum = 0;
    for (const auto& entry : objects) sum += entry.second;
    EXPECT_EQ(total, sum);
    EXPECT_EQ(objects["Model"], 3);
    EXPECT_EQ(objects["NodeAttribute"], 3);
    // Only the keyed X curve counts; the empty Y curve does not.
    EXPECT_EQ(objects["AnimationCurve"], 1);
    // By id, not by text: the id's digits may stand in the time stamp.
    const long long emptyId = static_cast<long long>(empty->GetUniqueID());
    EXPECT_EQ(ObjectIds(text).count(emptyId), 0u);
    for (long long id : ConnectionIds(text)) EXPECT_NE(id, emptyId);

    // Every id a connection names is an object of the file or the root (0).
    std::set<long long> ids = ObjectIds(text);
    std::vector<long long> named = ConnectionIds(text);
    EXPECT_FALSE(named.empty());
    // Id 0 is the scene's root node, as the golden test's "Model::Arm, Model::RootNode" connection
    // shows.
    for (long long id : named) EXPECT_TRUE(id == 0 || ids.count(id)) << id;

    // Each type carries the template of its first object's class.
    const std::string definitions_text = Fbx7TextSection(text, "Definitions");
    // The Count line must follow the ObjectType header directly, with the PropertyTemplate named
    // after the class of the type's first object.
    EXPECT_NE(definitions_text.find("ObjectType: \"Model\" {\n\t\tCount: 3\n\t\tPropertyTemplate: \"FbxNode\" {"),
              std::string::npos);
    EXPECT_NE(definitions_text.find("ObjectType: \"NodeAttribute\" {\n\t\tCount: 3\n\t\tPropertyTemplate: \"FbxSkeleton\" {"),
              std::string::npos);
    EXPECT_NE(definitions_text.find("PropertyTemplate: \"FbxAnimCurveNode\""), std::string::npos);
}

}  // namespace fbx7_objects_test

namespace fbx7_objects_test {

TEST_F(Fbx7ObjectsTest, GoldenBoneWithACurve)
{
    FbxNode* arm = Bone("Arm", scene->GetRootNode(), FbxSkeleton::eLimbNode);
    FbxAnimLayer* layer = Stack("Dance");
    FbxAnimCurve* x = arm->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true);
    Keys(x, {{0, 1.0f}, {kSecond, 2.0f}});
    // These objects are taken before writing, so their ids can be built into the expected text
    // with Fbx7Id.
    FbxObject* attribute = arm->GetNodeAttribute();
    FbxObject* stack = scene->GetSrcObject<FbxAnimStack>(0);
    FbxObject* curveNode = arm->LclTranslation.GetCurveNode(layer);
    const std::string text = WriteScene();

    // Exact Objects section. Order: attribute, model, stack, layer, curve node, curve. The curve
    // node "T" lists d|X, d|Y and d|Z although only X has a curve, and the curve has an empty
    // name. The ';' lines are comments the writer adds for reading.
    EXPECT_EQ(Fbx7TextSection(text, "Objects"),
              "\tNodeAttribute: " + Fbx7Id(attribute) + ", \"NodeAttribute::Arm\", \"LimbNode\" {\n"
              "\t\tTypeFlags: \"Skeleton\"\n"
              "\t}\n"
              "\tModel: " + Fbx7Id(arm) + ", \"Model::Arm\", \"LimbNode\" {\n"
              "\t\tVersion: 232\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"ScalingMax\", \"Vector3D\", \"Vector\", \"\",0,0,0\n"
              "\t\t\tP: \"DefaultAttributeIndex\", \"int\", \"Integer\", \"\",0\n"
              "\t\t}\n"
              "\t\tShading: Y\n"
              "\t\tCulling: \"CullingOff\"\n"
              "\t}\n"
              "\tAnimationStack: " + Fbx7Id(stack) + ", \"AnimStack::Dance\", \"\" {\n"
              "\t}\n"
              "\tAnimationLayer: " + Fbx7Id(layer) + ", \"AnimLayer::Base Layer\", \"\" {\n"
              "\t}\n"
              "\tAnimationCurveNode: " + Fbx7Id(curveNode) + ", \"AnimCurveNode::T\", \"\" {\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"d|X\", \"Number\", \"\", \"A\",0\n"
              "\t\t\tP: \"d|Y\", \"Number\", \"\", \"A\",0\n"
              "\t\t\tP: \"d|Z\", \"Number\", \"\", \"A\",0\n"
              "\t\t}\n"
              "\t}\n"
              "\tAnimationCurve: " + Fbx7Id(x) + ", \"AnimCurve::\", \"\" {\n"
              "\t\tDefault: 0\n"
              "\t\tKeyVer: 4008\n"
              "\t\tKeyTime: *2 {\n"
              "\t\t\ta: 0,46186158000\n"
              "\t\t} \n"
              "\t\tKeyValueFloat: *2 {\n"
              "\t\t\ta: 1,2\n"
              "\t\t} \n"
              "\t\t;KeyAttrFlags: Linear, Linear\n"
              "\t\tKeyAttrFlags: *2 {\n"
              "\t\t\ta: 8452,8452\n"
              "\t\t} \n"
              "\t\t;KeyAttrDataFloat: RightAuto:0, NextLeftAuto:0; RightAuto:0, NextLeftAuto:0\n"
              "\t\tKeyAttrDataFloat: *8 {\n"
              "\t\t\ta: 0,0,218434821,0,0,0,218434821,0\n"
              "\t\t} \n"
              "\t\tKeyAttrRefCount: *2 {\n"
              "\t\t\ta: 1,1\n"
              "\t\t} \n"
              "\t}\n");

    // Exact Connections section: each entry follows a tab-only line and a ';' line naming child
    // and parent. The root is id 0, and "OP" entries end with the target property's name.
    EXPECT_EQ(Fbx7TextSection(text, "Connections"),
              "\t\n\t;Model::Arm, Model::RootNode\n\tC: \"OO\"," + Fbx7Id(arm) + ",0\n"
              "\t\n\t;NodeAttribute::Arm, Model::Arm\n\tC: \"OO\"," + Fbx7Id(attribute) + "," + Fbx7Id(arm) + "\n"
              "\t\n\t;AnimCurveNode::T, Model::Arm\n\tC: \"OP\"," + Fbx7Id(curveNode) + "," + Fbx7Id(arm) +
                  ", \"Lcl Translation\"\n"
              "\t\n\t;AnimLayer::Base Layer, AnimStack::Dance\n\tC: \"OO\"," + Fbx7Id(layer) + "," + Fbx7Id(stack) +
                  "\n"
              "\t\n\t;AnimCurveNode::T, AnimLayer::Base Layer\n\tC: \"OO\"," + Fbx7Id(curveNode) + "," +
                  Fbx7Id(layer) + "\n"
              "\t\n\t;AnimCurve::, AnimCurveNode::T\n\tC: \"OP\"," + Fbx7Id(x) + "," + Fbx7Id(curveNode) +
                  ", \"d|X\"\n");

    // Exact Takes section: Current is empty, the file name is the stack name plus ".tak", and both
    // times span the keys, 0 to one second.
    EXPECT_EQ(Fbx7TextSection(text, "Takes"),
              "\tCurrent: \"\"\n"
              "\tTake: \"Dance\" {\n"
              "\t\tFileName: \"Dance.tak\"\n"
              "\t\tLocalTime: 0,46186158000\n"
              "\t\tReferenceTime: 0,46186158000\n"
              "\t}\n");
}

TEST_F(Fbx7ObjectsTest, EachTakeSpansItsOwnStack)
{
    FbxNode* arm = Bone("Arm", scene->GetRootNode(), FbxSkeleton::eLimbNode);
    // The tab in the stack name stays in the take name, while the file name has both the space and
    // the tab replaced: "Long_Dance_Two.tak".
    FbxAnimLayer* first = Stack("Long Dance\tTwo");
    Keys(arm->LclTranslation.GetCurve(first, "Lcl Translation", "X", true), {{0, 0.0f}, {10 * kSecond, 1.0f}});
    FbxAnimLayer* second = Stack("Short");
    // This take's span runs from its first key, one second, to five seconds, not from 0.
    Keys(arm->LclTranslation.GetCurve(second, "Lcl Translation", "X", true), {{kSecond, 0.0f}, {5 * kSecond, 1.0f}});
    // A "Default" stack has no take; a single key spans nothing, so that
    // stack gets one second from 0.
    FbxAnimLayer* skipped = Stack("Default");
    Keys(arm->LclTranslation.GetCurve(skipped, "Lcl Translation", "X", true), {{0, 0.0f}, {kSecond, 1.0f}});
    FbxAnimLayer* still = Stack("Null");
    // The only key of this stack is on rotation, at time 0.
    Keys(arm->LclRotation.GetCurve(still, "Lcl Rotation", "X", true), {{0, 0.0f}});
    // A stack without curve nodes takes the timeline's default span.
    Stack("default");
    scene->GetGlobalSettings()->SetTimelineDefaultTimeSpan(FbxTimeSpan(FbxTime(2), FbxTime(3)));

    const std::string takes = Fbx7TextSection(WriteScene(), "Takes");
    // Trailing underscore keeps the name apart from the layer named second.
    const std::string second_ = std::to_string(kSecond);
    EXPECT_EQ(takes,
              "\tCurrent: \"\"\n"
              "\tTake: \"Long Dance\tTwo\" {\n"
              "\t\tFileName: \"Long_Dance_Two.tak\"\n"
              "\t\tLocalTime: 0," + std::to_string(10 * kSecond) + "\n"
              "\t\tReferenceTime: 0," + std::to_string(10 * kSecond) + "\n"
              "\t}\n"
              "\tTake: \"Short\" {\n"
              "\t\tFileName: \"Short.tak\"\n"
              "\t\tLocalTime: " + second_ + "," + std::to_string(5 * kSecond) + "\n"
              "\t\tReferenceTime: " + second_ + "," + std::to_string(5 * kSecond) + "\n"
              "\t}\n"
              "\tTake: \"Null\" {\n"
              "\t\tFileName: \"Null.tak\"\n"
              "\t\tLocalTime: 0," + second_ + "\n"
              "\t\tReferenceTime: 0," + second_ + "\n"
              "\t}\n"
              "\tTake: \"default\" {\n"
              "\t\tFileName: \"default.tak\"\n"
              "\t\tLocalTime: 2,3\n"
              "\t\tReferenceTime: 2,3\n"
              "\t}\n");
}

TEST_F(Fbx7ObjectsTest, SetStackTimesAndDescriptionWin)
{
    FbxNode* arm = Bone("Arm", scene->GetRootNode(), FbxSkeleton::eLimbNode);
    FbxAnimLayer* layer = Stack("Clip");
    Keys(arm->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true), {{0, 0.0f}, {kSecond, 1.0f}});
    FbxAnimStack* stack = scene->GetSrcObject<FbxAnimStack>(0);
    // A span set on the stack replaces LocalTime only; ReferenceTime still covers the keys, 0 to
    // one second.
    stack->SetLocalTimeSpan(FbxTimeSpan(FbxTime(5), FbxTime(7)));
    // The description comes out as a Comments line right after ReferenceTime.
    stack->Description.SetString("about");
    const std::string takes = Fbx7TextSection(WriteScene(), "Takes");
    EXPECT_NE(takes.find("\t\tLocalTime: 5,7\n\t\tReferenceTime: 0," + std::to_string(kSecond) +
                         "\n\t\tComments: \"about\"\n"),
              std::string::npos)
        << takes;
}

TEST_F(Fbx7ObjectsTest, ModelOptionOffDropsAttributesAndTheirLinks)
{
    FbxNode* arm = Bone("Arm", scene->GetRootNode(), FbxSkeleton::eLimbNode);
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Model", false);
    const std::string text = WriteScene();
    // With the Model option off, no NodeAttribute text appears anywhere, yet the model is still
    // written and connected to the root (0).
    EXPECT_EQ(text.find("NodeAttribute"), std::string::npos);
    EXPECT_NE(Fbx7TextSection(text, "Connections").find("C: \"OO\"," + Fbx7Id(arm) + ",0\n"), std::string::npos);
}

TEST_F(Fbx7ObjectsTest, CancellingInTheStackLoopStopsTheLaterLoops)
{
    Bone("Arm", scene->GetRootNode(), FbxSkeleton::eLimbNode);
    FbxNode* arm = scene->GetRootNode()->GetChild(0);
    FbxAnimLayer* layer = Stack("Dance");
    Keys(arm->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true), {{0, 0.0f}, {kSecond, 1.0f}});
    FbxProgress progress;
    struct Counter
    {
        int calls = 0;
    } counter;
    // Objects in order: attribute, model, stack; the stack's step cancels.
    progress.SetThreshold(0.0f);
    progress.SetCallback(
        [](void* data, float, const char* status) {
            return std::string(status) != "Dance" && ++static_cast<Counter*>(data)->calls < 100;
        },
        &counter);
    bool ok = true;
    const std::string text = WriteScene(nullptr, &progress, &ok);
    // The write reports failure. The stack header is already out, but the layer, the curves and
    // the whole Connections section are not.
    EXPECT_FALSE(ok);
    const std::string objects = Fbx7TextSection(text, "Objects");
    EXPECT_NE(objects.find("AnimationStack:"), std::string::npos);
    EXPECT_EQ(objects.find("AnimationLayer:"), std::string::npos);
    // The search also rules out AnimationCurveNode, since it shares this prefix.
    EXPECT_EQ(objects.find("AnimationCurve"), std::string::npos);
    EXPECT_EQ(text.find("Connections:"), std::string::npos);
}

}  // namespace fbx7_objects_test

namespace fbx7_objects_test {

// The scene's seven producer cameras and their nodes live outside it.
TEST_F(Fbx7ObjectsTest, ProducerCamerasAreNeverWritten)
{
    // Confirms the producer cameras exist in the global camera settings before the write.
    ASSERT_NE(scene->GetGlobalCameraSettings()->GetProducerPerspective(), nullptr);
    const std::string text = WriteScene();
    EXPECT_EQ(text.find("\"Camera\""), std::string::npos);
    std::map<std::string, int> objects = ObjectCounts(text);
    // No models or node attributes are written, since the scene has no nodes of its own here.
    EXPECT_EQ(objects["Model"], 0);
    EXPECT_EQ(objects["NodeAttribute"], 0);
    // The default camera's name in the global settings is their only trace.
    const size_t first = text.find("Producer");
    ASSERT_NE(first, std::string::npos);
    // "Producer" occurs only once in the whole text.
    EXPECT_EQ(text.find("Producer", first + 1), std::string::npos);
    // The search runs back to the start of that line to check that it is the DefaultCamera
    // property line.
    const size_t lineStart = text.rfind('\n', first);
    EXPECT_NE(text.substr(lineStart, first - lineStart).find("\"DefaultCamera\""), std::string::npos);
}

}  // namespace fbx7_objects_test

namespace fbx7_objects_test {

TEST_F(Fbx7ObjectsTest, AConverterLikeSceneCountsWhatItWrites)
{
    // A converter-like scene with bone animation from the shared scene builders.
    fbx7_test_scenes::ConverterLikeScene made = fbx7_test_scenes::MakeConverterLikeScene(scene, 6, 40, 2);
    fbx7_test_scenes::AddBoneAnimation(scene, made, "motion", 3);
    const std::string text = WriteScene();
    int total = -1;
    std::map<std::string, int> definitions = Fbx7DefinitionCounts(text, &total);
    std::map<std::string, int> objects = ObjectCounts(text);
    objects["GlobalSettings"] = 1;
    // Definitions must match the written headers type for type, with GlobalSettings added as in
    // the smaller test.
    EXPECT_EQ(definitions, objects);
    // Skin, six clusters; mesh; six skeletons; bones and the mesh node.
    EXPECT_EQ(objects["Deformer"], 7);
    EXPECT_EQ(objects["Geometry"], 1);
    EXPECT_EQ(objects["Material"], 2);
    EXPECT_EQ(objects["NodeAttribute"], 6);
    EXPECT_EQ(objects["Model"], 7);
    EXPECT_EQ(objects["AnimationCurve"], 36);
    // Types carry the template of their first object's class; the skin's
    // class defines no property, so "Deformer" has none.
    const std::string definitionsText = Fbx7TextSection(text, "Definitions");
    EXPECT_NE(definitionsText.find("ObjectType: \"Material\" {\n\t\tCount: 2\n\t\tPropertyTemplate: \"FbxSurfacePhong\""),
              std::string::npos);
    // The Count line is directly followed by the closing brace: no template for "Deformer".
    EXPECT_NE(definitionsText.find("ObjectType: \"Deformer\" {\n\t\tCount: 7\n\t}\n"), std::string::npos);
    std::set<long long> ids = ObjectIds(text);
    // Each id named by a connection is an object of this file or the root (0).
    for (long long id : ConnectionIds(text)) EXPECT_TRUE(id == 0 || ids.count(id)) << id;
}

}  // namespace fbx7_objects_test
