/*
 * Implements the geometry base: control-point storage, layer-element creation and lookup over the
 * container's layers, UV sets by texture channel, normal, tangent and binormal setup and copying,
 * the bounding box, and binary content I/O. Every point change in this file goes through
 * EditControlPoints, which drops this geometry's reference to its frozen copy. FreezePoints hands
 * shapes one shared FrozenPoints until that happens. GetControlPoints sets mPointsLent, after
 * which IsFrozenAs must compare bytes instead of trusting the pointer. WriteContent and
 * ReadContent use the same layout: an int32 point count, the raw points, an int32 layer count,
 * then each layer's content.
 */
#include "fbx/scene/FbxGeometryBase.h"

#include "fbx/base/FbxFile.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/base/FbxStringList.h"
#include "fbx/object/FbxDataType.h"

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>

FBX_OBJECT_IMPLEMENT(FbxGeometryBase)

namespace {

using LE = FbxLayerElement;

// True only for the inclusive texture-channel range; CreateElementUV refuses any other type.
bool IsChannel(int type) { return type >= LE::eTextureBegin && type <= LE::eTextureEnd; }

// A short transfer counts as failure, so content I/O stops at the first partial write or read.
bool WriteAll(FbxStream& stream, const void* data, size_t size) { return stream.Write(data, size) == size; }
bool ReadAll(FbxStream& stream, void* data, size_t size) { return stream.Read(data, size) == size; }

}  // namespace

// The container's properties come first. The bounding box then starts at zero and the three
// visibility and shadow flags start true.
void FbxGeometryBase::ConstructProperties(bool forceSet)
{
    FbxLayerContainer::ConstructProperties(forceSet);
    const FbxDouble3 zero{{0.0, 0.0, 0.0}};
    FbxProperty::InitDouble3(BBoxMin, this, "BBoxMin", FbxVectorDT, zero, forceSet, 0);
    FbxProperty::InitDouble3(BBoxMax, this, "BBoxMax", FbxVectorDT, zero, forceSet, 0);
    FbxProperty::InitBool(PrimaryVisibility, this, "Primary Visibility", FbxBoolDT, true, forceSet, 0);
    FbxProperty::InitBool(CastShadow, this, "Casts Shadows", FbxBoolDT, true, forceSet, 0);
    FbxProperty::InitBool(ReceiveShadow, this, "Receive Shadows", FbxBoolDT, true, forceSet, 0);
}

// ---------------------------------------------------------------- control points

void FbxGeometryBase::InitControlPoints(int count)
{
    // A zero or negative count leaves the array empty.
    FbxArray<FbxVector4>& points = EditControlPoints();
    points.Clear();
    if (count > 0)
        points.Resize(count);
}

void FbxGeometryBase::SetControlPointAt(const FbxVector4& point, int index)
{
    // A negative index is ignored rather than growing the array.
    if (index < 0)
        return;
    FbxArray<FbxVector4>& points = EditControlPoints();
    // Grows only when needed. For example, with 3 points and index 5 the array becomes 6 long. A
    // failed Resize stores nothing.
    if (index >= points.GetCount() && !points.Resize(index + 1))
        return;
    points[index] = point;
}

void FbxGeometryBase::SetControlPointAndNormalAt(const FbxVector4& point, const FbxVector4& normal, int index,
                                                 bool reuse)
{
    // Layer 0 must exist even to set the point. Without it neither the point nor the normal is
    // stored.
    FbxLayer* layer = GetLayer(0);
    if (!layer)
        return;
    SetControlPointAt(point, index);
    if (layer->GetNormals())
        SetControlPointNormalAt(normal, index, reuse);
}

FbxVector4 FbxGeometryBase::GetControlPointAt(int index) const
{
    // An index outside the points yields a default-constructed vector.
    return mControlPoints.IsValidIndex(index) ? mControlPoints[index] : FbxVector4();
}

// In direct mode the normal is written straight into the direct array at the point index, and
// reuse is ignored. In any other mode the index array maps the point to a slot in the direct
// array. Example: direct array [a, b] and normal b; with reuse the point's index becomes 1, and
// without reuse b is appended at 2 and the index becomes 2.
void FbxGeometryBase::SetControlPointNormalAt(const FbxVector4& normal, int index, bool reuse)
{
    FbxLayer* layer = GetLayer(0);
    FbxLayerElementNormal* element = layer ? layer->GetNormals() : nullptr;
    if (!element)
        return;
    int mode = element->GetReferenceMode();
    FbxLayerElementArrayTemplate<FbxVector4>& direct = element->GetDirectArray();
    int position = -1;
    if (reuse && mode != LE::eDirect)
        position = direct.Find(normal);
    if (position == -1)
    {
        if (mode == LE::eDirect)
        {
            if (index >= direct.GetCount())
                direct.Resize(index + 1);
            direct.SetAt(index, normal);
            return;
        }
        position = direct.Add(normal);
    }
    FbxLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    if (index >= indices.GetCount())
        indices.Resize(index + 1);
    indices.SetAt(index, position);
}

// Set before lending, and nothing in this file clears it again. From then on IsFrozenAs must
// compare contents. Going through EditControlPoints also drops the current frozen copy.
FbxVector4* FbxGeometryBase::GetControlPoints() const
{
    mPointsLent = true;
    return const_cast<FbxGeometryBase*>(this)->EditControlPoints().GetArray();
}

void FbxGeometryBase::SetControlPointCount(int count)
{
    // A negative count is ignored.
    if (count >= 0)
        EditControlPoints().Resize(count);
}

int FbxGeometryBase::GetMemoryUsage() const
{
    // By the point count, not the array: a shape holding moved points
    // answers as the full copy it stands for.
    int usage = static_cast<int>(sizeof(FbxGeometryBase)) + GetControlPointsCount() * 32;
    // Null layers add nothing. For example, 10 points and no layers give sizeof(FbxGeometryBase) +
    // 320.
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        if (const FbxLayer* layer = GetLayer(i))
            usage += layer->MemoryUsage();
    }
    return usage;
}

// ---------------------------------------------------------------- frozen copies

// Shapes read a frozen copy of these points, never the points themselves, so
// nothing done here reaches them: a change only makes the copy stop standing
// for the points, and the next shape made from them gets a new one.
FbxGeometryBase::~FbxGeometryBase() { FrozenPoints::Leave(mFrozen); }

// Leave only drops this geometry's reference and nulls mFrozen. Shapes still holding the copy keep
// it alive through their own counts.
FbxArray<FbxVector4>& FbxGeometryBase::EditControlPoints()
{
    FrozenPoints::Leave(mFrozen);
    return mControlPoints;
}

// A copy that no longer matches can exist only after points were lent; it is dropped here. Without
// edits in between, repeated calls return the same pointer, so shapes made from unchanged points
// share one copy. The copy's starting count of 1 belongs to mFrozen.
FbxGeometryBase::FrozenPoints* FbxGeometryBase::FreezePoints() const
{
    if (!IsFrozenAs(mFrozen))
        FrozenPoints::Leave(mFrozen);
    if (!mFrozen)
        mFrozen = FrozenPoints::Make(mControlPoints);
    return mFrozen;
}

// Only the copy currently held can match. An edit has already nulled mFrozen, so an older pointer
// fails here.
bool FbxGeometryBase::IsFrozenAs(const FrozenPoints* frozen) const
{
    if (!frozen || frozen != mFrozen)
        return false;
    // Only points lent for writing can have changed without an edit.
    if (!mPointsLent)
        return true;
    // The comparison is bytewise. Writing the same values back through the lent pointer therefore
    // still counts as unchanged.
    const int count = mControlPoints.GetCount();
    const size_t bytes = sizeof(FbxVector4) * static_cast<size_t>(count);
    return frozen->mPoints.GetCount() == count &&
           (count == 0 || std::memcmp(frozen->mPoints.GetArray(), mControlPoints.GetArray(), bytes) == 0);
}

// Allocated with FbxMemAlloc and built with placement new, so Leave can destroy it and release it
// with FbxMemFree.
FbxGeometryBase::FrozenPoints* FbxGeometryBase::FrozenPoints::Make(const FbxArray<FbxVector4>& points)
{
    void* memory = FbxMemAlloc(sizeof(FrozenPoints));
    if (!memory)
        return nullptr;
    auto* frozen = new (memory) FrozenPoints();
    const int count = points.GetCount();
    // If Resize fails, Leave drops the single starting user, frees the block, and the caller gets
    // null.
    if (count > 0 && !frozen->mPoints.Resize(count))
    {
        Leave(frozen);
        return nullptr;
    }
    if (count > 0)
        std::memcpy(static_cast<void*>(frozen->mPoints.GetArray()), points.GetArray(),
                    sizeof(FbxVector4) * static_cast<size_t>(count));
    return frozen;
}

// The pointer is always nulled, even when other users keep the copy alive. A null pointer only
// stays null.
void FbxGeometryBase::FrozenPoints::Leave(FrozenPoints*& frozen)
{
    if (frozen && --frozen->mUsers == 0)
    {
        frozen->~FrozenPoints();
        FbxMemFree(frozen);
    }
    frozen = nullptr;
}

// ---------------------------------------------------------------- layer elements

FbxLayerElement* FbxGeometryBase::CreateLayerElement(int type)
{
    // Adds an element of this type to every layer lacking one and returns the last one created. If
    // every layer already has one, or there are no layers, a new layer gets it. Example: two
    // layers with normals only on layer 0, so layer 1 gets normals and that element is returned.
    FbxLayerElement* created = nullptr;
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        FbxLayer* layer = GetLayer(i);
        if (layer && !layer->GetLayerElementOfType(type, true))
            created = layer->CreateLayerElementOfType(type, true);
    }
    if (created)
        return created;
    int index = CreateLayer();
    FbxLayer* layer = GetLayer(index);
    return layer ? layer->CreateLayerElementOfType(type, true) : nullptr;
}

bool FbxGeometryBase::RemoveLayerElement(int type, FbxLayerElement* element)
{
    // Stops at the first layer whose element of this type is the given pointer. A null element
    // therefore matches the first layer where that lookup gives null, and the call returns true.
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        FbxLayer* layer = GetLayer(i);
        if (layer && layer->GetLayerElementOfType(type) == element)
        {
            layer->SetLayerElementOfType(nullptr, type);
            return true;
        }
    }
    return false;
}

FbxLayerElement* FbxGeometryBase::GetLayerElement(int type, int index) const
{
    const FbxLayer* layer = GetLayerOfType(index, type);
    return layer ? layer->GetLayerElementOfType(type) : nullptr;
}

int FbxGeometryBase::GetLayerElementCount(int type) const { return GetLayerCountOfType(type); }

// ---------------------------------------------------------------- UV sets

FbxLayerElementUV* FbxGeometryBase::CreateElementUV(const char* name, int channel)
{
    // Rejects a type outside the texture channels and any name already used by a set in any layer;
    // a null name counts as empty. Layers are then filled by the same rule as CreateLayerElement.
    if (!IsChannel(channel) || GetElementUV(name))
        return nullptr;
    FbxLayerElementUV* created = nullptr;
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        FbxLayer* layer = GetLayer(i);
        if (layer && !layer->GetUVs(channel))
            created = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(channel, true));
    }
    if (!created)
    {
        FbxLayer* layer = GetLayer(CreateLayer());
        if (!layer)
            return nullptr;
        created = static_cast<FbxLayerElementUV*>(layer->CreateLayerElementOfType(channel, true));
        if (!created)
            return nullptr;
    }
    // Only the element returned here receives the name.
    created->SetName(name ? name : "");
    return created;
}

FbxLayerElementUV* FbxGeometryBase::GetElementUV(const char* name) const
{
    // The first match wins, searching layer by layer and, within a layer, in channel order.
    const char* wanted = name ? name : "";
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        const FbxLayer* layer = GetLayer(i);
        for (int channel = LE::eTextureBegin; layer && channel <= LE::eTextureEnd; ++channel)
        {
            FbxLayerElementUV* uvs = layer->GetUVs(channel);
            if (uvs && std::strcmp(uvs->GetName(), wanted) == 0)
                return uvs;
        }
    }
    return nullptr;
}

FbxLayerElementUV* FbxGeometryBase::GetElementUV(int index, int channel) const
{
    // Counts existing sets layer by layer, then by channel; channel 0 admits every channel.
    // Example: layer 0 holds diffuse and one other channel, layer 1 holds diffuse. Channel 0 with
    // index 2 gives layer 1's diffuse set, and the diffuse channel with index 1 gives the same
    // set.
    if (index < 0)
        return nullptr;
    int seen = 0;
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        const FbxLayer* layer = GetLayer(i);
        if (!layer)
            continue;
        for (int c = LE::eTextureBegin; c <= LE::eTextureEnd; ++c)
        {
            if (channel != 0 && c != channel)
                continue;
            FbxLayerElementUV* uvs = layer->GetUVs(c);
            if (uvs && seen++ == index)
                return uvs;
        }
    }
    return nullptr;
}

int FbxGeometryBase::GetElementUVCount(int channel) const
{
    int count = 0;
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        const FbxLayer* layer = GetLayer(i);
        for (int c = LE::eTextureBegin; layer && c <= LE::eTextureEnd; ++c)
        {
            // Counts with the same filter GetElementUV(index, channel) uses, so valid indexes run
            // from 0 to this count minus 1.
            if ((channel == 0 || c == channel) && layer->GetUVs(c))
                ++count;
        }
    }
    return count;
}

bool FbxGeometryBase::RemoveElementUV(FbxLayerElementUV* element)
{
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        FbxLayer* layer = GetLayer(i);
        for (int c = LE::eTextureBegin; layer && c <= LE::eTextureEnd; ++c)
        {
            // The first slot holding this pointer is cleared. A null element matches the first
            // empty slot, and the call returns true.
            if (layer->GetUVs(c) == element)
            {
                layer->SetUVs(nullptr, c);
                return true;
            }
        }
    }
    return false;
}

void FbxGeometryBase::GetUVSetNames(FbxStringList& names) const
{
    // The list is cleared first and then filled in the order GetElementUV(index, 0) counts sets.
    names.Clear();
    for (int i = 0; i < GetLayerCount(); ++i)
    {
        const FbxLayer* layer = GetLayer(i);
        for (int c = LE::eTextureBegin; layer && c <= LE::eTextureEnd; ++c)
        {
            if (const FbxLayerElementUV* uvs = layer->GetUVs(c))
                names.Add(uvs->GetName());
        }
    }
}

// ---------------------------------------------------------------- normals, tangents, binormals

template <class K>
void FbxGeometryBase::InitVectors(int count, int layerIndex, const char* name, int type)
{
    // A missing layerIndex leads to a new layer whose index can differ. For example, asking for
    // layer 3 when only one layer exists creates layer 1 instead.
    FbxLayer* layer = GetLayer(layerIndex);
    if (!layer)
        layer = GetLayer(CreateLayer());
    if (!layer)
        return;
    K* element = static_cast<K*>(layer->GetLayerElementOfType(type));
    if (!element)
    {
        element = K::Create(this, name ? name : "");
        if (!element)
            return;
        layer->SetLayerElementOfType(element, type);
    }
    // With 8 points, a count of 0 or 8 maps by vertex with 8 entries. A count of 24 maps by
    // polygon vertex with 24 entries.
    int target = GetControlPointsCount();
    element->SetMappingMode(LE::eByVertex);
    if (count > 0 && count != target)
    {
        element->SetMappingMode(LE::eByPolygonVertex);
        target = count;
    }
    // Any index array is dropped because the element is switched to direct reference. The direct
    // array is then rebuilt at the target size.
    if (element->GetReferenceMode() != LE::eDirect)
        element->GetIndexArray().Clear();
    element->SetReferenceMode(LE::eDirect);
    element->GetDirectArray().Clear();
    element->GetDirectArray().Resize(target);
}

void FbxGeometryBase::InitNormals(int count) { InitVectors<FbxLayerElementNormal>(count, 0, "", LE::eNormal); }

void FbxGeometryBase::InitTangents(int count, int layerIndex, const char* name)
{
    InitVectors<FbxLayerElementTangent>(count, layerIndex, name, LE::eTangent);
}

void FbxGeometryBase::InitBinormals(int count, int layerIndex, const char* name)
{
    InitVectors<FbxLayerElementBinormal>(count, layerIndex, name, LE::eBinormal);
}

template <class K>
bool FbxGeometryBase::GetVectorArrays(int layerIndex, int type, FbxLayerElementArrayTemplate<FbxVector4>** direct,
                                      FbxLayerElementArrayTemplate<int>** indices) const
{
    // When `direct` is given, the result says whether the element exists and `indices` is ignored.
    // Otherwise the result says whether the element uses an index array, and `indices` gets it or
    // null.
    const FbxLayer* layer = GetLayer(layerIndex);
    K* element = layer ? static_cast<K*>(layer->GetLayerElementOfType(type)) : nullptr;
    if (direct)
    {
        *direct = element ? &element->GetDirectArray() : nullptr;
        return element != nullptr;
    }
    bool indexed = element && element->GetReferenceMode() != LE::eDirect;
    if (indices)
        *indices = indexed ? &element->GetIndexArray() : nullptr;
    return indexed;
}

bool FbxGeometryBase::GetNormals(FbxLayerElementArrayTemplate<FbxVector4>** normals) const
{
    return GetVectorArrays<FbxLayerElementNormal>(0, LE::eNormal, normals, nullptr);
}

bool FbxGeometryBase::GetNormalsIndices(FbxLayerElementArrayTemplate<int>** indices) const
{
    return GetVectorArrays<FbxLayerElementNormal>(0, LE::eNormal, nullptr, indices);
}

bool FbxGeometryBase::GetTangents(FbxLayerElementArrayTemplate<FbxVector4>** tangents, int layerIndex) const
{
    return GetVectorArrays<FbxLayerElementTangent>(layerIndex, LE::eTangent, tangents, nullptr);
}

bool FbxGeometryBase::GetTangentsIndices(FbxLayerElementArrayTemplate<int>** indices, int layerIndex) const
{
    return GetVectorArrays<FbxLayerElementTangent>(layerIndex, LE::eTangent, nullptr, indices);
}

bool FbxGeometryBase::GetBinormals(FbxLayerElementArrayTemplate<FbxVector4>** binormals, int layerIndex) const
{
    return GetVectorArrays<FbxLayerElementBinormal>(layerIndex, LE::eBinormal, binormals, nullptr);
}

bool FbxGeometryBase::GetBinormalsIndices(FbxLayerElementArrayTemplate<int>** indices, int layerIndex) const
{
    return GetVectorArrays<FbxLayerElementBinormal>(layerIndex, LE::eBinormal, nullptr, indices);
}

template <class K>
void FbxGeometryBase::CopyVectors(const FbxGeometryBase& other, int layerIndex, int type)
{
    // Nothing happens when the source layer has no such element or EnsureLayer fails.
    const FbxLayer* from = other.GetLayer(layerIndex);
    const K* source = from ? static_cast<const K*>(from->GetLayerElementOfType(type)) : nullptr;
    if (!source || !EnsureLayer(layerIndex))
        return;
    FbxLayer* layer = GetLayer(layerIndex);
    K* element = static_cast<K*>(layer->GetLayerElementOfType(type));
    if (!element)
    {
        // A new normal element is unnamed, while tangents and binormals take the source's name.
        // Assign then copies the source's contents into either the new or the existing element.
        element = K::Create(this, type == LE::eNormal ? "" : source->GetName());
        if (!element)
            return;
        layer->SetLayerElementOfType(element, type);
    }
    element->Assign(*source);
}

void FbxGeometryBase::CopyNormals(const FbxGeometryBase& other)
{
    CopyVectors<FbxLayerElementNormal>(other, 0, LE::eNormal);
}

void FbxGeometryBase::CopyTangents(const FbxGeometryBase& other, int layerIndex)
{
    CopyVectors<FbxLayerElementTangent>(other, layerIndex, LE::eTangent);
}

void FbxGeometryBase::CopyBinormals(const FbxGeometryBase& other, int layerIndex)
{
    CopyVectors<FbxLayerElementBinormal>(other, layerIndex, LE::eBinormal);
}

// ---------------------------------------------------------------- bounds

void FbxGeometryBase::ComputeBBox()
{
    // Unloaded content leaves both properties as they were.
    if (!IsContentLoaded())
        return;
    FbxDouble3 low{{0.0, 0.0, 0.0}};
    FbxDouble3 high{{0.0, 0.0, 0.0}};
    // Through the accessors: a shape holding moved points only expands first.
    const int count = GetControlPointsCount();
    const FbxVector4* points = count > 0 ? ReadControlPoints() : nullptr;
    // With no points both corners stay at zero. Example: points (1, 2, 3) and (-1, 5, 0) give a
    // minimum of (-1, 2, 0) and a maximum of (1, 5, 3); the fourth coordinate is ignored.
    if (points)
    {
        low = FbxDouble3{{DBL_MAX, DBL_MAX, DBL_MAX}};
        high = FbxDouble3{{-DBL_MAX, -DBL_MAX, -DBL_MAX}};
        for (const FbxVector4& point : std::span<const FbxVector4>(points, static_cast<size_t>(count)))
        {
            for (int axis = 0; axis < 3; ++axis)
            {
                if (point[axis] < low[axis])
                    low[axis] = point[axis];
                if (point[axis] > high[axis])
                    high[axis] = point[axis];
            }
        }
    }
    BBoxMin.Set(low);
    BBoxMax.Set(high);
}

// ---------------------------------------------------------------- object overrides

FbxObject& FbxGeometryBase::Copy(const FbxObject& other)
{
    // Does nothing when CanCopyFrom refuses. Otherwise the layers come from the container's Copy
    // and the points are copied bytewise through EditControlPoints, which drops the frozen copy.
    if (CanCopyFrom(other))
    {
        FbxLayerContainer::Copy(other);
        const auto& source = static_cast<const FbxGeometryBase&>(other);
        FbxArray<FbxVector4>& points = EditControlPoints();
        if (points.Resize(source.mControlPoints.GetCount()) && source.mControlPoints.GetCount() > 0)
            std::memcpy(static_cast<void*>(points.GetArray()), source.mControlPoints.GetArray(),
                        sizeof(FbxVector4) * static_cast<size_t>(source.mControlPoints.GetCount()));
    }
    return *this;
}

// Resizes to the current count through EditControlPoints, which also releases the frozen copy.
void FbxGeometryBase::Compact() { EditControlPoints().Resize(mControlPoints.GetCount()); }

void FbxGeometryBase::ClearContent()
{
    EditControlPoints().Clear();
    ClearLayers();
}

bool FbxGeometryBase::WriteContent(FbxStream& stream) const
{
    // The counts and points are written as raw memory, in the machine's own byte order.
    int32_t count = mControlPoints.GetCount();
    if (!WriteAll(stream, &count, sizeof(count)))
        return false;
    if (count > 0 && !WriteAll(stream, mControlPoints.GetArray(), sizeof(FbxVector4) * static_cast<size_t>(count)))
        return false;
    int32_t layers = GetLayerCount();
    if (!WriteAll(stream, &layers, sizeof(layers)))
        return false;
    for (int i = 0; i < layers; ++i)
    {
        const FbxLayer* layer = GetLayer(i);
        if (layer && !layer->ContentWriteTo(stream))
            return false;
    }
    return true;
}

bool FbxGeometryBase::ReadContent(FbxStream& stream)
{
    int32_t count = 0;
    // A negative count is rejected. A failure later leaves the points and layers read so far in
    // place.
    if (!ReadAll(stream, &count, sizeof(count)) || count < 0)
        return false;
    FbxArray<FbxVector4>& points = EditControlPoints();
    if (!points.Resize(count))
        return false;
    if (count > 0 && !ReadAll(stream, points.GetArray(), sizeof(FbxVector4) * static_cast<size_t>(count)))
        return false;
    int32_t layers = 0;
    if (!ReadAll(stream, &layers, sizeof(layers)) || layers < 0)
        return false;
    for (int i = 0; i < layers; ++i)
    {
        // Existing layers are reused by position and more are created as needed. Layers beyond the
        // stored count are left untouched.
        FbxLayer* layer = GetLayer(i);
        if (!layer)
            layer = GetLayer(CreateLayer());
        if (!layer || !layer->ContentReadFrom(stream))
            return false;
    }
    return true;
}
