// Meshes of the scene builder: control points, layer elements, triangles
// with their materials, and the split into parts.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "tests/export/ExportTestSupport.h"
#include "tests/fixtures/ConsoleCapture.h"

namespace scene_mesh_test {

using namespace export_test_support;

class SceneMesh : public SceneFixture {
 protected:
  // Two triangles over four vertices; material 0 covers nothing, material
  // 1 the first triangle only, so the second one runs out of materials.
  void BuildTwoTriangles() {
    AddVertex(*model, 1, 2, 3, 0.25f, 0.75f);
    AddVertex(*model, 0.1f, 0, -1, 1, 0);
    AddVertex(*model, 0, 5, 0, 0, 1);
    AddVertex(*model, 2, 2, 2, 0.5f, 0.5f);
    AddTriangle(*model, 0, 1, 2);
    AddTriangle(*model, 2, 1, 3);
    AddMaterial(*model, 0);
    AddMaterial(*model, 3);
  }

  std::vector<int> MaterialsOf(FbxMesh* mesh) {
    std::vector<int> out;
    FbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
    for (int i = 0; i < element->GetIndexArray().GetCount(); ++i) out.push_back(element->GetIndexArray().GetAt(i));
    return out;
  }

  std::vector<int> CornersOf(FbxMesh* mesh) {
    std::vector<int> out;
    for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i) out.push_back(mesh->GetPolygonVertices()[i]);
    return out;
  }
};

TEST_F(SceneMesh, TwoTrianglesGivePointsUvsColoursAndTheMaterialCursor) {
  BuildTwoTriangles();
  Testing::ConsoleCapture console;
  FbxNode* node = SceneBuilder::CreateMesh(Builder());
  const std::string out = console.Take();
  ASSERT_NE(node, nullptr);
  EXPECT_NE(out.find("Mesh ControlPointCount 4"), std::string::npos);
  EXPECT_STREQ(node->GetName(), "U_Char");
  EXPECT_EQ(node->GetParent(), scene->GetRootNode());
  FbxMesh* mesh = builder->mesh;
  ASSERT_NE(mesh, nullptr);
  EXPECT_STREQ(mesh->GetName(), "U_CharMesh");
  EXPECT_EQ(node->GetNodeAttribute(), mesh);
  EXPECT_EQ(builder->meshNode, node);

  // Points times vertexScale, each product in double from the floats.
  ASSERT_EQ(mesh->GetControlPointsCount(), 4);
  const FbxVector4 p1 = mesh->GetControlPoints()[1];
  EXPECT_EQ(p1[0], static_cast<double>(0.1f) * 2.0);
  EXPECT_EQ(p1[2], -2.0);
  EXPECT_EQ(p1[3], 1.0);

  FbxLayer* layer = mesh->GetLayer(0);
  ASSERT_NE(layer, nullptr);
  FbxLayerElementUV* uv = layer->GetUVs();
  ASSERT_NE(uv, nullptr);
  EXPECT_EQ(uv->GetMappingMode(), FbxLayerElement::eByPolygonVertex);
  EXPECT_EQ(uv->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
  EXPECT_EQ(uv->GetDirectArray().GetCount(), 4);
  EXPECT_EQ(uv->GetDirectArray().GetAt(0)[0], 0.25);
  EXPECT_EQ(uv->GetDirectArray().GetAt(0)[1], 0.25);  // V flipped
  EXPECT_EQ(uv->GetIndexArray().GetCount(), 6);        // one per corner
  EXPECT_EQ(uv->GetIndexArray().GetAt(3), 2);

  FbxLayerElementNormal* normals = layer->GetNormals();
  ASSERT_NE(normals, nullptr);
  EXPECT_EQ(normals->GetMappingMode(), FbxLayerElement::eByVertex);
  EXPECT_EQ(normals->GetReferenceMode(), FbxLayerElement::eDirect);
  EXPECT_EQ(normals->GetDirectArray().GetAt(2)[1], 1.0);  // not scaled
  EXPECT_EQ(normals->GetDirectArray().GetAt(2)[3], 1.0);
  ASSERT_NE(layer->GetTangents(), nullptr);
  ASSERT_NE(layer->GetBinormals(), nullptr);
  EXPECT_EQ(layer->GetTangents()->GetDirectArray().GetCount(), 4);

  FbxLayerElementVertexColor* colors = layer->GetVertexColors();
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(colors->GetMappingMode(), FbxLayerElement::eByVertex);
  const FbxColor c3 = colors->GetDirectArray().GetAt(3);
  EXPECT_EQ(c3.mRed, 3 / 255.0);
  EXPECT_EQ(c3.mGreen, 0.0);
  EXPECT_EQ(c3.mAlpha, 0.0);

  EXPECT_EQ(layer->GetMaterials()->GetMappingMode(), FbxLayerElement::eByPolygon);
  EXPECT_EQ(layer->GetMaterials()->GetReferenceMode(), FbxLayerElement::eIndexToDirect);
  EXPECT_EQ(mesh->GetPolygonCount(), 2);
  EXPECT_EQ(CornersOf(mesh), (std::vector<int>{0, 1, 2, 2, 1, 3}));
  // The empty material is skipped; the second triangle is past the last.
  EXPECT_EQ(MaterialsOf(mesh), (std::vector<int>{1, -1}));
}

TEST_F(SceneMesh, VertexIndexColourCarriesThreeBytes) {
  for (int i = 0; i <= 70000; ++i) {
    model->positions.PushBack(MakeVec4(0, 0, 0, 1));
  }
  model->numVertex = 70001;
  SceneBuilder::CreateMesh(Builder());
  FbxLayerElementVertexColor* colors = builder->mesh->GetLayer(0)->GetVertexColors();
  ASSERT_EQ(colors->GetDirectArray().GetCount(), 70001);
  const FbxColor c = colors->GetDirectArray().GetAt(70000);
  EXPECT_EQ(c.mRed, 112 / 255.0);
  EXPECT_EQ(c.mGreen, 17 / 255.0);
  EXPECT_EQ(c.mBlue, 1 / 255.0);
  EXPECT_EQ(c.mAlpha, 0.0);
}

TEST_F(SceneMesh, IndicesOutsideTheVerticesNeverReachTheMesh) {
  BuildTwoTriangles();
  model->indices[5] = 9;  // the second triangle names a vertex that is not there
  SceneBuilder::CreateMesh(Builder());
  EXPECT_EQ(builder->mesh->GetPolygonCount(), 1);
  EXPECT_EQ(CornersOf(builder->mesh), (std::vector<int>{0, 1, 2}));
}

TEST(SceneMeshRemap, KeptFlagsCountUpAndDroppedOnesAreMinusOne) {
  AlignedArray<uint8_t> flags;
  for (uint8_t f : {1, 0, 0, 7, 1, 0}) flags.PushBack(f);
  AlignedArray<int32_t> remap;
  EXPECT_EQ(MakeIndexRemap(flags, remap), 3);
  ASSERT_EQ(remap.count, 6u);
  const int32_t expected[] = {0, -1, -1, 1, 2, -1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(remap[i], expected[i]) << i;
}

// Three parts: part 0 holds vertices 1-3 with the second triangle and
// material 1, part 1 is empty, part 2 holds every vertex but lets in only
// triangle 0 (whose material 0 is not in the part).
class SceneSplitMesh : public SceneMesh {
 protected:
  void BuildParts() {
    BuildTwoTriangles();
    model->materials[0]->numIndex = 3;  // triangle 0 -> material 0, triangle 1 -> material 1
    PMXMeshPart a = MakePart(2, 2, 0, 4);
    a.materials[1] = 1;
    a.triangles[0] = 1;  // has vertex 0, which is not in the part: dropped
    a.triangles[1] = 1;
    a.vertices[1] = a.vertices[2] = a.vertices[3] = 1;
    PMXMeshPart b = MakePart(2, 2, 0, 4);
    PMXMeshPart c = MakePart(2, 2, 0, 4);
    c.materials[1] = 1;
    c.triangles[0] = 1;
    for (int v = 0; v < 4; ++v) c.vertices[v] = 1;
    model->splitParts.PushBack(std::move(a));
    model->splitParts.PushBack(std::move(b));
    model->splitParts.PushBack(std::move(c));
  }
};

TEST_F(SceneSplitMesh, PartsAreNamedNumberedRemappedAndTheEmptyOneSkipped) {
  BuildParts();
  SceneBuilder& b = Builder();
  b.parts.Resize(3);
  FbxNode* charNode = FbxNode::Create(scene, "U_Char");
  const std::string out = Testing::Captured([&] {
    for (int i = 0; i < 3; ++i) SceneBuilder::CreateSplitMesh(b, charNode, i);
  });
  EXPECT_NE(out.find("Mesh 1/3 ControlPointCount 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Mesh 2/3 ControlPointCount 0 Skipped."), std::string::npos) << out;
  EXPECT_NE(out.find("Mesh 3/3 ControlPointCount 4\n"), std::string::npos) << out;

  ASSERT_EQ(charNode->GetChildCount(), 2);
  EXPECT_EQ(b.parts[1].mesh, nullptr);
  EXPECT_EQ(b.parts[1].node, nullptr);
  ASSERT_NE(b.parts[0].mesh, nullptr);
  EXPECT_STREQ(b.parts[0].mesh->GetName(), "U_CharMesh_0");
  EXPECT_STREQ(b.parts[0].node->GetName(), "U_Char_0");
  EXPECT_STREQ(b.parts[2].mesh->GetName(), "U_CharMesh_2");
  EXPECT_STREQ(b.parts[2].node->GetName(), "U_Char_2");
  EXPECT_EQ(b.parts[2].node->GetParent(), charNode);

  FbxMesh* first = b.parts[0].mesh;
  ASSERT_EQ(first->GetControlPointsCount(), 3);
  EXPECT_EQ(first->GetControlPoints()[0][0], static_cast<double>(0.1f) * 2.0);  // model vertex 1
  // Triangle 1 (2, 1, 3) remapped; its material 1 is the part's first.
  EXPECT_EQ(CornersOf(first), (std::vector<int>{1, 0, 2}));
  EXPECT_EQ(MaterialsOf(first), (std::vector<int>{0}));
  // Colours still carry the model's vertex numbers.
  EXPECT_EQ(first->GetLayer(0)->GetVertexColors()->GetDirectArray().GetAt(0).mRed, 1 / 255.0);
  EXPECT_EQ(first->GetLayer(0)->GetUVs()->GetDirectArray().GetCount(), 3);

  FbxMesh* third = b.parts[2].mesh;
  EXPECT_EQ(CornersOf(third), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(MaterialsOf(third), (std::vector<int>{-1}));  // material 0 is not in this part
}

// A part's mesh that cannot be made ends the scene there, named, and the
// scene is answered as not made; the empty part before it is still only
// skipped.
TEST_F(SceneSplitMesh, APartWhoseMeshCannotBeMadeLeavesTheSceneNotMade) {
  BuildParts();
  std::swap(model->splitParts[0], model->splitParts[1]);  // the empty part first
  manager->OverrideClassAllocator(FbxMesh::ClassId, [](FbxManager*, const char*, const FbxObject*) -> FbxObject* {
    return nullptr;
  });
  Testing::ConsoleCapture console;
  EXPECT_EQ(SceneBuilder::CreateScene(model, manager, scene, run), RunOutcome::SceneNotMade);
  const std::string out = console.Take();
  EXPECT_NE(out.find("Mesh 1/3 ControlPointCount 0 Skipped.\n[Error] FBX: the mesh U_CharMesh_1 could not be made.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Mesh 3/3"), std::string::npos) << out;
}

TEST_F(SceneSplitMesh, FourthOfFivePartsPrintsItsPositionAndNumber) {
  BuildTwoTriangles();
  for (int i = 0; i < 5; ++i) {
    PMXMeshPart p = MakePart(2, 2, 0, 4);
    p.vertices[0] = 1;
    p.vertices[2] = 1;
    model->splitParts.PushBack(std::move(p));
  }
  SceneBuilder& b = Builder();
  b.parts.Resize(5);
  FbxNode* charNode = FbxNode::Create(scene, "U_Char");
  const std::string out = Testing::Captured([&] { SceneBuilder::CreateSplitMesh(b, charNode, 3); });
  EXPECT_NE(out.find("Mesh 4/5 ControlPointCount 2"), std::string::npos) << out;
  EXPECT_STREQ(b.parts[3].mesh->GetName(), "U_CharMesh_3");
  EXPECT_STREQ(b.parts[3].node->GetName(), "U_Char_3");
}

}  // namespace scene_mesh_test
