#pragma once
// Splitting the mesh into parts for the Unity side: groups of vertex morphs
// that share geometry, optionally the SDEF/QDEF triangles, and the rest.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// A part while the split runs: the part's flags, plus whether all of its
// vertices so far lie at one position.
struct SplitMeshPart {
  PMXMeshPart flags;
  uint8_t null = 0;
};

// Fills model.splitParts (remaining part first, then the SDEF/QDEF part,
// then the morph parts in creation order). Needs model.materialMap.
void SplitMesh(PMXModel& model, bool xdef, bool xdefExtra, bool xdefExtraAlpha, bool morph, bool morphExtra,
               bool morphCombine);

// Material number of every index entry, -1 beyond the last material.
void BuildMaterialMap(PMXModel& model);

// Tangent and binormal of a vertex from its normal (w 0): the normal's
// horizontal direction turned a right angle about Y, and normal x tangent.
void ComputeTangentFrame(const Vec4& normal, Vec4& tangent, Vec4& binormal);

}  // namespace VELDRUN
