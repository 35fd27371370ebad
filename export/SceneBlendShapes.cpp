// The mesh's blend shape: one channel and one target shape per vertex morph.
#include <algorithm>
#include <vector>

#include "core/Console.h"
#include "core/CpuCeiling.h"
#include "core/TextConvert.h"
#include "export/SceneBuilder.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"

namespace VELDRUN {
namespace {

// What one shape's channel and shape objects cost against the points it
// lists, for the meter of the run's ceiling.
constexpr uint64_t kShapeObjectUnits = 1024;

bool IsBaseMorph(const PMXMorph& morph) { return morph.isMorphBaseVertex && morph.baseMatchesModel; }

uint32_t OffsetCount(const PMXMorph& morph) { return std::min(morph.indexList.count, morph.offsetList.count); }

bool Qualifies(const PMXMorph* morph, const AlignedArray<uint8_t>* flags, uint32_t index) {
  if (!morph) return false;
  if (flags && !(index < flags->count && (*flags)[index])) return false;
  return morph->morphType == kMorphVertex && OffsetCount(*morph) > 0 && !IsBaseMorph(*morph);
}

// Where the model's vertices sit among the mesh's control points: all of
// them for the whole mesh, the kept ones of a split part through remap.
struct PointMap {
  const AlignedArray<uint8_t>* vertexFlags = nullptr;  // null for the whole mesh
  AlignedArray<int32_t> remap;
  uint32_t vertexCount = 0;
  int pointCount = 0;
  float scale = 0;
};

// Every shape starts from the model positions in single precision; points
// past the model's vertices stay zero, as a fresh array's do.
std::vector<FbxVector4> RestPoints(const PMXModel& model, const PointMap& map) {
  std::vector<FbxVector4> rest(static_cast<size_t>(std::max(map.pointCount, 0)));
  const float s = map.scale;
  int point = 0;
  for (uint32_t v = 0; v < map.vertexCount && point < map.pointCount; ++v) {
    if (map.vertexFlags && !(v < map.remap.count && map.remap[v] >= 0)) continue;
    const Vec4& p = model.positions[v];
    rest[static_cast<size_t>(point++)] = FbxVector4(static_cast<float>(p.x * s), static_cast<float>(p.y * s),
                                                     static_cast<float>(p.z * s), 1.0);
  }
  for (size_t q = static_cast<size_t>(point); q < rest.size(); ++q) rest[q] = FbxVector4(0.0, 0.0, 0.0, 0.0);
  return rest;
}

// The points where the mesh (in double) and the rest points already
// disagree (none at a power-of-two scale).
std::vector<int> DifferingPoints(const FbxMesh& mesh, const std::vector<FbxVector4>& rest, int pointCount) {
  std::vector<int> differing;
  if (const FbxVector4* meshPoints = pointCount > 0 ? mesh.ReadControlPoints() : nullptr) {
    for (int i = 0; i < pointCount; ++i) {
      const FbxVector4& a = meshPoints[i];
      const FbxVector4& b = rest[static_cast<size_t>(i)];
      if (!(a[0] == b[0] && a[1] == b[1] && a[2] == b[2])) differing.push_back(i);
    }
  }
  return differing;
}

// The first base morph, which the morph numbers skip; -1 without one.
int32_t BaseMorphIndex(const PMXModel& model) {
  for (uint32_t i = 0; i < model.morphs.count; ++i)
    if (model.morphs[i] && IsBaseMorph(*model.morphs[i])) return static_cast<int32_t>(i);
  return -1;
}

// The listed points of one shape at a time. A shape keeps only the points
// that differ from the mesh's: those its morph moves, and the differing ones.
class ShapePoints {
 public:
  explicit ShapePoints(const std::vector<FbxVector4>& rest) : rest_(rest), slot_(rest.size(), -1) {}

  void Collect(const PMXMorph& morph, const PointMap& map, const std::vector<int>& differing, int32_t partIndex) {
    indices.clear();
    points.clear();
    const float s = map.scale;
    for (uint32_t k = 0; k < OffsetCount(morph); ++k) {
      const int32_t vertex = morph.indexList[k];
      if (vertex < 0 || static_cast<uint32_t>(vertex) >= map.vertexCount) continue;
      int32_t target = vertex;
      if (map.vertexFlags) {
        target = static_cast<uint32_t>(vertex) < map.remap.count ? map.remap[vertex] : -1;
        if (target < 0) {
          ConsolePrint("!!! Warning: CreateBlendShapes(): Invalid Mapped index. %d/%u", partIndex,
                       static_cast<uint32_t>(vertex));
          continue;
        }
      }
      if (target >= map.pointCount) continue;
      const Vec4& o = morph.offsetList[k];
      FbxVector4& q = List(target);
      q[0] += static_cast<float>(o.x * s);
      q[1] += static_cast<float>(o.y * s);
      q[2] += static_cast<float>(o.z * s);
      q[3] = 1.0;
    }
    for (int d : differing) List(d);
    for (int m : indices) slot_[static_cast<size_t>(m)] = -1;
  }

  std::vector<int> indices;
  std::vector<FbxVector4> points;

 private:
  FbxVector4& List(int target) {
    int& at = slot_[static_cast<size_t>(target)];
    if (at < 0) {
      at = static_cast<int>(indices.size());
      indices.push_back(target);
      points.push_back(rest_[static_cast<size_t>(target)]);
    }
    return points[static_cast<size_t>(at)];
  }

  const std::vector<FbxVector4>& rest_;
  std::vector<int> slot_;  // per point, its place in the current lists (-1: not listed)
};

}  // namespace

RunOutcome SceneBuilder::CreateBlendShapes(SceneBuilder& builder, int32_t partIndex) {
  if (!builder.scene || !builder.model) return SceneObjectNotMade(NarrowString("the scene"));
  const PMXModel& model = *builder.model;
  const AlignedArray<uint8_t>* morphFlags = nullptr;
  PointMap map;
  FbxMesh* mesh = builder.mesh;
  if (partIndex >= 0) {
    if (static_cast<uint32_t>(partIndex) >= model.splitParts.count) return RunOutcome::Completed;
    morphFlags = &model.splitParts[partIndex].morphs;
    map.vertexFlags = &model.splitParts[partIndex].vertices;
    mesh = static_cast<uint32_t>(partIndex) < builder.parts.count ? builder.parts[partIndex].mesh : nullptr;
  }

  bool any = false;
  for (uint32_t i = 0; i < model.morphs.count && !any; ++i) any = Qualifies(model.morphs[i].get(), morphFlags, i);
  // A part without mesh has nothing to carry the shapes.
  if (!any || !mesh) {
    ConsolePrint("Skipped Morph. %d", partIndex);
    return RunOutcome::Completed;
  }
  ConsolePrint("Processing Morph. %d", partIndex);

  map.vertexCount = std::min(model.numVertex, model.positions.count);
  if (map.vertexFlags) {
    AlignedArray<uint8_t> kept;
    kept.Assign(map.vertexFlags->data, std::min(map.vertexFlags->count, map.vertexCount));
    MakeIndexRemap(kept, map.remap);
  }
  map.pointCount = mesh->GetControlPointsCount();
  map.scale = builder.Scale();
  const std::vector<FbxVector4> rest = RestPoints(model, map);
  const std::vector<int> differing = DifferingPoints(*mesh, rest, map.pointCount);
  ShapePoints shapePoints(rest);
  const int32_t baseIndex = BaseMorphIndex(model);

  // A morph left out would leave the side files' morph numbers naming
  // shapes the FBX does not have.
  FbxBlendShape* blendShape = FbxBlendShape::Create(builder.scene, "MorphBlends");
  if (!blendShape) return SceneObjectNotMade(NarrowString("the blend shape MorphBlends"));
  // A model of many morphs makes shapes for seconds: the run's ceiling is
  // read as they go, and past it the run stops here.
  CeilingMeter meter(builder.run.ceiling);
  for (uint32_t i = 0; i < model.morphs.count; ++i) {
    const PMXMorph* morph = model.morphs[i].get();
    if (!Qualifies(morph, morphFlags, i)) continue;
    if (meter.Passed(kShapeObjectUnits + OffsetCount(*morph) + differing.size()))
      return StopAtCeiling(builder.run.ceiling,
                           CeilingStopPlace("FBX", builder.run.outputs.fbx, "as its blend shapes are made"));
    const int32_t number = static_cast<int32_t>(i) - (baseIndex >= 0 && baseIndex < static_cast<int32_t>(i) ? 1 : 0);
    const NarrowString name = IntToString(number) + "." + WideToUtf8(morph->nameJp);

    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(builder.scene, name.c_str());
    if (!channel) return SceneObjectNotMade(NarrowString("the blend shape channel ") + name);
    FbxShape* shape = FbxShape::Create(builder.scene, name.c_str());
    if (!shape) return SceneObjectNotMade(NarrowString("the shape ") + name);
    shapePoints.Collect(*morph, map, differing, partIndex);
    if (!shape->SetMovedPoints(mesh, map.pointCount, shapePoints.indices.data(), shapePoints.points.data(),
                               static_cast<int>(shapePoints.indices.size())))
      return SceneObjectNotMade(NarrowString("the shape ") + name);
    if (!blendShape->AddBlendShapeChannel(channel))
      return SceneObjectNotMade(NarrowString("the blend shape channel ") + name);
    if (!channel->AddTargetShape(shape, 100.0)) return SceneObjectNotMade(NarrowString("the shape ") + name);
  }
  if (mesh->AddDeformer(blendShape) < 0) return SceneObjectNotMade(NarrowString("the blend shape MorphBlends"));
  return RunOutcome::Completed;
}

}  // namespace VELDRUN
