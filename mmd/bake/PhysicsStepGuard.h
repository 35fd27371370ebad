#pragma once
// Watches every Bullet step of one bake and refuses the first step whose
// pairs would pass the run's physics memory.
#include <cstdint>

#include "core/CpuCeiling.h"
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
// (PhysicsAllowance::countSteps), its bodies, joints and floor alone. The
// run's ceiling bounds the steps; the count, seconds long for bodies that
// meet along every axis, reads it as it goes, and a count it stops refuses
// its step and every later one (the bake then prints the ceiling's line).
class StepGuard {
 public:
  // Watches the steps of `model`'s world from now until the guard goes,
  // charging `allowance`, the run's, in place: the bake's rebuild now, then
  // every step it lets go; each count reads `ceiling`, the run's. The model,
  // its world, the allowance and the ceiling outlive the guard.
  StepGuard(PMXModel& model, PhysicsAllowance& allowance, const CpuCeiling& ceiling);
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;

  // True when a step was refused for its pairs' memory (PrintStop says
  // so); a step refused with no such refusal was refused at the ceiling.
  bool RefusedForMemory() const { return refusal_.refused; }
  // Prints the line of the step refused for its memory, which the bake took
  // at `frame` of `motion`; nothing when no step was so refused.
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
  const CpuCeiling& ceiling_;
  uint32_t bodies_ = 0;
  uint32_t joints_ = 0;
  PhysicsStep step_;  // the bodies, joints and floor pairs of every step
  bool counting_ = true;
  Refusal refusal_;
  bool pastCeiling_ = false;  // a count found the ceiling passed
  // Last: the gate leaves the world before what it reads goes.
  PhysicsWorld::StepGateHandle gate_;
};

}  // namespace VELDRUN
