#pragma once
// The generated "Oppai" vertex morph: pushes the chest area forward along a
// profile across and along the axis between two body bones.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Fills a new morph (its model set) from the configured bones and profile.
// False, with a warning, when a bone is missing or the two bones give no
// usable axis; the caller appends the morph only on success.
bool CreateOppaiMorph(PMXMorph& morph, int32_t index, const XMLConfig& config);

// The displaced position of one vertex; false when it does not move or the
// geometry is degenerate (bones coincide, axis along Z, radius not positive).
bool OppaiDisplacement(const PMXBone& bone1, const PMXBone& bone2, const Vec4& position, int32_t profile,
                       float power, float center, float radius, Vec4& displaced);

}  // namespace VELDRUN
