// The layer container's texture operations, kept for older callers: a
// texture added to a layer's channel and found again by index or name.
#include "fbx/scene/FbxLayerContainer.h"

#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxTexture.h"

#include <cstring>

namespace {

bool IsLayerTextureChannel(int channel)
{
    return channel >= FbxLayerElement::eTextureBegin && channel <= FbxLayerElement::eTextureEnd;
}

}  // namespace

int FbxLayerContainer::AddTextureToLayer(FbxTexture* texture, int layerIndex, int channel)
{
    // A null entry would be listed as a texture.
    if (!texture || layerIndex < 0 || !IsLayerTextureChannel(channel) || !EnsureLayer(layerIndex))
        return -1;
    FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementTexture* element = layer->GetTextures(channel);
    if (!element)
    {
        // Owned by this container like every element it makes.
        element = FbxLayerElementTexture::Create(this, "");
        if (!element)
            return -1;
        layer->SetTextures(channel, element);
    }
    FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
    const int existing = direct.Find(texture);
    if (existing >= 0)
        return existing;
    // A texture already in the scene is not connected a second time.
    FbxScene* scene = GetScene();
    if (scene && !scene->IsConnectedSrcObject(texture))
        scene->ConnectSrcObject(texture);
    return direct.Add(texture);
}

FbxTexture* FbxLayerContainer::GetLayerTexture(int index, int layerIndex, int channel) const
{
    const FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementTexture* element = layer && IsLayerTextureChannel(channel) ? layer->GetTextures(channel) : nullptr;
    if (!element)
        return nullptr;
    const int mode = element->GetReferenceMode();
    if (mode == FbxLayerElement::eDirect || mode == FbxLayerElement::eIndexToDirect)
    {
        FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
        return index >= 0 && index < direct.GetCount() ? direct.GetAt(index) : nullptr;
    }
    if (mode != FbxLayerElement::eIndex || index < 0)
        return nullptr;
    const FbxNode* node = GetNode(0);
    return node ? node->GetSrcObject<FbxTexture>(index) : nullptr;
}

int FbxLayerContainer::GetLayerTextureIndex(const char* name, int layerIndex, int channel) const
{
    const FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementTexture* element = layer && IsLayerTextureChannel(channel) ? layer->GetTextures(channel) : nullptr;
    if (!element || !name)
        return -1;
    FbxLayerElementArrayTemplate<FbxTexture*>& direct = element->GetDirectArray();
    for (int i = 0, count = direct.GetCount(); i < count; ++i)
    {
        const FbxTexture* texture = direct.GetAt(i);
        if (texture && strcmp(texture->GetName(), name) == 0)
            return i;
    }
    return -1;
}
