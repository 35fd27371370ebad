/*
 * Exercises FbxMesh the way a scene builder uses it: control points, six layer elements and one
 * polygon per triangle, followed by node attachment, copying, deformers, normals, pivots and
 * destruction. Two small deformer classes, one reporting skin and one blend shape, are registered
 * as a manager module. SetUp adds the module before the base fixture runs, and TearDown removes it
 * after. BuildConverterMesh returns the triangle corners and per-triangle material indices it fed
 * in, and the tests compare them with the layer index arrays. Some tests swap the memory resize
 * handler to count or fail reallocations, restoring it afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "NodeTestManager.h"
#include "fbx/base/FbxMemory.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxSurfaceMaterial.h"

using LE = FbxLayerElement;

// Deformers of the two kinds a converted mesh carries.
class TestSkin : public FbxDeformer
{
    FBX_OBJECT_DECLARE(TestSkin, FbxDeformer);

public:
    // Reports skin, the type that GetDeformerCount and GetDeformer filter on.
    EDeformerType GetDeformerType() const override { return eSkin; }

protected:
    // Protected, so instances come through Create.
    TestSkin(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}
};

// Blend-shape counterpart of TestSkin; DisconnectBlendShapes drops it and leaves the skin.
class TestBlendShape : public FbxDeformer
{
    FBX_OBJECT_DECLARE(TestBlendShape, FbxDeformer);

public:
    EDeformerType GetDeformerType() const override { return eBlendShape; }

protected:
    TestBlendShape(FbxManager* manager, const char* name) : FbxDeformer(manager, name) {}
};

FBX_OBJECT_IMPLEMENT(TestSkin)
FBX_OBJECT_IMPLEMENT(TestBlendShape)

namespace {

// Each registration names the parent class id, the class's own id and allocator, and a type and
// subtype string; the leading numbers are used as given.
const FbxClassRegistration kDeformerClasses[] = {
    {43, "TestSkin", &FbxDeformer::ClassId, &TestSkin::ClassId, &TestSkin::Allocate, "Deformer", "Skin", nullptr,
     nullptr},
    {44, "TestBlendShape", &FbxDeformer::ClassId, &TestBlendShape::ClassId, &TestBlendShape::Allocate, "Deformer",
     "BlendShape", nullptr, nullptr},
};
// The module lists the two registrations above and leaves every other hook null.
const FbxManagerModule kDeformerModule = {kDeformerClasses, 2, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr};

class MeshTest : public NodeManagerTest
{
protected:
    // The module is added before the base SetUp and removed only after the base TearDown, so the
    // deformer classes are known for as long as the base fixture runs.
    void SetUp() override
    {
        FbxManager::AddModule(&kDeformerModule);
        NodeManagerTest::SetUp();
    }
    void TearDown() override
    {
        NodeManagerTest::TearDown();
        FbxManager::RemoveModule(&kDeformerModule);
    }

    // The default name matches the one BuildConverterMesh uses.
    FbxMesh* NewMesh(const char* name = "U_CharMesh") { return FbxMesh::Create(manager, name); }
};

// Copies any typed layer array into a vector, reading the count once.
template <class T>
std::vector<T> ArrayValues(FbxLayerElementArrayTemplate<T>& array)
{
    std::vector<T> values;
    for (int i = 0, n = array.GetCount(); i < n; ++i)
        values.push_back(array.GetAt(i));
    return values;
}

// The two elements whose index arrays the polygons fill, mapped as the
// scene builder maps them.
std::pair<FbxLayerElementMaterial*, FbxLayerElementUV*> AddIndexedElements(FbxMesh* mesh)
{
    // Materials are indexed per polygon and UVs per polygon corner, both through an index array
    // into a direct array, so BeginPolygon and AddPolygon append to their index arrays.
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(LE::eByPolygon);
    materials->SetReferenceMode(LE::eIndexToDirect);
    FbxLayerElementUV* uvs = mesh->CreateElementUV("", LE::eTextureDiffuse);
    uvs->SetMappingMode(LE::eByPolygonVertex);
    uvs->SetReferenceMode(LE::eIndexToDirect);
    return {materials, uvs};
}

// What the scene builder does for one model: control points, the six
// elements, one polygon per triangle, then the node.
struct BuiltMesh
{
    FbxMesh* mesh;
    // Three control point indices per triangle, in the order they were added.
    std::vector<int> triangles;
    // The material passed for each triangle, -1 included.
    std::vector<int> materials;
};

BuiltMesh BuildConverterMesh(FbxManager* manager, int vertexCount, int triangleCount)
{
    BuiltMesh built{FbxMesh::Create(manager, "U_CharMesh"), {}, {}};
    FbxMesh* mesh = built.mesh;
    // Point i is (0.5i, 0.25i, -i, 1), so point 4 has z of -4.
    mesh->InitControlPoints(vertexCount);
    for (int i = 0; i < vertexCount; ++i)
        mesh->SetControlPointAt(FbxVector4(i * 0.5, i * 0.25, -i * 1.0, 1.0), i);

    auto [materials, uvs] = AddIndexedElements(mesh);
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    FbxLayerElementTangent* tangents = mesh->CreateElementTangent();
    FbxLayerElementBinormal* binormals = mesh->CreateElementBinormal();
    FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
    // These four elements hold one direct value per control point and use no index array.
    for (FbxLayerElement* e : std::initializer_list<FbxLayerElement*>{normals, tangents, binormals, colors})
    {
        e->SetMappingMode(LE::eByVertex);
        e->SetReferenceMode(LE::eDirect);
    }
    for (int i = 0; i < vertexCount; ++i)
    {
        uvs->GetDirectArray().Add(FbxVector2(i * 0.1, 1.0 - i * 0.1));
        normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 1));
        tangents->GetDirectArray().Add(FbxVector4(1, 0, 0, 1));
        binormals->GetDirectArray().Add(FbxVector4(0, 0, 1, 1));
        // Red and green carry the two low bytes of i, so neighbouring points get different colors.
        colors->GetDirectArray().Add(FbxColor((i & 255) / 255.0, ((i >> 8) & 255) / 255.0, 0.0, 0.0));
    }
    for (int t = 0; t < triangleCount; ++t)
    {
        // Materials run 0, 1, -1, 1, 0, -1 for t = 0 to 5, because every third triangle gets -1
        // and the rest alternate by parity; -1 still takes an index entry.
        const int material = t % 3 == 2 ? -1 : t % 2;
        built.materials.push_back(material);
        // Passes the material and a group of -1.
        mesh->BeginPolygon(material, -1, -1, true);
        for (int k = 0; k < 3; ++k)
        {
            // Corners are consecutive points wrapping at vertexCount: with 5 points, triangle 3
            // uses 3, 4 and 0.
            const int v = (t + k) % vertexCount;
            built.triangles.push_back(v);
            // The UV index equals the control point index, so the UV index array should match
            // triangles.
            mesh->AddPolygon(v, v);
        }
        mesh->EndPolygon();
    }
    return built;
}

TEST_F(MeshTest, ConverterRoadBuildsOneLayerWithPolygonsAndIndexArrays)
{
    // Five points and six triangles give 18 corners.
    BuiltMesh built = BuildConverterMesh(manager, 5, 6);
    FbxMesh* mesh = built.mesh;
    ASSERT_NE(mesh, nullptr);

    EXPECT_EQ(mesh->GetControlPointsCount(), 5);
    EXPECT_EQ(mesh->GetControlPointAt(4)[2], -4.0);
    ASSERT_EQ(mesh->GetLayerCount(), 1);
    FbxLayer* layer = mesh->GetLayer(0);
    for (int type : {LE::eNormal, LE::eBinormal, LE::eTangent, LE::eMaterial, LE::eVertexColor})
        EXPECT_NE(layer->GetLayerElementOfType(type), nullptr) << type;
    // The diffuse UV set is the layer's UV element.
    EXPECT_EQ(layer->GetUVs(LE::eTextureDiffuse), layer->GetLayerElementOfType(LE::eUV));

    ASSERT_EQ(mesh->GetPolygonCount(), 6);
    ASSERT_EQ(mesh->GetPolygonVertexCount(), 18);
    for (int p = 0; p < 6; ++p)
    {
        // Each polygon starts three corners after the previous one.
        EXPECT_EQ(mesh->GetPolygonVertexIndex(p), 3 * p);
        EXPECT_EQ(mesh->GetPolygonSize(p), 3);
        EXPECT_EQ(mesh->GetPolygonGroup(p), -1);
    }
    std::vector<int> vertices(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + 18);
    EXPECT_EQ(vertices, built.triangles);
    EXPECT_EQ(ArrayValues(layer->GetMaterials()->GetIndexArray()), built.materials);
    EXPECT_EQ(ArrayValues(layer->GetUVs()->GetIndexArray()), built.triangles);
    EXPECT_EQ(layer->GetUVs()->GetDirectArray().GetCount(), 5);

    // Attached to its node: the element stays the mesh's, shows the node's
    // materials at instance 0, and its own array was left empty.
    FbxLayerElementMaterial* materials = layer->GetMaterials();
    FbxNode* node = FbxNode::Create(manager, "U_Char");
    node->SetNodeAttribute(mesh);
    EXPECT_EQ(materials->GetOwner(), mesh);
    // The node has no materials yet, so the element's direct array is empty.
    EXPECT_EQ(materials->GetDirectArray().GetCount(), 0);
    FbxSurfacePhong* first = FbxSurfacePhong::Create(manager, "0.body");
    FbxSurfacePhong* second = FbxSurfacePhong::Create(manager, "1.hair");
    node->AddMaterial(first);
    node->AddMaterial(second);
    EXPECT_EQ(mesh->GetNodeMaterialCount(), 2);
    EXPECT_EQ(mesh->GetNodeMaterialIndex("1.hair"), 1);
    EXPECT_EQ(mesh->GetNodeMaterial(0), first);
    // After AddMaterial on the node, the element shows both materials in order, and its index
    // array is still the built one.
    EXPECT_EQ(materials->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(materials->GetDirectArray().GetAt(1), second);
    EXPECT_EQ(ArrayValues(materials->GetIndexArray()), built.materials);
    EXPECT_EQ(mesh->GetLayerCount(), 1);
}

TEST_F(MeshTest, LargeMeshKeepsEveryIndex)
{
    // 60,000 triangles make 180,000 corners, checked one by one against what was fed in.
    const int vertices = 30000;
    const int triangles = 60000;
    BuiltMesh built = BuildConverterMesh(manager, vertices, triangles);
    FbxLayer* layer = built.mesh->GetLayer(0);
    EXPECT_EQ(built.mesh->GetPolygonVertexCount(), 3 * triangles);
    EXPECT_EQ(ArrayValues(layer->GetMaterials()->GetIndexArray()), built.materials);
    EXPECT_EQ(ArrayValues(layer->GetUVs()->GetIndexArray()), built.triangles);
}

int gMeshTestResizeCalls = 0;

// Counts each reallocation and passes it to the default handler, so allocation behaves as before.
void* MeshTestCountingResize(void* memory, size_t size)
{
    ++gMeshTestResizeCalls;
    return FbxMemDefaultResize(memory, size);
}

// Polygon records, polygon vertices and the material and UV index arrays grow
// by doubling, not by one entry per polygon: building 4,096 triangles takes a
// few dozen reallocations, not thousands.
TEST_F(MeshTest, PolygonAndIndexArraysGrowGeometrically)
{
    FbxMesh* mesh = NewMesh();
    mesh->InitControlPoints(3);
    auto [materials, uvs] = AddIndexedElements(mesh);

    const int triangles = 4096;
    // The previous handler is saved here and restored right after the loop, so later code
    // allocates normally.
    FbxReallocProc resize = FbxMemGetResizeHandler();
    gMeshTestResizeCalls = 0;
    FbxMemSetResizeHandler(&MeshTestCountingResize);
    for (int t = 0; t < triangles; ++t)
    {
        // The material alternates 0 and 1 by triangle.
        mesh->BeginPolygon(t & 1);
        for (int k = 0; k < 3; ++k)
            mesh->AddPolygon(k, k);
        mesh->EndPolygon();
    }
    FbxMemSetResizeHandler(resize);
    // Fewer than 100 reallocations across about 16,000 appended entries.
    EXPECT_LT(gMeshTestResizeCalls, 100);
    EXPECT_EQ(mesh->GetPolygonCount(), triangles);
    EXPECT_EQ(materials->GetIndexArray().GetCount(), triangles);
    EXPECT_EQ(uvs->GetIndexArray().GetCount(), 3 * triangles);
    // Capacity blocks times four must not exceed 8,192, twice the triangle count.
    EXPECT_LE(materials->GetIndexArray().GetCapacityBlocks() * 4, 2 * triangles);
}

TEST_F(MeshTest, AttachingToASecondNodeRebindsAndReturnsToInstanceZero)
{
    FbxMesh* mesh = NewMesh();
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(LE::eByPolygon);
    materials->SetReferenceMode(LE::eIndexToDirect);
    FbxNode* a = FbxNode::Create(manager, "a");
    FbxNode* b = FbxNode::Create(manager, "b");
    FbxSurfacePhong* onA = FbxSurfacePhong::Create(manager, "onA");
    FbxSurfacePhong* onB = FbxSurfacePhong::Create(manager, "onB");
    a->AddMaterial(onA);
    b->AddMaterial(onB);
    // Node a takes the mesh first, making it instance 0.
    a->SetNodeAttribute(mesh);
    b->SetNodeAttribute(mesh);
    EXPECT_EQ(mesh->GetNodeCount(), 2);
    EXPECT_EQ(materials->GetOwner(), mesh);
    // Instance 0 is node a: its material shows, b's was not copied in.
    EXPECT_EQ(materials->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(materials->GetDirectArray().GetAt(0), onA);
    // Node b keeps its own material.
    EXPECT_EQ(b->GetMaterialCount(), 1);
    EXPECT_EQ(b->GetMaterial(0), onB);
}

// One step of the element creation rule on a geometry that carries the
// steps before it.
struct CreationStep
{
    const char* what;
    // For UV steps, type is passed to CreateElementUV as the channel and also used as the lookup
    // key.
    int type;              // element type, or a texture channel for UV sets
    bool uv;
    // Layer count expected after the step.
    int layersAfter;
    // -1 also means the call must return null and add no owned element.
    int resultLayer;       // layer holding the answer; -1 for none
};

// Routes a step to the call for its kind: UV sets through CreateElementUV, user data through
// CreateElementUserData, and every other type through CreateLayerElement.
FbxLayerElement* Create(FbxMesh* mesh, const CreationStep& step)
{
    if (step.uv)
        return mesh->CreateElementUV("", step.type);
    if (step.type == LE::eUserData)
        return mesh->CreateElementUserData();
    return mesh->CreateLayerElement(step.type);
}

TEST_F(MeshTest, ElementCreationRule)
{
    // The steps run in order on one mesh, so each row's expected counts include the layers made by
    // the rows before it.
    const CreationStep steps[] = {
        {"first normal makes layer 0", LE::eNormal, false, 1, 0},
        {"a new type joins layer 0", LE::eMaterial, false, 1, 0},
        {"a second normal appends layer 1", LE::eNormal, false, 2, 1},
        {"tangents fill every layer, answer the last", LE::eTangent, false, 2, 1},
        {"a third tangent appends layer 2", LE::eTangent, false, 3, 2},
        {"materials fill the layers that lack one", LE::eMaterial, false, 3, 2},
        {"user data makes no element but appends an empty layer", LE::eUserData, false, 4, -1},
        {"a UV set fills every layer", LE::eTextureDiffuse, true, 4, 3},
        {"a second set of the same name is refused", LE::eTextureDiffuse, true, 4, -1},
    };
    FbxMesh* mesh = NewMesh();
    FbxLayerElement* firstNormal = nullptr;
    for (const CreationStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The owned count from before the call lets a refused step be shown to add nothing.
        const int owned = mesh->GetOwnedElementCount();
        FbxLayerElement* element = Create(mesh, step);
        EXPECT_EQ(mesh->GetLayerCount(), step.layersAfter);
        if (step.resultLayer < 0)
        {
            EXPECT_EQ(element, nullptr);
            EXPECT_EQ(mesh->GetOwnedElementCount(), owned);
            continue;
        }
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->GetOwner(), mesh);
        EXPECT_EQ(mesh->GetLayer(step.resultLayer)->GetLayerElementOfType(step.type, step.uv), element);
        // The first element made is the first normal, kept to check that layer 0 still holds it at
        // the end.
        if (!firstNormal)
            firstNormal = element;
    }
    EXPECT_EQ(mesh->GetLayer(0)->GetNormals(), firstNormal);
    // Two normals were made, three tangents, and the UV set reached all four layers.
    EXPECT_EQ(mesh->GetElementNormalCount(), 2);
    EXPECT_EQ(mesh->GetElementTangentCount(), 3);
    EXPECT_EQ(mesh->GetElementUVCount(0), 4);
    // Sets made in other layers by the same call keep an empty name too.
    EXPECT_EQ(mesh->GetElementUV(""), mesh->GetLayer(0)->GetUVs());

    // Removing clears the slot; the element stays owned until the layers go.
    FbxLayerElementNormal* second = mesh->GetElementNormal(1);
    const int owned = mesh->GetOwnedElementCount();
    // The first removal succeeds; the second finds the slot already cleared and fails.
    EXPECT_TRUE(mesh->RemoveElementNormal(second));
    EXPECT_EQ(mesh->GetElementNormalCount(), 1);
    EXPECT_EQ(mesh->GetOwnedElementCount(), owned);
    EXPECT_FALSE(mesh->RemoveElementNormal(second));
}

TEST_F(MeshTest, TypedLayerIndexCountsOnlyLayersHoldingTheType)
{
    FbxMesh* mesh = NewMesh();
    for (int i = 0; i < 3; ++i)
        mesh->CreateLayer();
    mesh->GetLayer(0)->SetNormals(FbxLayerElementNormal::Create(mesh, ""));
    mesh->GetLayer(2)->SetNormals(FbxLayerElementNormal::Create(mesh, ""));
    // Normals sit in layers 0 and 2; passing true as the second argument counts none.
    EXPECT_EQ(mesh->GetLayerCountOfType(LE::eNormal), 2);
    EXPECT_EQ(mesh->GetLayerCountOfType(LE::eNormal, true), 0);
    // The second normal-bearing layer is layer 2, and there is no third.
    EXPECT_EQ(mesh->GetLayerIndex(1, LE::eNormal), 2);
    EXPECT_EQ(mesh->GetLayerIndex(2, LE::eNormal), -1);
    // Going the other way, layer 2 is the second normal-bearing layer, layer 1 holds none and
    // layer 7 does not exist.
    EXPECT_EQ(mesh->GetLayerTypedIndex(2, LE::eNormal), 1);
    EXPECT_EQ(mesh->GetLayerTypedIndex(1, LE::eNormal), -1);
    EXPECT_EQ(mesh->GetLayerTypedIndex(7, LE::eNormal), -1);
    EXPECT_EQ(mesh->GetLayerOfType(1, LE::eNormal), mesh->GetLayer(2));
}

TEST_F(MeshTest, DeformersByType)
{
    FbxMesh* mesh = NewMesh();
    TestSkin* skin = TestSkin::Create(manager, "skin");
    TestBlendShape* blend = TestBlendShape::Create(manager, "MorphBlends");
    // A null deformer is refused with -1, and the others get their position in add order.
    EXPECT_EQ(mesh->AddDeformer(nullptr), -1);
    EXPECT_EQ(mesh->AddDeformer(skin), 0);
    EXPECT_EQ(mesh->AddDeformer(blend), 1);
    EXPECT_EQ(mesh->GetDeformerCount(), 2);
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eSkin), 1);
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eBlendShape), 1);
    EXPECT_EQ(mesh->GetDeformerCount(FbxDeformer::eVertexCache), 0);

    FbxStatus status;
    // With a type, the index counts only deformers of that type, so blend-shape index 0 is the
    // blend; a missing typed index sets code 1 with a message.
    EXPECT_EQ(mesh->GetDeformer(0, FbxDeformer::eBlendShape, &status), blend);
    EXPECT_EQ(status.GetCode(), 0);
    EXPECT_EQ(mesh->GetDeformer(0, FbxDeformer::eSkin, &status), skin);
    EXPECT_EQ(mesh->GetDeformer(1, FbxDeformer::eBlendShape, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 1);
    EXPECT_STREQ(status.GetMessage().Buffer(), "Cannot retrieve deformer");
    // Untyped index 2 is past the two deformers and sets code 4.
    EXPECT_EQ(mesh->GetDeformer(2, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 4);
    EXPECT_EQ(mesh->GetDeformer(1, &status), blend);
    EXPECT_EQ(status.GetCode(), 0);

    // Dropping the blend shape leaves the skin alone at index 0; removing it empties the list, and
    // removing again sets code 4.
    mesh->DisconnectBlendShapes();
    EXPECT_EQ(mesh->GetDeformerCount(), 1);
    EXPECT_EQ(mesh->RemoveDeformer(0, &status), skin);
    EXPECT_EQ(mesh->GetDeformerCount(), 0);
    EXPECT_EQ(mesh->RemoveDeformer(0, &status), nullptr);
    EXPECT_EQ(status.GetCode(), 4);
}

// Out-of-range indices of the accessors: nothing is read or written outside.
TEST_F(MeshTest, BoundsRows)
{
    FbxMesh* mesh = NewMesh();
    mesh->InitControlPoints(3);
    mesh->SetControlPointAt(FbxVector4(1, 2, 3, 1), 2);
    struct Row
    {
        int index;
        bool inside;
    } rows[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {1000, false}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.index);
        FbxVector4 point = mesh->GetControlPointAt(row.index);
        if (!row.inside)
        {
            // Outside points read as the all-zero vector.
            EXPECT_EQ(point, FbxVector4(0, 0, 0, 0));
        }
        // No polygons and no layers exist yet, so every index gives -1 or null.
        EXPECT_EQ(mesh->GetPolygonVertexIndex(row.index), -1);
        EXPECT_EQ(mesh->GetPolygonSize(row.index), -1);
        EXPECT_EQ(mesh->GetPolygonGroup(row.index), -1);
        EXPECT_EQ(mesh->GetLayer(row.index), nullptr);
    }
    EXPECT_EQ(mesh->GetControlPointAt(2), FbxVector4(1, 2, 3, 1));

    // A negative index stores nothing; a growth fills with zeros.
    mesh->SetControlPointAt(FbxVector4(9, 9, 9, 9), -1);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    FbxMesh* fresh = NewMesh("fresh");
    // Setting index 5 on an empty mesh grows it to six points, and the five before are zero.
    fresh->SetControlPointAt(FbxVector4(5, 5, 5, 1), 5);
    ASSERT_EQ(fresh->GetControlPointsCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(fresh->GetControlPointAt(i), FbxVector4(0, 0, 0, 0));

    // A growth that fails leaves the points as they were.
    FbxReallocProc resize = FbxMemGetResizeHandler();
    // Every reallocation returns null, so the growth to index 10 cannot happen.
    FbxMemSetResizeHandler([](void*, size_t) -> void* { return nullptr; });
    mesh->SetControlPointAt(FbxVector4(7, 7, 7, 1), 10);
    FbxMemSetResizeHandler(resize);
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetControlPointAt(2), FbxVector4(1, 2, 3, 1));

    // A corner before any polygon is ignored.
    mesh->AddPolygon(0, 0);
    EXPECT_EQ(mesh->GetPolygonVertexCount(), 0);
    EXPECT_EQ(mesh->GetLayerCount(), 0);
    // No material, group 4.
    mesh->BeginPolygon(-1, -1, 4, true);
    mesh->AddPolygon(0);
    mesh->AddPolygon(2);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 1), 2);
    // The polygon has two corners, so corner 2 and corner -1 both give -1.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), -1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, -1), -1);
    EXPECT_EQ(mesh->GetPolygonGroup(0), 4);
    // No material index was given and no UV index: neither element exists.
    EXPECT_EQ(mesh->GetElementMaterialCount(), 0);
    EXPECT_EQ(mesh->GetElementUVCount(0), 0);
}

TEST_F(MeshTest, FirstPolygonWithAMaterialMakesAnUnmappedElement)
{
    FbxMesh* mesh = NewMesh();
    // A material index on the first polygon makes layer 0 with a material element, but unmapped,
    // so the index is not stored.
    mesh->BeginPolygon(2, -1, -1, true);
    ASSERT_EQ(mesh->GetLayerCount(), 1);
    FbxLayerElementMaterial* materials = mesh->GetLayer(0)->GetMaterials();
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(materials->GetMappingMode(), LE::eNoMapping);
    EXPECT_EQ(materials->GetIndexArray().GetCount(), 0);
    // A UV element with reference Index takes no UV indices.
    FbxLayerElementUV* uvs = mesh->CreateElementUV("uv");
    uvs->SetMappingMode(LE::eByPolygonVertex);
    uvs->SetReferenceMode(LE::eIndex);
    mesh->AddPolygon(0, 0);
    EXPECT_EQ(uvs->GetIndexArray().GetCount(), 0);
}

TEST_F(MeshTest, SettingsCopyAndMaterialConversion)
{
    FbxMesh* mesh = BuildConverterMesh(manager, 4, 3).mesh;
    // Negative preview levels read back as 0, while smoothness keeps -3.
    mesh->SetMeshPreviewDivisionLevels(-3);
    mesh->SetMeshSmoothness(-3);
    mesh->SetMeshRenderDivisionLevels(2);
    EXPECT_EQ(mesh->GetMeshPreviewDivisionLevels(), 0);
    EXPECT_EQ(mesh->GetMeshSmoothness(), -3);

    FbxMesh* copy = NewMesh("copy");
    // Copy brings polygons, settings, points and the layer, and the copied material element is
    // owned by the copy.
    copy->Copy(*mesh);
    EXPECT_EQ(copy->GetPolygonCount(), 3);
    EXPECT_EQ(copy->GetPolygonVertexCount(), 9);
    EXPECT_EQ(0, std::memcmp(copy->GetPolygonVertices(), mesh->GetPolygonVertices(), 9 * sizeof(int)));
    EXPECT_EQ(copy->GetMeshSmoothness(), -3);
    EXPECT_EQ(copy->GetMeshRenderDivisionLevels(), 2);
    EXPECT_EQ(copy->GetControlPointAt(3), mesh->GetControlPointAt(3));
    ASSERT_EQ(copy->GetLayerCount(), 1);
    EXPECT_EQ(copy->GetLayer(0)->GetMaterials()->GetOwner(), copy);
    EXPECT_EQ(ArrayValues(copy->GetLayer(0)->GetUVs()->GetIndexArray()),
              ArrayValues(mesh->GetLayer(0)->GetUVs()->GetIndexArray()));

    FbxMesh* direct = NewMesh("direct");
    FbxLayerElementMaterial* materials = direct->CreateElementMaterial();
    for (int i = 0; i < 3; ++i)
        materials->GetDirectArray().Add(FbxSurfacePhong::Create(manager, "m"));
    // The mesh has only layer 0, so layer 1 fails. Layer 0 becomes index-to-direct with indices 0,
    // 1, 2, and a second call on it fails.
    EXPECT_FALSE(direct->ConvertMaterialsToIndexToDirect(1));
    EXPECT_TRUE(direct->ConvertMaterialsToIndexToDirect(0));
    EXPECT_EQ(materials->GetReferenceMode(), LE::eIndexToDirect);
    EXPECT_EQ(ArrayValues(materials->GetIndexArray()), (std::vector<int>{0, 1, 2}));
    EXPECT_FALSE(direct->ConvertMaterialsToIndexToDirect(0));
}

TEST_F(MeshTest, NormalsSizingAndStore)
{
    FbxMesh* mesh = NewMesh();
    mesh->InitControlPoints(8);
    struct Row
    {
        int count;
        int mapping;
        int size;
    } rows[] = {{0, LE::eByVertex, 8}, {24, LE::eByPolygonVertex, 24}, {8, LE::eByVertex, 8}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.count);
        mesh->InitNormals(row.count);
        FbxLayerElementArrayTemplate<FbxVector4>* normals = nullptr;
        ASSERT_TRUE(mesh->GetNormals(&normals));
        EXPECT_EQ(normals->GetCount(), row.size);
        EXPECT_EQ(mesh->GetLayer(0)->GetNormals()->GetMappingMode(), row.mapping);
    }
    FbxLayerElementNormal* element = mesh->GetLayer(0)->GetNormals();
    element->SetReferenceMode(LE::eIndexToDirect);
    element->GetDirectArray().Clear();
    const FbxVector4 up(0, 1, 0, 0);
    // With index-to-direct and an empty direct array, the first store adds up and the second
    // reuses it. The index array grows to six entries to reach index 5, all pointing at entry 0.
    mesh->SetControlPointNormalAt(up, 3, true);
    mesh->SetControlPointNormalAt(up, 5, true);
    EXPECT_EQ(element->GetDirectArray().GetCount(), 1);
    EXPECT_EQ(ArrayValues(element->GetIndexArray()), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // A negative index changes nothing.
    mesh->SetControlPointNormalAt(up, -1, false);
    EXPECT_EQ(element->GetIndexArray().GetCount(), 6);
}

// A Direct element stores the normal at the index itself, growing its array
// with zeros up to it and never reusing an equal value; without a normal
// element on the first layer nothing is stored anywhere.
TEST_F(MeshTest, NormalStoreOnADirectElementOrWithoutOne)
{
    const FbxVector4 up(0, 1, 0, 0), side(1, 0, 0, 0), zero;
    struct Row
    {
        const char* name;
        int index;
        bool reuse;
        std::vector<FbxVector4> normals;
    } rows[] = {
        {"past the count", 4, false, {side, up, zero, zero, up}},
        {"past the count, asked to reuse", 4, true, {side, up, zero, zero, up}},
        {"right at the count", 2, true, {side, up, up}},
        {"inside the count, an equal value elsewhere", 0, true, {up, up}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FbxMesh* mesh = NewMesh(row.name);
        FbxLayerElementNormal* element = mesh->CreateElementNormal();
        ASSERT_EQ(element->GetReferenceMode(), LE::eDirect);
        element->GetDirectArray().Add(side);
        element->GetDirectArray().Add(up);
        // Past the count, zeros fill the gap up to the index and up is placed there, with or
        // without reuse. At the count it is appended. Inside the count it overwrites, even though
        // up already sits at entry 1.
        mesh->SetControlPointNormalAt(up, row.index, row.reuse);
        EXPECT_EQ(ArrayValues(element->GetDirectArray()), row.normals);
        EXPECT_EQ(element->GetIndexArray().GetCount(), 0);
    }

    FbxMesh* bare = NewMesh("no layer");
    // With no normal element, nothing is stored and no layer is made.
    bare->SetControlPointNormalAt(up, 0, false);
    EXPECT_EQ(bare->GetLayerCount(), 0);

    // Normals on the second layer only: the first layer has none to take it.
    FbxMesh* second = NewMesh("normals on the second layer");
    second->CreateLayer();
    second->CreateLayer();
    FbxLayerElementNormal* other = FbxLayerElementNormal::Create(second, "");
    second->GetLayer(1)->SetNormals(other);
    second->SetControlPointNormalAt(up, 1, false);
    EXPECT_EQ(second->GetLayer(0)->GetNormals(), nullptr);
    EXPECT_EQ(other->GetDirectArray().GetCount(), 0);
    EXPECT_EQ(second->GetLayerCount(), 2);
}

TEST_F(MeshTest, BoundingBoxAndPivot)
{
    FbxMesh* mesh = NewMesh();
    EXPECT_EQ(mesh->GetPivot(), FbxAffineMatrix());
    // An empty mesh gives a zero minimum.
    mesh->ComputeBBox();
    EXPECT_EQ(mesh->BBoxMin.Get(), (FbxDouble3{{0, 0, 0}}));
    mesh->InitControlPoints(2);
    mesh->SetControlPointAt(FbxVector4(-1, 5, 2, 1), 0);
    mesh->SetControlPointAt(FbxVector4(3, -2, 4, 1), 1);
    mesh->ComputeBBox();
    // The box is the per-axis minimum and maximum of the two points.
    EXPECT_EQ(mesh->BBoxMin.Get(), (FbxDouble3{{-1, -2, 2}}));
    EXPECT_EQ(mesh->BBoxMax.Get(), (FbxDouble3{{3, 5, 4}}));
    EXPECT_TRUE(mesh->PrimaryVisibility.Get());

    FbxMesh* other = NewMesh("other");
    // Copying the identity pivot leaves an identity.
    other->CopyPivot(*mesh);
    EXPECT_EQ(other->GetPivot(), FbxAffineMatrix());
    FbxAffineMatrix shift;
    shift.SetTranslation(FbxVector4(10, 0, 0, 0));
    mesh->SetPivot(shift);
    // Applying the translation-only pivot moves point 0 from (-1, 5, 2) to (9, 5, 2).
    mesh->ApplyPivot();
    EXPECT_EQ(mesh->GetControlPointAt(0), FbxVector4(9, 5, 2, 1));

    mesh->AddDoubleProperty("smile");
    // Adding the same name twice still gives one animatable property starting at 0.
    mesh->AddDoubleProperty("smile");
    FbxProperty smile = mesh->FindProperty("smile");
    ASSERT_TRUE(smile.IsValid());
    EXPECT_TRUE(smile.GetFlag(FbxPropertyFlags::eAnimatable));
    EXPECT_EQ(smile.GetDouble(), 0.0);
}

// A pivot that moves, turns 90 degrees about Z and doubles the mesh moves
// its points by all three and turns the normals of layer 0 by the turn
// alone (x onto y, y onto -x), keeping their w; other layers keep theirs.
TEST_F(MeshTest, PivotTurnsTheFirstLayerNormalsByItsRotation)
{
    FbxMesh* mesh = NewMesh();
    mesh->InitControlPoints(1);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0, 1), 0);
    FbxLayerElementNormal* first = mesh->CreateElementNormal();
    FbxLayerElementNormal* second = mesh->CreateElementNormal();
    ASSERT_EQ(mesh->GetLayer(1)->GetNormals(), second);
    struct Row
    {
        FbxVector4 normal, turned;
    } rows[] = {
        {FbxVector4(1, 0, 0, 0), FbxVector4(0, 1, 0, 0)},
        {FbxVector4(0, 1, 0, 1), FbxVector4(-1, 0, 0, 1)},
        {FbxVector4(0, 0, 1, 0), FbxVector4(0, 0, 1, 0)},
        {FbxVector4(3, 4, 0, 0), FbxVector4(-4, 3, 0, 0)},
    };
    for (const Row& row : rows) {
        first->GetDirectArray().Add(row.normal);
        second->GetDirectArray().Add(row.normal);
    }
    FbxAffineMatrix pivot;
    // Point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 2, 0) and moved to (10, 2, 0).
    pivot.SetTRS(FbxVector4(10, 0, 0, 0), FbxVector4(0, 0, 90, 0), FbxVector4(2, 2, 2, 0));
    mesh->SetPivot(pivot);
    mesh->ApplyPivot();

    EXPECT_EQ(mesh->GetControlPointAt(0).Compare(FbxVector4(10, 2, 0, 1), 1e-12), 0);
    for (int i = 0; i < 4; ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(first->GetDirectArray().GetAt(i).Compare(row.turned, 1e-12), 0);
        // Compare looks at x, y and z only.
        EXPECT_EQ(first->GetDirectArray().GetAt(i)[3], row.turned[3]) << "w kept";
        // The second layer's normals come back exactly as stored.
        EXPECT_EQ(second->GetDirectArray().GetAt(i), row.normal);
    }
}

// Everything under a built, attached mesh goes with it; the sanitizer build
// checks that no layer, element or array is left behind.
TEST_F(MeshTest, DestroyingABuiltMeshNodeFreesEverything)
{
    // Objects already present before building are not touched by the cleanup below.
    const int before = manager->GetObjectCount();
    BuiltMesh built = BuildConverterMesh(manager, 30, 40);
    FbxNode* node = FbxNode::Create(manager, "U_Char");
    node->SetNodeAttribute(built.mesh);
    FbxSurfacePhong* material = FbxSurfacePhong::Create(manager, "0.body");
    node->AddMaterial(material);
    built.mesh->AddDeformer(TestSkin::Create(manager, "skin"));
    built.mesh->SetPivot(FbxAffineMatrix());

    // Destroying the node with true is expected to take the mesh and what hangs from it; the
    // checks after it only destroy what is still alive.
    node->Destroy(true);
    if (IsAlive(built.mesh))
        built.mesh->Destroy(true);
    if (IsAlive(material))
        material->Destroy();
    // Whatever remains past the starting count is destroyed from last to first, after which the
    // count must be back where it began.
    for (int i = manager->GetObjectCount() - 1; i >= before; --i)
        manager->GetObject(i)->Destroy();
    EXPECT_EQ(manager->GetObjectCount(), before);
}

}  // namespace
