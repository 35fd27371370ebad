// One row per FBX 7 writer operation that no write path of the converter
// reaches: the array value writers, the object-to-document and
// property-to-property connections, the null type flags, the node type
// flags, the counting of one object's definition, the externals document
// and the global settings object, each checked on the text it writes.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fbx/io/WriterBodySupport.h"

namespace writer_ops_rows_test {

using WriterOpsRows = Fbx7BodyWriterTest;

// Each row runs twice on a freshly opened writer: once with its real count, which gives a field of
// the form "F: *N {\n\ta: v1,v2\n} \n", and once with a count of zero, which gives only the bare
// "F: \n" line.
TEST_F(WriterOpsRows, ArrayValueWriters)
{
    // The expected text prints the doubles in short form, so 1.5 stays "1.5" and -2 becomes "-2"
    // with no fractional part.
    const double doubles[] = {1.5, -2};
    const float floats[] = {0.25f};
    const int ints[] = {3, -4, 5};
    const bool bools[] = {true, false};
    // Bytes come out as unsigned decimals, so 255 is written as "255" and not as a negative
    // number.
    const unsigned char bytes[] = {7, 255};
    FbxFieldIO* io = writer->GetFieldIO();
    // The values are held as const void* so that one table can hold arrays of five element types,
    // and each row's writer casts them back to the element type it needs.
    const struct
    {
        const char* operation;
        // The lambdas in the rows capture nothing, so each one converts to this plain function
        // pointer.
        void (*write)(Fbx7Writer&, int, const void*);
        int count;
        const void* values;
        const char* text;
    } rows[] = {
        {"WriteDoubleArray", [](Fbx7Writer& w, int n, const void* v) { w.WriteDoubleArray(n, static_cast<const double*>(v)); },
         2, doubles, "F: *2 {\n\ta: 1.5,-2\n} \n"},
        {"WriteFloatArray", [](Fbx7Writer& w, int n, const void* v) { w.WriteFloatArray(n, static_cast<const float*>(v)); },
         1, floats, "F: *1 {\n\ta: 0.25\n} \n"},
        {"WriteIntArray", [](Fbx7Writer& w, int n, const void* v) { w.WriteIntArray(n, static_cast<const int*>(v)); },
         3, ints, "F: *3 {\n\ta: 3,-4,5\n} \n"},
        {"WriteBoolArray", [](Fbx7Writer& w, int n, const void* v) { w.WriteBoolArray(n, static_cast<const bool*>(v)); },
         2, bools, "F: *2 {\n\ta: 1,0\n} \n"},
        {"WriteByteArray",
         [](Fbx7Writer& w, int n, const void* v) { w.WriteByteArray(n, static_cast<const unsigned char*>(v)); }, 2, bytes,
         "F: *2 {\n\ta: 7,255\n} \n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operation);
        // Reopening gives every row a new writer, so Written() holds only the text of this call.
        OpenWriter("FBX201400");
        // The field IO is fetched again after each OpenWriter, because the one fetched before
        // belongs to the writer that was replaced.
        io = writer->GetFieldIO();
        io->FieldWriteBegin("F");
        row.write(*writer, row.count, row.values);
        io->FieldWriteEnd();
        EXPECT_EQ(Written(), row.text);
        OpenWriter("FBX201400");
        io = writer->GetFieldIO();
        io->FieldWriteBegin("F");
        // The same pointer is passed with a count of zero, so any output in this case comes from
        // the count alone.
        row.write(*writer, 0, row.values);
        io->FieldWriteEnd();
        EXPECT_EQ(Written(), "F: \n") << "an empty array writes no value";
    }
}

TEST_F(WriterOpsRows, ConnectionKindsNoSectionWrites)
{
    FbxScene* scene = FbxScene::Create(manager, "Scene");
    FbxNode* a = FbxNode::Create(scene, "A");
    FbxNode* b = FbxNode::Create(scene, "B");
    // Both models are written first, which gives A and B their ids and lets the connection comment
    // lines name them as "Model::A" and "Model::B".
    ASSERT_TRUE(writer->WriteModel(a));
    ASSERT_TRUE(writer->WriteModel(b));
    const std::string ids[] = {std::to_string(writer->GetObjectId(a)), std::to_string(writer->GetObjectId(b))};
    // The length is recorded here so that the next check compares only the text appended after the
    // two models.
    const size_t models = Written().size();

    EXPECT_TRUE(writer->WriteConnectionOD(a, scene));
    // An OD connection writes a comment line naming the source and the destination, then C: "OD",
    // the source id and the destination id.
    EXPECT_EQ(Written().substr(models),
              "\n;Model::A, Scene::Scene\nC: \"OD\"," + ids[0] + "," + std::to_string(writer->GetObjectId(scene)) + "\n");
    EXPECT_FALSE(writer->WriteConnectionOD(nullptr, scene)) << "OD without a source";
    EXPECT_FALSE(writer->WriteConnectionOD(a, nullptr)) << "OD without a destination";

    const size_t before = Written().size();
    EXPECT_TRUE(writer->WriteConnectionPP(scene, a->LclTranslation, b->LclRotation));
    // A PP connection writes each property's name in quotes after the id of the object that owns
    // it.
    EXPECT_EQ(Written().substr(before),
              "\n;Model::A, Model::B\nC: \"PP\"," + ids[0] + ", \"Lcl Translation\"," + ids[1] + ", \"Lcl Rotation\"\n");
    const size_t after = Written().size();
    EXPECT_FALSE(writer->WriteConnectionPP(nullptr, a->LclTranslation, b->LclRotation)) << "PP without a document";
    EXPECT_FALSE(writer->WriteConnectionPP(scene, FbxProperty(), b->LclRotation)) << "PP from an invalid property";
    // Node C is never passed to WriteModel, so the file holds no id for it.
    FbxNode* unwritten = FbxNode::Create(scene, "C");
    EXPECT_TRUE(writer->WriteConnectionPP(scene, a->LclTranslation, unwritten->LclRotation))
        << "PP to an object the file does not hold is left out";
    // The call returns true but appends nothing, which keeps the size at the length recorded
    // before the failing calls.
    EXPECT_EQ(Written().size(), after);
}

TEST_F(WriterOpsRows, TypeFlagWriters)
{
    FbxNull* null = FbxNull::Create(manager, "Null");
    writer->WriteNull(null);
    EXPECT_EQ(Written(), "TypeFlags: \"Null\"\n") << "WriteNull of an attribute: its type flags";
    // Reopening clears the text, so each expectation sees only the line that its own call wrote.
    OpenWriter("FBX201400");
    writer->WriteNull(nullptr);
    EXPECT_EQ(Written(), "TypeFlags: \"Null\"\n") << "WriteNull without an attribute";
    OpenWriter("FBX201400");
    FbxNode* node = FbxNode::Create(manager, "Node");
    node->SetNodeAttribute(FbxNull::Create(manager, "Attribute"));
    writer->WriteNodeTypeFlags(node);
    EXPECT_EQ(Written(), "TypeFlags: \"Null\"\n") << "WriteNodeTypeFlags: the node's type flags";
}

TEST_F(WriterOpsRows, DefinitionExternalsAndGlobalSettings)
{
    FbxScene* scene = FbxScene::Create(manager, "Scene");
    FbxNode* node = FbxNode::Create(scene, "Node");
    EXPECT_FALSE(writer->AddDefinition(nullptr)) << "AddDefinition without an object";
    EXPECT_TRUE(writer->AddDefinition(node));
    // Adding the same node twice counts it twice, so repeated objects are not merged and the count
    // reaches 2.
    EXPECT_TRUE(writer->AddDefinition(node));
    Fbx7DefinitionEntry* entry = writer->FindDefinition("Model");
    ASSERT_NE(entry, nullptr) << "AddDefinition counts under the class's type name";
    EXPECT_EQ(entry->mCount, 2);

    EXPECT_FALSE(writer->CreateExternalsDocument(nullptr)) << "CreateExternalsDocument without a document";
    // The count is taken beforehand so that index members is exactly the slot of the Externals
    // document the next call adds.
    const int members = scene->GetSrcObjectCount();
    EXPECT_TRUE(writer->CreateExternalsDocument(scene));
    EXPECT_TRUE(writer->CreateExternalsDocument(scene)) << "a second call finds it";
    ASSERT_EQ(scene->GetSrcObjectCount(), members + 1) << "only one Externals document";
    FbxObject* externals = scene->GetSrcObject(members);
    EXPECT_TRUE(externals->Is(FbxDocument::ClassId));
    EXPECT_STREQ(externals->GetName(), "Externals");

    // A plain document is accepted with true but produces no text at all.
    EXPECT_TRUE(writer->WriteGlobalSettingsObject(FbxDocument::Create(manager, "Document")));
    EXPECT_EQ(Written(), "") << "WriteGlobalSettingsObject of a document that is no scene";
    EXPECT_TRUE(writer->WriteGlobalSettingsObject(scene));
    // rfind with a start position of 0 is a prefix test: it returns 0 only when the text begins
    // with the GlobalSettings block.
    EXPECT_EQ(Written().rfind("GlobalSettings:  {\n\tVersion: 1000\n", 0), 0u) << Written();
}

TEST_F(WriterOpsRows, ModelsOfEveryNode)
{
    FbxScene* scene = FbxScene::Create(manager, "Scene");
    scene->GetRootNode()->AddChild(FbxNode::Create(scene, "Child"));
    // Each call reopens the writer, writes the models, and collects every name found between
    // "Model:: and the next quote, ending each one with a semicolon.
    auto models = [&](bool allNodes) {
        OpenWriter("FBX201400");
        EXPECT_TRUE(writer->WriteModels(scene, allNodes));
        std::string names;
        const std::string text = Written();
        for (size_t at = text.find("\"Model::"); at != std::string::npos; at = text.find("\"Model::", at + 1))
            names += text.substr(at + 8, text.find('"', at + 1) - at - 8) + ";";
        return names;
    };
    EXPECT_EQ(models(true), "RootNode;Child;") << "WriteModels of every node, the root node included";
    EXPECT_EQ(models(false), "Child;") << "WriteModels without the root node";
}

// A document that is no scene has its node attributes and nodes written by
// the class loops.
using WriterDocumentRows = Fbx7SceneWriteTest;

TEST_F(WriterDocumentRows, NodesOfADocument)
{
    FbxDocument* document = FbxDocument::Create(manager, "Library");
    FbxNode* node = FbxNode::Create(document, "Lamp");
    node->SetNodeAttribute(FbxNull::Create(document, "LampNull"));
    // Format 1 is created here, and its Objects section is searched as text below.
    Fbx7Writer* writer = static_cast<Fbx7Writer*>(Fbx7WriterCreate(*manager, exporter, 1, 0));
    writer->SetIOSettings(settings);
    MemoryStream stream;
    ASSERT_TRUE(writer->FileCreateOnStream(&stream, nullptr));
    EXPECT_TRUE(writer->Write(document)) << exporter->GetStatus().GetMessage().Buffer();
    // The ids are read before FileClose and the delete, since they are taken from the writer.
    const std::string attribute = "NodeAttribute: " + std::to_string(writer->GetObjectId(node->GetNodeAttribute())) +
                                  ", \"NodeAttribute::LampNull\", \"Null\" {";
    const std::string model = "Model: " + std::to_string(writer->GetObjectId(node)) + ", \"Model::Lamp\", \"Null\" {";
    writer->FileClose();
    delete writer;
    const std::string objects = Fbx7TextSection(stream.Bytes(), "Objects");
    const size_t a = objects.find(attribute), m = objects.find(model);
    EXPECT_NE(a, std::string::npos) << objects;
    EXPECT_NE(m, std::string::npos) << objects;
    // Both header lines have to be present and the attribute has to come first, which shows that
    // the attribute loop runs before the node loop.
    EXPECT_LT(a, m) << "node attributes come before the nodes";
}

TEST_F(WriterDocumentRows, BlendShapeLoopsOfAScene)
{
    FbxBlendShape* blendShape = FbxBlendShape::Create(scene, "Morphs");
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(scene, "Smile");
    blendShape->AddBlendShapeChannel(channel);
    const std::string objects = Fbx7TextSection(WriteScene(), "Objects");
    const size_t shape = objects.find("\"Deformer::Morphs\", \"BlendShape\" {");
    const size_t smile = objects.find("\"SubDeformer::Smile\", \"BlendShapeChannel\" {");
    EXPECT_NE(shape, std::string::npos) << objects;
    EXPECT_NE(smile, std::string::npos) << objects;
    // The deformer has to come before its channel, which shows the blend shapes' loop running
    // ahead of the channels' loop.
    EXPECT_LT(shape, smile) << "the blend shapes' loop comes before the channels'";
}

TEST_F(WriterOpsRows, ExporterInitializeThroughTheBaseSlot)
{
    FbxExporter* exporter = FbxExporter::Create(manager, "exporter");
    FbxIOBase* base = exporter;
    // Initialize is called through the FbxIOBase pointer with only a file name, and the exporter
    // still picks the writer from the ".fbx" extension.
    EXPECT_TRUE(base->Initialize("scene.fbx")) << "the file name alone picks the writer by extension";
    EXPECT_EQ(exporter->GetFileFormat(), registry->FindWriterIDByDescription("FBX binary (*.fbx)"));
    EXPECT_STREQ(exporter->GetFileName().Buffer(), "scene.fbx");
    EXPECT_NE(exporter->GetIOSettings(), nullptr) << "and the exporter's own option tree";
}

}  // namespace writer_ops_rows_test
