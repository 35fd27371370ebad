#pragma once
// The pairs of rigid bodies Bullet will test for contact at every step:
// bodies whose boxes overlap and whose collision groups and masks let them
// collide. Their number, not the bodies', sets what a step costs and how
// much memory the world holds, and it can grow with the square of the
// bodies.
#include <cstdint>
#include <vector>

#include "mmd/model/PMXModel.h"

namespace VELDRUN {

// Pairs of the model's bodies (those with Bullet objects) whose boxes at the
// rest pose, grown by Bullet's contact and broadphase margins, overlap, whose
// groups and masks let them collide, and that no joint holds together (a
// joint turns its own pair's contacts off). A sort and sweep along the
// widest axis: bodies log bodies plus the boxes it meets.
uint64_t CountTouchingBodyPairs(const PMXModel& model);

// The pairs Bullet's broadphase makes as the model's bodies (those with
// Bullet objects) enter the world, each where its Bullet body starts:
// groups and masks apply, joints not yet (they enter after the bodies).
uint64_t CountBodyPairsEnteringWorld(const PMXModel& model);

// The same count for the bodies in a world where Bullet holds them now, for
// every step of a bake: the joints are looked up once, the boxes' storage
// is kept between counts.
class TouchingPairCounter {
 public:
  // The model's joints as they stand; the model must outlive the counter.
  explicit TouchingPairCounter(const PMXModel& model);
  // Pairs among the bodies added to a world, each at its current world
  // transform (a body following its bone there once the step has read it).
  uint64_t CountNow();

  struct Box {
    float min[3];
    float max[3];
    int16_t group;
    int16_t mask;
    uint32_t body;
  };

 private:
  const PMXModel& model_;
  std::vector<uint64_t> joined_;  // sorted pair keys
  std::vector<Box> boxes_;
};

}  // namespace VELDRUN
