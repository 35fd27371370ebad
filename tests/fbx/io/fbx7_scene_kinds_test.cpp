// Whole writes of a scene with a spot light, an area light, a parent
// constraint, a character and a control-set plug, as FBX 7.4 and in the
// older forms: the objects, their counts and connections, and the scene as
// it is after the write.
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
#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxCharacter.h"
#include "fbx/scene/FbxConstraint.h"
#include "fbx/scene/FbxLight.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/TextSearch.h"

namespace fbx7_scene_kinds_test {

// Time of the second key on the inner-angle curve, in FbxTime units.
constexpr long long kSecond = 46186158000LL;

// Every test writes the same scene, built in SetUp, and the goldens depend on how each object is
// set up here.
class Fbx7SceneKindsTest : public Fbx7SceneWriteTest
{
protected:
    void SetUp() override
    {
        Fbx7SceneWriteTest::SetUp();

        spot = Light("Spot", FbxLight::eSpot);
        // 20 and 40 are the values the goldens expect for the spot's angles.
        spot->InnerAngle.Set(20.0);
        spot->OuterAngle.Set(40.0);
        // The animation stack and layer exist only to animate InnerAngle, which then writes "A+"
        // and gets the curve-node connections.
        FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take");
        layer = FbxAnimLayer::Create(scene, "Base Layer");
        stack->AddMember(layer);
        // The last argument creates the curve node and curve, so there is one curve node on the
        // layer when SetUp finishes.
        innerCurve = spot->InnerAngle.GetCurve(layer, "InnerAngle", nullptr, true);
        // Two linear keys, 20 at time 0 and 30 at kSecond; the property value stays 20, and that
        // is what the goldens expect.
        for (const auto& key : {std::pair<long long, float>{0, 20.0f}, {kSecond, 30.0f}}) {
            const int index = innerCurve->KeyAdd(FbxTime(key.first));
            innerCurve->KeySetValue(index, key.second);
            innerCurve->KeySetInterpolation(index, KFCurveFlag::Linear);
        }

        area = Light("Panel", FbxLight::eArea);
        // Shape and barn door are set so that the older formats have something to drop and must
        // restore afterwards.
        area->AreaLightShape.Set(FbxLight::eSphere);
        area->EnableBarnDoor.Set(true);

        parent = Node("Parent");
        child = Node("Child");
        follow = FbxConstraintParent::Create(scene, "Follow");
        // The child is connected as a source of the constraint's property; the writer turns this
        // into a "PO" connection in the file, and after the write the property has no sources.
        follow->ConstrainedObject.ConnectSrcObject(child);

        hips = Node("Hips");
        hero = FbxCharacter::Create(scene, "Hero");
        // Hips is linked into the character so that the character has a node link.
        hero->SetNodeLink(FbxCharacter::eCharacterLink, 1, 0, hips);
        hero->FindProperty("RealisticShoulder").SetBool(true);
        plug = FbxControlSetPlug::Create(scene, "Plug");
        // The plug is a source of the character, so its connection is written first.
        plug->ConnectDstObject(hero);
    }

    FbxNode* Node(const char* name)
    {
        FbxNode* node = FbxNode::Create(scene, name);
        // Every node is a child of the root, so each gives a connection to id 0.
        scene->GetRootNode()->AddChild(node);
        return node;
    }

    FbxLight* Light(const char* name, int type)
    {
        FbxLight* light = FbxLight::Create(scene, name);
        light->LightType.Set(type);
        // The light is attached to a new node with the same name, so the attribute and node share
        // a name and are told apart by the "Model::" and "NodeAttribute::" prefixes.
        Node(name)->SetNodeAttribute(light);
        return light;
    }

    // The text with every known object's id replaced by its name in angle
    // brackets in object headers and connections (ids are small numbers
    // that values may equal), so goldens do not depend on test order.
    std::string Named(const std::string& text) const
    {
        // Only objects in this table are renamed; the root (id 0) and the global settings keep
        // their numbers.
        const std::pair<const FbxObject*, const char*> names[] = {
            {spot, "SpotLight"},  {area, "PanelLight"},       {spot->GetNode(), "SpotNode"},
            {area->GetNode(), "PanelNode"}, {parent, "Parent"}, {child, "Child"},
            {follow, "Follow"},   {hips, "Hips"},             {hero, "Hero"},
            {plug, "Plug"},       {layer, "Layer"},           {innerCurve, "InnerCurve"},
            {scene->GetSrcObject<FbxAnimStack>(0), "Stack"}, {spot->InnerAngle.GetCurveNode(layer), "InnerNode"},
        };
        // Keyed by the id's text, so it can be matched against digit runs taken from a line.
        std::map<std::string, std::string> byId;
        for (const auto& entry : names)
            byId[std::to_string(entry.first->GetUniqueID())] = std::string("<") + entry.second + ">";
        std::istringstream in(text);
        std::string line, out;
        while (std::getline(in, line)) {
            // Only connection lines and one-tab object headers are rewritten; property values,
            // which may hold the same numbers, stay as they are.
            if (line.rfind("\tC: ", 0) == 0 || VELDRUN::Testing::MatchesPattern(line, "\t<a>: <n>, *{")) {
                std::string named;
                // Each maximal run of digits is looked up whole, so id 1 is not matched inside 12.
                // For example, in "C: \"OO\",17,0", the 17 becomes a name if it is a known id,
                // while 0 stays 0.
                for (size_t i = 0; i < line.size();) {
                    if (!isdigit(static_cast<unsigned char>(line[i]))) {
                        named += line[i++];
                        continue;
                    }
                    // end moves to the first non-digit, so the run is line[i, end).
                    size_t end = i;
                    while (end < line.size() && isdigit(static_cast<unsigned char>(line[end]))) ++end;
                    const std::string number = line.substr(i, end - i);
                    const auto found = byId.find(number);
                    named += found != byId.end() ? found->second : number;
                    i = end;
                }
                line = named;
            }
            out += line + "\n";
        }
        return out;
    }

    FbxAnimLayer* layer = nullptr;
    FbxLight* spot = nullptr;
    FbxLight* area = nullptr;
    FbxAnimCurve* innerCurve = nullptr;
    FbxNode* parent = nullptr;
    FbxNode* child = nullptr;
    FbxNode* hips = nullptr;
    FbxConstraintParent* follow = nullptr;
    FbxCharacter* hero = nullptr;
    FbxControlSetPlug* plug = nullptr;
};

// Header lines of the objects at depth 1 of the Objects section.
std::vector<std::string> ObjectHeaders(const std::string& text)
{
    std::vector<std::string> headers;
    // Only the text of the Objects section is searched.
    std::istringstream lines(Fbx7TextSection(text, "Objects"));
    std::string line;
    while (std::getline(lines, line))
        if (line.size() > 2 && line[0] == '\t' && line[1] != '\t' && line.back() == '{') headers.push_back(line);
    return headers;
}

// "C" lines of the Connections section, without their comments.
std::vector<std::string> Connections(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(Fbx7TextSection(text, "Connections"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("\tC: ", 0) == 0) lines.push_back(line.substr(1));
    return lines;
}

// Every count of Definitions is the number of objects of its type name,
// the global settings standing in the header; every connection names an
// object of the file or the root node.
void ExpectCountsAndConnectionsMatchObjects(const std::string& text)
{
    // Starting at -1 makes the total check fail if Fbx7DefinitionCounts leaves it unset, since the
    // sum is at least 1.
    int total = -1;
    const std::map<std::string, int> definitions = Fbx7DefinitionCounts(text, &total);
    // The global settings are counted in Definitions but have no block in Objects, so they are
    // added here as one object.
    std::map<std::string, int> objects{{"GlobalSettings", 1}};
    // "0" stands for the root node, which is a destination but has no header.
    std::set<std::string> ids{"0"};
    std::vector<std::string> parts;
    for (const std::string& header : ObjectHeaders(text)) {
        // parts[0] is the type name before the colon and parts[1] the id.
        ASSERT_TRUE(VELDRUN::Testing::MatchesPattern(header, "\t<a>: *, *{", &parts)) << header;
        ++objects[parts[0]];
        ids.insert(parts[1]);
    }
    EXPECT_EQ(definitions, objects);
    int sum = 0;
    for (const auto& entry : objects) sum += entry.second;
    EXPECT_EQ(total, sum);
    for (const std::string& connection : Connections(text)) {
        // Each form, with the parts that hold its two ids.
        const struct {
            const char* pattern;
            size_t source;
            size_t destination;
        } forms[] = {
            {"C: \"OO\",*,*", 0, 1},
            {"C: \"OP\",*,*, \"*\"", 0, 1},
            {"C: \"PO\",*, \"*\",*", 0, 2},
            {"C: \"PP\",*, \"*\",*, \"*\"", 0, 2},
        };
        // Each connection must fit at least one form; any other shape fails the test.
        bool matched = false;
        for (const auto& form : forms) {
            if (!VELDRUN::Testing::MatchesPattern(connection, form.pattern, &parts)) continue;
            matched = true;
            EXPECT_EQ(ids.count(parts[form.source]), 1u) << connection;
            EXPECT_EQ(ids.count(parts[form.destination]), 1u) << connection;
        }
        EXPECT_TRUE(matched) << connection;
    }
}

}  // namespace fbx7_scene_kinds_test

using namespace fbx7_scene_kinds_test;

TEST_F(Fbx7SceneKindsTest, Fbx2014FileOfLightsConstraintAndCharacter)
{
    // Ids are replaced by names before any check, so the goldens do not depend on id values.
    const std::string text = Named(WriteScene("FBX201400"));
    ExpectCountsAndConnectionsMatchObjects(text);
    int total = 0;
    const std::map<std::string, int> definitions = Fbx7DefinitionCounts(text, &total);
    EXPECT_EQ(definitions.at("Character"), 1);
    EXPECT_EQ(definitions.at("Constraint"), 1);
    EXPECT_EQ(definitions.at("ControlSetPlug"), 1);

    // The animated InnerAngle writes "A+"; LightType is written because a spot is not the default
    // kind.
    EXPECT_EQ(Fbx7ObjectBlock(text, "\tNodeAttribute: <SpotLight>"),
              "\tNodeAttribute: <SpotLight>, \"NodeAttribute::Spot\", \"Light\" {\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",2\n"
              "\t\t\tP: \"InnerAngle\", \"Number\", \"\", \"A+\",20\n"
              "\t\t\tP: \"OuterAngle\", \"Number\", \"\", \"A\",40\n"
              "\t\t}\n"
              "\t}\n");
    EXPECT_EQ(Fbx7ObjectBlock(text, "\tNodeAttribute: <PanelLight>"),
              "\tNodeAttribute: <PanelLight>, \"NodeAttribute::Panel\", \"Light\" {\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",3\n"
              "\t\t\tP: \"AreaLightShape\", \"enum\", \"\", \"\",1\n"
              "\t\t\tP: \"EnableBarnDoor\", \"bool\", \"\", \"\",1\n"
              "\t\t}\n"
              "\t}\n");
    // The parent constraint's subtype is "Parent-Child", and its block is empty.
    EXPECT_EQ(Fbx7ObjectBlock(text, "\tConstraint: <Follow>"),
              "\tConstraint: <Follow>, \"Constraint::Follow\", \"Parent-Child\" {\n\t}\n");
    // The character's header uses the "Constraint::" prefix with the subtype "Character".
    EXPECT_EQ(Fbx7ObjectBlock(text, "\tCharacter: <Hero>"),
              "\tCharacter: <Hero>, \"Constraint::Hero\", \"Character\" {\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"RealisticShoulder\", \"bool\", \"\", \"\",1\n"
              "\t\t}\n"
              "\t}\n");
    EXPECT_EQ(Fbx7ObjectBlock(text, "\tControlSetPlug: <Plug>"),
              "\tControlSetPlug: <Plug>, \"ControlSetPlug::Plug\", \"\" {\n\t}\n");

    // The plug's connections come first, then the character's (the plug
    // is its source); the child is a destination of the constraint's
    // property, written with the child's connections.
    auto link = [](const char* source, const char* destination, const std::string& c) {
        return std::string("\t\n\t;") + source + ", " + destination + "\n\t" + c + "\n";
    };
    // The whole Connections section in order: plug, then the root's children, then the spot's
    // animation and attribute links, and the constraint's "PO" last.
    EXPECT_EQ(Fbx7TextSection(text, "Connections"),
              link("ControlSetPlug::Plug", "Constraint::Hero", "C: \"OO\",<Plug>,<Hero>") +
                  link("Model::Spot", "Model::RootNode", "C: \"OO\",<SpotNode>,0") +
                  link("Model::Panel", "Model::RootNode", "C: \"OO\",<PanelNode>,0") +
                  link("Model::Parent", "Model::RootNode", "C: \"OO\",<Parent>,0") +
                  link("Model::Child", "Model::RootNode", "C: \"OO\",<Child>,0") +
                  link("Model::Hips", "Model::RootNode", "C: \"OO\",<Hips>,0") +
                  link("AnimCurveNode::InnerAngle", "NodeAttribute::Spot",
                       "C: \"OP\",<InnerNode>,<SpotLight>, \"InnerAngle\"") +
                  link("NodeAttribute::Spot", "Model::Spot", "C: \"OO\",<SpotLight>,<SpotNode>") +
                  link("AnimLayer::Base Layer", "AnimStack::Take", "C: \"OO\",<Layer>,<Stack>") +
                  link("AnimCurveNode::InnerAngle", "AnimLayer::Base Layer", "C: \"OO\",<InnerNode>,<Layer>") +
                  link("AnimCurve::", "AnimCurveNode::InnerAngle", "C: \"OP\",<InnerCurve>,<InnerNode>, \"d|InnerAngle\"") +
                  link("NodeAttribute::Panel", "Model::Panel", "C: \"OO\",<PanelLight>,<PanelNode>") +
                  link("Constraint::Follow", "Model::Child",
                       "C: \"PO\",<Follow>, \"Constrained object (Child)\",<Child>"));
    const std::vector<std::string> connections = Connections(text);
    ASSERT_GE(connections.size(), 2u);
    EXPECT_EQ(connections[0], "C: \"OO\",<Plug>,<Hero>");
    const std::vector<std::string>::const_iterator relinked =
        std::find(connections.begin(), connections.end(), "C: \"PO\",<Follow>, \"Constrained object (Child)\",<Child>");
    EXPECT_NE(relinked, connections.end());
    // The scene's form of that link, the child as a source of the property, must not appear.
    for (const std::string& connection : connections)
        EXPECT_EQ(connection.find("\"OP\",<Child>,<Follow>"), std::string::npos) << connection;
    // The link is moved during the write: afterwards the constraint's property has no sources.
    EXPECT_EQ(follow->ConstrainedObject.GetSrcObjectCount(), 0);
}

TEST_F(Fbx7SceneKindsTest, Fbx2011FileWritesAreaLightsAsPointLightsAndLegacyAngles)
{
    // The source count before the write; it must be the same after the write, which shows that
    // objects added for the write are gone.
    const int sources = scene->GetSrcObjectCount();
    const std::string text = Named(WriteScene("FBX201100"));
    ExpectCountsAndConnectionsMatchObjects(text);

    const std::string spotBlock = Fbx7ObjectBlock(text, "\tNodeAttribute: <SpotLight>");
    // In 2011 the spot's angles are written under the older names "HotSpot" and "Cone angle", with
    // the same values and flags.
    EXPECT_EQ(spotBlock.find("\"InnerAngle\""), std::string::npos) << spotBlock;
    EXPECT_EQ(spotBlock.find("\"OuterAngle\""), std::string::npos) << spotBlock;
    EXPECT_EQ(spotBlock,
              "\tNodeAttribute: <SpotLight>, \"NodeAttribute::Spot\", \"Light\" {\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"LightType\", \"enum\", \"\", \"\",2\n"
              "\t\t\tP: \"HotSpot\", \"Number\", \"\", \"A+\",20\n"
              "\t\t\tP: \"Cone angle\", \"Number\", \"\", \"A\",40\n"
              "\t\t}\n"
              "\t}\n");
    // A point light now (the default kind, so no "LightType"), without its
    // area shape and barn doors; every light carries the older angles.
    EXPECT_EQ(Fbx7ObjectBlock(text, "\tNodeAttribute: <PanelLight>"),
              "\tNodeAttribute: <PanelLight>, \"NodeAttribute::Panel\", \"Light\" {\n"
              "\t\tProperties70:  {\n"
              "\t\t\tP: \"HotSpot\", \"Number\", \"\", \"A\",0\n"
              "\t\t\tP: \"Cone angle\", \"Number\", \"\", \"A\",45\n"
              "\t\t}\n"
              "\t}\n");
    // The inner angle's animation drives "HotSpot" in the file.
    EXPECT_NE(text.find(",<SpotLight>, \"HotSpot\"\n"), std::string::npos);
    const std::string character = Fbx7ObjectBlock(text, "\tCharacter: <Hero>");
    // The character's RealisticShoulder property is left out for 2011.
    EXPECT_EQ(character.find("RealisticShoulder"), std::string::npos) << character;

    // Afterwards the scene is as it was: kinds, savable angles, no helper
    // property, curve node or curve left behind.
    EXPECT_EQ(area->LightType.Get(), FbxLight::eArea);
    for (const char* name : {"AreaLightShape", "EnableBarnDoor", "LeftBarnDoor"})
        EXPECT_FALSE(area->FindProperty(name).GetFlag(FbxPropertyFlags::eNotSavable)) << name;
    EXPECT_FALSE(spot->InnerAngle.GetFlag(FbxPropertyFlags::eNotSavable));
    // The legacy angle properties used for the write are removed from the spot.
    EXPECT_FALSE(spot->FindProperty("HotSpot").IsValid());
    EXPECT_FALSE(spot->FindProperty("Cone angle").IsValid());
    EXPECT_FALSE(hero->FindProperty("RealisticShoulder").GetFlag(FbxPropertyFlags::eNotSavable));
    EXPECT_EQ(scene->GetSrcObjectCount(), sources);
    // Still exactly one curve node on the layer, so no converted copy remains.
    EXPECT_EQ(layer->GetSrcObjectCount<FbxAnimCurveNode>(), 1);
}

TEST_F(Fbx7SceneKindsTest, EachVersionConvertsOnlyWhatItLacks)
{
    struct Case
    {
        const char* version;
        bool pointLight;
        bool legacyAngles;
        bool characterHidden;
    };
    // 2011 needs all three changes; 2012 keeps area lights but needs the older angles and hides
    // the character property; 2013 and later need none.
    const Case cases[] = {
        {"FBX201100", true, true, true},
        {"FBX201200", false, true, true},
        {"FBX201300", false, false, false},
        {"FBX201400", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string text = Named(WriteScene(c.version));
        const std::string panel = Fbx7ObjectBlock(text, "\tNodeAttribute: <PanelLight>");
        // A missing LightType shows the panel was written as a point light.
        EXPECT_EQ(panel.find("\"LightType\"") == std::string::npos, c.pointLight) << panel;
        const std::string spotBlock = Fbx7ObjectBlock(text, "\tNodeAttribute: <SpotLight>");
        EXPECT_EQ(spotBlock.find("\"HotSpot\"") != std::string::npos, c.legacyAngles) << spotBlock;
        // The older and newer angle names never appear together: when HotSpot is written,
        // InnerAngle is not.
        EXPECT_EQ(spotBlock.find("\"InnerAngle\"") == std::string::npos, c.legacyAngles) << spotBlock;
        const std::string character = Fbx7ObjectBlock(text, "\tCharacter: <Hero>");
        EXPECT_EQ(character.find("RealisticShoulder") == std::string::npos, c.characterHidden) << character;
        // Every version relinks the constraint.
        EXPECT_NE(text.find("C: \"PO\",<Follow>, \"Constrained object (Child)\",<Child>"), std::string::npos);
        ExpectCountsAndConnectionsMatchObjects(text);
    }
}

TEST_F(Fbx7SceneKindsTest, WithoutTheCharacterOptionCharactersAreConstraintsInSourceOrder)
{
    // The settings stay on the fixture between writes, so the second write below has both options
    // off.
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Character", false);
    const std::string text = Named(WriteScene("FBX201400"));
    ExpectCountsAndConnectionsMatchObjects(text);
    int total = 0;
    const std::map<std::string, int> definitions = Fbx7DefinitionCounts(text, &total);
    EXPECT_EQ(definitions.count("Character"), 0u);
    EXPECT_EQ(definitions.count("ControlSetPlug"), 0u);
    // Without the character option the character is written as a constraint, so Follow and Hero
    // make 2, and the plug is left out.
    EXPECT_EQ(definitions.at("Constraint"), 2);
    EXPECT_NE(text.find("\tConstraint: <Hero>, \"Constraint::Hero\", \"Character\" {"), std::string::npos);
    EXPECT_EQ(text.find("ControlSetPlug:"), std::string::npos);

    // Both options off: no constraint at all.
    settings->SetBoolOption("Export|AdvOptGrp|Fbx|Constraint", false);
    const std::string none = Named(WriteScene("FBX201400"));
    ExpectCountsAndConnectionsMatchObjects(none);
    EXPECT_EQ(none.find("Constraint:"), std::string::npos);
}

TEST_F(Fbx7SceneKindsTest, EveryConstraintKindNamesItsConstrainedObjectsAsDestinations)
{
    struct Case
    {
        const char* className;
        std::vector<const char*> properties;
    };
    const Case cases[] = {
        {"FbxConstraintPosition", {"Constrained Object"}},
        {"FbxConstraintRotation", {"Constrained Object"}},
        {"FbxConstraintScale", {"Constrained Object"}},
        {"FbxConstraintAim", {"Constrained Object"}},
        {"FbxConstraintSingleChainIK", {"First Joint", "End Joint"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        // Each kind is created by class name in the scene; the names in properties must exist on
        // it.
        FbxObject* constraint = manager->CreateObject(FbxManager::FindClass(c.className), "Kind", scene);
        ASSERT_NE(constraint, nullptr);
        std::vector<FbxNode*> targets;
        for (const char* name : c.properties) {
            // Each target is a new child of the root, connected as a source of its constraint
            // property.
            targets.push_back(Node(name));
            FbxProperty property = constraint->FindProperty(name);
            ASSERT_TRUE(property.IsValid()) << name;
            property.ConnectSrcObject(targets.back());
        }
        const std::string text = WriteScene("FBX201400");
        for (size_t i = 0; i < targets.size(); ++i) {
            // The expected "PO" line uses the raw ids, since Named knows neither this constraint
            // nor its targets.
            const std::string po = "C: \"PO\"," + std::to_string(constraint->GetUniqueID()) + ", \"" +
                                   c.properties[i] + "\"," + std::to_string(targets[i]->GetUniqueID()) + "\n";
            EXPECT_NE(text.find(po), std::string::npos) << po;
            // As with the parent constraint, the write moves each link and leaves the property
            // with no sources.
            EXPECT_EQ(constraint->FindProperty(c.properties[i]).GetSrcObjectCount(), 0);
        }
        // A second write finds nothing more to relink and writes the same.
        const std::string again = WriteScene("FBX201400");
        for (size_t i = 0; i < targets.size(); ++i)
            EXPECT_NE(again.find(c.properties[i] + std::string("\",") + std::to_string(targets[i]->GetUniqueID())),
                      std::string::npos);
        // Destroyed so that the next case's writes hold only its own constraint; the target nodes
        // stay in the scene.
        constraint->Destroy();
    }
}
