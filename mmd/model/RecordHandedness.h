#pragma once
// The handedness conversions of the model's joint, rigid-body and IK-limit
// records: what the readers apply to them, and the side files apply again
// to write them in the model file's own coordinates.
#include "core/PoseMath.h"

namespace VELDRUN {

// A joint's translation limits mirrored in Z: lower becomes
// (lower.x, lower.y, -upper.z), upper (upper.x, upper.y, -lower.z).
void ConvertTranslationLimitRange(Vec4& lower, Vec4& upper);
// Angle limits (IK links, joints) mirrored: lower becomes
// (-upper.x, -upper.y, lower.z), upper (-lower.x, -lower.y, upper.z).
void ConvertRotationLimitRange(Vec4& lower, Vec4& upper);
// A rigid body's or a joint's Euler rotation with X and Y negated (w 0).
Vec4 ConvertRigidBodyRotation(const float r[3]);
Vec4 ConvertJointRotation(const float r[3]);

}  // namespace VELDRUN
