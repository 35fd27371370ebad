#pragma once
// Keeps the numbers of a freshly read model finite and within a range where
// scaling, offsets and the physics stay finite too.
#include <cstdint>

#include "mmd/io/ReadValueClamp.h"

namespace VELDRUN {

class PMXModel;

// Joint springs (every other value keeps kLargestReadValue): real models
// hold stiffnesses of 1e5 and more to make a joint rigid, so they get a
// wider range.
constexpr float kLargestSpring = 1.0e9f;

// Clamps every value of the model beyond its kind's largest to it (a NaN to
// 0), with one warning per kind of value naming the count and the first
// one, which counts the values the read scrubbed to 0 too (the current
// ScrubbedValues, ModelReader.h); then refreshes what the reader derived from a value it changed (bone
// offsets, material mixed colours, rigid-body frames and the physics).
void LimitModelValues(PMXModel& model);

}  // namespace VELDRUN
