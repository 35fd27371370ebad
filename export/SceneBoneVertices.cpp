// The vertices of each bone, gathered once so that every cluster reads its
// own vertices instead of walking the whole mesh.
#include <algorithm>

#include "export/SceneBuilder.h"

namespace VELDRUN {
namespace {

// The deform entries a vertex's type uses (as the cluster weights read them).
int UsedDeformEntries(const VertexDeform& deform) {
  switch (deform.deformType) {
    case kDeformBDEF1: return 1;
    case kDeformBDEF2:
    case kDeformSDEF: return 2;
    case kDeformBDEF4:
    case kDeformQDEF: return 4;
    default: return 0;
  }
}

// Calls visit(bone) once for each bone the vertex weights.
template <class Visit>
void ForEachWeightedBone(const VertexDeform& deform, uint32_t boneCount, Visit visit) {
  const int used = UsedDeformEntries(deform);
  for (int k = 0; k < used; ++k) {
    const int32_t d = deform.boneIndex[k];
    if (!(deform.weight[k] > 0) || d < 0 || static_cast<uint32_t>(d) >= boneCount) continue;
    bool seen = false;
    for (int j = 0; j < k; ++j) seen = seen || (deform.boneIndex[j] == d && deform.weight[j] > 0);
    if (!seen) visit(static_cast<uint32_t>(d));
  }
}

}  // namespace

void SceneBoneVertices::Build(const PMXModel& model) {
  const uint32_t boneCount = model.bones.count;
  const uint32_t vertexCount = std::min(model.numVertex, model.deforms.count);
  start.assign(static_cast<size_t>(boneCount) + 1, 0);
  for (uint32_t v = 0; v < vertexCount; ++v)
    ForEachWeightedBone(model.deforms[v], boneCount, [&](uint32_t d) { ++start[d + 1]; });
  for (uint32_t d = 0; d < boneCount; ++d) start[d + 1] += start[d];
  list.assign(start[boneCount], 0);
  std::vector<uint32_t> next(start.begin(), start.end() - 1);
  for (uint32_t v = 0; v < vertexCount; ++v)
    ForEachWeightedBone(model.deforms[v], boneCount, [&](uint32_t d) { list[next[d]++] = v; });
  partPoints.assign(model.splitParts.count, {});
  for (uint32_t p = 0; p < model.splitParts.count; ++p) {
    const AlignedArray<uint8_t>& kept = model.splitParts[p].vertices;
    std::vector<int32_t>& points = partPoints[p];
    points.assign(vertexCount, -1);
    int32_t point = 0;
    for (uint32_t v = 0; v < vertexCount; ++v)
      if (v < kept.count && kept[v]) points[v] = point++;
  }
  built = true;
}

}  // namespace VELDRUN
