#include <gtest/gtest.h>

#include <vector>

#include "NodeTestManager.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"

namespace layer_container_test {

using LE = FbxLayerElement;
using LayerContainerTest = NodeManagerTest;

std::vector<FbxSurfaceMaterial*> DirectMaterials(FbxLayerElementMaterial* element)
{
    std::vector<FbxSurfaceMaterial*> materials;
    for (int i = 0; i < element->GetDirectArray().GetCount(); ++i)
        materials.push_back(element->GetDirectArray().GetAt(i));
    return materials;
}

TEST_F(LayerContainerTest, AddMaterialToLayerGoesToTheNodeOrIntoTheLayer)
{
    FbxScene* scene = FbxScene::Create(manager, "scene");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    FbxSurfacePhong* first = FbxSurfacePhong::Create(manager, "first");
    FbxSurfacePhong* second = FbxSurfacePhong::Create(manager, "second");

    // Without the layer: the given node, else the first node; none is -1.
    EXPECT_EQ(mesh->AddMaterialToLayer(first, 0), -1);
    FbxNode* other = FbxNode::Create(manager, "other");
    EXPECT_EQ(mesh->AddMaterialToLayer(first, 0, other), 0);
    EXPECT_EQ(other->GetMaterial(0), first);
    EXPECT_EQ(mesh->GetLayerCount(), 0);

    // Into the layer: nothing is made for a bad index or a null material.
    EXPECT_EQ(mesh->AddMaterialToLayer(first, -1, nullptr, true), -1);
    EXPECT_EQ(mesh->AddMaterialToLayer(nullptr, 1, nullptr, true), -1);
    EXPECT_EQ(mesh->GetLayerCount(), 0);

    EXPECT_EQ(mesh->AddMaterialToLayer(first, 2, nullptr, true), 0);
    ASSERT_EQ(mesh->GetLayerCount(), 3);
    EXPECT_EQ(mesh->GetLayer(0)->GetMaterials(), nullptr);
    FbxLayerElementMaterial* element = mesh->GetLayer(2)->GetMaterials();
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetOwner(), mesh);
    EXPECT_EQ(element->GetMappingMode(), LE::eNoMapping);
    EXPECT_EQ(scene->GetSrcObjectCount(FbxSurfaceMaterial::ClassId), 1);
    EXPECT_EQ(mesh->AddMaterialToLayer(first, 2, nullptr, true), -1);

    // One material mapped to all: a second one maps by polygon.
    element->SetMappingMode(LE::eAllSame);
    EXPECT_EQ(mesh->AddMaterialToLayer(second, 2, nullptr, true), 1);
    EXPECT_EQ(element->GetMappingMode(), LE::eByPolygon);
    EXPECT_EQ(DirectMaterials(element), (std::vector<FbxSurfaceMaterial*>{first, second}));
    EXPECT_EQ(scene->GetSrcObjectCount(FbxSurfaceMaterial::ClassId), 2);

    // An empty element mapped to all stays so.
    FbxLayerElementMaterial* empty = FbxLayerElementMaterial::Create(mesh, "");
    empty->SetMappingMode(LE::eAllSame);
    mesh->GetLayer(0)->SetMaterials(empty);
    EXPECT_EQ(mesh->AddMaterialToLayer(second, 0, nullptr, true), 0);
    EXPECT_EQ(empty->GetMappingMode(), LE::eAllSame);

    // Outside a scene nothing is connected.
    FbxMesh* loose = FbxMesh::Create(manager, "loose");
    FbxSurfacePhong* third = FbxSurfacePhong::Create(manager, "third");
    EXPECT_EQ(loose->AddMaterialToLayer(third, 0, nullptr, true), 0);
    EXPECT_EQ(third->GetDstObjectCount(), 0);
}

// The element made for an attached mesh is the mesh's, so it lists the
// node's materials as after any attachment, and what it takes joins the node.
TEST_F(LayerContainerTest, AddMaterialToLayerOnAnAttachedMeshFollowsTheNode)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
    FbxNode* node = FbxNode::Create(manager, "node");
    node->SetNodeAttribute(mesh);
    FbxSurfacePhong* onNode = FbxSurfacePhong::Create(manager, "onNode");
    FbxSurfacePhong* added = FbxSurfacePhong::Create(manager, "added");
    node->AddMaterial(onNode);

    EXPECT_EQ(mesh->AddMaterialToLayer(onNode, 0, nullptr, true), -1);
    EXPECT_EQ(mesh->AddMaterialToLayer(added, 0, nullptr, true), 1);
    ASSERT_EQ(node->GetMaterialCount(), 2);
    EXPECT_EQ(node->GetMaterial(1), added);

    // The element goes with the mesh (the sanitizer build checks it).
    node->Destroy();
    if (IsAlive(mesh))
        mesh->Destroy();
}

struct TextureCountRow
{
    const char* what;
    int layer;
    int reference;   // -1: no texture element in the channel
    int nodeTextures; // -1: the mesh is on no node
    int expected;
};

// Indexed elements count their distinct indices (0, 1, 1, 2, 1: three), at
// most the textures of the mesh's first node.
TEST_F(LayerContainerTest, LayerTextureCountRows)
{
    const TextureCountRow rows[] = {
        {"no such layer", 3, LE::eDirect, -1, 0},
        {"no texture element", 0, -1, -1, 0},
        {"direct counts the direct array", 0, LE::eDirect, -1, 4},
        {"index to direct likewise", 0, LE::eIndexToDirect, 2, 4},
        {"index without a node", 0, LE::eIndex, -1, 0},
        {"index, fewer node textures", 0, LE::eIndex, 2, 2},
        {"index, more node textures", 0, LE::eIndex, 5, 3},
    };
    const int channel = LE::eTextureSpecular;
    for (const TextureCountRow& row : rows)
    {
        SCOPED_TRACE(row.what);
        FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
        mesh->CreateLayer();
        if (row.reference >= 0)
        {
            FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(mesh, "");
            textures->SetReferenceMode(row.reference);
            textures->GetDirectArray().Resize(4);
            for (int index : {0, 1, 1, 2, 1})
                textures->GetIndexArray().Add(index);
            mesh->GetLayer(0)->SetTextures(channel, textures);
        }
        if (row.nodeTextures >= 0)
        {
            FbxNode* node = FbxNode::Create(manager, "node");
            node->SetNodeAttribute(mesh);
            for (int i = 0; i < row.nodeTextures; ++i)
                node->ConnectSrcObject(FbxFileTexture::Create(manager, "texture"));
        }
        EXPECT_EQ(mesh->GetLayerTextureCount(row.layer, channel), row.expected);
        EXPECT_EQ(mesh->GetLayerTextureCount(row.layer, LE::eTextureDiffuse), 0);
    }
}

// The containers whose textures go into a document with them: the class
// itself and a mesh, whose geometry guards the same moves again.
struct ContainerKind
{
    const char* what;
    FbxLayerContainer* (*create)(FbxManager*);
};
const ContainerKind kContainerKinds[] = {
    {"container", [](FbxManager* m) { return FbxLayerContainer::Create(m, "container"); }},
    {"mesh", [](FbxManager* m) -> FbxLayerContainer* { return FbxMesh::Create(m, "mesh"); }},
};

// A container moves the textures of its layers into the document it enters,
// whatever the reference mode (an indexed element is read as index-to-direct
// for the move and keeps its mode). Straight from one document to another it
// stays; left first, it enters the other. The same for a plain container and
// for a mesh, whose geometry forwards the move.
TEST_F(LayerContainerTest, TexturesOfTheLayersEnterTheDocumentWithTheContainer)
{
    struct Channel
    {
        int layer, channel, reference;
    } channels[] = {
        {0, LE::eTextureDiffuse, LE::eDirect},
        {0, LE::eTextureSpecular, LE::eIndex},
        {0, LE::eTextureBump, LE::eIndexToDirect},
        {1, LE::eTextureAmbient, LE::eDirect},
    };
    for (const ContainerKind& row : kContainerKinds)
    {
        SCOPED_TRACE(row.what);
        FbxScene* first = FbxScene::Create(manager, "first");
        FbxScene* second = FbxScene::Create(manager, "second");
        FbxLayerContainer* container = row.create(manager);
        ASSERT_NE(container, nullptr);
        std::vector<FbxTexture*> textures;
        for (const Channel& c : channels)
        {
            while (container->GetLayerCount() <= c.layer)
                container->CreateLayer();
            FbxLayerElementTexture* element = FbxLayerElementTexture::Create(container, "");
            element->SetReferenceMode(c.reference);
            FbxTexture* texture = FbxFileTexture::Create(manager, "texture");
            element->GetDirectArray().Add(texture);
            container->GetLayer(c.layer)->SetTextures(c.channel, element);
            textures.push_back(texture);
        }

        // Attached to a node of a scene, the container enters the scene.
        FbxNode* node = FbxNode::Create(first, "node");
        node->SetNodeAttribute(container);
        EXPECT_EQ(container->GetDocument(), first);
        for (FbxTexture* texture : textures)
            EXPECT_EQ(texture->GetDocument(), first);
        for (const Channel& c : channels)
            EXPECT_EQ(container->GetLayer(c.layer)->GetTextures(c.channel)->GetReferenceMode(), c.reference);

        container->SetDocument(second);
        EXPECT_EQ(container->GetDocument(), first);
        EXPECT_FALSE(second->IsConnectedSrcObject(container));

        container->SetDocument(nullptr);
        EXPECT_EQ(container->GetDocument(), nullptr);
        EXPECT_EQ(textures[0]->GetDocument(), first);
        FbxTexture* added = FbxFileTexture::Create(manager, "added");
        container->GetLayer(0)->GetTextures(LE::eTextureSpecular)->GetDirectArray().Add(added);
        container->SetDocument(second);
        EXPECT_EQ(container->GetDocument(), second);
        EXPECT_EQ(added->GetDocument(), second);
        // A texture another document holds stays there.
        EXPECT_EQ(textures[1]->GetDocument(), first);
        EXPECT_EQ(container->GetLayer(0)->GetTextures(LE::eTextureSpecular)->GetReferenceMode(), LE::eIndex);
    }
}

// A container that has a document takes nothing along when it is set into
// that document again or straight into another: a texture put in its layers
// since stays out.
TEST_F(LayerContainerTest, ARefusedMoveTakesNoTextureAlong)
{
    for (const ContainerKind& kind : kContainerKinds)
    {
        SCOPED_TRACE(kind.what);
        FbxScene* first = FbxScene::Create(manager, "first");
        FbxScene* second = FbxScene::Create(manager, "second");
        FbxLayerContainer* container = kind.create(manager);
        ASSERT_EQ(container->AddTextureToLayer(FbxFileTexture::Create(manager, "early"), 0, LE::eTextureDiffuse), 0);
        FbxNode::Create(first, "node")->SetNodeAttribute(container);
        ASSERT_EQ(container->GetDocument(), first);
        FbxTexture* late = FbxFileTexture::Create(manager, "late");
        container->GetLayer(0)->GetTextures(LE::eTextureDiffuse)->GetDirectArray().Add(late);
        for (FbxScene* refused : {first, second})
        {
            container->SetDocument(refused);
            EXPECT_EQ(container->GetDocument(), first) << refused->GetName();
            EXPECT_EQ(late->GetDocument(), nullptr) << refused->GetName();
        }
    }
}

}  // namespace layer_container_test
