// One row per geometry operation that the converter does not call: UV sets,
// tangents, binormals and normals by layer, the combined point and normal
// store, and compaction of a geometry, a mesh and a shape.
#include "NodeTestManager.h"

#include "fbx/base/FbxStringList.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxShape.h"
#include "tests/fixtures/FbxPrint.h"
#include "tests/fixtures/Rows.h"

#include <functional>
#include <string>
#include <vector>

namespace geometry_rows_test {

using LE = FbxLayerElement;
using Vectors = FbxLayerElementArrayTemplate<FbxVector4>;
using Indices = FbxLayerElementArrayTemplate<int>;
using VELDRUN::Testing::ForEachRow;
using VELDRUN::Testing::RowOn;
using VELDRUN::Testing::RunRows;

// Each row gets a new mesh of 4 control points and no layer.
void RunMeshRows(FbxManager* manager, const std::vector<RowOn<FbxMesh>>& rows)
{
    // The factory runs once per row, so no row sees another's layers or elements; a failed Create
    // is passed on as null and gets no control points, and the four points matter to rows that
    // check a count growing past 4.
    RunRows<FbxMesh>(
        [manager] {
            FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
            if (mesh) mesh->InitControlPoints(4);
            return mesh;
        },
        rows);
}

// Copies the list into a vector of strings so that a single EXPECT_EQ compares names and order at
// once.
std::vector<std::string> Names(const FbxStringList& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.emplace_back(list.GetStringAt(i));
    return names;
}

TEST_F(NodeManagerTest, UVSetOperationRows)
{
    RunMeshRows(manager,
        {
            {"GetElementUV by index counts the layers holding the channel, or every channel with 0",
                [](FbxMesh* mesh) {
                    EXPECT_EQ(mesh->GetElementUV(0), nullptr);
                    // Both elements land in layer 0, one in the diffuse channel and one in the
                    // bump channel, as the layer count of 1 confirms; layer 1 then gets its
                    // diffuse channel set by hand.
                    FbxLayerElementUV* diffuse0 = mesh->CreateElementUV("d0");
                    FbxLayerElementUV* bump0 = mesh->CreateElementUV("b0", LE::eTextureBump);
                    ASSERT_EQ(mesh->GetLayerCount(), 1);
                    mesh->CreateLayer();
                    FbxLayerElementUV* diffuse1 = FbxLayerElementUV::Create(mesh, "d1");
                    mesh->GetLayer(1)->SetUVs(diffuse1);
                    // With a channel given, the index counts only layers whose slot for that
                    // channel is filled: diffuse index 0 is layer 0 and index 1 is layer 1, while
                    // bump has only index 0.
                    EXPECT_EQ(mesh->GetElementUV(0), diffuse0);
                    EXPECT_EQ(mesh->GetElementUV(1), diffuse1);
                    EXPECT_EQ(mesh->GetElementUV(2), nullptr);
                    EXPECT_EQ(mesh->GetElementUV(0, LE::eTextureBump), bump0);
                    EXPECT_EQ(mesh->GetElementUV(1, LE::eTextureBump), nullptr);
                    // Channel 0: layer by layer, channels in order.
                    EXPECT_EQ(mesh->GetElementUV(0, 0), diffuse0);
                    // Elements are numbered as found: layer 0 diffuse is 0, layer 0 bump is 1,
                    // layer 1 diffuse is 2, so 3 is past the end and -1 is rejected.
                    EXPECT_EQ(mesh->GetElementUV(1, 0), bump0);
                    EXPECT_EQ(mesh->GetElementUV(2, 0), diffuse1);
                    EXPECT_EQ(mesh->GetElementUV(3, 0), nullptr);
                    EXPECT_EQ(mesh->GetElementUV(-1, 0), nullptr);
                }},
            {"RemoveElementUV clears the first slot holding it and keeps the element",
                [](FbxMesh* mesh) {
                    FbxLayerElementUV* diffuse = mesh->CreateElementUV("d");
                    FbxLayerElementUV* bump = mesh->CreateElementUV("b", LE::eTextureBump);
                    // The owned count is taken before the removal to show that RemoveElementUV
                    // only empties the slot and does not destroy the element.
                    const int owned = mesh->GetOwnedElementCount();
                    EXPECT_TRUE(mesh->RemoveElementUV(bump));
                    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(LE::eTextureBump), nullptr);
                    EXPECT_EQ(mesh->GetLayer(0)->GetUVs(), diffuse);
                    EXPECT_EQ(mesh->GetOwnedElementCount(), owned) << "still owned by the mesh";
                    EXPECT_FALSE(mesh->RemoveElementUV(bump));
                    // Channel 0 counts every UV element, and only the diffuse one is left after
                    // the bump removal.
                    EXPECT_EQ(mesh->GetElementUVCount(0), 1);
                }},
            {"GetUVSetNames lists every UV element's name, layer by layer and channel by channel",
                [](FbxMesh* mesh) {
                    // The stale entry shows that GetUVSetNames empties the list first; with no
                    // layer at all it then stays empty.
                    FbxStringList names;
                    names.Add("stale");
                    mesh->GetUVSetNames(names);
                    EXPECT_EQ(names.GetCount(), 0);
                    // Bump is created before diffuse, but diffuse is listed first, so the order
                    // within a layer follows the channel order and not the order of creation.
                    mesh->CreateElementUV("bump", LE::eTextureBump);
                    mesh->CreateElementUV("diffuse");
                    mesh->CreateLayer();
                    mesh->GetLayer(1)->SetUVs(FbxLayerElementUV::Create(mesh, "second"), LE::eTextureSpecular);
                    mesh->GetUVSetNames(names);
                    EXPECT_EQ(Names(names), (std::vector<std::string>{"diffuse", "bump", "second"}));
                }},
        });
}

// InitTangents/InitBinormals, GetTangents/GetBinormals with their indices,
// and CopyTangents/CopyBinormals, run once for each kind.
struct VectorKind
{
    const char* name;
    int type;
    // Arguments are the mesh, a vector count (0 means one per control point), a layer index and an
    // element name.
    std::function<void(FbxMesh*, int, int, const char*)> init;
    // Writes the element's direct array to the out-parameter and returns whether the layer has
    // such an element.
    std::function<bool(FbxMesh*, Vectors**, int)> get;
    std::function<bool(FbxMesh*, Indices**, int)> getIndices;
    std::function<void(FbxMesh*, const FbxMesh&, int)> copy;
};

TEST_F(NodeManagerTest, TangentAndBinormalOperationRows)
{
    const std::vector<VectorKind> kinds = {
        {"tangent", LE::eTangent, [](FbxMesh* m, int n, int l, const char* s) { m->InitTangents(n, l, s); },
            [](FbxMesh* m, Vectors** v, int l) { return m->GetTangents(v, l); },
            [](FbxMesh* m, Indices** i, int l) { return m->GetTangentsIndices(i, l); },
            [](FbxMesh* m, const FbxMesh& o, int l) { m->CopyTangents(o, l); }},
        {"binormal", LE::eBinormal, [](FbxMesh* m, int n, int l, const char* s) { m->InitBinormals(n, l, s); },
            [](FbxMesh* m, Vectors** v, int l) { return m->GetBinormals(v, l); },
            [](FbxMesh* m, Indices** i, int l) { return m->GetBinormalsIndices(i, l); },
            [](FbxMesh* m, const FbxMesh& o, int l) { m->CopyBinormals(o, l); }},
    };
    ForEachRow(kinds, [&](const VectorKind& kind) {
        FbxMesh* mesh = FbxMesh::Create(manager, "mesh");
        mesh->InitControlPoints(4);
        // Non-null sentinels show that a failed Get writes null into the out-parameter instead of
        // leaving it untouched; they are never dereferenced.
        Vectors* vectors = reinterpret_cast<Vectors*>(1);
        Indices* indices = reinterpret_cast<Indices*>(1);
        {
            SCOPED_TRACE("Get without a layer");
            EXPECT_FALSE(kind.get(mesh, &vectors, 0));
            EXPECT_EQ(vectors, nullptr);
            EXPECT_FALSE(kind.getIndices(mesh, &indices, 0));
            EXPECT_EQ(indices, nullptr);
        }
        {
            SCOPED_TRACE("Init sizes by the control points, or by a count that differs");
            // A count of 0 sizes the array by the mesh's 4 control points and maps by vertex.
            kind.init(mesh, 0, 0, "first");
            ASSERT_EQ(mesh->GetLayerCount(), 1);
            FbxLayerElement* element = mesh->GetLayer(0)->GetLayerElementOfType(kind.type);
            ASSERT_NE(element, nullptr);
            EXPECT_STREQ(element->GetName(), "first");
            EXPECT_EQ(element->GetMappingMode(), LE::eByVertex);
            ASSERT_TRUE(kind.get(mesh, &vectors, 0));
            EXPECT_EQ(vectors->GetCount(), 4);
            EXPECT_FALSE(kind.getIndices(mesh, &indices, 0)) << "a Direct element has no indices";
            EXPECT_EQ(indices, nullptr);

            // The element is made indexed with one index so that the next Init can be seen to
            // reset both the reference mode and the index array.
            element->SetReferenceMode(LE::eIndexToDirect);
            element->GetIndexArray().Add(0);
            // A count of 6 differs from the 4 points, so the existing element is reused (its name
            // stays), mapped by polygon vertex, made Direct, stripped of indices and resized to 6;
            // the earlier array pointer still sees the new size.
            kind.init(mesh, 6, 0, "ignored");
            EXPECT_STREQ(element->GetName(), "first") << "the element is kept";
            EXPECT_EQ(element->GetMappingMode(), LE::eByPolygonVertex);
            EXPECT_EQ(element->GetReferenceMode(), LE::eDirect);
            EXPECT_EQ(element->GetIndexArray().GetCount(), 0);
            EXPECT_EQ(vectors->GetCount(), 6);
            // A count of 4 equal to the control points brings the mapping back; a null name is
            // accepted on an existing element.
            kind.init(mesh, 4, 0, nullptr);
            EXPECT_EQ(element->GetMappingMode(), LE::eByVertex) << "a count equal to the points keeps ByVertice";
        }
        {
            SCOPED_TRACE("Init on a layer that does not exist appends one");
            // Layer 5 does not exist with only one layer, so Init appends exactly one layer, which
            // becomes layer 1, not layer 5.
            kind.init(mesh, 0, 5, "appended");
            ASSERT_EQ(mesh->GetLayerCount(), 2);
            EXPECT_STREQ(mesh->GetLayer(1)->GetLayerElementOfType(kind.type)->GetName(), "appended");
            EXPECT_TRUE(kind.get(mesh, &vectors, 1));
        }
        {
            SCOPED_TRACE("GetIndices of an indexed element");
            FbxLayerElement* element = mesh->GetLayer(1)->GetLayerElementOfType(kind.type);
            // eIndex counts as indexed just as eIndexToDirect does, and the returned pointer is
            // the element's own index array.
            element->SetReferenceMode(LE::eIndex);
            element->GetIndexArray().Add(2);
            ASSERT_TRUE(kind.getIndices(mesh, &indices, 1));
            EXPECT_EQ(indices, &element->GetIndexArray());
        }
        {
            SCOPED_TRACE("Copy takes the other's element of that layer, named as it");
            FbxMesh* target = FbxMesh::Create(manager, "target");
            // The target copies from itself while it has no layers, so nothing is taken and no
            // layer is created.
            kind.copy(target, *target, 0);  // nothing to take from
            EXPECT_EQ(target->GetLayerCount(), 0);
            // Copying layer 1 creates layers up to index 1, so layer 0 appears as well but stays
            // without this kind; the copy keeps the name, reference mode and indices.
            kind.copy(target, *mesh, 1);
            ASSERT_EQ(target->GetLayerCount(), 2);
            FbxLayerElement* copied = target->GetLayer(1)->GetLayerElementOfType(kind.type);
            ASSERT_NE(copied, nullptr);
            EXPECT_STREQ(copied->GetName(), "appended");
            EXPECT_EQ(copied->GetReferenceMode(), LE::eIndex);
            EXPECT_EQ(copied->GetIndexArray().GetCount(), 1);
            EXPECT_EQ(copied->GetIndexArray().GetAt(0), 2);
            EXPECT_EQ(target->GetLayer(0)->GetLayerElementOfType(kind.type), nullptr);
        }
    });
}

TEST_F(NodeManagerTest, NormalOperationRows)
{
    RunMeshRows(manager,
        {
            {"GetNormalsIndices answers the index array of an indexed normal element only",
                [](FbxMesh* mesh) {
                    // Same sentinel as above: a mesh without normals must answer false and null.
                    Indices* indices = reinterpret_cast<Indices*>(1);
                    EXPECT_FALSE(mesh->GetNormalsIndices(&indices));
                    EXPECT_EQ(indices, nullptr);
                    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
                    // A freshly created normal element is not indexed, so no index array is
                    // answered until its reference mode is changed.
                    EXPECT_FALSE(mesh->GetNormalsIndices(&indices));
                    normals->SetReferenceMode(LE::eIndexToDirect);
                    EXPECT_TRUE(mesh->GetNormalsIndices(&indices));
                    EXPECT_EQ(indices, &normals->GetIndexArray());
                }},
            {"CopyNormals assigns the other's layer-0 normals to an unnamed element of its own",
                [&](FbxMesh* mesh) {
                    FbxMesh* other = FbxMesh::Create(manager, "other");
                    // With no normals on the other mesh, CopyNormals adds no layer.
                    mesh->CopyNormals(*other);
                    EXPECT_EQ(mesh->GetLayerCount(), 0) << "nothing to copy";
                    FbxLayerElementNormal* source = other->CreateElementNormal();
                    source->SetName("named");
                    source->SetMappingMode(LE::eByVertex);
                    source->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
                    mesh->CopyNormals(*other);
                    FbxLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
                    ASSERT_NE(normals, nullptr);
                    // The source was named, yet the copy's element keeps an empty name; mapping
                    // mode and values are carried over.
                    EXPECT_STREQ(normals->GetName(), "");
                    EXPECT_EQ(normals->GetMappingMode(), LE::eByVertex);
                    ASSERT_EQ(normals->GetDirectArray().GetCount(), 1);
                    EXPECT_EQ(normals->GetDirectArray().GetAt(0), FbxVector4(0, 1, 0, 0));
                }},
            {"SetControlPointAndNormalAt stores nothing without layer 0, the point alone without normals",
                [](FbxMesh* mesh) {
                    // Index 5 lies past the 4 points, but without layer 0 nothing is stored, so
                    // the count stays at 4.
                    mesh->SetControlPointAndNormalAt(FbxVector4(1, 1, 1, 1), FbxVector4(0, 0, 1, 0), 5);
                    EXPECT_EQ(mesh->GetControlPointsCount(), 4);
                    mesh->CreateLayer();
                    // With layer 0 present, the point array grows to index 5 plus one, giving 6
                    // points, while no normal element is created.
                    mesh->SetControlPointAndNormalAt(FbxVector4(1, 1, 1, 1), FbxVector4(0, 0, 1, 0), 5);
                    EXPECT_EQ(mesh->GetControlPointsCount(), 6);
                    EXPECT_EQ(mesh->GetControlPointAt(5), FbxVector4(1, 1, 1, 1));
                    EXPECT_EQ(mesh->GetLayer(0)->GetNormals(), nullptr);
                }},
            {"SetControlPointAndNormalAt stores both, reusing an equal normal when indexed",
                [](FbxMesh* mesh) {
                    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
                    // IndexToDirect with the final true argument lets an equal normal already in
                    // the direct array be reused by index.
                    normals->SetReferenceMode(LE::eIndexToDirect);
                    const FbxVector4 up(0, 1, 0, 0);
                    mesh->SetControlPointAndNormalAt(FbxVector4(2, 0, 0, 1), up, 1, true);
                    mesh->SetControlPointAndNormalAt(FbxVector4(3, 0, 0, 1), up, 3, true);
                    EXPECT_EQ(mesh->GetControlPointAt(1), FbxVector4(2, 0, 0, 1));
                    EXPECT_EQ(mesh->GetControlPointAt(3), FbxVector4(3, 0, 0, 1));
                    EXPECT_EQ(normals->GetDirectArray().GetCount(), 1) << "the second reused the first";
                    // The index array follows the 4 control points; entries 1 and 3 both point at
                    // the one shared direct entry 0.
                    ASSERT_EQ(normals->GetIndexArray().GetCount(), 4);
                    EXPECT_EQ(normals->GetIndexArray().GetAt(1), 0);
                    EXPECT_EQ(normals->GetIndexArray().GetAt(3), 0);
                }},
        });
}

TEST_F(NodeManagerTest, CompactKeepsEveryValueOfAGeometryAndAMesh)
{
    struct Row
    {
        const char* name;
        std::function<FbxGeometryBase*()> make;
    };
    // The manager is copied so the factory lambdas can capture it by value.
    FbxManager* m = manager;
    const std::vector<Row> rows = {
        {"FbxGeometryBase::Compact", [m] { return static_cast<FbxGeometryBase*>(FbxGeometryBase::Create(m, "g")); }},
        {"FbxShape::Compact of a full copy", [m] { return static_cast<FbxGeometryBase*>(FbxShape::Create(m, "s")); }},
        {"FbxMesh::Compact", [m] {
             // Three triangles, each over control points 0, 1 and 2, with polygon p placed in
             // group p.
             FbxMesh* mesh = FbxMesh::Create(m, "m");
             for (int p = 0; p < 3; ++p) {
                 mesh->BeginPolygon(-1, -1, p);
                 for (int v = 0; v < 3; ++v) mesh->AddPolygon(v);
                 mesh->EndPolygon();
             }
             return static_cast<FbxGeometryBase*>(mesh);
         }},
    };
    ForEachRow(rows, [](const Row& row) {
        FbxGeometryBase* geometry = row.make();
        ASSERT_NE(geometry, nullptr);
        // Grown one point at a time, so the array holds spare room.
        for (int i = 0; i < 5; ++i) geometry->SetControlPointAt(FbxVector4(i, -i, 2 * i, 1), i);
        // Compact must trim spare capacity without changing any stored value.
        geometry->Compact();
        ASSERT_EQ(geometry->GetControlPointsCount(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(geometry->GetControlPointAt(i), FbxVector4(i, -i, 2 * i, 1)) << i;
        // Only the mesh row has polygons to check; FbxCast yields null for the plain geometry and
        // the shape.
        if (FbxMesh* mesh = FbxCast<FbxMesh>(geometry)) {
            ASSERT_EQ(mesh->GetPolygonCount(), 3);
            EXPECT_EQ(mesh->GetPolygonVertexCount(), 9);
            // Each triangle adds 3 polygon vertices: 3 times 3 gives 9 in all, and polygon 2
            // starts at 2 times 3, which is 6.
            EXPECT_EQ(mesh->GetPolygonVertexIndex(2), 6);
            EXPECT_EQ(mesh->GetPolygonSize(2), 3);
            EXPECT_EQ(mesh->GetPolygonGroup(1), 1);
            EXPECT_EQ(mesh->GetPolygonVertex(2, 2), 2);
        }
        // Still writable after the trim.
        geometry->SetControlPointAt(FbxVector4(9, 9, 9, 1), 5);
        EXPECT_EQ(geometry->GetControlPointAt(5), FbxVector4(9, 9, 9, 1));
    });
}

}  // namespace geometry_rows_test
