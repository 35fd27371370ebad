// The layer element kinds the converter does not make (polygon groups,
// smoothing, user data, visibility, creases, holes) written in a mesh body.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fbx/object/FbxDataType.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxMesh.h"
#include "tests/fbx/io/WriterBodySupport.h"
#include "tests/fixtures/Rows.h"

namespace fbx7_layer_elements_test {

using LE = FbxLayerElement;

// Two triangles over four corners of a unit square.
FbxMesh* TwoTriangles(FbxManager* manager)
{
    // The points are the same as in the geometry test's square but flat (z = 0), since only layer
    // elements are checked here.
    FbxMesh* mesh = FbxMesh::Create(manager, "Pair");
    mesh->InitControlPoints(4);
    mesh->SetControlPointAt(FbxVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(FbxVector4(0, 1, 0), 2);
    mesh->SetControlPointAt(FbxVector4(1, 1, 0), 3);
    // The corner order is 0 1 2 2 1 3. Two polygons match the two-value ByPolygon arrays, and the
    // five crease values are not matched against any count.
    for (const auto& triangle : {std::initializer_list<int>{0, 1, 2}, std::initializer_list<int>{2, 1, 3}}) {
        mesh->BeginPolygon();
        for (int corner : triangle) mesh->AddPolygon(corner);
        mesh->EndPolygon();
    }
    return mesh;
}

// The text of one field and its block at depth 0, from its name to its
// closing brace.
std::string Block(const std::string& text, const std::string& name)
{
    // The search is for "name: ", so "Layer" does not match "LayerElement..." fields, and
    // "LayerElementUserData" does not match its quoted Type entry.
    const size_t start = text.find(name + ": ");
    if (start == std::string::npos) return "";
    // The first "\n}\n" after the start closes a depth-0 block, because nested braces are preceded
    // by tabs. The result keeps that closing line (+3). When either search fails, the result is
    // "".
    const size_t end = text.find("\n}\n", start);
    return end == std::string::npos ? "" : text.substr(start, end + 3 - start);
}

std::string ElementHead(const char* field, int version, const char* mapping, const char* reference)
{
    // The head always has typed index 0 and an empty name. The reference name is passed in, so the
    // same head serves Direct, Index and IndexToDirect.
    return std::string(field) + ": 0 {\n\tVersion: " + std::to_string(version) +
           "\n\tName: \"\"\n\tMappingInformationType: \"" + mapping + "\"\n\tReferenceInformationType: \"" +
           reference + "\"\n";
}

// Each row ties a creation call to the mode set on the element, the mode name, field name and
// version expected, and the text of the values that FillDirect puts in.
struct ScalarKind
{
    const char* name;
    // The value of type chooses the FillDirect branch, so it has to match the value type of the
    // element that make returns.
    int type;
    std::function<LE*(FbxMesh*)> make;
    int mapping;
    const char* mappingName;
    const char* field;
    int version;
    // Body after the head: the values the case fills in.
    const char* values;
};

// Fills the direct array of the element with the case's values.
void FillDirect(LE* element, int type)
{
    // Polygon groups and smoothing hold ints, the two creases hold doubles, and every other kind,
    // here visibility and hole, is filled as bool.
    switch (type) {
    case LE::ePolygonGroup:
    case LE::eSmoothing: {
        auto& direct = static_cast<FbxLayerElementTemplate<int>*>(element)->GetDirectArray();
        direct.Add(1);
        direct.Add(0);
        break;
    }
    case LE::eVertexCrease:
    case LE::eEdgeCrease: {
        auto& direct = static_cast<FbxLayerElementTemplate<double>*>(element)->GetDirectArray();
        // Five crease values, including 2.0, are written back exactly as 0,0.25,0.5,1,2.
        for (double value : {0.0, 0.25, 0.5, 1.0, 2.0}) direct.Add(value);
        break;
    }
    default: {
        // The bools true and false are written as 1,0.
        auto& direct = static_cast<FbxLayerElementTemplate<bool>*>(element)->GetDirectArray();
        direct.Add(true);
        direct.Add(false);
        break;
    }
    }
}

// Smoothing is the only kind here with version 102. VertexCrease maps by vertex, and its mapping
// name is spelled "ByVertice".
const ScalarKind kKinds[] = {
    {"PolygonGroup", LE::ePolygonGroup, [](FbxMesh* m) -> LE* { return m->CreateElementPolygonGroup(); },
     LE::eByPolygon, "ByPolygon", "LayerElementPolygonGroup", 101, "\tPolygonGroup: *2 {\n\t\ta: 1,0\n\t} \n"},
    {"Smoothing", LE::eSmoothing, [](FbxMesh* m) -> LE* { return m->CreateElementSmoothing(); }, LE::eByPolygon,
     "ByPolygon", "LayerElementSmoothing", 102, "\tSmoothing: *2 {\n\t\ta: 1,0\n\t} \n"},
    {"Visibility", LE::eVisibility, [](FbxMesh* m) -> LE* { return m->CreateElementVisibility(); }, LE::eByPolygon,
     "ByPolygon", "LayerElementVisibility", 101, "\tVisibility: *2 {\n\t\ta: 1,0\n\t} \n"},
    {"EdgeCrease", LE::eEdgeCrease, [](FbxMesh* m) -> LE* { return m->CreateElementEdgeCrease(); }, LE::eByEdge,
     "ByEdge", "LayerElementEdgeCrease", 101, "\tEdgeCrease: *5 {\n\t\ta: 0,0.25,0.5,1,2\n\t} \n"},
    {"VertexCrease", LE::eVertexCrease, [](FbxMesh* m) -> LE* { return m->CreateElementVertexCrease(); },
     LE::eByVertex, "ByVertice", "LayerElementVertexCrease", 101,
     "\tVertexCrease: *5 {\n\t\ta: 0,0.25,0.5,1,2\n\t} \n"},
    {"Hole", LE::eHole, [](FbxMesh* m) -> LE* { return m->CreateElementHole(); }, LE::eByPolygon, "ByPolygon",
     "LayerElementHole", 101, "\tHole: *2 {\n\t\ta: 1,0\n\t} \n"},
};

}  // namespace fbx7_layer_elements_test

using namespace fbx7_layer_elements_test;

TEST_F(Fbx7BodyWriterTest, EachSingleValueElementKindWritesItsValuesAndItsLayerEntry)
{
    // For each row, a fresh writer and mesh are used and the mesh is destroyed at the end, so no
    // element is left over for the next row.
    VELDRUN::Testing::ForEachRow(kKinds, [&](const ScalarKind& kind) {
        OpenWriter("FBX201400");
        FbxMesh* mesh = TwoTriangles(manager);
        LE* element = kind.make(mesh);
        ASSERT_NE(element, nullptr);
        // The reference mode is never set, so each kind is expected to write "Direct".
        element->SetMappingMode(kind.mapping);
        FillDirect(element, kind.type);
        EXPECT_TRUE(writer->WriteMesh(mesh));
        const std::string text = Written();
        EXPECT_EQ(Block(text, kind.field),
                  ElementHead(kind.field, kind.version, kind.mappingName, "Direct") + kind.values + "}\n");
        // The layer block has exactly one entry, which names the element's field at typed index 0.
        EXPECT_EQ(Block(text, "Layer"), std::string("Layer: 0 {\n\tVersion: 100\n\tLayerElement:  {\n\t\tType: \"") +
                                            kind.field + "\"\n\t\tTypedIndex: 0\n\t}\n}\n");
        mesh->Destroy();
    });
}

TEST_F(Fbx7BodyWriterTest, ReferenceModesChooseWhichArraysAreWritten)
{
    // "Index": the index array is the data; "IndexToDirect": values and
    // their indices; empty arrays leave their fields out.
    FbxMesh* mesh = TwoTriangles(manager);
    FbxLayerElementPolygonGroup* groups = mesh->CreateElementPolygonGroup();
    groups->SetMappingMode(LE::eByPolygon);
    // In Index mode, the index array 3,4 is written under the value field "PolygonGroup", and no
    // separate index field appears.
    groups->SetReferenceMode(LE::eIndex);
    groups->GetIndexArray().Add(3);
    groups->GetIndexArray().Add(4);
    FbxLayerElementCrease* crease = mesh->CreateElementEdgeCrease();
    crease->SetMappingMode(LE::eByEdge);
    crease->SetReferenceMode(LE::eIndexToDirect);
    // IndexToDirect writes the single value 0.5 and then its five indices as "EdgeCreaseIndex".
    crease->GetDirectArray().Add(0.5);
    for (int i = 0; i < 5; ++i) crease->GetIndexArray().Add(0);
    // The hole element has no values, so only its head and closing brace are expected.
    FbxLayerElementHole* holes = mesh->CreateElementHole();
    holes->SetMappingMode(LE::eByPolygon);
    EXPECT_TRUE(writer->WriteMesh(mesh));
    const std::string text = Written();
    EXPECT_EQ(Block(text, "LayerElementPolygonGroup"),
              ElementHead("LayerElementPolygonGroup", 101, "ByPolygon", "Index") +
                  "\tPolygonGroup: *2 {\n\t\ta: 3,4\n\t} \n}\n");
    EXPECT_EQ(Block(text, "LayerElementEdgeCrease"),
              ElementHead("LayerElementEdgeCrease", 101, "ByEdge", "IndexToDirect") +
                  "\tEdgeCrease: *1 {\n\t\ta: 0.5\n\t} \n\tEdgeCreaseIndex: *5 {\n\t\ta: 0,0,0,0,0\n\t} \n}\n");
    EXPECT_EQ(Block(text, "LayerElementHole"), ElementHead("LayerElementHole", 101, "ByPolygon", "Direct") + "}\n");
}

TEST_F(Fbx7BodyWriterTest, UserDataWritesOneArrayPerNamedColumn)
{
    FbxMesh* mesh = TwoTriangles(manager);
    FbxArray<FbxDataType> types;
    types.Add(FbxFloatDT);
    types.Add(FbxBoolDT);
    types.Add(FbxKStringDT);
    FbxArray<const char*> names;
    names.Add("weight");
    names.Add("selected");
    names.Add("label");
    // The element is created with Id 7 and three columns taken from types and names in matching
    // order.
    FbxLayerElementUserData* data = FbxLayerElementUserData::Create(mesh, "extra", 7, types, names);
    ASSERT_NE(data, nullptr);
    data->SetMappingMode(LE::eByPolygon);
    const float half = 0.5f, quarter = 0.25f;
    // Values are added through untyped arrays, so the type tag passed with each value has to match
    // the column's type.
    data->GetDirectArrayVoid(0)->Add(&half, eFbxFloat);
    data->GetDirectArrayVoid(0)->Add(&quarter, eFbxFloat);
    const bool yes = true, no = false;
    data->GetDirectArrayVoid(1)->Add(&yes, eFbxBool);
    data->GetDirectArrayVoid(1)->Add(&no, eFbxBool);
    // Layer 0 is created only if it is missing, and then it holds the user data element.
    if (!mesh->GetLayer(0)) mesh->CreateLayer();
    mesh->GetLayer(0)->SetUserData(data);

    EXPECT_TRUE(writer->WriteMesh(mesh));
    const std::string text = Written();
    // Every column gets a "UserDataArray" with its type and name. The KString column has no
    // values, so it has no "UserData" field, and the bools come out as 1,0.
    EXPECT_EQ(Block(text, "LayerElementUserData"),
              "LayerElementUserData: 0 {\n\tVersion: 101\n\tName: \"extra\"\n"
              "\tMappingInformationType: \"ByPolygon\"\n\tReferenceInformationType: \"Direct\"\n"
              "\tId: 7\n"
              "\tUserDataArray:  {\n\t\tType: \"Float\"\n\t\tUserDataName: \"weight\"\n"
              "\t\tUserData: *2 {\n\t\t\ta: 0.5,0.25\n\t\t} \n\t}\n"
              "\tUserDataArray:  {\n\t\tType: \"Bool\"\n\t\tUserDataName: \"selected\"\n"
              "\t\tUserData: *2 {\n\t\t\ta: 1,0\n\t\t} \n\t}\n"
              "\tUserDataArray:  {\n\t\tType: \"KString\"\n\t\tUserDataName: \"label\"\n\t}\n"
              "}\n");
    EXPECT_NE(text.find("\t\tType: \"LayerElementUserData\"\n\t\tTypedIndex: 0\n"), std::string::npos);
}

TEST_F(Fbx7BodyWriterTest, EveryElementKindStandsInTheFixedOrder)
{
    // Normals, binormals, tangents, polygon groups, colours, UVs, smoothing,
    // user data, visibility, edge creases, vertex creases, holes, materials.
    FbxMesh* mesh = TwoTriangles(manager);
    // Every single-value kind from kKinds is created with default settings, together with the
    // vector, colour and UV elements below.
    for (const ScalarKind& kind : kKinds) kind.make(mesh);
    mesh->CreateElementNormal();
    mesh->CreateElementBinormal();
    mesh->CreateElementTangent();
    mesh->CreateElementVertexColor();
    mesh->CreateElementUV("");
    FbxArray<FbxDataType> types;
    FbxArray<const char*> names;
    // A user data element with no columns is still written and placed in the order.
    mesh->GetLayer(0)->SetUserData(FbxLayerElementUserData::Create(mesh, "", 0, types, names));
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    // This material element is set to IndexToDirect because a direct material element is not
    // written, as the material test shows.
    materials->SetReferenceMode(LE::eIndexToDirect);
    EXPECT_TRUE(writer->WriteMesh(mesh));
    const std::string text = Written();
    const char* order[] = {"LayerElementNormal: 0",       "LayerElementBinormal: 0",   "LayerElementTangent: 0",
                           "LayerElementPolygonGroup: 0", "LayerElementColor: 0",      "LayerElementUV: 0",
                           "LayerElementSmoothing: 0",    "LayerElementUserData: 0",   "LayerElementVisibility: 0",
                           "LayerElementEdgeCrease: 0",   "LayerElementVertexCrease: 0", "LayerElementHole: 0",
                           "LayerElementMaterial: 0",     "Layer: 0"};
    // Each search starts just after the last match, so a field found out of order is missed, and
    // the ASSERT stops at it.
    size_t at = 0;
    for (const char* field : order) {
        // The leading "\n" and trailing " {" match only a field at the start of a line, not a
        // "Type:" entry inside the Layer block.
        const size_t found = text.find(std::string("\n") + field + " {", at);
        ASSERT_NE(found, std::string::npos) << field;
        at = found + 1;
    }
}
