// The per-kind slot accessors of a layer that only the file readers and the
// writer use: each setter must fill the one slot its kind names (the slot
// that the generic lookup, the typed getter and the container's count by
// kind read) and keep the element it replaces alive; each getter must read
// the slot the layer created its element in.
#include "fbx/scene/FbxLayer.h"
#include "tests/fbx/scene/LayerTestSupport.h"
#include "tests/fixtures/Rows.h"

#include <gtest/gtest.h>

#include <functional>

namespace layer_slot_rows_test {

using LE = FbxLayerElement;

struct SlotRow
{
    const char* name;
    int type;
    std::function<FbxLayerElement*(FbxLayerContainer*)> make;
    std::function<void(FbxLayer&, FbxLayerElement*)> set;
    std::function<FbxLayerElement*(const FbxLayer&)> get;
};

// A row of a kind whose element class is K.
template <class K>
SlotRow Kind(const char* name, int type, void (FbxLayer::*set)(K*), K* (FbxLayer::*get)() const)
{
    return {name, type, [](FbxLayerContainer* owner) -> FbxLayerElement* { return K::Create(owner, "replacement"); },
            [set](FbxLayer& layer, FbxLayerElement* element) { (layer.*set)(static_cast<K*>(element)); },
            [get](const FbxLayer& layer) -> FbxLayerElement* { return (layer.*get)(); }};
}

TEST(LayerSlotRows, EachAccessorReadsAndFillsItsKindsSlotOnly)
{
    LayerOwners owners;
    const SlotRow rows[] = {
        Kind("Binormals", LE::eBinormal, &FbxLayer::SetBinormals, &FbxLayer::GetBinormals),
        Kind("Tangents", LE::eTangent, &FbxLayer::SetTangents, &FbxLayer::GetTangents),
        Kind("PolygonGroups", LE::ePolygonGroup, &FbxLayer::SetPolygonGroups, &FbxLayer::GetPolygonGroups),
        Kind("VertexColors", LE::eVertexColor, &FbxLayer::SetVertexColors, &FbxLayer::GetVertexColors),
        Kind("Smoothing", LE::eSmoothing, &FbxLayer::SetSmoothing, &FbxLayer::GetSmoothing),
        Kind("VertexCrease", LE::eVertexCrease, &FbxLayer::SetVertexCrease, &FbxLayer::GetVertexCrease),
        Kind("EdgeCrease", LE::eEdgeCrease, &FbxLayer::SetEdgeCrease, &FbxLayer::GetEdgeCrease),
        Kind("Hole", LE::eHole, &FbxLayer::SetHole, &FbxLayer::GetHole),
        Kind("Visibility", LE::eVisibility, &FbxLayer::SetVisibility, &FbxLayer::GetVisibility),
    };
    VELDRUN::Testing::ForEachRow(rows, [&](const SlotRow& row) {
        FbxMesh* mesh = owners.Mesh();
        FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
        ASSERT_NE(layer, nullptr);

        // The getter reads the slot the layer creates the kind's element in.
        FbxLayerElement* created = layer->CreateLayerElementOfType(row.type);
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(row.get(*layer), created);

        // The setter fills that slot, and no other, without destroying what it replaces.
        FbxLayerElement* replacement = row.make(mesh);
        ASSERT_NE(replacement, nullptr);
        const int owned = mesh->GetOwnedElementCount();
        row.set(*layer, replacement);
        EXPECT_EQ(row.get(*layer), replacement);
        EXPECT_EQ(layer->GetLayerElementOfType(row.type), replacement);
        for (int type = LE::eNormal; type < LE::eTypeCount; ++type) {
            if (type == row.type) continue;
            EXPECT_EQ(layer->GetLayerElementOfType(type), nullptr) << "type " << type;
            EXPECT_EQ(layer->GetLayerElementOfType(type, true), nullptr) << "UV slot of type " << type;
        }
        EXPECT_EQ(mesh->GetOwnedElementCount(), owned) << "the replaced element stays with its owner";
        EXPECT_EQ(created->GetOwner(), mesh);
        EXPECT_EQ(mesh->GetLayerCountOfType(row.type), 1);

        row.set(*layer, nullptr);
        EXPECT_EQ(row.get(*layer), nullptr);
        EXPECT_EQ(mesh->GetLayerCountOfType(row.type), 0) << "an empty slot counts no layer of the kind";
    });
}

}  // namespace layer_slot_rows_test
