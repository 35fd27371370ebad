#pragma once
// Watches every Bullet step of one bake and refuses the first step whose
// pairs would pass the run's physics memory.
#include <cstdint>

#include "mmd/bake/Bake.h"
#include "mmd/bake/PhysicsBudget.h"
#include "mmd/model/PMXModel.h"
#include "mmd/motion/VMDMotion.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

// Watches every Bullet step of one bake through the world's step gate: the
// pairs the step is about to find, counted over the bodies where they now
// stand, against the memory of the world. The first step that would pass
// it is not taken, nor any after it; the bake then stops with a line. The
// bound checked before the run saw the rest pose only; a motion can gather
// the bodies into one place. Every step is charged what it does, to the
// run's allowance: its count, or, in a run that needs none
// (PhysicsAllowance::countSteps), its bodies, joints and floor alone. Time
// is not the guard's: the run's ceiling bounds the steps and their counts.
class StepGuard {
 public:
  // Watches the steps of `model`'s world from now until the guard goes,
  // charging `allowance`, the run's, in place: the bake's rebuild now, then
  // every step it lets go. The model, its world and the allowance outlive
  // the guard.
  StepGuard(PMXModel& model, PhysicsAllowance& allowance);
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;

  // Prints the line of the refused step, which the bake took at `frame` of
  // `motion`; nothing when no step was refused.
  void PrintStop(const VMDMotion& motion, int32_t frame) const;

 private:
  // What the refused step would have needed.
  struct Refusal {
    bool refused = false;
    uint64_t pairs = 0;
    uint64_t bytes = 0;
  };

  bool Allow(btDiscreteDynamicsWorld& dynamics);

  TouchingPairCounter counter_;
  PhysicsAllowance& allowance_;
  uint32_t bodies_ = 0;
  uint32_t joints_ = 0;
  PhysicsStep step_;  // the bodies, joints and floor pairs of every step
  bool counting_ = true;
  Refusal refusal_;
  // Last: the gate leaves the world before what it reads goes.
  PhysicsWorld::StepGateHandle gate_;
};

}  // namespace VELDRUN
