// The per-kind element accessors that only the file readers and other
// writers call, over one table of the layer element kinds.
//
// A layer's slot accessors: each setter must fill the one slot its kind
// names (the slot that the generic lookup, the typed getter and the
// container's count by kind read) and keep the element it replaces alive;
// each getter must read the slot the layer created its element in.
//
// The geometry's accessors: the getter by index (both forms), the count and
// the removal of each kind. Each row puts an element of every kind into the
// layers, so an accessor that read or cleared another kind's slot, counted
// layers without its kind or destroyed what it removed shows.
#include "NodeTestManager.h"

#include "fbx/base/FbxArray.h"
#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxGeometryBase.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "tests/fbx/scene/LayerTestSupport.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace element_kind_rows_test {

using LE = FbxLayerElement;

// A layer's slot accessors of one kind; empty for the kinds whose slots
// the converter's own writing tests reach.
struct LayerSlot
{
    std::function<FbxLayerElement*(FbxLayerContainer*)> make;
    std::function<void(FbxLayer&, FbxLayerElement*)> set;
    std::function<FbxLayerElement*(const FbxLayer&)> get;
};

// The slot accessors of a kind whose element class is K.
template <class K>
LayerSlot Slot(void (FbxLayer::*set)(K*), K* (FbxLayer::*get)() const)
{
    return {[](FbxLayerContainer* owner) -> FbxLayerElement* { return K::Create(owner, "replacement"); },
            [set](FbxLayer& layer, FbxLayerElement* element) { (layer.*set)(static_cast<K*>(element)); },
            [get](const FbxLayer& layer) -> FbxLayerElement* { return (layer.*get)(); }};
}

// The geometry's four accessors of one kind, reached through their own names.
struct GeometryAccessors
{
    std::function<FbxLayerElement*(FbxGeometryBase&, int)> get;
    std::function<const FbxLayerElement*(const FbxGeometryBase&, int)> getConst;
    std::function<int(const FbxGeometryBase&)> count;
    std::function<bool(FbxGeometryBase&, FbxLayerElement*)> remove;
};

#define GEOMETRY_ACCESSORS(Name, Kind)                                                                             \
    GeometryAccessors                                                                                              \
    {                                                                                                              \
        [](FbxGeometryBase& g, int i) -> FbxLayerElement* { return g.GetElement##Name(i); },                       \
            [](const FbxGeometryBase& g, int i) -> const FbxLayerElement* { return g.GetElement##Name(i); },      \
            [](const FbxGeometryBase& g) { return g.GetElement##Name##Count(); },                                 \
            [](FbxGeometryBase& g, FbxLayerElement* e) { return g.RemoveElement##Name(static_cast<Kind*>(e)); }   \
    }

struct KindRow
{
    const char* name;
    int type;
    LayerSlot slot;
    GeometryAccessors geometry;
};

// Every kind of element a layer holds, in type order.
std::vector<KindRow> Kinds()
{
    return {
        {"Normal", LE::eNormal, {}, GEOMETRY_ACCESSORS(Normal, FbxLayerElementNormal)},
        {"Binormal", LE::eBinormal, Slot(&FbxLayer::SetBinormals, &FbxLayer::GetBinormals),
         GEOMETRY_ACCESSORS(Binormal, FbxLayerElementBinormal)},
        {"Tangent", LE::eTangent, Slot(&FbxLayer::SetTangents, &FbxLayer::GetTangents),
         GEOMETRY_ACCESSORS(Tangent, FbxLayerElementTangent)},
        {"Material", LE::eMaterial, {}, GEOMETRY_ACCESSORS(Material, FbxLayerElementMaterial)},
        {"PolygonGroup", LE::ePolygonGroup, Slot(&FbxLayer::SetPolygonGroups, &FbxLayer::GetPolygonGroups),
         GEOMETRY_ACCESSORS(PolygonGroup, FbxLayerElementPolygonGroup)},
        {"VertexColor", LE::eVertexColor, Slot(&FbxLayer::SetVertexColors, &FbxLayer::GetVertexColors),
         GEOMETRY_ACCESSORS(VertexColor, FbxLayerElementVertexColor)},
        {"Smoothing", LE::eSmoothing, Slot(&FbxLayer::SetSmoothing, &FbxLayer::GetSmoothing),
         GEOMETRY_ACCESSORS(Smoothing, FbxLayerElementSmoothing)},
        {"VertexCrease", LE::eVertexCrease, Slot(&FbxLayer::SetVertexCrease, &FbxLayer::GetVertexCrease),
         GEOMETRY_ACCESSORS(VertexCrease, FbxLayerElementCrease)},
        {"EdgeCrease", LE::eEdgeCrease, Slot(&FbxLayer::SetEdgeCrease, &FbxLayer::GetEdgeCrease),
         GEOMETRY_ACCESSORS(EdgeCrease, FbxLayerElementCrease)},
        {"Hole", LE::eHole, Slot(&FbxLayer::SetHole, &FbxLayer::GetHole), GEOMETRY_ACCESSORS(Hole, FbxLayerElementHole)},
        {"UserData", LE::eUserData, {}, GEOMETRY_ACCESSORS(UserData, FbxLayerElementUserData)},
        {"Visibility", LE::eVisibility, Slot(&FbxLayer::SetVisibility, &FbxLayer::GetVisibility),
         GEOMETRY_ACCESSORS(Visibility, FbxLayerElementVisibility)},
    };
}

TEST(LayerSlotRows, EachAccessorReadsAndFillsItsKindsSlotOnly)
{
    LayerOwners owners;
    std::vector<KindRow> rows;
    for (KindRow& row : Kinds())
        if (row.slot.set) rows.push_back(row);
    VELDRUN::Testing::ForEachRow(rows, [&](const KindRow& row) {
        FbxMesh* mesh = owners.Mesh();
        FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
        ASSERT_NE(layer, nullptr);

        // The getter reads the slot the layer creates the kind's element in.
        FbxLayerElement* created = layer->CreateLayerElementOfType(row.type);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(row.slot.get(*layer), created);

        // The setter fills that slot, and no other, without destroying what it replaces.
        FbxLayerElement* replacement = row.slot.make(mesh);
        ASSERT_NE(replacement, nullptr);
        const int owned = mesh->GetOwnedElementCount();
        row.slot.set(*layer, replacement);
        EXPECT_EQ(row.slot.get(*layer), replacement);
        EXPECT_EQ(layer->GetLayerElementOfType(row.type), replacement);
        for (int type = LE::eNormal; type < LE::eTypeCount; ++type) {
            if (type == row.type) continue;
            EXPECT_EQ(layer->GetLayerElementOfType(type), nullptr) << "type " << type;
            EXPECT_EQ(layer->GetLayerElementOfType(type, true), nullptr) << "UV slot of type " << type;
        }
        EXPECT_EQ(mesh->GetOwnedElementCount(), owned) << "the replaced element stays with its owner";
        EXPECT_EQ(created->GetOwner(), mesh);
        EXPECT_EQ(mesh->GetLayerCountOfType(row.type), 1);

        row.slot.set(*layer, nullptr);
        EXPECT_EQ(row.slot.get(*layer), nullptr);
        EXPECT_EQ(mesh->GetLayerCountOfType(row.type), 0) << "an empty slot counts no layer of the kind";
    });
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
    const std::vector<KindRow> rows = Kinds();
    VELDRUN::Testing::ForEachRow(rows, [&](const KindRow& row) {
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
        EXPECT_EQ(row.geometry.count(constant), 2);
        EXPECT_EQ(row.geometry.get(*mesh, 0), held[0]);
        EXPECT_EQ(row.geometry.get(*mesh, 1), held[2]);
        EXPECT_EQ(row.geometry.get(*mesh, 2), nullptr);
        EXPECT_EQ(row.geometry.get(*mesh, -1), nullptr);
        EXPECT_EQ(row.geometry.getConst(constant, 0), held[0]);
        EXPECT_EQ(row.geometry.getConst(constant, 1), held[2]);
        EXPECT_EQ(row.geometry.getConst(constant, 2), nullptr);

        // Null stands for the first layer without the kind: found, nothing cleared.
        const std::vector<FbxLayerElement*> before[3] = {SlotsOf(mesh->GetLayer(0)), SlotsOf(mesh->GetLayer(1)),
                                                         SlotsOf(mesh->GetLayer(2))};
        EXPECT_TRUE(row.geometry.remove(*mesh, nullptr));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(SlotsOf(mesh->GetLayer(i)), before[i]) << "layer " << i;

        // Removing clears that slot alone and keeps the element with its owner.
        const int owned = mesh->GetOwnedElementCount();
        EXPECT_TRUE(row.geometry.remove(*mesh, held[2]));
        std::vector<FbxLayerElement*> cleared = before[2];
        cleared[row.type - 1] = nullptr;
        EXPECT_EQ(SlotsOf(mesh->GetLayer(2)), cleared);
        EXPECT_EQ(SlotsOf(mesh->GetLayer(0)), before[0]);
        EXPECT_EQ(mesh->GetOwnedElementCount(), owned);
        EXPECT_EQ(held[2]->GetOwner(), mesh);
        EXPECT_EQ(row.geometry.count(constant), 1);
        EXPECT_EQ(row.geometry.getConst(constant, 1), nullptr);
        EXPECT_FALSE(row.geometry.remove(*mesh, held[2])) << "no layer holds it any more";
        EXPECT_EQ(row.geometry.get(*mesh, 0), held[0]);

        // Where every layer holds the kind, or there is no layer, null matches nothing.
        FbxMesh* full = FbxMesh::Create(manager, "full");
        EXPECT_FALSE(row.geometry.remove(*full, nullptr)) << "no layer at all";
        EXPECT_EQ(row.geometry.count(*full), 0);
        EXPECT_EQ(row.geometry.getConst(*full, 0), nullptr);
        FbxLayerElement* only = PutElement(full, full->GetLayer(full->CreateLayer()), row.type);
        EXPECT_FALSE(row.geometry.remove(*full, nullptr));
        EXPECT_EQ(row.geometry.get(*full, 0), only);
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

}  // namespace element_kind_rows_test
