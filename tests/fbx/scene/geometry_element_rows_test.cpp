// The geometry's per-kind element accessors that only the file readers and
// other writers call: the getter by index (both forms), the count and the
// removal of each kind. Each row puts an element of every kind into the
// layers, so an accessor that read or cleared another kind's slot, counted
// layers without its kind or destroyed what it removed shows.
#include "NodeTestManager.h"

#include "fbx/base/FbxArray.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxGeometryBase.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "tests/fixtures/Rows.h"

#include <functional>
#include <vector>

namespace geometry_element_rows_test {

using LE = FbxLayerElement;

// One kind's four accessors, reached through their own names.
struct ElementKindRow
{
    const char* name;
    int type;
    std::function<FbxLayerElement*(FbxGeometryBase&, int)> get;
    std::function<const FbxLayerElement*(const FbxGeometryBase&, int)> getConst;
    std::function<int(const FbxGeometryBase&)> count;
    std::function<bool(FbxGeometryBase&, FbxLayerElement*)> remove;
};

#define GEOMETRY_ELEMENT_ROW(Name, Kind, Type)                                                                     \
    ElementKindRow                                                                                                 \
    {                                                                                                              \
        #Name, Type, [](FbxGeometryBase& g, int i) -> FbxLayerElement* { return g.GetElement##Name(i); },          \
            [](const FbxGeometryBase& g, int i) -> const FbxLayerElement* { return g.GetElement##Name(i); },      \
            [](const FbxGeometryBase& g) { return g.GetElement##Name##Count(); },                                 \
            [](FbxGeometryBase& g, FbxLayerElement* e) { return g.RemoveElement##Name(static_cast<Kind*>(e)); }   \
    }

// An element of the kind, put into the layer's slot and owned by the mesh.
// A layer makes no user-data element by type, so that one is made by hand.
FbxLayerElement* PutElement(FbxMesh* mesh, FbxLayer* layer, int type)
{
    if (type != LE::eUserData) return layer->CreateLayerElementOfType(type);
    FbxArray<FbxDataType> types;
    FbxArray<const char*> names;
    types.Add(FbxNumberDT);
    names.Add("weight");
    FbxLayerElementUserData* element = FbxLayerElementUserData::Create(mesh, "user", 7, types, names);
    layer->SetLayerElementOfType(element, type);
    return element;
}

// Every slot of kinds 1 to 13 of the layer, in type order.
std::vector<FbxLayerElement*> SlotsOf(const FbxLayer* layer)
{
    std::vector<FbxLayerElement*> slots;
    for (int type = LE::eNormal; type < LE::eTypeCount; ++type) slots.push_back(layer->GetLayerElementOfType(type));
    return slots;
}

TEST_F(NodeManagerTest, GeometryElementAccessorsOfEachKindReadCountAndClearOnlyTheirSlot)
{
    const ElementKindRow rows[] = {
        GEOMETRY_ELEMENT_ROW(Normal, FbxLayerElementNormal, LE::eNormal),
        GEOMETRY_ELEMENT_ROW(Binormal, FbxLayerElementBinormal, LE::eBinormal),
        GEOMETRY_ELEMENT_ROW(Tangent, FbxLayerElementTangent, LE::eTangent),
        GEOMETRY_ELEMENT_ROW(Material, FbxLayerElementMaterial, LE::eMaterial),
        GEOMETRY_ELEMENT_ROW(PolygonGroup, FbxLayerElementPolygonGroup, LE::ePolygonGroup),
        GEOMETRY_ELEMENT_ROW(VertexColor, FbxLayerElementVertexColor, LE::eVertexColor),
        GEOMETRY_ELEMENT_ROW(Smoothing, FbxLayerElementSmoothing, LE::eSmoothing),
        GEOMETRY_ELEMENT_ROW(VertexCrease, FbxLayerElementCrease, LE::eVertexCrease),
        GEOMETRY_ELEMENT_ROW(EdgeCrease, FbxLayerElementCrease, LE::eEdgeCrease),
        GEOMETRY_ELEMENT_ROW(Hole, FbxLayerElementHole, LE::eHole),
        GEOMETRY_ELEMENT_ROW(UserData, FbxLayerElementUserData, LE::eUserData),
        GEOMETRY_ELEMENT_ROW(Visibility, FbxLayerElementVisibility, LE::eVisibility),
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const ElementKindRow& row) {
        // Three layers holding every kind, except that layer 1 lacks the row's.
        FbxMesh* mesh = FbxMesh::Create(manager, row.name);
        ASSERT_NE(mesh, nullptr);
        const FbxGeometryBase& constant = *mesh;
        FbxLayerElement* held[3] = {};
        for (int i = 0; i < 3; ++i) {
            FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
            ASSERT_NE(layer, nullptr);
            for (int type = LE::eNormal; type < LE::eTypeCount; ++type) {
                if (type == row.type && i == 1) continue;
                FbxLayerElement* element = PutElement(mesh, layer, type);
                ASSERT_NE(element, nullptr) << "type " << type;
                if (type == row.type) held[i] = element;
            }
        }

        // The index counts only the layers that hold the kind, in layer order.
        EXPECT_EQ(row.count(constant), 2);
        EXPECT_EQ(row.get(*mesh, 0), held[0]);
        EXPECT_EQ(row.get(*mesh, 1), held[2]);
        EXPECT_EQ(row.get(*mesh, 2), nullptr);
        EXPECT_EQ(row.get(*mesh, -1), nullptr);
        EXPECT_EQ(row.getConst(constant, 0), held[0]);
        EXPECT_EQ(row.getConst(constant, 1), held[2]);
        EXPECT_EQ(row.getConst(constant, 2), nullptr);

        // Null stands for the first layer without the kind: found, nothing cleared.
        const std::vector<FbxLayerElement*> before[3] = {SlotsOf(mesh->GetLayer(0)), SlotsOf(mesh->GetLayer(1)),
                                                         SlotsOf(mesh->GetLayer(2))};
        EXPECT_TRUE(row.remove(*mesh, nullptr));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(SlotsOf(mesh->GetLayer(i)), before[i]) << "layer " << i;

        // Removing clears that slot alone and keeps the element with its owner.
        const int owned = mesh->GetOwnedElementCount();
        EXPECT_TRUE(row.remove(*mesh, held[2]));
        std::vector<FbxLayerElement*> cleared = before[2];
        cleared[row.type - 1] = nullptr;
        EXPECT_EQ(SlotsOf(mesh->GetLayer(2)), cleared);
        EXPECT_EQ(SlotsOf(mesh->GetLayer(0)), before[0]);
        EXPECT_EQ(mesh->GetOwnedElementCount(), owned);
        EXPECT_EQ(held[2]->GetOwner(), mesh);
        EXPECT_EQ(row.count(constant), 1);
        EXPECT_EQ(row.getConst(constant, 1), nullptr);
        EXPECT_FALSE(row.remove(*mesh, held[2])) << "no layer holds it any more";
        EXPECT_EQ(row.get(*mesh, 0), held[0]);

        // Where every layer holds the kind, or there is no layer, null matches nothing.
        FbxMesh* full = FbxMesh::Create(manager, "full");
        EXPECT_FALSE(row.remove(*full, nullptr)) << "no layer at all";
        EXPECT_EQ(row.count(*full), 0);
        EXPECT_EQ(row.getConst(*full, 0), nullptr);
        FbxLayerElement* only = PutElement(full, full->GetLayer(full->CreateLayer()), row.type);
        EXPECT_FALSE(row.remove(*full, nullptr));
        EXPECT_EQ(row.get(*full, 0), only);
    });
}

TEST_F(NodeManagerTest, GeometryCreaseRemovalsTellTheTwoCreaseKindsApart)
{
    // Vertex and edge creases are elements of one class in two slots.
    FbxMesh* mesh = FbxMesh::Create(manager, "creases");
    ASSERT_NE(mesh, nullptr);
    FbxLayerElementCrease* vertex = mesh->CreateElementVertexCrease();
    FbxLayerElementCrease* edge = mesh->CreateElementEdgeCrease();
    ASSERT_TRUE(vertex && edge);
    EXPECT_FALSE(mesh->RemoveElementEdgeCrease(vertex));
    EXPECT_FALSE(mesh->RemoveElementVertexCrease(edge));
    EXPECT_EQ(mesh->GetElementVertexCreaseCount(), 1);
    EXPECT_EQ(mesh->GetElementEdgeCreaseCount(), 1);
    EXPECT_TRUE(mesh->RemoveElementEdgeCrease(edge));
    EXPECT_EQ(mesh->GetElementVertexCrease(), vertex);
    EXPECT_EQ(mesh->GetElementEdgeCrease(), nullptr);
}

}  // namespace geometry_element_rows_test
