#pragma once
// What Bullet's box tree costs as the model's bodies enter the world,
// told from where their Bullet bodies start, before they enter it.
#include <cstdint>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// The links of Bullet's box tree that the model's bodies (those with
// Bullet objects and in no world yet, in the order they enter it) surely
// walk as they enter the world: Bullet puts each new box beside the leaf
// it reaches by stepping down, at each node, into the child whose centre
// is nearer (the newer one on a tie), then widens every box above it and
// looks down the tree again for the pairs it makes. Bodies whose boxes
// move the same way along each axis (each box's low and high faces each
// at or past the last box's, a row) each reach the box entered last: the
// tree is one chain, and each body walks it down to the leaf of the body
// before it, as deep as the bodies before it (less one without a floor).
// Counted for the bodies from the first as long as they so chain, against
// the world's floor too (a body nearer the floor than the row goes beside
// it): the depths of the leaves they reach, chained x (chained - 1) / 2
// below a floor. 0 when the world holds anything but its floor.
uint64_t CountChainedEntryLinks(const PMXModel& model);

}  // namespace VELDRUN
