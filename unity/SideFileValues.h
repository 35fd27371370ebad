#pragma once
// Small value helpers shared by the side-file writers: the way back from the
// exported handedness to the model file's own coordinates, and safe reads
// of the model's handles.
#include <cstdint>

#include "core/PoseMath.h"
#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// A position or direction of the model in file coordinates: (x, y, -z).
inline Vec4 FilePosition(const Vec4& v) { return ConvertVectorZ(v); }
// An Euler rotation in file coordinates: (-x, -y, z).
inline Vec4 FileEulerRotation(const Vec4& r) {
  return MakeVec4(NegateKeepZero(r.x), NegateKeepZero(r.y), r.z);
}

// File index of a referenced bone, -1 when there is none.
inline int32_t BoneIndexOf(const SharedHandle<PMXBone>& bone) { return bone ? bone->index : -1; }

// The element behind a handle, or a default one for an empty handle, so a
// list entry that was never filled is written with default values instead
// of shifting the indices of the entries after it.
template <typename T>
const T& OrEmpty(const SharedHandle<T>& handle) {
  static const T empty;
  return handle ? *handle : empty;
}

}  // namespace VELDRUN
