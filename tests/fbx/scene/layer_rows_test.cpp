// One row per typed access of a layer element array and per operation of
// each layer element kind: what each gives, for every value type.
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxLayerElementArray.h"
#include "fbx/scene/FbxTexture.h"
#include "tests/fbx/scene/LayerTestSupport.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace layer_rows_test {

using Array = FbxLayerElementArray;
using LE = FbxLayerElement;
using VELDRUN::Testing::RunRows;

// ---------------------------------------------------------------- typed array access

// One typed setter with its getter: `set(a, i, v)` writes v at index i and
// `get(a, i)` reads index i as a value of the setter's type. Index 1 of two
// zero elements is set; index 0 keeps `zero`.
template <class T, class Set, class Get>
void ExpectTypedAccess(int valueType, T value, T zero, Set set, Get get)
{
    // AddMultiple gives two zero-valued entries, so index 1 is in range and index 0 shows the
    // default that the set must not touch.
    Array a(valueType);
    a.AddMultiple(2);
    set(a, 1, value);
    // Each call sets the array's status, so checking it right after the set tests only that set.
    EXPECT_EQ(a.GetStatus(), Array::eStatusOk);
    EXPECT_EQ(get(a, 1), value);
    EXPECT_EQ(get(a, 0), zero);

    set(a, 2, value);  // the setter never grows the array
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);
    EXPECT_EQ(a.GetCount(), 2);
    set(a, -1, value);
    // A negative index is refused the same way as one past the count.
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);

    Array other(eFbxInteger);  // none of the rows is of this type
    other.AddInt(7);
    other.AddInt(7);
    set(other, 1, value);
    // The wrong-type set fails and leaves the integer 7 at index 1 unchanged.
    EXPECT_EQ(other.GetStatus(), Array::eStatusWrongType);
    EXPECT_EQ(other.GetIntAt(1), 7);
    get(other, 1);
    EXPECT_EQ(other.GetStatus(), Array::eStatusWrongType) << "the getter refuses it too";
}

// Each row gives ExpectTypedAccess a type code, a non-zero value, the zero that new entries hold,
// and adapters for the setter and getter under test.
TEST(LayerArrayRows, TypedSettersWriteOnlyTheirOwnValueTypeWithinTheCount)
{
    static char marker;  // an address stored and compared, never followed
    RunRows({
        {"SetBoolAt / GetBoolAt",
            [] {
                ExpectTypedAccess(eFbxBool, true, false, [](Array& a, int i, bool v) { a.SetBoolAt(i, v); },
                    [](Array& a, int i) { return a.GetBoolAt(i); });
            }},
        {"SetFloatAt / GetFloatAt",
            [] {
                ExpectTypedAccess(eFbxFloat, 2.5f, 0.0f, [](Array& a, int i, float v) { a.SetFloatAt(i, v); },
                    [](Array& a, int i) { return a.GetFloatAt(i); });
            }},
        {"SetDoubleAt / GetDoubleAt",
            [] {
                ExpectTypedAccess(eFbxNumber, -0.125, 0.0, [](Array& a, int i, double v) { a.SetDoubleAt(i, v); },
                    [](Array& a, int i) { return a.GetDoubleAt(i); });
            }},
        {"SetReferenceAt / GetReferenceAt",
            [] {
                ExpectTypedAccess(eFbxReference, static_cast<void*>(&marker), static_cast<void*>(nullptr),
                    [](Array& a, int i, void* v) { a.SetReferenceAt(i, v); },
                    [](Array& a, int i) { return a.GetReferenceAt(i); });
            }},
        {"SetVector2At / GetVector2",
            [] {
                ExpectTypedAccess(eFbxVector2, FbxVector2(0.5, -1), FbxVector2(0, 0),
                    [](Array& a, int i, const FbxVector2& v) { a.SetVector2At(i, v); },
                    [](Array& a, int i) { return a.GetVector2(i); });
            }},
        {"SetVector4At / GetVector4",
            [] {
                ExpectTypedAccess(eFbxVector4, FbxVector4(1, 2, 3, 4), FbxVector4(0, 0, 0, 0),
                    [](Array& a, int i, const FbxVector4& v) { a.SetVector4At(i, v); },
                    [](Array& a, int i) { return a.GetVector4(i); });
            }},
        {"SetVector4At / GetColorAt",
            [] {
                // Stored colours come back unclamped.
                ExpectTypedAccess(eFbxVector4, FbxVector4(0.5, 2, 0, 1), FbxVector4(0, 0, 0, 0),
                    [](Array& a, int i, const FbxVector4& v) { a.SetVector4At(i, v); },
                    [](Array& a, int i) {
                        // The colour is turned back into a vector4 so that the same template
                        // compares it; the 2 in green would show any clamping to 1.
                        const FbxColor c = a.GetColorAt(i);
                        return FbxVector4(c.mRed, c.mGreen, c.mBlue, c.mAlpha);
                    });
            }},
    });
}

// GetFirst and GetLast copy an end value into the caller's buffer and return whether there was
// one.
TEST(LayerArrayRows, GetFirstAndGetLastReadTheEndsIntoABuffer)
{
    Array a(eFbxNumber);
    double out = 9;
    EXPECT_FALSE(a.GetFirst(&out, eFbxNumber));
    EXPECT_EQ(out, 0.0) << "an empty array zero-fills the buffer";
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);
    out = 9;
    EXPECT_FALSE(a.GetLast(&out, eFbxNumber));
    EXPECT_EQ(out, 0.0);

    for (double v : {1.5, 2.5, 3.5})
        a.Add(&v, eFbxNumber);
    EXPECT_TRUE(a.GetFirst(&out, eFbxNumber));
    EXPECT_EQ(out, 1.5);
    // Passing 0 as the type argument still reads the last value, 3.5.
    EXPECT_TRUE(a.GetLast(&out, 0));
    EXPECT_EQ(out, 3.5);
    EXPECT_EQ(a.GetStatus(), Array::eStatusOk);
    // A null buffer fails with a bad-argument status even though the array holds values.
    EXPECT_FALSE(a.GetFirst(nullptr, eFbxNumber));
    EXPECT_EQ(a.GetStatus(), Array::eStatusBadArgument);
}

// ---------------------------------------------------------------- element kinds

// Two distinct values of an element's value type; pointers are addresses
// that are stored and compared, never followed.
template <class T>
T SampleValue(int i)
{
    // The slots are static so that each pointer sample keeps one stable address across calls; for
    // a double, SampleValue(0) is 3 and SampleValue(1) is 4, and for a bool they are false and
    // true.
    static char slots[4];
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(&slots[i]);
    else if constexpr (std::is_same_v<T, bool>)
        return i == 1;
    else if constexpr (std::is_same_v<T, FbxVector2>)
        return FbxVector2(i + 0.5, -i);
    else if constexpr (std::is_same_v<T, FbxVector4>)
        return FbxVector4(i, i + 1, i + 2, 1);
    else if constexpr (std::is_same_v<T, FbxColor>)
        return FbxColor(0.25 * i, 0.5, 0.75, 1);
    else
        return static_cast<T>(i + 3);
}

// ValueOf takes the element's value type from its direct array's GetAt, with the reference
// removed; for example FbxVector2 for a UV element.
template <class E>
using ValueOf = std::remove_reference_t<decltype(std::declval<E&>().GetDirectArray().GetAt(0))>;

template <class E>
std::vector<ValueOf<E>> DirectValues(E& element)
{
    std::vector<ValueOf<E>> out;
    for (int i = 0, n = element.GetDirectArray().GetCount(); i < n; ++i)
        out.push_back(element.GetDirectArray().GetAt(i));
    return out;
}

// Works for every kind, because each index array holds ints.
inline std::vector<int> IndexValues(FbxLayerElement& element)
{
    std::vector<int> out;
    for (int i = 0, n = element.GetIndexArray().GetCount(); i < n; ++i)
        out.push_back(element.GetIndexArray().GetAt(i));
    return out;
}

// MemoryUsage, RemapIndexTo and Assign of one kind, on a mesh of a
// triangle and a quad. extra is what the kind adds to the arrays' bytes.
template <class E>
void CheckKind(FbxMesh* mesh, int extra)
{
    using T = ValueOf<E>;
    // With empty arrays MemoryUsage is only the kind's extra; two values and two 4-byte indices
    // then add 2·stride + 8, so a UV element comes to 2·16 + 8 = 40 and a texture element to 2·8 +
    // 8 + 12 = 36.
    E* element = E::Create(mesh, "e");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->MemoryUsage(), extra);
    element->GetDirectArray().Add(SampleValue<T>(0));
    element->GetDirectArray().Add(SampleValue<T>(1));
    for (int index : {1, 0})
        element->GetIndexArray().Add(index);
    const int stride = element->GetDirectArray().GetStride();
    EXPECT_EQ(element->MemoryUsage(), 2 * stride + 2 * 4 + extra);

    // Assign takes the arrays the source's reference mode uses, and its modes.
    E* copy = E::Create(mesh, "copy");
    // The modes are set before Assign, and eIndexToDirect makes Assign copy both arrays.
    element->SetMappingMode(LE::eByPolygon);
    element->SetReferenceMode(LE::eIndexToDirect);
    copy->Assign(*element);
    EXPECT_EQ(DirectValues(*copy), DirectValues(*element));
    EXPECT_EQ(IndexValues(*copy), (std::vector<int>{1, 0}));
    EXPECT_EQ(copy->GetMappingMode(), LE::eByPolygon);
    EXPECT_EQ(copy->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_STREQ(copy->GetName(), "copy");

    // One index per polygon becomes one per polygon corner.
    EXPECT_EQ(element->RemapIndexTo(LE::eByPolygonVertex), 1);
    EXPECT_EQ(element->GetMappingMode(), LE::eByPolygonVertex);
    EXPECT_EQ(IndexValues(*element), (std::vector<int>{1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(DirectValues(*element).size(), 2u) << "the values stay";
    element->SetReferenceMode(LE::eDirect);
    // Once the element is in eDirect the remap is refused with -1.
    EXPECT_EQ(element->RemapIndexTo(LE::eByPolygon), -1);
}

// Only the texture kind adds bytes beyond its arrays; every other kind is checked with 0.
TEST(LayerElementKindRows, MemoryUsageAssignAndRemapOfEveryKind)
{
    LayerOwners owners;
    FbxMesh* mesh = owners.Mesh({3, 4});
    RunRows({
        {"normal", [mesh] { CheckKind<FbxLayerElementNormal>(mesh, 0); }},
        {"binormal", [mesh] { CheckKind<FbxLayerElementBinormal>(mesh, 0); }},
        {"tangent", [mesh] { CheckKind<FbxLayerElementTangent>(mesh, 0); }},
        {"material", [mesh] { CheckKind<FbxLayerElementMaterial>(mesh, 0); }},
        {"polygon group", [mesh] { CheckKind<FbxLayerElementPolygonGroup>(mesh, 0); }},
        {"uv", [mesh] { CheckKind<FbxLayerElementUV>(mesh, 0); }},
        {"vertex colour", [mesh] { CheckKind<FbxLayerElementVertexColor>(mesh, 0); }},
        {"smoothing", [mesh] { CheckKind<FbxLayerElementSmoothing>(mesh, 0); }},
        {"crease", [mesh] { CheckKind<FbxLayerElementCrease>(mesh, 0); }},
        {"hole", [mesh] { CheckKind<FbxLayerElementHole>(mesh, 0); }},
        {"visibility", [mesh] { CheckKind<FbxLayerElementVisibility>(mesh, 0); }},
        {"texture", [mesh] { CheckKind<FbxLayerElementTexture>(mesh, 12); }},
    });
}

// Builds user data with id 7 and three typed, named entries; the string entry gets a name and a
// type but no column array.
FbxLayerElementUserData* TwoColumns(FbxLayerContainer* owner, const char* name)
{
    FbxArray<FbxDataType> types;
    types.Add(FbxBoolDT);
    types.Add(FbxFloatDT);
    types.Add(FbxKStringDT);  // no column
    FbxArray<const char*> names;
    names.Add("flag");
    names.Add("weight");
    names.Add("label");
    return FbxLayerElementUserData::Create(owner, name, 7, types, names);
}

TEST(LayerElementKindRows, UserDataMemoryUsageAndDataTypes)
{
    LayerOwners owners;
    FbxLayerElementUserData* data = TwoColumns(owners.Mesh({3}), "user");
    ASSERT_NE(data, nullptr);
    const int columns = data->GetDirectArray().GetCount();
    EXPECT_EQ(columns, 3);
    // The count of 3 includes the string entry that has no array.
    EXPECT_EQ(data->MemoryUsage(), columns * data->GetDirectArray().GetStride() + 4 + 8 * 3 + 4 * 3);
    EXPECT_EQ(data->GetDataType(1), FbxFloatDT);
    // An index outside 0..2, above or below, gives FbxUndefinedDT.
    EXPECT_EQ(data->GetDataType(3), FbxUndefinedDT);
    EXPECT_EQ(data->GetDataType(-1), FbxUndefinedDT);
    EXPECT_STREQ(data->GetDataName(2), "label");
    EXPECT_EQ(data->GetDirectArrayVoid(2), nullptr);
}

// Assign copies the source's modes, indices and column values into columns the target already
// owns.
TEST(LayerElementKindRows, UserDataAssignCopiesColumnValuesNotColumns)
{
    LayerOwners owners;
    FbxMesh* mesh = owners.Mesh({3});
    FbxLayerElementUserData* source = TwoColumns(mesh, "source");
    FbxLayerElementUserData* target = TwoColumns(mesh, "target");
    ASSERT_TRUE(source && target);
    // AddMultiple gives the float column two entries, so index 1 can be set.
    source->GetDirectArrayVoid(1)->AddMultiple(2);
    source->GetDirectArrayVoid(1)->SetFloatAt(1, 0.75f);
    source->GetIndexArray().Add(0);
    source->SetMappingMode(LE::eAllSame);
    source->SetReferenceMode(LE::eIndexToDirect);

    target->Assign(*source);
    EXPECT_EQ(target->GetMappingMode(), LE::eAllSame);
    EXPECT_EQ(target->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_EQ(IndexValues(*target), (std::vector<int>{0}));
    FbxLayerElementArray* column = target->GetDirectArrayVoid(1);
    ASSERT_NE(column, nullptr);
    // The column pointers differ, so the value checked next is a copy.
    EXPECT_NE(column, source->GetDirectArrayVoid(1)) << "each element keeps its own columns";
    EXPECT_EQ(column->GetCount(), 2);
    EXPECT_EQ(column->GetFloatAt(1), 0.75f);

    // Both elements go with the mesh; a shared column would be freed twice.
    source->Destroy();
    // The copied value outlives the source, so the target does not depend on memory the source
    // frees.
    EXPECT_EQ(target->GetDirectArrayVoid(1)->GetFloatAt(1), 0.75f);
}

}  // namespace layer_rows_test
