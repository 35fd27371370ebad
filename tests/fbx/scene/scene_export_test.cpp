/*
 * Tests ConnectMaterials, ConnectTextures and ConnectTextureLayerElement on small scenes: a mesh
 * under a node, with a material layer element and two Phong materials. An index-to-direct material
 * element must come through unchanged, while a direct element becomes index-to-direct. A mesh with
 * no node loses its elements, and texture indices past the direct array become -1. Materials an
 * element holds itself join every node of the mesh, and asset-referenced materials are swapped for
 * plain objects. IndexValues and Sources take snapshots so that before and after compare as whole
 * vectors.
 */
#include <gtest/gtest.h>

#include <vector>

#include "DocumentTestSupport.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

namespace scene_export_test {

using LE = FbxLayerElement;

// Copies the index array into a vector so a whole array, with its order, can be compared at once.
std::vector<int> IndexValues(FbxLayerElementArrayTemplate<int>& array)
{
    std::vector<int> values;
    for (int i = 0, n = array.GetCount(); i < n; ++i) values.push_back(array.GetAt(i));
    return values;
}

// Sources in connection order; comparing two snapshots catches a connection that was added,
// removed or reordered.
std::vector<FbxObject*> Sources(const FbxObject* object)
{
    std::vector<FbxObject*> sources;
    for (int i = 0, n = object->GetSrcObjectCount(); i < n; ++i) sources.push_back(object->GetSrcObject(i));
    return sources;
}

// A mesh in the scene under a node of the root, with a material element of
// the given reference mode and two Phong materials on the node.
struct MaterialScene
{
    FbxScene* scene = nullptr;
    FbxMesh* mesh = nullptr;
    FbxNode* node = nullptr;
    FbxLayerElementMaterial* element = nullptr;
    FbxSurfacePhong* materials[2] = {};
};

// The mesh has three control points and no polygons. The element maps by polygon with the given
// reference mode and indices, and the node then gets body as material 0 and hair as material 1.
MaterialScene BuildMaterialScene(FbxManager* manager, int referenceMode, const std::vector<int>& indices)
{
    MaterialScene built;
    built.scene = FbxScene::Create(manager, "");
    built.mesh = FbxMesh::Create(built.scene, "U_CharMesh");
    built.mesh->InitControlPoints(3);
    built.element = built.mesh->CreateElementMaterial();
    built.element->SetMappingMode(LE::eByPolygon);
    built.element->SetReferenceMode(referenceMode);
    for (int index : indices) built.element->GetIndexArray().Add(index);
    built.node = FbxNode::Create(built.scene, "U_Char");
    built.node->SetNodeAttribute(built.mesh);
    built.scene->GetRootNode()->AddChild(built.node);
    built.materials[0] = FbxSurfacePhong::Create(built.scene, "0.body");
    built.materials[1] = FbxSurfacePhong::Create(built.scene, "1.hair");
    for (FbxSurfacePhong* material : built.materials) built.node->AddMaterial(material);
    return built;
}

void AddAssetReference(FbxObject* material, const char* value)
{
    // A string property added to the material itself; ConnectMaterials treats a material carrying
    // it as an asset reference.
    FbxProperty property = FbxProperty::Create(material, FbxKStringDT, "ADSKAssetReferenceID", "");
    FbxString text(value);
    property.Set(&text, eFbxKString, false);
}

TEST_F(DocumentTest, ExportPassesLeaveAConverterSceneAsItWas)
{
    MaterialScene built = BuildMaterialScene(manager, LE::eIndexToDirect, {0, 1, 1, 0});
    // Snapshots of connections and of the object count, taken before the passes, so anything they
    // add or remove shows.
    const std::vector<FbxObject*> nodeSources = Sources(built.node);
    const std::vector<FbxObject*> sceneSources = Sources(built.scene);
    const int objects = manager->GetObjectCount();

    built.scene->ConnectMaterials();
    built.scene->ConnectTextures();

    EXPECT_EQ(Sources(built.node), nodeSources);
    EXPECT_EQ(Sources(built.scene), sceneSources);
    EXPECT_EQ(manager->GetObjectCount(), objects);
    // The element is still layer 0's material element, owned by the mesh, with its modes and
    // indices unchanged.
    ASSERT_EQ(built.mesh->GetLayer(0)->GetMaterials(), built.element);
    EXPECT_EQ(built.element->GetOwner(), built.mesh);
    EXPECT_EQ(built.element->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_EQ(built.element->GetMappingMode(), LE::eByPolygon);
    EXPECT_EQ(IndexValues(built.element->GetIndexArray()), (std::vector<int>{0, 1, 1, 0}));
    // Its direct array holds the node's two materials in node order.
    ASSERT_EQ(built.element->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(built.element->GetDirectArray().GetAt(1), built.materials[1]);
}

TEST_F(DocumentTest, DirectMaterialElementBecomesIndexToDirect)
{
    MaterialScene built = BuildMaterialScene(manager, LE::eDirect, {});
    built.scene->ConnectMaterials();
    // A direct element becomes index-to-direct with one index per material, 0 and 1, in node
    // order.
    EXPECT_EQ(built.element->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_EQ(IndexValues(built.element->GetIndexArray()), (std::vector<int>{0, 1}));
    EXPECT_EQ(built.node->GetMaterialCount(), 2);
    EXPECT_EQ(built.node->GetMaterial(0), built.materials[0]);
}

TEST_F(DocumentTest, GeometryWithoutNodeLosesMaterialAndTextureElements)
{
    FbxScene* scene = FbxScene::Create(manager, "");
    FbxMesh* mesh = FbxMesh::Create(scene, "alone");
    // With no node to take materials from, the passes remove the material element and both texture
    // elements.
    mesh->CreateElementMaterial();
    FbxLayerElementTexture* texture = FbxLayerElementTexture::Create(mesh, "diffuse");
    ASSERT_NE(texture, nullptr);
    mesh->GetLayer(0)->SetTextures(LE::eTextureDiffuse, texture);
    FbxLayerElementTexture* bump = FbxLayerElementTexture::Create(mesh, "bump");
    mesh->GetLayer(0)->SetTextures(LE::eTextureBump, bump);

    scene->ConnectMaterials();
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    // Removed outright: no layer keeps a material element.
    EXPECT_EQ(mesh->GetLayerCountOfType(LE::eMaterial), 0);
    scene->ConnectTextures();
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(LE::eTextureDiffuse), nullptr);
    EXPECT_EQ(mesh->GetLayer(0)->GetTextures(LE::eTextureBump), nullptr);
}

TEST_F(DocumentTest, TextureIndicesPastTheTexturesPointAtNone)
{
    MaterialScene built = BuildMaterialScene(manager, LE::eIndexToDirect, {});
    FbxLayer* layer = built.mesh->GetLayer(0);
    FbxLayerElementTexture* indexed = FbxLayerElementTexture::Create(built.mesh, "indexed");
    layer->SetTextures(LE::eTextureDiffuse, indexed);
    indexed->SetReferenceMode(LE::eIndexToDirect);
    // Two direct entries, so the valid indices are 0 and 1.
    indexed->GetDirectArray().Add(nullptr);
    indexed->GetDirectArray().Add(nullptr);
    for (int index : {0, 3, 1, 2}) indexed->GetIndexArray().Add(index);
    FbxLayerElementTexture* direct = FbxLayerElementTexture::Create(built.mesh, "direct");
    layer->SetTextures(LE::eTextureSpecular, direct);
    direct->SetReferenceMode(LE::eDirect);
    for (int i = 0; i < 3; ++i) direct->GetDirectArray().Add(nullptr);

    built.scene->ConnectTextures();
    // Indices 3 and 2 reach past the two entries and become -1, while 0 and 1 stay.
    EXPECT_EQ(IndexValues(indexed->GetIndexArray()), (std::vector<int>{0, -1, 1, -1}));
    EXPECT_EQ(direct->GetReferenceMode(), LE::eIndexToDirect);
    // A direct element with three entries becomes index-to-direct 0, 1, 2.
    EXPECT_EQ(IndexValues(direct->GetIndexArray()), (std::vector<int>{0, 1, 2}));

    // A null mesh or a null node is expected only to return.
    built.scene->ConnectTextureLayerElement(nullptr, LE::eTextureDiffuse, built.node);
    built.scene->ConnectTextureLayerElement(built.mesh, LE::eTextureDiffuse, nullptr);
}

// Materials the element stores itself join every node that uses the mesh,
// after the ones the node had and without doubling one it had already.
TEST_F(DocumentTest, StoredMaterialsJoinEveryNodeOfTheGeometry)
{
    MaterialScene built = BuildMaterialScene(manager, LE::eIndexToDirect, {0, 1});
    FbxSurfacePhong* stored = FbxSurfacePhong::Create(built.scene, "2.skin");
    // Stored while detached: no node lends its materials or takes these.
    built.element->SetOwner(nullptr, 0);
    // The direct array holds hair, which the node already has, and the new stored material.
    built.element->GetDirectArray().Add(built.materials[1]);
    built.element->GetDirectArray().Add(stored);
    built.element->SetOwner(built.mesh, 0);
    // twin shares the mesh but has no materials of its own.
    FbxNode* twin = FbxNode::Create(built.scene, "twin");
    twin->SetNodeAttribute(built.mesh);
    ASSERT_EQ(built.node->GetMaterialCount(), 2);
    ASSERT_EQ(twin->GetMaterialCount(), 0);

    built.scene->ConnectMaterials();
    // The node gains only stored, placed after its two materials; twin gets both entries in
    // direct-array order.
    const std::vector<FbxObject*> expected[] = {
        {built.materials[0], built.materials[1], stored},
        {built.materials[1], stored},
    };
    FbxNode* nodes[] = {built.node, twin};
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(nodes[n]->GetName());
        std::vector<FbxObject*> materials;
        for (int i = 0; i < nodes[n]->GetMaterialCount(); ++i) materials.push_back(nodes[n]->GetMaterial(i));
        EXPECT_EQ(materials, expected[n]);
    }
    // The element keeps what it stored and goes back to its first node.
    EXPECT_EQ(built.element->GetOwner(), built.mesh);
    ASSERT_EQ(built.element->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(built.element->GetDirectArray().GetAt(1), stored);
    // The indices stay 0, 1.
    EXPECT_EQ(IndexValues(built.element->GetIndexArray()), (std::vector<int>{0, 1}));
}

// Both materials of the node carry an asset reference: each is replaced on
// every node that used it, the second as well as the first.
TEST_F(DocumentTest, AssetReferencedMaterialsBecomePlainObjects)
{
    MaterialScene built = BuildMaterialScene(manager, LE::eIndexToDirect, {0, 1});
    AddAssetReference(built.materials[0], "asset-body");
    AddAssetReference(built.materials[1], "asset-hair");
    FbxNode* twin = FbxNode::Create(built.scene, "twin");
    twin->SetNodeAttribute(built.mesh);
    for (FbxSurfacePhong* material : built.materials) twin->AddMaterial(material);

    built.scene->ConnectMaterials();
    // The original materials are destroyed.
    for (FbxSurfacePhong* material : built.materials) EXPECT_FALSE(IsAlive(material));
    for (FbxNode* node : {built.node, twin}) {
        SCOPED_TRACE(node->GetName());
        EXPECT_EQ(node->GetMaterialCount(), 0);
        // The replacements have the plain FbxObject class, which tells them apart from the node's
        // other sources.
        std::vector<FbxObject*> standIns;
        for (FbxObject* source : Sources(node))
            if (source->GetClassId() == FbxObject::ClassId) standIns.push_back(source);
        ASSERT_EQ(standIns.size(), 2u);
        // They keep the materials' names and order.
        EXPECT_STREQ(standIns[0]->GetName(), "0.body");
        EXPECT_STREQ(standIns[1]->GetName(), "1.hair");
        FbxProperty reference = standIns[1]->FindProperty("ADSKAssetReferenceID");
        ASSERT_TRUE(reference.IsValid());
        EXPECT_STREQ(reference.GetString().Buffer(), "asset-hair");
        // The reference property is class-defined on the replacement.
        EXPECT_TRUE(reference.GetFlag(FbxPropertyFlags::eClassDefined));
        EXPECT_TRUE(built.scene->IsConnectedSrcObject(standIns[0]));
    }
    // The same stand-in serves both nodes.
    EXPECT_EQ(Sources(built.node).back(), Sources(twin).back());
}

}  // namespace scene_export_test
