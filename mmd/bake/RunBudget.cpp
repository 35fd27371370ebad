// One estimate of a run's bakes and one check of it against every bound.
#include "mmd/bake/RunBudget.h"

#include "core/Console.h"
#include "core/SaturatingMath.h"
#include "core/TextConvert.h"
#include "mmd/physics/PhysicsMemory.h"

namespace VELDRUN {

RunEstimate EstimateRun(const PMXModel& model, const AlignedArray<SharedHandle<VMDMotion>>& motions,
                        const XMLConfig& config) {
  RunEstimate estimate;
  AlignedArray<BakeBudget> bakes;
  for (const SharedHandle<VMDMotion>& motion : motions) {
    if (!motion) continue;
    const BakeBudget bake = EstimateBake(model, *motion, config);
    estimate.motions.PushBack(MotionEstimate{motion, bake});
    bakes.PushBack(bake);
  }
  estimate.physics = MeasurePhysicsWork(model, bakes);
  estimate.ik = MeasureIKRunWork(model, bakes);
  return estimate;
}

bool CheckRunBudget(const RunEstimate& estimate, const WideString& modelPath, uint64_t availableBytes,
                    const XMLConfig& config, uint64_t ceilingNs) {
  // The physics world with its bodies, joints and contact pairs is held
  // through every bake.
  const PhysicsWork& physics = estimate.physics;
  if (physics.bytes > availableBytes) {
    PrintPhysicsMemoryRefusal(WideToUtf8(modelPath).c_str(), physics.step.bodies, physics.step.joints, physics.step.pairs,
                              physics.bytes, availableBytes);
    return false;
  }
  // The recordings of the motions before each one stay held until the scene
  // is written.
  uint64_t held = physics.bytes;
  for (const MotionEstimate& motion : estimate.motions) {
    const BakeBudget& budget = motion.bake;
    const NarrowString path = WideToUtf8(motion.motion->path);
    if (!budget.frameFits) {
      ConsolePrint("[Error] Motion %s: last frame %u is beyond the largest frame %u.", path.c_str(),
                   budget.lastFrame, kLargestBakeFrame);
      return false;
    }
    const uint64_t left = availableBytes > held ? availableBytes - held : 0;
    if (budget.bytes > left) {
      ConsolePrint("[Error] Motion %s: last frame %u needs %llu MB to bake, %llu MB available.", path.c_str(),
                   budget.lastFrame, static_cast<unsigned long long>(MegabytesNeeded(budget.bytes)),
                   static_cast<unsigned long long>(MegabytesAvailable(left)));
      return false;
    }
    held += budget.bytes;
  }
  return CheckPhysicsWork(physics, config, ceilingNs) && CheckIKRunWork(estimate.ik, config);
}

PhysicsAllowance RunPhysicsAllowance(const RunEstimate& estimate, uint64_t availableBytes) {
  uint64_t recordings = 0;
  for (const MotionEstimate& motion : estimate.motions) recordings = SaturatingAdd(recordings, motion.bake.bytes);
  PhysicsAllowance physics;
  // The driver's rebuild, as the check counts it.
  physics.workDone = PhysicsRebuildWork(estimate.physics.step.bodies);
  physics.bytesLimit = availableBytes > recordings ? availableBytes - recordings : 0;
  // Decided once for all the bakes, whatever their order.
  physics.countSteps = estimate.physics.everyPairBytes > physics.bytesLimit;
  return physics;
}

}  // namespace VELDRUN
