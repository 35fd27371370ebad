/*
 * Keeps a geometry attribute's ordered list of layers and the layer elements it owns, and ties
 * material and texture elements to the node and scene around it. Layers are placement-constructed
 * in FbxMemAlloc storage and freed by hand. Elements enter mOwnedElements through their own
 * SetOwner, and ClearLayers destroys both lists; the destructor, DestructOwnParts and CopyLayers
 * each call it first. When the container enters a document, FbxLayerTexturesJoin walks the layers'
 * texture elements so their textures join first. When a node takes the container, RebindMaterials
 * points each material element at a node and then back at instance 0.
 */
#include "fbx/scene/FbxLayerContainer.h"

#include "fbx/base/FbxMemory.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/object/FbxManager.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

FBX_OBJECT_IMPLEMENT(FbxLayerContainer)

namespace {

// Builds a layer with placement new in FbxMemAlloc storage, so it must be freed through
// DeleteLayer and never with delete; null when allocation fails.
FbxLayer* NewLayer(FbxLayerContainer* owner)
{
    void* memory = FbxMemAlloc(sizeof(FbxLayer));
    return memory ? new (memory) FbxLayer(owner) : nullptr;
}

// Counterpart of NewLayer: runs the destructor, then returns the memory to FbxMemFree. A null
// layer is ignored, so ClearLayers can pass any list entry.
void DeleteLayer(FbxLayer* layer)
{
    if (!layer)
        return;
    layer->~FbxLayer();
    FbxMemFree(layer);
}

// The textures of a container's layers, layer by layer and channel by
// channel, as they join a document. An element read as Index is read as
// IndexToDirect meanwhile; its direct array stays locked until its last
// texture is done, so that the walk coming back to the container through a
// texture passes that array by.
class FbxLayerTexturesJoin final : public FbxDocumentJoin
{
public:
    // Holds the container by reference, so the join must not outlive it.
    explicit FbxLayerTexturesJoin(FbxLayerContainer& container) : mContainer(container) {}
    // Destroying the join in the middle of a walk still unlocks the current array and restores its
    // reference mode.
    ~FbxLayerTexturesJoin() override { LetGo(); }
    FbxLayerTexturesJoin(const FbxLayerTexturesJoin&) = delete;
    FbxLayerTexturesJoin& operator=(const FbxLayerTexturesJoin&) = delete;

    // Returns the next non-null texture pointer in the current element's direct array and skips
    // null entries. When the array is used up, or none was locked, the element is let go and the
    // next one taken; once every layer and channel has been passed, it returns null. Example:
    // channels holding [t1, null] and [t2] yield t1, then t2, then null.
    FbxObject* Next() override
    {
        for (;;) {
            while (mData && mIndex < mCount) {
                if (void* texture = mData[mIndex++]) return static_cast<FbxObject*>(texture);
            }
            // This must come before TakeNextElement, so each element is unlocked and its mode
            // restored before another is locked.
            LetGo();
            if (!TakeNextElement()) return nullptr;
        }
    }

private:
    // Takes the next texture element of the layers; false past the last.
    bool TakeNextElement()
    {
        // mLayer and mChannel persist between calls, so each call resumes at the channel after the
        // last one taken; the layer count is read again on each pass.
        while (mLayer < mContainer.GetLayerCount()) {
            FbxLayer* layer = mContainer.GetLayer(mLayer);
            // A missing layer, or a channel stepping past eTextureEnd, moves to the next layer and
            // resets the channel to one before eTextureBegin, so the pre-increment lands on
            // eTextureBegin.
            if (!layer || ++mChannel > FbxLayerElement::eTextureEnd) {
                ++mLayer;
                mChannel = FbxLayerElement::eTextureBegin - 1;
                continue;
            }
            FbxLayerElementTexture* element = layer->GetTextures(mChannel);
            // A channel without an element is skipped; the next pass increments mChannel again.
            if (!element) continue;
            mElement = element;
            // The element's own mode is saved before any change, so LetGo can restore it.
            mMode = element->GetReferenceMode();
            if (mMode == FbxLayerElement::eIndex) element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
            const int mode = element->GetReferenceMode();
            // Only direct-referencing modes get their array locked. An element in another mode, or
            // with an empty array, is still returned as taken with mData null, so Next finds
            // nothing in it and moves on.
            if (mode == FbxLayerElement::eDirect || mode == FbxLayerElement::eIndexToDirect) {
                FbxLayerElementArray& array = element->GetDirectArray();
                mCount = array.GetCount();
                if (mCount > 0)
                    mData = static_cast<void**>(array.GetLocked(FbxLayerElementArray::eReadWriteLock, eFbxReference));
            }
            return true;
        }
        return false;
    }

    // Unlocks the element taken and gives it back its reference mode.
    void LetGo()
    {
        // When nothing has been taken, or it was already let go, this does nothing, so the
        // destructor can call it after Next has finished.
        if (!mElement) return;
        // Release happens only when a lock was taken; mData stays null for empty arrays and for
        // modes without a direct array.
        if (mData) mElement->GetDirectArray().Release(reinterpret_cast<void**>(&mData), eFbxReference);
        mElement->SetReferenceMode(mMode);
        mElement = nullptr;
        mData = nullptr;
        mCount = 0;
        mIndex = 0;
    }

    FbxLayerContainer& mContainer;
    int mLayer = 0;
    // The walk's cursor. It starts one before the first texture channel because TakeNextElement
    // increments the channel before using it.
    int mChannel = FbxLayerElement::eTextureBegin - 1;
    FbxLayerElementTexture* mElement = nullptr;
    // The reference mode the element had before it was taken.
    int mMode = 0;
    // The locked direct array of the current element, or null when nothing is locked; mCount is
    // its size and mIndex the read position.
    void** mData = nullptr;
    int mCount = 0;
    int mIndex = 0;
};

}  // namespace

FbxLayerContainer::FbxLayerContainer(FbxManager* manager, const char* name) : FbxNodeAttribute(manager, name) {}

// Every layer and owned element is freed when the container goes.
FbxLayerContainer::~FbxLayerContainer() { ClearLayers(); }

// Layers and owned elements go before the base class destructs its parts.
void FbxLayerContainer::DestructOwnParts(bool recursive)
{
    ClearLayers();
    FbxNodeAttribute::DestructOwnParts(recursive);
}

// The layer is allocated before it is listed; if Add returns a negative index, the layer is freed
// at once. Example: with 2 layers, a success returns 2.
int FbxLayerContainer::CreateLayer()
{
    FbxLayer* layer = NewLayer(this);
    if (!layer)
        return -1;
    int index = mLayers.Add(layer);
    if (index < 0)
        DeleteLayer(layer);
    return index;
}

// Creates layers one at a time until the count exceeds index. Example: with 1 layer and index 3,
// three layers are appended, giving 4. A negative index creates none and returns false.
bool FbxLayerContainer::EnsureLayer(int index)
{
    while (index >= GetLayerCount())
    {
        if (CreateLayer() < 0)
            return false;
    }
    return index >= 0;
}

void FbxLayerContainer::ClearLayers()
{
    // Layers are freed before the elements; elements are destroyed from the owned list, not
    // through the layers.
    for (FbxLayer* layer : mLayers)
        DeleteLayer(layer);
    mLayers.Clear();
    // The list is taken first: each element leaves it as it is destroyed.
    FbxArray<FbxLayerElement*> owned(static_cast<FbxArray<FbxLayerElement*>&&>(mOwnedElements));
    for (FbxLayerElement* element : owned)
    {
        // Clear empties the element's arrays, then Destroy unregisters it and frees its memory.
        element->Clear();
        element->Destroy();
    }
}

// Replaces this container's layers with copies of other's, one per source entry; a null source
// entry still yields an empty layer, so layer indices stay aligned. If a layer cannot be created,
// the copy stops early and keeps the layers made so far.
void FbxLayerContainer::CopyLayers(const FbxLayerContainer& other)
{
    ClearLayers();
    for (const FbxLayer* source : other.mLayers)
    {
        int index = CreateLayer();
        if (index < 0)
            return;
        if (source)
            mLayers[index]->Copy(*source);
    }
}

// Counts non-null layers holding the element; with isUV, it asks each layer for the UV set of that
// texture type. Example: layers [normal], [normal, material] and [material] give 2 for eMaterial.
int FbxLayerContainer::GetLayerCountOfType(int type, bool isUV) const
{
    int count = 0;
    for (const FbxLayer* layer : mLayers)
    {
        if (!layer)
            continue;
        if (isUV ? layer->GetUVs(type) != nullptr : layer->GetLayerElementOfType(type, false) != nullptr)
            ++count;
    }
    return count;
}

// Returns the layer index of the n-th matching layer, counted from 0; seen counts matches only.
// Example: with materials in layers 0 and 2, n = 1 gives 2, and an n past the matches gives -1.
int FbxLayerContainer::GetLayerIndex(int n, int type, bool isUV) const
{
    for (int i = 0, seen = 0; i < mLayers.GetCount(); ++i)
    {
        if (mLayers[i] && mLayers[i]->GetLayerElementOfType(type, isUV) && seen++ == n)
            return i;
    }
    return -1;
}

// Inverse of GetLayerIndex: counts matching layers up to and including layerIndex, minus one.
// Example: with materials in layers 0 and 2, layerIndex 2 gives 1. An out-of-range layer, or one
// without the type, gives -1 before the loop runs.
int FbxLayerContainer::GetLayerTypedIndex(int layerIndex, int type, bool isUV) const
{
    const FbxLayer* target = GetLayer(layerIndex);
    if (!target || !target->GetLayerElementOfType(type, isUV))
        return -1;
    int rank = 0;
    for (int i = 0; i <= layerIndex; ++i)
    {
        if (mLayers[i] && mLayers[i]->GetLayerElementOfType(type, isUV))
            ++rank;
    }
    return rank - 1;
}

// Only a direct material element changes. It becomes IndexToDirect with an identity index array,
// so slot i points at material i and lookups give the same materials as before. Example: 3
// materials yield indices 0, 1, 2. With no element, or any other mode, it returns false and
// changes nothing.
bool FbxLayerContainer::ConvertMaterialsToIndexToDirect(int layerIndex)
{
    FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
    if (!element || element->GetReferenceMode() != FbxLayerElement::eDirect)
        return false;
    element->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    int count = element->GetDirectArray().GetCount();
    FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    indices.Clear();
    indices.SetCount(count);
    if (count > 0)
    {
        int* data = indices.GetLocked(FbxLayerElementArray::eReadWriteLock);
        if (data)
        {
            for (int i = 0; i < count; ++i)
                data[i] = i;
            indices.Release(&data);
        }
    }
    return true;
}

int FbxLayerContainer::AddMaterialToLayer(FbxSurfaceMaterial* material, int layerIndex, FbxNode* node,
                                          bool useLayer)
{
    if (!useLayer)
    {
        if (!node)
            node = GetNode(0);
        return node ? node->AddMaterial(material) : -1;
    }
    // A null entry would be listed as a material.
    if (!material || layerIndex < 0 || !EnsureLayer(layerIndex))
        return -1;
    FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementMaterial* element = layer->GetMaterials();
    if (!element)
    {
        // Owned by this container like every element it makes: a layer
        // destroys no element itself, so an ownerless one would never be freed.
        element = FbxLayerElementMaterial::Create(this, "");
        if (!element)
            return -1;
        layer->SetMaterials(element);
    }
    FbxLayerElementArrayTemplate<FbxSurfaceMaterial*>& direct = element->GetDirectArray();
    if (direct.Find(material) >= 0)
        return -1;
    // A second material in an AllSame element switches the element to ByPolygon; the first add
    // leaves the mapping as it is.
    if (element->GetMappingMode() == FbxLayerElement::eAllSame && direct.GetCount() > 0)
        element->SetMappingMode(FbxLayerElement::eByPolygon);
    // The material is connected as a source of the scene holding this container, when there is
    // one, before it enters the array.
    if (FbxScene* scene = GetScene())
        scene->ConnectSrcObject(material);
    return direct.Add(material);
}

int FbxLayerContainer::GetLayerTextureCount(int layerIndex, int channel) const
{
    const FbxLayer* layer = GetLayer(layerIndex);
    FbxLayerElementTexture* textures = layer ? layer->GetTextures(channel) : nullptr;
    if (!textures)
        return 0;
    const int mode = textures->GetReferenceMode();
    if (mode == FbxLayerElement::eDirect || mode == FbxLayerElement::eIndexToDirect)
        return textures->GetDirectArray().GetCount();
    if (mode != FbxLayerElement::eIndex)
        return 0;
    // For eIndex, the indices point at the first node's textures, so the count is bounded by how
    // many textures that node has.
    const FbxNode* node = GetNode(0);
    const FbxClassId textureClass = FbxManager::FindClass("FbxTexture");
    const int nodeTextures = node && textureClass.IsValid() ? node->GetSrcObjectCount(textureClass) : 0;
    if (nodeTextures == 0)
        return 0;
    FbxLayerElementArrayTemplate<int>& indices = textures->GetIndexArray();
    const int count = indices.GetCount();
    const int* data = count > 0 ? indices.GetLocked(FbxLayerElementArray::eReadLock) : nullptr;
    if (!data)
        return 0;
    // Duplicate indices count once. Example: indices 0, 2, 2, 1 with a node holding 2 textures
    // give min(3, 2) = 2.
    std::unordered_set<int> distinct(data, data + count);
    indices.Release(&data);
    const int distinctCount = static_cast<int>(distinct.size());
    return distinctCount < nodeTextures ? distinctCount : nodeTextures;
}

// Called by FbxLayerElement::SetOwner when an element takes this container as its owner; a null
// element is refused with -1.
int FbxLayerContainer::RegisterElement(FbxLayerElement* element)
{
    return element ? mOwnedElements.Add(element) : -1;
}

// Called when an element changes owner or is destroyed, so ClearLayers later does not reach an
// element already freed.
void FbxLayerContainer::UnregisterElement(FbxLayerElement* element)
{
    if (element)
        mOwnedElements.RemoveValue(element);
}

int FbxLayerContainer::GetNodeMaterialCount(FbxNode* node) const
{
    if (!node)
        node = GetNode(0);
    return node ? node->GetMaterialCount() : 0;
}

// Linear search by exact, case-sensitive name; the first match wins, and a null name or no node
// gives -1.
int FbxLayerContainer::GetNodeMaterialIndex(const char* name, FbxNode* node) const
{
    if (!node)
        node = GetNode(0);
    if (!node || !name)
        return -1;
    for (int i = 0, n = node->GetMaterialCount(); i < n; ++i)
    {
        FbxObject* material = node->GetMaterial(i);
        if (material && std::strcmp(material->GetName(), name) == 0)
            return i;
    }
    return -1;
}

// The cast takes the node's material entries as surface materials; range checking is left to the
// node's GetMaterial.
FbxSurfaceMaterial* FbxLayerContainer::GetNodeMaterial(int index, FbxNode* node) const
{
    if (!node)
        node = GetNode(0);
    return node ? static_cast<FbxSurfaceMaterial*>(node->GetMaterial(index)) : nullptr;
}

// Nothing is copied, not even base fields, unless CanCopyFrom accepts other; the layers are
// rebuilt after the base copy.
FbxObject& FbxLayerContainer::Copy(const FbxObject& other)
{
    if (CanCopyFrom(other))
    {
        FbxObject::Copy(other);
        CopyLayers(static_cast<const FbxLayerContainer&>(other));
    }
    return *this;
}

// Leaving a document (a null document) passes straight to the base. Entering one from none first
// installs the texture walk in first, so the layers' textures join before the base continues.
// Joining the document already held, null to null included, returns false.
bool FbxLayerContainer::JoinDocument(FbxDocument* document, std::unique_ptr<FbxDocumentJoin>& first)
{
    FbxDocument* current = GetDocument();
    // Moving straight from one document to another is refused.
    if (document == current || (document && current)) return false;
    if (document) first = std::make_unique<FbxLayerTexturesJoin>(*this);
    return FbxNodeAttribute::JoinDocument(document, first);
}

// Acts only on a successful connection asked of the destination, where this container's root
// property is the source and the destination is a root property. When that property's owner is a
// node, the material elements are rebound; the base result is always passed through unchanged.
bool FbxLayerContainer::ConnectNotify(const FbxConnectEvent& event)
{
    bool result = FbxObject::ConnectNotify(event);
    if (!result || event.GetType() != FbxConnectEvent::eConnected ||
        event.GetDirection() != FbxConnectEvent::eAskedOfDestination)
        return result;
    if (event.GetSrc() != RootProperty() || !event.GetDst().IsRoot())
        return result;
    FbxObject* destination = event.GetDst().GetOwnerObject();
    if (destination && destination->Is(FbxNode::ClassId))
        RebindMaterials();
    return result;
}

// A node just took this container as its attribute: the material elements
// show that node's materials (an empty one stays empty).
void FbxLayerContainer::RebindMaterials()
{
    // The layer count of the type is read again on each pass, and each material element is reached
    // through GetLayerIndex in order.
    for (int n = 0; n < GetLayerCountOfType(FbxLayerElement::eMaterial); ++n)
    {
        FbxLayer* layer = GetLayer(GetLayerIndex(n, FbxLayerElement::eMaterial));
        FbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
        if (!element)
            continue;
        // With no owner, the holder reaches no node, so the emptiness test sees the array as it is
        // stored.
        element->SetOwner(nullptr, 0);
        bool empty = element->GetDirectArray().GetCount() == 0;
        // The element is pointed at the container's last node index while the count is read.
        element->SetOwner(this, GetNodeCount() - 1);
        // Reading the count lets an empty array take the node's materials.
        if (element->GetReferenceMode() != FbxLayerElement::eIndex)
            element->GetDirectArray().GetCount();
        // An array that was empty before is cleared while detached, so its holder reaches no node
        // during the clear.
        if (empty)
        {
            element->SetOwner(nullptr, 0);
            element->GetDirectArray().Clear();
        }
        // Every material element ends on instance 0, whichever node set off the rebind.
        element->SetOwner(this, 0);
    }
}
