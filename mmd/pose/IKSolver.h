#pragma once
// Cyclic-coordinate-descent IK with per-step caps, a knee lock and the
// muscle limits of the configuration. The solvers are PMXIK::SolvePMD and
// PMXIK::SolvePMX; these are their building blocks.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// How much to narrow a knee's range in the first iteration: grows as the
// goal comes near the target's distance from the chain's root.
float IKKneeLockFactor(const PMXIK& ik, float ratioL, float ratioU, float scale);
// Clamp into [lower, upper]; with reflect an overshoot is mirrored back at
// the limit when the mirror stays in range.
float ClampWithReflection(float value, float lower, float upper, bool reflect);
// Moves both ends inward by k of the range (per axis, never outward).
void NarrowLimitRange(Vec4& lower, Vec4& upper, float k);
// The configured muscle range of a thigh or ankle bone; false (and +-2 pi)
// for any other bone or when the matching switch is off.
bool GetMuscleLimits(const PMXBone& bone, Vec4& lower, Vec4& upper);
void ClampEulerToLimits(Vec4& angles, const Vec4& lower, const Vec4& upper);
void ApplyMuscleLimits(PMXBone& bone);
// Angles (x, y, z) with R = Rz(z) Ry(y) Rx(x).
Vec4 MatrixToEulerZYX(const Matrix3& r);

// The most one solve of this chain can cost, in bone updates: every
// iteration run to the cap (none ending early), each link's step (inverse
// transform, angle, rotation) counted as kIKStepWork updates, then the
// updates of the links up to it and of the target. Saturates at UINT64_MAX
// instead of wrapping.
constexpr uint64_t kIKStepWork = 12;
uint64_t IKSolveWork(const PMXIK& ik);

}  // namespace VELDRUN
