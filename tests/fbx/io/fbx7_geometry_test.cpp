// Geometry bodies of the FBX 7 writer: mesh arrays, layer elements and the
// "Layer" blocks, written as text.
#include <gtest/gtest.h>

#include <string>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxMesh.h"
#include "tests/fbx/io/WriterBodySupport.h"

namespace fbx7_geometry_test {

// Two triangles over four corners of a unit square.
FbxMesh* MakeQuadMesh(FbxManager* manager)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "Quad");
    mesh->InitControlPoints(4);
    mesh->SetControlPointAt(FbxVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(FbxVector4(0, 1, 0), 2);
    mesh->SetControlPointAt(FbxVector4(1, 1, 0.5), 3);
    const int corners[2][3] = {{0, 1, 2}, {2, 1, 3}};
    for (const auto& triangle : corners) {
        mesh->BeginPolygon();
        for (int corner : triangle) mesh->AddPolygon(corner);
        mesh->EndPolygon();
    }
    return mesh;
}

// The converter's layer: normals, binormals, tangents and colours by control
// point, UVs by polygon vertex, materials by polygon.
void AddConverterElements(FbxMesh* mesh)
{
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    FbxLayerElementBinormal* binormals = mesh->CreateElementBinormal();
    binormals->SetMappingMode(FbxLayerElement::eByVertex);
    FbxLayerElementTangent* tangents = mesh->CreateElementTangent();
    tangents->SetMappingMode(FbxLayerElement::eByVertex);
    FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
    colors->SetMappingMode(FbxLayerElement::eByVertex);
    for (int i = 0; i < 4; ++i) {
        normals->GetDirectArray().Add(FbxVector4(0, 0, -1, 1));
        binormals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
        tangents->GetDirectArray().Add(FbxVector4(1, 0, 0, -1));
        colors->GetDirectArray().Add(FbxColor(1, 0.5, 0.25 * i, 1));
    }
    FbxLayerElementUV* uvs = mesh->CreateElementUV("");
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    uvs->GetDirectArray().Add(FbxVector2(0, 1));
    uvs->GetDirectArray().Add(FbxVector2(1, 1));
    uvs->GetDirectArray().Add(FbxVector2(0, 0));
    uvs->GetDirectArray().Add(FbxVector2(1, 0));
    for (int index : {0, 1, 2, 2, 1, 3}) uvs->GetIndexArray().Add(index);
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Add(0);
    materials->GetIndexArray().Add(1);
}

}  // namespace fbx7_geometry_test

using namespace fbx7_geometry_test;

TEST_F(Fbx7BodyWriterTest, TwoTriangleMeshWithTheConverterLayerElements)
{
    FbxMesh* mesh = MakeQuadMesh(manager);
    AddConverterElements(mesh);
    EXPECT_TRUE(writer->WriteMesh(mesh));
    EXPECT_EQ(Written(), R"(Vertices: *12 {
	a: 0,0,0,1,0,0,0,1,0,1,1,0.5
} 
PolygonVertexIndex: *6 {
	a: 0,1,-3,2,1,-4
} 
GeometryVersion: 124
LayerElementNormal: 0 {
	Version: 102
	Name: ""
	MappingInformationType: "ByVertice"
	ReferenceInformationType: "Direct"
	Normals: *12 {
		a: 0,0,-1,0,0,-1,0,0,-1,0,0,-1
	} 
	NormalsW: *4 {
		a: 1,1,1,1
	} 
}
LayerElementBinormal: 0 {
	Version: 102
	Name: ""
	MappingInformationType: "ByVertice"
	ReferenceInformationType: "Direct"
	Binormals: *12 {
		a: 0,1,0,0,1,0,0,1,0,0,1,0
	} 
	BinormalsW: *4 {
		a: 0,0,0,0
	} 
}
LayerElementTangent: 0 {
	Version: 102
	Name: ""
	MappingInformationType: "ByVertice"
	ReferenceInformationType: "Direct"
	Tangents: *12 {
		a: 1,0,0,1,0,0,1,0,0,1,0,0
	} 
	TangentsW: *4 {
		a: -1,-1,-1,-1
	} 
}
LayerElementColor: 0 {
	Version: 101
	Name: ""
	MappingInformationType: "ByVertice"
	ReferenceInformationType: "Direct"
	Colors: *16 {
		a: 1,0.5,0,1,1,0.5,0.25,1,1,0.5,0.5,1,1,0.5,0.75,1
	} 
}
LayerElementUV: 0 {
	Version: 101
	Name: ""
	MappingInformationType: "ByPolygonVertex"
	ReferenceInformationType: "IndexToDirect"
	UV: *8 {
		a: 0,1,1,1,0,0,1,0
	} 
	UVIndex: *6 {
		a: 0,1,2,2,1,3
	} 
}
LayerElementMaterial: 0 {
	Version: 101
	Name: ""
	MappingInformationType: "ByPolygon"
	ReferenceInformationType: "IndexToDirect"
	Materials: *2 {
		a: 0,1
	} 
}
Layer: 0 {
	Version: 100
	LayerElement:  {
		Type: "LayerElementNormal"
		TypedIndex: 0
	}
	LayerElement:  {
		Type: "LayerElementBinormal"
		TypedIndex: 0
	}
	LayerElement:  {
		Type: "LayerElementTangent"
		TypedIndex: 0
	}
	LayerElement:  {
		Type: "LayerElementMaterial"
		TypedIndex: 0
	}
	LayerElement:  {
		Type: "LayerElementColor"
		TypedIndex: 0
	}
	LayerElement:  {
		Type: "LayerElementUV"
		TypedIndex: 0
	}
}
)");
}

namespace fbx7_geometry_test {

FbxLayerElementMaterial* AddMaterialLayer(FbxMesh* mesh, int mapping, int reference, std::initializer_list<int> indices)
{
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* element = static_cast<FbxLayerElementMaterial*>(layer->CreateLayerElementOfType(FbxLayerElement::eMaterial));
    element->SetMappingMode(mapping);
    element->SetReferenceMode(reference);
    for (int index : indices) element->GetIndexArray().Add(index);
    return element;
}

std::string LayerEntry(const char* type, int typedIndex)
{
    return std::string("\tLayerElement:  {\n\t\tType: \"") + type + "\"\n\t\tTypedIndex: " + std::to_string(typedIndex) +
           "\n\t}\n";
}

}  // namespace fbx7_geometry_test

TEST_F(Fbx7BodyWriterTest, MaterialElementsByModeAndTheLayersThatNameThem)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    // A direct element is not written but uses up its index; AllSame writes
    // the first index only; an empty AllSame element has no index to write.
    AddMaterialLayer(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eDirect, {});
    AddMaterialLayer(mesh, FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect, {3, 7});
    AddMaterialLayer(mesh, FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect, {});
    FbxPointerMap indices(20);
    writer->WriteLayerElementMaterial(mesh, indices);
    writer->WriteLayers(mesh, indices);
    const std::string head = "\tVersion: 101\n\tName: \"\"\n\tMappingInformationType: \"AllSame\"\n"
                             "\tReferenceInformationType: \"IndexToDirect\"\n";
    EXPECT_EQ(Written(), "LayerElementMaterial: 1 {\n" + head + "\tMaterials: *1 {\n\t\ta: 3\n\t} \n}\n" +
                             "LayerElementMaterial: 2 {\n" + head + "}\n" +
                             "Layer: 0 {\n\tVersion: 100\n" + LayerEntry("LayerElementMaterial", 0) + "}\n" +
                             "Layer: 1 {\n\tVersion: 100\n" + LayerEntry("LayerElementMaterial", 1) + "}\n" +
                             "Layer: 2 {\n\tVersion: 100\n" + LayerEntry("LayerElementMaterial", 2) + "}\n");
}

TEST_F(Fbx7BodyWriterTest, ColourAndUVElementsByReferenceModeAndChannel)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    mesh->CreateLayer();
    mesh->CreateLayer();
    FbxLayer* first = mesh->GetLayer(0);
    FbxLayer* second = mesh->GetLayer(1);
    // Colours: an Index element is skipped (its index used up); an
    // IndexToDirect one writes its colours and their indices.
    auto* skipped = static_cast<FbxLayerElementVertexColor*>(first->CreateLayerElementOfType(FbxLayerElement::eVertexColor));
    skipped->SetReferenceMode(FbxLayerElement::eIndex);
    skipped->GetIndexArray().Add(0);
    auto* indexed = static_cast<FbxLayerElementVertexColor*>(second->CreateLayerElementOfType(FbxLayerElement::eVertexColor));
    indexed->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    indexed->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    indexed->GetDirectArray().Add(FbxColor(0.25, 0.5, 0.75, 0.5));
    indexed->GetIndexArray().Add(0);
    indexed->GetIndexArray().Add(0);
    // UVs: typed indices count per channel and only written elements; an
    // Index element on the diffuse channel of layer 0 is skipped.
    auto* indexUVs = static_cast<FbxLayerElementUV*>(first->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse, true));
    indexUVs->SetReferenceMode(FbxLayerElement::eIndex);
    auto* diffuse = static_cast<FbxLayerElementUV*>(second->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse, true));
    diffuse->SetName("map1");
    diffuse->GetDirectArray().Add(FbxVector2(0.5, 0.25));
    auto* specular = static_cast<FbxLayerElementUV*>(first->CreateLayerElementOfType(FbxLayerElement::eTextureSpecular, true));
    specular->SetReferenceMode(FbxLayerElement::eIndexToDirect);

    FbxPointerMap indices(20);
    writer->WriteLayerElementColor(mesh, indices);
    writer->WriteLayerElementUV(mesh, indices);
    writer->WriteLayers(mesh, indices);
    EXPECT_EQ(Written(), "LayerElementColor: 1 {\n\tVersion: 101\n\tName: \"\"\n"
                         "\tMappingInformationType: \"ByPolygonVertex\"\n\tReferenceInformationType: \"IndexToDirect\"\n"
                         "\tColors: *4 {\n\t\ta: 0.25,0.5,0.75,0.5\n\t} \n\tColorIndex: *2 {\n\t\ta: 0,0\n\t} \n}\n"
                         "LayerElementUV: 0 {\n\tVersion: 101\n\tName: \"map1\"\n"
                         "\tMappingInformationType: \"NoMappingInformation\"\n\tReferenceInformationType: \"Direct\"\n"
                         "\tUV: *2 {\n\t\ta: 0.5,0.25\n\t} \n}\n"
                         "LayerElementSpecularUV: 0 {\n\tVersion: 101\n\tName: \"\"\n"
                         "\tMappingInformationType: \"NoMappingInformation\"\n"
                         "\tReferenceInformationType: \"IndexToDirect\"\n}\n"
                         "Layer: 0 {\n\tVersion: 100\n" +
                             LayerEntry("LayerElementColor", 0) + LayerEntry("LayerElementUV", 0) +
                             LayerEntry("LayerElementSpecularUV", 0) + "}\n" + "Layer: 1 {\n\tVersion: 100\n" +
                             LayerEntry("LayerElementColor", 1) + LayerEntry("LayerElementUV", 0) + "}\n");
}

TEST_F(Fbx7BodyWriterTest, NormalsOfOlderFilesAndTheirIndices)
{
    // FBX 2011 files: element version 101 and no W; indices unless Direct.
    OpenWriter("FBX201100");
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    mesh->CreateLayer();  // an empty layer writes no "Layer" and uses no index
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* normals = static_cast<FbxLayerElementNormal*>(layer->CreateLayerElementOfType(FbxLayerElement::eNormal));
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 1));
    for (int i = 0; i < 3; ++i) normals->GetIndexArray().Add(0);
    FbxPointerMap indices(20);
    writer->WriteLayerElementNormal(mesh, indices);
    writer->WriteLayers(mesh, indices);
    EXPECT_EQ(Written(), "LayerElementNormal: 0 {\n\tVersion: 101\n\tName: \"\"\n"
                         "\tMappingInformationType: \"ByPolygonVertex\"\n\tReferenceInformationType: \"IndexToDirect\"\n"
                         "\tNormals: *3 {\n\t\ta: 0,1,0\n\t} \n\tNormalsIndex: *3 {\n\t\ta: 0,0,0\n\t} \n}\n"
                         "Layer: 0 {\n\tVersion: 100\n" +
                             LayerEntry("LayerElementNormal", 0) + "}\n");
}

TEST_F(Fbx7BodyWriterTest, MeshArraysPivotAndSmoothness)
{
    // No control points: nothing at all.
    FbxMesh* empty = FbxMesh::Create(manager, "Empty");
    EXPECT_TRUE(writer->WriteMesh(empty));
    EXPECT_EQ(Written(), "");

    // A pivot moves the points; smoothness above 1 writes its settings; a
    // mesh without polygons has no "PolygonVertexIndex".
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    mesh->SetControlPointAt(FbxVector4(1, 2, 3, 9), 0);
    FbxAffineMatrix pivot;
    pivot.SetTranslation(FbxVector4(10, 20, 30));
    mesh->SetPivot(pivot);
    mesh->SetMeshSmoothness(2);
    mesh->SetMeshPreviewDivisionLevels(3);
    mesh->SetMeshRenderDivisionLevels(4);
    mesh->SetDisplaySubdivisions(true);
    mesh->SetBoundaryRule(1);
    mesh->SetPreserveHardEdges(true);
    EXPECT_TRUE(writer->WriteMesh(mesh));
    EXPECT_EQ(Written(), "Smoothness: 2\nPreviewDivisionLevels: 3\nRenderDivisionLevels: 4\nDisplaySubdivisions: 1\n"
                         "BoundaryRule: 1\nPreserveBorders: 0\nPreserveHardEdges: 1\nPropagateEdgeHardness: 0\n"
                         "Vertices: *3 {\n\ta: 11,22,33\n} \nGeometryVersion: 124\n");

    // With w: four values per point, w untouched by the pivot.
    size_t before = Written().size();
    const FbxVector4 points[2] = {FbxVector4(1, 2, 3, 9), FbxVector4(4, 5, 6, 7)};
    writer->WritePointArray("P", 2, points, pivot, true);
    writer->WritePointArray("Q", 2, points, FbxAffineMatrix(), true);
    writer->WritePointArray("Empty", 0, points, pivot, true);
    EXPECT_EQ(Written().substr(before), "P: *8 {\n\ta: 11,22,33,9,14,25,36,7\n} \nQ: *8 {\n\ta: 1,2,3,9,4,5,6,7\n} \n");
}

TEST_F(Fbx7BodyWriterTest, PolygonEndsAreComplemented)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    mesh->InitControlPoints(6);
    mesh->BeginPolygon();
    for (int i : {0, 1, 2}) mesh->AddPolygon(i);
    // An empty polygon shares its end with the one before; it must not
    // undo that end.
    mesh->BeginPolygon();
    mesh->BeginPolygon();
    for (int i : {3, 4, 5, 0}) mesh->AddPolygon(i);
    writer->WritePolygonVertexIndex(mesh);
    EXPECT_EQ(Written(), "PolygonVertexIndex: *7 {\n\ta: 0,1,-3,3,4,5,-1\n} \n");
}

TEST(Fbx7WriterNames, ModeAndBlendNamesFallBackOutsideTheirTables)
{
    EXPECT_STREQ(Fbx7Writer::GetMappingName(2), "ByPolygonVertex");
    EXPECT_STREQ(Fbx7Writer::GetMappingName(5), "AllSame");
    EXPECT_STREQ(Fbx7Writer::GetMappingName(6), "NoMappingInformation");
    EXPECT_STREQ(Fbx7Writer::GetMappingName(-1), "NoMappingInformation");
    EXPECT_STREQ(Fbx7Writer::GetReferenceModeName(2), "IndexToDirect");
    EXPECT_STREQ(Fbx7Writer::GetReferenceModeName(3), "Direct");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(0), "Translucent");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(12), "Screen\t");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(17), "Hardlight\t");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(31), "MaxBlend");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(32), "Normal");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(-1), "Normal");
}
