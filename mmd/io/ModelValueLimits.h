#pragma once
// Keeps the numbers of a freshly read model finite and within a range where
// scaling, offsets and the physics stay finite too.
#include <cstdint>

#include "mmd/io/ReadValueClamp.h"

namespace VELDRUN {

class PMXModel;
class ScrubbedValues;

// Joint springs (every other value keeps kLargestReadValue): real models
// hold stiffnesses of 1e5 and more to make a joint rigid, so they get a
// wider range.
constexpr float kLargestSpring = 1.0e9f;

// Clamps every value of the model beyond its kind's largest to it (a NaN to
// 0). Per kind of value, one warning counts the values read as 0 (those the
// read scrubbed, `read`, and the NaNs) and one the values clamped to the
// bound, each naming the first. Then refreshes what the reader derived from
// a value it changed (bone offsets, material mixed colours, rigid-body
// frames and the physics).
void LimitModelValues(PMXModel& model, const ScrubbedValues& read);

}  // namespace VELDRUN
