/*
 * Builds and stores polygon meshes as a flat array of control-point indices, the corners, plus one
 * record per polygon giving its first corner, corner count and group. A polygon is built by
 * BeginPolygon followed by one AddPolygon call per corner. Each call also stores a material,
 * texture or UV index in the matching element of layer 0 when that element is mapped per polygon
 * or per corner through an index array. Layer 0 and its UV and material elements are created on
 * demand. Reset clears polygons, corners, edges, control points, layers and settings together, and
 * Construct and DestructOwnParts both rely on it.
 */
#include "fbx/scene/FbxMesh.h"

#include <cstring>

FBX_OBJECT_IMPLEMENT(FbxMesh)

namespace {

using LE = FbxLayerElement;

// Both reference modes carry an index array; plain direct mode does not.
bool IsIndexed(int mode) { return mode == LE::eIndex || mode == LE::eIndexToDirect; }

// Stores value at position last of an index array grown to hold it.
void StoreIndex(FbxLayerElementArrayTemplate<int>& indices, int last, int value)
{
    // The array grows to last + 1 entries only when too short: with 2 entries, storing at position
    // 4 resizes it to 5.
    if (indices.GetCount() <= last)
        indices.Resize(last + 1);
    indices.SetAt(last, value);
}

template <class T>
bool CopyArray(FbxArray<T>& target, const FbxArray<T>& source)
{
    // A failed resize returns false before copying; the byte copy suits only element types that
    // can be copied bytewise.
    if (!target.Resize(source.GetCount()))
        return false;
    if (source.GetCount() > 0)
        std::memcpy(static_cast<void*>(target.GetArray()), source.GetArray(),
                    sizeof(T) * static_cast<size_t>(source.GetCount()));
    return true;
}

template <class T>
void Trim(FbxArray<T>& array)
{
    array.Resize(array.GetCount());
}

}  // namespace

void FbxMesh::Construct(const FbxObject* from)
{
    FbxGeometry::Construct(from);
    // Reset runs after the base is built, so every new mesh starts with no polygons, layers or
    // settings.
    Reset();
}

void FbxMesh::DestructOwnParts(bool recursive)
{
    // The mesh content is cleared before the geometry base tears down its own parts.
    Reset();
    FbxGeometry::DestructOwnParts(recursive);
}

void FbxMesh::Reset()
{
    mPolygons.Clear();
    mPolygonVertices.Clear();
    mEdges.Clear();
    EditControlPoints().Clear();
    ClearLayers();
    mSettings = Settings();
}

FbxLayer* FbxMesh::FirstLayer()
{
    FbxLayer* layer = GetLayer(0);
    // When layer 0 is missing it is created; a failed creation gives null, and callers then stop.
    return layer ? layer : GetLayer(CreateLayer());
}

// ---------------------------------------------------------------- building

void FbxMesh::BeginPolygon(int material, int texture, int group, bool legacy)
{
    // The new polygon starts at the current corner count with size 0, so AddPolygon calls append
    // its corners.
    const PolygonDef polygon{mPolygonVertices.GetCount(), 0, group};
    // When the polygon cannot be added, no material or texture index is stored.
    if (mPolygons.Add(polygon) < 0)
        return;
    FbxLayer* layer = FirstLayer();
    if (!layer)
        return;
    const int count = mPolygons.GetCount();
    FbxLayerElementMaterial* materials = layer->GetMaterials();
    // A material element is created only for the first polygon and only when a material is given;
    // later polygons never create one.
    if (!materials && count == 1 && material != -1)
    {
        materials = FbxLayerElementMaterial::Create(this, "");
        layer->SetMaterials(materials);
    }
    if (materials && materials->GetMappingMode() == LE::eByPolygon && IsIndexed(materials->GetReferenceMode()))
        StoreIndex(materials->GetIndexArray(), count - 1, material);
    if (legacy)
        BeginTexture(LE::eTextureDiffuse, texture);
}

void FbxMesh::BeginPolygonExt(int material, const int* textures)
{
    BeginPolygon(material, -1, -1, false);
    // A zero polygon count means the begin failed. The textures array is indexed by channel value,
    // so it must reach eTextureEnd.
    if (GetPolygonCount() == 0 || !textures)
        return;
    for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel)
        BeginTexture(channel, textures[channel]);
}

void FbxMesh::BeginTexture(int channel, int texture)
{
    // Unlike BeginPolygon, this does not create layer 0.
    FbxLayer* layer = GetLayer(0);
    if (!layer)
        return;
    const int count = mPolygons.GetCount();
    FbxLayerElementTexture* textures = layer->GetTextures(channel);
    if (!textures)
    {
        // As with materials, a texture element is created only at the first polygon and only for a
        // real texture.
        if (count != 1 || texture == -1)
            return;
        textures = FbxLayerElementTexture::Create(this, "");
        if (!textures)
            return;
        layer->SetTextures(channel, textures);
    }
    if (textures->GetMappingMode() == LE::eByPolygon && IsIndexed(textures->GetReferenceMode()))
        StoreIndex(textures->GetIndexArray(), count - 1, texture);
}

void FbxMesh::AddPolygon(int index, int textureUV)
{
    // A corner belongs to a begun polygon.
    if (mPolygons.GetCount() == 0)
        return;
    if (mPolygonVertices.Add(index) < 0)
        return;
    if (textureUV != -1)
    {
        FbxLayerElementUV* uvs = ChannelUVs(LE::eTextureDiffuse);
        if (uvs && uvs->GetMappingMode() == LE::eByPolygonVertex && uvs->GetReferenceMode() == LE::eIndexToDirect)
            StoreIndex(uvs->GetIndexArray(), mPolygonVertices.GetCount() - 1, textureUV);
    }
    // The size grows only after the corner is stored, so a failed add leaves the polygon's size
    // unchanged.
    ++mPolygons[mPolygons.GetCount() - 1].mSize;
}

FbxLayerElementUV* FbxMesh::ChannelUVs(int channel)
{
    FbxLayer* layer = FirstLayer();
    if (!layer)
        return nullptr;
    FbxLayerElementUV* uvs = layer->GetUVs(channel);
    if (!uvs)
    {
        // A missing UV element for the channel is created and set on layer 0.
        uvs = FbxLayerElementUV::Create(this, "");
        if (uvs)
            layer->SetUVs(uvs, channel);
    }
    return uvs;
}

// ---------------------------------------------------------------- access

int FbxMesh::GetPolygonVertexIndex(int polygon) const
{
    return mPolygons.IsValidIndex(polygon) ? mPolygons[polygon].mIndex : -1;
}

int FbxMesh::GetPolygonSize(int polygon) const
{
    return mPolygons.IsValidIndex(polygon) ? mPolygons[polygon].mSize : -1;
}

int FbxMesh::GetPolygonGroup(int polygon) const
{
    return mPolygons.IsValidIndex(polygon) ? mPolygons[polygon].mGroup : -1;
}

int FbxMesh::GetPolygonVertex(int polygon, int position) const
{
    if (!mPolygons.IsValidIndex(polygon) || position < 0 || position >= mPolygons[polygon].mSize)
        return -1;
    // The corner is read at the polygon's first corner plus position; an out-of-range read gives
    // -1.
    return mPolygonVertices.GetAt(mPolygons[polygon].mIndex + position, -1);
}

// ---------------------------------------------------------------- texture and material indices

int FbxMesh::SetTextureUVMapping(int mapping, int channel)
{
    FbxLayerElementUV* uvs = ChannelUVs(channel);
    if (!uvs)
        return LE::eDirect;
    // The element is cleared before its modes are reset.
    uvs->Clear();
    int mode = LE::eNoMapping;
    int reference = LE::eDirect;
    // Only per-corner mapping uses an index array. For example eByPolygonVertex returns
    // eIndexToDirect, while eByVertex returns eDirect and an unknown mapping gives eNoMapping.
    if (mapping == LE::eByVertex)
        mode = LE::eByVertex;
    else if (mapping == LE::eByPolygonVertex)
        mode = LE::eByPolygonVertex, reference = LE::eIndexToDirect;
    else if (mapping == LE::eAllSame)
        mode = LE::eAllSame;
    uvs->SetMappingMode(mode);
    uvs->SetReferenceMode(reference);
    return reference;
}

void FbxMesh::InitTextureUV(int count, int channel)
{
    FbxLayerElementUV* uvs = ChannelUVs(channel);
    if (!uvs)
        return;
    uvs->GetDirectArray().Clear();
    // Clearing first drops the old values, so the array holds exactly count entries.
    uvs->GetDirectArray().Resize(count);
}

bool FbxMesh::GetTextureUV(FbxLayerElementArrayTemplate<FbxVector2>** uvs, int channel) const
{
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementUV* element = layer ? layer->GetUVs(channel) : nullptr;
    // The output pointer is optional; the result still tells whether the channel has UVs.
    if (uvs)
        *uvs = element ? &element->GetDirectArray() : nullptr;
    return element != nullptr;
}

int FbxMesh::GetTextureUVCount(int channel) const
{
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementUV* element = layer ? layer->GetUVs(channel) : nullptr;
    return element ? element->GetDirectArray().GetCount() : 0;
}

int FbxMesh::GetUVLayerCount() const
{
    int count = 0;
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        const FbxLayer* layer = GetLayer(i);
        for (int c = LE::eTextureBegin; layer && c <= LE::eTextureEnd; ++c)
        {
            if (layer->GetUVs(c))
            {
                ++count;
                // A layer counts once, however many texture channels carry UVs.
                break;
            }
        }
    }
    return count;
}

int FbxMesh::InitMaterialIndices(int mapping)
{
    FbxLayer* layer = FirstLayer();
    if (!layer)
        return 0;
    FbxLayerElementMaterial* materials = layer->GetMaterials();
    if (!materials)
    {
        materials = FbxLayerElementMaterial::Create(this, "");
        if (!materials)
            return 0;
        layer->SetMaterials(materials);
    }
    // The element is switched to indexed references with an empty index array before a mapping is
    // chosen.
    materials->SetReferenceMode(LE::eIndexToDirect);
    materials->GetIndexArray().Clear();
    if (mapping == LE::eByVertex)
    {
        // With no control points the method returns with the index array cleared and the mapping
        // mode left as it was; every path returns 0.
        if (GetControlPointsCount() == 0)
            return 0;
        materials->SetMappingMode(LE::eByVertex);
        // Per-vertex mapping gets one index for each control point.
        materials->GetIndexArray().Resize(GetControlPointsCount());
        return 0;
    }
    InitElementMaterialIndices(materials, mapping);
    return 0;
}

void FbxMesh::InitElementMaterialIndices(FbxLayerElementMaterial* element, int mapping)
{
    if (!element)
        return;
    element->SetReferenceMode(LE::eIndexToDirect);
    element->GetIndexArray().Clear();
    if (mapping == LE::eByPolygon)
    {
        element->SetMappingMode(LE::eByPolygon);
        // Per-polygon mapping gets one index for each existing polygon; any other mapping becomes
        // eAllSame with a single index.
        element->GetIndexArray().Resize(GetPolygonCount());
    }
    else
    {
        element->SetMappingMode(LE::eAllSame);
        element->GetIndexArray().Resize(1);
    }
}

bool FbxMesh::GetMaterialIndices(FbxLayerElementArrayTemplate<int>** indices) const
{
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr;
    // The array is handed out only when the element is indexed, so callers never get an index
    // array of a direct element.
    bool indexed = element && IsIndexed(element->GetReferenceMode());
    if (indices)
        *indices = indexed ? &element->GetIndexArray() : nullptr;
    return indexed;
}

bool FbxMesh::GetTextureIndices(FbxLayerElementArrayTemplate<int>** indices, int channel) const
{
    const FbxLayer* layer = GetLayer(0);
    FbxLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr;
    bool indexed = element && IsIndexed(element->GetReferenceMode());
    if (indices)
        *indices = indexed ? &element->GetIndexArray() : nullptr;
    return indexed;
}

// ---------------------------------------------------------------- object overrides

FbxObject& FbxMesh::Copy(const FbxObject& other)
{
    // Copying from an object that cannot be copied from leaves this mesh unchanged.
    if (CanCopyFrom(other))
    {
        // The base geometry is copied first, then the polygon records, corners, edges and
        // settings.
        FbxGeometry::Copy(other);
        const auto& source = static_cast<const FbxMesh&>(other);
        CopyArray(mPolygons, source.mPolygons);
        CopyArray(mPolygonVertices, source.mPolygonVertices);
        CopyArray(mEdges, source.mEdges);
        mSettings = source.mSettings;
    }
    return *this;
}

void FbxMesh::Compact()
{
    Trim(mPolygons);
    Trim(mPolygonVertices);
    Trim(mEdges);
    // The mesh's own arrays are trimmed before the base geometry compacts its own.
    FbxGeometry::Compact();
}

void FbxMesh::ClearContent() { FbxGeometry::ClearContent(); }
