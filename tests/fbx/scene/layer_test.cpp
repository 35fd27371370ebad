/*
 * Tests FbxLayer, which holds one element slot per element type plus, for each texture channel, a
 * UV slot and a texture slot. The tests check which setters fill which slots and how
 * CreateLayerElementOfType makes elements owned by the layer's container. They also cover UV set
 * listing in channel order, Clear, copy assignment as a deep copy owned by the destination's
 * container, and user data columns. The content round trip must either read everything or change
 * nothing, and the three name tables are checked as well. The fixture builds a layer directly on a
 * mesh from LayerOwners, so owned-element counts show each element created or destroyed.
 */
#include "fbx/scene/FbxLayer.h"

#include "tests/fbx/scene/LayerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using LE = FbxLayerElement;

// The layer is built directly on the fixture's mesh, and all its slots start empty.
class LayerTest : public ::testing::Test
{
protected:
    LayerOwners owners;
    FbxMesh* owner = owners.Mesh();
    FbxLayer layer{owner};
};

// Converts the layer's UV channel list to a std::vector so it can be compared in one EXPECT_EQ.
std::vector<int> Channels(const FbxLayer& layer)
{
    FbxArray<int> channels = layer.GetUVSetChannels();
    return std::vector<int>(channels.begin(), channels.end());
}

TEST_F(LayerTest, TypeSixAndChannelFourteenShareTheUVSlot)
{
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owner, "");
    // SetUVs on the diffuse channel fills both that channel's UV slot and the type-6 slot.
    layer.SetUVs(uvs, LE::eTextureDiffuse);
    EXPECT_EQ(layer.GetLayerElementOfType(LE::eUV), uvs);
    EXPECT_EQ(layer.GetUVs(LE::eTextureDiffuse), uvs);
    // The channel getter given the type 6 itself finds nothing.
    EXPECT_EQ(layer.GetUVs(LE::eUV), nullptr);

    FbxLayerElementUV* other = FbxLayerElementUV::Create(owner, "");
    // SetUVs on any other channel leaves the type-6 slot alone.
    layer.SetUVs(other, LE::eTextureDiffuseFactor);
    EXPECT_EQ(layer.GetLayerElementOfType(LE::eUV), uvs);
    // Setting type 6 directly changes only the type-6 slot, so the two slots can hold different
    // elements.
    layer.SetLayerElementOfType(other, LE::eUV);
    EXPECT_EQ(layer.GetLayerElementOfType(LE::eUV), other);
    EXPECT_EQ(layer.GetUVs(LE::eTextureDiffuse), uvs);
    layer.SetUVs(uvs, LE::eUV);  // not a channel: ignored
    EXPECT_EQ(layer.GetLayerElementOfType(LE::eUV), other);

    // Creating type 6 returns the element in the diffuse UV slot rather than a second one.
    FbxLayerElement* typeSix = layer.CreateLayerElementOfType(LE::eUV);
    EXPECT_EQ(typeSix, layer.GetUVs(LE::eTextureDiffuse));
    // Creating diffuse-channel UVs also puts them into the type-6 slot.
    FbxLayerElement* channelUVs = layer.CreateLayerElementOfType(LE::eTextureDiffuse, true);
    EXPECT_EQ(layer.GetLayerElementOfType(LE::eUV), channelUVs);
}

// A channel's two slots take what is set into them, each its own, and read
// back through the generic and the channel getters; the type-6 slot and the
// other channels stay as they were, and types outside the channels are
// ignored.
TEST_F(LayerTest, TextureChannelSlotsReadBackWhatIsSet)
{
    struct Row
    {
        const char* name;
        int channel;
        int neighbour;  // a channel whose slots must stay empty
    };
    const Row rows[] = {
        {"the first channel", LE::eTextureDiffuse, LE::eTextureDiffuseFactor},
        {"a middle channel", LE::eTextureSpecular, LE::eTextureEmissive},
        {"the last channel", LE::eTextureEnd, LE::eTextureEnd - 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FbxLayer fresh(owner);
        FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owner, "");
        FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(owner, "");
        // The isUV flag chooses between the channel's UV slot and its texture slot.
        fresh.SetLayerElementOfType(uvs, row.channel, true);
        fresh.SetLayerElementOfType(textures, row.channel, false);
        EXPECT_EQ(fresh.GetLayerElementOfType(row.channel, true), uvs);
        EXPECT_EQ(fresh.GetLayerElementOfType(row.channel, false), textures);
        EXPECT_EQ(fresh.GetUVs(row.channel), uvs);
        EXPECT_EQ(fresh.GetTextures(row.channel), textures);
        EXPECT_EQ(fresh.GetLayerElementOfType(LE::eUV), nullptr) << "only SetUVs fills type 6 too";
        EXPECT_EQ(fresh.GetUVs(row.neighbour), nullptr);
        EXPECT_EQ(fresh.GetTextures(row.neighbour), nullptr);
        // Only the channel with a UV set is listed.
        EXPECT_EQ(Channels(fresh), std::vector<int>{row.channel});

        // Null empties the one slot it names.
        fresh.SetLayerElementOfType(nullptr, row.channel, true);
        EXPECT_EQ(fresh.GetUVs(row.channel), nullptr);
        EXPECT_EQ(fresh.GetTextures(row.channel), textures);
    }

    FbxLayerElementUV* stray = FbxLayerElementUV::Create(owner, "");
    // Types outside the channel and element ranges are ignored in both slot kinds, so nothing ends
    // up anywhere.
    for (int type : {int(LE::eUnknown), int(LE::eTypeCount), -1})
        for (bool isUV : {true, false}) layer.SetLayerElementOfType(stray, type, isUV);
    EXPECT_EQ(layer.GetUVSetCount(), 0);
    for (int type = LE::eNormal; type < LE::eTypeCount; ++type) {
        EXPECT_EQ(layer.GetLayerElementOfType(type, true), nullptr) << type;
        EXPECT_EQ(layer.GetLayerElementOfType(type, false), nullptr) << type;
    }
}

// Every creatable type with the class it must produce; both crease types make
// FbxLayerElementCrease, and bump with isUV makes UVs instead of textures.
TEST_F(LayerTest, CreationByType)
{
    struct Row
    {
        int type;
        bool isUV;
        bool (*isKind)(FbxLayerElement*);
    };
    const std::vector<Row> rows = {
        {LE::eNormal, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementNormal*>(e) != nullptr; }},
        {LE::eBinormal, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementBinormal*>(e) != nullptr; }},
        {LE::eTangent, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementTangent*>(e) != nullptr; }},
        {LE::eMaterial, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementMaterial*>(e) != nullptr; }},
        {LE::ePolygonGroup, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementPolygonGroup*>(e) != nullptr; }},
        {LE::eUV, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementUV*>(e) != nullptr; }},
        {LE::eVertexColor, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementVertexColor*>(e) != nullptr; }},
        {LE::eSmoothing, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementSmoothing*>(e) != nullptr; }},
        {LE::eVertexCrease, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementCrease*>(e) != nullptr; }},
        {LE::eEdgeCrease, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementCrease*>(e) != nullptr; }},
        {LE::eHole, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementHole*>(e) != nullptr; }},
        {LE::eVisibility, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementVisibility*>(e) != nullptr; }},
        {LE::eTextureDiffuse, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementTexture*>(e) != nullptr; }},
        {LE::eTextureDisplacementVector, false, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementTexture*>(e) != nullptr; }},
        {LE::eTextureBump, true, [](FbxLayerElement* e) { return dynamic_cast<FbxLayerElementUV*>(e) != nullptr; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        FbxLayerElement* element = layer.CreateLayerElementOfType(row.type, row.isUV);
        ASSERT_NE(element, nullptr);
        EXPECT_TRUE(row.isKind(element));
        EXPECT_STREQ(element->GetName(), "");
        EXPECT_EQ(element->GetOwner(), owner);
        // The new element is already in the slot its type and flag name.
        EXPECT_EQ(layer.GetLayerElementOfType(row.type, row.isUV), element);
    }
    // The vertex and edge crease slots hold separate elements.
    EXPECT_NE(layer.GetVertexCrease(), layer.GetEdgeCrease());
    EXPECT_EQ(layer.GetTextures(LE::eTextureDiffuse)->GetDataType(), &FbxLayerElementTextureDT);

    const int made = owner->GetOwnedElementCount();
    // User data, eUnknown and the out-of-range 31 are not creatable; they return null and add
    // nothing to the owner's list.
    EXPECT_EQ(layer.CreateLayerElementOfType(LE::eUserData), nullptr);
    EXPECT_EQ(layer.CreateLayerElementOfType(LE::eUnknown), nullptr);
    EXPECT_EQ(layer.CreateLayerElementOfType(31), nullptr);
    EXPECT_EQ(layer.CreateLayerElementOfType(31, true), nullptr);
    EXPECT_EQ(owner->GetOwnedElementCount(), made);
}

TEST_F(LayerTest, SetTexturesTakesOnlyTheTextureChannels)
{
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(owner, "");
    // 13 is just below the first channel (diffuse is 14) and 6 is the plain UV type; none of these
    // is a texture channel, so each call is ignored and the data type stays as created.
    for (int channel : {-1, 0, 6, 13, 31, 1000})
        layer.SetTextures(channel, textures);
    for (int type = 0; type < LE::eTypeCount; ++type)
        EXPECT_EQ(layer.GetLayerElementOfType(type), nullptr) << type;
    EXPECT_EQ(textures->GetDataType(), &FbxLayerElementTextureDT);

    // Setting a texture channel also gives the element that channel's data type.
    layer.SetTextures(LE::eTextureSpecular, textures);
    EXPECT_EQ(layer.GetTextures(LE::eTextureSpecular), textures);
    EXPECT_EQ(textures->GetDataType(), &FbxMaterialSpecularDT);
    EXPECT_STREQ(textures->GetDataType()->GetName(), "Specular");
    EXPECT_EQ(FbxLayer::GetChannelDataType(LE::eTextureTransparency), &FbxMaterialTransparentColorDT);
    EXPECT_EQ(FbxLayer::GetChannelDataType(LE::eTextureDisplacementVector), &FbxMaterialVectorDisplacementDT);
}

// Specular UVs are created before diffuse ones, yet both lists come back in channel order, 14
// before 20.
TEST_F(LayerTest, UVSetsInChannelOrder)
{
    layer.CreateLayerElementOfType(LE::eTextureSpecular, true);
    layer.CreateLayerElementOfType(LE::eTextureDiffuse, true);
    EXPECT_EQ(layer.GetUVSetCount(), 2);
    EXPECT_EQ(Channels(layer), (std::vector<int>{14, 20}));
    FbxArray<const FbxLayerElementUV*> sets = layer.GetUVSets();
    ASSERT_EQ(sets.GetCount(), 2);
    EXPECT_EQ(sets[0], layer.GetUVs(LE::eTextureDiffuse));
    EXPECT_EQ(sets[1], layer.GetUVs(LE::eTextureSpecular));
}

// The bump channel's UV element and texture element are separate, so the layer holds five
// elements.
TEST_F(LayerTest, ClearDestroysEveryElementOnce)
{
    layer.CreateLayerElementOfType(LE::eNormal);
    layer.CreateLayerElementOfType(LE::eUV);
    layer.CreateLayerElementOfType(LE::eMaterial);
    layer.CreateLayerElementOfType(LE::eTextureBump);
    layer.CreateLayerElementOfType(LE::eTextureBump, true);
    EXPECT_EQ(owner->GetOwnedElementCount(), 5);
    layer.Clear();
    EXPECT_EQ(owner->GetOwnedElementCount(), 0);
    for (int type = 0; type < LE::eTypeCount; ++type)
    {
        EXPECT_EQ(layer.GetLayerElementOfType(type, false), nullptr) << type;
        EXPECT_EQ(layer.GetLayerElementOfType(type, true), nullptr) << type;
    }
    // Once every slot is empty, MemoryUsage is just the size of the layer object.
    EXPECT_EQ(layer.MemoryUsage(), static_cast<int>(sizeof(FbxLayer)));
}

// Assignment builds new elements owned by the destination layer's container, with names, modes and
// arrays copied.
TEST_F(LayerTest, CopyMakesOwnElementsWithNamesModesAndArrays)
{
    auto* normals = static_cast<FbxLayerElementNormal*>(layer.CreateLayerElementOfType(LE::eNormal));
    normals->SetName("normals");
    normals->SetMappingMode(LE::eByPolygonVertex);
    normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
    auto* uvs = static_cast<FbxLayerElementUV*>(layer.CreateLayerElementOfType(LE::eUV));
    uvs->SetName("map1");
    uvs->SetReferenceMode(LE::eIndexToDirect);
    uvs->GetDirectArray().Add(FbxVector2(0.5, 0.5));
    uvs->GetIndexArray().Add(0);
    auto* textures = static_cast<FbxLayerElementTexture*>(layer.CreateLayerElementOfType(LE::eTextureDiffuse));
    textures->SetAlpha(0.25);
    textures->SetBlendMode(2);
    layer.SetTextures(LE::eTextureDiffuse, textures);

    FbxMesh* other = owners.Mesh();
    FbxLayer copy(other);
    copy = layer;
    // The UV element sits in both the type-6 and the diffuse UV slot but is copied once, so the
    // copy has three elements.
    EXPECT_EQ(other->GetOwnedElementCount(), 3);
    ASSERT_NE(copy.GetNormals(), nullptr);
    EXPECT_NE(copy.GetNormals(), normals);
    EXPECT_STREQ(copy.GetNormals()->GetName(), "normals");
    EXPECT_EQ(copy.GetNormals()->GetMappingMode(), LE::eByPolygonVertex);
    EXPECT_EQ(copy.GetNormals()->GetDirectArray().GetAt(0), FbxVector4(0, 1, 0, 0));
    EXPECT_EQ(copy.GetNormals()->GetOwner(), other);
    ASSERT_NE(copy.GetUVs(), nullptr);
    EXPECT_EQ(copy.GetLayerElementOfType(LE::eUV), copy.GetUVs());
    EXPECT_STREQ(copy.GetUVs()->GetName(), "map1");
    EXPECT_EQ(copy.GetUVs()->GetIndexArray().GetCount(), 1);
    FbxLayerElementTexture* copiedTextures = copy.GetTextures(LE::eTextureDiffuse);
    ASSERT_NE(copiedTextures, nullptr);
    EXPECT_EQ(copiedTextures->GetAlpha(), 0.25);
    EXPECT_EQ(copiedTextures->GetBlendMode(), 2);
    EXPECT_EQ(copiedTextures->GetDataType(), &FbxLayerElementTextureDT);

    // Copying again replaces the copies; copying itself changes nothing.
    copy = layer;
    // A second copy destroys the previous copies, so the count stays at 3.
    EXPECT_EQ(other->GetOwnedElementCount(), 3);
    // Assigning a layer to itself keeps its own element pointers.
    layer = layer;
    EXPECT_EQ(layer.GetNormals(), normals);

    // A type-6 element without a channel-14 UV set is not copied.
    FbxLayer lone(owner);
    lone.SetLayerElementOfType(FbxLayerElementUV::Create(owner, ""), LE::eUV);
    copy = lone;
    EXPECT_EQ(copy.GetLayerElementOfType(LE::eUV), nullptr);
    // The copies from before are destroyed here too, leaving the other mesh empty.
    EXPECT_EQ(other->GetOwnedElementCount(), 0);
}

// User data columns are copied into new arrays and read back into the columns already in place.
TEST_F(LayerTest, UserDataColumnsAreCopiedAndStreamedByValue)
{
    FbxArray<FbxDataType> types;
    types.Add(FbxNumberDT);
    types.Add(FbxKStringDT);
    FbxArray<const char*> names;
    names.Add("weights");
    names.Add("notes");
    FbxLayerElementUserData* userData = FbxLayerElementUserData::Create(owner, "ud", 7, types, names);
    ASSERT_NE(userData, nullptr);
    layer.SetUserData(userData);
    EXPECT_EQ(userData->GetDirectArrayCount(), 2);
    EXPECT_STREQ(userData->GetDataName(1), "notes");
    FbxLayerElementArray* column = userData->GetDirectArrayVoid(0);
    ASSERT_NE(column, nullptr);
    // The string column has no array.
    EXPECT_EQ(userData->GetDirectArrayVoid(1), nullptr);
    double w = 0.75;
    column->Add(&w, eFbxNumber);

    FbxLayer copy(owners.Mesh());
    copy = layer;
    FbxLayerElementUserData* copied = copy.GetUserData();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, userData);
    EXPECT_EQ(copied->GetId(), 7);
    EXPECT_STREQ(copied->GetName(), "ud");
    // The copy has its own column holding the same value.
    EXPECT_EQ(copied->GetDirectArrayVoid(0)->GetDoubleAt(0), 0.75);

    // The 0.75 is written out, overwritten with 2.0, and then read back.
    MemoryStream stream;
    ASSERT_TRUE(userData->ContentWriteTo(stream));
    w = 2.0;
    column->SetAt(0, &w, eFbxNumber);
    stream.Rewind();
    ASSERT_TRUE(userData->ContentReadFrom(stream));
    // The read fills the same column object instead of making a new one.
    EXPECT_EQ(column, userData->GetDirectArrayVoid(0));
    EXPECT_EQ(column->GetDoubleAt(0), 0.75);

    // Content of other columns does not fit.
    FbxArray<FbxDataType> oneType;
    oneType.Add(FbxNumberDT);
    FbxLayerElementUserData* narrow = FbxLayerElementUserData::Create(owner, "", 1, oneType, FbxArray<const char*>());
    stream.Rewind();
    // Content written for a number column and a string column is refused by user data with a
    // single column.
    EXPECT_FALSE(narrow->ContentReadFrom(stream));
}

// Fills four elements: normals, UVs in the type-6 slot (shared with the diffuse UV slot),
// per-polygon material indices, and emissive-channel UVs.
void FillLayer(FbxLayer& layer)
{
    auto* normals = static_cast<FbxLayerElementNormal*>(layer.CreateLayerElementOfType(LE::eNormal));
    normals->SetName("n");
    normals->SetMappingMode(LE::eByVertex);
    normals->GetDirectArray().Add(FbxVector4(1, 0, 0, 0));
    auto* uvs = static_cast<FbxLayerElementUV*>(layer.CreateLayerElementOfType(LE::eUV));
    uvs->GetDirectArray().Add(FbxVector2(0.5, 0.25));
    auto* materials = static_cast<FbxLayerElementMaterial*>(layer.CreateLayerElementOfType(LE::eMaterial));
    materials->SetMappingMode(LE::eByPolygon);
    materials->SetReferenceMode(LE::eIndexToDirect);
    materials->GetIndexArray().Add(1);
    layer.CreateLayerElementOfType(LE::eTextureEmissive, true)->SetName("emissive uv");
}

TEST_F(LayerTest, ContentRoundTripAndStepChecks)
{
    FbxSurfaceMaterial* m0 = owners.Material("m0");
    FbxSurfaceMaterial* m1 = owners.Material("m1");
    owners.NodeWith(owner, {m0, m1});
    FillLayer(layer);
    MemoryStream stream;
    // The materials' direct array was filled from the node under owner, so their content holds
    // indices into that node's list.
    ASSERT_TRUE(layer.ContentWriteTo(stream));

    FbxMesh* readOwner = owners.Mesh();
    // The reading mesh gets a node with the same materials so the indices can be turned back into
    // pointers.
    owners.NodeWith(readOwner, {m0, m1});
    FbxLayer read(readOwner);
    stream.Rewind();
    ASSERT_TRUE(read.ContentReadFrom(stream));
    // The whole stream is consumed, so no record is left unread.
    EXPECT_EQ(stream.position, static_cast<long long>(stream.bytes.size()));
    ASSERT_NE(read.GetNormals(), nullptr);
    EXPECT_STREQ(read.GetNormals()->GetName(), "n");
    EXPECT_EQ(read.GetNormals()->GetMappingMode(), LE::eByVertex);
    EXPECT_EQ(read.GetNormals()->GetDirectArray().GetAt(0), FbxVector4(1, 0, 0, 0));
    ASSERT_NE(read.GetUVs(), nullptr);
    EXPECT_EQ(read.GetLayerElementOfType(LE::eUV), read.GetUVs());
    EXPECT_EQ(read.GetUVs()->GetDirectArray().GetAt(0), FbxVector2(0.5, 0.25));
    ASSERT_NE(read.GetMaterials(), nullptr);
    EXPECT_EQ(read.GetMaterials()->GetIndexArray().GetAt(0), 1);
    // The two direct entries come from the read owner's node.
    EXPECT_EQ(read.GetMaterials()->GetDirectArray().GetCount(), 2);
    ASSERT_NE(read.GetUVs(LE::eTextureEmissive), nullptr);
    EXPECT_STREQ(read.GetUVs(LE::eTextureEmissive)->GetName(), "emissive uv");
    // The shared UV element counts once: normals, UVs, materials and emissive UVs.
    EXPECT_EQ(readOwner->GetOwnedElementCount(), 4);

    // Any cut fails before a slot changes.
    for (size_t cut : {size_t{0}, size_t{4}, size_t{5}, size_t{40}, stream.bytes.size() / 2, stream.bytes.size() - 1})
    {
        SCOPED_TRACE(cut);
        MemoryStream shortStream;
        shortStream.bytes.assign(stream.bytes.begin(), stream.bytes.begin() + static_cast<long>(cut));
        FbxMesh* cutOwner = owners.Mesh();
        FbxLayer target(cutOwner);
        EXPECT_FALSE(target.ContentReadFrom(shortStream));
        // The cut points fall at the start, inside the first records, at the middle and one byte
        // short, and none of them leaves an element behind.
        EXPECT_EQ(cutOwner->GetOwnedElementCount(), 0);
    }

    // A record out of step (another type, or a presence byte other than 0 or 1) fails.
    for (size_t at : {size_t{0}, size_t{4}})
    {
        MemoryStream bad = stream;
        // A 9 at byte 0 or byte 4 cannot be a valid record type or presence byte.
        bad.bytes[at] = 9;
        bad.Rewind();
        FbxMesh* badOwner = owners.Mesh();
        FbxLayer target(badOwner);
        EXPECT_FALSE(target.ContentReadFrom(bad));
        EXPECT_EQ(badOwner->GetOwnedElementCount(), 0);
    }

    // A short write is reported.
    MemoryStream shortWrite;
    // A 100-byte limit is smaller than the content this layer writes.
    shortWrite.writeLimit = 100;
    EXPECT_FALSE(layer.ContentWriteTo(shortWrite));
}

// A user data record in the stream is read past without filling a slot, and the records after it
// are still read.
TEST_F(LayerTest, UserDataRecordWithoutASlotIsReadOverAndLeft)
{
    FbxArray<FbxDataType> types;
    types.Add(FbxIntegerDT);
    FbxArray<const char*> names;
    names.Add("ids");
    FbxLayerElementUserData* userData = FbxLayerElementUserData::Create(owner, "ud", 1, types, names);
    int id = 5;
    userData->GetDirectArrayVoid(0)->Add(&id, eFbxInteger);
    layer.SetUserData(userData);
    layer.CreateLayerElementOfType(LE::eVisibility)->SetName("after");

    MemoryStream stream;
    ASSERT_TRUE(layer.ContentWriteTo(stream));
    FbxLayer read(owners.Mesh());
    stream.Rewind();
    ASSERT_TRUE(read.ContentReadFrom(stream));
    // The read layer gets no user data, yet the visibility record that follows arrives with its
    // name.
    EXPECT_EQ(read.GetUserData(), nullptr);
    ASSERT_NE(read.GetVisibility(), nullptr);
    EXPECT_STREQ(read.GetVisibility()->GetName(), "after");
}

// Type names use the file's names (vertex colours are LayerElementColor) and are null for 0 and
// 14; the texture and UV tables are indexed by channel and give null for 31.
TEST(LayerNames, TheThreeNameTables)
{
    EXPECT_STREQ(FbxLayer::GetTypeName(LE::eNormal), "LayerElementNormal");
    EXPECT_STREQ(FbxLayer::GetTypeName(LE::eVertexColor), "LayerElementColor");
    EXPECT_STREQ(FbxLayer::GetTypeName(LE::eVertexCrease), "LayerElementVertexCrease");
    EXPECT_STREQ(FbxLayer::GetTypeName(LE::eEdgeCrease), "LayerElementEdgeCrease");
    EXPECT_STREQ(FbxLayer::GetTypeName(LE::eVisibility), "LayerElementVisibility");
    EXPECT_EQ(FbxLayer::GetTypeName(0), nullptr);
    EXPECT_EQ(FbxLayer::GetTypeName(14), nullptr);
    EXPECT_STREQ(FbxLayer::GetTextureSlotName(LE::eTextureDiffuse), "LayerElementTexture");
    EXPECT_STREQ(FbxLayer::GetTextureSlotName(LE::eTextureEmissive), "LayerElementEmissive_Textures");
    EXPECT_STREQ(FbxLayer::GetTextureSlotName(LE::eTextureDisplacementVector), "LayerElementVectorDisplacementTextures");
    EXPECT_STREQ(FbxLayer::GetUVSlotName(LE::eTextureDiffuse), "LayerElementUV");
    EXPECT_STREQ(FbxLayer::GetUVSlotName(LE::eTextureTransparency), "LayerElementTransparentUV");
    EXPECT_EQ(FbxLayer::GetUVSlotName(31), nullptr);
}

}  // namespace
