#pragma once

#include "fbx/base/FbxArray.h"
#include "fbx/scene/FbxLayerElement.h"

class FbxLayerContainer;
class FbxStream;

// One layer of a geometry: at most one element of each kind. Types 1 to 13
// have a slot each; each texture channel 14 to 30 has a UV slot and a texture
// slot; type 6 shares its element with the UV slot of channel 14. The layer
// holds its elements by plain pointers: the owner container destroys them.
class FbxLayer
{
public:
    explicit FbxLayer(FbxLayerContainer* owner) : mOwner(owner) {}
    virtual ~FbxLayer() {}
    virtual int MemoryUsage() const;

    FbxLayer(const FbxLayer&) = delete;
    FbxLayer& operator=(const FbxLayer& other)
    {
        Copy(other);
        return *this;
    }

    // Names written for the "Type" of each element of a "Layer" block.
    static const char* GetTypeName(int type);         // types 1 to 13
    static const char* GetTextureSlotName(int channel);  // channels 14 to 30
    static const char* GetUVSlotName(int channel);       // channels 14 to 30
    // The data type of a texture channel 14 to 30; null otherwise.
    static const FbxDataType* GetChannelDataType(int channel);

    FbxLayerElementNormal* GetNormals() const { return Slot<FbxLayerElementNormal>(FbxLayerElement::eNormal); }
    FbxLayerElementBinormal* GetBinormals() const { return Slot<FbxLayerElementBinormal>(FbxLayerElement::eBinormal); }
    FbxLayerElementTangent* GetTangents() const { return Slot<FbxLayerElementTangent>(FbxLayerElement::eTangent); }
    FbxLayerElementMaterial* GetMaterials() const { return Slot<FbxLayerElementMaterial>(FbxLayerElement::eMaterial); }
    FbxLayerElementPolygonGroup* GetPolygonGroups() const { return Slot<FbxLayerElementPolygonGroup>(FbxLayerElement::ePolygonGroup); }
    FbxLayerElementVertexColor* GetVertexColors() const { return Slot<FbxLayerElementVertexColor>(FbxLayerElement::eVertexColor); }
    FbxLayerElementSmoothing* GetSmoothing() const { return Slot<FbxLayerElementSmoothing>(FbxLayerElement::eSmoothing); }
    FbxLayerElementCrease* GetVertexCrease() const { return Slot<FbxLayerElementCrease>(FbxLayerElement::eVertexCrease); }
    FbxLayerElementCrease* GetEdgeCrease() const { return Slot<FbxLayerElementCrease>(FbxLayerElement::eEdgeCrease); }
    FbxLayerElementHole* GetHole() const { return Slot<FbxLayerElementHole>(FbxLayerElement::eHole); }
    FbxLayerElementUserData* GetUserData() const { return Slot<FbxLayerElementUserData>(FbxLayerElement::eUserData); }
    FbxLayerElementVisibility* GetVisibility() const { return Slot<FbxLayerElementVisibility>(FbxLayerElement::eVisibility); }

    // Each setter only stores the pointer; the element it replaces stays.
    void SetNormals(FbxLayerElementNormal* e) { mElements[FbxLayerElement::eNormal - 1] = e; }
    void SetBinormals(FbxLayerElementBinormal* e) { mElements[FbxLayerElement::eBinormal - 1] = e; }
    void SetTangents(FbxLayerElementTangent* e) { mElements[FbxLayerElement::eTangent - 1] = e; }
    void SetMaterials(FbxLayerElementMaterial* e) { mElements[FbxLayerElement::eMaterial - 1] = e; }
    void SetPolygonGroups(FbxLayerElementPolygonGroup* e) { mElements[FbxLayerElement::ePolygonGroup - 1] = e; }
    void SetVertexColors(FbxLayerElementVertexColor* e) { mElements[FbxLayerElement::eVertexColor - 1] = e; }
    void SetSmoothing(FbxLayerElementSmoothing* e) { mElements[FbxLayerElement::eSmoothing - 1] = e; }
    void SetVertexCrease(FbxLayerElementCrease* e) { mElements[FbxLayerElement::eVertexCrease - 1] = e; }
    void SetEdgeCrease(FbxLayerElementCrease* e) { mElements[FbxLayerElement::eEdgeCrease - 1] = e; }
    void SetHole(FbxLayerElementHole* e) { mElements[FbxLayerElement::eHole - 1] = e; }
    void SetUserData(FbxLayerElementUserData* e) { mElements[FbxLayerElement::eUserData - 1] = e; }
    void SetVisibility(FbxLayerElementVisibility* e) { mElements[FbxLayerElement::eVisibility - 1] = e; }

    // The UV or texture element of a channel 14 to 30; null for other values, 6 included.
    FbxLayerElementUV* GetUVs(int channel = FbxLayerElement::eTextureDiffuse) const;
    FbxLayerElementTexture* GetTextures(int channel) const;
    // Channel 14 also fills the type-6 slot; other channels are ignored.
    void SetUVs(FbxLayerElementUV* uvs, int channel = FbxLayerElement::eTextureDiffuse);
    // Stores the texture element of a channel 14 to 30 and gives it the
    // channel's data type; other channels are ignored.
    void SetTextures(int channel, FbxLayerElementTexture* textures);

    FbxLayerElement* GetLayerElementOfType(int type, bool isUV = false) const;
    void SetLayerElementOfType(FbxLayerElement* element, int type, bool isUV = false);
    // A new element of the type in its slot (replacing, not destroying, the
    // one there); type 12 creates nothing and answers the slot.
    FbxLayerElement* CreateLayerElementOfType(int type, bool isUV = false);

    int GetUVSetCount() const;
    FbxArray<int> GetUVSetChannels() const;
    FbxArray<const FbxLayerElementUV*> GetUVSets() const;

    // Destroys every element of the layer and empties the slots.
    void Clear();
    // Makes this layer hold copies of another's elements, owned like this one.
    void Copy(const FbxLayer& other);

    bool ContentWriteTo(FbxStream& stream) const;
    // Reads all 47 records before changing anything; false on a short,
    // inconsistent or foreign stream.
    bool ContentReadFrom(FbxStream& stream);

private:
    template <class K>
    K* Slot(int type) const
    {
        return static_cast<K*>(mElements[type - 1]);
    }
    FbxLayerElement** SlotAddress(int type, bool isUV);
    void DestroySlot(FbxLayerElement*& slot);

    FbxLayerContainer* mOwner;
    FbxLayerElement* mElements[FbxLayerElement::eVisibility] = {};
    FbxLayerElementUV* mUVs[FbxLayerElement::eTextureChannelCount] = {};
    FbxLayerElementTexture* mTextures[FbxLayerElement::eTextureChannelCount] = {};
};
