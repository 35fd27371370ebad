/*
 * Tests the layer element classes through the same calls the scene code makes. Each element is
 * created with Create on an owner, which enters it in that owner's list. The tests then check its
 * modes and arrays, its per-kind data type and stride, owner changes, Assign, RemapIndexTo, and
 * the binary content written to and read back from a MemoryStream. A material element is also
 * checked against the materials of the node its owner sits under. LayerOwners supplies the meshes,
 * shapes, materials and nodes, and MemoryStream holds bytes with a read position and an optional
 * write limit.
 */
#include "fbx/scene/FbxLayerElement.h"

#include "fbx/scene/FbxTexture.h"
#include "tests/fbx/scene/LayerTestSupport.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

using LE = FbxLayerElement;
using Array = FbxLayerElementArray;

// Each test gets a fresh LayerOwners and mesh, so the owned-element counts checked below start at
// zero and count only what that test creates.
class LayerElementTest : public ::testing::Test
{
protected:
    LayerOwners owners;
    FbxMesh* owner = owners.Mesh();
};

// Copies a typed array into a std::vector through GetCount and GetAt, so a whole array compares in
// one EXPECT_EQ; an empty array gives an empty vector.
template <class T>
std::vector<T> Values(FbxLayerElementArrayTemplate<T>& a)
{
    std::vector<T> out;
    for (int i = 0, n = a.GetCount(); i < n; ++i)
        out.push_back(a.GetAt(i));
    return out;
}

// A new element starts with no mapping, direct reference and empty arrays, and creating it alone
// puts it in its owner's list.
TEST_F(LayerElementTest, NewNormalElementIsEmptyAndInItsOwnersList)
{
    FbxLayerElementNormal* normals = FbxLayerElementNormal::Create(owner, "N");
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(normals->GetMappingMode(), LE::eNoMapping);
    EXPECT_EQ(normals->GetReferenceMode(), LE::eDirect);
    EXPECT_STREQ(normals->GetName(), "N");
    EXPECT_EQ(normals->GetDataType(), &FbxLayerElementNormalDT);
    EXPECT_STREQ(normals->GetDataType()->GetName(), "LayerElementNormal");
    EXPECT_EQ(normals->GetDirectArray().GetValueType(), eFbxVector4);
    EXPECT_EQ(normals->GetDirectArray().GetCount(), 0);
    EXPECT_EQ(normals->GetIndexArray().GetValueType(), eFbxInteger);
    EXPECT_EQ(normals->GetIndexArray().GetCount(), 0);
    EXPECT_EQ(normals->GetOwner(), owner);
    EXPECT_EQ(owner->GetOwnedElementCount(), 1);
}

// Each row pairs a creation call with the data type, value type and per-value byte stride its
// direct array must report; for example a vector4 of four 8-byte doubles has stride 32, a vector2
// 16, and a bool 1.
TEST_F(LayerElementTest, FamilyTable)
{
    struct Row
    {
        const char* name;
        std::function<FbxLayerElement*()> create;
        const FbxDataType* dataType;
        int valueType;
        int stride;
    };
    FbxLayerContainer* o = owner;
    const std::vector<Row> rows = {
        {"normal", [o] { return FbxLayerElementNormal::Create(o, ""); }, &FbxLayerElementNormalDT, eFbxVector4, 32},
        {"binormal", [o] { return FbxLayerElementBinormal::Create(o, ""); }, &FbxLayerElementBinormalDT, eFbxVector4, 32},
        {"tangent", [o] { return FbxLayerElementTangent::Create(o, ""); }, &FbxLayerElementTangentDT, eFbxVector4, 32},
        {"material", [o] { return FbxLayerElementMaterial::Create(o, ""); }, &FbxLayerElementMaterialDT, eFbxReference, 8},
        {"polygon group", [o] { return FbxLayerElementPolygonGroup::Create(o, ""); }, &FbxLayerElementPolygonGroupDT, eFbxInteger, 4},
        {"uv", [o] { return FbxLayerElementUV::Create(o, ""); }, &FbxLayerElementUVDT, eFbxVector2, 16},
        {"vertex colour", [o] { return FbxLayerElementVertexColor::Create(o, ""); }, &FbxLayerElementVertexColorDT, eFbxVector4, 32},
        {"smoothing", [o] { return FbxLayerElementSmoothing::Create(o, ""); }, &FbxLayerElementSmoothingDT, eFbxInteger, 4},
        {"crease", [o] { return FbxLayerElementCrease::Create(o, ""); }, &FbxLayerElementCreaseDT, eFbxNumber, 8},
        {"hole", [o] { return FbxLayerElementHole::Create(o, ""); }, &FbxLayerElementHoleDT, eFbxBool, 1},
        {"visibility", [o] { return FbxLayerElementVisibility::Create(o, ""); }, &FbxLayerElementVisibilityDT, eFbxBool, 1},
        {"texture", [o] { return FbxLayerElementTexture::Create(o, ""); }, &FbxLayerElementTextureDT, eFbxReference, 8},
    };
    // ForEachRow runs the lambda once per row, and an ASSERT inside the lambda returns only from
    // that row's lambda.
    VELDRUN::Testing::ForEachRow(rows, [&](const Row& row) {
        FbxLayerElement* element = row.create();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetDataType(), row.dataType);
        // The array's value type is the data type's.
        EXPECT_EQ(element->GetDataType()->GetType(), row.valueType);
        EXPECT_EQ(element->GetDirectArray().GetValueType(), row.valueType);
        EXPECT_EQ(element->GetDirectArray().GetStride(), row.stride);
        EXPECT_EQ(element->GetIndexArray().GetValueType(), eFbxInteger);
    });
    // None of the twelve elements is destroyed, so the mesh's list ends with exactly one entry per
    // row.
    EXPECT_EQ(owner->GetOwnedElementCount(), static_cast<int>(rows.size()));
}

// Unlike a normal element, a texture element starts in eIndexToDirect; its MemoryUsage of 12 with
// empty arrays is the same extra that layer_rows_test expects for the texture kind.
TEST_F(LayerElementTest, TextureElementDefaults)
{
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(owner, "");
    EXPECT_EQ(textures->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_EQ(textures->GetAlpha(), 1.0);
    EXPECT_EQ(textures->GetBlendMode(), 0);
    EXPECT_EQ(textures->MemoryUsage(), 12);
}

// SetOwner moves the element from the old owner's list to the new one.
TEST_F(LayerElementTest, OwnerChangesMoveTheElementBetweenLists)
{
    FbxShape* other = owners.Shape();
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owner, "");
    // Setting the owner it already has does not enter it twice: the count stays 1.
    uvs->SetOwner(owner);
    EXPECT_EQ(owner->GetOwnedElementCount(), 1);
    uvs->SetOwner(other);
    EXPECT_EQ(owner->GetOwnedElementCount(), 0);
    EXPECT_EQ(other->GetOwnedElementCount(), 1);
    // A null owner takes the element out of every list.
    uvs->SetOwner(nullptr);
    EXPECT_EQ(other->GetOwnedElementCount(), 0);
    uvs->SetOwner(owner);
    // Destroy also takes the element out of its owner's list.
    uvs->Destroy();
    EXPECT_EQ(owner->GetOwnedElementCount(), 0);
}

// Assign copies the mapping and reference modes and only the arrays the source's reference mode
// reads; the target keeps its own name.
TEST_F(LayerElementTest, AssignCopiesTheArraysTheReferenceModeUses)
{
    FbxLayerElementUV* source = FbxLayerElementUV::Create(owner, "source");
    FbxLayerElementUV* target = FbxLayerElementUV::Create(owner, "target");
    source->GetDirectArray().Add(FbxVector2(1, 2));
    source->GetIndexArray().Add(0);
    source->GetIndexArray().Add(0);
    source->SetMappingMode(LE::eByPolygonVertex);
    source->SetReferenceMode(LE::eIndex);
    target->GetDirectArray().Add(FbxVector2(7, 7));
    target->GetDirectArray().Add(FbxVector2(8, 8));

    // With eIndex only the index array is copied, so the target keeps its own direct values (7,7)
    // and (8,8).
    target->Assign(*source);
    EXPECT_EQ(target->GetMappingMode(), LE::eByPolygonVertex);
    EXPECT_EQ(target->GetReferenceMode(), LE::eIndex);
    EXPECT_EQ(Values(target->GetIndexArray()), (std::vector<int>{0, 0}));
    EXPECT_EQ(Values(target->GetDirectArray()), (std::vector<FbxVector2>{FbxVector2(7, 7), FbxVector2(8, 8)}));
    EXPECT_STREQ(target->GetName(), "target");

    // eIndexToDirect uses both arrays, so this Assign also replaces the direct values with the
    // source's single (1,2).
    source->SetReferenceMode(LE::eIndexToDirect);
    target->Assign(*source);
    EXPECT_EQ(Values(target->GetDirectArray()), (std::vector<FbxVector2>{FbxVector2(1, 2)}));
}

// The mesh has a triangle and a quad, so per-polygon data must expand to 3 + 4 = 7 per-corner
// entries.
TEST_F(LayerElementTest, RemapByPolygonToByPolygonVertex)
{
    FbxMesh* mesh = owners.Mesh({3, 4});
    FbxLayerElementMaterial* materials = FbxLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(LE::eByPolygon);
    materials->SetReferenceMode(LE::eIndexToDirect);
    materials->GetIndexArray().Add(5);
    materials->GetIndexArray().Add(7);
    // RemapIndexTo returns 1 on success (here asking for the mode already set) and -1 for a
    // conversion it refuses.
    EXPECT_EQ(materials->RemapIndexTo(LE::eByPolygon), 1);
    EXPECT_EQ(materials->RemapIndexTo(LE::eAllSame), -1);
    EXPECT_EQ(materials->RemapIndexTo(LE::eByPolygonVertex), 1);
    EXPECT_EQ(materials->GetMappingMode(), LE::eByPolygonVertex);
    // Index 5 of the triangle is repeated 3 times and index 7 of the quad 4 times.
    EXPECT_EQ(Values(materials->GetIndexArray()), (std::vector<int>{5, 5, 5, 7, 7, 7, 7}));
    EXPECT_EQ(materials->RemapIndexTo(LE::eByPolygon), -1);  // only ByPolygon converts

    FbxLayerElementSmoothing* direct = FbxLayerElementSmoothing::Create(mesh, "");
    // A fresh element, still in its default modes, is refused.
    EXPECT_EQ(direct->RemapIndexTo(LE::eByPolygonVertex), -1);
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owners.Shape(), "");
    uvs->SetReferenceMode(LE::eIndexToDirect);
    uvs->SetMappingMode(LE::eByPolygon);
    // On an owner that is a shape rather than a mesh the call returns 0, which is neither success
    // nor refusal.
    EXPECT_EQ(uvs->RemapIndexTo(LE::eByPolygonVertex), 0);
}

// A small UV element with every part of its stored content: a two-character
// name, 2 UVs, 3 indices.
FbxLayerElementUV* SampleUVs(FbxLayerContainer* owner)
{
    // The element is given both modes so that every field of the content layout below has a value
    // that can be recognised.
    FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owner, "uv");
    uvs->SetMappingMode(LE::eByPolygonVertex);
    uvs->SetReferenceMode(LE::eIndexToDirect);
    uvs->GetDirectArray().Add(FbxVector2(0.25, 0.5));
    uvs->GetDirectArray().Add(FbxVector2(1, -1));
    for (int i : {1, 0, 1})
        uvs->GetIndexArray().Add(i);
    return uvs;
}

// memcpy reads a T from any byte offset without alignment or aliasing problems.
template <class T>
T At(const std::vector<unsigned char>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// Layout traced from the sample: direct count 2 at 0, 2 vectors of two doubles at 4..35 (0.25 at
// 4, -1 at 28), index count 3 at 36, indices 1,0,1 at 40/44/48, mapping at 52, reference at 56,
// name length 2 at 60 and the name bytes "uv" at 64 with no terminator, 66 bytes in all.
TEST_F(LayerElementTest, ContentOfAUVElement)
{
    MemoryStream stream;
    ASSERT_TRUE(SampleUVs(owner)->ContentWriteTo(stream));
    const auto& b = stream.bytes;
    ASSERT_EQ(b.size(), 4u + 32 + 4 + 12 + 4 + 4 + 4 + 2);
    EXPECT_EQ(At<int>(b, 0), 2);
    EXPECT_EQ(At<double>(b, 4), 0.25);
    EXPECT_EQ(At<double>(b, 28), -1.0);
    EXPECT_EQ(At<int>(b, 36), 3);
    EXPECT_EQ(At<int>(b, 40), 1);
    EXPECT_EQ(At<int>(b, 48), 1);
    EXPECT_EQ(At<int>(b, 52), LE::eByPolygonVertex);
    EXPECT_EQ(At<int>(b, 56), LE::eIndexToDirect);
    EXPECT_EQ(At<int>(b, 60), 2);
    EXPECT_EQ(std::string(b.begin() + 64, b.end()), "uv");

    // Reading into an element named "" shows that the name, modes and both arrays are all taken
    // from the stream.
    FbxLayerElementUV* read = FbxLayerElementUV::Create(owner, "");
    stream.Rewind();
    ASSERT_TRUE(read->ContentReadFrom(stream));
    EXPECT_STREQ(read->GetName(), "uv");
    EXPECT_EQ(read->GetMappingMode(), LE::eByPolygonVertex);
    EXPECT_EQ(read->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_EQ(Values(read->GetDirectArray()), (std::vector<FbxVector2>{FbxVector2(0.25, 0.5), FbxVector2(1, -1)}));
    EXPECT_EQ(Values(read->GetIndexArray()), (std::vector<int>{1, 0, 1}));
}

// Every prefix of the content, from 0 bytes to one short of the full size, must fail and leave
// name, direct values and index array exactly as before, so a read is all or nothing.
TEST_F(LayerElementTest, ShortOrLyingContentFailsAsAWhole)
{
    MemoryStream full;
    ASSERT_TRUE(SampleUVs(owner)->ContentWriteTo(full));
    for (size_t cut = 0; cut < full.bytes.size(); ++cut)
    {
        SCOPED_TRACE(cut);
        MemoryStream stream;
        stream.bytes.assign(full.bytes.begin(), full.bytes.begin() + static_cast<long>(cut));
        FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owner, "kept");
        uvs->GetDirectArray().Add(FbxVector2(3, 3));
        EXPECT_FALSE(uvs->ContentReadFrom(stream));
        EXPECT_STREQ(uvs->GetName(), "kept");
        EXPECT_EQ(Values(uvs->GetDirectArray()), (std::vector<FbxVector2>{FbxVector2(3, 3)}));
        EXPECT_EQ(uvs->GetIndexArray().GetCount(), 0);
    }
    // Counts beyond what the stream holds are refused before anything is allocated.
    for (int count : {INT_MAX, -1, 3})
    {
        SCOPED_TRACE(count);
        // Only the leading direct count is overwritten; 3 claims one more vector than the stream
        // holds before the index count.
        MemoryStream stream = full;
        std::memcpy(stream.bytes.data(), &count, sizeof count);
        stream.Rewind();
        FbxLayerElementUV* uvs = FbxLayerElementUV::Create(owner, "");
        EXPECT_FALSE(uvs->ContentReadFrom(stream));
    }
    // A short write is reported.
    MemoryStream shortStream;
    // A 40-byte limit stops the write in the middle of the index array, and ContentWriteTo reports
    // this by returning false.
    shortStream.writeLimit = 40;
    EXPECT_FALSE(SampleUVs(owner)->ContentWriteTo(shortStream));
}

// A material element's direct array is filled from, and written back to, the material list of the
// node that holds its owner.
TEST_F(LayerElementTest, MaterialElementMirrorsTheNodesMaterials)
{
    FbxSurfaceMaterial* m0 = owners.Material("m0");
    FbxSurfaceMaterial* m1 = owners.Material("m1");
    FbxSurfaceMaterial* m2 = owners.Material("m2");
    // NodeWith builds the node holding owner with these three materials in this order.
    FbxNode* node = owners.NodeWith(owner, {m0, m1, m2});

    FbxLayerElementMaterial* materials = FbxLayerElementMaterial::Create(owner, "");
    auto& direct = materials->GetDirectArray();
    // Not while objects are destroyed without recursion.
    FbxObject::SetNoRecursiveDestroy(true);
    EXPECT_EQ(direct.GetCount(), 0);
    FbxObject::SetNoRecursiveDestroy(false);
    // Any lock of the empty array fills it with the node's materials.
    EXPECT_EQ(direct.GetCount(), 3);
    EXPECT_EQ(Values(direct), (std::vector<FbxSurfaceMaterial*>{m0, m1, m2}));

    // A write release that reorders the array reorders the node.
    FbxSurfaceMaterial** data = direct.GetLocked(Array::eReadWriteLock);
    ASSERT_NE(data, nullptr);
    std::swap(data[0], data[2]);
    // Releasing the write lock is what pushes the swapped order back to the node.
    direct.Release(&data);
    EXPECT_EQ(MaterialsOf(node), (std::vector<FbxSurfaceMaterial*>{m2, m1, m0}));

    // A material dropped from the array stays on the node, after the others.
    FbxSurfaceMaterial* removed = direct.RemoveAt(0);
    EXPECT_EQ(removed, m2);
    EXPECT_EQ(MaterialsOf(node), (std::vector<FbxSurfaceMaterial*>{m1, m0, m2}));

    // Another instance without a node changes nothing.
    materials->SetInstance(1);
    direct.Clear();
    EXPECT_EQ(direct.GetCount(), 0);
    EXPECT_EQ(node->GetMaterialCount(), 3);
}

// Material references are written as indices into the node's material list, not as pointers, and
// are turned back into pointers on read.
TEST_F(LayerElementTest, MaterialContentHoldsIndicesNotAddresses)
{
    FbxSurfaceMaterial* m0 = owners.Material("m0");
    FbxSurfaceMaterial* m1 = owners.Material("m1");
    FbxNode* node = owners.NodeWith(owner, {m0, m1});
    FbxLayerElementMaterial* materials = FbxLayerElementMaterial::Create(owner, "");
    ASSERT_EQ(materials->GetDirectArray().GetCount(), 2);  // filled from the node
    // Adding m1 a second time makes the array m0, m1, m1, so its content must hold index 1 twice.
    materials->GetDirectArray().Add(m1);
    ASSERT_EQ(Values(materials->GetDirectArray()), (std::vector<FbxSurfaceMaterial*>{m0, m1, m1}));

    MemoryStream stream;
    ASSERT_TRUE(materials->ContentWriteTo(stream));
    EXPECT_EQ(At<int>(stream.bytes, 0), 3);
    EXPECT_EQ(At<int>(stream.bytes, 4), 0);
    EXPECT_EQ(At<int>(stream.bytes, 8), 1);
    EXPECT_EQ(At<int>(stream.bytes, 12), 1);
    EXPECT_EQ(At<int>(stream.bytes, 16), 0);  // index count right after three 4-byte entries

    FbxLayerElementMaterial* read = FbxLayerElementMaterial::Create(owner, "");
    stream.Rewind();
    ASSERT_TRUE(read->ContentReadFrom(stream));
    EXPECT_EQ(Values(read->GetDirectArray()), (std::vector<FbxSurfaceMaterial*>{m0, m1, m1}));
    // The node follows the array read, as after any write: m1 is connected twice.
    EXPECT_EQ(MaterialsOf(node), (std::vector<FbxSurfaceMaterial*>{m0, m1, m1}));

    // Without a node a reference has no index and reads back as null.
    FbxLayerElementTexture* textures = FbxLayerElementTexture::Create(owners.Shape(), "");
    textures->GetDirectArray().Add(FbxFileTexture::Create(owners.manager, "texture"));
    MemoryStream textureStream;
    ASSERT_TRUE(textures->ContentWriteTo(textureStream));
    // The texture has no node to look up, so its entry is written as -1.
    EXPECT_EQ(At<int>(textureStream.bytes, 4), -1);
    textureStream.Rewind();
    ASSERT_TRUE(textures->ContentReadFrom(textureStream));
    EXPECT_EQ(textures->GetDirectArray().GetAt(0), nullptr);
}

// The mode names are the strings the table holds, spelling included; the integers 6 and 3 are
// looked up in the same tables as the enumerators.
TEST(LayerElementModes, NamesOfTheModes)
{
    EXPECT_STREQ(LE::GetMappingModeName(LE::eByVertex), "ByVertice");
    EXPECT_STREQ(LE::GetMappingModeName(LE::eAllSame), "AllSame");
    EXPECT_STREQ(LE::GetMappingModeName(6), "NoMappingInformation");
    EXPECT_STREQ(LE::GetReferenceModeName(LE::eIndexToDirect), "IndexToDirect");
    EXPECT_STREQ(LE::GetReferenceModeName(3), "Direct");
}

}  // namespace
