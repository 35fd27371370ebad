// The mesh's blend shape: one channel and one target shape per vertex morph.
#include <algorithm>
#include <vector>

#include "core/Console.h"
#include "core/TextConvert.h"
#include "export/SceneBuilder.h"
#include "fbx/scene/FbxBlendShape.h"
#include "fbx/scene/FbxBlendShapeChannel.h"
#include "fbx/scene/FbxMesh.h"
#include "fbx/scene/FbxScene.h"
#include "fbx/scene/FbxShape.h"

namespace VELDRUN {
namespace {

bool IsBaseMorph(const PMXMorph& morph) { return morph.isMorphBaseVertex && morph.baseMatchesModel; }

uint32_t OffsetCount(const PMXMorph& morph) { return std::min(morph.indexList.count, morph.offsetList.count); }

bool Qualifies(const PMXMorph* morph, const AlignedArray<uint8_t>* flags, uint32_t index) {
  if (!morph) return false;
  if (flags && !(index < flags->count && (*flags)[index])) return false;
  return morph->morphType == kMorphVertex && OffsetCount(*morph) > 0 && !IsBaseMorph(*morph);
}

}  // namespace

void SceneBuilder::CreateBlendShapes(SceneBuilder& builder, int32_t partIndex) {
  if (!builder.scene || !builder.model) return;
  const PMXModel& model = *builder.model;
  const AlignedArray<uint8_t>* morphFlags = nullptr;
  const AlignedArray<uint8_t>* vertexFlags = nullptr;
  FbxMesh* mesh = builder.mesh;
  if (partIndex >= 0) {
    if (static_cast<uint32_t>(partIndex) >= model.splitParts.count) return;
    morphFlags = &model.splitParts[partIndex].morphs;
    vertexFlags = &model.splitParts[partIndex].vertices;
    mesh = static_cast<uint32_t>(partIndex) < builder.parts.count ? builder.parts[partIndex].mesh : nullptr;
  }

  bool any = false;
  for (uint32_t i = 0; i < model.morphs.count && !any; ++i) any = Qualifies(model.morphs[i].get(), morphFlags, i);
  // A part without mesh has nothing to carry the shapes.
  if (!any || !mesh) {
    ConsolePrint("Skipped Morph. %d", partIndex);
    return;
  }
  ConsolePrint("Processing Morph. %d", partIndex);

  // Positions of the mesh's control points in the model and the reverse map.
  const uint32_t vertexCount = std::min(model.numVertex, model.positions.count);
  AlignedArray<int32_t> remap;
  if (vertexFlags) {
    AlignedArray<uint8_t> kept;
    kept.Assign(vertexFlags->data, std::min(vertexFlags->count, vertexCount));
    MakeIndexRemap(kept, remap);
  }
  const int pointCount = mesh->GetControlPointsCount();
  const float s = builder.Scale();

  // Every shape starts from the model positions in single precision; the
  // mesh holds them in double. A shape keeps only the points that differ
  // from the mesh's: those its morph moves, and those where the two
  // precisions already disagree (none at a power-of-two scale).
  std::vector<FbxVector4> rest(static_cast<size_t>(std::max(pointCount, 0)));
  {
    int point = 0;
    for (uint32_t v = 0; v < vertexCount && point < pointCount; ++v) {
      if (vertexFlags && !(v < remap.count && remap[v] >= 0)) continue;
      const Vec4& p = model.positions[v];
      rest[static_cast<size_t>(point++)] = FbxVector4(static_cast<float>(p.x * s), static_cast<float>(p.y * s),
                                                       static_cast<float>(p.z * s), 1.0);
    }
    // Points past the model's vertices stay zero, as a fresh array's do.
    for (size_t q = static_cast<size_t>(point); q < rest.size(); ++q) rest[q] = FbxVector4(0.0, 0.0, 0.0, 0.0);
  }
  std::vector<int> differing;
  if (const FbxVector4* meshPoints = pointCount > 0 ? mesh->GetControlPoints() : nullptr) {
    for (int i = 0; i < pointCount; ++i) {
      const FbxVector4& a = meshPoints[i];
      const FbxVector4& b = rest[static_cast<size_t>(i)];
      if (!(a[0] == b[0] && a[1] == b[1] && a[2] == b[2])) differing.push_back(i);
    }
  }
  // Per point, its place in the current shape's list (-1: not listed).
  std::vector<int> slot(rest.size(), -1);
  std::vector<int> movedIndices;
  std::vector<FbxVector4> movedPoints;

  int32_t baseIndex = -1;
  for (uint32_t i = 0; i < model.morphs.count; ++i) {
    if (model.morphs[i] && IsBaseMorph(*model.morphs[i])) {
      baseIndex = static_cast<int32_t>(i);
      break;
    }
  }

  FbxBlendShape* blendShape = FbxBlendShape::Create(builder.scene, "MorphBlends");
  if (!blendShape) return;
  for (uint32_t i = 0; i < model.morphs.count; ++i) {
    const PMXMorph* morph = model.morphs[i].get();
    if (!Qualifies(morph, morphFlags, i)) continue;
    const int32_t number = static_cast<int32_t>(i) - (baseIndex >= 0 && baseIndex < static_cast<int32_t>(i) ? 1 : 0);
    const NarrowString name = IntToString(number) + "." + WideToUtf8(morph->nameJp);

    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(builder.scene, name.c_str());
    FbxShape* shape = FbxShape::Create(builder.scene, name.c_str());
    if (!channel || !shape) continue;
    movedIndices.clear();
    movedPoints.clear();
    auto list = [&](int target) -> FbxVector4& {
      int& at = slot[static_cast<size_t>(target)];
      if (at < 0) {
        at = static_cast<int>(movedIndices.size());
        movedIndices.push_back(target);
        movedPoints.push_back(rest[static_cast<size_t>(target)]);
      }
      return movedPoints[static_cast<size_t>(at)];
    };
    for (uint32_t k = 0; k < OffsetCount(*morph); ++k) {
      const int32_t vertex = morph->indexList[k];
      if (vertex < 0 || static_cast<uint32_t>(vertex) >= vertexCount) continue;
      int32_t target = vertex;
      if (vertexFlags) {
        target = static_cast<uint32_t>(vertex) < remap.count ? remap[vertex] : -1;
        if (target < 0) {
          ConsolePrint("!!! Warning: CreateBlendShapes(): Invalid Mapped index. %d/%u", partIndex,
                       static_cast<uint32_t>(vertex));
          continue;
        }
      }
      if (target >= pointCount) continue;
      const Vec4& o = morph->offsetList[k];
      FbxVector4& q = list(target);
      q[0] += static_cast<float>(o.x * s);
      q[1] += static_cast<float>(o.y * s);
      q[2] += static_cast<float>(o.z * s);
      q[3] = 1.0;
    }
    for (int d : differing) list(d);
    for (int m : movedIndices) slot[static_cast<size_t>(m)] = -1;
    shape->SetMovedPoints(mesh, pointCount, movedIndices.data(), movedPoints.data(),
                          static_cast<int>(movedIndices.size()));
    blendShape->AddBlendShapeChannel(channel);
    channel->AddTargetShape(shape, 100.0);
  }
  mesh->AddDeformer(blendShape);
}

}  // namespace VELDRUN
