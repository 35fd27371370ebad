// Whole writes that reach rare forms of the FBX 7 writer: the "EP"
// connection of a property whose source is the written document itself,
// the "PP" connection of a property driven by another, a mesh of a
// document that is not a scene written without models, a marker's body, and
// a material that takes what it shares with its reference material from it.
#include <gtest/gtest.h>

#include <string>

#include "fbx/io/FbxIOSettings.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/object/FbxProperty.h"
#include "fbx/scene/FbxAttributeKinds.h"
#include "fbx/scene/FbxDocument.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxNull.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "tests/fbx/io/Fbx7WholeWriteSupport.h"
#include "tests/fixtures/Rows.h"
#include "tests/fixtures/TextSearch.h"

namespace fbx7_document_rows_test {

using Fbx7DocumentRowsTest = Fbx7SceneWriteTest;

// A triangle in the document.
FbxMesh* Triangle(FbxDocument* document)
{
    // The mesh belongs to the given document, not necessarily to a scene.
    FbxMesh* mesh = FbxMesh::Create(document, "Tri");
    mesh->InitControlPoints(3);
    // The points are (0,0,0), (1,1,0) and (2,4,0): nine coordinates, which appear as "Vertices:
    // *9" later.
    for (int i = 0; i < 3; ++i) mesh->SetControlPointAt(FbxVector4(i, i * i, 0, 1), i);
    mesh->BeginPolygon();
    // One polygon uses all three points.
    for (int i = 0; i < 3; ++i) mesh->AddPolygon(i);
    mesh->EndPolygon();
    return mesh;
}

TEST_F(Fbx7DocumentRowsTest, RareFormsOfWholeWrites)
{
    VELDRUN::Testing::RunRows({
        {"a property whose source is the document connects as EP, named after its owner only",
         [&] {
             // The node is added under the root so that it is part of the written scene.
             FbxNode* arm = FbxNode::Create(scene, "Arm");
             scene->GetRootNode()->AddChild(arm);
             // A reference property on the arm whose source object is the scene being written.
             FbxProperty owner = FbxProperty::Create(arm, FbxReferenceDT, "Owner");
             ASSERT_TRUE(owner.ConnectSrcObject(scene));
             const std::string connections = Fbx7TextSection(WriteScene(), "Connections");
             // The comment line names only the owning model, and the connection gives the arm's id
             // and the property name with no destination id.
             EXPECT_NE(connections.find("\t\n\t;, Model::Arm\n\tC: \"EP\"," + Fbx7Id(arm) + ", \"Owner\"\n"),
                       std::string::npos)
                 << connections;
             // The document source must not also be written as an ordinary object-to-property
             // connection.
             EXPECT_EQ(connections.find("\"OP\""), std::string::npos) << connections;
         }},
        {"a property driven by another connects as PP, each named with its owner; unsavable ones do not",
         [&] {
             FbxNode* arm = FbxNode::Create(scene, "Arm");
             FbxNode* leg = FbxNode::Create(scene, "Leg");
             scene->GetRootNode()->AddChild(arm);
             scene->GetRootNode()->AddChild(leg);
             // Pull is a child of the compound Rig, so its connection names it by the path
             // "Rig|Pull".
             FbxProperty rig = FbxProperty::Create(arm, FbxCompoundDT, "Rig");
             FbxProperty pull = FbxProperty::CreateChild(rig, FbxNumberDT, "Pull");
             FbxProperty hidden = FbxProperty::Create(arm, FbxNumberDT, "Hidden");
             // Hidden is flagged not savable, so its link to Swing is expected to be dropped.
             ASSERT_TRUE(hidden.ModifyFlag(FbxPropertyFlags::eNotSavable, true));
             FbxProperty swing = FbxProperty::Create(leg, FbxNumberDT, "Swing");
             ASSERT_TRUE(swing.ConnectSrcProperty(pull));
             ASSERT_TRUE(swing.ConnectSrcProperty(hidden));
             const std::string connections = Fbx7TextSection(WriteScene(), "Connections");
             // The comment line lists the source model and then the destination model, and each
             // property follows its owner's id.
             EXPECT_NE(connections.find("\t\n\t;Model::Arm, Model::Leg\n\tC: \"PP\"," + Fbx7Id(arm) +
                                        ", \"Rig|Pull\"," + Fbx7Id(leg) + ", \"Swing\"\n"),
                       std::string::npos)
                 << connections;
             EXPECT_EQ(connections.find("Hidden"), std::string::npos) << connections;
             // Exactly one PP line confirms that only the savable source was written.
             EXPECT_EQ(VELDRUN::Testing::CountOf(connections, "\"PP\""), 1u) << connections;
         }},
        {"a marker's body is the type flags of its first node",
         [&] {
             // A node whose default attribute is a null, with a marker beside it.
             FbxNode* shared = FbxNode::Create(scene, "Shared");
             scene->GetRootNode()->AddChild(shared);
             // The null becomes Shared's default attribute and the marker is added next to it, so
             // the marker's first node has a non-marker default.
             shared->SetNodeAttribute(FbxNull::Create(scene, "Empty"));
             FbxMarker* beside = FbxMarker::Create(scene, "Beside");
             ASSERT_TRUE(shared->AddNodeAttribute(beside));
             // A node of its own marker, and a marker on no node.
             FbxNode* own = FbxNode::Create(scene, "Own");
             scene->GetRootNode()->AddChild(own);
             FbxMarker* alone = FbxMarker::Create(scene, "Alone");
             own->SetNodeAttribute(alone);
             FbxMarker* loose = FbxMarker::Create(scene, "Loose");
             const std::string text = WriteScene();
             auto block = [&](const FbxMarker* marker, const char* name) {
                 return Fbx7ObjectBlock(text, "\tNodeAttribute: " + Fbx7Id(marker) + ", \"NodeAttribute::" + name +
                                                  "\", \"Marker\" {\n");
             };
             const std::string besideBlock = block(beside, "Beside");
             // The marker on Shared takes "Null" as its type flags.
             EXPECT_NE(besideBlock.find("\t\tTypeFlags: \"Null\"\n\t}\n"), std::string::npos) << text;
             const std::string aloneBlock = block(alone, "Alone");
             // The marker that is its own node's default attribute is written with an empty
             // TypeFlags value.
             EXPECT_NE(aloneBlock.find("\t\tTypeFlags: \n\t}\n"), std::string::npos) << aloneBlock;
             const std::string looseBlock = block(loose, "Loose");
             ASSERT_FALSE(looseBlock.empty()) << text;
             // The marker on no node is still written, but its block has no TypeFlags line.
             EXPECT_EQ(looseBlock.find("TypeFlags"), std::string::npos) << looseBlock;
         }},
        {"a material leaves out what equals its reference material's",
         [&] {
             FbxSurfacePhong* base = FbxSurfacePhong::Create(scene, "Base");
             base->ApplyShadingModel();
             base->Diffuse.Set(FbxDouble3{{0.8, 0.8, 0.8}});
             base->Specular.Set(FbxDouble3{{0.25, 0.5, 1}});
             // A reference clone; the next assertion checks that the variant points back to base.
             auto* variant = static_cast<FbxSurfacePhong*>(base->Clone(FbxObject::eReferenceClone, scene));
             ASSERT_NE(variant, nullptr);
             ASSERT_EQ(variant->GetReferenceObject(), base);
             variant->SetName("Variant");
             // Changing the factor makes the variant's Diffuse legacy value differ from its
             // reference, so that value is written.
             variant->DiffuseFactor.Set(0.5);
             // MultiLayer differs from the reference and is expected as 1.
             variant->MultiLayer.Set(true);
             // A legacy value it carries that equals its reference's goes.
             FbxProperty stale = FbxProperty::Create(variant, FbxVectorDT, "Ambient");
             ASSERT_TRUE(stale.IsValid());
             const std::string text = WriteScene();
             const std::string block = Fbx7ObjectBlock(text, "\tMaterial: " + Fbx7Id(variant) + ",");
             ASSERT_FALSE(block.empty()) << text;
             // The shading model equals the reference's, so no ShadingModel line is written.
             EXPECT_EQ(block.find("ShadingModel:"), std::string::npos) << block;
             EXPECT_NE(block.find("\t\tMultiLayer: 1\n"), std::string::npos) << block;
             EXPECT_NE(block.find("\t\t\tP: \"Diffuse\", \"Vector3D\", \"Vector\", \"\",0.4,0.4,0.4\n"),
                       std::string::npos)
                 << block;
             for (const char* same : {"Emissive", "Ambient", "Specular", "Shininess", "Opacity", "Reflectivity"})
                 EXPECT_EQ(block.find(std::string("P: \"") + same + "\""), std::string::npos) << same << block;
             // After the write the Ambient property created above no longer exists on the variant.
             EXPECT_FALSE(variant->FindProperty("Ambient").IsValid());
             EXPECT_FALSE(variant->FindProperty("Diffuse").IsValid()) << "the written value is the write's only";
             // The reference itself is written in full.
             const std::string baseBlock = Fbx7ObjectBlock(text, "\tMaterial: " + Fbx7Id(base) + ",");
             EXPECT_NE(baseBlock.find("\t\tShadingModel: \"phong\"\n\t\tMultiLayer: 0\n"), std::string::npos)
                 << baseBlock;
             for (const char* name : {"Emissive", "Ambient", "Diffuse", "Specular", "Shininess", "Opacity", "Reflectivity"})
                 EXPECT_NE(baseBlock.find(std::string("P: \"") + name + "\""), std::string::npos) << name;
         }},
        {"without models a mesh of a document is a Geometry whose body is TypeFlags Null",
         [&] {
             // A plain document, not a scene, holding only the triangle mesh.
             FbxDocument* document = FbxDocument::Create(manager, "Library");
             FbxMesh* mesh = Triangle(document);
             const std::string header = "\tGeometry: " + Fbx7Id(mesh) + ", \"Geometry::Tri\", \"Mesh\" {\n";

             // With default settings the mesh is written with its full geometry and no TypeFlags
             // line.
             const std::string withModels = Fbx7ObjectBlock(WriteDocument(document), header);
             EXPECT_NE(withModels.find("\t\tVertices: *9 {"), std::string::npos) << withModels;
             EXPECT_EQ(withModels.find("TypeFlags"), std::string::npos) << withModels;

             // Turning this export option off is what reduces the mesh body.
             settings->SetBoolOption("Export|AdvOptGrp|Fbx|Model", false);
             const std::string block = Fbx7ObjectBlock(WriteDocument(document), header);
             ASSERT_FALSE(block.empty());
             // The body now consists only of TypeFlags "Null", with no vertices or polygon
             // indices.
             const size_t body = block.find("\n\t\tTypeFlags: \"Null\"\n\t}\n");
             EXPECT_NE(body, std::string::npos) << block;
             EXPECT_EQ(block.find("Vertices"), std::string::npos) << block;
             EXPECT_EQ(block.find("PolygonVertexIndex"), std::string::npos) << block;
         }},
    });
}

} // namespace fbx7_document_rows_test
