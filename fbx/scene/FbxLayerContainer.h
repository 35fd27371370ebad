#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxNodeAttribute.h"

#include <memory>

class FbxNode;
class FbxSurfaceMaterial;
class FbxTexture;

// A node attribute holding an ordered list of layers. It owns the layers and
// every layer element whose owner it is; geometry derives from it.
class FbxLayerContainer : public FbxNodeAttribute
{
    FBX_OBJECT_DECLARE(FbxLayerContainer, FbxNodeAttribute);

public:
    EType GetAttributeType() const override { return eUnknown; }

    int GetLayerCount() const { return mLayers.GetCount(); }
    FbxLayer* GetLayer(int index) { return mLayers.GetAt(index, nullptr); }
    const FbxLayer* GetLayer(int index) const { return mLayers.GetAt(index, nullptr); }
    // The index of a new empty layer; -1 (nothing added) when storage runs out.
    int CreateLayer();
    void ClearLayers();
    void CopyLayers(const FbxLayerContainer& other);

    // Layers holding an element of a type; with isUV, a UV set of a texture
    // channel 14 to 30.
    int GetLayerCountOfType(int type, bool isUV = false) const;
    int GetLayerIndex(int n, int type, bool isUV = false) const;
    FbxLayer* GetLayerOfType(int n, int type, bool isUV = false) { return GetLayer(GetLayerIndex(n, type, isUV)); }
    const FbxLayer* GetLayerOfType(int n, int type, bool isUV = false) const
    {
        return GetLayer(GetLayerIndex(n, type, isUV));
    }
    // The rank of the layer's element among the layers holding that type.
    int GetLayerTypedIndex(int layerIndex, int type, bool isUV = false) const;

    bool ConvertMaterialsToIndexToDirect(int layerIndex);

    // Kept for older callers. Without useLayer the material goes to the node
    // (this container's first by default); with it, into the layer's material
    // element (layers are appended up to the index). -1 on failure, or when the
    // element already holds the material.
    int AddMaterialToLayer(FbxSurfaceMaterial* material, int layerIndex, FbxNode* node = nullptr,
                           bool useLayer = false);
    // Adds the texture to the channel's element of the layer (made when
    // missing, layers appended up to the index) and to the scene; its place
    // in the element, the old one when it is there already; -1 on failure.
    int AddTextureToLayer(FbxTexture* texture, int layerIndex, int channel);
    // The index-th texture of the channel: from the element's direct array,
    // or for an indexed element the first node's index-th texture.
    FbxTexture* GetLayerTexture(int index, int layerIndex, int channel) const;
    // The place of the first texture of that name in the element; -1 when none.
    int GetLayerTextureIndex(const char* name, int layerIndex, int channel) const;
    // Textures of a layer's channel: the direct array's count, or for indexed
    // elements the distinct indices, at most the first node's textures.
    int GetLayerTextureCount(int layerIndex, int channel) const;

    // The elements this container owns.
    int RegisterElement(FbxLayerElement* element);
    void UnregisterElement(FbxLayerElement* element);
    int GetOwnedElementCount() const { return mOwnedElements.GetCount(); }

    // Materials of a node using this container (its first node by default).
    int GetNodeMaterialCount(FbxNode* node = nullptr) const;
    int GetNodeMaterialIndex(const char* name, FbxNode* node = nullptr) const;
    FbxSurfaceMaterial* GetNodeMaterial(int index, FbxNode* node = nullptr) const;

    FbxObject& Copy(const FbxObject& other) override;
    bool ConnectNotify(const FbxConnectEvent& event) override;

protected:
    FbxLayerContainer(FbxManager* manager, const char* name);
    ~FbxLayerContainer() override;
    void DestructOwnParts(bool recursive) override;
    // Only into a document from none, or out of one; entering, the textures
    // of the layers join first.
    bool JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first) override;

    // Appends layers until index exists; false when one cannot be made.
    bool EnsureLayer(int index);

private:
    void RebindMaterials();

    FbxArray<FbxLayer*> mLayers;
    FbxArray<FbxLayerElement*> mOwnedElements;
};
