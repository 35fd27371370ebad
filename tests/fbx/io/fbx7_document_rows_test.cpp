// Whole writes that reach two rare forms of the FBX 7 writer: the "EP"
// connection of a property whose source is the written document itself,
// and a mesh of a document that is not a scene written without models.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fixtures/Rows.h"

namespace fbx7_document_rows_test {

using Fbx7DocumentRowsTest = Fbx7SceneWriteTest;

// A triangle in the document.
FbxMesh* Triangle(FbxDocument* document)
{
    FbxMesh* mesh = FbxMesh::Create(document, "Tri");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(FbxVector4(i, i * i, 0, 1), i);
    mesh->BeginPolygon();
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    mesh->EndPolygon();
    return mesh;
}

TEST_F(Fbx7DocumentRowsTest, RareFormsOfWholeWrites)
{
    VELDRUN::Testing::RunRows({
        {"a property whose source is the document connects as EP, named after its owner only",
         [&] {
             FbxNode* arm = FbxNode::Create(scene, "Arm");
             scene->GetRootNode()->AddChild(arm);
             FbxProperty owner = FbxProperty::Create(arm, FbxReferenceDT, "Owner");
             ASSERT_TRUE(owner.ConnectSrcObject(scene));
             const std::string connections = Fbx7TextSection(WriteScene(), "Connections");
             EXPECT_NE(connections.find("\t\n\t;, Model::Arm\n\tC: \"EP\"," + Fbx7Id(arm) + ", \"Owner\"\n"),
                       std::string::npos)
                 << connections;
             EXPECT_EQ(connections.find("\"OP\""), std::string::npos) << connections;
         }},
        {"without models a mesh of a document is a Geometry whose body is TypeFlags Null",
         [&] {
             FbxDocument* document = FbxDocument::Create(manager, "Library");
             FbxMesh* mesh = Triangle(document);
             const std::string header = "\tGeometry: " + Fbx7Id(mesh) + ", \"Geometry::Tri\", \"Mesh\" {\n";

             const std::string withModels = Fbx7ObjectBlock(WriteDocument(document), header);
             EXPECT_NE(withModels.find("\t\tVertices: *9 {"), std::string::npos) << withModels;
             EXPECT_EQ(withModels.find("TypeFlags"), std::string::npos) << withModels;

             settings->SetBoolOption("Export|AdvOptGrp|Fbx|Model", false);
             const std::string block = Fbx7ObjectBlock(WriteDocument(document), header);
             ASSERT_FALSE(block.empty());
             const size_t body = block.find("\n\t\tTypeFlags: \"Null\"\n\t}\n");
             EXPECT_NE(body, std::string::npos) << block;
             EXPECT_EQ(block.find("Vertices"), std::string::npos) << block;
             EXPECT_EQ(block.find("PolygonVertexIndex"), std::string::npos) << block;
         }},
    });
}

} // namespace fbx7_document_rows_test
