// Object kinds the converter does not make, one of each in a scene and in a
// document: each written once in its place of the Objects section and
// counted in Definitions; and the writer's small helper operations.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fbx/io/Fbx7Writer.h"
#include "fbx/io/FbxIOBase.h"
#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxTexture.h"
#include "tests/fbx/io/FieldTestSupport.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fbx/io/WriterBodySupport.h"

namespace fbx7_object_kinds_test {

// Fixture on FbxIOManagerTest, which supplies manager. It adds an exporter and an IO settings root
// on that manager, which each Write call gives to a new writer.
class Fbx7ObjectKindsTest : public FbxIOManagerTest
{
protected:
    void SetUp() override
    {
        FbxIOManagerTest::SetUp();
        exporter = FbxIOBase::Create(manager, "Exporter");
        settings = FbxIOSettings::Create(manager, "IOSRoot");
    }

    // Looks the class up by its registered name and creates one object in container, named by the
    // class name minus its first three characters: "FbxPose" gives "Pose". Failures are EXPECTs,
    // so the test goes on and a null object may come back.
    FbxObject* Make(const char* className, FbxObject* container)
    {
        const FbxClassId id = FbxManager::FindClass(className);
        EXPECT_TRUE(id.IsValid()) << className;
        FbxObject* object = manager->CreateObject(id, className + 3, container);
        EXPECT_NE(object, nullptr) << className;
        return object;
    }

    // Creates a new Fbx7Writer per call, writes document into an in-memory stream and returns its
    // bytes. On failure the exporter's status message is printed. The writer is closed and deleted
    // before the bytes are taken.
    std::string Write(FbxDocument* document)
    {
        Fbx7Writer* writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, 1, 0));
        writer->SetIOSettings(settings);
        MemoryStream stream;
        EXPECT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
        EXPECT_TRUE(writer->Write(document)) << exporter->GetStatus().GetMessage().Buffer();
        writer->FileClose();
        delete writer;
        return stream.Bytes();
    }

    FbxIOBase* exporter = nullptr;
    FbxIOSettings* settings = nullptr;
};

// "Type::Name" of each object header of the Objects section, in order.
std::vector<std::string> WrittenObjects(const std::string& text)
{
    std::vector<std::string> names;
    // The section runs from "Objects:  {" to the next "}" at column 0. The section must be present
    // in text.
    const size_t start = text.find("\nObjects:  {\n");
    const size_t end = text.find("\n}\n", start);
    std::istringstream lines(text.substr(start, end - start));
    std::string line;
    while (std::getline(lines, line)) {
        // Keeps only lines with exactly one leading tab that end in '{': the depth-1 object
        // headers. Nested blocks have two or more tabs and are skipped.
        if (line.size() < 3 || line[0] != '\t' || line[1] == '\t' || line.back() != '{') continue;
        const size_t quote = line.find('"');
        // The key is the text between the tab and the first ':' plus the first quoted string. For
        // example, a tab, then Pose: 12, "Pose::Pose", "x" { gives "Pose=Pose::Pose".
        names.push_back(line.substr(1, line.find(':') - 1) + "=" +
                        line.substr(quote + 1, line.find('"', quote + 1) - quote - 1));
    }
    return names;
}

// ObjectType counts of the Definitions section.
std::map<std::string, int> DefinedTypes(const std::string& text)
{
    std::map<std::string, int> counts;
    const size_t start = text.find("\nDefinitions:  {\n");
    const size_t end = text.find("\n}\n", start);
    std::istringstream lines(text.substr(start, end - start));
    std::string line, current;
    while (std::getline(lines, line)) {
        // Offset 14 is the length of a tab plus ObjectType: and a quote. Each such line sets the
        // type that the next Count line belongs to.
        if (line.rfind("\tObjectType: \"", 0) == 0) current = line.substr(14, line.find('"', 14) - 14);
        // Offset 9 skips two tabs and "Count: ". A second Count for the same type overwrites the
        // first, and a type with no Count line is left out.
        if (line.rfind("\t\tCount: ", 0) == 0) counts[current] = std::stoi(line.substr(9));
    }
    return counts;
}

}  // namespace fbx7_object_kinds_test

using namespace fbx7_object_kinds_test;

TEST_F(Fbx7ObjectKindsTest, SceneKindsStandInTheirPlacesOnce)
{
    // Every object below goes into this scene as container.
    FbxScene* scene = FbxScene::Create(manager, "");
    // Created in reverse of the writing order, so source order cannot
    // explain the order written.
    const char* const kinds[] = {
        "FbxConstraintAim",   "FbxSceneReference",   "FbxSelectionSet",    "FbxSelectionNode",
        "FbxContainer",       "FbxControlSetPlug",   "FbxCharacterPose",   "FbxProceduralTexture",
        "FbxLayeredTexture",  "FbxBindingOperator",  "FbxBindingTable",    "FbxImplementation",
        "FbxCache",           "FbxFileTexture",      "FbxVideo",           "FbxVertexCacheDeformer",
        "FbxPose",            "FbxGenericNode",      "FbxGeometryWeightedMap",
    };
    // Every kind in the list must appear exactly once in the expected header list.
    for (const char* kind : kinds) Make(kind, scene);
    // Kinds without a loop in a scene: neither written nor counted.
    Make("FbxCollection", scene);
    Make("FbxThumbnail", scene);
    // An exclusive collection goes to the writer of the remaining objects.
    Make("FbxDisplayLayer", scene);

    const std::string text = Write(scene);
    const std::vector<std::string> expected = {
        "GeometryWeightedMap=GeometryWeightedMap::GeometryWeightedMap",
        "GenericNode=GenericNode::GenericNode",
        "Pose=Pose::Pose",
        "Deformer=Deformer::VertexCacheDeformer",
        "Video=Video::Video",
        "Texture=Texture::FileTexture",
        "Cache=Cache::Cache",
        "Implementation=Implementation::Implementation",
        "BindingTable=BindingTable::BindingTable",
        "BindingOperator=BindingOperator::BindingOperator",
        "LayeredTexture=Texture::LayeredTexture",
        "ProceduralTexture=Texture::ProceduralTexture",
        "Pose=Pose::CharacterPose",
        "ControlSetPlug=ControlSetPlug::ControlSetPlug",
        "Container=Container::Container",
        "SelectionNode=SelectionNode::SelectionNode",
        "SelectionSet=SelectionSet::SelectionSet",
        "SceneReference=SceneReference::SceneReference",
        "Constraint=Constraint::ConstraintAim",
        "DisplayLayer=DisplayLayer::DisplayLayer",
    };
    // Checks both the order and that no header repeats or is missing.
    EXPECT_EQ(WrittenObjects(text), expected);

    // GlobalSettings is counted in Definitions but has no header in Objects, so it is added by
    // hand. Types are counted by the part before '=': "Pose" reaches 2 (Pose and CharacterPose),
    // while LayeredTexture and ProceduralTexture count as their own types.
    std::map<std::string, int> written{{"GlobalSettings", 1}};
    for (const std::string& object : WrittenObjects(text)) ++written[object.substr(0, object.find('='))];
    // Exact map equality, so Definitions may hold no type beyond those written.
    EXPECT_EQ(DefinedTypes(text), written);
}

TEST_F(Fbx7ObjectKindsTest, DocumentKindsStandInTheirPlacesOnce)
{
    FbxDocument* document = FbxDocument::Create(manager, "Library");
    // In a document, unlike in a scene, the thumbnail and the collection are written.
    for (const char* kind : {"FbxThumbnail", "FbxCollection", "FbxProceduralTexture", "FbxVideo"}) Make(kind, document);
    // A sub-document is a collection, but it is written as a document.
    FbxDocument::Create(static_cast<FbxObject*>(document), "Inner");
    const std::string text = Write(document);
    const std::vector<std::string> expected = {
        "Video=Video::Video",
        "ProceduralTexture=Texture::ProceduralTexture",
        "Collection=Collection::Collection",
        "Thumbnail=Thumbnail::Thumbnail",
    };
    EXPECT_EQ(WrittenObjects(text), expected);
    // No GlobalSettings entry is added: a plain document's Definitions hold only the four written
    // types.
    std::map<std::string, int> written;
    for (const std::string& object : expected) ++written[object.substr(0, object.find('='))];
    EXPECT_EQ(DefinedTypes(text), written);
}

// Uses Fbx7BodyWriterTest, whose writer writes into a buffer that Written() returns.
TEST_F(Fbx7BodyWriterTest, SmallHelpersOfTheWriter)
{
    EXPECT_TRUE(writer->WriteModelVersion());
    // Exact match, since this is the first thing written into the buffer.
    EXPECT_EQ(Written(), "Version: 232\n");

    // The header under the object's own type name; nothing without a type.
    FbxMesh* mesh = FbxMesh::Create(manager, "Quad");
    // The size is taken beforehand to show that a null type writes nothing and returns false.
    const size_t before = Written().size();
    EXPECT_FALSE(writer->WriteObjectHeaderIfNamed(mesh, nullptr));
    EXPECT_EQ(Written().size(), before);
    EXPECT_TRUE(writer->WriteObjectHeaderIfNamed(mesh, "Geometry"));
    // The header carries the given type, the unique id, "Geometry::Quad" and the class name
    // "Mesh".
    EXPECT_NE(Written().find("Geometry: " + std::to_string(mesh->GetUniqueID()) + ", \"Geometry::Quad\", \"Mesh\""),
              std::string::npos)
        << Written();

    // A texture's place among the document's textures.
    FbxDocument* document = FbxDocument::Create(manager, "Doc");
    FbxObject* first = manager->CreateObject(FbxManager::FindClass("FbxFileTexture"), "A", document);
    FbxObject* second = manager->CreateObject(FbxManager::FindClass("FbxFileTexture"), "B", document);
    // Texture "C" is created outside the document.
    FbxObject* elsewhere = manager->CreateObject(FbxManager::FindClass("FbxFileTexture"), "C");
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
    ASSERT_NE(textures, nullptr);
    // The array holds B, C, A in that order.
    for (FbxObject* texture : {second, elsewhere, first}) textures->GetDirectArray().Add(FbxCastTexture(texture));
    // Maps array element i to its texture's index among the document's textures. Element 0 (B)
    // gives 1 and element 2 (A) gives 0; element 1 (C, not in the document) gives -1, as do index
    // 3 (past the end of the array) and a null document.
    EXPECT_EQ(Fbx7Writer::FindTextureIndex(document, textures, 0), 1);
    EXPECT_EQ(Fbx7Writer::FindTextureIndex(document, textures, 1), -1);
    EXPECT_EQ(Fbx7Writer::FindTextureIndex(document, textures, 2), 0);
    EXPECT_EQ(Fbx7Writer::FindTextureIndex(document, textures, 3), -1);
    EXPECT_EQ(Fbx7Writer::FindTextureIndex(nullptr, textures, 0), -1);

    Fbx7NamedRecordList records;
    EXPECT_TRUE(Fbx7Writer::AppendNamedRecord(records, 4, "four"));
    // A null name is accepted and stored as an empty string.
    EXPECT_TRUE(Fbx7Writer::AppendNamedRecord(records, 7, nullptr));
    ASSERT_EQ(records.GetCount(), 2);
    EXPECT_EQ(records.GetAt(0)->mNumber, 4);
    EXPECT_STREQ(records.GetAt(0)->mName.Buffer(), "four");
    EXPECT_STREQ(records.GetAt(1)->mName.Buffer(), "");
}
