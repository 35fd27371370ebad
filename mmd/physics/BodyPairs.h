#pragma once
// The pairs of rigid bodies Bullet will test for contact at every step:
// bodies whose boxes overlap and whose collision groups and masks let them
// collide. Their number, not the bodies', sets what a step costs and how
// much memory the world holds, and it can grow with the square of the
// bodies.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Pairs of the model's bodies (those with Bullet objects) whose boxes at the
// rest pose, grown by Bullet's contact and broadphase margins, overlap, whose
// groups and masks let them collide, and that no joint holds together (a
// joint turns its own pair's contacts off). A sort and sweep along the
// widest axis: bodies log bodies plus the boxes it meets.
uint64_t CountTouchingBodyPairs(const PMXModel& model);

}  // namespace VELDRUN
