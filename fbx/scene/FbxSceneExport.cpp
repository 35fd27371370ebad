// The passes that bring a scene into the form the file writer expects.
#include <algorithm>
#include <utility>
#include <vector>

#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxGeometry.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"
#include "fbx/scene/FbxTexture.h"

namespace {

// A direct element becomes index-to-direct with the identity indices.
template <class Element>
void MakeIndexToDirect(Element* element)
{
    // Elements already indexed keep their own indices untouched.
    if (element->GetReferenceMode() != FbxLayerElement::eDirect)
        return;
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // Each InsertAt puts k at position k. For a direct array of 3, the index array starts 0, 1, 2
    // ahead of any entries it already had.
    for (int k = 0, count = element->GetDirectArray().GetCount(); k < count; ++k)
        element->GetIndexArray().InsertAt(k, k);
}

// A material carrying an asset reference is written as a plain object with
// only that reference.
FbxObject* AssetReferenceStandIn(FbxScene* scene, FbxObject* material)
{
    // Without a string property of that name the material is written as it is.
    FbxProperty reference = material->FindProperty("ADSKAssetReferenceID", FbxKStringDT, true);
    if (!reference.IsValid())
        return nullptr;
    FbxObject* standIn = FbxObject::CreateInContainer(scene, material->GetName());
    if (!standIn)
        return nullptr;
    FbxProperty copy = FbxProperty::Create(standIn, FbxKStringDT, "ADSKAssetReferenceID", "", true);
    if (copy.IsValid())
    {
        FbxString value = reference.GetString();
        copy.Set(&value, eFbxKString, false);
        // Flagged as class-defined so the copied reference is written like a built-in property.
        copy.ModifyFlag(FbxPropertyFlags::eClassDefined, true);
    }
    return standIn;
}

}  // namespace

void FbxScene::ConnectMaterials()
{
    std::vector<std::pair<FbxObject*, FbxObject*>> replaced;
    for (int g = 0, geometries = GetSrcObjectCount<FbxGeometry>(); g < geometries; ++g)
    {
        FbxGeometry* geometry = GetSrcObject<FbxGeometry>(g);
        const int instances = geometry->GetDstObjectCount<FbxNode>();
        if (instances == 0)
        {
            // Geometry that no node uses loses every material element, since no node connection
            // exists to stand for them.
            for (int l = 0, layers = geometry->GetLayerCount(); l < layers; ++l)
            {
                FbxLayer* layer = geometry->GetLayer(l);
                if (FbxLayerElementMaterial* element = layer->GetMaterials())
                {
                    element->Destroy();
                    layer->SetMaterials(nullptr);
                }
            }
            continue;
        }
        for (int i = 0; i < instances; ++i)
        {
            FbxNode* node = geometry->GetDstObject<FbxNode>(i);
            for (int l = 0, layers = geometry->GetLayerCountOfType(FbxLayerElement::eMaterial); l < layers; ++l)
            {
                FbxLayerElementMaterial* element = geometry->GetLayerOfType(l, FbxLayerElement::eMaterial)->GetMaterials();
                FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& direct = element->GetDirectArray();
                // Detached, the array shows only what it stores itself.
                element->SetOwner(nullptr, 0);
                // The count is taken detached, then the owner is set to this instance so the array
                // the steps below read is the one seen through node i.
                const bool storedNothing = direct.GetCount() == 0;
                element->SetOwner(geometry, i);

                MakeIndexToDirect(element);
                if (element->GetReferenceMode() == FbxLayerElement::eIndexToDirect)
                {
                    const int count = direct.GetCount();
                    for (int k = 0; k < count; ++k)
                    {
                        FbxSurfaceMaterial* material = direct.GetAt(k);
                        // Materials the element lists become source connections of the node, each
                        // connected once.
                        if (material && !node->IsConnectedSrcObject(material))
                            node->ConnectSrcObject(material, 0);
                    }
                    // Taken before any replacement: a replaced material leaves
                    // the node's list and would shift the ones after it.
                    std::vector<FbxObject*> materials;
                    for (int k = 0; k < count; ++k)
                        materials.push_back(node->GetMaterial(k));
                    for (FbxObject* material : materials)
                    {
                        if (!material)
                            continue;
                        auto earlier = std::find_if(replaced.begin(), replaced.end(),
                                                    [material](const auto& pair) { return pair.first == material; });
                        if (earlier != replaced.end())
                        {
                            node->ConnectSrcObject(earlier->second, 0);
                        }
                        else if (FbxObject* standIn = AssetReferenceStandIn(this, material))
                        {
                            node->DisconnectSrcObject(material);
                            replaced.emplace_back(material, standIn);
                            node->ConnectSrcObject(standIn, 0);
                        }
                    }
                }
                // An element that stored nothing itself is emptied again, so whatever it showed
                // through its owner is not kept as stored data.
                if (storedNothing)
                {
                    element->SetOwner(nullptr, 0);
                    direct.Clear();
                }
                // The element ends up owned by instance 0 whatever instance was visited last.
                element->SetOwner(geometry, 0);
            }
        }
    }
    // Originals are destroyed only after every geometry is done, since later nodes may still look
    // them up in replaced.
    for (const auto& pair : replaced)
    {
        pair.first->DisconnectAllDstObject();
        pair.first->DisconnectAllSrcObject();
        pair.first->Destroy(false);
    }
}

void FbxScene::ConnectTextures()
{
    for (int g = 0, geometries = GetSrcObjectCount<FbxGeometry>(); g < geometries; ++g)
    {
        FbxGeometry* geometry = GetSrcObject<FbxGeometry>(g);
        const int instances = geometry->GetDstObjectCount<FbxNode>();
        if (instances == 0)
        {
            for (int l = 0, layers = geometry->GetLayerCount(); l < layers; ++l)
            {
                FbxLayer* layer = geometry->GetLayer(l);
                // Every texture channel is visited, and each element found is destroyed and its
                // slot cleared.
                for (int c = FbxLayerElement::eTextureBegin; c <= FbxLayerElement::eTextureEnd; ++c)
                {
                    if (FbxLayerElementTexture* element = layer->GetTextures(c))
                    {
                        element->Destroy();
                        layer->SetTextures(c, nullptr);
                    }
                }
            }
            continue;
        }
        for (int i = 0; i < instances; ++i)
        {
            FbxNode* node = geometry->GetDstObject<FbxNode>(i);
            for (int c = FbxLayerElement::eTextureBegin; c <= FbxLayerElement::eTextureEnd; ++c)
                ConnectTextureLayerElement(geometry, c, node);
        }
    }
}

void FbxScene::ConnectTextureLayerElement(FbxGeometry* geometry, int channel, FbxNode* node)
{
    // A null geometry or node does nothing.
    if (!geometry || !node)
        return;
    for (int l = 0, layers = geometry->GetLayerCountOfType(channel, false); l < layers; ++l)
    {
        FbxLayerElementTexture* element = geometry->GetLayerOfType(l, channel, false)->GetTextures(channel);
        if (!element)
            continue;
        MakeIndexToDirect(element);
        // Only index-to-direct elements are handled; MakeIndexToDirect has already turned direct
        // ones into that mode.
        if (element->GetReferenceMode() != FbxLayerElement::eIndexToDirect)
            continue;
        FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
        const int count = direct.GetCount();
        for (int k = 0; k < count; ++k)
        {
            FbxTexture* texture = direct.GetAt(k);
            if (texture && !node->IsConnectedSrcObject(texture))
                node->ConnectSrcObject(texture);
        }
        // An index past the textures points at none.
        FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
        for (int k = 0, n = indices.GetCount(); k < n; ++k)
        {
            // With 2 textures an index of 5 becomes -1, while negative indices stay as they are.
            if (indices.GetAt(k) >= count)
                indices.SetAt(k, -1);
        }
    }
}

void FbxScene::ConvertTextureConnectionsToLayerElements()
{
    for (int g = 0, geometries = GetSrcObjectCount<FbxGeometry>(); g < geometries; ++g)
    {
        FbxGeometry* geometry = GetSrcObject<FbxGeometry>(g);
        // Only the first node using the geometry is read; geometry with no node is skipped.
        FbxNode* node = geometry && geometry->GetDstObjectCount<FbxNode>() > 0 ? geometry->GetNode(0) : nullptr;
        if (!node)
            continue;
        for (int c = FbxLayerElement::eTextureBegin; c <= FbxLayerElement::eTextureEnd; ++c)
        {
            for (int l = 0, layers = geometry->GetLayerCountOfType(c, false); l < layers; ++l)
            {
                FbxLayer* layer = geometry->GetLayerOfType(l, c, false);
                FbxLayerElementTexture* element = layer ? layer->GetTextures(c) : nullptr;
                if (!element)
                    continue;
                FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
                const int mode = element->GetReferenceMode();
                if (mode == FbxLayerElement::eIndex || mode == FbxLayerElement::eIndexToDirect)
                {
                    // Each index named one of the node's textures; it now
                    // names that texture's place in the direct array.
                    FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
                    for (int k = 0, n = indices.GetCount(); k < n; ++k)
                    {
                        const int v = indices.GetAt(k);
                        // A negative index, or one past the node's textures, gives no texture and
                        // ends up as -1.
                        FbxTexture* texture = v >= 0 ? node->GetSrcObject<FbxTexture>(v) : nullptr;
                        int at = -1;
                        if (texture)
                        {
                            // For node textures A and B and a direct array holding only B, index 0
                            // names A, which is appended at 1, so the index becomes 1.
                            at = direct.Find(texture);
                            if (at < 0)
                                at = direct.Add(texture);
                        }
                        indices.SetAt(k, at);
                    }
                    // Elements in index mode come out as index-to-direct too.
                    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
                }
                else if (mode == FbxLayerElement::eDirect && c == FbxLayerElement::eTextureDiffuse)
                {
                    const int sources = node->GetSrcObjectCount<FbxTexture>();
                    // The direct diffuse array is padded with the node's textures from its own
                    // count onward. With 1 stored and 3 on the node, textures 1 and 2 are added.
                    while (direct.GetCount() < sources)
                    {
                        if (direct.Add(node->GetSrcObject<FbxTexture>(direct.GetCount())) < 0)
                            break;  // no storage: stop rather than loop
                    }
                }
            }
        }
    }
}
