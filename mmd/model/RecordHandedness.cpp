// The handedness conversions of the model's records; a negated zero stays +0.
#include "mmd/model/RecordHandedness.h"

namespace VELDRUN {

// Mirroring Z swaps which bound is lower, e.g. a Z range of [-2, 5] becomes [-5, 2]. Both new
// bounds are computed before either is written.
void ConvertTranslationLimitRange(Vec4& lower, Vec4& upper) {
  Vec4 lo{lower.x, lower.y, NegateKeepZero(upper.z), 0.0f};
  Vec4 up{upper.x, upper.y, NegateKeepZero(lower.z), 0.0f};
  lower = lo;
  upper = up;
}

// The same swap applies to X and Y, since negated angles reverse their ranges; Z is kept.
void ConvertRotationLimitRange(Vec4& lower, Vec4& upper) {
  Vec4 lo{NegateKeepZero(upper.x), NegateKeepZero(upper.y), lower.z, 0.0f};
  Vec4 up{NegateKeepZero(lower.x), NegateKeepZero(lower.y), upper.z, 0.0f};
  lower = lo;
  upper = up;
}

Vec4 ConvertRigidBodyRotation(const float r[3]) { return {NegateKeepZero(r[0]), NegateKeepZero(r[1]), r[2], 0.0f}; }
Vec4 ConvertJointRotation(const float r[3]) { return {NegateKeepZero(r[0]), NegateKeepZero(r[1]), r[2], 0.0f}; }

}  // namespace VELDRUN
