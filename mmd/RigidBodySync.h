#pragma once
// Helpers of the rigid bodies' Bullet set-up and of the per-step exchange
// between bodies and bones.
#include "mmd/PMXTypes.h"

namespace VELDRUN {

// 1 / (vertexScale * importScale) of the model's configuration copy, or 1
// when that product is not above the zero threshold (or there is no model).
float InverseModelScale(const PMXModel* model);
// value * rate, or the value itself when the rate is 1.
float ScaleByRate(float value, double rate);
// The unit axis at angle arccos(b) from p in the plane of p and c, on c's
// side; a = dot(p, c). p itself when a <= 0.01.
Vec4 RotateTowards(const Vec4& p, const Vec4& c, float a, float b);

}  // namespace VELDRUN
