// Geometry bodies of the FBX 7 writer: mesh arrays, layer elements and the
// "Layer" blocks, written as text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fbx/base/FbxAffineMatrix.h"
#include "fbx/base/FbxContainers.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxLayer.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxShape.h"
#include "tests/fbx/io/WriterBodySupport.h"

namespace fbx7_geometry_test {

// Two triangles over four corners of a unit square.
FbxMesh* MakeQuadMesh(FbxManager* manager)
{
    // The mesh is named "Quad" so that each call gives a separate object, and the tests that call
    // it more than once reopen the writer between calls.
    FbxMesh* mesh = FbxMesh::Create(manager, "Quad");
    // The four slots are made here so that the SetControlPointAt calls below fill existing points.
    // The fourth point has z = 0.5, so the pivot and shape tests can tell it apart from the
    // others.
    mesh->InitControlPoints(4);
    mesh->SetControlPointAt(FbxVector4(0, 0, 0), 0);
    mesh->SetControlPointAt(FbxVector4(1, 0, 0), 1);
    mesh->SetControlPointAt(FbxVector4(0, 1, 0), 2);
    mesh->SetControlPointAt(FbxVector4(1, 1, 0.5), 3);
    // Corners 0 1 2 and then 2 1 3. WritePolygonVertexIndex stores the last corner of each polygon
    // as its complement (~i, that is -(i+1)), so these give 0,1,-3,2,1,-4.
    const int corners[2][3] = {{0, 1, 2}, {2, 1, 3}};
    // Each triangle is closed with EndPolygon, so no empty polygon forms between them.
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
    // A normal, binormal, tangent and colour value is given for each of the four control points.
    // The UVs use an index per corner, and the materials give one index per triangle.
    FbxLayerElementNormal* normals = mesh->CreateElementNormal();
    normals->SetMappingMode(FbxLayerElement::eByVertex);
    normals->SetReferenceMode(FbxLayerElement::eDirect);
    FbxLayerElementBinormal* binormals = mesh->CreateElementBinormal();
    binormals->SetMappingMode(FbxLayerElement::eByVertex);
    FbxLayerElementTangent* tangents = mesh->CreateElementTangent();
    tangents->SetMappingMode(FbxLayerElement::eByVertex);
    FbxLayerElementVertexColor* colors = mesh->CreateElementVertexColor();
    colors->SetMappingMode(FbxLayerElement::eByVertex);
    // The w values differ by kind (1, 0, -1), so each can be seen in its own "...W" array. The
    // colour's blue channel 0.25 * i gives 0, 0.25, 0.5 and 0.75.
    for (int i = 0; i < 4; ++i) {
        normals->GetDirectArray().Add(FbxVector4(0, 0, -1, 1));
        binormals->GetDirectArray().Add(FbxVector4(0, 1, 0, 0));
        tangents->GetDirectArray().Add(FbxVector4(1, 0, 0, -1));
        colors->GetDirectArray().Add(FbxColor(1, 0.5, 0.25 * i, 1));
    }
    // The four UVs are the square's corners. The six indices follow the corner order 0 1 2 2 1 3
    // of MakeQuadMesh, so each corner takes its point's UV.
    FbxLayerElementUV* uvs = mesh->CreateElementUV("");
    uvs->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uvs->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    uvs->GetDirectArray().Add(FbxVector2(0, 1));
    uvs->GetDirectArray().Add(FbxVector2(1, 1));
    uvs->GetDirectArray().Add(FbxVector2(0, 0));
    uvs->GetDirectArray().Add(FbxVector2(1, 0));
    for (int index : {0, 1, 2, 2, 1, 3}) uvs->GetIndexArray().Add(index);
    // The material element gets index entries only and no direct array. Its "Materials" field is
    // written from the index array.
    FbxLayerElementMaterial* materials = mesh->CreateElementMaterial();
    materials->SetMappingMode(FbxLayerElement::eByPolygon);
    materials->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    materials->GetIndexArray().Add(0);
    materials->GetIndexArray().Add(1);
}

}  // namespace fbx7_geometry_test

using namespace fbx7_geometry_test;

// The whole mesh body is checked here. The element blocks come in the writer's fixed order with
// material last, but the "Layer" block lists Material before Color and UV. Each vector array drops
// w into a separate W array of four values, one per point.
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

// A new layer is made for each call, so three calls give layers 0, 1 and 2, with one material
// element each. The mapping and reference modes are passed as plain ints.
FbxLayerElementMaterial* AddMaterialLayer(FbxMesh* mesh, int mapping, int reference, std::initializer_list<int> indices)
{
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    // CreateLayerElementOfType returns the base element type. The cast relies on eMaterial
    // creating a material element.
    auto* element = static_cast<FbxLayerElementMaterial*>(layer->CreateLayerElementOfType(FbxLayerElement::eMaterial));
    element->SetMappingMode(mapping);
    element->SetReferenceMode(reference);
    for (int index : indices) element->GetIndexArray().Add(index);
    return element;
}

// This builds one "LayerElement" entry of a "Layer" block, at the tab depth the writer uses inside
// a layer. An example is LayerEntry("LayerElementMaterial", 2).
std::string LayerEntry(const char* type, int typedIndex)
{
    return std::string("\tLayerElement:  {\n\t\tType: \"") + type + "\"\n\t\tTypedIndex: " + std::to_string(typedIndex) +
           "\n\t}\n";
}

}  // namespace fbx7_geometry_test

// The skipped direct element still holds typed index 0, so the written ones are numbered 1 and 2.
// Layer 0 still names index 0 even though no block with that number was written.
TEST_F(Fbx7BodyWriterTest, MaterialElementsByModeAndTheLayersThatNameThem)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    // A direct element is not written but uses up its index; AllSame writes
    // the first index only; an empty AllSame element has no index to write.
    AddMaterialLayer(mesh, FbxLayerElement::eByPolygon, FbxLayerElement::eDirect, {});
    // Only 3 is expected in "Materials: *1". The 7 shows that the entries after the first are
    // dropped.
    AddMaterialLayer(mesh, FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect, {3, 7});
    AddMaterialLayer(mesh, FbxLayerElement::eAllSame, FbxLayerElement::eIndexToDirect, {});
    // One map is passed to the element writer and then to WriteLayers. The layer entries take
    // their typed indices from what the element writer put in it, so WriteLayers has to run last.
    FbxPointerMap indices(20);
    writer->WriteLayerElementMaterial(mesh, indices);
    writer->WriteLayers(mesh, indices);
    // Both written elements share this head, so the two blocks differ only in their number and in
    // whether "Materials" appears.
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
    // Two layers are made up front. Colour and UV elements are then spread over both, so the typed
    // indices have to be counted across layers.
    mesh->CreateLayer();
    mesh->CreateLayer();
    FbxLayer* first = mesh->GetLayer(0);
    FbxLayer* second = mesh->GetLayer(1);
    // Colours: an Index element is skipped (its index used up); an
    // IndexToDirect one writes its colours and their indices.
    auto* skipped = static_cast<FbxLayerElementVertexColor*>(first->CreateLayerElementOfType(FbxLayerElement::eVertexColor));
    // The colour in layer 0 uses Index mode and is not written, but it takes colour index 0. The
    // written colour in layer 1 is therefore "LayerElementColor: 1".
    skipped->SetReferenceMode(FbxLayerElement::eIndex);
    skipped->GetIndexArray().Add(0);
    auto* indexed = static_cast<FbxLayerElementVertexColor*>(second->CreateLayerElementOfType(FbxLayerElement::eVertexColor));
    indexed->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    indexed->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // One colour with two indices into it gives "Colors: *4" (RGBA) and "ColorIndex: *2".
    indexed->GetDirectArray().Add(FbxColor(0.25, 0.5, 0.75, 0.5));
    indexed->GetIndexArray().Add(0);
    indexed->GetIndexArray().Add(0);
    // UVs: typed indices count per channel and only written elements; an
    // Index element on the diffuse channel of layer 0 is skipped.
    auto* indexUVs = static_cast<FbxLayerElementUV*>(first->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse, true));
    indexUVs->SetReferenceMode(FbxLayerElement::eIndex);
    // No modes are set on this element. The expected text shows the defaults
    // "NoMappingInformation" and "Direct", with the one UV pair written as "UV: *2".
    auto* diffuse = static_cast<FbxLayerElementUV*>(second->CreateLayerElementOfType(FbxLayerElement::eTextureDiffuse, true));
    diffuse->SetName("map1");
    diffuse->GetDirectArray().Add(FbxVector2(0.5, 0.25));
    // This IndexToDirect element has empty direct and index arrays, so its block holds only the
    // head.
    auto* specular = static_cast<FbxLayerElementUV*>(first->CreateLayerElementOfType(FbxLayerElement::eTextureSpecular, true));
    specular->SetReferenceMode(FbxLayerElement::eIndexToDirect);

    FbxPointerMap indices(20);
    writer->WriteLayerElementColor(mesh, indices);
    writer->WriteLayerElementUV(mesh, indices);
    writer->WriteLayers(mesh, indices);
    // Layer 0 names Color 0, UV 0 and SpecularUV 0. Layer 1 names Color 1 and UV 0, which means
    // both layers point at UV index 0 even though only the layer 1 diffuse element was written.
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
    // The normals sit on mesh layer 1, but they are still written as "LayerElementNormal: 0" and
    // "Layer: 0".
    FbxLayer* layer = mesh->GetLayer(mesh->CreateLayer());
    auto* normals = static_cast<FbxLayerElementNormal*>(layer->CreateLayerElementOfType(FbxLayerElement::eNormal));
    normals->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    normals->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    // The w of 1 is dropped in this format, so "Normals: *3" holds only 0,1,0 and no NormalsW
    // follows.
    normals->GetDirectArray().Add(FbxVector4(0, 1, 0, 1));
    // Three indices all point at the one normal, giving "NormalsIndex: *3" with 0,0,0.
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
    // A mesh without control points gives nothing, not even "GeometryVersion", and WriteMesh still
    // returns true.
    EXPECT_TRUE(writer->WriteMesh(empty));
    EXPECT_EQ(Written(), "");

    // A pivot moves the points; smoothness above 1 writes its settings; a
    // mesh without polygons has no "PolygonVertexIndex".
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    // The w of 9 is given but not written, since mesh vertices are written as three values each.
    mesh->SetControlPointAt(FbxVector4(1, 2, 3, 9), 0);
    FbxAffineMatrix pivot;
    // The translation of the pivot is added to each point, so (1,2,3) becomes 11,22,33.
    pivot.SetTranslation(FbxVector4(10, 20, 30));
    mesh->SetPivot(pivot);
    // A smoothness of 2 (above 1) makes the writer emit the smoothing settings, and they come
    // before "Vertices". Settings that are not set here come out as 0, as with PreserveBorders and
    // PropagateEdgeHardness.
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
    // The final true asks for four values per point. The pivot moves x, y and z but leaves w
    // alone: (1,2,3,9) becomes 11,22,33,9 and (4,5,6,7) becomes 14,25,36,7.
    writer->WritePointArray("P", 2, points, pivot, true);
    // A default FbxAffineMatrix leaves the points as they are, so Q repeats the input.
    writer->WritePointArray("Q", 2, points, FbxAffineMatrix(), true);
    // A count of 0 writes no field at all. The expected text ends after Q.
    writer->WritePointArray("Empty", 0, points, pivot, true);
    EXPECT_EQ(Written().substr(before), "P: *8 {\n\ta: 11,22,33,9,14,25,36,7\n} \nQ: *8 {\n\ta: 1,2,3,9,4,5,6,7\n} \n");
}

TEST_F(Fbx7BodyWriterTest, PolygonEndsAreComplemented)
{
    FbxMesh* mesh = FbxMesh::Create(manager, "M");
    mesh->InitControlPoints(6);
    // This polygon is never closed with EndPolygon. The next BeginPolygon is what ends it.
    mesh->BeginPolygon();
    for (int i : {0, 1, 2}) mesh->AddPolygon(i);
    // An empty polygon shares its end with the one before; it must not
    // undo that end.
    mesh->BeginPolygon();
    // With the empty polygon in between, the end of 0 1 2 must stay complemented as -3 and must
    // not be flipped back.
    mesh->BeginPolygon();
    // The last polygon is left open, but its last corner, 0, is still written as ~0 = -1. This
    // gives 7 entries in all.
    for (int i : {3, 4, 5, 0}) mesh->AddPolygon(i);
    writer->WritePolygonVertexIndex(mesh);
    EXPECT_EQ(Written(), "PolygonVertexIndex: *7 {\n\ta: 0,1,-3,3,4,5,-1\n} \n");
}

TEST(Fbx7WriterNames, ModeAndBlendNamesFallBackOutsideTheirTables)
{
    // Index 2 gives "ByPolygonVertex" and 5 gives "AllSame". Index 6 and index -1 both fall back
    // to "NoMappingInformation".
    EXPECT_STREQ(Fbx7Writer::GetMappingName(2), "ByPolygonVertex");
    EXPECT_STREQ(Fbx7Writer::GetMappingName(5), "AllSame");
    EXPECT_STREQ(Fbx7Writer::GetMappingName(6), "NoMappingInformation");
    EXPECT_STREQ(Fbx7Writer::GetMappingName(-1), "NoMappingInformation");
    // Reference index 3 is outside the names given here and falls back to "Direct".
    EXPECT_STREQ(Fbx7Writer::GetReferenceModeName(2), "IndexToDirect");
    EXPECT_STREQ(Fbx7Writer::GetReferenceModeName(3), "Direct");
    // Blend names are looked up by index from 0 to 31. Index 32 or -1 gives "Normal". The names
    // for 12 and 17 are expected with a trailing tab.
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(0), "Translucent");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(12), "Screen\t");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(17), "Hardlight\t");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(31), "MaxBlend");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(32), "Normal");
    EXPECT_STREQ(Fbx7Writer::GetBlendModeName(-1), "Normal");
}

namespace fbx7_geometry_test {

// A target shape of the mesh through a blend shape and one channel, with
// the mesh's points.
FbxShape* AddTargetShape(FbxManager* manager, FbxMesh* mesh, const char* name)
{
    // The order of the chain matters: the blend shape is set on the mesh, then the channel is
    // added, then the shape goes into the channel. WriteShape finds the base geometry through this
    // chain. A shape made on its own writes nothing.
    FbxBlendShape* blendShape = FbxBlendShape::Create(manager, "Morphs");
    blendShape->SetGeometry(mesh);
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(manager, name);
    blendShape->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(manager, name);
    channel->AddTargetShape(shape);
    // The shape starts as a copy of every mesh point, so only the points a test changes afterwards
    // count as moved.
    shape->InitControlPoints(mesh->GetControlPointsCount());
    for (int i = 0; i < mesh->GetControlPointsCount(); ++i) shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
    return shape;
}

// This works on any FbxGeometryBase, so it serves both the mesh and its shapes. The index array is
// filled only when indices are given, and the default is none.
FbxLayerElementNormal* AddNormals(FbxGeometryBase* geometry, int mapping, int reference,
                                  std::initializer_list<FbxVector4> vectors, std::initializer_list<int> indices = {})
{
    FbxLayerElementNormal* normals = geometry->CreateElementNormal();
    normals->SetMappingMode(mapping);
    normals->SetReferenceMode(reference);
    for (const FbxVector4& v : vectors) normals->GetDirectArray().Add(v);
    for (int i : indices) normals->GetIndexArray().Add(i);
    return normals;
}

// The text of a shape body before its closing properties.
std::string ShapeArrays(const std::string& indexes, int count, const std::string& vertices, const std::string& normals)
{
    // Each listed point has three offset values, so "Vertices" (and "Normals") have count * 3
    // entries. An example is count 2, which gives "*6".
    std::string text = "Version: 100\nIndexes: *" + std::to_string(count) + " {\n\ta: " + indexes + "\n} \n" +
                       "Vertices: *" + std::to_string(count * 3) + " {\n\ta: " + vertices + "\n} \n";
    // An empty normals string means the shape body has no "Normals" field.
    if (!normals.empty()) text += "Normals: *" + std::to_string(count * 3) + " {\n\ta: " + normals + "\n} \n";
    return text;
}

}  // namespace fbx7_geometry_test

TEST_F(Fbx7BodyWriterTest, ShapeListsMovedPointsWithTheirOffsetsUnderThePivot)
{
    FbxMesh* mesh = MakeQuadMesh(manager);
    FbxAffineMatrix pivot;
    // A pivot scale of 2 doubles each offset. Point 1 moves from (1,0,0) to (1,0.25,0), giving
    // 0,0.5,0. Point 3 moves from (1,1,0.5) to (1,1,-0.5), giving 0,0,-2.
    pivot.SetScaling(FbxVector4(2, 2, 2));
    mesh->SetPivot(pivot);
    FbxShape* shape = AddTargetShape(manager, mesh, "Smile");
    shape->SetControlPointAt(FbxVector4(1, 0.25, 0), 1);
    shape->SetControlPointAt(FbxVector4(1, 1, -0.5, 7), 3);  // w is not compared
    // Point 2 keeps its x, y and z and only gets a new w, so it is not listed. The indexes stay
    // 1,3.
    shape->SetControlPointAt(FbxVector4(0, 1, 0, 5), 2);
    EXPECT_TRUE(writer->WriteShape(shape));
    // No normals on the base: no "Normals". The properties close the body.
    const std::string text = Written();
    const std::string arrays = ShapeArrays("1,3", 2, "0,0.5,0,0,0,-2", "");
    // Only the start of the text is compared, because the properties that follow are not checked
    // here.
    EXPECT_EQ(text.substr(0, arrays.size()), arrays) << text;
    // This checks that "Properties70" starts right after the arrays, with nothing written between
    // them.
    EXPECT_EQ(text.find("Properties70:  {\n"), arrays.size()) << text;

    // A shape without a base geometry writes nothing.
    size_t before = Written().size();
    // The shape has no blend shape chain back to a mesh, so no text is written, yet WriteShape
    // still returns true.
    EXPECT_TRUE(writer->WriteShape(FbxShape::Create(manager, "Loose")));
    EXPECT_EQ(Written().size(), before);
}

TEST_F(Fbx7BodyWriterTest, ShapeNormalOffsetsStayInsideTheirArrays)
{
    // For each case, the base mesh normals and the shape's own normals are set up, and the
    // expected "Normals" offset is given for the single entry written.
    struct Case
    {
        const char* what;
        int mapping;
        int reference;
        std::initializer_list<FbxVector4> baseNormals;
        std::initializer_list<int> baseIndices;
        bool shapeHasNormals;
        std::initializer_list<FbxVector4> shapeNormals;
        const char* written;  // for listed index 0 (points unchanged)
    };
    // The base normal in most cases is z. An offset is the shape normal minus the base normal, for
    // example up - z = 0,1,-1.
    const FbxVector4 z(0, 0, 1), up(0, 1, 0), x(1, 0, 0);
    // In "indexed by vertex", base index 1 is used for point 0 in both arrays: shape x minus base
    // up gives 1,-1,0. The other cases, where modes differ, the mapping is by polygon, or an index
    // or entry is out of range, all give zeros.
    const Case cases[] = {
        // The converter's morphs: no normals on the shape, zeros.
        {"no shape normals", FbxLayerElement::eByVertex, FbxLayerElement::eDirect, {z, z, z, z}, {}, false, {}, "0,0,0"},
        {"equal normals", FbxLayerElement::eByVertex, FbxLayerElement::eDirect, {z, z, z, z}, {}, true, {z, z, z, z},
         "0,0,0"},
        {"control point 0 differs", FbxLayerElement::eByVertex, FbxLayerElement::eDirect, {z, z, z, z}, {}, true,
         {up, z, z, z}, "0,1,-1"},
        {"indexed by vertex", FbxLayerElement::eByVertex, FbxLayerElement::eIndexToDirect, {z, up}, {1, 0, 0, 0}, true,
         {z, x}, "1,-1,0"},
        {"other modes on the shape", FbxLayerElement::eByVertex, FbxLayerElement::eDirect, {z, z, z, z}, {}, true,
         {up, up, up, up}, "0,0,0"},
        {"by polygon is not read", FbxLayerElement::eByPolygon, FbxLayerElement::eDirect, {z, z}, {}, true, {up, up},
         "0,0,0"},
        // Out of the arrays: a shorter shape array, an index past the direct
        // array, an index array shorter than the corners.
        {"short shape array", FbxLayerElement::eByVertex, FbxLayerElement::eDirect, {z, z, z, z}, {}, true, {}, "0,0,0"},
        {"index past the array", FbxLayerElement::eByVertex, FbxLayerElement::eIndexToDirect, {z}, {9, 0, 0, 0}, true,
         {up}, "0,0,0"},
        {"index array too short", FbxLayerElement::eByPolygonVertex, FbxLayerElement::eIndexToDirect, {z}, {}, true,
         {up}, "0,0,0"},
    };
    // No point is moved in any case, so the shape is written as one entry for index 0 with a zero
    // vertex offset, and only the normals differ.
    for (const Case& c : cases) {
        // The writer is reopened for each case so that Written() starts with that case's shape.
        OpenWriter("FBX201400");
        FbxMesh* mesh = MakeQuadMesh(manager);
        AddNormals(mesh, c.mapping, c.reference, c.baseNormals, c.baseIndices);
        FbxShape* shape = AddTargetShape(manager, mesh, "S");
        if (c.shapeHasNormals) {
            int shapeMapping = c.mapping, shapeReference = c.reference;
            // Only this case gives the shape a reference mode (IndexToDirect) that differs from
            // the base's Direct, and this is what makes its offset zero.
            if (std::string(c.what) == "other modes on the shape") shapeReference = FbxLayerElement::eIndexToDirect;
            // The shape normals get no index array. In the indexed case, the base's indices are
            // used for both arrays.
            AddNormals(shape, shapeMapping, shapeReference, c.shapeNormals);
        }
        EXPECT_TRUE(writer->WriteShape(shape));
        const std::string arrays = ShapeArrays("0", 1, "0,0,0", c.written);
        EXPECT_EQ(Written().substr(0, arrays.size()), arrays) << c.what;
    }
}

TEST_F(Fbx7BodyWriterTest, ShapeNormalsByPolygonVertexUseTheFirstCornerOfEachPoint)
{
    FbxMesh* mesh = MakeQuadMesh(manager);
    // Point 4 is added after the triangles and belongs to no corner, so it has no by-corner
    // normal. Its normal offset is written as 0,0,0.
    mesh->SetControlPointAt(FbxVector4(5, 5, 5), 4);  // used by no polygon
    // Corners 0 1 2 2 1 3: point 1 first appears at corner 1, point 3 at 5.
    const FbxVector4 z(0, 0, 1);
    // Six normals are given, one for each corner in the order 0 1 2 2 1 3.
    AddNormals(mesh, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eDirect, {z, z, z, z, z, z});
    FbxShape* shape = AddTargetShape(manager, mesh, "S");
    // The vertex offsets are (0,0,1) for point 1, (0,0,0.5) for point 3 and (0,0,1) for point 4.
    shape->SetControlPointAt(FbxVector4(1, 0, 1), 1);
    shape->SetControlPointAt(FbxVector4(1, 1, 1), 3);
    shape->SetControlPointAt(FbxVector4(5, 5, 6), 4);
    // Point 1 takes corner 1, giving (0,0,2) - z = 0,0,1, and its later corner 4, (0,0,4), is
    // ignored. Point 3 takes corner 5, giving (0,0,3) - z = 0,0,2.
    AddNormals(shape, FbxLayerElement::eByPolygonVertex, FbxLayerElement::eDirect,
               {z, FbxVector4(0, 0, 2), z, z, FbxVector4(0, 0, 4), FbxVector4(0, 0, 3)});
    EXPECT_TRUE(writer->WriteShape(shape));
    const std::string arrays = ShapeArrays("1,3,4", 3, "0,0,1,0,0,0.5,0,0,1", "0,0,1,0,0,2,0,0,0");
    EXPECT_EQ(Written().substr(0, arrays.size()), arrays) << Written();
}

TEST_F(Fbx7BodyWriterTest, OlderFilesWriteShapesInsideTheirBaseGeometry)
{
    // The 2011 format writes each shape as a "Shape" block inside WriteGeometry, after
    // "GeometryVersion". This block has no Version line and no normals.
    OpenWriter("FBX201100");
    FbxMesh* mesh = MakeQuadMesh(manager);
    FbxShape* shape = AddTargetShape(manager, mesh, "Blink");
    // Point 0 moves from (0,0,0) to (0,0,1), so the block lists index 0 with that offset.
    shape->SetControlPointAt(FbxVector4(0, 0, 1), 0);
    EXPECT_TRUE(writer->WriteGeometry(mesh));
    EXPECT_EQ(Written(), "GeometryVersion: 124\nShape: \"Blink\" {\n\tIndexes: *1 {\n\t\ta: 0\n\t} \n"
                         "\tVertices: *3 {\n\t\ta: 0,0,1\n\t} \n}\n");
    // A mesh with points whose shape has another count: one unchanged entry.
    OpenWriter("FBX201100");
    FbxMesh* other = MakeQuadMesh(manager);
    FbxShape* fewer = AddTargetShape(manager, other, "Fewer");
    // The shape has 2 points and the mesh has 4. The expected block is still written, but as index
    // 0 with zero offset.
    fewer->SetControlPointCount(2);
    EXPECT_TRUE(writer->WriteGeometry(other));
    EXPECT_EQ(Written(), "GeometryVersion: 124\nShape: \"Fewer\" {\n\tIndexes: *1 {\n\t\ta: 0\n\t} \n"
                         "\tVertices: *3 {\n\t\ta: 0,0,0\n\t} \n}\n");
}

TEST_F(Fbx7BodyWriterTest, ShapeIndicesListMovedPointsInOrderAndNaNCountsAsMoved)
{
    FbxMesh* base = FbxMesh::Create(manager, "Base");
    FbxShape* shape = FbxShape::Create(manager, "Shape");
    // The shapes match the base in x, y and z and differ only in w (3), so nothing counts as moved
    // at first.
    for (int i = 0; i < 5; ++i) {
        base->SetControlPointAt(FbxVector4(i, 0, 0), i);
        shape->SetControlPointAt(FbxVector4(i, 0, 0, 3), i);
    }
    FbxArray<int> indices;
    // Returning false with an empty list means no point moved.
    EXPECT_FALSE(Fbx7Writer::CollectShapeIndices(*base, *shape, indices));
    EXPECT_EQ(indices.GetCount(), 0);
    // Even a difference as small as 1e-300 in z counts as a move.
    shape->SetControlPointAt(FbxVector4(4, 0, 1e-300), 4);
    // NaN never compares equal, so point 1 counts as moved. The list comes back in index order, 1
    // then 4, not in the order the points were set.
    shape->SetControlPointAt(FbxVector4(1, std::nan(""), 0), 1);
    EXPECT_TRUE(Fbx7Writer::CollectShapeIndices(*base, *shape, indices));
    ASSERT_EQ(indices.GetCount(), 2);
    EXPECT_EQ(indices[0], 1);
    EXPECT_EQ(indices[1], 4);
    // When the point counts differ, the function gives false, and the list from the call before is
    // cleared to 0 entries.
    shape->SetControlPointCount(4);
    EXPECT_FALSE(Fbx7Writer::CollectShapeIndices(*base, *shape, indices));
    EXPECT_EQ(indices.GetCount(), 0);
}
