/*
 * Keeps a layer's slot tables and everything that walks them: static name and data-type tables,
 * typed access, creation, copying, clearing, and a binary content stream. Basic types 1 to 13 map
 * to mElements[type - 1], and channels 14 to 30 map to mUVs and mTextures at index channel - 14.
 * The type-6 slot and mUVs[0] hold one shared element: SetUVs, CreateLayerElementOfType and Copy
 * fill both, and Clear's basic loop skips type 6 so the element is destroyed only once. The stream
 * holds 47 records in fixed order, and ContentReadFrom expects exactly the order ContentWriteTo
 * produces.
 */
#include "fbx/scene/FbxLayer.h"

#include "fbx/base/FbxFile.h"
#include "fbx/scene/FbxLayerElementContent.h"

#include <vector>

namespace {

using LE = FbxLayerElement;

// Indexed by type - 1, so type 1 reads entry 0 and type 13 reads entry 12; the entries must follow
// the enum order from eNormal to eVisibility.
const char* const kTypeNames[LE::eVisibility] = {
    "LayerElementNormal",    "LayerElementBinormal",     "LayerElementTangent",      "LayerElementMaterial",
    "LayerElementPolygonGroup", "LayerElementUV",        "LayerElementColor",        "LayerElementSmoothing",
    "LayerElementVertexCrease", "LayerElementEdgeCrease", "LayerElementHole",        "LayerElementUserData",
    "LayerElementVisibility",
};

const char* const kTextureSlotNames[LE::eTextureChannelCount] = {
    "LayerElementTexture",
    "LayerElementDiffuseFactorTextures",
    "LayerElementEmissive_Textures",
    "LayerElementEmissiveFactorTextures",
    "LayerElementAmbientTextures",
    "LayerElementAmbientFactorTextures",
    "LayerElementSpecularTextures",
    "LayerElementSpecularFactorTextures",
    "LayerElementShininessTextures",
    "LayerElementNormalMapTextures",
    "LayerElementBumpTextures",
    "LayerElementTransparentTextures",
    "LayerElementTransparencyFactorTextures",
    "LayerElementReflectionTextures",
    "LayerElementReflectionFactorTextures",
    "LayerElementDisplacementTextures",
    "LayerElementVectorDisplacementTextures",
};

// Parallel to the texture slot names; entry 0 repeats the type-6 name from kTypeNames, matching
// the slot that type 6 shares with channel 14's UVs.
const char* const kUVSlotNames[LE::eTextureChannelCount] = {
    "LayerElementUV",
    "LayerElementDiffuseFactorUV",
    "LayerElementEmissiveUV",
    "LayerElementEmissiveFactorUV",
    "LayerElementAmbientUV",
    "LayerElementAmbientFactorUV",
    "LayerElementSpecularUV",
    "LayerElementSpecularFactorUV",
    "LayerElementShininessUV",
    "LayerElementNormalMapUV",
    "LayerElementBumpUV",
    "LayerElementTransparentUV",
    "LayerElementTransparencyFactorUV",
    "LayerElementReflectionUV",
    "LayerElementReflectionFactorUV",
    "LayerElementDisplacementUV",
    "LayerElementVectorDisplacementUV",
};

// The registry's data types of the channels, Diffuse to VectorDisplacement.
const FbxDataType* const kChannelDataTypes[LE::eTextureChannelCount] = {
    &FbxMaterialDiffuseDT,      &FbxMaterialDiffuseFactorDT,      &FbxMaterialEmissiveDT,
    &FbxMaterialEmissiveFactorDT, &FbxMaterialAmbientDT,          &FbxMaterialAmbientFactorDT,
    &FbxMaterialSpecularDT,     &FbxMaterialSpecularFactorDT,     &FbxMaterialShininessDT,
    &FbxMaterialNormalMapDT,    &FbxMaterialBumpDT,               &FbxMaterialTransparentColorDT,
    &FbxMaterialTransparencyFactorDT, &FbxMaterialReflectionDT,   &FbxMaterialReflectionFactorDT,
    &FbxMaterialDisplacementDT, &FbxMaterialVectorDisplacementDT,
};

// Both bounds are inclusive; 0, negative values and 31 fail both checks, which is what sends those
// values to the null branches below.
bool IsBasicType(int type) { return type >= LE::eNormal && type <= LE::eVisibility; }
bool IsTextureChannel(int type) { return type >= LE::eTextureBegin && type <= LE::eTextureEnd; }

// Makes a new element of class K under the owner with the source's name, then assigns the source
// into it; the caller must pick a K that matches the source's slot. Returns null if creation
// fails.
template <class K>
K* CopyOf(const FbxLayerElement* source, FbxLayerContainer* owner)
{
    K* copy = K::Create(owner, source->GetName());
    if (copy)
        copy->Assign(*static_cast<const K*>(source));
    return copy;
}

// One record of a layer's content stream.
struct Record
{
    // Which slot a record belongs to, whether it was present in the stream, and its parsed
    // content, which is held until the apply pass.
    int type;
    bool isUV;
    bool present;
    FbxLayerElementContent content;
};

// Writes the int type in native size and byte order, then a one-byte presence flag, then the
// content only when an element exists. A null element writes just the header with flag 0 and
// succeeds; any short write returns false.
bool WriteRecord(FbxStream& stream, int type, const FbxLayerElement* element)
{
    unsigned char present = element ? 1 : 0;
    if (stream.Write(&type, sizeof type) != sizeof type || stream.Write(&present, 1) != 1)
        return false;
    return !element || element->ContentWriteTo(stream);
}

}  // namespace

// For example, type 1 gives "LayerElementNormal", while 0 or 14 gives null.
const char* FbxLayer::GetTypeName(int type) { return IsBasicType(type) ? kTypeNames[type - 1] : nullptr; }

const char* FbxLayer::GetTextureSlotName(int channel)
{
    // Channel 15 reads entry 1, and channel 30 reads the last entry, 16.
    return IsTextureChannel(channel) ? kTextureSlotNames[channel - LE::eTextureBegin] : nullptr;
}

const char* FbxLayer::GetUVSlotName(int channel)
{
    return IsTextureChannel(channel) ? kUVSlotNames[channel - LE::eTextureBegin] : nullptr;
}

const FbxDataType* FbxLayer::GetChannelDataType(int channel)
{
    return IsTextureChannel(channel) ? kChannelDataTypes[channel - LE::eTextureBegin] : nullptr;
}

FbxLayerElementUV* FbxLayer::GetUVs(int channel) const
{
    // Returns null for 6 as well, since the type-6 alias is reached only through mElements.
    return IsTextureChannel(channel) ? mUVs[channel - LE::eTextureBegin] : nullptr;
}

FbxLayerElementTexture* FbxLayer::GetTextures(int channel) const
{
    return IsTextureChannel(channel) ? mTextures[channel - LE::eTextureBegin] : nullptr;
}

void FbxLayer::SetUVs(FbxLayerElementUV* uvs, int channel)
{
    if (!IsTextureChannel(channel))
        return;
    mUVs[channel - LE::eTextureBegin] = uvs;
    // Only channel 14 also writes the type-6 slot, so GetLayerElementOfType(6) sees the same
    // element; a null uvs at channel 14 empties both slots.
    if (channel == LE::eTextureDiffuse)
        mElements[LE::eUV - 1] = uvs;
}

void FbxLayer::SetTextures(int channel, FbxLayerElementTexture* textures)
{
    // Outside the channels there is no slot to write.
    if (!IsTextureChannel(channel))
        return;
    mTextures[channel - LE::eTextureBegin] = textures;
    // A null element just empties the slot; otherwise the element takes the channel's data type
    // from kChannelDataTypes.
    if (textures)
        textures->SetDataType(GetChannelDataType(channel));
}

// Returns the slot's address so Clear can null it in place. The UV and texture arrays are reached
// as base-class pointer slots, and isUV matters only for channels; values outside 1 to 30 give
// null.
FbxLayerElement** FbxLayer::SlotAddress(int type, bool isUV)
{
    if (IsBasicType(type))
        return &mElements[type - 1];
    if (!IsTextureChannel(type))
        return nullptr;
    int channel = type - LE::eTextureBegin;
    return isUV ? reinterpret_cast<FbxLayerElement**>(&mUVs[channel])
                : reinterpret_cast<FbxLayerElement**>(&mTextures[channel]);
}

// Uses the same routing as SlotAddress, read-only; isUV is ignored for basic types, so (6, true)
// still reads the type-6 slot.
FbxLayerElement* FbxLayer::GetLayerElementOfType(int type, bool isUV) const
{
    if (IsBasicType(type))
        return mElements[type - 1];
    if (!IsTextureChannel(type))
        return nullptr;
    int channel = type - LE::eTextureBegin;
    return isUV ? static_cast<FbxLayerElement*>(mUVs[channel]) : static_cast<FbxLayerElement*>(mTextures[channel]);
}

// Writes only the one slot: storing type 6 here leaves channel 14's UV slot as it was, unlike
// SetUVs.
void FbxLayer::SetLayerElementOfType(FbxLayerElement* element, int type, bool isUV)
{
    if (IsBasicType(type))
        mElements[type - 1] = element;
    else if (IsTextureChannel(type) && isUV)
        mUVs[type - LE::eTextureBegin] = static_cast<FbxLayerElementUV*>(element);
    else if (IsTextureChannel(type))
        mTextures[type - LE::eTextureBegin] = static_cast<FbxLayerElementTexture*>(element);
}

FbxLayerElement* FbxLayer::CreateLayerElementOfType(int type, bool isUV)
{
    FbxLayerElement* element = nullptr;
    switch (type)
    {
    case LE::eNormal: element = FbxLayerElementNormal::Create(mOwner, ""); break;
    case LE::eBinormal: element = FbxLayerElementBinormal::Create(mOwner, ""); break;
    case LE::eTangent: element = FbxLayerElementTangent::Create(mOwner, ""); break;
    case LE::eMaterial: element = FbxLayerElementMaterial::Create(mOwner, ""); break;
    case LE::ePolygonGroup: element = FbxLayerElementPolygonGroup::Create(mOwner, ""); break;
    case LE::eUV: element = FbxLayerElementUV::Create(mOwner, ""); break;
    case LE::eVertexColor: element = FbxLayerElementVertexColor::Create(mOwner, ""); break;
    case LE::eSmoothing: element = FbxLayerElementSmoothing::Create(mOwner, ""); break;
    // Both crease types use the same element class; the type only picks the slot it lands in.
    case LE::eVertexCrease:
    case LE::eEdgeCrease: element = FbxLayerElementCrease::Create(mOwner, ""); break;
    case LE::eHole: element = FbxLayerElementHole::Create(mOwner, ""); break;
    // Creates nothing and returns whatever the user-data slot holds, which may be null.
    case LE::eUserData: return mElements[LE::eUserData - 1];
    case LE::eVisibility: element = FbxLayerElementVisibility::Create(mOwner, ""); break;
    default:
        if (!IsTextureChannel(type))
            return nullptr;
        if (isUV)
        {
            FbxLayerElementUV* uvs = FbxLayerElementUV::Create(mOwner, "");
            // Goes through SetUVs so that channel 14 also fills the type-6 slot.
            if (uvs)
                SetUVs(uvs, type);
            return uvs;
        }
        // Stored directly rather than through SetTextures, so no channel data type is set here.
        element = FbxLayerElementTexture::Create(mOwner, "");
        if (element)
            mTextures[type - LE::eTextureBegin] = static_cast<FbxLayerElementTexture*>(element);
        return element;
    }
    if (!element)
        return nullptr;
    // Type 6 also fills mUVs[0], which keeps the shared-slot rule: one element for type 6 and
    // channel 14's UVs.
    mElements[type - 1] = element;
    if (type == LE::eUV)
        mUVs[0] = static_cast<FbxLayerElementUV*>(element);
    return element;
}

// Counts only the channel UV slots; the type-6 alias is not counted on its own, so a shared
// element counts once.
int FbxLayer::GetUVSetCount() const
{
    int count = 0;
    for (const FbxLayerElementUV* uvs : mUVs)
        count += uvs ? 1 : 0;
    return count;
}

FbxArray<int> FbxLayer::GetUVSetChannels() const
{
    FbxArray<int> channels;
    // Reports channel numbers rather than indexes; UVs at mUVs[0] and mUVs[2] give {14, 16}.
    for (int i = 0; i < LE::eTextureChannelCount; ++i)
    {
        if (mUVs[i])
            channels.Add(i + LE::eTextureBegin);
    }
    return channels;
}

FbxArray<const FbxLayerElementUV*> FbxLayer::GetUVSets() const
{
    FbxArray<const FbxLayerElementUV*> sets;
    for (const FbxLayerElementUV* uvs : mUVs)
    {
        if (uvs)
            sets.Add(uvs);
    }
    return sets;
}

// Clears and destroys the element, then nulls the reference so no later pass sees a dangling
// pointer.
void FbxLayer::DestroySlot(FbxLayerElement*& slot)
{
    if (!slot)
        return;
    slot->Clear();
    slot->Destroy();
    slot = nullptr;
}

void FbxLayer::Clear()
{
    for (int type = LE::eNormal; type <= LE::eVisibility; ++type)
    {
        // Type 6 is skipped here because its element is destroyed through channel 14's UV slot in
        // the next loop.
        if (type != LE::eUV)
            DestroySlot(mElements[type - 1]);
    }
    for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel)
    {
        // Never null here, since every channel in the loop is in range.
        DestroySlot(*SlotAddress(channel, false));
        DestroySlot(*SlotAddress(channel, true));
    }
    // The type-6 element was the UV set of channel 14.
    mElements[LE::eUV - 1] = nullptr;
}

void FbxLayer::Copy(const FbxLayer& other)
{
    // Clearing first would destroy the source.
    if (&other == this)
        return;
    // Destroys this layer's own elements first; the self-copy check above keeps this from
    // destroying the source.
    Clear();
    for (int type = LE::eNormal; type <= LE::eVisibility; ++type)
    {
        const FbxLayerElement* source = other.mElements[type - 1];
        // Type 6 is not copied on its own; it is relinked to channel 14's UV copy after the
        // channel loop, so the two stay one element.
        if (!source || type == LE::eUV)
            continue;
        FbxLayerElement* copy = nullptr;
        switch (type)
        {
        case LE::eNormal: copy = CopyOf<FbxLayerElementNormal>(source, mOwner); break;
        case LE::eBinormal: copy = CopyOf<FbxLayerElementBinormal>(source, mOwner); break;
        case LE::eTangent: copy = CopyOf<FbxLayerElementTangent>(source, mOwner); break;
        case LE::eMaterial: copy = CopyOf<FbxLayerElementMaterial>(source, mOwner); break;
        case LE::ePolygonGroup: copy = CopyOf<FbxLayerElementPolygonGroup>(source, mOwner); break;
        case LE::eVertexColor: copy = CopyOf<FbxLayerElementVertexColor>(source, mOwner); break;
        case LE::eSmoothing: copy = CopyOf<FbxLayerElementSmoothing>(source, mOwner); break;
        case LE::eVertexCrease:
        case LE::eEdgeCrease: copy = CopyOf<FbxLayerElementCrease>(source, mOwner); break;
        case LE::eHole: copy = CopyOf<FbxLayerElementHole>(source, mOwner); break;
        case LE::eVisibility: copy = CopyOf<FbxLayerElementVisibility>(source, mOwner); break;
        case LE::eUserData:
        {
            // User data is copied through CreateCopy rather than Create and Assign, then given
            // this layer's owner and the source's name.
            FbxLayerElementUserData* userData =
                FbxLayerElementUserData::CreateCopy(*static_cast<const FbxLayerElementUserData*>(source));
            if (userData)
            {
                userData->SetOwner(mOwner, 0);
                userData->SetName(source->GetName());
            }
            copy = userData;
            break;
        }
        default: break;
        }
        mElements[type - 1] = copy;
    }
    for (int i = 0; i < LE::eTextureChannelCount; ++i)
    {
        if (const FbxLayerElementTexture* source = other.mTextures[i])
        {
            FbxLayerElementTexture* copy = CopyOf<FbxLayerElementTexture>(source, mOwner);
            if (copy)
            {
                // Blend mode and alpha are set from the source after Assign.
                copy->SetBlendMode(source->GetBlendMode());
                copy->SetAlpha(source->GetAlpha());
            }
            mTextures[i] = copy;
        }
        if (const FbxLayerElementUV* source = other.mUVs[i])
            mUVs[i] = CopyOf<FbxLayerElementUV>(source, mOwner);
    }
    // Relinks type 6 only when channel 14 has UVs; otherwise type 6 stays null from Clear.
    if (mUVs[0])
        mElements[LE::eUV - 1] = mUVs[0];
}

int FbxLayer::MemoryUsage() const
{
    // Starts from the layer's own size and adds each present element's MemoryUsage, returned as an
    // int.
    int usage = static_cast<int>(sizeof(FbxLayer));
    for (const FbxLayerElement* element : mElements)
        usage += element ? element->MemoryUsage() : 0;
    for (int i = 0; i < LE::eTextureChannelCount; ++i)
    {
        usage += mTextures[i] ? mTextures[i]->MemoryUsage() : 0;
        usage += mUVs[i] ? mUVs[i]->MemoryUsage() : 0;
    }
    return usage;
}

bool FbxLayer::ContentWriteTo(FbxStream& stream) const
{
    // Writes 13 basic records for types 1 to 13, then one texture record and one UV record for
    // each channel, 47 in all.
    for (int type = LE::eNormal; type <= LE::eVisibility; ++type)
    {
        if (!WriteRecord(stream, type, mElements[type - 1]))
            return false;
    }
    for (int i = 0; i < LE::eTextureChannelCount; ++i)
    {
        // Both records of a channel carry the same type number, so a reader can tell them apart
        // only by their order.
        if (!WriteRecord(stream, i + LE::eTextureBegin, mTextures[i]) ||
            !WriteRecord(stream, i + LE::eTextureBegin, mUVs[i]))
            return false;
    }
    return true;
}

bool FbxLayer::ContentReadFrom(FbxStream& stream)
{
    std::vector<Record> records;
    // 13 basic records plus 2 for each of the 17 channels gives 47.
    records.reserve(LE::eVisibility + 2 * LE::eTextureChannelCount);
    for (int type = LE::eNormal; type <= LE::eVisibility; ++type)
        records.push_back({type, false, false, {}});
    for (int channel = LE::eTextureBegin; channel <= LE::eTextureEnd; ++channel)
    {
        records.push_back({channel, false, false, {}});
        records.push_back({channel, true, false, {}});
    }

    // Read everything first: a record out of step ends the read before any
    // slot changes.
    FbxContentReader reader(stream);
    for (Record& record : records)
    {
        int type = 0;
        unsigned char present = 0;
        if (!reader.ReadInt(type) || !reader.Read(&present, 1))
            return false;
        // A type out of sequence or a flag other than 0 or 1 means the stream does not match the
        // layout, so reading stops.
        if (type != record.type || present > 1)
            return false;
        record.present = present == 1;
        if (!record.present)
            continue;
        // An existing element decides how its content is parsed; an empty slot falls back to the
        // slot's default format.
        const FbxLayerElement* element = GetLayerElementOfType(record.type, record.isUV);
        FbxLayerElementContentFormat format = element ? FbxLayerElementContent::FormatOf(*element)
                                                      : FbxLayerElementContent::FormatOfSlot(record.type, record.isUV);
        if (!record.content.Parse(reader, format))
            return false;
        // Content that does not fit the element already in the slot is rejected in this pass,
        // before anything is applied.
        if (element && !record.content.Fits(*element))
            return false;
    }

    for (const Record& record : records)
    {
        if (!record.present)
            continue;
        FbxLayerElement* element = GetLayerElementOfType(record.type, record.isUV);
        if (!element)
        {
            // User data cannot be made without its columns: its record is read and left.
            if (record.type == LE::eUserData)
                continue;
            // Creating type 6 also fills mUVs[0], so the later channel-14 UV record finds that
            // element and applies to it.
            element = CreateLayerElementOfType(record.type, record.isUV);
        }
        // Returns false if creation fails or the content will not apply; records applied earlier
        // in this loop stay applied.
        if (!element || !record.content.Apply(*element))
            return false;
    }
    return true;
}
