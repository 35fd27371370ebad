// Bone morphs: each writes its offsets, scaled by its weight, into the morph
// translation and rotation of its bones.
#include <cmath>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {
namespace {

PMXBone* BoneByFileIndex(const PMXModel& model, int32_t fileIndex) {
  // Bones normally sit at their file index; fall back to the search.
  if (fileIndex >= 0 && static_cast<uint32_t>(fileIndex) < model.bones.count) {
    PMXBone* b = model.bones[static_cast<uint32_t>(fileIndex)].get();
    if (b && b->index == fileIndex) return b;
  }
  return model.FindBoneByIndex(fileIndex).get();
}

}  // namespace

void PMXMorph::ApplyBoneMorph(PMXMorph& morph) {
  if (morph.morphType != kMorphBone || !morph.model) return;
  float w = morph.weight;
  uint32_t n = morph.indexList.count;
  if (morph.offsetList.count < n) n = morph.offsetList.count;
  if (morph.rotationList.count < n) n = morph.rotationList.count;
  for (uint32_t i = 0; i < n; ++i) {
    PMXBone* bone = BoneByFileIndex(*morph.model, morph.indexList[i]);
    if (!bone) continue;
    const Vec4& t = morph.offsetList[i];
    const Vec4& r = morph.rotationList[i];
    if (std::fabs(w) < kZeroThreshold) {
      bone->morphTranslation = Vec4();
      bone->morphRotation = IdentityQuaternion();
    } else if (std::fabs(w - 1.0f) < kZeroThreshold) {
      bone->morphTranslation = MakeVec4(t.x, t.y, t.z);
      bone->morphRotation = r;
    } else {
      bone->morphTranslation = MakeVec4(t.x * w, t.y * w, t.z * w);
      bone->morphRotation = QuaternionFraction(r, w);
    }
  }
}

}  // namespace VELDRUN
