// What later stages need of a freshly read model (its values already in
// range, LimitModelValues): the material map, IK-link bones, the optional
// mesh split, tangents and binormals, the bounding box, the generated morph,
// the simulated bodies and the first pose.
#include <memory>

#include "core/Console.h"
#include "mmd/export/GeneratedMorph.h"
#include "mmd/export/MeshSplit.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {
namespace {

// Rebuilds the list from scratch, so a repeat call does not append twice. Null IK entries and link
// slots whose bone lookup returns null are skipped. A bone linked by two IKs is pushed twice.
void CollectIKLinkBones(PMXModel& model) {
  model.ikLinkBones.Release();
  for (const auto& ik : model.ikList) {
    if (!ik) continue;
    for (uint32_t i = 0; i < ik->ikLinkList.count; ++i) {
      SharedHandle<PMXBone> bone = ik->GetLinkBone(static_cast<int32_t>(i));
      if (bone) model.ikLinkBones.PushBack(bone);
    }
  }
}

// Sizes one tangent and one binormal per normal. If either resize fails, both arrays are left
// empty rather than one sized and one not, and no frame is computed.
void ComputeTangents(PMXModel& model) {
  const uint32_t n = model.normals.count;
  model.tangents.Release();
  model.binormals.Release();
  if (!model.tangents.Resize(n) || !model.binormals.Resize(n)) {
    model.tangents.Release();
    model.binormals.Release();
    return;
  }
  for (uint32_t v = 0; v < n; ++v) ComputeTangentFrame(model.normals[v], model.tangents[v], model.binormals[v]);
}

void ComputeBoundingBox(PMXModel& model) {
  Vec4 lo, hi;
  for (uint32_t v = 0; v < model.positions.count; ++v) {
    const Vec4& p = model.positions[v];
    // The first position seeds both bounds, and later ones widen them per component, w included.
    // Example: (1,2,3) then (-1,5,0) give min (-1,2,0), max (1,5,3) and size (2,3,3).
    if (v == 0) {
      lo = hi = p;
      continue;
    }
    lo.x = p.x < lo.x ? p.x : lo.x;
    lo.y = p.y < lo.y ? p.y : lo.y;
    lo.z = p.z < lo.z ? p.z : lo.z;
    lo.w = p.w < lo.w ? p.w : lo.w;
    hi.x = p.x > hi.x ? p.x : hi.x;
    hi.y = p.y > hi.y ? p.y : hi.y;
    hi.z = p.z > hi.z ? p.z : hi.z;
    hi.w = p.w > hi.w ? p.w : hi.w;
  }
  model.boundingBoxMin = lo;
  model.boundingBoxMax = hi;
  // The size is built from x, y and z only.
  model.boundingBoxSize = MakeVec4(hi.x - lo.x, hi.y - lo.y, hi.z - lo.z);
}

}  // namespace

// Tangents and the bounding box are computed after the split, from the arrays as the split leaves
// them. The first pose comes last, once the simulated bodies exist.
void PMXModel::PrepareAfterLoad(const XMLConfig& config) {
  const GlobalSettingsBlock& g = config.globalSettings;
  BuildMaterialMap(*this);
  CollectIKLinkBones(*this);

  if (g.splitMeshFlag != 0) {
    ConsolePrint("Split Mesh Begin(XDEF %d, XDEFEx %d, XDEFExA %d, Morph %d MorphExtra %d MorphCombine %d)",
                 g.splitMeshXDEFFlag, g.splitMeshXDEFExtraFlag, g.splitMeshXDEFExtraAlphaFlag,
                 g.splitMeshVertexMorphFlag, g.splitMeshVertexMorphExtraFlag, g.splitMeshVertexMorphCombineFlag);
    SplitMesh(*this, g.splitMeshXDEFFlag != 0, g.splitMeshXDEFExtraFlag != 0, g.splitMeshXDEFExtraAlphaFlag != 0,
              g.splitMeshVertexMorphFlag != 0, g.splitMeshVertexMorphExtraFlag != 0,
              g.splitMeshVertexMorphCombineFlag != 0);
    ConsolePrint("Split Mesh End(%d)", static_cast<int32_t>(splitParts.count));
    // A split into fewer than two parts is released, so later stages see no parts at all rather
    // than a single one.
    if (splitParts.count < 2) {
      ConsolePrint("Split Mesh Disabled.");
      splitParts.Release();
    }
  }

  ComputeTangents(*this);
  ComputeBoundingBox(*this);

  if (g.morphOppaiFlag != 0) {
    auto morph = std::make_shared<PMXMorph>(this);
    // The morph is given morphs.count, the index it takes when appended. It is only appended when
    // creation succeeds; otherwise the shared pointer drops it.
    if (CreateOppaiMorph(*morph, static_cast<int32_t>(morphs.count), config)) morphs.PushBack(morph);
  }

  BuildSimulatedBodies();
  ResetPose();
  UpdateBones();
}

}  // namespace VELDRUN
