// A two-triangle mesh carrying every layer element kind the writer knows,
// written as text and as binary, opens in assimp with its faces, normals,
// texture coordinates and colours intact.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <string>

#include "fbx/io/FbxExporter.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "tests/fbx/io/ManagerTestSupport.h"
#include "tests/fixtures/XmlConfigWriter.h"

namespace assimp_layer_elements_test {

using VELDRUN::Testing::TestFolder;
using LE = FbxLayerElement;

// Builds a unit quad split into triangles 0-1-2 and 2-1-3, both counterclockwise seen from +z to
// match the +z normals. Per-vertex arrays get four entries, one per control point, and per-polygon
// arrays two. The edge crease gets five: three edges per triangle, less the shared edge 1-2.
FbxMesh* TwoTrianglesWithEveryElement(FbxScene* scene)
{
    FbxMesh* mesh = FbxMesh::Create(scene, "Pair");
    mesh->InitControlPoints(4);
    const FbxVector4 points[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) mesh->SetControlPointAt(points[i], i);
    for (const auto& triangle : {std::initializer_list<int>{0, 1, 2}, std::initializer_list<int>{2, 1, 3}}) {
        mesh->BeginPolygon();
        for (int corner : triangle) mesh->AddPolygon(corner);
        mesh->EndPolygon();
    }

    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(LE::eByVertex);
    FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
    colors->SetMappingMode(LE::eByVertex);
    FbxLayerElementUV* uvs = mesh->CreateElementUV("map");
    uvs->SetMappingMode(LE::eByVertex);
    // Each point's colour has red 0.25 * i and its UV equals its x and y, so the checks after
    // reading can tell from a vertex's values which control point it came from.
    for (int i = 0; i < 4; ++i) {
        normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
        colors->GetDirectArray().Add(FbxColor(0.25 * i, 0.5, 1.0, 1.0));
        uvs->GetDirectArray().Add(FbxVector2(points[i][0], points[i][1]));
    }

    // Polygon groups go through the index array, giving polygon 0 group 0 and polygon 1 group 1,
    // while smoothing, visibility and holes store their values directly.
    FbxLayerElementPolygonGroup* groups = mesh->CreateElementPolygonGroup();
    groups->SetMappingMode(LE::eByPolygon);
    groups->SetReferenceMode(LE::eIndex);
    FbxLayerElementSmoothing* smoothing = mesh->CreateElementSmoothing();
    smoothing->SetMappingMode(LE::eByPolygon);
    FbxLayerElementVisibility* visibility = mesh->CreateElementVisibility();
    visibility->SetMappingMode(LE::eByPolygon);
    FbxLayerElementHole* holes = mesh->CreateElementHole();
    holes->SetMappingMode(LE::eByPolygon);
    for (int p = 0; p < 2; ++p) {
        groups->GetIndexArray().Add(p);
        smoothing->GetDirectArray().Add(1);
        visibility->GetDirectArray().Add(true);
        holes->GetDirectArray().Add(false);
    }
    FbxLayerElementCrease* edgeCrease = mesh->CreateElementEdgeCrease();
    edgeCrease->SetMappingMode(LE::eByEdge);
    for (int e = 0; e < 5; ++e) edgeCrease->GetDirectArray().Add(0.5);
    FbxLayerElementCrease* vertexCrease = mesh->CreateElementVertexCrease();
    vertexCrease->SetMappingMode(LE::eByVertex);
    for (int v = 0; v < 4; ++v) vertexCrease->GetDirectArray().Add(0.25);

    FbxArray<FbxDataType> types;
    types.Add(FbxFloatDT);
    FbxArray<const char*> names;
    names.Add("weight");
    // One float channel named "weight", mapped per polygon, with one value for each of the two
    // triangles.
    FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mesh, "extra", 1, types, names);
    data->SetMappingMode(LE::eByPolygon);
    // Add takes the value by address together with its type tag, so the loop variable is passed by
    // pointer.
    for (float weight : {0.5f, 0.75f}) data->GetDirectArrayVoid(0)->Add(&weight, eFbxFloat);
    mesh->GetLayer(0)->SetUserData(data);
    return mesh;
}

// The importer owns the scene it returns and frees it on the next ReadFile, so each format's
// result must be checked before the loop reads the next file.
class AssimpLayerElements : public FbxIOManagerTest
{
protected:
    Assimp::Importer importer;
    TestFolder folder;
};

}  // namespace assimp_layer_elements_test

using namespace assimp_layer_elements_test;

TEST_F(AssimpLayerElements, EveryElementKindKeepsTheMeshReadable)
{
    struct Format
    {
        const char* name;
        const char* description;
    };
    for (const Format& format : {Format{"text", "FBX ascii (*.fbx)"}, Format{"binary", "FBX binary (*.fbx)"}}) {
        SCOPED_TRACE(format.name);
        FbxScene* scene = FbxScene::Create(manager, "");
        FbxNode* node = FbxNode::Create(scene, "Pair");
        node->SetNodeAttribute(TwoTrianglesWithEveryElement(scene));
        scene->GetRootNode()->AddChild(node);

        const std::string path = folder.File(std::string(format.name) + ".fbx");
        FbxExporter* exporter = FbxExporter::Create(manager, "");
        // Each format is found in the registry by its description; a description it doesn't know
        // makes Initialize fail and ends the test.
        ASSERT_TRUE(exporter->Initialize(path.c_str(), registry->FindWriterIDByDescription(format.description), nullptr));
        ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetMessage().Buffer();
        exporter->Destroy();
        scene->Destroy();

        const aiScene* read = importer.ReadFile(path, 0);
        ASSERT_NE(read, nullptr) << importer.GetErrorString();
        ASSERT_EQ(read->mNumMeshes, 1u);
        const aiMesh* mesh = read->mMeshes[0];
        EXPECT_EQ(mesh->mNumFaces, 2u);
        // Six, because assimp gives each of the two triangles' three corners its own vertex.
        ASSERT_EQ(mesh->mNumVertices, 6u);
        ASSERT_TRUE(mesh->HasNormals());
        ASSERT_TRUE(mesh->HasTextureCoords(0));
        ASSERT_TRUE(mesh->HasVertexColors(0));
        // Corners in polygon order: 0 1 2, 2 1 3.
        const int corners[] = {0, 1, 2, 2, 1, 3};
        for (unsigned v = 0; v < 6; ++v) {
            const int point = corners[v];
            EXPECT_FLOAT_EQ(mesh->mNormals[v].z, 1.0f) << v;
            // Points 1 and 3 have x = 1, so an odd point gives 1.
            EXPECT_FLOAT_EQ(mesh->mVertices[v].x, point % 2 ? 1.0f : 0.0f) << v;
            // Points 2 and 3 have y = 1, and their UV's v equals y.
            EXPECT_FLOAT_EQ(mesh->mTextureCoords[0][v].y, point >= 2 ? 1.0f : 0.0f) << v;
            // For example vertex 5 is corner 3, so its red must be 0.75.
            EXPECT_FLOAT_EQ(mesh->mColors[0][v].r, 0.25f * point) << v;
        }
    }
}
