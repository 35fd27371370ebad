// Refuses the first Bullet step of a bake that would pass the run's physics
// memory bound, counting the pairs where the bodies now stand, or whose
// count finds the run past its CPU ceiling.
#include "mmd/bake/PhysicsStepGuard.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "core/TextConvert.h"
#include "mmd/physics/BulletObjects.h"
#include "mmd/physics/PhysicsMemory.h"

namespace VELDRUN {

StepGuard::StepGuard(PMXModel& model, PhysicsAllowance& allowance, const CpuCeiling& ceiling)
    : counter_(model), allowance_(allowance), ceiling_(ceiling) {
  PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->DynamicsWorld()) return;
  for (const auto& body : model.rigidBodies) bodies_ += body && WorldOf(*body) ? 1 : 0;
  for (const auto& joint : model.joints) joints_ += joint && WorldOf(*joint) ? 1 : 0;
  // The bake's rebuild, as the run's check counts it.
  allowance_.workDone = SaturatingAdd(allowance_.workDone, PhysicsRebuildWork(bodies_));
  step_ = StepMembers(model, world->DynamicsWorld()->getSolverInfo().m_numIterations, bodies_, joints_);
  // A run whose bakes stay within the bytes even with every two bodies
  // touching at every step needs no count: no step can pass them. Its steps
  // are charged what they surely do (bodies, joints, floor), not pairs
  // nobody counted. The bake checks that it fits what is left all the same.
  if (!allowance_.countSteps) {
    PhysicsStep most = step_;
    SetStepPairs(most, EveryPairInWorld(model));
    counting_ = PhysicsBytes(bodies_, joints_, most.pairs) > allowance_.bytesLimit;
  }
  gate_ = world->InstallStepGate([this](btDiscreteDynamicsWorld& dynamics) { return Allow(dynamics); }, ceiling_);
}

void StepGuard::PrintStop(const VMDMotion& motion, int32_t frame) const {
  if (!refusal_.refused) return;
  ConsolePrint("[Error] Motion %s: at frame %d its %llu pairs of bodies that touch need %llu MB of physics, %llu "
               "MB available.",
               WideToUtf8(motion.path).c_str(), frame, static_cast<unsigned long long>(refusal_.pairs),
               static_cast<unsigned long long>(MegabytesNeeded(refusal_.bytes)),
               static_cast<unsigned long long>(MegabytesAvailable(allowance_.bytesLimit)));
}

bool StepGuard::Allow(btDiscreteDynamicsWorld& dynamics) {
  // A step refused refuses every later one.
  if (refusal_.refused || pastCeiling_) return false;
  PhysicsStep step = step_;
  step.iterations = dynamics.getSolverInfo().m_numIterations;
  if (counting_) {
    // The count's own time is the run's like any other, and one count can
    // take seconds: it reads the ceiling as it compares the boxes.
    const PairCount count = counter_.CountNow(UINT64_MAX, ceiling_);
    if (count.stopped) {
      pastCeiling_ = true;
      return false;
    }
    SetStepPairs(step, count);
    const uint64_t bytes = PhysicsBytes(bodies_, joints_, count.pairs);
    if (bytes > allowance_.bytesLimit) {
      refusal_ = {true, count.pairs, bytes};
      return false;
    }
  }
  allowance_.workDone = SaturatingAdd(allowance_.workDone, PhysicsStepWork(step));
  return true;
}

}  // namespace VELDRUN
