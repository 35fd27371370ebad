/*
 * Checks how FbxMesh sets up and sizes its UV, material and texture layer elements, and how its
 * content record is written, read back and cleared. Each test creates meshes from the manager of
 * the NodeManagerTest fixture. It then drives one mesh operation through table rows or a fixed
 * sequence and inspects the layer 0 elements: their mapping and reference modes and their index
 * arrays. IndexValues turns an index array into a vector so that a whole array is checked in one
 * assertion. The round trip writes a mesh into a MemoryStream, rewinds it and reads it into a
 * second mesh.
 */
#include <gtest/gtest.h>

#include <vector>

#include "LayerTestSupport.h"
#include "NodeTestManager.h"
#include "fbx/scene/FbxMesh.h"

namespace mesh_layer_ops_test {

using LE = FbxLayerElement;
using MeshLayerOpsTest = NodeManagerTest;

// Copies each entry of an int layer array, in order, into a vector; an empty array gives an empty
// vector.
std::vector<int> IndexValues(FbxLayerElementArrayTemplate<int>& array)
{
    std::vector<int> values;
    for (int i = 0; i < array.GetCount(); ++i)
        values.push_back(array.GetAt(i));
    return values;
}

// The mapping asked for and the modes layer 0's UV set ends with.
TEST_F(MeshLayerOpsTest, TextureUVMappingRows)
{
    // Each row pairs the mapping passed to SetTextureUVMapping with the mapping and reference
    // modes the ambient UV set should hold afterwards. The call is expected to return that
    // reference mode: index-to-direct for by polygon vertex, direct for the rest. By polygon is
    // not kept and ends as no mapping.
    const struct
    {
        int mapping;
        int mode;
        int reference;
    } rows[] = {
        {LE::eByVertex, LE::eByVertex, LE::eDirect},
        {LE::eByPolygonVertex, LE::eByPolygonVertex, LE::eIndexToDirect},
        {LE::eAllSame, LE::eAllSame, LE::eDirect},
        {LE::eByPolygon, LE::eNoMapping, LE::eDirect},
        {LE::eNoMapping, LE::eNoMapping, LE::eDirect},
    };
    // One mesh serves every row, so each call reconfigures the same set; the counts after the loop
    // show that repeated calls add no layer and no second UV set.
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.mapping);
        EXPECT_EQ(mesh->SetTextureUVMapping(row.mapping, LE::eTextureAmbient), row.reference);
        FbxLayerElementUV* uvs = mesh->GetLayer(0)->GetUVs(LE::eTextureAmbient);
        ASSERT_NE(uvs, nullptr);
        EXPECT_EQ(uvs->GetMappingMode(), row.mode);
        EXPECT_EQ(uvs->GetReferenceMode(), row.reference);
    }
    EXPECT_EQ(mesh->GetLayerCount(), 1);
    EXPECT_EQ(mesh->GetUVLayerCount(), 1);

    // InitTextureUV gives the ambient set five direct entries, and GetTextureUV hands out that
    // array.
    mesh->InitTextureUV(5, LE::eTextureAmbient);
    FbxLayerElementArrayTemplate<FbxVector2>* direct = nullptr;
    EXPECT_TRUE(mesh->GetTextureUV(&direct, LE::eTextureAmbient));
    EXPECT_EQ(direct->GetCount(), 5);
    EXPECT_EQ(mesh->GetTextureUVCount(LE::eTextureAmbient), 5);
    // The diffuse channel has no set, so the lookup fails, nulls the out pointer and counts zero.
    EXPECT_FALSE(mesh->GetTextureUV(&direct, LE::eTextureDiffuse));
    EXPECT_EQ(direct, nullptr);
    EXPECT_EQ(mesh->GetTextureUVCount(LE::eTextureDiffuse), 0);
}

// The material element's sizing per mapping; by vertex needs points.
TEST_F(MeshLayerOpsTest, MaterialIndicesRows)
{
    // With four points and three polygons, by vertex sizes the index array to 4 and by polygon
    // sizes it to 3. By polygon vertex becomes all same with a single index. Without points, by
    // vertex leaves the element unmapped and empty.
    const struct
    {
        const char* what;
        int points;
        int mapping;
        int mode;  // the element's mapping after the call
        int size;
    } rows[] = {
        {"by vertex without points stops", 0, LE::eByVertex, LE::eNoMapping, 0},
        {"by vertex sizes to the points", 4, LE::eByVertex, LE::eByVertex, 4},
        {"by polygon sizes to the polygons", 4, LE::eByPolygon, LE::eByPolygon, 3},
        {"anything else is one for all", 4, LE::eByPolygonVertex, LE::eAllSame, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        // A fresh mesh per row keeps an element made by an earlier row from changing the result.
        FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(row.points);
        // Three empty polygons give by polygon something to size to; no corner is added.
        for (int p = 0; p < 3; ++p)
            mesh->BeginPolygon(-1, -1, -1, false);
        FbxLayerElementArrayTemplate<int>* indices = nullptr;
        // No material element exists yet, so the lookup fails before InitMaterialIndices.
        EXPECT_FALSE(mesh->GetMaterialIndices(&indices));
        // The call is expected to return 0 in every row, including the one left unmapped, and the
        // reference mode is always index-to-direct.
        EXPECT_EQ(mesh->InitMaterialIndices(row.mapping), 0);
        FbxLayerElementMaterial* element = mesh->GetLayer(0)->GetMaterials();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetReferenceMode(), LE::eIndexToDirect);
        EXPECT_EQ(element->GetMappingMode(), row.mode);
        ASSERT_TRUE(mesh->GetMaterialIndices(&indices));
        EXPECT_EQ(indices->GetCount(), row.size);
    }
}

// The texture indices of each channel follow its element: channels without
// one get one on the first polygon when given an index.
TEST_F(MeshLayerOpsTest, BeginPolygonExtFillsEachChannel)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    mesh->CreateLayer();
    // The specular element exists before any polygon, mapped by polygon with reference Index, so
    // each polygon appends its specular index to it.
    FbxLayerElementTexture* specular = FbxLayerElementTexture::Create(mesh, "");
    specular->SetMappingMode(LE::eByPolygon);
    specular->SetReferenceMode(LE::eIndex);
    mesh->GetLayer(0)->SetTextures(LE::eTextureSpecular, specular);

    // One slot per channel up to and including eTextureEnd; all start at -1 so only specular and
    // bump carry an index.
    int textures[LE::eTextureEnd + 1];
    for (int& t : textures)
        t = -1;
    textures[LE::eTextureSpecular] = 4;
    textures[LE::eTextureBump] = 2;
    // The second call changes only the specular index, so the specular index array should read 4
    // then 6.
    mesh->BeginPolygonExt(1, textures);
    textures[LE::eTextureSpecular] = 6;
    mesh->BeginPolygonExt(1, textures);

    EXPECT_EQ(IndexValues(specular->GetIndexArray()), (std::vector<int>{4, 6}));
    FbxLayerElementArrayTemplate<int>* indices = nullptr;
    // GetTextureIndices returns the element's own index array, not another one.
    EXPECT_TRUE(mesh->GetTextureIndices(&indices, LE::eTextureSpecular));
    EXPECT_EQ(indices, &specular->GetIndexArray());
    // A new element is unmapped, so it takes no indices; channels given -1 get none.
    FbxLayerElementTexture* bump = mesh->GetLayer(0)->GetTextures(LE::eTextureBump);
    ASSERT_NE(bump, nullptr);
    EXPECT_EQ(bump->GetOwner(), mesh);
    EXPECT_EQ(bump->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(LE::eTextureDiffuse), nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(LE::eTextureEmissive), nullptr);
    // The second polygon reports no group.
    EXPECT_EQ(mesh->GetPolygonGroup(1), -1);
}

// The content record carries the points and the layers; a short stream or a
// negative count fails.
TEST_F(MeshLayerOpsTest, ContentRecordRoundTrip)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    mesh->InitControlPoints(3);
    for (int i = 0; i < 3; ++i)
        mesh->SetControlPointAt(FbxVector4(i, -i, 2.0 * i, 1), i);
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(LE::eByVertex);
    for (int i = 0; i < 3; ++i)
        normals->GetDirectArray().Add(FbxVector4(0, 0, 1, 0));
    // The second normal element goes to a new layer, so the record carries two layers and only the
    // first has mapping and data.
    mesh->CreateElementNormal();

    MemoryStream stream;
    ASSERT_TRUE(mesh->WriteContent(stream));
    // Rewinding lets ReadContent start from the first byte written.
    stream.Rewind();
    FbxMesh* copy = FbxMesh::Create(manager, "copy");
    ASSERT_TRUE(copy->ReadContent(stream));
    ASSERT_EQ(copy->GetControlPointsCount(), 3);
    EXPECT_EQ(copy->GetControlPointAt(2), FbxVector4(2, -2, 4, 1));
    ASSERT_EQ(copy->GetLayerCount(), 2);
    ASSERT_NE(copy->GetLayer(0)->GetNormals(), nullptr);
    EXPECT_EQ(copy->GetLayer(0)->GetNormals()->GetMappingMode(), LE::eByVertex);
    EXPECT_EQ(copy->GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 3);
    // The copy must report more than three points' worth of 32 bytes.
    EXPECT_GT(copy->GetMemoryUsage(), 3 * 32);

    MemoryStream shortStream;
    // Keeping only the first 20 bytes of a good record cuts it short, and reading fails.
    shortStream.bytes.assign(stream.bytes.begin(), stream.bytes.begin() + 20);
    EXPECT_FALSE(FbxMesh::Create(manager, "short")->ReadContent(shortStream));
    MemoryStream negative;
    // A record whose first value is a count of -1 is refused, and the mesh keeps no points.
    const int minusOne = -1;
    negative.Write(&minusOne, sizeof(minusOne));
    negative.Rewind();
    FbxMesh* refused = FbxMesh::Create(manager, "refused");
    EXPECT_FALSE(refused->ReadContent(negative));
    EXPECT_EQ(refused->GetControlPointsCount(), 0);

    MemoryStream full;
    // Capping the stream at 10 bytes makes the full write fail.
    full.writeLimit = 10;
    EXPECT_FALSE(mesh->WriteContent(full));

    // Clearing the content keeps the polygons.
    mesh->BeginPolygon();
    mesh->AddPolygon(0);
    // ClearContent drops points and layers, yet the one-corner polygon begun above stays.
    mesh->ClearContent();
    EXPECT_EQ(mesh->GetControlPointsCount(), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 1);
}

}  // namespace mesh_layer_ops_test
