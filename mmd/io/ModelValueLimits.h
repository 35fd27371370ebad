#pragma once
// Keeps the numbers of a freshly read model finite and within a range where
// scaling, offsets and the physics stay finite too.
#include <cstdint>

namespace VELDRUN {

class PMXModel;

// The largest magnitude a model value keeps as it is. Real models stay many
// orders of magnitude below; beyond it a position times the vertex scale, a
// sum of offsets or a spring in the physics may no longer be finite.
constexpr float kLargestModelValue = 1.0e6f;
// Joint springs: real models hold stiffnesses of 1e5 and more to make a
// joint rigid, so they get a wider range.
constexpr float kLargestSpring = 1.0e9f;

// Clamps every value of the model beyond its kind's largest to it (a NaN to
// 0), with one warning per kind of value naming the count and the first
// one; then refreshes what the reader derived from a value it changed (bone
// offsets, material mixed colours, rigid-body frames and the physics).
void LimitModelValues(PMXModel& model);

}  // namespace VELDRUN
