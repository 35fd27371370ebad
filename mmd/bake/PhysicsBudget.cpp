// Refuses a run whose bakes would step the physics world more than
// kPhysicsWorkPerRunLimit solver passes.
#include "mmd/bake/PhysicsBudget.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "mmd/physics/BodyPairs.h"
#include "mmd/physics/PhysicsWorld.h"

namespace VELDRUN {

uint64_t BakePhysicsSteps(const PMXModel& model, const BakeBudget& bake) {
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->dynamicsWorld) return 0;
  // Warm-up and settling step whole 1/30 s frames (none below 30 steps a
  // second), the first only with physics on; the frames step once per
  // sub-step.
  const uint64_t frameSteps = static_cast<uint64_t>(std::max(world->framePerSecond, 0) / 30);
  const uint64_t wholeFrames = (model.physicsEnabled ? 1 : 0) + bake.settleFrames;
  return SaturatingAdd(SaturatingMultiply(wholeFrames, frameSteps), SaturatingMultiply(bake.frames, bake.subSteps));
}

uint64_t PhysicsStepWork(int32_t iterations, uint32_t bodies, uint32_t joints, uint64_t pairs) {
  // A solver pass visits every body, joint and contact pair; a world without
  // them still runs its passes. Each pair is tested for contact once a step.
  const uint64_t passes = static_cast<uint64_t>(std::max(iterations, 1));
  const uint64_t members = std::max<uint64_t>(SaturatingAdd(uint64_t{bodies} + joints, pairs), 1);
  return SaturatingAdd(SaturatingMultiply(passes, members), SaturatingMultiply(kPairTestPasses, pairs));
}

PhysicsWork MeasurePhysicsWork(const PMXModel& model, const AlignedArray<BakeBudget>& bakes) {
  PhysicsWork work;
  const PhysicsWorld* world = model.physicsWorld.get();
  if (!world || !world->dynamicsWorld) return work;
  work.iterations = world->dynamicsWorld->getSolverInfo().m_numIterations;
  if (model.physicsEnabled) {
    work.bodies = model.rigidBodies.count;
    work.joints = model.joints.count;
    work.pairs = CountTouchingBodyPairs(model);
  }
  work.rebuilds = 1;
  for (const BakeBudget& bake : bakes) {
    work.steps = SaturatingAdd(work.steps, BakePhysicsSteps(model, bake));
    ++work.rebuilds;
  }
  const uint64_t perStep = PhysicsStepWork(work.iterations, work.bodies, work.joints, work.pairs);
  const uint64_t rebuild = SaturatingMultiply(work.rebuilds, uint64_t{work.bodies} * work.bodies);
  work.total = SaturatingAdd(SaturatingMultiply(work.steps, perStep), rebuild);
  work.bytes = PhysicsBytes(work.bodies, work.joints, work.pairs);
  return work;
}

bool CheckPhysicsWork(const PhysicsWork& work, const XMLConfig& config) {
  if (work.total <= kPhysicsWorkPerRunLimit) return true;
  ConsolePrint(
      "[Error] framePerSecond %d, worldSolverInfoNumIterations %d, animAwakeWaitingTime %d: the bakes need %llu "
      "physics steps of %d solver iterations over %u rigid bodies, %u joints and %llu pairs of bodies that touch, "
      "%llu solver passes, at most %llu.",
      config.bulletPhysics.framePerSecond, config.bulletPhysics.worldSolverInfoNumIterations,
      config.globalSettings.animAwakeWaitingTime, static_cast<unsigned long long>(work.steps), work.iterations,
      work.bodies, work.joints, static_cast<unsigned long long>(work.pairs),
      static_cast<unsigned long long>(work.total), static_cast<unsigned long long>(kPhysicsWorkPerRunLimit));
  return false;
}

}  // namespace VELDRUN
