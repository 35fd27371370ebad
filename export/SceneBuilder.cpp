/*
 * Builds the FBX meshes from the model: one mesh over every vertex, or one mesh per split part
 * over that part's flagged vertices. FillVertices writes the control points and per-vertex layers,
 * AddTriangles writes the polygons, and MakeIndexRemap supplies the dense point numbers that tie
 * the two together for a part. The model vertex order is kept, so a part's point i is its i-th
 * kept vertex. A mesh's builder fields (mesh, meshNode or the part entry) are filled only once its
 * mesh and node have both been made.
 */
#include "export/SceneBuilder.h"

#include "core/Console.h"
#include "core/TextConvert.h"
#include "fbx/scene/FbxLayerElement.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxNode.h"
#include "fbx/scene/FbxScene.h"

namespace VELDRUN {
namespace {

// The colour that carries a model vertex index into the mesh.
FbxColor VertexIndexColor(uint32_t index) {
  // Each of the low three bytes becomes one channel, with alpha 0. For example, index 70000
  // (0x011170) gives red 112/255, green 17/255 and blue 1/255; bits above 24 are lost.
  return FbxColor((index & 255) / 255.0, ((index >> 8) & 255) / 255.0, ((index >> 16) & 255) / 255.0, 0.0);
}

// Layer elements and control points for the model vertices whose flag is
// set (every vertex without flags), in model order.
void FillVertices(const SceneBuilder& builder, FbxMesh* mesh, const AlignedArray<uint8_t>* flags,
                  int32_t pointCount) {
  const PMXModel& model = *builder.model;
  // The lengths are scaled in double here, but the factor comes from the single-precision Scale(),
  // which the blend shapes' rest points also use.
  const double s = builder.Scale();
  auto kept = [&](uint32_t v) { return !flags || (v < flags->count && (*flags)[v]); };

  mesh->InitControlPoints(pointCount);
  int32_t point = 0;
  for (uint32_t v = 0; v < model.numVertex && v < model.positions.count; ++v) {
    if (!kept(v)) continue;
    const Vec4& p = model.positions[v];
    mesh->SetControlPointAt(FbxVector4(p.x * s, p.y * s, p.z * s, 1.0), point++);
  }

  FbxLayerElementMaterial* material = mesh->CreateElementMaterial();
  if (material) {
    material->SetMappingMode(FbxLayerElement::eByPolygon);
    material->SetReferenceMode(FbxLayerElement::eIndexToDirect);
  }
  // The UV index of each polygon corner is the control point index (see AddPolygon below), so the
  // direct array must list the UVs of the kept vertices in the same order as the points. V is
  // flipped as 1 - y.
  FbxLayerElementUV* uv = mesh->CreateElementUV("", FbxLayerElement::eTextureDiffuse);
  if (uv) {
    uv->SetMappingMode(FbxLayerElement::eByPolygonVertex);
    uv->SetReferenceMode(FbxLayerElement::eIndexToDirect);
    for (uint32_t v = 0; v < model.uvs.count; ++v) {
      if (!kept(v)) continue;
      uv->GetDirectArray().Add(FbxVector2(model.uvs[v].x, 1.0 - model.uvs[v].y));
    }
  }
  auto fillDirection = [&](auto* element, const AlignedArray<Vec4>& values) {
    if (!element) return;
    element->SetMappingMode(FbxLayerElement::eByVertex);
    element->SetReferenceMode(FbxLayerElement::eDirect);
    for (uint32_t v = 0; v < model.numVertex && v < values.count; ++v) {
      if (!kept(v)) continue;
      element->GetDirectArray().Add(FbxVector4(values[v].x, values[v].y, values[v].z, 1.0));
    }
  };
  fillDirection(mesh->CreateElementNormal(), model.normals);
  fillDirection(mesh->CreateElementTangent(), model.tangents);
  fillDirection(mesh->CreateElementBinormal(), model.binormals);
  FbxLayerElementVertexColor* color = mesh->CreateElementVertexColor();
  if (color) {
    color->SetMappingMode(FbxLayerElement::eByVertex);
    color->SetReferenceMode(FbxLayerElement::eDirect);
    // The colour keeps each point's original model vertex number, so a split mesh can still be
    // traced back to the model.
    for (uint32_t v = 0; v < model.numVertex; ++v) {
      if (kept(v)) color->GetDirectArray().Add(VertexIndexColor(v));
    }
  }
}

// Every triangle of the model (or of the part, remapped), each with the
// material the cursor over the materials' index counts gives it.
void AddTriangles(const SceneBuilder& builder, FbxMesh* mesh, const PMXMeshPart* part,
                  const AlignedArray<int32_t>* vertexRemap) {
  const PMXModel& model = *builder.model;
  const uint32_t materialCount = model.materials.count;
  const uint32_t triangleCount = std::min(model.numIndex, model.indices.count) / 3;
  // Part material numbers: the count of part materials before each one.
  AlignedArray<int32_t> materialRemap;
  if (part) MakeIndexRemap(part->materials, materialRemap);

  // The cursor m moves through the materials, and used counts the indices already given to
  // material m. A material with numIndex 0 is passed over at once. For example, with counts 6 and
  // 3, triangles 0 and 1 get material 0 and triangle 2 gets material 1. Triangle 3 and any later
  // ones get -1.
  uint32_t m = 0;
  int64_t used = 0;
  for (uint32_t t = 0; t < triangleCount; ++t) {
    while (m < materialCount && used >= (model.materials[m] ? model.materials[m]->numIndex : 0)) {
      used -= model.materials[m] ? model.materials[m]->numIndex : 0;
      ++m;
    }
    int32_t material = -1;
    if (m < materialCount) {
      used += 3;
      material = static_cast<int32_t>(m);
    }
    int32_t corner[3];
    bool inMesh = true;
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = model.indices[3 * t + k];
      if (v >= model.numVertex) {
        inMesh = false;  // a broken index never reaches the file
      } else if (vertexRemap) {
        corner[k] = (*vertexRemap)[v];
        if (corner[k] < 0) inMesh = false;
      } else {
        corner[k] = static_cast<int32_t>(v);
      }
    }
    // The cursor has already moved for this triangle, so skipping a triangle the part leaves out
    // keeps the later triangles on their right materials.
    if (part) {
      material = (material >= 0 && static_cast<uint32_t>(material) < materialRemap.count)
                     ? materialRemap[material]
                     : -1;
      if (t >= part->triangles.count || !part->triangles[t]) continue;
    }
    if (!inMesh) continue;
    mesh->BeginPolygon(material, -1, -1, true);
    // The second argument is the UV index, the same as the point index.
    for (int k = 0; k < 3; ++k) mesh->AddPolygon(corner[k], corner[k]);
    mesh->EndPolygon();
  }
}

}  // namespace

int32_t MakeIndexRemap(const AlignedArray<uint8_t>& flags, AlignedArray<int32_t>& remap) {
  remap.Resize(flags.count);
  int32_t kept = 0;
  // For example, flags {1, 0, 1} give remap {0, -1, 1} and return 2.
  for (uint32_t i = 0; i < flags.count; ++i) remap[i] = flags[i] ? kept++ : -1;
  return kept;
}

FbxNode* SceneBuilder::CreateMesh(SceneBuilder& builder) {
  const PMXModel& model = *builder.model;
  FbxMesh* mesh = FbxMesh::Create(builder.scene, "U_CharMesh");
  if (!mesh) return nullptr;
  // The point count is clipped the same way as the position loop in FillVertices, so
  // InitControlPoints and the points that are set agree.
  const int32_t pointCount = static_cast<int32_t>(std::min<uint32_t>(model.numVertex, model.positions.count));
  ConsolePrint("Mesh ControlPointCount %d", pointCount);
  FillVertices(builder, mesh, nullptr, pointCount);
  AddTriangles(builder, mesh, nullptr, nullptr);

  FbxNode* node = FbxNode::Create(builder.scene, "U_Char");
  if (!node) return nullptr;
  node->SetNodeAttribute(mesh);
  if (builder.scene->GetRootNode()) builder.scene->GetRootNode()->AddChild(node);
  builder.mesh = mesh;
  builder.meshNode = node;
  return node;
}

bool SceneBuilder::CreateSplitMesh(SceneBuilder& builder, FbxNode* parentNode, int32_t partIndex) {
  const PMXModel& model = *builder.model;
  const int32_t partCount = static_cast<int32_t>(model.splitParts.count);
  if (partIndex < 0 || partIndex >= partCount) return true;
  const PMXMeshPart& part = model.splitParts[partIndex];

  AlignedArray<uint8_t> vertices;
  // Clipping the flags to numVertex keeps any index at or past it out of the remap. AddTriangles
  // drops such indices anyway.
  vertices.Assign(part.vertices.data, std::min(part.vertices.count, model.numVertex));
  AlignedArray<int32_t> remap;
  const int32_t pointCount = MakeIndexRemap(vertices, remap);
  // A part with no kept vertex makes nothing and still counts as success, so its parts entry stays
  // empty.
  if (pointCount == 0) {
    ConsolePrint("Mesh %d/%d ControlPointCount %d Skipped.", partIndex + 1, partCount, 0);
    return true;
  }

  const NarrowString number = UIntToString(static_cast<uint32_t>(partIndex));
  FbxMesh* mesh = FbxMesh::Create(builder.scene, (NarrowString("U_CharMesh_") + number).c_str());
  FbxNode* node = FbxNode::Create(builder.scene, (NarrowString("U_Char_") + number).c_str());
  if (!mesh || !node) return false;
  if (parentNode) parentNode->AddChild(node);
  node->SetNodeAttribute(mesh);
  SceneMeshPart& entry = builder.parts[partIndex];
  entry.mesh = mesh;
  entry.node = node;

  ConsolePrint("Mesh %d/%d ControlPointCount %d", partIndex + 1, partCount, pointCount);
  FillVertices(builder, mesh, &vertices, pointCount);
  AddTriangles(builder, mesh, &part, &remap);
  return true;
}

}  // namespace VELDRUN
